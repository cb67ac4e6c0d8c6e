#include "platform/keyboard.h"

#include "platform/end_signals.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/memory.h"
#include "platform/terminal.h"

namespace velm {

namespace {

// A program polling an empty headless keyboard this many times in a row is
// waiting for a key that will not come.
constexpr std::uint32_t k_starved_polls = 2000;
// Polls that always show the screen; after them, a program that keeps
// polling is shown once a terminal frame.
constexpr std::uint32_t k_eager_polls = 50;
constexpr auto k_frame = std::chrono::milliseconds(10);

struct queued_key {
    std::uint16_t word;
    std::uint8_t modifiers;
};

struct keyboard_state {
    // Keys typed ahead beyond the 15 the BIOS buffer holds; the terminal
    // buffers them on a real line too.
    std::deque<queued_key> backlog;
    std::uint8_t slot_modifiers[16] = {};  // modifiers of each BIOS buffer slot
    std::uint8_t held = 0;       // held modifiers and lock states
    std::uint8_t momentary = 0;  // modifiers of the key last read
    key_hook hook = nullptr;
    break_hook on_break = nullptr;
    starved_hook starved = nullptr;
    std::uint32_t empty_polls = 0;
    std::chrono::steady_clock::time_point shown{};  // the last refresh of a poll
};

keyboard_state g_kbd;

std::uint16_t wrap(std::uint16_t off) {
    off = static_cast<std::uint16_t>(off + 2);
    return off >= bda16(bda::kbd_end) ? bda16(bda::kbd_start) : off;
}
int slot(std::uint16_t off) { return ((off - bda16(bda::kbd_start)) / 2) & 15; }

bool buffer_empty() { return bda16(bda::kbd_head) == bda16(bda::kbd_tail); }

bool buffer_put(std::uint16_t word, std::uint8_t modifiers) {
    std::uint16_t tail = bda16(bda::kbd_tail);
    std::uint16_t next = wrap(tail);
    if (next == bda16(bda::kbd_head)) return false;  // full: the BIOS would beep
    poke16(far_addr(k_bios_data_seg, tail), word);
    g_kbd.slot_modifiers[slot(tail)] = modifiers;
    set_bda16(bda::kbd_tail, next);
    return true;
}

// Moves typed-ahead keys into the BIOS buffer while it has room.
void refill() {
    while (!g_kbd.backlog.empty() && buffer_put(g_kbd.backlog.front().word, g_kbd.backlog.front().modifiers))
        g_kbd.backlog.pop_front();
}

void enqueue(std::uint16_t word, std::uint8_t modifiers) {
    refill();
    if (!g_kbd.backlog.empty() || !buffer_put(word, modifiers)) g_kbd.backlog.push_back({word, modifiers});
}

std::uint16_t buffer_peek(std::uint8_t* modifiers) {
    std::uint16_t head = bda16(bda::kbd_head);
    if (modifiers) *modifiers = g_kbd.slot_modifiers[slot(head)];
    return peek16(far_addr(k_bios_data_seg, head));
}
void buffer_drop() { set_bda16(bda::kbd_head, wrap(bda16(bda::kbd_head))); }

// Keys only the extended functions (10h, 11h) return: F11, F12 and the
// combinations an 84-key keyboard does not have. The classic functions
// skip them, and show the grey-key prefix E0h as 00h.
bool extended_only(std::uint16_t word) { return (word >> 8) > 0x84; }
std::uint16_t classic(std::uint16_t word) {
    if ((word & 0xFF) == 0xE0 && (word >> 8) != 0) return word & 0xFF00;
    return word;
}

void set_shift_byte() {
    std::uint8_t flags = g_kbd.held | g_kbd.momentary;
    set_bda8(bda::shift_flags, flags);
}

// Brings the next key the function may return to the head of the buffer;
// false when none is there.
bool next_key(bool extended) {
    for (;;) {
        refill();
        if (buffer_empty()) return false;
        if (extended || !extended_only(buffer_peek(nullptr))) return true;
        buffer_drop();
    }
}

void starve() {
    end_signal_check();  // a pending end (a hangup: the terminal is gone) ends the program properly
    if (g_kbd.starved) {
        g_kbd.starved();
        if (keyboard_pending()) return;
    }
    std::fprintf(stderr,
                 "velm: the program waits for a key, and no terminal or test will give one\n");
    std::fflush(stderr);
    std::abort();
}

// Waits until a key the function may return is at the head of the buffer.
void wait_key(bool extended) {
    bool refreshed = false;
    while (!next_key(extended)) {
        if (!refreshed) {
            terminal_refresh();
            refreshed = true;
        }
        end_signal_check();
        if (!terminal_poll(100) && !terminal_interactive() && !next_key(extended)) starve();
    }
}

bool is_letter_scan(std::uint8_t s) {
    return (s >= 0x10 && s <= 0x19) || (s >= 0x1E && s <= 0x26) || (s >= 0x2C && s <= 0x32);
}

}  // namespace

key_hook set_key_hook(key_hook h) {
    key_hook old = g_kbd.hook;
    g_kbd.hook = h;
    return old;
}
break_hook set_break_hook(break_hook h) {
    break_hook old = g_kbd.on_break;
    g_kbd.on_break = h;
    return old;
}
starved_hook set_starved_hook(starved_hook h) {
    starved_hook old = g_kbd.starved;
    g_kbd.starved = h;
    return old;
}

void keyboard_reset() {
    g_kbd = keyboard_state{};
    set_bda16(bda::kbd_start, bda::kbd_buffer);
    set_bda16(bda::kbd_end, bda::kbd_buffer + 32);
    set_bda16(bda::kbd_head, bda::kbd_buffer);
    set_bda16(bda::kbd_tail, bda::kbd_buffer);
    set_bda8(bda::shift_flags, 0);
    set_bda8(bda::shift_flags2, 0);
}

std::uint8_t key_word_modifiers(std::uint16_t word) {
    const std::uint8_t ch = word & 0xFF;
    const std::uint8_t sc = word >> 8;
    if (ch == 0 || ch == 0xE0) {
        if (sc == 0x0F || (sc >= 0x54 && sc <= 0x5D) || sc == 0x87 || sc == 0x88) return kbd::left_shift;
        if ((sc >= 0x5E && sc <= 0x67) || (sc >= 0x73 && sc <= 0x77) || sc == 0x84 ||
            sc == 0x89 || sc == 0x8A || (sc >= 0x8D && sc <= 0x96) || sc == 0x03)
            return kbd::ctrl;
        if (is_letter_scan(sc) || (sc >= 0x68 && sc <= 0x71) || (sc >= 0x78 && sc <= 0x83) ||
            sc == 0x8B || sc == 0x8C || sc >= 0x97 || sc == 0x01 || sc == 0x0E || sc == 0x1C ||
            sc == 0x1A || sc == 0x1B || sc == 0x27 || sc == 0x28 || sc == 0x29 || sc == 0x2B ||
            (sc >= 0x33 && sc <= 0x35))
            return kbd::alt;
        return 0;
    }
    if (ch < 0x20 && is_letter_scan(sc)) return kbd::ctrl;  // Ctrl-letters keep their scan
    if (word == 0x1C0A || word == 0x0E7F || word == 0x1A1B || word == 0x2B1C || word == 0x1B1D ||
        word == 0x071E || word == 0x0C1F)
        return kbd::ctrl;
    if (ch >= 'A' && ch <= 'Z' && is_letter_scan(sc)) return kbd::left_shift;
    static const char shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    if (std::strchr(shifted, ch) != nullptr) return kbd::left_shift;
    return 0;
}

void keyboard_push(std::uint16_t word) { keyboard_push(word, key_word_modifiers(word)); }

void keyboard_push(std::uint16_t word, std::uint8_t modifiers) {
    modifiers &= kbd::modifiers;
    machine().last_scan = static_cast<std::uint8_t>(word >> 8);
    // The keyboard interrupt runs at the press, with the modifiers down.
    std::uint8_t flags = static_cast<std::uint8_t>(g_kbd.held | modifiers);
    set_bda8(bda::shift_flags, flags);
    bool swallowed = g_kbd.hook && g_kbd.hook(static_cast<std::uint8_t>(word >> 8), flags);
    set_shift_byte();
    g_kbd.empty_polls = 0;
    if (!swallowed) enqueue(word, modifiers);
}

void keyboard_ctrl_break() {
    std::uint8_t flags = static_cast<std::uint8_t>(g_kbd.held | kbd::ctrl);
    set_bda8(bda::shift_flags, flags);
    machine().last_scan = kbd::scan_break;
    bool swallowed = g_kbd.hook && g_kbd.hook(kbd::scan_break, flags);
    set_shift_byte();
    g_kbd.empty_polls = 0;
    if (swallowed) return;
    keyboard_flush();
    enqueue(0x0000, kbd::ctrl);
    if (g_kbd.on_break) g_kbd.on_break();
}

void keyboard_set_shift(std::uint8_t flags) {
    g_kbd.held = flags;
    set_shift_byte();
}

std::uint8_t keyboard_shift() { return static_cast<std::uint8_t>(g_kbd.held | g_kbd.momentary); }

bool keyboard_pending() {
    refill();
    return !buffer_empty();
}

void keyboard_flush() {
    g_kbd.backlog.clear();
    set_bda16(bda::kbd_head, bda16(bda::kbd_tail));
}

void int16(regs& r) {
    const std::uint8_t fn = r.ah();
    const bool extended = (fn & 0x10) != 0;
    switch (fn) {
    case 0x00:
    case 0x10: {
        wait_key(extended);
        std::uint8_t mods = 0;
        std::uint16_t word = buffer_peek(&mods);
        buffer_drop();
        g_kbd.momentary = mods;
        set_shift_byte();
        g_kbd.empty_polls = 0;
        r.ax = extended ? word : classic(word);
        r.zf = false;
        break;
    }
    case 0x01:
    case 0x11: {
        // The program is looking for its next key: the modifiers of the one
        // it read are released by now.
        if (g_kbd.momentary) {
            g_kbd.momentary = 0;
            set_shift_byte();
        }
        bool have = next_key(extended);
        if (!have) {
            // The program may have drawn since it last looked: show it. The
            // renderers draw only when something changed, but even finding
            // that out compares the whole screen: a program that keeps
            // polling is shown once a frame.
            const auto now = std::chrono::steady_clock::now();
            if (g_kbd.empty_polls < k_eager_polls || now - g_kbd.shown >= k_frame) {
                terminal_refresh();
                g_kbd.shown = now;
            }
            // Poll the terminal without waiting at first; a program that
            // keeps polling gets short sleeps so that it does not spin.
            int timeout = g_kbd.empty_polls < k_eager_polls ? 0 : 10;
            end_signal_check();
            terminal_poll(timeout);
            have = next_key(extended);
        }
        if (have) {
            g_kbd.empty_polls = 0;
            std::uint16_t word = buffer_peek(nullptr);
            r.ax = extended ? word : classic(word);
            r.zf = false;
        } else {
            r.zf = true;
            if (++g_kbd.empty_polls >= k_starved_polls && !terminal_interactive()) {
                g_kbd.empty_polls = 0;
                starve();
            }
        }
        break;
    }
    case 0x02:
        r.set_al(keyboard_shift());
        break;
    case 0x12: {
        std::uint8_t s = keyboard_shift();
        r.set_al(s);
        std::uint8_t ext = 0;
        if (s & kbd::ctrl) ext |= 0x01;  // left Ctrl
        if (s & kbd::alt) ext |= 0x02;   // left Alt
        r.set_ah(ext);
        break;
    }
    case 0x05:
        refill();
        r.set_al((g_kbd.backlog.empty() && buffer_put(r.cx, key_word_modifiers(r.cx))) ? 0 : 1);
        break;
    default:
        break;
    }
}

}  // namespace velm
