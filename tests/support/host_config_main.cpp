// velm-hostcfg PATH: writes a velm.cfg with the host's own archivers set
// (use_host_archivers), for tests that start VELM itself.
#include <cstdio>

#include "app/config_file.h"
#include "tests/support/host_archivers.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: velm-hostcfg PATH\n", stderr);
        return 2;
    }
    velm::config_record rec = velm::default_config();
    velm::test::use_host_archivers(rec);
    return velm::write_config_at_host_path(rec, argv[1], "velm-hostcfg");
}
