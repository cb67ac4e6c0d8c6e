// The two archiver runs of the nesting stack: extracting an inner archive
// into the work directory, and putting a changed one back into its parent.
#include <cstring>
#include <string>

#include "archiver/archiver.h"
#include "archivewin/archive_window.h"
#include "platform/dos.h"
#include "config/startup_state.h"

namespace velm {

namespace {

// The archiver is started in the target directory; come back afterwards.
struct keep_directory {
    int drive = dos_get_current_drive();
    std::string dir;
    keep_directory() { dos_get_current_dir(drive + 1, &dir); }
    ~keep_directory() {
        dos_set_current_drive(drive);
        dos_change_dir("\\" + dir);
    }
};

bool extract_to_work(const member_record& m, char* out, int size) {
    keep_directory here;
    const startup_state& su = startup();
    archiver_state& ar = archiver();
    if (select_archiver(type_letter(catalogue().type)) != 0 || !ar.current.extract) return false;
    reset_option_set();
    ar.options.command = ar.current.extract;
    std::string dir(dir_text(m.dir));
    build_command(archive_window().archive_path.c_str(), su.work_dir.c_str(), m.name,
                  dir.empty() ? nullptr : dir.c_str(), side_read);
    int rc = run_extract_program(0);
    reset_option_set();
    std::string path = std::string(su.work_dir.c_str()) + "\\" + m.name;
    std::uint8_t attr = 0;
    if (rc != 0 || dos_get_attributes(path, &attr) != 0) return false;
    std::strncpy(out, path.c_str(), static_cast<std::size_t>(size - 1));
    out[size - 1] = '\0';
    return true;
}

int put_back_inner(const nest_entry& e, const char* inner_path) {
    keep_directory here;
    archiver_state& ar = archiver();
    if (select_archiver(e.parent_type) != 0 || !ar.current.add) return 1;
    int saved_mode = ar.path_mode;
    ar.path_mode = path_no_dirs;
    reset_option_set();
    ar.options.command = ar.current.add;
    build_command(e.parent_path.c_str(), nullptr, inner_path, e.member_dir.empty() ? nullptr : e.member_dir.c_str(),
                  side_change);
    int rc = run_compress_program(0);
    reset_option_set();
    ar.path_mode = saved_mode;
    return rc;
}

}  // namespace

void connect_nesting_runs() {
    archive_window_hooks& h = archive_window_hooks_ref();
    h.extract_member = extract_to_work;
    h.put_back = put_back_inner;
}

}  // namespace velm
