// The directory window: drawing, the key table and the loop. One call lists
// one directory at a time; entering a subdirectory or going up re-reads the
// same table. The second file window is a nested call with the second table.
#include "filemgr/dir_window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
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
#include "platform/memory.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/mouse_zones.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "viewer/external_tools.h"

namespace velm {

using namespace fm_detail;

namespace {

file_manager_state g_fm;
dwin* g_active = nullptr;  // the window whose key line is shown

// Falls back to 25 rows while the screen state still reports 0 rows, so every geometry helper has
// a usable height.
int screen_rows() { return ui().screen.st.rows ? ui().screen.st.rows : 25; }

}  // namespace

file_manager_state& file_manager() { return g_fm; }

// Clears the shared state and the active-window pointer before resetting the file operations,
// menus and key tables. The descriptions are reloaded with no path.
void file_manager_reset() {
    g_fm = file_manager_state{};
    g_active = nullptr;
    file_ops_reset();
    dir_menus_reset();
    dir_keys_reset();
    load_descriptions(nullptr);
}

// Zoom is taken from the configuration only here, so a change to config().zoom is seen after the
// next call. Both addresses and the per-table capacity come from start-up.
void file_manager_set_tables(std::uint32_t main_table, std::uint32_t second_table, int capacity) {
    g_fm.zoom = config().zoom == 'Y';
    g_fm.table_addr[0] = main_table;
    g_fm.table_addr[1] = second_table;
    g_fm.capacity = capacity;
}

// Gives null for an index other than 0 or 1, for an unset address or for a non-positive capacity.
// Otherwise it maps capacity times 23 bytes; for example, 500 entries map 11500 bytes.
dir_entry* entry_table(int which) {
    if (which < 0 || which > 1 || g_fm.table_addr[which] == 0 || g_fm.capacity <= 0) return nullptr;
    std::uint32_t bytes = static_cast<std::uint32_t>(g_fm.capacity) * sizeof(dir_entry);
    return reinterpret_cast<dir_entry*>(mem_ptr(g_fm.table_addr[which], bytes));
}

// ---- geometry and drawing -------------------------------------------------------

namespace dw {

// Counts the list rows between the frame lines: top 1 and bottom 21 give 19 rows, drawn on rows 2
// to 20.
int page(const dwin& w) { return w.bottom - w.top - 1; }
// An unzoomed window is 39 columns wide and a zoomed one is 80, always capped at column 79. Left 0
// gives right 38, left 40 gives 78, and zoomed left 40 gives 79.
int right(const dwin& w) { return std::min(79, w.left + (g_fm.zoom ? 79 : 38)); }
int width(const dwin& w) { return right(w) - w.left - 1; }
int index(const dwin& w) { return w.first + w.row; }
dir_entry* current(dwin& w) { return w.count > 0 ? &w.table[index(w)] : nullptr; }
std::string listed_dir(const dwin& w) { return w.drive + w.dir; }
std::string spec_of(const dwin& w) { return w.drive + w.dir + w.pattern; }
// The side panel appears only for the main window (level 1), unzoomed, lying in the left half.
// Left 0 gives right 38, which is below 40.
bool panel_shown(const dwin& w) { return w.level == 1 && !g_fm.zoom && right(w) < 40; }
bool panel_shows_desc(const dwin& w) { return panel_shown(w) && g_fm.show_desc; }

std::string path_of(const dwin& w, const dir_entry& e) { return listed_dir(w) + e.name; }

bool is_directory_entry(const dir_entry& e) { return (e.attr & dos_attr_directory) != 0; }
bool is_plain_file(const dir_entry& e) {
    return !is_directory_entry(e) && (e.status == entry_plain || e.status == entry_tagged);
}

// Maps table index i to its screen row through first. Indexes scrolled off the page draw nothing,
// and rows past count are blanked so stale names do not remain.
void draw_line(dwin& w, int i) {
    int row = w.top + 1 + (i - w.first);
    if (row < w.top + 1 || row > w.bottom - 1) return;
    int colour = i == index(w) ? attr_of(config().high) : w.colour;
    if (i < w.count) format_entry_line(w.table[i], colour, row, w.left + 1, w.hoff, width(w), panel_shows_desc(w));
    else put_repeat(row, w.left + 1, w.colour, ' ', width(w));
}

void draw_list(dwin& w) {
    for (int i = w.first; i < w.first + page(w); ++i) draw_line(w, i);
}

// Frame markers go in columns left+1 to left+3, and the specification starts at left+4, clipped to
// the columns before the right corner.
void draw_frame_texts(dwin& w) {
    const int r = right(w);
    char key = sort_key();
    if (key != ' ') put_char(w.top, w.left + 1, w.colour, key);
    if (g_fm.authenticity) put_char(w.top, w.left + 2, w.colour, '!');
    if (g_fm.volume_label) put_char(w.top, w.left + 3, w.colour, '$');
    std::string text = spec_of(w);
    // A specification of 35 or more characters keeps its first 2 characters, adds "..", then its
    // last 30. A 40-character path becomes 34 characters.
    if (text.size() >= 35) text = text.substr(0, 2) + ".." + text.substr(text.size() - 30);
    int room = r - (w.left + 4);
    if (room > 0) put_text_n(w.top, w.left + 4, w.colour, text.c_str(), std::min<int>(room, int(text.size())));
    put_text(w.bottom, w.left + 6, w.colour, "[ESC=EXIT]");
}

// Shows the 1-based position, or 0 of 0 when empty. The scroll bar's thumb row is kept in w.thumb.
// The corner arrows are drawn only with a mouse, matching the up and down cells in rebuild_zones.
void draw_position(dwin& w) {
    put_fmt(w.bottom, w.left + 17, w.colour, "[%4.4d of %4.4d]", w.count ? index(w) + 1 : 0, w.count);
    int r = right(w);
    w.thumb = draw_scroll_bar(w.top, w.bottom, r, w.colour, index(w) + 1, w.count);
    if (ui().input_rec.mouse_present) {
        put_char(w.top, r, w.colour, 0x1E);
        put_char(w.bottom, r, w.colour, 0x1F);
    }
}

// With 25 rows, the panel spans rows 15 to 23 in columns 40 to 77. Descriptions show the
// highlighted entry's text, wrapped into 36-column lines until the bottom frame. Otherwise the
// panel shows the start and extract directories, the limits, free space and a memory box near the
// top.
void draw_info_panel(dwin& w) {
    if (!panel_shown(w)) return;
    const config_record& cfg = config();
    const startup_state& su = startup();
    int rows = screen_rows();
    int t = rows - 10, b = rows - 2;
    int a = attr_of(cfg.hattr2);
    if (g_fm.show_desc) {
        open_window(t, 40, b, 77, a, a, style_frame, "4DOS Description", nullptr);
        dir_entry* e = current(w);
        const char* d = e ? find_description(e->name, description_buffer()) : nullptr;
        std::string text = d ? d : "";
        for (int r = t + 1; r < b && !text.empty(); ++r) {
            put_text_n(r, 41, a, text.c_str(), std::min<int>(36, int(text.size())));
            text = text.size() > 36 ? text.substr(36) : "";
        }
        return;
    }
    open_window(t, 40, b, 77, a, a, style_frame, "CURRENT VELM ENVIRONMENT", nullptr);
    put_fmt(t + 1, 41, a, "%|35.35s", "Original Disk and Directory is:");
    put_fmt(t + 2, 41, a, "%|35.35s", su.start_dir.c_str());
    put_fmt(t + 3, 41, a, "%|35.35s", "Extracted files will be put in:");
    put_fmt(t + 4, 41, a, "%|35.35s", su.extract_dir.empty() ? su.start_dir.c_str() : su.extract_dir.c_str());
    put_fmt(t + 5, 41, a, "Compressed Files Limit =%,12d", static_cast<int>(cfg.f_per_arc));
    put_fmt(t + 6, 41, a, "Wildcard Files Limit   =%,12d", static_cast<int>(cfg.file1_s));
    std::string ex = su.extract_dir.empty() ? std::string(su.start_dir.c_str()) : std::string(su.extract_dir.c_str());
    // The drive letter comes from an "X:" prefix of the extract directory, or else from the
    // current drive. Drive numbers are 0-based here, so 2 gives 'C'.
    char drive = ex.size() >= 2 && ex[1] == ':' ? ex[0] : static_cast<char>('A' + dos_get_current_drive());
    std::uint32_t fr = 0, tot = 0;
    drive_space((std::string(1, drive) + ":").c_str(), &fr, &tot);
    char space[80];
    format_string(space, "AVAILABLE SPACE ON %c:  =%s", drive, fit_count(fr, 12).c_str());
    put_text_n(t + 7, 41, a, space, std::min<int>(36, int(std::strlen(space))));
    open_window(4, 43, 6, 74, a, a, style_frame, nullptr, nullptr);
    put_fmt(5, 47, a, "[mem-avail=%,8.8lu]", static_cast<unsigned long>(mem_total_free()));
}

// Tag totals go on the row under the frame. Free space goes on the row after it only if that row
// lies above the screen's last row.
void draw_below(dwin& w) {
    show_tag_totals(w.table, w.capacity, w.colour, w.bottom + 1, w.left);
    if (w.bottom + 2 < screen_rows() - 1) show_free_space(listed_dir(w).c_str(), w.bottom + 2, w.left, w.colour);
}

// The frame is opened first and the other parts are drawn inside it. The key line is drawn last.
void draw_all(dwin& w) {
    open_window(w.top, w.left, w.bottom, right(w), w.colour, w.colour, style_frame, nullptr, nullptr);
    draw_frame_texts(w);
    draw_list(w);
    draw_position(w);
    draw_below(w);
    draw_info_panel(w);
    show_key_line(w);
}

// Puts first and row in range after the count changed.
void clamp(dwin& w) {
    int p = page(w);
    if (w.count == 0) {
        w.first = 0;
        w.row = 0;
        return;
    }
    if (w.first >= w.count) w.first = std::max(0, w.count - p);
    if (w.first < 0) w.first = 0;
    if (w.row >= p) w.row = p - 1;
    if (w.first + w.row >= w.count) w.row = w.count - 1 - w.first;
    if (w.row < 0) w.row = 0;
}

// Reads the listing; false when the directory cannot be read.
bool read(dwin& w) {
    if (w.mode == dw_given_table && !w.read_once) {
        w.count = count_entries(w.table, w.capacity);
        w.read_once = true;
    } else {
        if (read_directory(w.table, w.capacity, spec_of(w).c_str(), w.mode, &w.held) != 0) return false;
        w.count = count_entries(w.table, w.capacity);
        w.read_once = true;
    }
    // Descriptions are reloaded for the listed directory on every read while they are shown.
    if (g_fm.show_desc) load_descriptions((listed_dir(w) + "X").c_str());
    // A floating extract directory follows the main window's listing.
    const config_record& cfg = config();
    // When default_ex_dir starts with '*', the main manager window drags the extract directory
    // along. extract_drive is 1-based, so drive C gives 3.
    if (w.level == 1 && (w.mode == dw_given_table || w.mode == dw_manager) && cfg.default_ex_dir[0] == '*') {
        startup_state& su = startup();
        su.extract_dir.assign(listed_dir(w));
        su.extract_drive = std::toupper(static_cast<unsigned char>(w.drive[0])) - 'A' + 1;
    }
    clamp(w);
    return true;
}

// A listing cut at the table's size says so once per listing, after it is drawn.
void tell_cut(dwin& w) {
    if (w.held <= w.count) {
        w.cut_told.clear();
        return;
    }
    std::string spec = spec_of(w);
    if (w.cut_told == spec) return;
    w.cut_told = spec;
    char line[80];
    format_string(line, "Showing %d of %d entries: raise the files per directory.", w.count, w.held);
    info_box("Directory area full.", line, "Press any key to continue", 0);
}

}  // namespace dw

using namespace dw;

// ---- the loop ----------------------------------------------------------------------

namespace {

// Keys already queued are returned before waiting for input.
int read_one_key() {
    if (pending_key()) return pop_key();
    return get_key(ui().input_rec, 0);
}

// Rebuilt on every pass. Zone 0 is the list interior, zones 1 and 2 are the right-corner arrow
// cells that send key_up and key_down, zone 3 is the scroll column between them, and zone 4 is an
// all-zero terminator.
void rebuild_zones(dwin& w) {
    int r = right(w);
    mouse_zone* z = w.zones;
    z[0] = {static_cast<std::int16_t>(w.top + 1), static_cast<std::int16_t>(w.left + 1),
            static_cast<std::int16_t>(w.bottom - 1), static_cast<std::int16_t>(r - 1), zone_list, 0};
    z[1] = {static_cast<std::int16_t>(w.top), static_cast<std::int16_t>(r), static_cast<std::int16_t>(w.top),
            static_cast<std::int16_t>(r), zone_cell, key_up};
    z[2] = {static_cast<std::int16_t>(w.bottom), static_cast<std::int16_t>(r), static_cast<std::int16_t>(w.bottom),
            static_cast<std::int16_t>(r), zone_cell, key_down};
    z[3] = {static_cast<std::int16_t>(w.top + 1), static_cast<std::int16_t>(r), static_cast<std::int16_t>(w.bottom - 1),
            static_cast<std::int16_t>(r), zone_scroll, 0};
    z[4] = {0, 0, 0, 0, 0, 0};
}

}  // namespace

namespace dw {

// Level 1 is the main window and level 2 the second window. Level 3 is a chooser, whose position
// and specification are never remembered.
int run_window(dir_entry* table, int capacity, int mode, const char* spec, int colour, int top, int left,
               int bottom, int level) {
    if (!table || capacity <= 0) return dw_no_dir;
    dwin w;
    w.table = table;
    w.capacity = capacity;
    w.mode = mode;
    w.colour = colour;
    w.top = top;
    w.left = left;
    w.bottom = bottom;
    w.level = level;
    // A missing drive becomes the current one. A directory not starting with '\\' is put under the
    // drive's current directory: with current "WORK" and no directory, dir becomes "\\WORK\\", and
    // at the root it becomes "\\".
    spec_parts p = split_spec(text_upper(spec ? spec : ""));
    if (p.drive.empty()) p.drive = std::string(1, static_cast<char>('A' + dos_get_current_drive())) + ":";
    if (p.dir.empty() || p.dir[0] != '\\') {
        std::string cur;
        dos_get_current_dir(std::toupper(static_cast<unsigned char>(p.drive[0])) - 'A' + 1, &cur);
        p.dir = "\\" + cur + (cur.empty() ? "" : "\\") + (p.dir.empty() ? "" : p.dir);
    }
    // A missing name or extension defaults to "*" and ".*", so a bare directory lists everything.
    if (p.name.empty()) p.name = "*";
    if (p.ext.empty()) p.ext = ".*";
    w.drive = p.drive;
    w.dir = p.dir;
    w.pattern = p.name + p.ext;

    // Everything the window changes is put back when it ends.
    saved_area whole(0, 0, screen_rows() - 1, 79);
    w.under.resize(static_cast<std::size_t>(area_bytes(0, 0, screen_rows() - 1, 79)));
    copy_area_out(0, 0, screen_rows() - 1, 79, w.under.data());
    input_record saved_rec = ui().input_rec;
    int saved_fkey_row = ui().input.fkey_row;
    const fkey_zone* saved_zones = ui().input.fkey_zones;
    const char* saved_topic = ui().input.help_topic;
    tools_context& t = tools();
    char saved_marker = t.window_marker;
    fixed_str<81> saved_chosen = t.chosen_path;
    auto saved_tagged = t.for_each_tagged_file;
    // Windows nest: the outer window and level are saved here and reinstated in finish, along with
    // its key lines.
    dwin* outer = g_active;
    int outer_level = g_fm.level;
    g_fm.level = w.level;
    g_active = &w;
    t.window_marker = 'F';
    t.for_each_tagged_file = for_each_tagged;
    ui().input.help_topic = "file";
    install_key_lines(w);

    // Every return after the state changes above goes through this lambda. It restores only the
    // four key tables of the input record, not the whole saved copy, so other fields keep their
    // current values.
    auto finish = [&](int result) {
        if (w.level == 1 && (mode == dw_given_table || mode == dw_manager)) {
            g_fm.main_first = w.first;
            g_fm.main_row = w.row;
        }
        // F2 left the new specification there already.
        if (w.level == 1 && result != dw_respec) g_fm.main_spec.assign(spec_of(w));
        ui().input_rec.plain_keys = saved_rec.plain_keys;
        ui().input_rec.alt_keys = saved_rec.alt_keys;
        ui().input_rec.ctrl_keys = saved_rec.ctrl_keys;
        ui().input_rec.shift_keys = saved_rec.shift_keys;
        ui().input.fkey_row = saved_fkey_row;
        ui().input.fkey_zones = saved_zones;
        ui().input.help_topic = saved_topic;
        t.window_marker = saved_marker;
        t.chosen_path = saved_chosen;
        t.for_each_tagged_file = saved_tagged;
        g_fm.level = outer_level;
        g_active = outer;
        if (outer) install_key_lines(*outer);
        if (w.ended) whole.keep();
        return result;
    };

    // A directory that cannot be read still passes through finish, so the saved state is put back.
    if (!read(w)) return finish(dw_no_dir);
    if (w.level == 1 && (mode == dw_given_table || mode == dw_manager) && g_fm.main_spec == spec_of(w)) {
        w.first = g_fm.main_first;
        w.row = g_fm.main_row;
        clamp(w);
    }
    // The path chooser stays open on an empty directory so a path can still be picked there. Every
    // other mode ends with dw_empty.
    if (w.count == 0 && mode != dw_path) return finish(dw_empty);
    draw_all(w);
    tell_cut(w);
    // Each pass redraws the highlight and the position before waiting. prev_key keeps the previous
    // key for dispatch_key.
    for (;;) {
        rebuild_zones(w);
        draw_line(w, index(w));
        draw_position(w);
        if (panel_shows_desc(w)) draw_info_panel(w);
        w.prev_key = w.key;
        int key = read_one_key();
        w.key = key;
        // What a key's work covers (a viewer, a program on the whole screen,
        // a DOS window, a box) is given back as it was before the key, and
        // the window drawn over it: no remains of it stay around the window.
        const int rows_before = screen_rows();
        std::optional<saved_area> before;
        before.emplace(0, 0, rows_before - 1, 79);
        int action = dispatch_key(w, key);
        const bool give_back = (action == act_redraw || action == act_reread) && screen_rows() == rows_before;
        if (!give_back || w.done || w.ended) before->keep();
        if (w.done || w.ended) return finish(w.result);
        // Resetting the optional here restores the screen before draw_all below paints the window
        // over it.
        before.reset();
        switch (action) {
        case act_reread: {
            // A reread keeps the scroll position, and clamp pulls it back if entries disappeared.
            // Only the main window ends on an empty reread.
            int keep_first = w.first, keep_row = w.row;
            if (!read(w)) return finish(dw_no_dir);
            w.first = keep_first;
            w.row = keep_row;
            clamp(w);
            if (w.count == 0 && mode != dw_path && w.level == 1) return finish(dw_empty);
            draw_all(w);
            tell_cut(w);
            break;
        }
        case act_redraw: draw_all(w); break;
        // Redraws only the list and the tag and space lines under it, leaving the frame and the
        // panel as they are.
        case act_list: draw_list(w); draw_below(w); break;
        default: break;
        }
    }
}

}  // namespace dw

int directory_window(dir_entry* table, int capacity, int mode, const char* spec, int colour, int top, int left,
                     int bottom) {
    // A window opened while another is active becomes level 2. Otherwise it is the main window.
    return run_window(table, capacity, mode, spec, colour, top, left, bottom, g_fm.level >= 1 ? 2 : 1);
}

// ---- hand-overs to the archive window ----------------------------------------------

namespace {

// On 25 rows, bottom is 21 without a mouse and 20 with one, leaving room for the key lines.
void main_geometry(int* top, int* bottom) {
    int rows = screen_rows();
    *top = 1;
    *bottom = rows - (ui().input_rec.mouse_present ? 5 : 4);
}

}  // namespace

dwin* dw::active_window() { return g_active; }

// Uses the main table.
int choose_archive_file(char* spec, int size) {
    dir_entry* table = entry_table(0);
    if (!table || size <= 0) return dw_no_dir;
    int top, bottom;
    main_geometry(&top, &bottom);
    // Given the same specification again (Esc from the archive chosen), the
    // window opens where the user left it, subdirectory and all.
    std::string use = spec;
    // When the caller repeats the specification it last gave, the remembered main_spec (which may
    // be a subdirectory) is listed instead.
    if (!g_fm.main_spec.empty() && g_fm.given_spec == spec) use = g_fm.main_spec.c_str();
    g_fm.given_spec.assign(spec);
    int r = run_window(table, g_fm.capacity, dw_manager, use.c_str(), attr_of(config().attr), top, 0, bottom, 1);
    // Result 1 copies the chosen path and dw_respec copies the new specification, truncated to
    // size-1 characters. A respecified text is recorded as given, so the next call with it resumes
    // through main_spec.
    const char* out = r == 1 ? g_fm.chosen : r == dw_respec ? g_fm.main_spec.c_str() : nullptr;
    if (out) {
        std::strncpy(spec, out, static_cast<std::size_t>(size - 1));
        spec[size - 1] = '\0';
        if (r == dw_respec) g_fm.given_spec.assign(spec);
    }
    return r;
}

// Uses the second table in the right half at level 2, so its position is not remembered.
int second_file_window(const char* spec) {
    dir_entry* table = entry_table(1);
    if (!table) return dw_no_dir;
    int top, bottom;
    main_geometry(&top, &bottom);
    // Opened from the archive window, it behaves as the second window.
    return run_window(table, g_fm.capacity, dw_manager, spec, attr_of(config().attr), top, 40, bottom, 2);
}

// Runs a level-3 chooser over the second table. Each tagged entry that is not a directory is
// joined to the directory part of the chosen path: "C:\\ZIP\\A.TXT" gives "C:\\ZIP\\". The scan
// stops at the first empty name. With nothing tagged, the highlighted choice alone is returned.
bool tag_files_in_window(const char* spec, std::vector<std::string>* files) {
    dir_entry* table = entry_table(1);
    if (!table || !files) return false;
    int top, bottom;
    main_geometry(&top, &bottom);
    int r = run_window(table, g_fm.capacity, dw_chooser, spec, attr_of(config().attr), top, 0, bottom, 3);
    if (r != 1) return false;
    files->clear();
    std::string dir = g_fm.chosen;
    dir = dir.substr(0, dir.rfind('\\') + 1);
    for (int i = 0; i < g_fm.capacity && table[i].name[0]; ++i)
        if (table[i].status == entry_tagged && !(table[i].attr & dos_attr_directory)) files->push_back(dir + table[i].name);
    if (files->empty()) files->push_back(g_fm.chosen);
    return true;
}

// Inside a window (level 1 or more), the second table is used, so the main window's listing
// survives. At level 3, finish stores neither position nor specification.
bool choose_file(const char* spec, int mode, char* out, int size) {
    dir_entry* table = entry_table(g_fm.level >= 1 ? 1 : 0);
    if (!table) return false;
    int top, bottom;
    main_geometry(&top, &bottom);
    // A chooser is neither the main window (nothing remembered) nor the second.
    int r = run_window(table, g_fm.capacity, mode, spec, attr_of(config().attr), top, 0, bottom, 3);
    if (r != 1) return false;
    std::strncpy(out, g_fm.chosen, static_cast<std::size_t>(size - 1));
    out[size - 1] = '\0';
    return true;
}

}  // namespace velm
