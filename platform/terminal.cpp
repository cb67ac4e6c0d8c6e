/*
 * Keeps one installed terminal in a file-local holder and routes the free terminal_* functions to
 * it, creating a headless terminal whenever none is installed so that callers always get a view.
 * shown() turns a PC character and attribute byte into a displayed cell. The headless terminal's
 * refresh builds its cell array from video memory and driver state through shown(), and skips the
 * work when a byte snapshot of both is unchanged.
 */
#include "platform/terminal.h"

#include <cstring>

#include "platform/host_entry.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace velm {

namespace {

// Owns the installed view; only one exists at a time.
struct terminal_state {
    std::unique_ptr<terminal> active;
};
terminal_state g_term;

}  // namespace

void terminal_install(std::unique_ptr<terminal> t) {
    g_term.active.reset();  // close the old view before the new one opens
    g_term.active = t ? std::move(t) : std::make_unique<headless_terminal>();
}

terminal& terminal_active() {
    // Created on first use, so terminal_active works before any install.
    if (!g_term.active) g_term.active = std::make_unique<headless_terminal>();
    return *g_term.active;
}

void terminal_refresh() { terminal_active().refresh(); }
bool terminal_poll(int timeout_ms) { return terminal_active().poll(timeout_ms); }
bool terminal_interactive() { return terminal_active().interactive(); }
void terminal_idle() {
    terminal_refresh();
    terminal_poll(10);
}
void terminal_pause(int ms) {
    terminal_refresh();
    host_sleep_ms(ms);
}
void terminal_suspend() { terminal_active().suspend(); }
void terminal_resume() { terminal_active().resume(); }
bool terminal_pause_plain(const char* text) { return terminal_active().pause_plain(text); }
void terminal_bell() { terminal_active().bell(); }

// Null when another terminal type is installed, as dynamic_cast yields null then.
headless_terminal* headless() { return dynamic_cast<headless_terminal*>(&terminal_active()); }

// Swaps bits 0 and 2 and keeps bits 1 and 3: PC red 4 becomes 1, and bright blue 9 becomes 8 | 4 =
// 12.
int ansi_colour(int pc) { return (pc & 8) | ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

shown_cell shown(std::uint8_t ch, std::uint8_t attr, bool blinking, bool mono) {
    shown_cell c;
    c.ch = cp437_to_unicode(ch);
    if (mono) {
        // The monochrome display knows normal, bright, underlined, reverse
        // and invisible, not colours.
        const std::uint8_t fg = attr & 7, bg = (attr >> 4) & 7;
        // Black on white stays reverse and black on black stays invisible. Anything else is light
        // on black, bright with bit 3 and underlined for foreground 1; attribute 0Fh gives fg 15,
        // bg 0.
        if (fg == 0 && bg == 7) {
            c.fg = 0;
            c.bg = 7;
        } else if (fg == 0 && bg == 0) {
            c.fg = 0;
            c.bg = 0;
        } else {
            c.fg = static_cast<std::uint8_t>(7 | (attr & 8));
            c.bg = 0;
            c.underline = fg == 1;
        }
        c.blink = blinking && (attr & 0x80);
        return c;
    }
    c.fg = attr & 0x0F;
    c.bg = (attr >> 4) & 0x07;
    // Attribute 9Eh with blinking off gives fg 14 and bg 1 | 8 = 9.
    if (attr & 0x80) {
        if (blinking) c.blink = true;
        else c.bg |= 8;  // bright background instead of blinking
    }
    return c;
}

void headless_terminal::refresh() {
    const int rows = video_rows(), cols = video_columns();
    int crow = 0, ccol = 0, prow = 0, pcol = 0;
    const bool cursor = video_cursor(&crow, &ccol);
    const bool pointer = mouse_pointer(&prow, &pcol);
    const bool blink = video_blinking(), mono = video_mono();
    std::uint8_t state[20];
    std::size_t k = 0;
    // Ten values as two little-endian bytes each fill the 20-byte state.
    for (int m : {rows, cols, int(cursor), crow, ccol, int(pointer), prow, pcol, int(blink), int(mono)}) {
        state[k++] = static_cast<std::uint8_t>(m);
        state[k++] = static_cast<std::uint8_t>(m >> 8);
    }
    const auto bytes = static_cast<std::uint32_t>(rows * cols * 2);
    const std::uint8_t* vm = mem_ptr(video_base(), bytes);
    // Without mapped video memory the snapshot is only the state bytes.
    const std::size_t have = vm ? bytes : 0;
    // A program polling the keyboard refreshes at every poll: compare in
    // place, and copy only what changed.
    if (snapshot_.size() == have + sizeof state && (have == 0 || std::memcmp(vm, snapshot_.data(), have) == 0) &&
        std::memcmp(state, snapshot_.data() + have, sizeof state) == 0)
        return;
    // Stored in the same order as compared above: video bytes, then state.
    snapshot_.assign(vm, vm + have);
    snapshot_.insert(snapshot_.end(), state, state + sizeof state);
    rows_ = rows;
    columns_ = cols;
    cells_.assign(std::size_t(rows_) * columns_, shown_cell{});
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            cells_[std::size_t(r) * columns_ + c] = shown(video_char(r, c), video_attr(r, c), blink, mono);
    cursor_visible_ = video_cursor(&cursor_row_, &cursor_col_);
    pointer_visible_ = mouse_pointer(&pointer_row_, &pointer_col_);
    // Counts only refreshes that found a change, since unchanged ones returned earlier.
    ++refreshes_;
}

std::string headless_terminal::row_utf8(int row) const {
    std::string s;
    // A row outside the picture gives an empty string instead of reading past the cells.
    if (row < 0 || row >= rows_) return s;
    for (int c = 0; c < columns_; ++c) append_utf8(s, at(row, c).ch);
    return s;
}

}  // namespace velm
