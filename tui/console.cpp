#include "tui/console.h"

#include "tui/keys.h"
#include "tui/pc.h"
#include "tui/screen.h"

namespace velm {

console_state console;
void console_reset() { console = console_state{}; }

namespace {
// Only the BIOS is used here: this runs inside a child's DOS calls.
void bios_scroll_up() {
    pc::regs r;
    r.ax = 0x0601;
    r.bx = std::uint16_t((console.attr & 0xFF) << 8);
    r.cx = std::uint16_t((console.top << 8) | console.left);
    r.dx = std::uint16_t((console.bottom << 8) | console.right);
    pc::int10(r);
}

void bios_cursor(int row, int col) {
    pc::regs r;
    r.ax = 0x0200;
    r.dx = std::uint16_t((row << 8) | (col & 0xFF));
    pc::int10(r);
}

void plain_char(int ch) {
    pc::regs r;
    r.ax = 0x0300;
    pc::int10(r);
    int crow = r.dh(), ccol = r.dl();
    if (crow >= console.top && crow <= console.bottom && ccol >= console.left && ccol <= console.right) {
        console.row = crow;
        console.col = ccol;
    }
    bios_cursor(console.row, console.col);
    pc::regs w;
    w.ax = std::uint16_t(0x0900 | (ch & 0xFF));
    w.bx = std::uint16_t(console.attr & 0xFF);
    w.cx = 1;
    pc::int10(w);
    if (++console.col > console.right) {
        console.col = console.left;
        if (++console.row > console.bottom) {
            bios_scroll_up();
            console.row = console.bottom;
        }
    }
    bios_cursor(console.row, console.col);
}
}  // namespace

void console_set_paging(int lines) {
    console.line_count = 0;
    console.page_len = lines;
    console.chained = true;
}

void console_char(int ch) {
    ch &= 0xFF;
    switch (ch) {
    case 7: return;
    case 8:
        if (console.col > console.left) {
            --console.col;
            bios_cursor(console.row, console.col);
            pc::regs w;
            w.ax = 0x0920;
            w.bx = std::uint16_t(console.attr & 0xFF);
            w.cx = 1;
            pc::int10(w);
        }
        break;
    case 9: {
        int n = 8 - (console.col - console.left) % 8;
        for (int i = 0; i < n; ++i) plain_char(' ');
        return;
    }
    case 10:
        if (console.row < console.bottom) {
            ++console.row;
            ++console.line_count;
        } else {
            if (console.page_len > 0 && ++console.line_count >= console.page_len) {
                console.line_count = 0;
                bios_key();
            }
            bios_scroll_up();
        }
        break;
    case 13: console.col = console.left; break;
    default: plain_char(ch); return;
    }
    bios_cursor(console.row, console.col);
}

void console_write(const char* data, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) console_char(std::uint8_t(data[i]));
}

void console_pty_output(const char* bytes, std::size_t n, void*) { console_write(bytes, n); }

bool console_dos_call(int function, int dl, int handle, const char* data, int count, int* ax) {
    switch (function) {
    case 0x02: console_char(dl); return true;
    case 0x06:
        if ((dl & 0xFF) == 0xFF) return false;  // console input goes on
        console_char(dl);
        return true;
    case 0x09:
        for (const char* p = data; p && *p != '$'; ++p) console_char(std::uint8_t(*p));
        return true;
    case 0x40:
        if (handle != 1 && handle != 2) return false;
        console_write(data, count > 0 ? std::size_t(count) : 0);
        if (ax) *ax = count > 0 ? count : 0;
        return true;
    default: return false;
    }
}

void console_output(int ch) { console_char(ch); }

}  // namespace velm
