/*
 * Runs the archive listing window: a loop opens a file specification, reads the archive's
 * catalogue, draws the framed member list, and then turns each key into navigation, tagging,
 * sorting, searching, masking, nesting or a call to the command hook. All functions share one
 * window state (g_window) and one set of optional callbacks (g_hooks). archive_window_loop nests
 * three levels: open_spec, then a listing cycle that redraws the list, then a key cycle of
 * key_cycle_draw, key_from_input and handle_key. The list_action that handle_key returns decides
 * which level starts again. Entering a member that is itself an archive pushes the parent onto
 * w.stack and reopens with the extracted copy; pop_nesting reverses this.
 */
#include "archivewin/archive_window.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "archiver/archiver.h"
#include "catalogue/cat_io.h"
#include "platform/memory.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "base/format.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/mouse_zones.h"
#include "base/paths.h"
#include "base/platform_seam.h"
#include "tui/screen.h"
#include "base/text.h"
#include "base/timetext.h"
#include "tui/window.h"

namespace velm {

namespace {

// The single window state used by every function here; archive_window() hands out a reference to
// it and archive_window_reset puts back its defaults.
archive_window_state g_window;
// Optional callbacks; every use in this file tests the pointer first, so any of them may be left
// empty.
archive_window_hooks g_hooks;
const mouse_zone* g_zones = nullptr;  // the list's click zones, rebuilt before each key
// Set by draw_scroll_bar and handed to zone_click, so scroll-bar clicks are judged against the
// thumb as last drawn.
int g_thumb = 0;                     // scroll bar thumb row

// Key codes the loop handles itself.
enum : int {
    k_shift_tab = 271,
    k_alt_t = 276,
    k_alt_s = 287,
    k_f2 = 316,
    k_alt_f9 = 368,
    k_alt_minus = 386,
    k_alt_equals = 387,
    k_ctrl_t = 20,
    k_ctrl_u = 21,
    k_ctrl_x = 24,
};

// Keeps the low byte of a configured attribute field; for example 0x1F17 gives 0x17.
int attr_of(std::int16_t field) { return field & 0xFF; }

int rows() { return screen.st.rows; }

bool has_wildcard(const char* s) { return std::strpbrk(s, "?*") != nullptr; }

bool mouse() { return input_rec.mouse_present != 0; }

// Sets ended and exit_code before calling the hook, so the loops see w.ended even if the hook
// returns.
void end_program(int code) {
    archive_window_state& w = g_window;
    w.ended = true;
    w.exit_code = code;
    if (g_hooks.end_program) g_hooks.end_program(code);
}

// The last n characters of a text, the first two replaced by "..", when it is longer.
void shorten(const char* in, char* out, std::size_t size, std::size_t n) {
    // Example: "C:\VELM\ARCHIVES\TEST.ZIP" (26 chars) with n = 10 keeps "S\TEST.ZIP" and shows
    // "..TEST.ZIP". Callers here pass n of 33 or 35 into 40-byte buffers.
    std::size_t len = std::strlen(in);
    if (len <= n) {
        std::strncpy(out, in, size - 1);
        out[size - 1] = '\0';
        return;
    }
    std::string s(in + len - n);
    s[0] = '.';
    s[1] = '.';
    std::strncpy(out, s.c_str(), size - 1);
    out[size - 1] = '\0';
}

// Maps a catalogue type letter to an 11-character label. Unknown letters give 11 spaces, so the
// label cell at row 3 is overwritten to the same width either way.
const char* type_label(char letter) {
    switch (letter) {
    case 'Z': return "[ZIP      ]";
    case 'A': return "[ARC      ]";
    case 'L': return "[LHA      ]";
    case 'O': return "[ZOO      ]";
    case 'K': return "[PAK      ]";
    case 'R': return "[ARJ      ]";
    case 'S': return "[SQZ      ]";
    case 'H': return "[HAP      ]";
    case 'U': return "[UC2      ]";
    case 'W': return "[WINDOWS  ]";
    case 'Q': return "[RAR      ]";
    default: return "           ";
    }
}

// DOS path pieces of a file specification.
struct spec_parts {
    std::string drive, dir, name, ext;
};

// Example: "C:\DIR\SUB\FILE.TAR.GZ" gives drive "C:", dir "\DIR\SUB\", name "FILE" and ext
// ".TAR.GZ". With no backslash, dir stays empty. "C:" alone gives only a drive, with an empty
// name.
spec_parts split_spec(const std::string& s) {
    spec_parts p;
    std::string rest = s;
    if (rest.size() >= 2 && rest[1] == ':') {
        p.drive = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    // The last backslash ends the directory, and the directory keeps that backslash.
    std::size_t slash = rest.rfind('\\');
    if (slash != std::string::npos) {
        p.dir = rest.substr(0, slash + 1);
        rest = rest.substr(slash + 1);
    }
    // The first dot after the directory starts the extension, and ext keeps the dot.
    std::size_t dot = rest.find('.');
    if (dot != std::string::npos) {
        p.name = rest.substr(0, dot);
        p.ext = rest.substr(dot);
    } else {
        p.name = rest;
    }
    return p;
}

// drive counts from 0 for A, while the call is given drive + 1.
std::string current_dir_of(int drive) {
    std::string dir;
    dos_get_current_dir(drive + 1, &dir);
    return dir;
}

// Yields for example "C:\VELM", or "C:\" at the root, where the current directory text is empty.
std::string start_directory() {
    std::string d(1, static_cast<char>('A' + dos_get_current_drive()));
    return d + ":\\" + current_dir_of(dos_get_current_drive());
}

void upper(char* s) {
    for (; *s; ++s) *s = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
}

// A wildcard specification without a directory window: the first matching
// file that is an archive.
int first_matching_archive(char* spec, int size) {
    // "$.$" becomes "*.*" for the search only; spec is overwritten only when an archive is found.
    std::string pattern(spec);
    std::size_t pos = pattern.find("$.$");
    if (pos != std::string::npos) pattern.replace(pos, 3, "*.*");
    dos_find_data dta{};
    // Find results land in the local dta. The previous transfer area is put back at the single
    // return below.
    void* old = dos_get_dta();
    dos_set_dta(&dta);
    spec_parts parts = split_spec(pattern);
    int rc = dos_find_first(pattern, 0x21);
    // Stays -3 when no file qualifies, and open_spec answers -3 with the no-match window.
    int result = -3;
    while (rc == 0) {
        // The find call yields only a bare name, so the pattern's drive and directory are put back
        // in front.
        std::string path = parts.drive + parts.dir + dta.name;
        // The first file recognised as an archive wins, and result 1 sends open_spec to its
        // default case.
        int code = detect_archive_type(path.c_str());
        if (code != detect_cannot_open && code != detect_unknown) {
            std::strncpy(spec, path.c_str(), static_cast<std::size_t>(size - 1));
            spec[size - 1] = '\0';
            result = 1;
            break;
        }
        rc = dos_find_next();
    }
    dos_set_dta(old);
    return result;
}

int key_from_input() {
    // Keys queued by push_keys are taken before the keyboard. This is how Space, '+' and '-' tag a
    // member and then move down on the next cycle.
    if (pending_key()) return pop_key();
    return get_key(input_rec, 0);
}

}  // namespace

archive_window_state& archive_window() { return g_window; }
archive_window_hooks& archive_window_hooks_ref() { return g_hooks; }

// Restores a default-constructed state and empty hooks.
void archive_window_reset() {
    g_window = archive_window_state{};
    g_hooks = archive_window_hooks{};
}

// Example: with 25 rows and a mouse, last_row is 22, fkey_row 23 and page 19. Without a mouse they
// are 23, 24 and 20. Every drawing step and zone uses these rows.
void archive_window_geometry(int nrows, bool with_mouse) {
    archive_window_state& w = g_window;
    w.first_row = 4;
    w.last_row = with_mouse ? nrows - 3 : nrows - 2;
    w.fkey_row = with_mouse ? nrows - 2 : nrows - 1;
    w.page = w.last_row - w.first_row + 1;
}

// ---- drawing --------------------------------------------------------------

void draw_member_line(int row, int index) {
    const config_record& cfg = config();
    char line[107];
    build_member_line(member_at(index), catalogue().type, line, sizeof line);
    put_field(row, 1, attr_of(cfg.attr), line, g_window.first_char - 1, 78);
}

// Rows past the last member are blanked, so a shorter list leaves no stale lines.
void redraw_list(int from_index) {
    archive_window_state& w = g_window;
    const config_record& cfg = config();
    int n = member_count();
    for (int row = w.first_row, i = from_index; row <= w.last_row; ++row, ++i) {
        if (i < n) draw_member_line(row, i);
        else put_repeat(row, 1, attr_of(cfg.attr), ' ', 78);
    }
}

void draw_title_line() {
    const config_record& cfg = config();
    archive_window_state& w = g_window;
    int a = attr_of(cfg.func_key_attr);
    put_repeat(0, 0, a, ' ', 80);
    // A catalogue comment replaces the whole title line, and no date is shown then.
    if (!catalogue().comment.empty()) {
        put_fmt(0, 0, a, "%-80.80s", catalogue().comment.c_str());
        return;
    }
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "June",
                                             "July", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int y = w.start_year, m = w.start_month, d = w.start_day;
    // A zero start_year means no start date was stored, so today's date is taken.
    if (y == 0) platform_seam::date_now(&y, &m, &d);
    // Day of the week by Zeller's congruence, Sunday = 0.
    int yy = m < 3 ? y - 1 : y, mm = m < 3 ? m + 12 : m;
    int h = (d + 13 * (mm + 1) / 5 + yy + yy / 4 - yy / 100 + yy / 400) % 7;
    // The congruence gives 0 for Saturday and 1 for Sunday; adding 6 modulo 7 maps Sunday to 0 and
    // Saturday to 6, matching days[].
    int dow = (h + 6) % 7;
    put_fmt(0, 0, a, " %-s--The Archive Attendant--%s, %s %d, %d", velm_version_text, days[dow],
            months[(m - 1) % 12], d, y);
}

namespace {

// Target shown is the extract directory if set, else the start directory, else the current drive
// and directory. It is shortened to 33 chars after the row is refilled, so a shorter target leaves
// no leftover text.
void draw_to_field() {
    archive_window_state& w = g_window;
    const config_record& cfg = config();
    (void)w;
    int a = attr_of(cfg.attr);
    put_repeat(1, 41, a, 205, 35);
    char shown[40];
    const startup_state& su = startup();
    std::string target = !su.extract_dir.empty() ? std::string(su.extract_dir.c_str())
                                                : (!su.start_dir.empty() ? std::string(su.start_dir.c_str()) : start_directory());
    shorten(target.c_str(), shown, sizeof shown, 33);
    put_fmt(1, 41, a, "[TO:%s]", shown);
}

}  // namespace

namespace {

void draw_header_text() {
    const config_record& cfg = config();
    int h = attr_of(cfg.hattr);
    put_fmt(2, 1, h, "%c NAME %-11.11s SIZE     DATE  TIME   LENGTH  METHOD PATH%18.18s", 251, "", "");
    // For catalogue type 'u' the header reads VERSION at column 16 instead of the text drawn
    // there.
    if (catalogue().type == 'u') put_text(2, 16, h, "VERSION ");
}

// The switch marks over the column header, redrawn before every key.
void draw_header_marks() {
    // Each switch in the archiver state owns a fixed header column; path_mode 1 and 2 choose
    // between the two save labels.
    const config_record& cfg = config();
    int h = attr_of(cfg.hattr);
    const archiver_state& ar = archiver();
    if (ar.authenticity) put_char(2, 7, h, '!');
    if (ar.restore_label) put_char(2, 8, h, '$');
    if (ar.path_mode == 1) put_text(2, 61, h, "[SAVE]");
    else if (ar.path_mode == 2) put_text(2, 61, h, "[SAVE-R]");
    if (ar.password[0]) put_text(2, 69, h, "[Passwrd]");
    if (ar.overwrite) put_char(2, 78, h, 'O');
}

// The bar runs in column 79 between the frame corners (first_row - 1 and fkey_row - 1) and is
// skipped when that span is under 7 rows.
void draw_scroll_bar() {
    archive_window_state& w = g_window;
    const config_record& cfg = config();
    int a = attr_of(cfg.attr);
    int top = w.first_row - 1, bottom = w.fkey_row - 1;
    if (bottom - top + 1 < 7) return;
    for (int r = top + 1; r < bottom; ++r) put_char(r, 79, a, 0xB1);
    int n = member_count();
    int height = bottom - top - 1;
    int thumb;
    // First and last members pin the thumb to the ends. Otherwise a percentage is scaled to the
    // track. Example: top 3, bottom 22, height 18, 200 members, hl_index 50: 50*100/200 = 25,
    // 25*17/100 = 4, thumb row 8.
    if (n <= 1 || w.hl_index <= 0) thumb = top + 1;
    else if (w.hl_index >= n - 1) thumb = bottom - 1;
    else thumb = top + 1 + (w.hl_index * 100 / n) * (height - 1) / 100;
    if (thumb > bottom - 1) thumb = bottom - 1;
    g_thumb = thumb;
    put_char(thumb, 79, a, 0xDB);
    // Arrow cells are drawn only with a mouse, at the same corners rebuild_mouse_zones turns into
    // key_up and key_down zones.
    if (mouse()) {
        put_char(top, 79, a, 30);
        put_char(bottom, 79, a, 31);
    }
}

}  // namespace

// Draws the frame from row 1 to fkey_row - 1, then the archive path, nesting depth, target, column
// header, switch marks and type label. A depth below zero means not nested, as pop_nesting also
// treats it.
void draw_frame_and_header() {
    archive_window_state& w = g_window;
    const config_record& cfg = config();
    int a = attr_of(cfg.attr);
    draw_frame(1, 0, w.fkey_row - 1, 79, a, a);
    char shown[40];
    shorten(w.archive_path.c_str(), shown, sizeof shown, 35);
    put_fmt(1, 1, a, "[%s]", shown);
    // The 1-based nesting level is written over the start of the path title.
    if (w.depth >= 0) put_fmt(1, 2, a, "[%1.1d]", w.depth + 1);
    draw_to_field();
    draw_header_text();
    draw_header_marks();
    put_repeat(3, 1, a, '-', 78);
    // A self-extractor label from the catalogue takes precedence over the type label.
    const char* label = catalogue().sfx_label.empty() ? type_label(type_letter(catalogue().type))
                                                      : catalogue().sfx_label.c_str();
    put_text(3, 68, a, label);
    if (mouse()) {
        put_char(3, 79, a, 30);
        put_char(w.fkey_row - 1, 79, a, 31);
    }
}

void show_totals_line() {
    archive_window_state& w = g_window;
    const config_record& cfg = config();
    int a = attr_of(cfg.func_key_attr);
    char line[100];
    // Only ZIP catalogues get the ZIP-SIZE field; other types pad with 20 spaces so the line keeps
    // the same width.
    if (type_letter(catalogue().type) == 'Z')
        format_string(line, "[#TAGGED=%5.5d COMP-SIZE=%9.9ld UNCOMP-SIZE=%9.9ld ZIP-SIZE=%11.11ld]", w.totals.count,
                      static_cast<long>(w.totals.packed), static_cast<long>(w.totals.size),
                      static_cast<long>(w.totals.zip_estimate));
    else
        format_string(line, "[#TAGGED=%5.5d COMP-SIZE=%9.9ld UNCOMP-SIZE=%9.9ld %20.20s]", w.totals.count,
                      static_cast<long>(w.totals.packed), static_cast<long>(w.totals.size), "");
    put_repeat(w.fkey_row, 0, a, ' ', 80);
    put_text(w.fkey_row, 1, a, line);
}

// Totals are rebuilt from the tags every time. The line is repainted only while the totals line is
// on, so callers change tags first and then call this.
void recompute_totals() {
    archive_window_state& w = g_window;
    w.totals = compute_tag_totals();
    if (w.totals_line) show_totals_line();
}

void show_function_key_line() {
    archive_window_state& w = g_window;
    // Precedence: the totals line, then the input record's plain_keys callback, then the built-in
    // key help.
    if (w.totals_line) {
        show_totals_line();
        return;
    }
    if (input_rec.plain_keys) {
        input_rec.plain_keys();
        return;
    }
    const config_record& cfg = config();
    char line[81];
    format_string(line, "%c%cPgup-dnHomeEnd(ESC=EXIT F1=HLP F2=CD /=MNU F7=MAKE F8=EDIT F9=SRT F10=DOS)", 24, 25);
    put_fmt(w.fkey_row, 0, attr_of(cfg.func_key_attr), "%-80.80s", line);
}

namespace {

// Changes attributes only, with no text: the row equal to hl_row gets cfg.high and every other
// list row cfg.attr.
void paint_highlight() {
    archive_window_state& w = g_window;
    const config_record& cfg = config();
    for (int r = w.first_row; r <= w.last_row; ++r)
        set_attr_run(r, 1, attr_of(r == w.hl_row ? cfg.high : cfg.attr), 78);
    if (screen.sfi) cursor_put(w.hl_row, 1);
}

// The whole screen, saved around a handler.
struct screen_copy {
    std::uint8_t cells[50 * 160];
    void save() { save_area(0, 0, 0, rows() - 1, 79, cells); }
    void restore() { restore_area(0, 0, 0, rows() - 1, 79, cells); }
};

// Saves rows 4 to 16, columns 18 to 60 (13 x 43 cells, matching the buffer). It shows the lines
// from row 5, waits for one key and puts the area back. SFI output is switched around the box.
void show_warning_box(const char* const* lines, int count) {
    const config_record& cfg = config();
    if (screen.sfi) bios_output_for_sfi();
    std::uint8_t save[13 * 43 * 2 + 64];
    save_area(0, 4, 18, 16, 60, save);
    int a = attr_of(cfg.hattr2);
    open_window(4, 18, 16, 60, a, a, screen.st.style_base + 1, "WARNING-WARNING", "Press any key to continue");
    for (int i = 0; i < count; ++i) put_fmt(5 + i, 19, a, "%-41.41s", lines[i]);
    get_key(input_rec, 0);
    restore_area(0, 4, 18, 16, 60, save);
    if (screen.sfi) bios_output_restore();
}

void show_opening_warnings() {
    catalogue_state& c = catalogue();
    const config_record& cfg = config();
    // authenticity 1 selects the eight-line tagged-members text and 3 the six-line envelope text,
    // both only while warn_auth is 0. Setting it to 2 afterwards marks the warning as shown.
    if ((c.authenticity == 1 || c.authenticity == 3) && cfg.warn_auth == 0) {
        static constexpr const char* envelope_lines[] = {
            "Some members of this ZIP file have been", "tagged for Authenticity checking.  They",
            "are identified by the letter A to the",   "right of the file length field.",
            "Deleting or modifying any of these",      "tagged files will invalidate the",
            "Authenticity checking that PKUNZIP will", "perform."};
        static constexpr const char* secured_lines[] = {
            "This file is enclosed in a", "security envelope.",       "It can not be modified.",
            "Files can be extracted but", "not added or changed including", "any embedded comment information."};
        if (c.authenticity == 1) show_warning_box(envelope_lines, 8);
        else show_warning_box(secured_lines, 6);
        c.authenticity = 2;
    }
    // The same show-once pattern applies to names that are not DOS names, with 1 becoming 2.
    if (c.non_dos == 1) {
        c.non_dos = 2;
        static constexpr const char* lines[] = {"Some members of this ZIP file have", "invalid DOS filenames.",
                                                "Identified by a filename of NOTDOS.$$$.",
                                                "VELM can not process these members", "correctly."};
        show_warning_box(lines, 5);
    }
}

void fill_window_background() {
    const config_record& cfg = config();
    clear_area(1, 0, rows() - 1, 79, attr_of(cfg.attr));
}

}  // namespace

// ---- commands of the window itself ---------------------------------------

int show_stat_window() {
    archive_window_state& w = g_window;
    const config_record& cfg = config();
    int a = attr_of(cfg.iattr);
    std::uint8_t save[10 * 64 * 2];
    // The buffer holds rows 0 to 9 by columns 8 to 71, that is 10 x 64 cells.
    save_area(0, 0, 8, 9, 71, save);
    open_window(0, 8, 9, 71, a, a, screen.st.style_base + 1, "STAT WINDOW", "Press any key to continue");
    std::uint16_t fdate = 0, ftime = 0;
    std::uint32_t flen = 0;
    cat_file_facts(w.archive_path.c_str(), &fdate, &ftime, &flen);
    int n = member_count();
    long total = 0;
    std::uint16_t last_date = 0;
    for (int i = 0; i < n; ++i) {
        total += static_cast<long>(member_at(i).size);
        std::uint16_t d = member_at(i).date;
        if (d > last_date) last_date = d;
    }
    int dirs = 0;
    for (int i = 0; i < catalogue().npaths; ++i) {
        std::uint32_t addr = catalogue().dirs_addr + static_cast<std::uint32_t>(i) * dir_entry_size;
        if (!dir_text(addr).empty()) ++dirs;
    }
    put_fmt(1, 9, a, "Statistics for COMPR file %s", w.archive_path.c_str());
    char t[12], d[9];
    // The time text is cut to 11 chars and the date to 8, each with its own terminator.
    std::strncpy(t, file_time_text(8, ftime), sizeof t);
    t[11] = '\0';
    std::strncpy(d, file_date_text(8, fdate), sizeof d);
    d[8] = '\0';
    put_fmt(2, 9, a, "File Time=%s Date=%s", t, d);
    put_fmt(3, 9, a, "Number of files COMPRESSED = %d", n);
    put_fmt(4, 9, a, "Number of unique directory names = %d", dirs);
    put_fmt(5, 9, a, "Total Bytes COMPRESSED = %,ld  UNCOMPRESSED = %,ld", static_cast<long>(flen), total);
    put_fmt(6, 9, a, "Last update made on %s", file_date_text(8, last_date));
    // An empty method buffer for a format is shown as DEFAULT.
    auto method = [](method_format f) {
        const fixed_str<80>& b = archiver().method_buffer[f];
        return b.empty() ? "DEFAULT" : b.c_str();
    };
    put_fmt(7, 9, a, "Compression Methods: ZIP=%-9.9s ARJ=%-9.9s", method(method_zip), method(method_arj));
    put_fmt(8, 9, a, "                     UC2=%-9.9s RAR=%-9.9s", method(method_uc2), method(method_rar));
    get_key(input_rec, 0);
    restore_area(0, 0, 8, 9, 71, save);
    return 0;
}

// Edits a 14-char field but keeps at most 12 chars (an 8.3 name), trimmed and upper-cased. The
// search starts just after the last hit and wraps to the start once. Example: search_pos 5 with
// matches at 2 and 9 finds 9; the next search finds nothing from 10 and wraps to 2.
int speed_search() {
    archive_window_state& w = g_window;
    const config_record& cfg = config();
    int a = attr_of(cfg.gattr);
    std::uint8_t save[3 * 35 * 2];
    save_area(0, 5, 1, 7, 35, save);
    open_window(5, 1, 7, 35, a, a, screen.st.style_base + 1, "ENTER FILENAME PATTERN", "PRESS ESC TO CANCEL");
    char field[15];
    std::memset(field, ' ', 14);
    field[14] = '\0';
    std::memcpy(field, w.search.c_str(), w.search.size());
    int k = edit_field(6, 2, field, 14, a, 14);
    restore_area(0, 5, 1, 7, 35, save);
    // Esc leaves both the pattern and search_pos as they were.
    if (k == key_esc) return 0;
    field[12] = '\0';
    text_trim_right(field);
    upper(field);
    w.search.assign(field);
    int n = member_count();
    auto find_from = [&](int start) {
        for (int i = start; i < n; ++i)
            if (mask_match(member_at(i).name, w.search.view())) return i;
        return -1;
    };
    int start = w.search_pos + 1;
    int found = find_from(start);
    if (found < 0 && start > 0) found = find_from(0);
    if (found < 0) return 0;
    w.search_pos = found;
    // The hit becomes the top row. hr_page_top makes the loop relist from there, and the relist
    // moves the highlight to top as well.
    w.top = found;
    return hr_page_top;
}

// Normalises the entry to an upper-case 8.3 mask and returns hr_reread, so the catalogue is read
// again through it. Examples: "abc" gives "ABC.*", "longfilename.text" gives "LONGFILE.TEX",
// ".zip" gives "*.ZIP", "x." gives "X.*", and blank gives "*.*".
int set_member_mask() {
    const config_record& cfg = config();
    int a = attr_of(cfg.gattr);
    std::uint8_t save[4 * 76 * 2];
    save_area(0, 5, 1, 8, 76, save);
    open_window(5, 1, 8, 76, a, a, screen.st.style_base + 1, "ENTER VELM FILE MASK BELOW:", "PRESS ESC TO CANCEL");
    char field[13];
    std::memset(field, ' ', 12);
    field[12] = '\0';
    const char* cur = catalogue().mask.empty() ? "*.*" : catalogue().mask.c_str();
    std::memcpy(field, cur, std::min<std::size_t>(12, std::strlen(cur)));
    int k = edit_field(6, 3, field, 12, a, 12);
    restore_area(0, 5, 1, 8, 76, save);
    if (k == key_esc) return 0;
    text_trim_right(field);
    text_trim_left(field);
    std::string s(field);
    if (s.empty()) s = "*.*";
    std::string name = s, ext;
    std::size_t dot = s.find('.');
    bool had_dot = dot != std::string::npos;
    if (had_dot) {
        name = s.substr(0, dot);
        ext = s.substr(dot + 1);
    }
    if (name.size() > 8) name.resize(8);
    if (ext.size() > 3) ext.resize(3);
    if (name.empty()) name = "*";
    if (had_dot && ext.empty()) ext = "*";
    std::string mask = had_dot ? name + "." + ext : name + ".*";
    for (char& c : mask) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    catalogue().mask.assign(mask);
    return hr_reread;
}

namespace {

// Configured default direction per sort key; any other key, T included, gives 'D'.
char default_direction(char key) {
    const config_record& cfg = config();
    switch (key) {
    case 'N': return cfg.def_sort_n;
    case 'E': return cfg.def_sort_e;
    case 'D': return cfg.def_sort_d;
    case 'S': return cfg.def_sort_s;
    case 'P': return cfg.def_sort_p;
    default: return 'D';
    }
}

}  // namespace

// U clears sort_key and rereads, so members come back in catalogue order. T always sorts
// descending. For other keys any configured direction except 'D' sorts ascending. Esc or no choice
// returns hr_keep, which keeps the highlight.
int sort_command() {
    archive_window_state& w = g_window;
    int k = ask_choice("Sort by Name, Extension, Date, Size, Path, Tag or Unsorted?", "Enter N,E,D,S,P,T,U or ESC to exit==>",
                       "NEDSPTU", 0);
    if (k == key_esc || k <= 0) return hr_keep;
    char key = static_cast<char>(std::toupper(k));
    if (key == 'U') {
        w.sort_key = 0;
        return hr_reread;
    }
    w.sort_key = key;
    char dir = default_direction(key);
    w.sort_dir = (key == 'T') ? 'D' : (dir == 'D' ? 'D' : 'A');
    sort_catalogue();
    return hr_top;
}

int sort_order_command() {
    archive_window_state& w = g_window;
    config_record& cfg = config();
    // The prompt's last 9 chars, "NAME sort", are overwritten by the tail. At 24 chars long it
    // becomes "Sort order for " plus, for example, "DATE sort". Unsorted and T keep the NAME
    // wording.
    char prompt[40] = "Sort order for NAME sort";
    const char* tail = nullptr;
    switch (w.sort_key) {
    case 'E': tail = "EXT  sort"; break;
    case 'D': tail = "DATE sort"; break;
    case 'S': tail = "SIZE sort"; break;
    case 'P': tail = "PATH sort"; break;
    default: break;
    }
    if (tail) std::memcpy(prompt + std::strlen(prompt) - 9, tail, 9);
    char preset = default_direction(w.sort_key ? w.sort_key : 'N');
    int k = ask_choice(prompt, "Enter A or D==>", "AD", preset);
    // Any answer other than A or D leaves the configuration and the list alone.
    if (k != 'A' && k != 'D' && k != 'a' && k != 'd') return hr_keep;
    char dir = static_cast<char>(std::toupper(k));
    // The chosen direction is stored as the new default for that key; a T sort stores nothing but
    // still sets sort_dir.
    switch (w.sort_key ? w.sort_key : 'N') {
    case 'N': cfg.def_sort_n = dir; break;
    case 'E': cfg.def_sort_e = dir; break;
    case 'D': cfg.def_sort_d = dir; break;
    case 'S': cfg.def_sort_s = dir; break;
    case 'P': cfg.def_sort_p = dir; break;
    default: break;
    }
    w.sort_dir = dir;
    // Changing the order drops every tag, so the totals are rebuilt before the list is sorted
    // again or reread.
    untag_all();
    recompute_totals();
    if (w.sort_key == 0) return hr_reread;
    sort_catalogue();
    return hr_top;
}

// Finds the newest member, comparing date first and time on equal dates, and gives the archive
// file that time stamp. An empty list does nothing.
int time_stamp_command() {
    archive_window_state& w = g_window;
    int n = member_count();
    if (n == 0) return 0;
    std::uint16_t d = 0, t = 0;
    for (int i = 0; i < n; ++i) {
        const member_record& m = member_at(i);
        if (m.date > d || (m.date == d && m.time > t)) {
            d = m.date;
            t = m.time;
        }
    }
    int h;
    if (dos_open(w.archive_path.view(), 2, &h) != 0) {
        error_box("Unable to open", w.archive_path.c_str());
        return 0;
    }
    dos_set_file_time(h, d, t);
    dos_close(h);
    return 0;
}

// Offers a 79-char field of which 66 columns are visible. F10 restores the first specification
// ever opened, and Esc returns -1. The result becomes w.spec, and hr_restart reopens it.
int change_specification() {
    archive_window_state& w = g_window;
    const config_record& cfg = config();
    int a = attr_of(cfg.gattr);
    std::uint8_t save[3 * 72 * 2];
    save_area(0, 7, 5, 9, 76, save);
    open_window(7, 5, 9, 76, a, a, screen.st.style_base + 1, "ENTER DRIVE:\\PATH\\SPEC TO SWITCH TO:",
                "PRESS F10 for original, F9 for list, ESC to cancel");
    put_text(8, 6, a, "==>");
    char field[80];
    std::memset(field, ' ', 79);
    field[79] = '\0';
    std::memcpy(field, w.spec.c_str(), std::min<std::size_t>(79, w.spec.size()));
    int k = edit_field(8, 9, field, 79, a, 66);
    restore_area(0, 7, 5, 9, 76, save);
    if (k == key_esc) return -1;
    if (k == key_f10) {
        std::memset(field, 0, sizeof field);
        std::strncpy(field, w.first_spec.c_str(), 79);
    }
    text_trim_right(field);
    text_trim_left(field);
    upper(field);
    // A drive check failure is treated like Esc.
    if (check_drive(field) != 0) return -1;
    std::string full;
    std::string text(field);
    if (dos_full_path(text, &full) == 0) text = full;
    // A trailing backslash is dropped except on a root such as "C:\", which is 3 chars.
    if (text.size() > 3 && text.back() == '\\') text.pop_back();
    // A directory named without wildcards gets a backslash back, so split_spec leaves the name
    // empty. The default name and extension then fill it, for example "C:\ARC" becomes "C:\ARC\"
    // plus the defaults.
    if (!has_wildcard(text.c_str()) && is_directory(text.c_str()) && text.back() != '\\') text += '\\';
    spec_parts p = split_spec(text);
    if (p.name.empty()) p.name = w.default_name.c_str();
    if (p.ext.empty() && !is_directory(text.c_str())) p.ext = "";
    if (p.name == "*" || text.back() == '\\') {
        if (p.ext.empty()) p.ext = w.default_ext.c_str();
    }
    if (p.drive.empty()) p.drive = std::string(1, static_cast<char>('A' + dos_get_current_drive())) + ":";
    w.spec.assign(p.drive + p.dir + p.name + p.ext);
    return hr_restart;
}

// ---- nesting ----------------------------------------------------------------

int nest_into_member() {
    archive_window_state& w = g_window;
    if (w.current && !member_is_processable(*w.current)) {
        // Its name never reaches an archiver's command line.
        error_box("VELM can not process this member:", "its name is not a DOS name.");
        return -1;
    }
    // No nesting past max_nesting levels, inside a spanned archive, without a highlighted member
    // or without an extract hook.
    if (w.depth >= max_nesting - 1 || catalogue().spanned || !w.current || !g_hooks.extract_member) return 0;
    char path[81];
    member_record m = *w.current;
    if (!g_hooks.extract_member(m, path, sizeof path)) return -1;
    int code = detect_archive_type(path);
    // An extracted file that is not an archive is deleted again, and Enter falls through to the
    // command hook.
    if (code == detect_cannot_open || code == detect_unknown) {
        dos_delete(path);
        return 0;
    }
    nest_entry e;
    e.parent_path = w.archive_path;
    e.top = w.top;
    e.hl_index = w.hl_index;
    e.hl_row = w.hl_row;
    e.sort_key = w.sort_key;
    // The copy's date, time and size are recorded so pop_nesting can tell whether it was changed
    // while open.
    cat_file_facts(path, &e.date, &e.time, &e.size);
    e.member_dir.assign(dir_text(m.dir));
    e.parent_type = type_letter(catalogue().type);
    ++w.depth;
    w.stack[w.depth] = e;
    w.spec.assign(path);
    w.archive_path.assign(path);
    return 1;
}

// Leaves one nesting level. If the extracted copy changed and a put_back hook exists, it shows
// [SAVE-R] and hands over the entry and path. The copy is deleted either way. It restores the
// parent's path, top, highlight and sort key, and sets restore so open_spec keeps that position.
void pop_nesting() {
    archive_window_state& w = g_window;
    if (w.depth < 0) return;
    nest_entry& e = w.stack[w.depth];
    std::string inner = w.archive_path.c_str();
    std::uint16_t d = 0, t = 0;
    std::uint32_t len = 0;
    bool readable = cat_file_facts(inner.c_str(), &d, &t, &len);
    bool changed = readable && (d != e.date || t != e.time || len != e.size);
    if (changed && g_hooks.put_back) {
        const config_record& cfg = config();
        put_text(2, 61, attr_of(cfg.hattr), "[SAVE-R]");
        g_hooks.put_back(e, inner.c_str());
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

// ---- the loop ---------------------------------------------------------------

namespace {

// opened starts the listing, open_again makes the loop call open_spec again with the current spec,
// and open_end makes it return the exit code.
enum open_result { opened, open_again, open_end };

// Opening steps 1 and 2: the specification made complete.
void normalise_spec() {
    archive_window_state& w = g_window;
    std::string s = w.spec.c_str();
    // A name that does not exist as given is first tried with the default extension appended.
    // Otherwise it is made absolute, and a dotless name with a directory part is taken as a
    // directory by adding a backslash.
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
    spec_parts p = split_spec(s);
    // A relative directory is placed under the start directory without its drive letter; at the
    // root this produces "\\SUB\", which the loop below collapses to "\SUB\".
    if (!p.dir.empty() && p.dir[0] != '\\') p.dir = start_directory().substr(2) + "\\" + p.dir;
    if (p.name.empty()) p.name = w.default_name.c_str();
    if (p.ext.empty()) p.ext = w.default_ext.c_str();
    if (p.drive.empty()) p.drive = std::string(1, static_cast<char>('A' + dos_get_current_drive())) + ":";
    if (p.dir.empty()) {
        // An empty directory means the drive's current one, for example "\VELM\", or just "\" at
        // the root.
        std::string cur = current_dir_of(std::toupper(static_cast<unsigned char>(p.drive[0])) - 'A');
        p.dir = "\\" + cur + (cur.empty() ? "" : "\\");
    }
    // An existing file keeps its text as typed; only missing ones are rebuilt from the completed
    // pieces.
    if (!file_exists(s.c_str())) s = p.drive + p.dir + p.name + p.ext;
    // Doubled backslashes from joining pieces.
    std::size_t dbl;
    while ((dbl = s.find("\\\\")) != std::string::npos) s.erase(dbl, 1);
    w.spec.assign(s);
    // Only the first specification is kept, and F10 in change_specification returns to it.
    if (w.first_spec.empty()) w.first_spec = w.spec;
}

open_result handle_no_match() {
    archive_window_state& w = g_window;
    // The help topic is switched to "nomatch" only while this window waits, then put back.
    const char* old_topic = input.help_topic;
    input.help_topic = "nomatch";
    const config_record& cfg = config();
    int a = attr_of(cfg.hattr2);
    std::uint8_t save[7 * 80 * 2];
    save_area(0, 8, 0, 14, 79, save);
    open_window(8, 10, 14, 70, a, a, screen.st.style_base + 1, nullptr, nullptr);
    put_fmt(9, 12, a, "%|56.56s", "No matching files were found in Dir.");
    put_fmt(10, 12, a, "%|56.56s", w.spec.c_str());
    put_fmt(12, 12, a, "%|56.56s", "ESC=EXIT, F1=HELP, F2=CREATE new archive, F3=goto NEW directory");
    int k = get_key(input_rec, 0);
    restore_area(0, 8, 0, 14, 79, save);
    input.help_topic = old_topic;
    if (k == key_esc) {
        end_program(0);
        return open_end;
    }
    // Esc ends the program, and F3 asks for a new specification (cancelling it ends too). Every
    // other key returns open_again with the same spec.
    if (k == 317 /* F3 */) {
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
    // A wildcard or "$.$" specification is resolved to one archive, through the choose_archive
    // hook when present or else the first matching archive. The hook's result codes pick the next
    // step.
    if (has_wildcard(w.spec.c_str()) || std::strstr(w.spec.c_str(), "$.$")) {
        w.wildcard_mode = true;
        fill_window_background();
        draw_title_line();
        char chosen[81];
        std::strncpy(chosen, w.spec.c_str(), 80);
        chosen[80] = '\0';
        int r = g_hooks.choose_archive ? g_hooks.choose_archive(chosen, sizeof chosen)
                                       : first_matching_archive(chosen, sizeof chosen);
        switch (r) {
        case -1: return open_again;
        case -2: return open_again;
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
            w.spec.assign(chosen);
            break;
        }
    } else {
        w.wildcard_mode = false;
    }

    // From here the specification names one archive; the path is kept upper-case.
    w.archive_path = w.spec;
    upper(w.archive_path.data());
    catalogue_state& c = catalogue();
    // Clears capacity + 2 member records and the per-archive flags before the catalogue is read.
    if (c.members_addr && c.capacity > 0)
        std::memset(static_cast<void*>(&member_at(0)), 0,
                    static_cast<std::size_t>(c.capacity + 2) * sizeof(member_record));
    c.authenticity = 0;
    c.non_dos = 0;
    dir_table_lookup({}, dir_reset_only);
    int r = read_catalogue(w.archive_path.c_str());
    if (c.full)
        info_box("Compressed filename area full.", "Could not read all filenames.", "Press any key to continue", 0);
    if (r != rd_ok) {
        clear_screen(attr_of(cfg.normal));
        if (r == rd_no_program) error_box("VELM has not been confiured to", "process this type of compressed file.");
        else if (r == 3 && c.type != 0) error_box("Contains dir names. VELM does not support", w.archive_path.c_str());
        else if (r == rd_dir_full) error_box("Contains to many directory names", w.archive_path.c_str());
        if (g_hooks.show_file) g_hooks.show_file(w.archive_path.c_str());
        // After a read failure, a top-level single archive ends with exit code 1, wildcard mode
        // goes back to the choice, and a nested archive returns to its parent.
        if (w.depth < 0) {
            if (!w.wildcard_mode) {
                end_program(1);
                return open_end;
            }
            return open_again;
        }
        pop_nesting();
        return open_again;
    }
    input.help_topic = "main";
    if (w.sort_key) {
        // On reopening, the sort key is reapplied with sort_comp_ad as direction and T always
        // descending.
        w.sort_dir = w.sort_key == 'T' ? 'D' : (cfg.sort_comp_ad == 'D' ? 'D' : 'A');
        sort_catalogue();
    }
    // Tags saved by tags_remember before a reread are put back when the catalogue's keep_tags is
    // set.
    if (c.keep_tags) tags_restore();
    recompute_totals();
    w.first_char = 1;
    clear_area(1, 0, rows() - 1, 79, attr_of(cfg.attr));
    draw_frame_and_header();
    draw_title_line();
    w.first_draw = true;
    show_function_key_line();
    show_opening_warnings();
    // After a reread or a pop, top and the saved highlight survive; every other open starts at the
    // first member.
    if (w.restore) {
        w.restore = false;
    } else {
        w.top = 0;
        w.saved_index = 0;
        w.saved_row = 0;
    }
    return opened;
}

// Zones: the list body (columns 3 to 78), the up and down arrow cells, the scroll track in column
// 79, the title row (the '/' key), and columns 0 to 2 of list rows (Alt-minus, tag without
// moving). The array is static so g_zones stays valid after return.
void rebuild_mouse_zones() {
    archive_window_state& w = g_window;
    static mouse_zone zones[8];
    int fr = w.first_row, lr = w.last_row;
    zones[0] = {static_cast<std::int16_t>(fr), 3, static_cast<std::int16_t>(lr), 78, zone_list, 0};
    zones[1] = {static_cast<std::int16_t>(fr - 1), 79, static_cast<std::int16_t>(fr - 1), 79, zone_cell, key_up};
    zones[2] = {static_cast<std::int16_t>(w.fkey_row - 1), 79, static_cast<std::int16_t>(w.fkey_row - 1), 79,
                zone_cell, key_down};
    zones[3] = {static_cast<std::int16_t>(fr), 79, static_cast<std::int16_t>(w.fkey_row - 2), 79, zone_scroll, 0};
    zones[4] = {0, 0, 0, 79, zone_rect, '/'};
    zones[5] = {static_cast<std::int16_t>(fr), 0, static_cast<std::int16_t>(lr), 2, zone_list_key, k_alt_minus};
    zones[6] = {0, 0, 0, 0, 0, 0};
    g_zones = zones;
}

void key_cycle_draw() {
    archive_window_state& w = g_window;
    const config_record& cfg = config();
    rebuild_mouse_zones();
    // The 1-based position counter is skipped on the first draw after opening, when the header
    // text has just been drawn.
    if (!w.first_draw) put_fmt(2, 8, attr_of(cfg.hattr), "  [%04.4d]", w.hl_index + 1);
    w.first_draw = false;
    draw_scroll_bar();
    draw_to_field();
    draw_header_marks();
    paint_highlight();
}

// At the last member nothing moves. On the bottom row the list scrolls up one line and only the
// new last line is drawn; otherwise just the highlight row moves. key_cycle_draw repaints the
// highlight afterwards.
void move_down() {
    archive_window_state& w = g_window;
    int n = member_count();
    if (w.hl_index >= n - 1) return;
    if (w.hl_row >= w.last_row) {
        ++w.top;
        scroll_area_up(w.first_row, 1, w.last_row, 78, attr_of(config().attr), 1);
        ++w.hl_index;
        draw_member_line(w.last_row, w.hl_index);
    } else {
        ++w.hl_index;
        ++w.hl_row;
    }
}

// The mirror of move_down: at the first row the list scrolls down one line and the newly visible
// member is drawn on top.
void move_up() {
    archive_window_state& w = g_window;
    if (w.hl_index <= 0) return;
    if (w.hl_row <= w.first_row) {
        --w.top;
        scroll_area_down(w.first_row, 1, w.last_row, 78, attr_of(config().attr), 1);
        --w.hl_index;
        draw_member_line(w.first_row, w.hl_index);
    } else {
        --w.hl_index;
        --w.hl_row;
    }
}

// Highlights the last visible member. Example: top 40, page 19, 50 members gives index 49 on row 4
// + 9 = 13.
void go_end() {
    archive_window_state& w = g_window;
    int n = member_count();
    int last = std::min(w.top + w.page - 1, n - 1);
    w.hl_index = last;
    w.hl_row = w.first_row + (last - w.top);
}

void toggle_tag(int index) {
    member_record& m = member_at(index);
    m.tag ^= tag_on;
    recompute_totals();
}

// la_none stays in the key cycle. la_relist redraws from top with the highlight reset, and
// la_redraw_keep does the same but keeps the highlight. la_reread reopens keeping tags and
// position, la_restart reopens from scratch, and la_end returns.
enum list_action { la_none, la_relist, la_reread, la_restart, la_end, la_redraw_keep };

// Saves the whole screen on the heap, points current at the highlighted member and runs the
// command hook. An ended program returns at once without restoring. Otherwise it resets the help
// topic, restores the screen and maps the hook's result, where hr_top also moves top to 0.
list_action run_handler(int key) {
    archive_window_state& w = g_window;
    if (!g_hooks.command) return la_none;
    auto* copy = new screen_copy;
    copy->save();
    w.current = &member_at(w.hl_index);
    int r = g_hooks.command(key);
    if (w.ended) {
        delete copy;
        return la_end;
    }
    change_dir(start_directory().c_str());
    input.help_topic = "main";
    copy->restore();
    delete copy;
    switch (r) {
    case hr_top: w.top = 0; return la_relist;
    case hr_page_top: return la_relist;
    case hr_restart: return la_restart;
    case hr_reread: return la_reread;
    case hr_keep: return la_redraw_keep;
    default: return la_none;
    }
}

// One key of the listing; returns what the loop must do next.
list_action handle_key(int key) {
    archive_window_state& w = g_window;
    int n = member_count();
    // The previous key is kept so a second Home or End in a row can jump further.
    int prev = w.last_key;
    w.last_key = key;
    // With no members every key becomes 'Z', so only the mask command can run.
    if (n == 0) key = 'z';
    // Letters are upper-cased except 's', which reaches the command hook unchanged.
    if (key >= 'a' && key <= 'z' && key != 's') key = key - 'a' + 'A';
    switch (key) {
    case key_up: case key_backspace: case k_shift_tab:
        move_up();
        // Moving by hand restarts the next speed search from the first member.
        w.search_pos = -1;
        return la_none;
    case key_down:
        move_down();
        w.search_pos = -1;
        return la_none;
    case key_pgup:
        if (w.top != 0) {
            w.top = std::max(0, w.top - w.page);
            return la_relist;
        }
        return la_none;
    case key_pgdn:
        // Example: 50 members, page 19, top 19 moves to 38; from 38 a further PgDn does nothing
        // because 57 is not below 50.
        if (n > w.page && w.top + w.page < n) {
            w.top += w.page;
            return la_relist;
        }
        return la_none;
    case key_home:
        // A second Home goes to the first member and resets horizontal scroll. last_key is cleared
        // so a third Home acts as a single press.
        if (prev == key_home) {
            w.last_key = 0;
            w.top = 0;
            w.first_char = 1;
            return la_relist;
        }
        w.hl_index = w.top;
        w.hl_row = w.first_row;
        return la_none;
    case key_ctrl_home:
        w.top = 0;
        w.first_char = 1;
        return la_relist;
    case key_end:
        // A second End shows the last page and highlights the last member.
        if (prev == key_end) {
            w.last_key = 0;
            w.top = std::max(0, n - w.page);
            redraw_list(w.top);
            go_end();
            return la_none;
        }
        go_end();
        return la_none;
    case key_ctrl_end:
        w.top = std::max(0, n - w.page);
        redraw_list(w.top);
        go_end();
        return la_none;
    case key_left:
        if (w.first_char > 1) {
            --w.first_char;
            redraw_list(w.top);
        }
        return la_none;
    case key_right:
        // first_char stops at 72, so the shown window never starts past offset 71 of the built
        // line.
        if (w.first_char < 72) {
            ++w.first_char;
            redraw_list(w.top);
        }
        return la_none;
    case key_space:
        toggle_tag(w.hl_index);
        draw_member_line(w.hl_row, w.hl_index);
        // The queued down key moves the highlight on the next cycle, after the tag change has been
        // drawn.
        push_keys(key_down, 1);
        return la_none;
    case '+':
        member_at(w.hl_index).tag |= tag_on;
        recompute_totals();
        draw_member_line(w.hl_row, w.hl_index);
        push_keys(key_down, 1);
        return la_none;
    case '-':
        member_at(w.hl_index).tag &= static_cast<std::uint8_t>(~tag_on);
        recompute_totals();
        draw_member_line(w.hl_row, w.hl_index);
        push_keys(key_down, 1);
        return la_none;
    case k_alt_minus:
        toggle_tag(w.hl_index);
        draw_member_line(w.hl_row, w.hl_index);
        return la_none;
    case k_alt_equals:
        toggle_tag(w.hl_index);
        draw_member_line(w.hl_row, w.hl_index);
        push_keys(key_up, 1);
        return la_none;
    case k_alt_t:
        w.totals_line = !w.totals_line;
        show_function_key_line();
        return la_none;
    case k_f2: {
        int r = change_specification();
        return r == hr_restart ? la_restart : la_none;
    }
    case key_esc:
        // Esc clears any self-extractor label. Nested, it returns to the parent; in wildcard mode
        // with a chooser, it goes back to the choice; otherwise it ends with code 0.
        catalogue().sfx_index = 0;
        catalogue().sfx_label.clear();
        if (w.depth >= 0) {
            pop_nesting();
            return la_restart;
        }
        // Back to the directory window; without one, Esc there would end the program.
        if (w.wildcard_mode && g_hooks.choose_archive) return la_restart;
        end_program(0);
        return la_end;
    case 'I':
        show_stat_window();
        return la_none;
    case 'Z':
        return set_member_mask() == hr_reread ? la_reread : la_none;
    case k_alt_s:
        return speed_search() == hr_page_top ? la_relist : la_none;
    case key_f9: {
        int r = sort_command();
        return r == hr_reread ? la_reread : (r == hr_top ? (w.top = 0, la_relist) : la_redraw_keep);
    }
    case k_alt_f9: {
        int r = sort_order_command();
        return r == hr_reread ? la_reread : (r == hr_top ? (w.top = 0, la_relist) : la_redraw_keep);
    }
    case k_ctrl_t:
        time_stamp_command();
        return la_none;
    case k_ctrl_u:
        untag_all();
        recompute_totals();
        redraw_list(w.top);
        return la_none;
    case key_ctrl_space:
        tag_all();
        recompute_totals();
        redraw_list(w.top);
        return la_none;
    case key_alt_q:
        end_program(0);
        return la_end;
    case k_ctrl_x:
        // Sets the startup flag for extracting and ends with code 0.
        startup().exit_to_extract = true;
        end_program(0);
        return la_end;
    case key_mouse:
        zone_click(g_zones, w.hl_row, g_thumb, key);
        return la_none;
    case key_enter:
        if (n > 0) {
            w.current = &member_at(w.hl_index);
            // A nested archive reopens; a member that is not one goes to the command hook; after
            // an error the listing stays.
            int r = nest_into_member();
            if (r == 1) return la_restart;
            if (r == 0 && g_hooks.command) return run_handler(key);
        }
        return la_none;
    default:
        return run_handler(key);
    }
}

}  // namespace

// Returns only through end_program's exit code. Each pass of the outer loop opens the current
// specification. The listing cycle resets the highlight unless it is kept, and the key cycle runs
// until an action asks for a relist or a reopen.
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
            // An empty catalogue or mask result goes back to the archive choice in wildcard mode
            // and otherwise ends with code 0.
            if (n == 0) {
                error_box("No file found in Compr file or", "none matching file mask.");
                if (w.wildcard_mode) {
                    reopen = true;
                    break;
                }
                end_program(0);
                return w.exit_code;
            }
            // Example: 10 members with top 30 and page 19 gives top 0.
            if (w.top >= n) w.top = std::max(0, n - w.page);
            redraw_list(w.top);
            // A saved position from a reread, pop or kept redraw replaces the top highlight; the
            // index is clamped to the last member.
            if (w.saved_index || w.saved_row) {
                w.hl_index = std::min(w.saved_index, n - 1);
                w.hl_row = w.saved_row;
                w.saved_index = 0;
                w.saved_row = 0;
            }
            bool relist = false;
            while (!relist) {
                key_cycle_draw();
                // The macro hook is started once per window state, before the first key is read.
                if (!w.macro_started && g_hooks.play_macro) {
                    w.macro_started = true;
                    g_hooks.play_macro(nullptr);
                }
                int key = key_from_input();
                list_action a = handle_key(key);
                if (w.ended) return w.exit_code;
                switch (a) {
                case la_none: break;
                case la_relist: relist = true; break;
                case la_redraw_keep:
                    w.saved_index = w.hl_index;
                    w.saved_row = w.hl_row;
                    relist = true;
                    break;
                case la_reread:
                    // Tags are remembered before the reread, and the position is saved so
                    // open_spec and the listing cycle put both back.
                    tags_remember();
                    w.restore = true;
                    w.saved_index = w.hl_index;
                    w.saved_row = w.hl_row;
                    reopen = true;
                    relist = true;
                    break;
                case la_restart:
                    reopen = true;
                    relist = true;
                    break;
                case la_end:
                    return w.exit_code;
                }
            }
        }
    }
}

}  // namespace velm
