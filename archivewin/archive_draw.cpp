// Drawing of the archive window: member lines, the title, frame and header
// rows, the scroll bar, the highlight and the function key or totals line.
#include <cstring>
#include <string>

#include "archiver/archiver.h"
#include "archivewin/window_internal.h"
#include "base/format.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

using namespace window_detail;

namespace window_detail {

// The last n characters of a text, the first two replaced by "..", when it is longer.
void shorten(const char* in, char* out, std::size_t size, std::size_t n) {
    // If the text fits in n characters it is copied whole, cut at size - 1. Otherwise the last n
    // characters are kept and their first two become "..". For example, with n = 33 a 40-character
    // path keeps characters 7 to 39 and begins with "..". n must be at least 2, and out must hold
    // n + 1 bytes; callers pass 33 or 35 with a 40-byte buffer.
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

}  // namespace window_detail

namespace {

// Each known type letter gives an 11-column bracketed label. An unknown letter gives 11 blanks, so
// the label area at column 68 is always overwritten to the same width.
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


}  // namespace

// The whole line is built in a wide buffer, and put_field shows 78 columns of it starting at
// first_char, the horizontal scroll offset that the left and right keys keep between 1 and 72.
void draw_member_line(int row, int index) {
    const config_record& cfg = config();
    char line[107];
    build_member_line(member_at(index), catalogue().type, line, sizeof line);
    put_field(row, 1, attr_of(cfg.attr), line, archive_window().first_char, 78);
}

// Rows past the last member are blanked, so a shorter list leaves no stale lines. For example,
// with 5 members and from_index 3, rows first_row and first_row + 1 show members 3 and 4 and the
// rest are cleared.
void redraw_list(int from_index) {
    archive_window_state& w = archive_window();
    const config_record& cfg = config();
    int n = member_count();
    for (int row = w.first_row, i = from_index; row <= w.last_row; ++row, ++i) {
        if (i < n) draw_member_line(row, i);
        else put_repeat(row, 1, attr_of(cfg.attr), ' ', 78);
    }
}

// An archive comment replaces the whole title, padded or cut to 80 columns; only without one is
// the program name and date shown.
void draw_title_line() {
    const config_record& cfg = config();
    archive_window_state& w = archive_window();
    int a = attr_of(cfg.func_key_attr);
    put_repeat(0, 0, a, ' ', 80);
    if (!catalogue().comment.empty()) {
        put_fmt(0, 0, a, "%-80.80s", catalogue().comment.c_str());
        return;
    }
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "June",
                                             "July", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int y = w.start_year, m = w.start_month, d = w.start_day;
    // A zero start year means no date was recorded, so the date comes from DOS.
    if (y == 0) dos_get_date(&y, &m, &d);
    // Day of the week by Zeller's congruence, Sunday = 0.
    int yy = m < 3 ? y - 1 : y, mm = m < 3 ? m + 12 : m;
    // Worked example for 1 Jan 2000: yy = 1999 and mm = 13, so h = (1 + 36 + 1999 + 499 - 19 + 4)
    // % 7 = 0. Zeller counts Saturday as 0, so dow = 6, which is "Sat".
    int h = (d + 13 * (mm + 1) / 5 + yy + yy / 4 - yy / 100 + yy / 400) % 7;
    int dow = (h + 6) % 7;
    put_fmt(0, 0, a, " %-s--The Archive Attendant--%s, %s %d, %d", velm_version_text, days[dow],
            months[(m - 1) % 12], d, y);
}

// The 35 columns at column 41 of row 1 are first reset to the frame's line character. The target
// shown is the extract directory, else the start directory, else the drive's current directory,
// shortened to 33 characters.
void window_detail::draw_to_field() {
    const config_record& cfg = config();
    int a = attr_of(cfg.attr);
    put_repeat(1, 41, a, 205, 35);
    char shown[40];
    const startup_state& su = startup();
    std::string target = !su.extract_dir.empty() ? std::string(su.extract_dir.c_str())
                                                : (!su.start_dir.empty() ? std::string(su.start_dir.c_str()) : start_directory());
    shorten(target.c_str(), shown, sizeof shown, 33);
    put_fmt(1, 41, a, "[TO:%s]", shown);
}

namespace {

void draw_header_text() {
    const config_record& cfg = config();
    int h = attr_of(cfg.hattr);
    put_fmt(2, 1, h, "%c NAME %-11.11s SIZE     DATE  TIME   LENGTH  METHOD PATH%18.18s", 251, "", "");
    // For type 'u' the word VERSION is written over the blank name padding at column 16.
    if (catalogue().type == 'u') put_text(2, 16, h, "VERSION ");
}

}  // namespace

// The highlight's position over the column header. The header text goes
// back first: a shorter number must not leave the end of a longer one.
void window_detail::draw_position() {
    const config_record& cfg = config();
    draw_header_text();
    // The position is 1-based and four digits wide; for example, hl_index 41 shows "[0042]".
    put_fmt(2, 8, attr_of(cfg.hattr), "  [%04.4d]", archive_window().hl_index + 1);
}

// The switch marks over the column header, redrawn before every key.
void window_detail::draw_header_marks() {
    const config_record& cfg = config();
    int h = attr_of(cfg.hattr);
    const archiver_state& ar = archiver();
    // A switch turned off leaves a blank where its mark was.
    put_char(2, 7, h, ar.authenticity ? '!' : ' ');
    put_char(2, 8, h, ar.restore_label ? '$' : ' ');
    // Both path labels and the blank are eight columns wide, so switching modes clears the
    // previous label.
    put_text(2, 61, h, ar.path_mode == 1 ? "[SAVE]  " : ar.path_mode == 2 ? "[SAVE-R]" : "        ");
    put_text(2, 69, h, ar.password[0] ? "[Passwrd]" : "         ");
    put_char(2, 78, h, ar.overwrite ? 'O' : ' ');
}

// top and bottom are the frame rows just above and below the list. The bar is skipped when fewer
// than 7 rows would hold it.
void window_detail::draw_scroll_bar() {
    archive_window_state& w = archive_window();
    const config_record& cfg = config();
    int a = attr_of(cfg.attr);
    int top = w.first_row - 1, bottom = w.fkey_row - 1;
    if (bottom - top + 1 < 7) return;
    for (int r = top + 1; r < bottom; ++r) put_char(r, 79, a, 0xB1);
    int n = member_count();
    int height = bottom - top - 1;
    int thumb;
    if (n <= 1 || w.hl_index <= 0) thumb = top + 1;
    else if (w.hl_index >= n - 1) thumb = bottom - 1;
    else thumb = top + 1 + (w.hl_index * 100 / n) * (height - 1) / 100;
    if (thumb > bottom - 1) thumb = bottom - 1;
    // The thumb row is kept so that zone_click can compare a click on the bar with it.
    w.thumb_row = thumb;
    put_char(thumb, 79, a, 0xDB);
    // With a mouse, the bar's two end rows get the up and down arrows that the mouse zones treat
    // as line moves.
    if (mouse()) {
        put_char(top, 79, a, 30);
        put_char(bottom, 79, a, 31);
    }
}

void draw_frame_and_header() {
    archive_window_state& w = archive_window();
    const config_record& cfg = config();
    int a = attr_of(cfg.attr);
    // The frame spans row 1 to the row above the function key line. A nesting depth of 0 or more
    // is shown 1-based at column 2, over the start of the path field.
    draw_frame(1, 0, w.fkey_row - 1, 79, a, a);
    char shown[40];
    shorten(w.archive_path.c_str(), shown, sizeof shown, 35);
    put_fmt(1, 1, a, "[%s]", shown);
    if (w.depth >= 0) put_fmt(1, 2, a, "[%1.1d]", w.depth + 1);
    draw_to_field();
    draw_header_text();
    draw_header_marks();
    put_repeat(3, 1, a, '-', 78);
    // A self-extractor's label, when set, takes the place of the archive type label.
    const char* label = catalogue().sfx_label.empty() ? type_label(type_letter(catalogue().type))
                                                      : catalogue().sfx_label.c_str();
    put_text(3, 68, a, label);
    if (mouse()) {
        put_char(3, 79, a, 30);
        put_char(w.fkey_row - 1, 79, a, 31);
    }
}

void show_totals_line() {
    archive_window_state& w = archive_window();
    const config_record& cfg = config();
    int a = attr_of(cfg.func_key_attr);
    char line[100];
    // Only ZIP archives add the estimated ZIP size; other types pad with 20 blanks, so both forms
    // cover the same width.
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

void recompute_totals() {
    archive_window_state& w = archive_window();
    w.totals = compute_tag_totals();
    // Totals are always recomputed, but drawn only while the totals line replaces the function
    // keys.
    if (w.totals_line) show_totals_line();
}

void show_function_key_line() {
    archive_window_state& w = archive_window();
    // An installed plain_keys routine takes over the line completely; otherwise the totals line,
    // when switched on, comes before the fixed key list.
    if (ui().input_rec.plain_keys) {
        ui().input_rec.plain_keys();
        return;
    }
    if (w.totals_line) {
        show_totals_line();
        return;
    }
    const config_record& cfg = config();
    char line[81];
    format_string(line, "%c%cPgup-dnHomeEnd(ESC=EXIT F1=HLP F2=CD /=MNU F7=MAKE F8=EDIT F9=SRT F10=DOS)", 24, 25);
    put_fmt(w.fkey_row, 0, attr_of(cfg.func_key_attr), "%-80.80s", line);
}


// Only attributes are rewritten, not text, so the previous highlight is cleared without redrawing
// any member line.
void window_detail::paint_highlight() {
    archive_window_state& w = archive_window();
    const config_record& cfg = config();
    for (int r = w.first_row; r <= w.last_row; ++r)
        set_attr_run(r, 1, attr_of(r == w.hl_row ? cfg.high : cfg.attr), 78);
    // A screen reader follows the cursor to the highlighted member; for
    // everyone else the bar is the only mark, and a cursor left where
    // start-up or a program put it would be a second one.
    if (ui().screen.sfi)
        cursor_put(w.hl_row, 1);
    else
        cursor_hide();
}


void window_detail::fill_window_background() {
    const config_record& cfg = config();
    // Rows 1 to the last screen row are cleared across all 80 columns, while the title on row 0 is
    // left as it is.
    clear_area(1, 0, rows() - 1, 79, attr_of(cfg.attr));
}

}  // namespace velm
