/*
 * Writes a config record to a host path: the path's folder becomes a DOS path ending in a
 * backslash, the upper-cased file name is appended, and the record is saved through the
 * host-configured DOS drives.
 */
#include "app/config_file.h"

#include <cctype>
#include <cstdio>

#include "platform/dos.h"
#include "base/text.h"
#include "base/paths.h"

namespace velm {

int dos_folder_of_host_path(const std::string& host_path, std::string* dos) {
    std::size_t slash = host_path.rfind('/');
    // A file at the root keeps "/" (for "/v.cfg", slash is 0, so dir is "/"). A bare name uses
    // ".".
    std::string dir = slash == std::string::npos ? std::string(".") : host_path.substr(0, slash == 0 ? 1 : slash);
    if (int rc = host_to_dos(dir, dos)) return rc;
    path_add_slash(*dos);
    return 0;
}

int write_config_at_host_path(config_record rec, const std::string& host_path, const char* program) {
    // The drive map is rebuilt from the host first, because the folder conversion below depends on
    // it.
    dos_reset();
    dos_configure_from_host();
    rec.velm_ver = config_version;
    // The file may not exist yet: its folder is named in DOS form and the
    // name follows.
    std::string dos;
    if (dos_folder_of_host_path(host_path, &dos) != 0) {
        std::fprintf(stderr, "%s: cannot reach the folder of %s\n", program, host_path.c_str());
        return 1;
    }
    std::size_t slash = host_path.rfind('/');
    // For "/a/velm.cfg" this appends "VELM.CFG".
    dos += text_upper(host_path.substr(slash == std::string::npos ? 0 : slash + 1));
    if (write_config(rec, dos.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, host_path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace velm
