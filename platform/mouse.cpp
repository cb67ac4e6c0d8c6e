/*
 * Emulates an INT 33h mouse driver on a text screen, with every character cell 8 by 8 pixels.
 * mouse_reset decides whether a driver is present and points the INT 33h vector at it or clears
 * it. mouse_feed turns the terminal's reports into a position and press and release counts in the
 * shared g_mouse, and int33 answers the program's calls from that same state. mouse_pointer tells
 * the display where the pointer is and whether to draw it. While no driver is installed,
 * mouse_feed and int33 do nothing.
 */
#include "platform/mouse.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/memory.h"
#include "platform/video.h"

namespace velm {

namespace {

mouse_state g_mouse;
constexpr std::uint16_t k_mouse_driver_seg = 0x06A0;

// Button 0 is bit 0, button 1 bit 1, and any other number bit 2.
int bit_of(int button) { return button == 0 ? 1 : button == 1 ? 2 : 4; }

void clamp_position() {
    // std::clamp needs min not above max; function 07h/08h keeps that by swapping reversed bounds.
    g_mouse.x = std::clamp(g_mouse.x, g_mouse.min_x, g_mouse.max_x);
    g_mouse.y = std::clamp(g_mouse.y, g_mouse.min_y, g_mouse.max_y);
}

// Driver reset: pointer hidden in the middle of the screen, full ranges.
void reset_driver() {
    // The pointer is drawn only while show_count is 0 or more, so -1 keeps it hidden.
    g_mouse.show_count = -1;
    g_mouse.min_x = 0;
    // On 80 columns and 25 rows: x 0..639 starting at 320, y 0..199 starting at 96.
    g_mouse.max_x = video_columns() * 8 - 1;
    g_mouse.min_y = 0;
    g_mouse.max_y = video_rows() * 8 - 1;
    g_mouse.x = (video_columns() / 2) * 8;
    g_mouse.y = (video_rows() / 2) * 8;
    for (int b = 0; b < 3; ++b) {
        g_mouse.press_count[b] = g_mouse.release_count[b] = 0;
    }
    g_mouse.mickey_x = 8;
    g_mouse.mickey_y = 16;
}

}  // namespace

mouse_state& mouse() { return g_mouse; }

mouse_config mouse_config_from_env() {
    mouse_config cfg;
    if (const char* v = std::getenv("VELM_MOUSE")) {
        std::string_view s(v);
        // "3" also selects three buttons; any other value keeps the default.
        if (s == "off" || s == "no" || s == "0") cfg.setting = mouse_setting::off;
        else if (s == "on" || s == "yes" || s == "2") cfg.setting = mouse_setting::on;
        else if (s == "3") cfg.setting = mouse_setting::on, cfg.buttons = 3;
        else if (s == "auto") cfg.setting = mouse_setting::automatic;
    }
    return cfg;
}

void mouse_reset(const mouse_config& cfg, bool terminal_reports) {
    // Counters and positions from a previous run are cleared before the new settings are applied.
    g_mouse = mouse_state{};
    g_mouse.cfg = cfg;
    g_mouse.installed = cfg.setting == mouse_setting::on ||
                        (cfg.setting == mouse_setting::automatic && terminal_reports);
    std::uint32_t vec = 0;
    if (g_mouse.installed) {
        // A far jump byte at 06A0:0000 makes the vector look like a driver to mouse_installed,
        // which treats an IRET (CFh) target as absent.
        poke8(far_addr(k_mouse_driver_seg, 0), 0xEA);  // the driver's entry, not an IRET
        vec = std::uint32_t{k_mouse_driver_seg} << 16;
    }
    // The INT 33h vector is the doubleword at 0000:00CCh; it stays 0 when no driver is installed.
    poke32(far_addr(0, 0x33 * 4), vec);
    reset_driver();
}

bool mouse_installed() {
    // Reads the vector rather than g_mouse.installed, so it answers as a program probing the
    // vector would.
    std::uint32_t v = peek32(far_addr(0, 0x33 * 4));
    if (v == 0) return false;
    return peek8(far_addr(static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v))) != 0xCF;
}

