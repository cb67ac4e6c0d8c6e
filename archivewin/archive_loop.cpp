// The archive window's opening of a file specification, its key table and
// the loop that reads keys and acts on handler results.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "archivewin/commands.h"
#include "archivewin/window_internal.h"
#include "archiver/operations.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/keys.h"
#include "tui/mouse_zones.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "viewer/external_tools.h"

namespace velm {

using namespace window_detail;

namespace {

archive_window_state g_window;
archive_window_hooks g_hooks;

}  // namespace

void window_detail::end_program(int code) {
    archive_window_state& w = g_window;
    w.ended = true;
    w.exit_code = code;
    if (g_hooks.end_program) g_hooks.end_program(code);
}

std::string window_detail::current_dir_of(int drive) {
    std::string dir;
    dos_get_current_dir(drive + 1, &dir);
    return dir;
}

std::string window_detail::start_directory() {
    std::string d(1, static_cast<char>('A' + dos_get_current_drive()));
    return d + ":\\" + current_dir_of(dos_get_current_drive());
}


namespace {

// A wildcard specification without a directory window: the first matching
// file that is an archive.
int first_matching_archive(char* spec, int size) {
    std::string pattern(spec);
    std::size_t pos = pattern.find("$.$");
    if (pos != std::string::npos) pattern.replace(pos, 3, "*.*");
    dos_find_data dta{};
    dos_dta_guard own(&dta);
    spec_parts parts = split_spec(pattern);
    int rc = dos_find_first(pattern, 0x21);
    int result = -3;
    while (rc == 0) {
        std::string path = parts.drive + parts.dir + dta.name;
        int code = detect_archive_type(path.c_str());
        if (code != detect_cannot_open && code != detect_unknown) {
            std::strncpy(spec, path.c_str(), static_cast<std::size_t>(size - 1));
            spec[size - 1] = '\0';
            result = 1;
            break;
        }
        rc = dos_find_next();
    }
    return result;
}

int key_from_input() {
    if (pending_key()) return pop_key();
    return get_key(ui().input_rec, 0);
}

}  // namespace

archive_window_state& archive_window() { return g_window; }
archive_window_hooks& archive_window_hooks_ref() { return g_hooks; }

void archive_window_reset() {
    g_window = archive_window_state{};
    g_hooks = archive_window_hooks{};
    macros_reset();
    archive_menus_reset();
}

void archive_window_geometry(int nrows, bool with_mouse) {
    archive_window_state& w = g_window;
    w.first_row = 4;
    w.fkey_row = with_mouse ? nrows - 2 : nrows - 1;
    // The bottom frame sits on the row above the function keys: the list
    // ends above it, so redrawing the list leaves the frame whole.
    w.last_row = w.fkey_row - 2;
    w.page = w.last_row - w.first_row + 1;
}

// ---- opening -----------------------------------------------------------------

namespace {

enum open_result { opened, open_again, open_end };

// Opening steps 1 and 2: the specification made complete.
void normalise_spec() {
    archive_window_state& w = g_window;
    std::string s = w.spec.c_str();
    if (!has_wildcard(s.c_str()) && !file_exists(s.c_str())) {
        spec_parts p = split_spec(s);
        if (p.ext.empty() && file_exists((s + w.default_ext.c_str()).c_str())) {
            s += w.default_ext.c_str();
        } else {
            char buf[81];
            std::strncpy(buf, s.c_str(), 80);
            buf[80] = '\0';
            full_path(buf);
            s = buf;
            spec_parts q = split_spec(s);
            if (!has_wildcard(s.c_str()) && s.find('.') == std::string::npos && !q.name.empty() &&
                s.find('\\') != std::string::npos)
                s += '\\';
        }
    }
    if (!file_exists(s.c_str())) {
        // A directory is read in the drive's current one; a relative one
        // below the start directory.
        spec_fill fill{w.default_name.c_str(), w.default_ext.c_str(),
                       std::string(1, static_cast<char>('A' + dos_get_current_drive())) + ":",
                       [](const std::string& drive, bool) {
                           std::string cur = current_dir_of(text_upper_char(drive[0]) - 'A');
                           return "\\" + cur + (cur.empty() ? "" : "\\");
                       },
                       [](const std::string&, bool) { return start_directory().substr(2) + "\\"; }};
        s = complete_spec(s, fill);
    }
    collapse_backslashes(s);  // joined pieces may each bring a backslash
    w.spec.assign(s);
    if (w.first_spec.empty()) w.first_spec = w.spec;
}

open_result handle_no_match() {
    int k = no_match_box();
    if (k == key_esc) {
        end_program(0);
        return open_end;
    }
    if (k == key_f2) create_archive();
    if (k == key_f3) {
        if (change_specification() == -1) {
            end_program(0);
            return open_end;
        }
    }
    return open_again;
}

open_result open_spec() {
    archive_window_state& w = g_window;
    const config_record& cfg = config();
    normalise_spec();
    if (has_wildcard(w.spec.c_str()) || std::strstr(w.spec.c_str(), "$.$")) {
        w.wildcard_mode = true;
        fill_window_background();
        draw_title_line();
        // The directory window's user-menu lines name the drive and folder
        // VELM was started on ($CD, $CP) before any archive was opened.
        tools().file_spec = w.spec.c_str();
        char chosen[81];
        std::strncpy(chosen, w.spec.c_str(), 80);
        chosen[80] = '\0';
        int r = g_hooks.choose_archive ? g_hooks.choose_archive(chosen, sizeof chosen)
                                       : first_matching_archive(chosen, sizeof chosen);
        switch (r) {
        case -1:
            w.spec.assign(chosen);  // the directory window's new specification
            return open_again;
        case -2:
            create_archive();
            return open_again;
        case -3: return handle_no_match();
        case -4:
            error_box("Dir does not exist", w.spec.c_str());
            if (change_specification() == -1) {
                end_program(0);
                return open_end;
            }
            return open_again;
        case -9: case -10: case 0:
            end_program(0);
            return open_end;
        default:
            w.list_spec = w.spec;  // Esc from the archive lists again
            w.spec.assign(chosen);
            w.chosen_archive = w.spec;
            break;
        }
    } else {
        // Read again after a command, the archive chosen in the directory
        // window still goes back there on Esc.
        w.wildcard_mode = !w.list_spec.empty() && w.spec == w.chosen_archive.view();
        // A name that matches no file gets the same box as a pattern that
        // matches none, rather than a silent end.
        if (!file_exists(w.spec.c_str())) return handle_no_match();
    }

    w.archive_path = w.spec;
    text_upper_in_place(w.archive_path.data());
    catalogue_state& c = catalogue();
    if (c.members_addr && c.capacity > 0) {
        // Remembered tags live in the records the reader fills again: they
        // survive the zero-fill.
        std::vector<std::uint8_t> kept;
        if (c.keep_tags)
            for (int i = 0; i < c.capacity + 2; ++i) kept.push_back(member_at(i).tag & tag_remembered);
        std::memset(static_cast<void*>(&member_at(0)), 0,
                    static_cast<std::size_t>(c.capacity + 2) * sizeof(member_record));
        for (std::size_t i = 0; i < kept.size(); ++i) member_at(static_cast<int>(i)).tag = kept[i];
    }
    c.authenticity = 0;
    c.non_dos = 0;
    dir_table_lookup({}, dir_reset_only);
    int r = read_catalogue(w.archive_path.c_str());
    if (!c.first_volume.empty()) {
        // A backup set entered by a later disk: the window shows, and later
        // reads, the first disk's file that was opened after the prompt.
        if (w.chosen_archive == w.spec.view()) w.chosen_archive = c.first_volume;
        w.archive_path = c.first_volume;
        w.spec = c.first_volume;
    }
    if (c.full) {
        // How far the reader came, and of how many when the archive says.
        char line[80];
        if (c.declared >= 0)
            format_string(line, "Could not read all filenames: %d of %ld members read.", member_count(),
                          static_cast<long>(c.declared));
        else
            format_string(line, "Could not read all filenames: %d members read.", member_count());
        info_box("Compressed filename area full.", line, "Press any key to continue", 0);
    }
    if (r != rd_ok) {
        c.keep_tags = false;  // nothing to give them back to
        clear_screen(attr_of(cfg.normal));
        if (r == rd_no_program) error_box("VELM has not been confiured to", "process this type of compressed file.");
        else if (r == 3 && c.type != 0) error_box("Contains dir names. VELM does not support", w.archive_path.c_str());
        else if (r == rd_dir_full) error_box("Contains to many directory names", w.archive_path.c_str());
        if (g_hooks.show_file) g_hooks.show_file(w.archive_path.c_str());
        if (w.depth < 0) {
            if (!w.wildcard_mode) {
                end_program(1);
                return open_end;
            }
            // Start over at the list: opening the same file again would show
            // it again, and the viewer's Esc would lead nowhere else.
            if (!w.list_spec.empty()) w.spec = w.list_spec;
            w.chosen_archive.clear();
            return open_again;
        }
        pop_nesting();
        return open_again;
    }
    ui().input.help_topic = "main";
    if (w.sort_key) {
        w.sort_dir = w.sort_key == 'T' ? 'D' : (cfg.sort_comp_ad == 'D' ? 'D' : 'A');
        sort_catalogue();
    }
    if (c.keep_tags) tags_restore();
    recompute_totals();
    w.first_char = 1;
    clear_area(1, 0, rows() - 1, 79, attr_of(cfg.attr));
    draw_frame_and_header();
    draw_title_line();
    w.first_draw = true;
    install_function_key_lines();
    show_function_key_line();
    show_opening_warnings();
    if (w.restore) {
        w.restore = false;
    } else {
        w.top = 0;
        w.saved_index = 0;
        w.saved_row = 0;
    }
    return opened;
}

void rebuild_mouse_zones() {
    archive_window_state& w = g_window;
    mouse_zone* zones = w.zones;
    int fr = w.first_row, lr = w.last_row;
    zones[0] = {static_cast<std::int16_t>(fr), 3, static_cast<std::int16_t>(lr), 78, zone_list, 0};
    zones[1] = {static_cast<std::int16_t>(fr - 1), 79, static_cast<std::int16_t>(fr - 1), 79, zone_cell, key_up};
    zones[2] = {static_cast<std::int16_t>(w.fkey_row - 1), 79, static_cast<std::int16_t>(w.fkey_row - 1), 79,
                zone_cell, key_down};
    zones[3] = {static_cast<std::int16_t>(fr), 79, static_cast<std::int16_t>(w.fkey_row - 2), 79, zone_scroll, 0};
    zones[4] = {0, 0, 0, 79, zone_rect, '/'};
    zones[5] = {static_cast<std::int16_t>(fr), 0, static_cast<std::int16_t>(lr), 2, zone_list_key, key_alt_minus};
    zones[6] = {0, 0, 0, 0, 0, 0};
}

void key_cycle_draw() {
    archive_window_state& w = g_window;
    rebuild_mouse_zones();
    if (!w.first_draw) draw_position();
    w.first_draw = false;
    draw_scroll_bar();
    draw_to_field();
    draw_header_marks();
    paint_highlight();
}

// ---- the window's own keys ----------------------------------------------------

int move_up() {
    archive_window_state& w = g_window;
    w.search_pos = -1;
    if (w.hl_index <= 0) return hr_none;
    if (w.hl_row <= w.first_row) {
        --w.top;
        scroll_area_down(w.first_row, 1, w.last_row, 78, attr_of(config().attr), 1);
        --w.hl_index;
        draw_member_line(w.first_row, w.hl_index);
    } else {
        --w.hl_index;
        --w.hl_row;
    }
    return hr_none;
}

int move_down() {
    archive_window_state& w = g_window;
    w.search_pos = -1;
    int n = member_count();
    if (w.hl_index >= n - 1) return hr_none;
    if (w.hl_row >= w.last_row) {
        ++w.top;
        scroll_area_up(w.first_row, 1, w.last_row, 78, attr_of(config().attr), 1);
        ++w.hl_index;
        draw_member_line(w.last_row, w.hl_index);
    } else {
        ++w.hl_index;
        ++w.hl_row;
    }
    return hr_none;
}

int page_up() {
    archive_window_state& w = g_window;
    if (w.top == 0) return hr_none;
    w.top = std::max(0, w.top - w.page);
    return hr_page_top;
}

int page_down() {
    archive_window_state& w = g_window;
    int n = member_count();
    if (n <= w.page || w.top + w.page >= n) return hr_none;
    w.top += w.page;
    return hr_page_top;
}

// Highlight on the last row of the page (or the last member).
void go_end() {
    archive_window_state& w = g_window;
    int last = std::min(w.top + w.page - 1, member_count() - 1);
    w.hl_index = last;
    w.hl_row = w.first_row + (last - w.top);
}

int first_page() {
    archive_window_state& w = g_window;
    w.last_key = 0;
    w.first_char = 1;
    return hr_top;
}

int last_page() {
    archive_window_state& w = g_window;
    w.last_key = 0;
    w.top = std::max(0, member_count() - w.page);
    redraw_list(w.top);
    go_end();
    return hr_none;
}

// A second Home in a row acts as Ctrl-Home.
int home_key() {
    archive_window_state& w = g_window;
    if (w.prev_key == key_home) return first_page();
    w.hl_index = w.top;
    w.hl_row = w.first_row;
    return hr_none;
}

// A second End in a row acts as Ctrl-End.
int end_key() {
    archive_window_state& w = g_window;
    if (w.prev_key == key_end) return last_page();
    go_end();
    return hr_none;
}

int scroll_left() {
    archive_window_state& w = g_window;
    if (w.first_char > 1) {
        --w.first_char;
        redraw_list(w.top);
    }
    return hr_none;
}

int scroll_right() {
    archive_window_state& w = g_window;
    if (w.first_char < 72) {
        ++w.first_char;
        redraw_list(w.top);
    }
    return hr_none;
}

// Changes the highlighted member's tag and redraws its line; then the key
// that follows, if any, is taken next.
int change_tag(std::uint8_t (*change)(std::uint8_t), int then) {
    archive_window_state& w = g_window;
    member_record& m = member_at(w.hl_index);
    m.tag = change(m.tag);
    recompute_totals();
    draw_member_line(w.hl_row, w.hl_index);
    if (then) push_keys(then, 1);
    return hr_none;
}

std::uint8_t toggled(std::uint8_t t) { return static_cast<std::uint8_t>(t ^ tag_on); }
std::uint8_t tagged(std::uint8_t t) { return static_cast<std::uint8_t>(t | tag_on); }
std::uint8_t untagged(std::uint8_t t) { return static_cast<std::uint8_t>(t & ~tag_on); }

int toggle_then_down() { return change_tag(toggled, key_down); }
int tag_then_down() { return change_tag(tagged, key_down); }
int untag_then_down() { return change_tag(untagged, key_down); }
int toggle_in_place() { return change_tag(toggled, 0); }
int toggle_then_up() { return change_tag(toggled, key_up); }

int switch_totals_line() {
    archive_window_state& w = g_window;
    w.totals_line = !w.totals_line;
    show_function_key_line();
    return hr_none;
}

int new_specification() { return change_specification() == hr_restart ? hr_restart : hr_none; }

int leave_archive() {
    archive_window_state& w = g_window;
    catalogue().sfx_index = 0;
    catalogue().sfx_label.clear();
    if (w.depth >= 0) {
        pop_nesting();
        return hr_restart;
    }
    // Back to the directory window; without one, Esc there would end the program.
    if (w.wildcard_mode && g_hooks.choose_archive) {
        if (!w.list_spec.empty()) w.spec = w.list_spec;
        return hr_restart;
    }
    end_program(0);
    return hr_none;
}

// F3 views in the directory window; here it would otherwise do nothing.
int view_key_hint() {
    info_box("F3=VIEW belongs to the directory window.", "Here V or ENTER views the highlighted member.",
             "Press any key to continue", 0);
    return hr_none;
}

int mouse_click() {
    archive_window_state& w = g_window;
    zone_click(w.zones, w.hl_row, w.thumb_row, key_mouse);
    return hr_none;
}

constexpr key_command window_keys[] = {
    {key_up, move_up},
    {key_backspace, move_up},
    {key_shift_tab, move_up},
    {key_down, move_down},
    {key_pgup, page_up},
    {key_pgdn, page_down},
    {key_home, home_key},
    {key_ctrl_home, first_page},
    {key_end, end_key},
    {key_ctrl_end, last_page},
    {key_left, scroll_left},
    {key_right, scroll_right},
    {key_space, toggle_then_down},
    {'+', tag_then_down},
    {'-', untag_then_down},
    {key_alt_minus, toggle_in_place},
    {key_alt_equals, toggle_then_up},
    {key_alt_t, switch_totals_line},
    {key_f2, new_specification},
    {key_f3, view_key_hint},
    {key_esc, leave_archive},
    {'/', run_menu},
    {'\\', run_menu},
    {key_mouse, mouse_click},
    {0, nullptr},
};

// One key of the listing: its handler's result.
int handle_key(int key) {
    archive_window_state& w = g_window;
    w.prev_key = w.last_key;
    w.last_key = key;
    if (member_count() == 0) key = 'z';
    if (key >= 'a' && key <= 'z' && key != 's') key = key - 'a' + 'A';
    if (const key_command* c = find_key_command(window_keys, key)) {
        int top = w.top, index = w.hl_index;
        int r = c->handler();
        // Every move of the highlight starts the next speed search from the top.
        if (r == hr_top || r == hr_page_top || w.top != top || w.hl_index != index) w.search_pos = -1;
        return r;
    }
    return dispatch_command(key);
}

}  // namespace

const key_command* window_key_table() { return window_keys; }

const key_command* find_key_command(const key_command* table, int key) {
    for (; table && table->key != 0; ++table)
        if (table->key == key) return table;
    return nullptr;
}

int archive_window_loop() {
    archive_window_state& w = g_window;
    w.ended = false;
    for (;;) {
        open_result o = open_spec();
        if (o == open_end || w.ended) return w.exit_code;
        if (o == open_again) continue;
        bool reopen = false;
        bool keep_highlight = false;
        while (!reopen) {
            // Listing cycle.
            if (!keep_highlight) {
                w.hl_index = w.top;
                w.hl_row = w.first_row;
            }
            keep_highlight = false;
            int n = member_count();
            if (n == 0) {
                error_box("No file found in Compr file or", "none matching file mask.");
                if (w.wildcard_mode) {
                    reopen = true;
                    break;
                }
                end_program(0);
                return w.exit_code;
            }
            if (w.top >= n) w.top = std::max(0, n - w.page);
            redraw_list(w.top);
            if (w.saved_index || w.saved_row) {
                w.hl_index = std::min(w.saved_index, n - 1);
                w.hl_row = w.saved_row;
                w.saved_index = 0;
                w.saved_row = 0;
            }
            bool relist = false;
            while (!relist) {
                key_cycle_draw();
                if (!w.macro_started) {
                    w.macro_started = true;
                    startup_state& su = startup();
                    if (!su.macro_file.empty()) {
                        fixed_str<81> name = su.macro_file;
                        su.macro_file.clear();
                        play_macro_file(name.c_str());
                    }
                }
                int r = handle_key(key_from_input());
                if (w.ended) return w.exit_code;
                switch (r) {
                case hr_top:
                    w.top = 0;
                    relist = true;
                    break;
                case hr_page_top: relist = true; break;
                case hr_keep:
                    w.saved_index = w.hl_index;
                    w.saved_row = w.hl_row;
                    relist = true;
                    break;
                case hr_reread:
                    // Positions go back to the top (only a popped nesting level
                    // keeps them); tags stay when the handler remembered them.
                    reopen = true;
                    relist = true;
                    break;
                case hr_restart:
                    reopen = true;
                    relist = true;
                    break;
                default: break;
                }
            }
        }
    }
}

}  // namespace velm
