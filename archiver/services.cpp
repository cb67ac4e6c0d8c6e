#include "archiver/services.h"

#include "archiver/config_access.h"

namespace velm {

namespace {
archiver_config_fields g_config_stand_in{};
}

archiver_config_fields& archiver_config() { return g_config_stand_in; }

archiver_services default_archiver_services() {
    archiver_services s;
    return s;
}

}  // namespace velm
