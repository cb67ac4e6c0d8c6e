// The directory window's keys: one table from key code to handler, the
// speed search for typed characters, and the four function key lines with a
// mouse zone for every word.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "exec/run_program.h"
#include "filemgr/dw_internal.h"
#include "filemgr/file_ops.h"
#include "filemgr/fm_internal.h"
#include "platform/dos.h"
#include "tools/formatter.h"
#include "tools/uuencode.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/mouse_zones.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "viewer/external_tools.h"

namespace velm {

using namespace fm_detail;
using namespace dw;

namespace {

// The key lines' mouse zones and which set of lines is up, and the quick
// command list's guard against opening itself from its own keys.
struct key_state {
    // One mouse zone per word of the key line shown, plus a zeroed end marker; key_line fills at
    // most 15, so the marker always fits in the 16 slots.
    fkey_zone zones[16] = {};
    // A copy of the window's mode; plain_line is a callback with no arguments, so it reads the
    // mode from here to choose the short or long line.
    int line_mode = dw_manager;
    // Set only while quick_list has its pick list up, so a second list cannot open on top of it.
    bool quick_list_open = false;
};
// Shared by every window's key lines; dir_keys_reset puts it back to its defaults.
key_state g_keys;

// Falls back to 25 rows when the screen has not reported a row count.
int rows() { return ui().screen.st.rows ? ui().screen.st.rows : 25; }

// ---- moving ----

int move_up(dwin& w) {
    // At the first entry nothing moves. Within the page only the highlight moves and draw_line
    // gets the old index; on the top row the list scrolls by one through first and is drawn again.
    if (index(w) == 0) return act_none;
    int old = index(w);
    if (w.row > 0) {
        --w.row;
        draw_line(w, old);
        return act_none;
    }
    --w.first;
    draw_list(w);
    return act_none;
}

int move_down(dwin& w) {
    // With an empty listing count - 1 is -1, so the highlight never moves; otherwise it stops at
    // the last entry, scrolling by one when it is on the page's bottom row.
    if (index(w) >= w.count - 1) return act_none;
    int old = index(w);
    if (w.row < page(w) - 1) {
        ++w.row;
        draw_line(w, old);
        return act_none;
    }
    ++w.first;
    draw_list(w);
    return act_none;
}

// On the first page only the highlight goes to the top row; otherwise the list goes back a page,
// held at 0, and the highlight keeps its row. Example: page 20, first 15 gives first 0.
int page_up(dwin& w) {
    if (w.first == 0) {
        w.row = 0;
        return act_list;
    }
    w.first = std::max(0, w.first - page(w));
    return act_list;
}

// When the last page is already showing, the highlight goes to the last entry: count 50, first 40,
// page 20 gives row 9. Otherwise first goes forward a page and clamp handles the rest.
int page_down(dwin& w) {
    int p = page(w);
    if (w.first + p >= w.count) {
        w.row = w.count - 1 - w.first;
        return act_list;
    }
    w.first += p;
    clamp(w);
    return act_list;
}

// Besides the position, w.key is cleared; last_entry does the same.
int first_entry(dwin& w) {
    w.first = 0;
    w.row = 0;
    w.key = 0;
    return act_list;
}

// Puts the last entry on the page's bottom row when there are enough entries: count 50, page 20
// gives first 30 and row 19; count 5 gives first 0 and row 4.
int last_entry(dwin& w) {
    w.first = std::max(0, w.count - page(w));
    w.row = w.count - 1 - w.first;
    w.key = 0;
    return act_list;
}

// Home and End pressed twice in a row go to the first or last entry.
int home_key(dwin& w) {
    // A first Home only moves the highlight to the top row of the page shown.
    if (w.prev_key == key_home) return first_entry(w);
    w.row = 0;
    return act_list;
}

int end_key(dwin& w) {
    if (w.prev_key == key_end) return last_entry(w);
    // A first End goes to the page's last row, or the last entry if the page is not full: page 20,
    // count 25, first 15 gives min(20, 10) - 1 = 9.
    w.row = std::min(page(w), w.count - w.first) - 1;
    return act_list;
}

int scroll_left(dwin& w) {
    // The horizontal offset is kept within 1..80; at either end the key does nothing and nothing
    // is drawn.
    if (w.hoff <= 1) return act_none;
    --w.hoff;
    return act_list;
}

int scroll_right(dwin& w) {
    if (w.hoff >= 80) return act_none;
    ++w.hoff;
    return act_list;
}

// ---- tags ----

bool taggable(const dir_entry& e) { return is_plain_file(e); }

// how 0 toggles, positive tags, negative untags. The key in then is pushed even when the entry
// cannot be tagged, so the highlight still moves on over directories and other entries.
int set_tag(dwin& w, int how, int then) {
    dir_entry* e = current(w);
    if (!e || !taggable(*e)) {
        if (then) push_keys(then, 1);
        return act_none;
    }
    if (how == 0) e->status = e->status == entry_tagged ? entry_plain : entry_tagged;
    else e->status = how > 0 ? entry_tagged : entry_plain;
    // Both the changed line and the area below the list are drawn again.
    draw_line(w, index(w));
    draw_below(w);
    if (then) push_keys(then, 1);
    return act_none;
}

// Space toggles and moves down; + and Alt-= tag going down or up; - and Alt-minus untag going down
// or up.
int toggle_down(dwin& w) { return set_tag(w, 0, key_down); }
int tag_down(dwin& w) { return set_tag(w, 1, key_down); }
int tag_up(dwin& w) { return set_tag(w, 1, key_up); }
int untag_down(dwin& w) { return set_tag(w, -1, key_down); }
int untag_up(dwin& w) { return set_tag(w, -1, key_up); }

// Only entries that taggable accepts are tagged, so directories keep their status.
int tag_all(dwin& w) {
    for (int i = 0; i < w.count; ++i)
        if (taggable(w.table[i])) w.table[i].status = entry_tagged;
    return act_list;
}

// Only tagged entries change; deleted or moved entries keep their marks.
int untag_all(dwin& w) {
    for (int i = 0; i < w.count; ++i)
        if (w.table[i].status == entry_tagged) w.table[i].status = entry_plain;
    return act_list;
}

// ---- directories ----

// Goes into a subdirectory, or up with "..", remembering positions.
int change_into(dwin& w, const std::string& name) {
    // ".." cuts the last name from dir: "\DIR\SUB\" loses its final slash, rfind finds the one
    // before SUB, and "\DIR\" is left. At the root, dir "\" has size 1 and nothing happens.
    if (name == "..") {
        std::string d = w.dir;
        if (d.size() <= 1) return act_none;
        d.pop_back();
        std::size_t slash = d.rfind('\\');
        w.dir = d.substr(0, slash + 1);
        // The position saved when this level was entered comes back; with nothing saved the list
        // starts at the top.
        if (w.depth > 0) {
            --w.depth;
            w.first = w.stack[w.depth].first;
            w.row = w.stack[w.depth].row;
        } else {
            w.first = 0;
            w.row = 0;
        }
    } else {
        // Going down saves the position for the way back; at nine levels no more are saved.
        if (w.depth < 9) w.stack[w.depth++] = {w.first, w.row};
        w.dir += name + "\\";
        w.first = 0;
        w.row = 0;
    }
    // The next speed search starts from the top of the new listing.
    w.last_search = 0;
    // dir has already been changed when the read fails; the error box shows the specification that
    // was tried.
    if (!read(w)) {
        error_box("Dir does not exist", spec_of(w).c_str());
        return act_none;
    }
    return act_redraw;
}

// Directories are entered; deleted or moved entries and path-mode windows ignore ENTER. Otherwise
// the file's full path goes to file_manager().chosen and the window ends with result 1.
int enter_key(dwin& w) {
    dir_entry* e = current(w);
    if (!e) return act_none;
    if (is_directory_entry(*e)) return change_into(w, e->name);
    if (e->status == entry_deleted || e->status == entry_moved) return act_none;
    if (w.mode == dw_path) return act_none;
    if (w.level == 2) {
        // The second window lists files for the archive window's commands;
        // opening an archive here would replace the one it works for.
        info_box("This window cannot open a file with ENTER.", "Press TAB to go back, then F2 to open another file.",
                 "Press any key to continue", 0);
        return act_none;
    }
    std::string path = path_of(w, *e);
    std::strncpy(file_manager().chosen, path.c_str(), sizeof file_manager().chosen - 1);
    w.result = 1;
    w.done = true;
    return act_none;
}

// ended keeps the screen as it is; the ending hook gets whether Ctrl-X asked for the extract
// directory.
void end_velm(dwin& w, bool extract_dir) {
    file_manager_hooks& h = file_manager().hooks;
    w.ended = true;
    if (h.end_program) h.end_program(0, extract_dir);
    // Without an ending hook (tests), the caller is told to end.
    w.result = extract_dir ? dw_exit_extract : dw_exit;
    w.done = true;
}

// The checks run in order: Esc-exit set at level 1 in the manager or given-table modes ends at
// once; a chooser closes with 0; any subdirectory goes up; path mode or the second window then
// does nothing at the root.
int escape_key(dwin& w) {
    if (config().esc_exit == 'Y' && w.level == 1 && (w.mode == dw_given_table || w.mode == dw_manager)) {
        w.result = dw_exit;
        w.done = true;
        return act_none;
    }
    if (w.mode == dw_chooser) {
        w.result = 0;
        w.done = true;
        return act_none;
    }
    if (w.dir.size() > 1) return change_into(w, "..");
    if (w.mode == dw_path || w.level == 2) return act_none;
    // A copy target or a level-3 chooser closes with 0 at the root; only the main window asks, and
    // Esc as the answer counts as yes.
    if (w.mode == dw_copy_target || w.level == 3) {
        w.result = 0;
        w.done = true;
        return act_none;
    }
    int k = ask_choice("Do you wish to exit VELM ?", "(Y or N)->", "YN" VELM_ESC_TEXT, 0);
    if (k == 'Y' || k == 'y' || k == key_esc) {
        w.result = 0;
        w.done = true;
    }
    return act_none;
}

// Alt-Q and Ctrl-X are ignored while a macro is recording; only Ctrl-X asks for the extract
// directory.
int exit_keys(dwin& w) {
    file_manager_hooks& h = file_manager().hooks;
    if (h.macro_recording && h.macro_recording()) return act_none;
    end_velm(w, w.key == key_ctrl_x);
    return act_none;
}

// ---- the second window ----

int tab_key(dwin& w) {
    // In the second window or path mode Tab closes the window, giving control back to the one that
    // opened it.
    if (w.level == 2 || w.mode == dw_path) {
        w.result = 0;
        w.done = true;
        return act_none;
    }
    if (w.mode == dw_chooser || w.mode == dw_copy_target || w.level != 1) return act_none;
    file_manager_state& fm = file_manager();
    const config_record& cfg = config();
    // The box starts with the last second path; failing that, the directory part of initial_spec
    // when it holds a backslash ("C:\GAMES\*.ZIP" gives "C:\GAMES"), else the directory listed
    // here.
    std::string preset = fm.second_path.c_str();
    if (preset.empty()) preset = cfg.initial_spec[0] && std::strchr(cfg.initial_spec, '\\')
                                     ? std::string(cfg.initial_spec).substr(0, std::string(cfg.initial_spec).rfind('\\'))
                                     : listed_dir(w);
    path_add_slash(preset);
    char text[80] = {};
    std::strncpy(text, preset.c_str(), 79);
    int a = attr_of(cfg.gattr);
    {
        // The saved_area lives only for this block, so it is dropped on the Esc return as well as
        // before the checks and the second window run.
        saved_area under(5, 1, 7, 76);
        open_window(5, 1, 7, 76, a, a, ui().screen.st.style_base + 1, "ENTER DRIVE:\\PATH\\ TO DISPLAY:",
                    "PRESS ESC CANCEL");
        if (edit_line(6, 2, 71, "==>", text, 79, a) == key_esc) return act_none;
    }
    text_trim_right(text);
    text_trim_left(text);
    std::string path = text_upper(text);
    if (path.empty()) return act_none;
    // A trailing backslash is cut from paths longer than three characters, so "C:\DOS\" is tested
    // as "C:\DOS" while a root such as "C:\" is left whole.
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    if (check_drive(path.c_str()) != 0) return act_none;
    if (is_directory(path.c_str())) {
        path_add_slash(path);
    } else if (path.back() != '\\' && !std::strpbrk(path.c_str(), "*?")) {
        return act_none;  // an invalid path just closes the box
    }
    spec_parts p = split_spec(path);
    // Only drive and directory are remembered, so the next Tab's box offers no pattern.
    fm.second_path.assign(p.drive + p.dir);
    dir_entry* second = entry_table(1);
    if (!second) return act_none;
    // The second window runs its own loop here, at column 40 on the same rows, as level 2, until
    // it closes.
    int r = run_window(second, fm.capacity, dw_manager, path.c_str(), w.colour, 1, 40, w.bottom, 2);
    // Ending the program and F7 from the second window are passed up as this window's result;
    // anything else rereads, since the second window may have changed files.
    if (r == dw_exit || r == dw_exit_extract) {
        w.result = r;
        w.done = true;
        w.ended = true;
        return act_none;
    }
    if (r == dw_create) {
        w.result = r;
        w.done = true;
        return act_none;
    }
    return act_reread;
}

// ---- listing ----

int change_spec(dwin& w) {
    file_manager_state& fm = file_manager();
    char spec[81] = {};
    std::string now = spec_of(w);
    std::strncpy(spec, now.c_str(), 80);
    // The main window hands the new specification to its caller through main_spec and dw_respec;
    // the others apply it in place.
    if (!ask_file_pattern(spec, sizeof spec)) return act_none;
    if (w.level == 1) {
        fm.main_spec.assign(spec);
        w.result = dw_respec;
        w.done = true;
        return act_none;
    }
    // Missing parts take defaults: the window's drive, the root (not the current directory), "*"
    // and ".*". So "*.ZIP" lists the root of the window's drive with pattern *.ZIP.
    spec_parts p = split_spec(text_upper(spec));
    if (p.drive.empty()) p.drive = w.drive;
    if (p.dir.empty()) p.dir = "\\";
    if (p.name.empty()) p.name = "*";
    if (p.ext.empty()) p.ext = ".*";
    w.drive = p.drive;
    w.dir = p.dir;
    w.pattern = p.name + p.ext;
    // Saved positions belong to the old directory, so the stack is emptied.
    w.depth = 0;
    w.first = w.row = 0;
    return act_reread;
}

int toggle_pattern(dwin& w) {
    // F6 only swaps between "$.$" and "*.*"; any other pattern leaves it doing nothing.
    if (w.pattern == "$.$") w.pattern = "*.*";
    else if (w.pattern == "*.*") w.pattern = "$.$";
    else return act_none;
    w.first = w.row = 0;
    return act_reread;
}

int reread(dwin&) { return act_reread; }

// Every window and chooser hands F7 to its caller; the second window's
// caller passes it on, so the dialog runs once the windows are closed.
int create_archive(dwin& w) {
    w.result = dw_create;
    w.done = true;
    return act_none;
}

int zoom_key(dwin& w) {
    // The screen the window found is put back before the next draw, and clamp brings the position
    // in range for the new page size.
    file_manager().zoom = !file_manager().zoom;
    // The area a narrower window leaves behind is given back first.
    whole_screen_restore(w);
    clamp(w);
    return act_redraw;
}

int authenticity_key(dwin&) {
    // The toggle only works when zip_ver is at least 110.
    if (config().zip_ver < 110) return act_none;
    file_manager().authenticity = !file_manager().authenticity;
    return act_redraw;
}

int volume_label_key(dwin&) {
    file_manager().volume_label = !file_manager().volume_label;
    return act_redraw;
}

int descriptions_key(dwin& w) {
    file_manager_state& fm = file_manager();
    // Turning descriptions off gives back the screen first; turning them on needs 4DOS and a
    // successful load, else the setting stays off.
    if (fm.show_desc) {
        fm.show_desc = false;
        whole_screen_restore(w);
        return act_redraw;
    }
    if (!startup().four_dos) return act_none;
    if (!load_descriptions((listed_dir(w) + "X").c_str())) return act_none;
    fm.show_desc = true;
    return act_redraw;
}

// ---- sorting ----

int sort_now(dwin& w) {
    // The whole table is sorted in place; the highlight keeps its row and index, not its entry.
    int keep = index(w);
    std::string name = keep < w.count ? w.table[keep].name : "";
    sort_entries(w.table, w.count);
    (void)name;
    return act_list;
}

int sort_key_command(dwin& w) {
    // Lower-case answers are accepted by toupper; 0 and Esc cancel. U blanks the sort letter and
    // rereads, which lists the entries unsorted.
    int k = ask_choice("Sort by Name, Extension, Date, Size, Tag, or Unsort?", "Enter N,E,D,S,T,U or ESC to exit==>",
                       "TUNEDS" VELM_ESC_TEXT, 0);
    k = std::toupper(k);
    config_record& cfg = config();
    if (k == key_esc || k == 0) return act_none;
    if (k == 'U') {
        cfg.sort_yn[0] = ' ';
        return act_reread;
    }
    cfg.sort_yn[0] = static_cast<char>(k);
    sort_now(w);
    return act_redraw;
}

int sort_order_command(dwin& w) {
    // Only name, extension, date and size sorts have an order; for a tag sort or no sort the key
    // does nothing.
    char key = sort_key();
    config_record& cfg = config();
    const char* q = nullptr;
    char* field = nullptr;
    switch (key) {
    case 'N': q = "Sort order for NAME sort"; field = &cfg.def_sort_n; break;
    case 'E': q = "Sort order for EXT  sort"; field = &cfg.def_sort_e; break;
    case 'D': q = "Sort order for DATE sort"; field = &cfg.def_sort_d; break;
    case 'S': q = "Sort order for SIZE sort"; field = &cfg.def_sort_s; break;
    default: return act_none;
    }
    int k = std::toupper(ask_choice(q, "Enter A or D==>", "AD" VELM_ESC_TEXT, 0));
    // Any answer but A or D, Esc included, leaves the order unchanged.
    if (k != 'A' && k != 'D') return act_none;
    *field = static_cast<char>(k);
    sort_now(w);
    return act_redraw;
}

// ---- viewing and the shell ----

int highlighted_file(dwin& w, std::string* path) {
    // Fails for an empty list or any entry that is not a plain file, so callers leave directories
    // alone.
    dir_entry* e = current(w);
    if (!e || !is_plain_file(*e)) return 0;
    *path = path_of(w, *e);
    return 1;
}

int view_key(dwin& w, int how) {
    std::string path;
    if (!highlighted_file(w, &path)) return act_none;
    // how picks the viewer: ENTER for the configured one, Ctrl-Q for the internal one.
    show_with_viewer(path.c_str(), how);
    return act_redraw;
}
int view_configured(dwin& w) { return view_key(w, key_enter); }
int view_internal(dwin& w) { return view_key(w, key_ctrl_q); }
int view_by_extension(dwin& w) {
    // The path is fetched only to refuse directories and empty lists; view_member is given no path
    // here.
    std::string path;
    if (!highlighted_file(w, &path)) return act_none;
    view_member(key_ctrl_enter);
    return act_redraw;
}

// Alt-F8 and Ctrl-F8: each tagged file in list order (the target is asked at
// the first), else the highlighted file.
int uu_key(dwin& w, char single, char batch) {
    // Directories never count as tagged here; with no tagged file only the highlighted file is
    // used with the upper-case letter.
    bool tagged = false;
    for (int i = 0; i < w.count; ++i)
        if (w.table[i].status == entry_tagged && !is_directory_entry(w.table[i])) tagged = true;
    if (!tagged) {
        std::string path;
        if (!highlighted_file(w, &path)) return act_none;
        uu_command(path.c_str(), single);
        return act_reread;
    }
    for (int i = 0; i < w.count; ++i) {
        const dir_entry& e = w.table[i];
        if (e.status == entry_tagged && !is_directory_entry(e)) uu_command(path_of(w, e).c_str(), batch);
    }
    // The null path with 'Z' follows the batch, after the last tagged file.
    uu_command(nullptr, 'Z');
    return act_reread;
}
int uuencode_key(dwin& w) { return uu_key(w, 'E', 'e'); }
int uudecode_key(dwin& w) { return uu_key(w, 'D', 'd'); }

// The dialog puts back what it covered; a diskette just formatted may be
// the drive listed, so the listing is read again.
int format_key(dwin&) {
    format_dialog();
    return act_reread;
}

// The listing is read again after editing, so a changed size or date shows.
int edit_key(dwin& w) {
    std::string path;
    if (!highlighted_file(w, &path)) return act_none;
    edit_file(path.c_str());
    return act_reread;
}

int browse_key(dwin&) { return browse_any_file() ? act_redraw : act_none; }

int shell_key(dwin& w) {
    const config_record& cfg = config();
    {
        // The whole screen is saved for the shell and put back when the block ends; the listing is
        // then reread, as the shell may have changed files. w.key tells F10 from Alt-F10.
        saved_area whole(0, 0, rows() - 1, 79);
        shell_to_dos(w.key, cfg.dos_exit, cfg.paging, startup().extract_dir.c_str());
    }
    return act_reread;
}

int write_config_key(dwin&) {
    write_config(config());
    return act_none;
}

int quick_list(dwin& w) {
    static const struct {
        const char* text;
        int key;
    } entries[] = {
        {"View A File", key_f3},          {"View FILE_ID.DIZ", key_alt_f1}, {"QuickView A File", key_ctrl_q},
        {"External Viewer", key_ctrl_enter}, {"Convert File", key_alt_v},   {"Convert to SFX", key_f8},
        {"Copy File", key_ctrl_f2},       {"Move File", key_ctrl_f3},       {"Rename File", key_ctrl_f6},
        {"Delete File(s)", key_del},      {"Convert Tagged", key_ctrl_v},   {"Make Tagged SFX", key_shift_f8},
        {"Copy Tagged", key_shift_f2},    {"Move Tagged", key_shift_f3},    {"Rename Tagged", key_shift_f6},
        {"Specify Extract Path", key_alt_p}, {"Create new", key_f7},        {"Sort list", key_f9},
        {"Exit to Extract", key_ctrl_x},
    };
    // The chosen entry's key is pushed and runs through the table as if it were pressed, after the
    // list has closed.
    bool& open = g_keys.quick_list_open;
    if (open) return act_none;
    constexpr int n = int(sizeof entries / sizeof entries[0]);
    // The pick list is ended by an item with a null text, so the array has one more slot than the
    // 19 entries.
    pick_item items[n + 1];
    for (int i = 0; i < n; ++i) items[i] = pick_item{0, entries[i].text};
    items[n] = pick_item{0, nullptr};
    const config_record& cfg = config();
    open = true;
    int r = pick_list(attr_of(cfg.menattr), attr_of(cfg.menattr2), items, nullptr, nullptr, 25, pick_no_tags);
    open = false;
    (void)w;
    // Any result outside the entries, as when the list is left without a choice, pushes nothing.
    if (r >= 0 && r < n) push_keys(entries[r].key, 1);
    return act_none;
}

int mouse_click(dwin& w) {
    // The zones get the highlighted screen row, one below the window's top line, and the thumb
    // position.
    zone_click(w.zones, w.top + 1 + w.row, w.thumb, key_mouse);
    return act_none;
}

// ---- the table ----

constexpr dw_command commands[] = {
    {key_up, move_up, nullptr},
    {key_backspace, move_up, nullptr},
    {key_down, move_down, nullptr},
    {key_pgup, page_up, nullptr},
    {key_pgdn, page_down, nullptr},
    {key_home, home_key, nullptr},
    {key_end, end_key, nullptr},
    {key_ctrl_home, first_entry, nullptr},
    {key_ctrl_end, last_entry, nullptr},
    {key_left, scroll_left, nullptr},
    {key_right, scroll_right, nullptr},
    {key_space, toggle_down, "space"},
    {key_mouse_right, toggle_down, "space"},
    {'+', tag_down, "+"},
    {key_alt_equals, tag_up, "+"},
    {'-', untag_down, "-"},
    {key_alt_minus, untag_up, "-"},
    {key_ctrl_t, tag_all, "ctlsp"},
    {key_ctrl_space, tag_all, "ctlsp"},
    {key_ctrl_u, untag_all, "ctlu"},
    {key_enter, enter_key, nullptr},
    {key_esc, escape_key, nullptr},
    {key_tab, tab_key, "tab"},
    {'/', menu_key, "pmenu1"},
    {'\\', menu_key, "pmenu1"},
    {key_ctrl_a, quick_list, "file"},
    {key_mouse_both, quick_list, "file"},
    {key_f2, change_spec, "f2"},
    {key_f3, view_configured, "mf3"},
    {key_ctrl_q, view_internal, "qv"},
    {key_ctrl_enter, view_by_extension, "ctlenter"},
    {key_f4, delete_key, "mf4"},
    {key_del, delete_key, "del"},
    {key_f5, execute_key, "mf5"},
    {key_f6, toggle_pattern, "mf6"},
    {key_f7, create_archive, "c"},
    {key_f8, make_sfx_key, "mf8"},
    {key_shift_f8, make_sfx_key, "mf8"},
    {key_f9, sort_key_command, "f9"},
    {key_alt_f9, sort_order_command, "f9"},
    {key_f10, shell_key, "f10"},
    {key_alt_f10, shell_key, "af10"},
    {key_ctrl_f2, copy_one, "mctl-f2"},
    {key_ctrl_f3, move_one, "mctl-f3"},
    {key_ctrl_f6, rename_one, "mctl-f6"},
    {key_shift_f2, copy_tagged, "msfx"},
    {key_shift_f3, move_tagged, "msfx"},
    {key_shift_f6, rename_tagged, "msfx"},
    {key_shift_f4, delete_tagged, "msfx"},
    {key_alt_f2, smart_copy, "maf2"},
    {key_alt_f3, smart_move, "maf3"},
    {key_ctrl_f4, make_directory_key, "mcf4"},
    {key_ctrl_f5, remove_tree_key, "mcf5"},
    {key_ctrl_f1, diz_import_key, "mcf1"},
    {key_alt_f1, diz_view_key, "maf1"},
    {key_ctrl_f8, uudecode_key, "uue"},
    {key_alt_f8, uuencode_key, "uue"},
    {key_alt_a, attributes_key, "malt-a"},
    {key_alt_b, browse_key, "altb"},
    {key_alt_c, comment_from_file_key, "malt-c"},
    {key_alt_d, descriptions_key, "maltd"},
    {key_alt_e, edit_key, "malte"},
    {key_alt_f, pkzipfix_key, "maltf"},
    {key_alt_m, zoom_key, "maltm"},
    {key_alt_o, format_key, "alto"},
    {key_alt_p, extract_path_key, "altp"},
    {key_alt_q, exit_keys, "q"},
    {key_ctrl_x, exit_keys, "ctlx"},
    {key_alt_r, reread, "malt-r"},
    {key_alt_s, scan_directory_key, "malt-s"},
    {key_alt_u, describe_key, "maltu"},
    {key_alt_v, convert_one_key, "malt-v"},
    {key_ctrl_v, convert_tagged_key, "mctl-v"},
    {key_alt_w, write_config_key, "malt-w"},
    {key_alt_x, extract_whole_key, "maltx"},
    {key_alt_z, virus_check_key, "malt-z"},
    {key_ctrl_z, virus_check_key, "malt-z"},
    {key_ctrl_s, strip_comments_key, "mctls"},
    {key_ctrl_p, print_key, "print"},
    {key_ctrl_f, disk_info_key, "mcf"},
    {key_alt_1, authenticity_key, "alt1"},
    {key_alt_4, volume_label_key, "vol"},
    {key_mouse, mouse_click, nullptr},
    {0, nullptr, nullptr},
};

// What each key does, for the box of a command that is not built yet.
const char* what_of(int key) {
    // Used only by not_built, which shows it with w.key; keys not listed get "This command".
    switch (key) {
    case key_f8: return "Convert the highlighted file to SFX";
    case key_shift_f8: return "Convert the tagged files to SFX";
    case key_ctrl_f8: return "UUDECODE the highlighted file";
    case key_alt_f8: return "UUENCODE the highlighted file";
    case key_alt_c: return "Add/update file comments";
    case key_alt_o: return "Format a floppy disk";
    case key_alt_p: return "Enter the extract path";
    case key_alt_s: return "Scan a directory for viruses";
    case key_alt_v: return "Convert the highlighted file";
    case key_ctrl_v: return "Convert all tagged files";
    case key_alt_x: return "Extract the current/tagged files";
    case key_alt_z: return "Virus check of the tagged files";
    case key_ctrl_z: return "Virus check and strip comments";
    case key_ctrl_s: return "Strip comments from ZIP/ARJ";
    case key_ctrl_p: return "Print the highlighted file";
    case key_f7: return "Create a new archive";
    default: return "This command";
    }
}

// The speed search: a letter or digit finds the next entry starting with
// it; lower-case letters and digits look at files only.
constexpr char search_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789)!@#$%^&*(";

// strchr also finds the string's terminator for 0, so key 0 is refused explicitly.
int speed_search(dwin& w, int key) {
    const char* at = std::strchr(search_chars, key);
    if (!at || key == 0) return act_none;
    int pos = static_cast<int>(at - search_chars);
    char want;
    bool dirs_too;
    // Upper-case letters match files and directories; lower-case letters and digits match files
    // only; the shifted digits map back to digits, ')' at position 62 giving '0' and '!' giving
    // '1', and match directories too.
    if (pos < 26) {
        want = static_cast<char>('A' + pos);
        dirs_too = true;
    } else if (pos < 52) {
        want = static_cast<char>('A' + pos - 26);
        dirs_too = false;
    } else if (pos < 62) {
        want = static_cast<char>('0' + pos - 52);
        dirs_too = false;
    } else {
        want = static_cast<char>('0' + pos - 62);
        dirs_too = true;
    }
    // Pressing the same character again searches on from the entry after the highlight; a new
    // character starts from the top. Pressing b twice finds the first and then the second file
    // starting with B.
    int start = w.last_search == static_cast<char>(key) ? index(w) + 1 : 0;
    for (int i = start; i < w.count; ++i) {
        const dir_entry& e = w.table[i];
        if (!dirs_too && is_directory_entry(e)) continue;
        if (std::toupper(static_cast<unsigned char>(e.name[0])) != want) continue;
        // The found entry becomes the top row of the page. With no match nothing moves and
        // last_search keeps its old value; the search does not wrap.
        w.first = i;
        w.row = 0;
        w.last_search = static_cast<char>(key);
        return act_list;
    }
    return act_none;
}

}  // namespace

