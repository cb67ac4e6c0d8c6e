/*
 * Writes the host names zip, unzip and arj into the record, marks Info-ZIP and sets both versions.
 */
#include "archiver/host_profile.h"

#include "platform/fixed_str.h"

namespace velm {

void apply_host_profile(config_record& c) {
    copy_field(c.arc_n, "zip");
    copy_field(c.xarc_n, "unzip");
    c.info_zip = 'Y';
    c.zip_ver = 300;
    c.unzip_ver = 600;
    copy_field(c.arj_p, "arj");
}

}  // namespace velm
