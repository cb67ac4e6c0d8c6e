#include "tests/support/host_archivers.h"

#include "base/fixed_str.h"

namespace velm::test {

void use_host_archivers(config_record& c) {
    copy_field(c.arc_n, "zip");
    copy_field(c.xarc_n, "unzip");
    c.info_zip = 'Y';
    c.zip_ver = 300;
    c.unzip_ver = 600;
    copy_field(c.arj_p, "arj");
    // The host's own lha (jlha) would answer for LHA.EXE and take the DOS
    // switches for file names, writing at the file system root.
    copy_field(c.lharc_p, "C:\\LHA\\LHA.EXE");
}

}  // namespace velm::test