int dw::not_built(dwin& w) {
    info_box(what_of(w.key), "is not available yet.", "Press any key to continue", 0);
    return act_none;
}

void dw::whole_screen_restore(dwin& w) {
    // Does nothing if the window never saved the screen.
    if (!w.under.empty()) copy_area_in(0, 0, rows() - 1, 79, w.under.data());
}

const dw_command* dw::command_for(int key) {
    // A linear scan up to the zero-key end of the table; the first entry for a key wins.
    for (const dw_command* c = commands; c->key; ++c)
        if (c->key == key) return c;
    return nullptr;
}

int dw::dispatch_key(dwin& w, int key) {
    if (const dw_command* c = command_for(key)) {
        tools_context& t = tools();
        dir_entry* e = current(w);
        // Before any handler runs, the highlighted entry's path, or the listed directory when the
        // list is empty, is put in both tools().chosen_path and file_manager().chosen.
        t.chosen_path.assign(e ? path_of(w, *e) : listed_dir(w));
        std::strncpy(file_manager().chosen, t.chosen_path.c_str(), sizeof file_manager().chosen - 1);
        // The help topic is the command's own while it runs and returns to "file" after it.
        if (c->help) ui().input.help_topic = c->help;
        int r = c->handler(w);
        ui().input.help_topic = "file";
        return r;
    }
    // Keys outside the table that fit in one byte go to the speed search; all others are ignored.
    if (key > 0 && key < 256) return speed_search(w, key);
    return act_none;
}