void mouse_feed(int row, int col, std::uint8_t buttons) {
    if (!g_mouse.installed) return;
    // Cells become pixels: row 3, column 10 gives y 24, x 80.
    g_mouse.x = col * 8;
    g_mouse.y = row * 8;
    clamp_position();
    for (int b = 0; b < 3; ++b) {
        const int bit = bit_of(b);
        // Presses and releases are counted on the change of a bit against the previous report, and
        // the position at that moment is kept.
        const bool was = g_mouse.buttons & bit, now = buttons & bit;
        if (now && !was) {
            ++g_mouse.press_count[b];
            g_mouse.press_x[b] = g_mouse.x;
            g_mouse.press_y[b] = g_mouse.y;
        } else if (!now && was) {
            ++g_mouse.release_count[b];
            g_mouse.release_x[b] = g_mouse.x;
            g_mouse.release_y[b] = g_mouse.y;
        }
    }
    g_mouse.buttons = buttons & (g_mouse.cfg.buttons == 3 ? 7 : 3);
}

bool mouse_pointer(int* row, int* col) {
    *row = g_mouse.y / 8;
    *col = g_mouse.x / 8;
    return g_mouse.installed && g_mouse.show_count >= 0;
}

void int33(regs& r) {
    if (!g_mouse.installed) return;  // no driver: nothing answers
    switch (r.ax) {
    case 0x00:
    case 0x21:
        reset_driver();
        g_mouse.in_use = true;
        // FFFFh in AX tells the program a driver is present, and BX gives the button count.
        r.ax = 0xFFFF;
        r.bx = static_cast<std::uint16_t>(g_mouse.cfg.buttons);
        break;
    case 0x01:
        // Show counts up only to 0, while hide counts down without limit: after two hides from
        // shown, two shows are needed.
        if (g_mouse.show_count < 0) ++g_mouse.show_count;
        break;
    case 0x02: --g_mouse.show_count; break;
    case 0x03:
        r.bx = g_mouse.buttons;
        r.cx = static_cast<std::uint16_t>(g_mouse.x);
        r.dx = static_cast<std::uint16_t>(g_mouse.y);
        break;
    case 0x04:
        g_mouse.x = static_cast<std::int16_t>(r.cx);
        g_mouse.y = static_cast<std::int16_t>(r.dx);
        clamp_position();
        break;
    case 0x05:
    case 0x06: {
        // BX above 2 is treated as button 2; reading a count clears it.
        int b = std::min<int>(r.bx, 2);
        bool press = r.ax == 0x05;
        r.ax = g_mouse.buttons;
        std::uint16_t& count = press ? g_mouse.press_count[b] : g_mouse.release_count[b];
        r.bx = count;
        count = 0;
        r.cx = static_cast<std::uint16_t>(press ? g_mouse.press_x[b] : g_mouse.release_x[b]);
        r.dx = static_cast<std::uint16_t>(press ? g_mouse.press_y[b] : g_mouse.release_y[b]);
        break;
    }
    case 0x07:
    case 0x08: {
        // Bounds are read as signed and swapped when reversed, and the position is pulled into the
        // new range.
        int lo = static_cast<std::int16_t>(r.cx), hi = static_cast<std::int16_t>(r.dx);
        if (lo > hi) std::swap(lo, hi);
        if (r.ax == 0x07) g_mouse.min_x = lo, g_mouse.max_x = hi;
        else g_mouse.min_y = lo, g_mouse.max_y = hi;
        clamp_position();
        break;
    }
    case 0x0F:
        // A ratio of 0 is ignored and the previous one kept.
        if (r.cx) g_mouse.mickey_x = r.cx;
        if (r.dx) g_mouse.mickey_y = r.dx;
        break;
    case 0x1A:
        // Sensitivity is only kept here so that 1Bh can return it.
        g_mouse.sens_x = r.bx;
        g_mouse.sens_y = r.cx;
        g_mouse.sens_double = r.dx;
        break;
    case 0x1B:
        r.bx = g_mouse.sens_x;
        r.cx = g_mouse.sens_y;
        r.dx = g_mouse.sens_double;
        break;
    // Other functions leave the registers unchanged.
    default: break;
    }
}

}  // namespace velm
