// velm-democfg [--default] PATH [INITIAL_SPEC]: writes the velm.cfg of the
// demo set-up. With --default it is the record velmcfg starts with, exactly
// what a new user gets (the DOS front ends do the archivers' work); without
// it, the record with the settings under which the host's own archivers are
// called directly, which older tests use. It goes through the same safe
// replace as every other save, so a failed write leaves the old file in place.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "archiver/host_profile.h"
#include "base/fixed_str.h"
#include "config/config.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
    bool plain_default = argc > 1 && std::string(argv[1]) == "--default";
    if (plain_default) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fputs("usage: velm-democfg [--default] PATH [INITIAL_SPEC]\n", stderr);
        return 2;
    }
    velm::dos_reset();
    velm::dos_configure_from_host();
    velm::config_record rec = velm::default_config();
    if (!plain_default) velm::apply_host_profile(rec);
    rec.velm_ver = velm::config_version;
    if (argc > 2) velm::copy_field(rec.initial_spec, argv[2]);
    // The demo shows self-extractors and single compressed files beside the archives.
    velm::copy_field(rec.wild_ext, std::string(rec.wild_ext) + ",.EXE,.TX_");

    // The file may not exist yet: its folder is named in DOS form and the
    // name follows.
    std::string host = argv[1];
    std::size_t slash = host.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : host.substr(0, slash == 0 ? 1 : slash);
    std::string dos;
    if (velm::host_to_dos(dir, &dos) != 0) {
        std::fprintf(stderr, "velm-democfg: cannot reach the folder of %s\n", argv[1]);
        return 1;
    }
    if (dos.back() != '\\') dos += '\\';
    // The demo's made-up virus signature, when make-demo.sh put it there:
    // the SCAN front end checks with it and does not open archives itself,
    // so what it finds inside archives VELM has unpacked.
    std::uint8_t attr = 0;
    if (velm::dos_get_attributes(dos + "VIRUSSIG.NDB", &attr) == 0) {
        std::string scan = "SCAN.EXE#-d " + dos + "VIRUSSIG.NDB --scan-archive=no";
        if (scan.size() < sizeof rec.virus_p) velm::copy_field(rec.virus_p, scan);
    }
    for (char c : host.substr(slash == std::string::npos ? 0 : slash + 1))
        dos += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (velm::write_config(rec, dos.c_str()) != 0) {
        std::fprintf(stderr, "velm-democfg: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
