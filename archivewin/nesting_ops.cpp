// The nesting stack of archives inside archives: entering an inner archive,
// leaving it, and the two archiver runs that extract an inner archive into
// the work directory and put a changed one back into its parent.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "archiver/archiver.h"
#include "archivewin/archive_window.h"
#include "archivewin/window_internal.h"
#include "base/paths.h"
#include "base/text.h"
#include "catalogue/cat_io.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "viewer/external_tools.h"
#include "tui/screen.h"

namespace velm {

namespace {

// A changed inner archive that could not be put back must outlive the work
// directory: it is copied beside the outermost archive (else into the start
// directory, the extract directory or the work directory's parent, as an
// edited member is) under a new name, NAME01.EXT on. The path, or empty.
std::string keep_changed_copy(const std::string& inner, const std::string& outermost) {
    std::size_t cut = inner.rfind('\\');
    std::string file = cut == std::string::npos ? inner : inner.substr(cut + 1);
    std::size_t dot = file.find('.');
    std::string base = file.substr(0, std::min<std::size_t>(dot == std::string::npos ? file.size() : dot, 6));
    std::string ext = dot == std::string::npos ? "" : file.substr(dot);
    std::size_t oc = outermost.rfind('\\');
    const startup_state& su = startup();
    std::string dirs[4] = {oc == std::string::npos ? std::string() : outermost.substr(0, oc),
                           su.start_dir.c_str(), su.extract_dir.c_str(),
                           su.velmwork_set ? std::string() : std::string(su.work_parent.c_str())};
    for (std::string& d : dirs) {
        if (d.empty()) continue;
        path_add_slash(d);
        for (int n = 1; n <= 99; ++n) {
            char num[3] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 0};
            std::string target = d + base + num + ext;
            int rc = tools_copy_file(inner.c_str(), target.c_str());
            if (rc == 0) return target;
            if (rc != dos_file_exists && rc != dos_access_denied) break;  // this folder will not take it
        }
    }
    return std::string();
}

}  // namespace

bool extract_member_to_work(const member_record& m, char* out, int size) {
    keep_current_dir here;
    archiver_state& ar = archiver();
    if (select_archiver(type_letter(catalogue().type)) != 0 || !ar.current.extract) return false;
    std::string level = nesting_work_dir(archive_window().depth);
    dos_make_dir(level);
    path_mode_for_run mode(path_recurse);
    reset_option_set();
    ar.options.command = exact_extract_command();
    std::string dir(dir_text(m.dir));
    build_command(archive_window().archive_path.c_str(), level.c_str(), m.name,
                  dir.empty() ? nullptr : dir.c_str(), side_extract);
    int rc = run_extract_program(0);
    // A member stored as a link would lead out of the work directory.
    dos_remove_links(level);
    std::string path = level + "\\" + dir + m.name;
    for (char& c : path)
        if (c == '/') c = '\\';
    std::uint8_t attr = 0;
    if (rc != 0 || dos_get_attributes(path, &attr) != 0) return false;
    std::strncpy(out, path.c_str(), static_cast<std::size_t>(size - 1));
    out[size - 1] = '\0';
    return true;
}

// The inner archive goes back under the directory it is stored in: the
// archiver runs in the level's folder, where the copy lies under that same
// directory, and is given the relative path.
int put_back_inner_archive(const nest_entry& e, const char* inner_path) {
    keep_current_dir here;
    archiver_state& ar = archiver();
    if (select_archiver(e.parent_type) != 0 || !ar.current.add) return 1;
    std::string level = nesting_work_dir(archive_window().depth - 1);
    std::string inner(inner_path);
    if (inner.size() <= level.size() + 1 || !text_istarts_with(inner, level + "\\")) return 1;
    std::string rel = inner.substr(level.size() + 1);
    std::size_t cut = rel.rfind('\\');
    std::string name = cut == std::string::npos ? rel : rel.substr(cut + 1);
    // Stored under a directory, the copy must lie under it too; the stored
    // text (with the archive's own separator) is what the archiver is given.
    bool with_dir = cut != std::string::npos;
    if (with_dir && (e.member_dir.empty() || !ar.current.add_dirs)) return 1;
    path_mode_for_run mode(with_dir ? path_dirs : path_no_dirs);
    reset_option_set();
    ar.options.command = ar.current.add;
    // The copy's host name is the one stored in the parent, in its case.
    if (!e.member_name.empty()) name = e.member_name.c_str();
    build_command(e.parent_path.c_str(), level.c_str(), name.c_str(),
                  with_dir ? e.member_dir.c_str() : nullptr, side_change);
    return run_compress_program(0);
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
    e.member_name.assign(std::string_view(m.name, strnlen(m.name, sizeof m.name)));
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
    bool lost = false;
    if (changed && hooks.put_back) {
        const config_record& cfg = config();
        put_text(2, 61, window_detail::attr_of(cfg.hattr), "[SAVE-R]");
        if (hooks.put_back(e, inner.c_str()) != 0) {
            // The change is not in the parent: keep it, and say where.
            std::string kept = keep_changed_copy(inner, w.stack[0].parent_path.c_str());
            if (!kept.empty()) {
                error_box("The changed archive could not be put back. It is kept as", kept.c_str());
            } else {
                // The work folder copy is the only one: no clean-up may take it.
                startup().work_spared.push_back(inner);
                error_box("The changed archive could not be put back. It is kept as", inner.c_str());
                lost = true;
            }
        }
    }
    // The level's folder goes with the copy in it, unless that copy is the
    // only one left of the change.
    if (!lost) {
        std::string level = nesting_work_dir(w.depth - 1);
        if (text_istarts_with(inner, level + "\\")) empty_work_folder(level);
        else dos_delete(inner);
    }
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
