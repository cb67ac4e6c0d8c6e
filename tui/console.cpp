/*
 * Draws a child program's console output inside the window rectangle held in ui().console, using
 * BIOS video calls to place the cursor, write one character with the window's attribute and scroll
 * the interior up. Each byte given to console_char is first passed to keep_char, which rebuilds
 * the text as plain lines in a ring, so a failed run's words can still be shown after they
 * scrolled away. The DOS-services hook, the INT 29h hook and the pseudo-terminal callback all lead
 * into console_char. console_set_paging resets the line count that makes a line feed at the bottom
 * wait for a key once a page has passed.
 */
#include "tui/console.h"

#include "tui/keys.h"
#include "tui/pc.h"
#include "tui/screen.h"
#include "tui/ui_state.h"

namespace velm {

namespace {
// Only the BIOS is used here: this runs inside a child's DOS calls.
void bios_scroll_up() {
    pc::regs r;
    // INT 10h function 06h with AL=1 scrolls the rectangle up one line: BH is the fill attribute,
    // CH/CL the top-left corner and DH/DL the bottom-right.
    r.ax = 0x0601;
    r.bx = std::uint16_t((ui().console.attr & 0xFF) << 8);
    r.cx = std::uint16_t((ui().console.top << 8) | ui().console.left);
    r.dx = std::uint16_t((ui().console.bottom << 8) | ui().console.right);
    pc::int10(r);
}

void bios_cursor(int row, int col) {
    pc::regs r;
    r.ax = 0x0200;
    // Function 02h sets the cursor, with the row in DH and the column in DL.
    r.dx = std::uint16_t((row << 8) | (col & 0xFF));
    pc::int10(r);
}

void plain_char(int ch) {
    pc::regs r;
    // Function 03h reads where the cursor really is. Inside the window that position replaces the
    // tracked one; outside it, the tracked position is used.
    r.ax = 0x0300;
    pc::int10(r);
    int crow = r.dh(), ccol = r.dl();
    const console_state& con = ui().console;
    if (crow >= con.top && crow <= con.bottom && ccol >= con.left && ccol <= con.right) {
        ui().console.row = crow;
        ui().console.col = ccol;
    }
    bios_cursor(ui().console.row, ui().console.col);
    pc::regs w;
    // Function 09h writes the character with the attribute, CX=1 times, without moving the cursor,
    // so the column is advanced by hand below.
    w.ax = std::uint16_t(0x0900 | (ch & 0xFF));
    w.bx = std::uint16_t(ui().console.attr & 0xFF);
    w.cx = 1;
    pc::int10(w);
    // Past the right edge the column wraps to the left edge of the next row. Past the bottom row
    // the window scrolls and the cursor stays on the bottom row.
    if (++ui().console.col > ui().console.right) {
        ui().console.col = ui().console.left;
        if (++ui().console.row > ui().console.bottom) {
            bios_scroll_up();
            ui().console.row = ui().console.bottom;
        }
    }
    bios_cursor(ui().console.row, ui().console.col);
}

// The ring follows the window's text as a plain line: carriage return and
// backspace move within it (progress counters overwrite themselves), line
// feed ends it.
void keep_char(int ch) {
    console_state& con = ui().console;
    switch (ch) {
    case 7: return;
    case 8:
        if (con.kept_col > 0) --con.kept_col;
        return;
    case 13: con.kept_col = 0; return;
    case 10: {
        // Trailing blanks left by overwriting are trimmed before the line enters the ring.
        std::string line = con.kept_line;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        con.kept.push_back(line);
        // The ring holds console_kept_max lines (200). Each line pushed out at the front adds one
        // to kept_dropped.
        if (con.kept.size() > console_kept_max) {
            con.kept.pop_front();
            ++con.kept_dropped;
        }
        con.kept_line.clear();
        con.kept_col = 0;
        return;
    }
    case 9: {
        // A tab pads to the next multiple of 8 in the kept line: at kept_col 5, n is 3 and the
        // line reaches column 8.
        std::size_t n = 8 - con.kept_col % 8;
        for (std::size_t i = 0; i < n; ++i) keep_char(' ');
        return;
    }
    default:
        if (ch < 32) return;  // other controls draw nothing worth keeping
        // Characters past console_kept_width are dropped and kept_col stops growing, so a long
        // line is cut at 200 characters.
        if (con.kept_col >= console_kept_width) return;
        // After a carriage return, text overwrites the line in place, the way a progress counter
        // overwrites itself on screen.
        if (con.kept_col < con.kept_line.size()) con.kept_line[con.kept_col] = static_cast<char>(ch);
        else {
            con.kept_line.resize(con.kept_col, ' ');
            con.kept_line.push_back(static_cast<char>(ch));
        }
        ++con.kept_col;
    }
}

// A line that tells nothing on its own: blank, or only a counter, dots,
// percentages and bar characters.
bool says_nothing(const std::string& line) {
    // Any ASCII letter makes the line count: "Packing 45%" is kept, while "45%" or "[#####]" is
    // not.
    bool letter = false;
    for (unsigned char c : line)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letter = true;
    return !letter;
}
}  // namespace

void console_keep_text(const char* data, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) keep_char(static_cast<std::uint8_t>(data[i]));
}

