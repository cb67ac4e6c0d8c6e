// A small program on the emulated PC, for looking at the terminal renderer
// by eye and for the tmux test: a framed screen drawn through the video BIOS
// and video memory, and a line that shows each key word as the BIOS gives it.
// Esc twice in a row ends it.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "platform/video.h"

namespace {

using namespace velm;

int g_ctrl_c = 0;

// The program's own keyboard hook: Ctrl-C never reaches the queue.
bool count_ctrl_c(std::uint8_t scan, std::uint8_t shift) {
    if (scan == kbd::scan_c && (shift & kbd::ctrl)) {
        ++g_ctrl_c;
        return true;
    }
    return false;
}

void bios(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    int10(r);
}

// Direct video memory write of a text.
void put(int row, int col, std::uint8_t attr, const char* text) {
    for (int i = 0; text[i] && col + i < 80; ++i) {
        far_ptr p = video_base() + static_cast<far_ptr>(row * 160 + (col + i) * 2);
        poke8(p, static_cast<std::uint8_t>(text[i]));
        poke8(p + 1, attr);
    }
}

// Through the BIOS, one character at a time as a screen reader would see it.
void put_bios(int row, int col, std::uint8_t attr, const unsigned char* text, int n) {
    for (int i = 0; i < n; ++i) {
        bios(0x0200, 0, 0, static_cast<std::uint16_t>((row << 8) | (col + i)));
        bios(static_cast<std::uint16_t>(0x0900 | text[i]), attr, 1);
    }
}

void frame(int top, int left, int bottom, int right, std::uint8_t attr) {
    auto cell = [&](int r, int c, std::uint8_t ch) {
        far_ptr p = video_base() + static_cast<far_ptr>(r * 160 + c * 2);
        poke8(p, ch);
        poke8(p + 1, attr);
    };
    cell(top, left, 213);
    cell(top, right, 184);
    cell(bottom, left, 212);
    cell(bottom, right, 190);
    for (int c = left + 1; c < right; ++c) cell(top, c, 205), cell(bottom, c, 205);
    for (int r = top + 1; r < bottom; ++r) cell(r, left, 179), cell(r, right, 179);
}

void draw() {
    bios(0x0600, 0x1F00, 0x0000, 0x184F);  // clear to white on blue
    frame(0, 0, 24, 79, 0x1E);
    put(0, 30, 0x1E, "[ VELM platform demo ]");
    static const unsigned char glyphs[] = {'B', 'o', 'x', ':', ' ', 218, 196, 191, ' ', 'S', 'h', 'a', 'd', 'e', ':', ' ',
                                           176, 177, 178, ' ', 'C', 'h', 'e', 'c', 'k', ':', ' ', 251, ' ', 'u', 'm', 'l',
                                           'a', 'u', 't', ':', ' ', 129};
    put_bios(2, 3, 0x1F, glyphs, static_cast<int>(sizeof glyphs));
    for (int c = 0; c < 16; ++c) {
        char sample[5];
        std::snprintf(sample, sizeof sample, " %X ", c);
        put(4, 3 + c * 3, static_cast<std::uint8_t>(c << 4 | (c < 8 ? 0x0F : 0x00)), sample);
    }
    put(6, 3, 0x1F, "Press keys: each BIOS key word is shown below. Esc twice ends.");
    put(23, 3, 0x17, "Ctrl-C goes to the program's keyboard hook.");
}

void show_key(std::uint16_t word, std::uint8_t shift) {
    char line[77];
    std::uint8_t ch = word & 0xFF;
    std::snprintf(line, sizeof line, "Key word: %04X  char %02X  shift %02X          ", word, ch, shift);
    put(8, 3, 0x1F, line);
    std::snprintf(line, sizeof line, "Ctrl-C seen by the hook: %d   ", g_ctrl_c);
    put(10, 3, 0x1F, line);
}

// Polls the driver as a program's key wait does; counts the polls that
// found the left button down, so a click is seen even when it was short.
int g_left_seen = 0;
bool g_left_was_down = false;
void show_mouse() {
    regs r;
    r.ax = 0x0003;
    int33(r);
    const bool down = (r.bx & 1) != 0;
    if (down && !g_left_was_down) ++g_left_seen;
    g_left_was_down = down;
    char line[77];
    std::snprintf(line, sizeof line, "Mouse: row %2d column %2d buttons %d  left clicks seen %d   ", r.dx / 8,
                  r.cx / 8, r.bx, g_left_seen);
    put(12, 3, 0x1F, line);
}

}  // namespace

int main() {
    if (platform_reset(platform_config_from_env()) != 0) {
        std::fprintf(stderr, "platform_demo: the memory settings do not fit\n");
        return 1;
    }
    std::string why;
    if (platform_open_terminal(&why) != 0) {
        std::fprintf(stderr, "platform_demo: %s\n", why.c_str());
        return 1;
    }
    set_key_hook(count_ctrl_c);
    draw();
    show_key(0, 0);
    bios(0x0200, 0, 0, 0x0803);
    bool have_mouse = mouse_installed();
    if (have_mouse) {
        regs r;
        r.ax = 0x0000;
        int33(r);
        r.ax = 0x0001;
        int33(r);
        show_mouse();
    }
    int escapes = 0;
    int last_ctrl_c = 0;
    while (escapes < 2) {
        regs k;
        k.ax = 0x0100;
        int16(k);
        if (k.zf) {
            if (have_mouse) show_mouse();
            if (g_ctrl_c != last_ctrl_c) {
                last_ctrl_c = g_ctrl_c;
                show_key(0x2E03, kbd::ctrl);
            }
            continue;
        }
        k.ax = 0x1000;
        int16(k);
        regs s;
        s.ax = 0x0200;
        int16(s);
        show_key(k.ax, s.al());
        escapes = k.ax == 0x011B ? escapes + 1 : 0;
    }
    platform_close_terminal();
    std::printf("demo done\n");
    return 0;
}
