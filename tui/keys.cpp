/*
 * Reads the keyboard through BIOS INT 16h and turns each key word into one int: the character for
 * an ASCII key, or 256 plus the scan code for an extended key. get_key is the main entry. While it
 * waits it polls the mouse, the shift-state watcher, the time-slice callback and the break flag.
 * It then calls read_key, which applies macros, the speech review key, shift-aware letter case and
 * the help key. Callbacks held in ui().input and in the input_record let the rest of the program
 * run during waits. A stack of pushed keys with repeat counts, tones, the function-key line
 * highlighter and a screen clock share the same shift and key helpers.
 */
#include "tui/keys.h"

#include "base/timetext.h"
#include "tui/hooks.h"
#include "tui/mouse_zones.h"
#include "tui/pc.h"
#include "tui/screen.h"
#include "tui/ui_state.h"

namespace velm {

namespace {
constexpr std::uint8_t shift_right = 0x01, shift_left = 0x02, shift_ctrl = 0x04, shift_alt = 0x08,
                       shift_caps = 0x40;

// INT 16h function 02h returns the shift flags in AL.
std::uint16_t shift_flags() {
    pc::regs r;
    r.ax = 0x0200;
    pc::int16(r);
    return r.al();
}

bool macro_due() { return ui().input.macro.due && ui().input.macro.due(); }
}  // namespace

// Function 01h only looks: ZF is set when no key waits, and the key stays queued.
bool key_waiting() {
    pc::regs r;
    r.ax = 0x0100;
    pc::int16(r);
    return !r.zf;
}

int peek_bios_key() {
    pc::regs r;
    r.ax = 0x0100;
    pc::int16(r);
    // Returns the waiting key word without removing it, or -1 when none waits.
    return r.zf ? -1 : int(r.ax);
}

void flush_keys() { pc::flush_bios_keys(); }

int bios_word_key(int word) {
    constexpr int enter_scan = 0x1C;
    int ch = word & 0xFF, scan = (word >> 8) & 0xFF;
    // A zero character marks an extended key: F1, scan code 3Bh, becomes 256+59 = 315.
    if (ch == 0) return 256 + scan;
    // Ctrl-Enter arrives as a line feed with Enter's scan code and is reported as key_ctrl_enter,
    // not as character 10.
    if (scan == enter_scan && ch == '\n') return key_ctrl_enter;
    return ch;
}

void tone(unsigned hz, int centis) {
    pc::sound(hz);
    delay_centis(centis);
    pc::sound(0);
}

int bios_key() {
    // Waits with time_slice running, then function 00h removes the key.
    while (!key_waiting())
        if (ui().input.time_slice) ui().input.time_slice();
    pc::regs r;
    r.ax = 0x0000;
    pc::int16(r);
    return r.ax;
}

// ---- the pushed-key stack ----

void push_keys(int key, int count) {
    // The stack holds 9 entries; pushes beyond that, or with a count of 0 or less, are ignored.
    if (count <= 0 || ui().input.depth >= 9) return;
    ui().input.stack[ui().input.depth++] = pushed_key{std::int16_t(key), std::uint8_t(count)};
}

bool pending_key() { return ui().input.depth > 0; }

int pop_key() {
    if (ui().input.depth == 0) return 0;
    pushed_key& top = ui().input.stack[ui().input.depth - 1];
    int key = top.key;
    // The top entry is returned count times before it is popped: push_keys(k, 3) yields k on three
    // pop_key calls.
    if (--top.count == 0) --ui().input.depth;
    return key;
}

// ---- reading ----

void speech_beeps(bool rising) {
    // Rising plays 500 Hz then 1000 Hz, and falling the reverse, each for a tenth of a second.
    pc::sound(rising ? 500 : 1000);
    delay_centis(10);
    pc::sound(rising ? 1000 : 500);
    delay_centis(10);
    pc::sound(0);
}

int read_key(int mode) {
    for (;;) {
        while (!key_waiting() && !macro_due()) {
            if (ui().input.idle2) ui().input.idle2();
            if (ui().input.time_slice) ui().input.time_slice();
        }
        // A macro key that is due comes before the keyboard, except in raw mode.
        if (mode != key_mode_raw && macro_due() && ui().input.macro.next) return ui().input.macro.next();
        int word = bios_key();
        int ch = word & 0xFF, scan = word >> 8;
        // In sfi mode the backquote opens cursor review and is swallowed; after review the wait
        // starts again.
        if (ui().screen.sfi && ch == '`') {
            speech_beeps(true);
            review_cursor();
            continue;
        }
        int key = bios_word_key(word);
        if (ch != 0 && key != key_ctrl_enter) {
            std::uint16_t sh = shift_flags();
            // Ctrl+Space, scan code 39h, becomes its own key instead of a blank.
            if ((sh & shift_ctrl) && scan == 0x39) {
                key = key_ctrl_space;
            } else {
                bool shifted = (sh & (shift_left | shift_right)) != 0;
                bool caps = (sh & shift_caps) != 0;
                // A letter is upper case when exactly one of Shift and Caps Lock is on, so Shift
                // with Caps Lock gives 'a'.
                bool upper = shifted != caps;
                if (ch >= 'a' && ch <= 'z' && upper) ch -= 32;
                else if (ch >= 'A' && ch <= 'Z' && !upper) ch += 32;
                key = ch;
            }
        }
        // The macro recorder may replace the key; a result below 1 is dropped by the check further
        // down.
        if (mode != key_mode_raw && ui().input.macro.record) key = ui().input.macro.record(key);
        // help_running keeps the help key from starting help again while help is open. The read
        // returns -1.
        if (!ui().input.help_running && ui().input.help_callback && key == ui().input.help_key) {
            ui().input.help_running = true;
            ui().input.help_callback(0, 0);
            ui().input.help_running = false;
            return -1;
        }
        if (key < 1) {
            // Inside get_key, reading is set and -1 goes back to it, so it redraws and waits
            // again; other callers simply read on.
            if (ui().input.reading) return -1;
            continue;
        }
        return key;
    }
}

int get_key(input_record& rec, int mode) {
    for (;;) {
        if (rec.mouse_present) draw_mouse_help_line();
        if (!ui().input.started) {
            // The stopwatch starts on the first key request only.
            stopwatch(1);
            ui().input.started = true;
        }
        if (!rec.mouse_present) {
            while (!key_waiting() && !macro_due()) {
                shift_watch(rec, 0);
                if (ui().input.time_slice) ui().input.time_slice();
                if (ui().input.break_flag) break_dialog();
            }
        } else {
            mouse_pointer_on(rec);
            while (!key_waiting() && !macro_due()) {
                if (ui().input.break_flag) break_dialog();
                mouse_read(rec);
                // Buttons outside button_mask are ignored. A press that mouse_to_key maps to a key
                // returns that key at once; other presses keep polling.
                rec.button_state &= ui().input.button_mask;
                if (rec.button_state) {
                    int k = mouse_to_key(rec);
                    if (k) {
                        mouse_pointer_off(rec);
                        return k;
                    }
                } else {
                    shift_watch(rec, 0);
                    if (ui().input.time_slice) ui().input.time_slice();
                }
            }
        }
        // The shift state is recorded here, so shift_watch redraws the key line only for a later
        // change.
        ui().input.last_shift = shift_flags();
        ui().input.reading = true;
        mouse_pointer_off(rec);
        int key = read_key(mode);
        ui().input.reading = false;
        // A -1 from read_key (help shown or key dropped) starts the wait over.
        if (key >= 0) return key;
    }
}

// Waits for a key in allowed and stores it upper-cased: allowed "YN" accepts y, Y, n or N.
// Extended keys, which have a zero character, are skipped.
void wait_key_in(char* out, const char* allowed) {
    for (;;) {
        int ch = bios_key() & 0xFF;
        int up = (ch >= 'a' && ch <= 'z') ? ch - 32 : ch;
        if (up == 0) continue;
        for (const char* a = allowed; a && *a; ++a)
            if (std::uint8_t(*a) == up) {
                *out = char(up);
                return;
            }
    }
}

// ---- function key line ----

void shift_watch(input_record& rec, int force) {
    // The key line is redrawn when refresh is set, when the shift state changed, or when forced.
    if (rec.idle) rec.idle();
    bool changed = false;
    if (rec.refresh) {
        rec.refresh = 0;
        changed = true;
    }
    std::uint16_t sh = shift_flags();
    if (sh != ui().input.last_shift) changed = true;
    if (!changed && !force) return;
    mouse_pointer_off(rec);
    ui().input.last_shift = sh;
    // Ctrl takes precedence over Alt, Alt over Shift, and Shift over no shift.
    if ((sh & shift_ctrl) && rec.ctrl_keys) rec.ctrl_keys();
    else if ((sh & shift_alt) && rec.alt_keys) rec.alt_keys();
    else if ((sh & (shift_left | shift_right)) && rec.shift_keys) rec.shift_keys();
    else if (rec.plain_keys) rec.plain_keys();
    mouse_pointer_on(rec);
}

// Scans the row right to left, and each '=' starts highlighting the key name before it up to a
// blank, '(' or '[': in "F1=Help" the cells "F1" are highlighted, not the '='.
void highlight_key_names(int row) {
    bool on = false;
    for (int col = 79; col >= 0; --col) {
        int ch = read_screen_char(row, col);
        if (on && (ch == ' ' || ch == '(' || ch == '[')) on = false;
        else if (!on && ch == '=') on = true;
        else if (on && ch != '=') set_attr_cell(row, col, ui().screen.colours.highlight_func_attr);
    }
}

void review_cursor() {
    int home_row, home_col;
    cursor_get(&home_row, &home_col);
    int row = home_row, col = home_col;
    int last = ui().screen.st.rows - 1;
    for (;;) {
        int word = bios_key();
        // Decodes the key word as bios_word_key does, without the Ctrl-Enter case.
        int key = (word & 0xFF) ? (word & 0xFF) : 256 + (word >> 8);
        switch (key) {
        case '`':
            speech_beeps(false);
            cursor_put(home_row, home_col);
            return;
        case key_home: row = home_row, col = home_col; break;
        case key_up: if (row > 0) --row; break;
        case key_down: if (row < last) ++row; break;
        case key_left: if (col > 0) --col; break;
        case key_right: if (col < 79) ++col; break;
        case key_pgup: row = 0, col = 0; break;
        case key_pgdn: row = last, col = 0; break;
        case key_ctrl_home:
            // Ctrl-Home goes to the row's first character from 21h to 7Ah.
            for (int c = 0; c < 80; ++c) {
                int ch = read_screen_char(row, c);
                if (ch > 0x20 && ch < 0x7B) {
                    col = c;
                    break;
                }
            }
            break;
        default: break;
        }
        cursor_put(row, col);
    }
}

void clock_routine() {
    // In sfi mode the clock is not drawn.
    if (ui().screen.sfi) return;
    std::uint32_t t = clock_centis();  // hundredths since midnight
    // At 100 per second, 360000 hundredths make an hour and 6000 a minute: t = 4860000 gives h 13
    // and m 30, shown as "[01:30pm]".
    int h = static_cast<int>(t / 360000);
    int m = static_cast<int>(t / 6000 % 60);
    const char* half = h < 12 ? "am" : "pm";
    int h12 = h % 12;
    if (h12 == 0) h12 = 12;
    const char text[] = {'[', char('0' + h12 / 10), char('0' + h12 % 10), ':', char('0' + m / 10),
                         char('0' + m % 10), half[0], half[1], ']', '\0'};
    // A program waiting for a key runs this at every poll: the clock is
    // written only when its minute, or what covered it, changed.
    const int attr = ui().screen.colours.highlight_func_attr;
    if (screen_shows(0, 71, attr, text)) return;
    put_text(0, 71, attr, text);
}

}  // namespace velm
