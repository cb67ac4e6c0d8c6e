/*
 * Drives the library on the headless PC for screen tests. Keys go into the emulated keyboard
 * queue, and the screen is read straight from video memory at the video segment, 160 bytes per
 * row, each cell a character byte followed by an attribute byte. Scripts hook
 * ui().input.time_slice, which the library calls while it idles waiting for input. first_wait runs
 * once and unhooks itself, while run_step feeds one mouse step per idle pass until its list runs
 * out. File-level statics hold the shift state and the pending script, so a new script replaces
 * the one before it.
 */
#include "tui_fixture.h"

#include "tui/boxes.h"
#include "tui/console.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/mouse_zones.h"
#include "tui/pc.h"
#include "tui/screen.h"

#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/platform.h"
#include "tui/ui_state.h"

namespace velm::test {

namespace {
// Sent with every key word, so each queued key carries the shift state the test set.
std::uint8_t held_shift = 0;  // what the test holds down, not what the last key had
std::function<void()> wait_action;
std::vector<int> wait_keys;

void first_wait() {
    // Unhooked first, so the look and the keys run only at the first wait.
    ui().input.time_slice = nullptr;
    if (wait_action) wait_action();
    for (int k : wait_keys) press_key(k);
}
}  // namespace

void reset_screen() {
    platform_reset();
    held_shift = 0;
    ui_reset();
    video_detect();
}

std::string row_text(int r) { return row_text(r, 0, 79); }

std::string row_text(int r, int from, int to) {
    std::string s;
    // The character of row r, column c sits at r * 160 + c * 2. For row 1, column 2 that is offset
    // 164, with its attribute at 165.
    const std::uint8_t* p = mem_ptr(ui().screen.st.video_seg, 0, 0x8000);
    for (int c = from; c <= to; ++c) s += char(p[r * 160 + c * 2]);
    return s;
}

int attr_at(int r, int c) { return mem_ptr(ui().screen.st.video_seg, 0, 0x8000)[r * 160 + c * 2 + 1]; }

bool attrs_are(int r, int from, int to, int attr) {
    for (int c = from; c <= to; ++c)
        if (attr_at(r, c) != attr) return false;
    return true;
}

void press(std::uint16_t word) { keyboard_push(word, held_shift); }

namespace {
// Scan codes of the main keys, for key words that look like a real keyboard's.
std::uint8_t scan_of(char c) {
    // The scan code is the start of the key's row plus the key's position in that row. For
    // example, 'W' is lowered to 'w', position 1 in row 1, giving 0x10 + 1 = 0x11. A character
    // found in no row and in none of the cases below gives 0.
    static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
    static const int starts[] = {0x02, 0x10, 0x1E, 0x2C};
    char l = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; rows[i][j]; ++j)
            if (rows[i][j] == l) return std::uint8_t(starts[i] + j);
    if (c == ' ') return 0x39;
    if (c == 13) return 0x1C;
    if (c == 27) return 0x01;
    if (c == 8) return 0x0E;
    if (c == 9) return 0x0F;
    return 0;
}
}  // namespace

// The key word puts the scan code in the high byte and the character in the low byte.
void press_char(char c) { press(std::uint16_t((scan_of(c) << 8) | std::uint8_t(c))); }

void press_text(const std::string& s) {
    for (char c : s) press_char(c);
}

void press_key(int code) {
    // Codes from 256 up are keys with no character: the low byte is 0 and the high byte is code -
    // 256. For example, 300 gives the word 0x2C00.
    if (code >= 256) press(std::uint16_t((code - 256) << 8));
    else press_char(char(code));
}

void set_shift(std::uint8_t flags) {
    held_shift = flags;
    keyboard_set_shift(flags);
}
void press_ctrl_break() { keyboard_ctrl_break(); }

bool keys_left() { return key_waiting(); }

void on_first_wait(std::function<void()> at_wait, std::vector<int> then) {
    wait_action = std::move(at_wait);
    wait_keys = std::move(then);
    ui().input.time_slice = first_wait;
}

void script(std::vector<int> keys, void (*look)(), std::vector<int> after) {
    // Static, so the captureless lambda below can reach it. Each call to script overwrites it.
    static void (*at)();
    at = look;
    for (int k : keys) press_key(k);
    std::vector<int> none;
    on_first_wait([] { if (at) at(); }, std::move(after));
}

void mouse_on(int buttons) {
    mouse_config cfg;
    cfg.setting = mouse_setting::on;
    cfg.buttons = buttons;
    velm::mouse_reset(cfg, false);
    velm::mouse_reset(ui().input_rec, 0);
    mouse_set_range();
    // The help line goes on the last row and the function key line on the row above it, as
    // start-up sets them.
    ui().input.mouse_help_row = ui().screen.st.rows - 1;
    ui().input.fkey_row = ui().screen.st.rows - 2;
}

mouse_step click(int row, int col, std::uint8_t buttons) { return {mouse_step::down, row, col, buttons}; }
mouse_step release() { return {mouse_step::up, 0, 0, 0}; }
mouse_step typed(int key) { return {mouse_step::key, key, 0, 0}; }

namespace {
std::vector<mouse_step> steps;
std::size_t next_step = 0;
int at_row = 0, at_col = 0;
void run_step() {
    // Once every step has been fed, the hook is removed, so later idle passes feed nothing.
    if (next_step >= steps.size()) {
        ui().input.time_slice = nullptr;
        return;
    }
    const mouse_step& s = steps[next_step++];
    if (s.what == mouse_step::down) {
        at_row = s.row, at_col = s.col;
        mouse_feed(s.row, s.col, s.buttons);
    } else if (s.what == mouse_step::up) {
        // An up step carries no position, so the release happens where the last press was.
        mouse_feed(at_row, at_col, 0);
    } else {
        // Key steps keep their key code in the row field.
        press_key(s.row);
    }
}
}  // namespace

void mouse_script(std::vector<mouse_step> s) {
    steps = std::move(s);
    next_step = 0;
    ui().input.time_slice = run_step;
}

std::vector<std::uint8_t> snapshot() {
    const std::uint8_t* p = mem_ptr(ui().screen.st.video_seg, 0, 0x8000);
    // Only the visible rows are copied: rows * 160 bytes, characters and attributes.
    return std::vector<std::uint8_t>(p, p + ui().screen.st.rows * 160);
}

void fill_pattern() {
    for (int r = 0; r < ui().screen.st.rows; ++r)
        for (int c = 0; c < 80; ++c) put_char(r, c, (r * 7 + c) % 0x7F + 1, 'a' + (r + c) % 26);
}

}  // namespace velm::test
