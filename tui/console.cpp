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
    r.ax = 0x0601;
    r.bx = std::uint16_t((ui().console.attr & 0xFF) << 8);
    r.cx = std::uint16_t((ui().console.top << 8) | ui().console.left);
    r.dx = std::uint16_t((ui().console.bottom << 8) | ui().console.right);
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
    const console_state& con = ui().console;
    if (crow >= con.top && crow <= con.bottom && ccol >= con.left && ccol <= con.right) {
        ui().console.row = crow;
        ui().console.col = ccol;
    }
    bios_cursor(ui().console.row, ui().console.col);
    pc::regs w;
    w.ax = std::uint16_t(0x0900 | (ch & 0xFF));
    w.bx = std::uint16_t(ui().console.attr & 0xFF);
    w.cx = 1;
    pc::int10(w);
    if (++ui().console.col > ui().console.right) {
        ui().console.col = ui().console.left;
        if (++ui().console.row > ui().console.bottom) {
            bios_scroll_up();
            ui().console.row = ui().console.bottom;
        }
    }
    bios_cursor(ui().console.row, ui().console.col);
}
}  // namespace

void console_set_paging(int lines) {
    ui().console.line_count = 0;
    ui().console.page_len = lines;
    ui().console.chained = true;
}

void console_char(int ch) {
    ch &= 0xFF;
    switch (ch) {
    case 7: return;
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
        int n = 8 - (ui().console.col - ui().console.left) % 8;
        for (int i = 0; i < n; ++i) plain_char(' ');
        return;
    }
    case 10:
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
