// The one place where the archiver reaches the configuration record. Until the
// record's own module is in the tree this holds a stand-in with the same field
// names, types and sizes for the fields the archiver reads; the rest of the
// archiver code only ever writes archiver_config().<field>.
#pragma once

#include <cstdint>

namespace velm {

struct archiver_config_fields {
    char arc_n[80];
    char xarc_n[80];
    char unarc_p[80];
    char doarc_p[80];
    char def_fact_zip;
    char def_fact_arj;
    std::int16_t zip_ver;
    char lharc_p[80];
    std::int16_t menattr;
    std::int16_t menattr2;
    std::int16_t hattr2;
    char awork_dsk[5];
    char zoo_p[80];
    char pak_p[80];
    std::int16_t lzh_version;
    char arj_p[80];
    std::int16_t swap_zip;
    std::int16_t zoo_ver;
    char zip_ems;
    char zip_xms;
    char zip_dpmi;
    char zip2exe_p[80];
    char sqz_p[80];
    std::int16_t sqz_ver;
    std::int16_t unzip_ver;
    char uc_pgm[80];
    char def_fact_uc2;
    char hap_pgm[60];
    char pah_pgm[60];
    std::int16_t hap_var;
    std::int16_t uc_var;
    char info_zip;
    char rar_pgm[60];
    char def_fact_rar;
};

// The process-wide record.
archiver_config_fields& archiver_config();

}  // namespace velm
