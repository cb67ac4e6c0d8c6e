// The nesting stack of archives inside archives: entering an inner archive,
// leaving it, and the two archiver runs that extract an inner archive into
// the work directory and put a changed one back into its parent.
#include <cstring>
#include <string>

#include "archiver/archiver.h"
#include "archivewin/archive_window.h"
#include "archivewin/window_internal.h"
#include "catalogue/cat_io.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "viewer/external_tools.h"
#include "tui/screen.h"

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

}  // namespace

bool extract_member_to_work(const member_record& m, char* out, int size) {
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

int put_back_inner_archive(const nest_entry& e, const char* inner_path) {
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

bool push_nesting_level(const char* path) {
    archive_window_state& w = archive_window();
    if (w.depth >= max_nesting - 1 || catalogue().spanned || !w.current) return false;
    member_record m = *w.current;
    nest_entry e;
    e.parent_path = w.archive_path;
    e.top = w.top;
    e.hl_index = w.hl_index;
    e.hl_row = w.hl_row;
    e.sort_key = w.sort_key;
    cat_file_facts(path, &e.date, &e.time, &e.size);
    e.member_dir.assign(dir_text(m.dir));
    e.parent_type = type_letter(catalogue().type);
    ++w.depth;
    w.stack[w.depth] = e;
    w.spec.assign(path);
    w.archive_path.assign(path);
    return true;
}

int nest_into_member() {
    archive_window_state& w = archive_window();
    const archive_window_hooks& hooks = archive_window_hooks_ref();
    if (w.current && !member_is_processable(*w.current)) {
        // Its name never reaches an archiver's command line.
        error_box("VELM can not process this member:", "its name is not a DOS name.");
        return -1;
    }
    if (w.depth >= max_nesting - 1 || catalogue().spanned || !w.current || !hooks.extract_member) return 0;
    char path[81];
    member_record m = *w.current;
    if (!hooks.extract_member(m, path, sizeof path)) return -1;
    int code = detect_archive_type(path);
    if (code == detect_cannot_open || code == detect_unknown) {
        dos_delete(path);
        return 0;
    }
    return push_nesting_level(path) ? 1 : 0;
}

void sync_tools_context() {
    archive_window_state& w = archive_window();
    tools_context& t = tools();
    t.archive_path = w.archive_path.c_str();
    t.file_spec = w.spec.c_str();
    t.current = w.current;
    t.nesting_depth = w.depth;
    t.push_nesting = push_nesting_level;
}

void pop_nesting() {
    archive_window_state& w = archive_window();
    const archive_window_hooks& hooks = archive_window_hooks_ref();
    if (w.depth < 0) return;
    nest_entry& e = w.stack[w.depth];
    std::string inner = w.archive_path.c_str();
    std::uint16_t d = 0, t = 0;
    std::uint32_t len = 0;
    bool readable = cat_file_facts(inner.c_str(), &d, &t, &len);
    bool changed = readable && (d != e.date || t != e.time || len != e.size);
    if (changed && hooks.put_back) {
        const config_record& cfg = config();
        put_text(2, 61, window_detail::attr_of(cfg.hattr), "[SAVE-R]");
        hooks.put_back(e, inner.c_str());
    }
    dos_delete(inner);
    w.archive_path = e.parent_path;
    w.spec = e.parent_path;
    w.top = e.top;
    w.saved_index = e.hl_index;
    w.saved_row = e.hl_row;
    w.sort_key = e.sort_key;
    w.restore = true;
    --w.depth;
}

}  // namespace velm