void console_keep_reset() {
    console_state& con = ui().console;
    con.kept.clear();
    con.kept_line.clear();
    con.kept_col = 0;
    con.kept_dropped = 0;
}

std::vector<std::string> console_kept() {
    const console_state& con = ui().console;
    std::vector<std::string> all(con.kept.begin(), con.kept.end());
    std::string last = con.kept_line;
    while (!last.empty() && last.back() == ' ') last.pop_back();
    if (!last.empty()) all.push_back(last);
    return all;
}

std::vector<std::string> console_kept_meaningful(std::size_t max) {
    std::vector<std::string> all = console_kept(), out;
    // Walks from newest to oldest and inserts each line at the front, so the result is oldest
    // first. It stops once max lines are found.
    for (auto it = all.rbegin(); it != all.rend() && out.size() < max; ++it) {
        std::string line = *it;
        // Lines with no non-blank character are skipped. Kept lines lose their leading blanks.
        std::size_t lead = line.find_first_not_of(' ');
        if (lead == std::string::npos || says_nothing(line)) continue;
        out.insert(out.begin(), line.substr(lead));
    }
    return out;
}

void console_set_paging(int lines) {
    // The count restarts, so the first pause comes page_len lines after this call. A page_len of 0
    // never pauses.
    ui().console.line_count = 0;
    ui().console.page_len = lines;
    ui().console.chained = true;
}

void console_char(int ch) {
    // Masked to a byte so a sign-extended char from a caller still lands in 0-255.
    ch &= 0xFF;
    keep_char(ch);
    switch (ch) {
    case 7: return;
    // Backspace steps left and blanks the cell (0x0920 writes a space). It stops at the window's
    // left edge and never goes up a row.
    case 8:
        if (ui().console.col > ui().console.left) {
            --ui().console.col;
            bios_cursor(ui().console.row, ui().console.col);
            pc::regs w;
            w.ax = 0x0920;
            w.bx = std::uint16_t(ui().console.attr & 0xFF);
            w.cx = 1;
            pc::int10(w);
        }
        break;
    case 9: {
        // Tab stops count from the window's left edge: with left 2 and col 7, (7-2)%8 is 5, so 3
        // blanks bring the cursor to column 10.
        int n = 8 - (ui().console.col - ui().console.left) % 8;
        for (int i = 0; i < n; ++i) plain_char(' ');
        return;
    }
    case 10:
        // A line feed moves down until the bottom row, then scrolls. With paging on, reaching
        // page_len lines waits for a key before that scroll.
        if (ui().console.row < ui().console.bottom) {
            ++ui().console.row;
            ++ui().console.line_count;
        } else {
            if (ui().console.page_len > 0 && ++ui().console.line_count >= ui().console.page_len) {
                ui().console.line_count = 0;
                bios_key();
            }
            bios_scroll_up();
        }
        break;
    case 13: ui().console.col = ui().console.left; break;
    default: plain_char(ch); return;
    }
    bios_cursor(ui().console.row, ui().console.col);
}

void console_write(const char* data, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) console_char(std::uint8_t(data[i]));
}

void console_pty_output(const char* bytes, std::size_t n, void*) { console_write(bytes, n); }

bool console_dos_call(int function, int dl, int handle, const char* data, int count, int* ax) {
    switch (function) {
    // Function 02h writes the character in DL.
    case 0x02: console_char(dl); return true;
    case 0x06:
        // Function 06h with DL FFh is a console input request, so it is left to the previous
        // handler.
        if ((dl & 0xFF) == 0xFF) return false;  // console input goes on
        console_char(dl);
        return true;
    case 0x09:
        // Function 09h writes up to the '$'. A null data pointer writes nothing.
        for (const char* p = data; p && *p != '$'; ++p) console_char(std::uint8_t(*p));
        return true;
    case 0x40:
        // Writes to other handles, such as files, go on to the previous handler.
        if (handle != 1 && handle != 2) return false;
        console_write(data, count > 0 ? std::size_t(count) : 0);
        // AX reports the bytes written; a negative count reports 0.
        if (ax) *ax = count > 0 ? count : 0;
        return true;
    default: return false;
    }
}

void console_output(int ch) { console_char(ch); }

}  // namespace velm
