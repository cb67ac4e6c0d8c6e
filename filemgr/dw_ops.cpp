// The directory window's commands that act on files: they take the
// highlighted or tagged entries and hand them to the file operations.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "archiver/convert.h"
#include "archiver/operations.h"
#include "archiver/virus.h"
#include "base/paths.h"
#include "catalogue/catalogue.h"
#include "platform/dos.h"
#include "config/startup_state.h"
#include "exec/exec_types.h"
#include "exec/run_program.h"
#include "base/text.h"
#include "config/config.h"
#include "filemgr/dw_internal.h"
#include "filemgr/file_ops.h"
#include "filemgr/fm_internal.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "viewer/external_tools.h"
#include "viewer/printing.h"

namespace velm {

using namespace fm_detail;
using namespace dw;

// F2: the change-of-specification prompt.
bool dw::ask_file_pattern(char* spec, int size) {
    // When a hook is installed, the hook answers in place of the prompt below.
    file_manager_hooks& h = file_manager().hooks;
    if (h.ask_file_pattern) return h.ask_file_pattern(spec, size);
    const config_record& cfg = config();
    int a = attr_of(cfg.gattr);
    char text[80] = {};
    // The buffer is zeroed and at most 79 bytes are copied, so the text stays terminated even when
    // spec is longer.
    std::strncpy(text, spec, 79);
    {
        // The braces end the saved area before the answer is checked, including on the ESC return.
        saved_area under(7, 5, 9, 76);
        open_window(7, 5, 9, 76, a, a, ui().screen.st.style_base + 1, "ENTER DRIVE:\\PATH\\SPEC TO SWITCH TO:",
                    "ESC to cancel");
        if (edit_line(8, 6, 66, "==>", text, 79, a) == key_esc) return false;
    }
    text_trim_right(text);
    text_trim_left(text);
    // An empty answer or a failed drive check returns false and leaves spec as it was.
    if (!text[0] || check_drive(text) != 0) return false;
    std::string s = text_upper(text);
    // A trailing backslash is dropped except from a root of three characters or fewer. "C:\DOS\"
    // becomes "C:\DOS" and then "C:\DOS\*.*". "C:\" keeps its backslash and becomes "C:\*.*".
    if (s.size() > 3 && s.back() == '\\') s.pop_back();
    if (is_directory(s.c_str())) s += s.back() == '\\' ? "*.*" : "\\*.*";
    // The result is cut to size - 1 characters and always terminated.
    std::strncpy(spec, s.c_str(), static_cast<std::size_t>(size - 1));
    spec[size - 1] = '\0';
    return true;
}

namespace {

// A screen height of zero falls back to 25 rows.
int rows() { return ui().screen.st.rows ? ui().screen.st.rows : 25; }

bool four_dos() { return startup().four_dos; }

// Runs a line through the command processor as the file operations do
// under 4DOS (the shell keeps its descriptions).
void run_shell_line(const std::string& line) { run_program(line.c_str(), run_switch, 0); }

// Only reloads when descriptions are shown. The path passed is the listed directory with "X"
// appended, the same form describe_key uses.
void reload_descriptions(dwin& w) {
    if (file_manager().show_desc) load_descriptions((listed_dir(w) + "X").c_str());
}

// Returns true, after a box saying so, when there is no 4DOS or NDOS. Callers then give up on the
// command.
bool needs_4dos() {
    if (four_dos()) return false;
    info_box("This command needs the 4DOS or NDOS", "command shell.", "Press any key to continue", 0);
    return true;
}

// Counts tagged entries that are files. Tagged directories never count, here or in any tagged
// command below.
int tagged_count(const dwin& w) {
    int n = 0;
    for (int i = 0; i < w.count; ++i)
        if (w.table[i].status == entry_tagged && !is_directory_entry(w.table[i])) ++n;
    return n;
}

// One engine call for the highlighted file.
int one_file(dwin& w, char op, int status_after) {
    dir_entry* e = current(w);
    if (!e || !is_plain_file(*e)) return act_none;
    std::string path = path_of(w, *e);
    if (copy_move_file(path.c_str(), op, nullptr, 0) != 0) return act_redraw;
    if (status_after) {
        e->status = static_cast<std::uint8_t>(status_after);
        reload_descriptions(w);
        return act_redraw;
    }
    return op == 'R' || op == 'C' ? act_reread : act_redraw;
}

// The command batch of a tagged operation under 4DOS. Entries are marked
// moved or deleted only after the batch ran, and only those whose file has
// gone: a line that failed leaves its entry as it was.
struct command_batch {
    std::string text;
    // Only moves and deletes record a source, because only those entries get marked after the
    // batch.
    std::vector<std::pair<int, std::string>> sources;  // entry index, its path
    void add(const std::string& line) { text += line; }
    void add(const std::string& line, int entry, const std::string& path) {
        text += line;
        sources.emplace_back(entry, path);
    }
    // An entry is marked only if its recorded path no longer exists. If the batch could not be
    // written or did not run, every file still exists, so every entry is left as it was.
    void mark_gone(dwin& w, std::uint8_t status) {
        for (const auto& [i, path] : sources)
            if (!file_exists(path.c_str())) w.table[i].status = status;
    }
    // Writes dos4copy.bat in the work directory and runs it there.
    void run(dwin& w) {
        const startup_state& su = startup();
        std::string work = su.work_dir.c_str();
        if (work.empty() || text.empty()) return;
        std::string bat = work + "\\dos4copy.bat";
        int h = -1;
        if (dos_create(bat, 0, &h) != 0) return;
        std::size_t n = 0;
        dos_write(h, text.data(), text.size(), &n);
        dos_close(h);
        // The batch is run with the work directory current, under its bare name. The start
        // directory is restored afterwards and the work directory emptied.
        change_dir(work.c_str());
        run_program("dos4copy.bat ", run_switch, 0);
        change_dir(su.start_dir.c_str());
        dos_empty_tree(work);
        reload_descriptions(w);
    }
};

}  // namespace

int dw::copy_one(dwin& w) { return one_file(w, 'C', 0); }
// Moves use engine op 'D' and mark the entry moved instead of rereading the list.
int dw::move_one(dwin& w) { return one_file(w, 'D', entry_moved); }
int dw::rename_one(dwin& w) { return one_file(w, 'R', 0); }

// Shift-F2, Shift-F3, Shift-F6: each tagged file, in list order.
int tagged_operation(dwin& w, char op) {
    if (tagged_count(w) == 0) return act_none;
    if (op != 'R') {
        // The destination is asked once, through the engine.
        int i = 0;
        while (i < w.count && (w.table[i].status != entry_tagged || is_directory_entry(w.table[i]))) ++i;
        // The call with 'Z' comes before the 'o' call that prompts for the destination. It is made
        // again after the loop, as in smart_operation.
        copy_move_file(path_of(w, w.table[i]).c_str(), 'Z', nullptr, 0);
        if (copy_move_file(path_of(w, w.table[i]).c_str(), 'o', op == 'C' ? "SMART-COPY" : "SMART-MOVE", 0) != 0)
            return act_redraw;
    }
    command_batch batch;
    // The destination the 'o' prompt has just stored.
    fixed_str<81> dest = remembered_destination();
    for (int i = 0; i < w.count; ++i) {
        dir_entry& e = w.table[i];
        if (e.status != entry_tagged || is_directory_entry(e)) continue;
        std::string path = path_of(w, e);
        if (op == 'R') {
            // The first failed rename stops the loop. Files after it are not offered.
            if (copy_move_file(path.c_str(), 'R', nullptr, 0) != 0) break;
            continue;
        }
        // Under 4DOS each file becomes a copy or move line run through the shell. Only move lines
        // record the entry for mark_gone.
        if (four_dos()) {
            std::string line = std::string(op == 'C' ? "copy " : "move ") + path + " " + dest.c_str() + "\n";
            if (op == 'D') batch.add(line, i, path);
            else batch.add(line);
            continue;
        }
        // Without 4DOS, the engine copies or moves each file in turn. A failure stops the loop,
        // and files done before it keep their new status.
        if (copy_move_file(path.c_str(), op == 'C' ? 'c' : 'd', nullptr, 0) != 0) break;
        if (op == 'D') e.status = entry_moved;
    }
    if (four_dos()) {
        batch.run(w);
        batch.mark_gone(w, entry_moved);
    }
    copy_move_file(nullptr, 'Z', nullptr, 0);
    return op == 'R' ? act_reread : act_redraw;
}

int dw::copy_tagged(dwin& w) { return tagged_operation(w, 'C'); }
int dw::move_tagged(dwin& w) { return tagged_operation(w, 'D'); }
int dw::rename_tagged(dwin& w) { return tagged_operation(w, 'R'); }

// Asks once before deleting all tagged files. Each entry is marked deleted only if its file
// actually went.
int dw::delete_tagged(dwin& w) {
    if (tagged_count(w) == 0) return act_none;
    int k = ask_choice("DELETE ALL TAGGED FILES?", "(Y OR N)->", "YN", 0);
    if (k != 'Y' && k != 'y') return act_redraw;
    command_batch batch;
    for (int i = 0; i < w.count; ++i) {
        dir_entry& e = w.table[i];
        if (e.status != entry_tagged || is_directory_entry(e)) continue;
        std::string path = path_of(w, e);
        // The attributes are set to archive alone before each delete, on both paths.
        dos_set_attributes(path, dos_attr_archive);
        if (four_dos()) {
            batch.add("del " + path + " \n", i, path);
        } else if (dos_delete(path) == 0) {
            e.status = entry_deleted;
        }
    }
    if (four_dos()) {
        batch.run(w);
        batch.mark_gone(w, entry_deleted);
    }
    return act_redraw;
}

// F4 and Del: the highlighted entry (Del with tagged files: those).
int dw::delete_key(dwin& w) {
    if (w.key == key_del && tagged_count(w) > 0) return delete_tagged(w);
    dir_entry* e = current(w);
    if (!e || (e->status != entry_plain && e->status != entry_tagged)) return act_none;
    // The question is written on the entry's own screen row, fourteen columns into the window.
    int row = w.top + 1 + w.row;
    put_text(row, w.left + 14, attr_of(config().hattr), "<=DELETE FILE/DIR?(Y/N)");
    int k = get_key(ui().input_rec, 0);
    if (k != 'Y' && k != 'y') return act_redraw;
    // "<..>" is refused only after the answer, so a Y on it still ends in the error box.
    if (std::strcmp(e->name, "..") == 0) {
        error_box("CAN NOT DELETE", "<..>");
        return act_redraw;
    }
    std::string path = path_of(w, *e);
    bool gone;
    if (is_directory_entry(*e)) {
        // A directory is removed only if it is empty. Alt-S is the tree removal.
        gone = dos_remove_dir(path) == 0;
    } else {
        dos_set_attributes(path, dos_attr_archive);
        // Under 4DOS the delete goes through the shell, and success is judged by whether the file
        // still exists.
        if (four_dos()) {
            run_shell_line("del " + path);
            reload_descriptions(w);
            gone = !file_exists(path.c_str());
        } else {
            gone = dos_delete(path) == 0;
        }
    }
    if (!gone) {
        error_box("FILE/DIR COULD NOT BE DELETED.", path.c_str());
        return act_redraw;
    }
    e->status = entry_deleted;
    return act_redraw;
}

// Alt-F2, Alt-F3: the tagged files that fit, largest first.
int smart_operation(dwin& w, bool move) {
    if (tagged_count(w) == 0) return act_none;
    const char* title = move ? "SMART-MOVE" : "SMART-COPY";
    int i0 = 0;
    while (i0 < w.count && (w.table[i0].status != entry_tagged || is_directory_entry(w.table[i0]))) ++i0;
    copy_move_file(nullptr, 'Z', nullptr, 0);
    if (copy_move_file(path_of(w, w.table[i0]).c_str(), 'o', title, 0) != 0) return act_redraw;
    config_record& cfg = config();
    // The sort key and order are set to 'S' and 'D' only for this sort. They are restored and the
    // list re-sorted after the loop, including after a break.
    char saved_key = cfg.sort_yn[0], saved_order = cfg.def_sort_s;
    cfg.sort_yn[0] = 'S';
    cfg.def_sort_s = 'D';
    sort_entries(w.table, w.count);
    std::string dest = remembered_destination().c_str();
    std::uint32_t free_bytes = 0, total = 0;
    drive_space(dest.c_str(), &free_bytes, &total);
    bool left_over = false;
    for (int i = 0; i < w.count; ++i) {
        dir_entry& e = w.table[i];
        if (e.status != entry_tagged || is_directory_entry(e)) continue;
        // The size is compared as an unsigned 32-bit number against the free space last read.
        if (static_cast<std::uint32_t>(e.size) > free_bytes) {
            left_over = true;
            continue;
        }
        std::string path = path_of(w, e);
        if (copy_move_file(path.c_str(), 'c', move ? "SMART_MOVE" : "SMART-COPY", 0) != 0) break;
        // After a copy the entry is untagged. A move then deletes the source and marks the entry
        // deleted only if the delete worked.
        e.status = entry_plain;
        if (move) {
            dos_set_attributes(path, dos_attr_archive);
            if (dos_delete(path) == 0) e.status = entry_deleted;
        }
        // The free space is read again after each file, so the next comparison sees what this one
        // used.
        drive_space(dest.c_str(), &free_bytes, &total);
    }
    if (left_over) error_box("Some files still tagged", "due to insufficient space");
    cfg.sort_yn[0] = saved_key;
    cfg.def_sort_s = saved_order;
    sort_entries(w.table, w.count);
    copy_move_file(nullptr, 'Z', nullptr, 0);
    return act_redraw;
}

int dw::smart_copy(dwin& w) { return smart_operation(w, false); }
int dw::smart_move(dwin& w) { return smart_operation(w, true); }

int dw::make_directory_key(dwin&) {
    make_directory();
    return act_reread;
}

// Only a live directory other than ".." can be removed. Status values from entry_deleted up count
// as gone.
int dw::remove_tree_key(dwin& w) {
    dir_entry* e = current(w);
    if (!e || !is_directory_entry(*e) || e->status >= entry_deleted) return act_none;
    if (std::strcmp(e->name, "..") == 0) {
        error_box("CAN NOT DELETE", "<..>");
        return act_none;
    }
    std::string path = path_of(w, *e);
    int a = attr_of(config().gattr);
    int k;
    {
        saved_area under(1, 0, 3, 79);
        open_window(1, 0, 3, 79, a, a, ui().screen.st.style_base,
                    "ABOUT TO REMOVE THE FOLLOWING DIR AND ALL DIRS AND FILES UNDER IT", nullptr);
        put_fmt(2, 1, a, "%-78.78s", path.c_str());
        k = ask_choice("REMOVE ENTIRE DIRECTORY TREE AND ALL FILES UNDER?", "Enter Y or N==>", "YN" VELM_ESC_TEXT, 0);
    }
    if (k != 'Y' && k != 'y') return act_redraw;
    // When the removal fails, the listing is reread rather than marking the entry.
    if (remove_tree(path.c_str(), true) != 0) {
        error_box("DIRECTORY COULD NOT BE REMOVED.", path.c_str());
        return act_reread;
    }
    e->status = entry_deleted;
    return act_redraw;
}

int dw::attributes_key(dwin& w) {
    dir_entry* e = current(w);
    if (!e || !is_plain_file(*e)) return act_none;
    edit_attributes(path_of(w, *e).c_str(), e);
    return act_redraw;
}

int dw::disk_info_key(dwin&) {
    disk_info();
    return act_redraw;
}

// F5: a .COM or .EXE file with optional parameters, in its directory.
int dw::execute_key(dwin& w) {
    dir_entry* e = current(w);
    if (!e || !is_plain_file(*e)) return act_none;
    if (!std::strstr(e->name, ".COM") && !std::strstr(e->name, ".EXE")) return act_none;
    const config_record& cfg = config();
    int a = attr_of(cfg.gattr);
    char parms[79] = {};
    {
        saved_area under(5, 0, 7, 79);
        open_window(5, 0, 7, 79, a, a, ui().screen.st.style_base, "ENTER PROGRAMS PARMS", "PRESS ESC TO CANCEL");
        if (edit_line(6, 1, 78, "OPTIONAL PROGRAM PARMS->", parms, 78, a) == key_esc) return act_redraw;
    }
    std::string line = path_of(w, *e) + " " + parms;
    {
        saved_area whole(0, 0, rows() - 1, 79);
        change_dir(listed_dir(w).c_str());
        // With paging 'Y' the program runs through run_switch, otherwise through run_spawn.
        // Afterwards the screen waits for a key, then returns to the start directory.
        run_program(line.c_str(), cfg.paging == 'Y' ? run_switch : run_spawn, 11);
        put_text(0, 0, attr_of(cfg.normal), "[VELM] Press any key to continue.");
        get_key(ui().input_rec, 0);
        change_dir(startup().start_dir.c_str());
        video_restore();
    }
    return act_reread;
}

int dw::pkzipfix_key(dwin& w) {
    dir_entry* e = current(w);
    if (!e || !is_plain_file(*e)) return act_none;
    char found[81];
    // The search fills found, but the command line below uses the bare name "pkzipfix.exe".
    if (!search_path("pkzipfix.exe", found, sizeof found)) {
        error_box("The PKZIPFIX program not found in any directory", "in your path");
        return act_none;
    }
    {
        saved_area whole(0, 0, rows() - 1, 79);
        change_dir(listed_dir(w).c_str());
        // Only the file name is passed, since the listed directory is current while it runs.
        std::string line = std::string("pkzipfix.exe ") + e->name;
        run_program(line.c_str(), run_spawn, 10);
        change_dir(startup().start_dir.c_str());
    }
    return act_reread;
}

int dw::describe_key(dwin& w) {
    dir_entry* e = current(w);
    // Needs a live entry other than "..", directories included, and 4DOS or NDOS.
    if (!e || e->status >= entry_deleted || std::strcmp(e->name, "..") == 0) return act_none;
    if (needs_4dos()) return act_none;
    {
        saved_area whole(0, 0, rows() - 1, 79);
        change_dir(listed_dir(w).c_str());
        run_shell_line(std::string("describe ") + e->name);
        change_dir(startup().start_dir.c_str());
    }
    // Descriptions reload here even when they are not shown, unlike reload_descriptions.
    load_descriptions((listed_dir(w) + "X").c_str());
    return act_redraw;
}

// The files a command over "the highlighted or all tagged" works on.
std::vector<std::pair<std::string, std::string>> chosen_files(dwin& w) {
    std::vector<std::pair<std::string, std::string>> which;
    if (tagged_count(w) > 0 && ask_highlighted_or_tagged() != 0) {
        for (int i = 0; i < w.count; ++i)
            if (w.table[i].status == entry_tagged && !is_directory_entry(w.table[i]))
                which.emplace_back(path_of(w, w.table[i]), w.table[i].name);
    } else if (dir_entry* e = current(w); e && is_plain_file(*e)) {
        which.emplace_back(path_of(w, *e), e->name);
    }
    return which;
}

// The paths of the tagged files, directories left out.
std::vector<std::string> tagged_paths(dwin& w) {
    std::vector<std::string> paths;
    for (int i = 0; i < w.count; ++i)
        if (w.table[i].status == entry_tagged && !is_directory_entry(w.table[i])) paths.push_back(path_of(w, w.table[i]));
    return paths;
}

// Work whose archivers' DOS window covers the whole screen: the screen is
// put back after it, since the window redraws only its own parts.
template <class Work>
void keeping_the_screen(Work work) {
    {
        saved_area whole(0, 0, rows() - 1, 79);
        work();
    }
    video_restore();
}

// Alt-F1 and Ctrl-F1 over the highlighted archive or each tagged one.
int diz_keys(dwin& w, int key) {
    if (key == key_ctrl_f1 && needs_4dos()) return act_none;
    std::vector<std::pair<std::string, std::string>> which = chosen_files(w);
    int last = 0;
    for (const auto& [path, name] : which) {
        box_subject about(path);
        last = file_id_diz(path.c_str(), name.c_str(), key);
    }
    if (key == key_ctrl_f1) {
        reload_descriptions(w);
    } else if (which.size() == 1) {
        // Enter moves on to the next archive, Ctrl-Enter opens this one.
        if (last == key_enter) push_keys(key_down, 1);
        else if (last == key_ctrl_enter) push_keys(key_enter, 1);
    }
    return act_redraw;
}

int dw::diz_import_key(dwin& w) { return diz_keys(w, key_ctrl_f1); }
int dw::diz_view_key(dwin& w) { return diz_keys(w, key_alt_f1); }

// Alt-P: the OUTPUT DIR prompt of the archive operations.
int dw::extract_path_key(dwin&) {
    output_dir();
    return act_redraw;
}

// Alt-X: each chosen archive extracted whole into the extract directory.
int dw::extract_whole_key(dwin& w) {
    int done = 0, failed = 0;
    for (const auto& [path, name] : chosen_files(w)) {
        box_subject about(path);
        if (extract_whole_archive(path.c_str()) == op_failed) ++failed;
        else ++done;
    }
    // One line for the whole batch: the boxes of the failures have gone by.
    if (done + failed > 1 || failed > 0) {
        char line[100];
        std::snprintf(line, sizeof line, "Extracted %d of %d archive(s) without errors; %d failed or incomplete", done,
                      done + failed, failed);
        const std::string dir(startup().extract_dir.view());
        // An empty extract directory is reported as the current directory.
        std::string where = dir.empty() ? std::string("into the current directory") : "into " + dir;
        info_box(line, where.c_str(), "Press any key to continue", 0);
    }
    return act_reread;
}

// Alt-C: the comment held in a file given to each tagged archive.
int dw::comment_from_file_key(dwin& w) {
    const config_record& cfg = config();
    int a = attr_of(cfg.gattr);
    char name[80] = {};
    // The prompt starts with the value of VELMCMT, when it is set.
    if (const char* v = dos_getenv("VELMCMT")) std::strncpy(name, v, 79);
    {
        saved_area under(5, 1, 7, 76);
        open_window(5, 1, 7, 76, a, a, ui().screen.st.style_base + 1, "Enter Filespec that contains comment information",
                    "Press ENTER to process -- ESC to cancel");
        if (edit_line(6, 2, 74, "==>", name, 79, a) == key_esc) return act_redraw;
    }
    text_trim_right(name);
    text_trim_left(name);
    if (!name[0]) return act_redraw;
    // The name is trimmed and upper-cased, and it must name an existing file before any archive is
    // touched.
    std::string file = text_upper(name);
    if (!file_exists(file.c_str())) {
        error_box("File not found", file.c_str());
        return act_redraw;
    }
    // The archives come from chosen_files, so with no tags, or when the highlighted file is
    // chosen, the comment goes to the highlighted file only.
    for (const auto& [path, n] : chosen_files(w)) archive_comment_from_file(path.c_str(), file.c_str());
    return act_reread;
}

// Ctrl-S: the comments of ZIP files stripped in place.
int dw::strip_comments_key(dwin& w) {
    for (const auto& [path, name] : chosen_files(w)) {
        // Type letter 'R' gets the ARJ note. Only 'Z' is stripped. Any other type gets the
        // not-ZIP/ARJ error and the loop moves on.
        char letter = type_letter(static_cast<char>(detect_archive_type(path.c_str())));
        std::string line = name + " is not a ZIP/ARJ file. Comments can not be removed.";
        if (letter == 'R') {
            info_box(name.c_str(), "ARJ comments can only be removed from the archive window.",
                     "Press any key to continue", 0);
            continue;
        }
        if (letter != 'Z') {
            error_box(line.c_str(), "");
            continue;
        }
        if (strip_zip_comment(path.c_str()) == 0)
            info_box("Comments have been removed from:", name.c_str(), "Press any key to continue", 0);
        else
            error_box(name.c_str(), "The comment could not be removed.");
    }
    return act_reread;
}

// Alt-Z and Ctrl-Z: the tagged files (else the highlighted one) checked for
// viruses one by one; Ctrl-Z strips the comments of those that pass.
int dw::virus_check_key(dwin& w) {
    // Falls back to the highlighted plain file only when no file is tagged. Ctrl-Z is passed on as
    // the third argument.
    std::vector<std::string> files = tagged_paths(w);
    if (files.empty())
        if (dir_entry* e = current(w); e && is_plain_file(*e)) files.push_back(path_of(w, *e));
    if (files.empty()) return act_none;
    virus_check_batch(files, listed_dir(w).c_str(), w.key == key_ctrl_z);
    return act_reread;
}

// Alt-S: the scanner run over the highlighted directory.
int dw::scan_directory_key(dwin& w) {
    dir_entry* e = current(w);
    if (!e) return act_none;
    if (!is_directory_entry(*e)) {
        error_box("ONLY DIRECTORIES CAN BE SCANNED", "");
        return act_none;
    }
    if (std::strcmp(e->name, "..") == 0) {
        error_box("CAN NOT SCAN", "<..>");
        return act_none;
    }
    // Nothing runs while the virus_p setting is empty.
    if (config().virus_p[0] == '\0') {
        error_box("VELM has not been told where", "to find the scan.exe pgm");
        return act_none;
    }
    run_virus_scanner(path_of(w, *e).c_str(), scr_window_paged);
    return act_redraw;
}

// Alt-V: the highlighted archive into another format.
int dw::convert_one_key(dwin& w) {
    dir_entry* e = current(w);
    if (!e || !is_plain_file(*e)) return act_none;
    // The false second argument is the single-file call. Ctrl-V passes true with the tagged list.
    keeping_the_screen([&] { convert_files({path_of(w, *e)}, false); });
    return act_reread;
}

// Ctrl-V: every tagged archive into another format.
int dw::convert_tagged_key(dwin& w) {
    std::vector<std::string> paths = tagged_paths(w);
    if (paths.empty()) return act_none;
    keeping_the_screen([&] { convert_files(paths, true); });
    return act_reread;
}

// F8: the highlighted archive made self-extracting; Shift-F8 each tagged one.
int dw::make_sfx_key(dwin& w) {
    std::vector<std::string> paths;
    // With Shift-F8 and no tags the list is empty. Nothing is converted, but the list is still
    // reread.
    if (w.key == key_shift_f8) {
        paths = tagged_paths(w);
    } else {
        dir_entry* e = current(w);
        if (!e || !is_plain_file(*e)) return act_none;
        paths.push_back(path_of(w, *e));
    }
    keeping_the_screen([&] {
        for (const auto& p : paths) {
            box_subject about(p);
            make_sfx(p.c_str());
        }
    });
    return act_reread;
}

// Ctrl-P: the files are printed in place; the first asks for the printer.
int dw::print_key(dwin& w) {
    // Only the first file is printed with first set to 1. A print_batch_end result stops the rest.
    int first = 1;
    for (const auto& [path, name] : chosen_files(w)) {
        if (print_files(first, path.c_str()) == print_batch_end) break;
        first = 0;
    }
    return act_redraw;
}

void file_ops_reset() { file_ops_engine_reset(); }

}  // namespace velm