// ---- function key lines ----

namespace {

// Each line's blank-separated words match its key array one for one: 11, 7, 9, 10 and 5 words with
// as many keys.
const char plain_long[] = "F1=HLP F2=CD F3=VIEW  F4=DEL F5=EXE  F6=$\x1d* F7=MAKE F8=SFX F9=SRT F10=DOS /=MNU";
constexpr int plain_long_keys[] = {key_f1, key_f2, key_f3, key_f4, key_f5, key_f6, key_f7, key_f8, key_f9, key_f10, '/'};
const char plain_short[] = " F1=HELP /=MENU  F3=VIEW F4=DELETE F5=EXE   F9=SORT F10=DOS";
constexpr int plain_short_keys[] = {key_f1, '/', key_f3, key_f4, key_f5, key_f9, key_f10};
const char ctrl_line[] = "F2=CPY F3=MOVE F4=MDIR F5=KILL F6=REN ENTER=Eviewer V=cvtag U=Untag SPACE=Tagall";
constexpr int ctrl_keys[] = {key_ctrl_f2, key_ctrl_f3, key_ctrl_f4, key_ctrl_f5, key_ctrl_f6,
                             key_ctrl_enter, key_ctrl_v, key_ctrl_u, key_ctrl_space};
const char alt_line[] = "B=Browse C=Cmts P=Xpath R=Reread V=Cvt W=Wrtcfg Z=Virus 1=Zipauth F10=DOS Q=Exit";
constexpr int alt_keys[] = {key_alt_b, key_alt_c, key_alt_p, key_alt_r, key_alt_v, key_alt_w,
                            key_alt_z, key_alt_1, key_alt_f10, key_alt_q};
const char shift_line[] = "F2=COPY-TAGGED F3=MOVE-TAGGED F4=DEL-TAGGED F6=RENAME-TAGGED F8=SFX-TAGGED";
constexpr int shift_keys[] = {key_shift_f2, key_shift_f3, key_shift_f4, key_shift_f6, key_shift_f8};


// One zone per blank-separated word of the line, in the order of keys.
void key_line(const char* text, const int* keys, int nkeys) {
    // The text is padded or cut to 80 columns. Each word gets its first and last column: "F1=HLP
    // F2=CD" gives columns 0 to 5 for F1 and 7 to 11 for F2.
    int row = ui().input.fkey_row;
    put_fmt(row, 0, attr_of(config().func_key_attr), "%-80.80s", text);
    int z = 0, k = 0;
    int len = static_cast<int>(std::strlen(text));
    // Stops at the end of the text, the last key or 15 zones, whichever comes first.
    for (int i = 0; i < len && k < nkeys && z < 15;) {
        while (i < len && text[i] == ' ') ++i;
        if (i >= len) break;
        int start = i;
        while (i < len && text[i] != ' ') ++i;
        g_keys.zones[z++] = fkey_zone{static_cast<std::int16_t>(start), static_cast<std::int16_t>(i - 1), 2,
                                 static_cast<std::int16_t>(keys[k++])};
    }
    g_keys.zones[z] = fkey_zone{0, 0, 0, 0};
    // The zones live in g_keys, so the pointer stays valid after this returns.
    ui().input.fkey_zones = g_keys.zones;
    highlight_key_names(row);
}


void plain_line() {
    // Choosers and copy targets show the short line with fewer keys.
    if (g_keys.line_mode == dw_chooser || g_keys.line_mode == dw_copy_target)
        key_line(plain_short, plain_short_keys, int(std::size(plain_short_keys)));
    else
        key_line(plain_long, plain_long_keys, int(std::size(plain_long_keys)));
}
void ctrl_keys_line() { key_line(ctrl_line, ctrl_keys, int(std::size(ctrl_keys))); }
void alt_keys_line() { key_line(alt_line, alt_keys, int(std::size(alt_keys))); }
void shift_keys_line() { key_line(shift_line, shift_keys, int(std::size(shift_keys))); }

}  // namespace

