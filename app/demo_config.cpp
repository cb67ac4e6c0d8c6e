// velm-democfg PATH [INITIAL_SPEC]: writes the velm.cfg of the demo set-up,
// the record velmcfg starts with, exactly what a new user gets (the DOS
// front ends do the archivers' work). Its DOS paths are worked out under the
// drive map of its environment, from the folder it runs in: run it as VELM
// will run (same VELM_DRIVE_x, in the demo folder), as data/run-demo.sh does.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/config_file.h"
#include "base/fixed_str.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs("usage: velm-democfg PATH [INITIAL_SPEC]\n", stderr);
        return 2;
    }
    velm::config_record rec = velm::default_config();
    if (argc > 2) velm::copy_field(rec.initial_spec, argv[2]);
    // The demo shows self-extractors and single compressed files beside the archives.
    velm::copy_field(rec.wild_ext, std::string(rec.wild_ext) + ",.EXE,.TX_");
    // The demo's made-up virus signature, when make-demo.sh put it beside the
    // file: the SCAN front end checks with it and does not open archives
    // itself, so what it finds inside archives VELM has unpacked.
    velm::dos_reset();
    velm::dos_configure_from_host();
    std::string dos;
    std::uint8_t attr = 0;
    if (velm::dos_folder_of_host_path(argv[1], &dos) == 0) {
        std::string scan = "SCAN.EXE#-d " + dos + "VIRUSSIG.NDB --scan-archive=no";
        if (velm::dos_get_attributes(dos + "VIRUSSIG.NDB", &attr) == 0 && scan.size() < sizeof rec.virus_p)
            velm::copy_field(rec.virus_p, scan);
    }
    return velm::write_config_at_host_path(rec, argv[1], "velm-democfg");
}
