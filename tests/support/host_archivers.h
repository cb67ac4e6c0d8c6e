// The setting a user with the host's own archivers makes in velmcfg: Info-ZIP's
// zip and unzip for ZIP (the Info-ZIP switch set) and arj for ARJ, called
// directly instead of through the DOS front ends. LZH names its DOS program
// where DOS would keep it, so LZH operations report the program missing.
// Tests use it where the host tool's own behaviour is what they check.
#pragma once

#include "config/config.h"

namespace velm::test {

void use_host_archivers(config_record& c);

}  // namespace velm::test