void dir_keys_reset() { g_keys = key_state{}; }

void dw::install_key_lines(dwin& w) {
    g_keys.line_mode = w.mode;
    ui().input.fkey_row = rows() - 1;
    ui().input_rec.plain_keys = plain_line;
    // Choosers and copy targets get no Ctrl, Alt or Shift lines; null leaves those slots empty.
    bool full = w.mode != dw_chooser && w.mode != dw_copy_target;
    ui().input_rec.ctrl_keys = full ? ctrl_keys_line : nullptr;
    ui().input_rec.alt_keys = full ? alt_keys_line : nullptr;
    ui().input_rec.shift_keys = full ? shift_keys_line : nullptr;
}

void dw::show_key_line(dwin& w) {
    // The callbacks are installed first so plain_line reads this window's mode.
    install_key_lines(w);
    plain_line();
}

// Works on the active window; with none it returns 0. fn may be null to only count tagged files,
// and directories are never counted.
int dw::for_each_tagged(void (*fn)(const char* path)) {
    dwin* w = active_window();
    if (!w) return 0;
    int n = 0;
    for (int i = 0; i < w->count; ++i) {
        const dir_entry& e = w->table[i];
        if (e.status != entry_tagged || is_directory_entry(e)) continue;
        ++n;
        if (fn) fn(path_of(*w, e).c_str());
    }
    return n;
}

}  // namespace velm
