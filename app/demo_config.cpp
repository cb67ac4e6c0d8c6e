// velm-democfg PATH [INITIAL_SPEC]: writes the velm.cfg of the demo set-up,
// the record velmcfg starts with, exactly what a new user gets (the DOS
// front ends do the archivers' work).
#include <cstdio>
#include <string>

#include "app/config_file.h"
#include "base/fixed_str.h"

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs("usage: velm-democfg PATH [INITIAL_SPEC]\n", stderr);
        return 2;
    }
    velm::config_record rec = velm::default_config();
    if (argc > 2) velm::copy_field(rec.initial_spec, argv[2]);
    // The demo shows self-extractors and single compressed files beside the archives.
    velm::copy_field(rec.wild_ext, std::string(rec.wild_ext) + ",.EXE,.TX_");
    return velm::write_config_at_host_path(rec, argv[1], "velm-democfg");
}
