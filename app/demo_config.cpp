// velm-democfg PATH [INITIAL_SPEC]: writes the velm.cfg of the demo set-up,
// the default record with the settings under which the host's own archivers
// do the work.
#include <cstdio>
#include <string>

#include "archiver/host_profile.h"
#include "base/fixed_str.h"
#include "config/config.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: velm-democfg PATH [INITIAL_SPEC]\n", stderr);
        return 2;
    }
    velm::config_record rec = velm::default_config();
    velm::apply_host_profile(rec);
    rec.velm_ver = velm::config_version;
    if (argc > 2) velm::copy_field(rec.initial_spec, argv[2]);
    // The demo shows self-extractors and single compressed files beside the archives.
    velm::copy_field(rec.wild_ext, std::string(rec.wild_ext) + ",.EXE,.TX_");
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(&rec, sizeof rec, 1, f) == 1;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "velm-democfg: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
