/*
 * Decodes the byte stream a terminal sends into PC BIOS key words (scan code high, character low)
 * with shift-byte modifiers, and into mouse events. feed appends bytes to a buffer, and decode
 * keeps taking complete keys from its front. An Esc, a CSI or SS3 sequence, or a UTF-8 character
 * that is cut short stays buffered. Once k_esc_wait_ms has passed since its first byte, expire
 * decodes what is left in final mode. csi and ss3 read parameters with params_of and xterm_mods,
 * then map final letters and '~' codes through nav_key and fkey. Mouse reports go through
 * mouse_report, which keeps the held-button mask in buttons_ across calls.
 */
#include "platform/terminal_keys.h"

#include <cstdlib>
#include <string>

#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace velm {

namespace {

// Scan codes of the US keyboard, key by key: the unshifted and the shifted
// character of each.
struct key_cap {
    char plain, shifted;
    std::uint8_t scan;
};
constexpr key_cap k_caps[] = {
    {'`', '~', 0x29},  {'1', '!', 0x02},  {'2', '@', 0x03},  {'3', '#', 0x04},  {'4', '$', 0x05},
    {'5', '%', 0x06},  {'6', '^', 0x07},  {'7', '&', 0x08},  {'8', '*', 0x09},  {'9', '(', 0x0A},
    {'0', ')', 0x0B},  {'-', '_', 0x0C},  {'=', '+', 0x0D},  {'q', 'Q', 0x10},  {'w', 'W', 0x11},
    {'e', 'E', 0x12},  {'r', 'R', 0x13},  {'t', 'T', 0x14},  {'y', 'Y', 0x15},  {'u', 'U', 0x16},
    {'i', 'I', 0x17},  {'o', 'O', 0x18},  {'p', 'P', 0x19},  {'[', '{', 0x1A},  {']', '}', 0x1B},
    {'\\', '|', 0x2B}, {'a', 'A', 0x1E},  {'s', 'S', 0x1F},  {'d', 'D', 0x20},  {'f', 'F', 0x21},
    {'g', 'G', 0x22},  {'h', 'H', 0x23},  {'j', 'J', 0x24},  {'k', 'K', 0x25},  {'l', 'L', 0x26},
    {';', ':', 0x27},  {'\'', '"', 0x28}, {'z', 'Z', 0x2C},  {'x', 'X', 0x2D},  {'c', 'C', 0x2E},
    {'v', 'V', 0x2F},  {'b', 'B', 0x30},  {'n', 'N', 0x31},  {'m', 'M', 0x32},  {',', '<', 0x33},
    {'.', '>', 0x34},  {'/', '?', 0x35},  {' ', ' ', 0x39},
};

// Returns the first table entry whose plain or shifted character matches, for example 'A' gives
// 0x1E with *shifted true. The space entry has the same character twice, so it reports unshifted.
// Returns 0 and leaves *shifted untouched when the character has no key.
std::uint8_t scan_of(char c, bool* shifted = nullptr) {
    for (const key_cap& k : k_caps) {
        if (k.plain == c || k.shifted == c) {
            if (shifted) *shifted = k.plain != c;
            return k.scan;
        }
    }
    return 0;
}

enum class nav : std::uint8_t { up, down, left, right, home, end, pgup, pgdn, ins, del };

// BIOS words of the grey keys: plain (and shifted), with Ctrl, with Alt.
constexpr std::uint16_t k_nav[10][3] = {
    {0x4800, 0x8D00, 0x9800}, {0x5000, 0x9100, 0xA000}, {0x4B00, 0x7300, 0x9B00},
    {0x4D00, 0x7400, 0x9D00}, {0x4700, 0x7700, 0x9700}, {0x4F00, 0x7500, 0x9F00},
    {0x4900, 0x8400, 0x9900}, {0x5100, 0x7600, 0xA100}, {0x5200, 0x9200, 0xA200},
    {0x5300, 0x9300, 0xA300},
};

// Modifier parameter of xterm sequences (1 + bits: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
std::uint8_t xterm_mods(int param) {
    // Parameters 0 and 1 both mean no modifiers. For example, 5 gives bits 4, which is Ctrl, and 3
    // gives bits 2, which is Alt. Meta is folded into Alt.
    int bits = param > 1 ? param - 1 : 0;
    std::uint8_t m = 0;
    if (bits & 1) m |= kbd::left_shift;
    if (bits & (2 | 8)) m |= kbd::alt;
    if (bits & 4) m |= kbd::ctrl;
    return m;
}

input_event key(std::uint16_t word, std::uint8_t mods) {
    input_event e;
    e.word = word;
    e.modifiers = mods;
    return e;
}

input_event nav_key(nav n, std::uint8_t mods) {
    // Picks the table column: Alt takes precedence over Ctrl, and Shift alone uses the plain
    // column. For example, Ctrl-Up gives k_nav[0][1], which is 0x8D00.
    int col = (mods & kbd::alt) ? 2 : (mods & kbd::ctrl) ? 1 : 0;
    return key(k_nav[static_cast<int>(n)][col], mods);
}

// Function key 1-12 with modifiers; Alt wins over Ctrl over Shift, as on a PC.
input_event fkey(int n, std::uint8_t mods) {
    // n must be 1 to 12. F11 and F12 use a separate base, so fkey(12, ctrl) gives 0x89 + 1, which
    // is the word 0x8A00.
    std::uint8_t scan;
    if (n <= 10) {
        std::uint8_t base = (mods & kbd::alt) ? 0x68 : (mods & kbd::ctrl) ? 0x5E : (mods & kbd::left_shift) ? 0x54 : 0x3B;
        scan = static_cast<std::uint8_t>(base + n - 1);
    } else {
        std::uint8_t base = (mods & kbd::alt) ? 0x8B : (mods & kbd::ctrl) ? 0x89 : (mods & kbd::left_shift) ? 0x87 : 0x85;
        scan = static_cast<std::uint8_t>(base + n - 11);
    }
    return key(static_cast<std::uint16_t>(scan << 8), mods);
}

// An Alt combination of a typed character.
bool alt_key(std::uint8_t c, input_event* e) {
    // Alt words carry no character byte. Digits map into a run of scan codes, so '3' gives 0x7A00.
    if (c >= '1' && c <= '9') return *e = key(static_cast<std::uint16_t>((0x78 + c - '1') << 8), kbd::alt), true;
    if (c == '0') return *e = key(0x8100, kbd::alt), true;
    if (c == '-') return *e = key(0x8200, kbd::alt), true;
    if (c == '=') return *e = key(0x8300, kbd::alt), true;
    if (c == 0x0D) return *e = key(0x1C00, kbd::alt), true;
    if (c == 0x7F || c == 0x08) return *e = key(0x0E00, kbd::alt), true;
    if (c == 0x09) return *e = key(0xA500, kbd::alt), true;
    // Both cases of a letter find the same key through scan_of, so 'a' and 'A' give the same Alt
    // word. Space is refused here, and so is any character that is not in the table.
    if (c >= 0x20 && c < 0x7F) {
        std::uint8_t scan = scan_of(static_cast<char>(c));
        if (scan == 0 || c == ' ') return false;
        return *e = key(static_cast<std::uint16_t>(scan << 8), kbd::alt), true;
    }
    return false;
}

// The word of a single byte outside escape sequences; false when it has none.
bool byte_key(std::uint8_t b, input_event* e) {
    switch (b) {
    case 0x00: *e = key(0x3920, kbd::ctrl); return true;  // Ctrl-Space
    case 0x08:
    case 0x7F: *e = key(0x0E08, 0); return true;          // Backspace, either way terminals send it
    case 0x09: *e = key(0x0F09, 0); return true;
    case 0x0A: *e = key(0x1C0A, kbd::ctrl); return true;  // Ctrl-Enter where the terminal tells it
    case 0x0D: *e = key(0x1C0D, 0); return true;
    case 0x1C: *e = key(0x2B1C, kbd::ctrl); return true;
    case 0x1D: *e = key(0x1B1D, kbd::ctrl); return true;
    case 0x1E: *e = key(0x071E, kbd::ctrl); return true;
    case 0x1F: *e = key(0x0C1F, kbd::ctrl); return true;
    default: break;
    }
    // Remaining control bytes 0x01 to 0x1A are Ctrl letters. The letter's scan code goes in the
    // high byte and the raw byte stays low, so 0x01 gives 0x1E01 with Ctrl. Esc, 0x1B, never gets
    // here because decode handles it first.
    if (b < 0x1B) {
        std::uint8_t scan = scan_of(static_cast<char>('a' + b - 1));
        *e = key(static_cast<std::uint16_t>((scan << 8) | b), kbd::ctrl);
        return true;
    }
    if (b >= 0x20 && b < 0x7F) {
        // The modifiers come from key_word_modifiers applied to that word.
        std::uint16_t w = char_key_word(b);
        *e = key(w, key_word_modifiers(w));
        return true;
    }
    return false;
}

// The Alt form of a key word, for terminals that send Alt as an Esc in
// front of the key's own sequence.
input_event with_alt(input_event e) {
    const std::uint8_t sc = e.word >> 8;
    e.modifiers |= kbd::alt;
    // Words with a character byte keep it and only gain the Alt flag. Scan-only words are moved
    // into their Alt range: F1 to F10 shift by the distance between bases, F11 and F12 move by 6,
    // and grey keys take the Alt column of their plain-column entry.
    if ((e.word & 0xFF) != 0) return e;
    if (sc >= 0x3B && sc <= 0x44) e.word = static_cast<std::uint16_t>((sc - 0x3B + 0x68) << 8);
    else if (sc == 0x85 || sc == 0x86) e.word = static_cast<std::uint16_t>((sc + 6) << 8);
    else
        for (const auto& n : k_nav)
            if (n[0] == e.word) e.word = n[2];
    return e;
}

// Splits on ';' or ':'. Empty fields count as 0 and each value is clamped at 100000. For example
// "1;5" gives {1,5}, ";5" gives {0,5}, and an empty string gives {}.
std::vector<int> params_of(std::string_view s) {
    std::vector<int> p;
    int cur = -1;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            cur = (cur < 0 ? 0 : cur * 10) + (c - '0');
            if (cur > 100000) cur = 100000;
        } else if (c == ';' || c == ':') {
            p.push_back(cur < 0 ? 0 : cur);
            cur = -1;
        }
    }
    if (cur >= 0 || !p.empty()) p.push_back(cur < 0 ? 0 : cur);
    return p;
}

// The final letters that CSI and SS3 sequences share: cursor keys, Home,
// End and F1-F4. false for any other letter.
bool cursor_letter(char f, std::uint8_t mods, std::vector<input_event>& out) {
    switch (f) {
    case 'A': out.push_back(nav_key(nav::up, mods)); break;
    case 'B': out.push_back(nav_key(nav::down, mods)); break;
    case 'C': out.push_back(nav_key(nav::right, mods)); break;
    case 'D': out.push_back(nav_key(nav::left, mods)); break;
    case 'H': out.push_back(nav_key(nav::home, mods)); break;
    case 'F': out.push_back(nav_key(nav::end, mods)); break;
    case 'P': out.push_back(fkey(1, mods)); break;
    case 'Q': out.push_back(fkey(2, mods)); break;
    case 'R': out.push_back(fkey(3, mods)); break;
    case 'S': out.push_back(fkey(4, mods)); break;
    default: return false;
    }
    return true;
}

}  // namespace

// Only printable ASCII gets a word, for example 'A' gives 0x1E41. Every other byte gives 0.
std::uint16_t char_key_word(std::uint8_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint16_t>((scan_of(static_cast<char>(ch)) << 8) | ch);
    return 0;
}

// For example, with esc_time_ at 1000 and now_ms at 1030, this returns 20. It returns 0 once the
// deadline has passed, and -1 when nothing is buffered.
int key_decoder::wait_ms(std::int64_t now_ms) const {
    if (buf_.empty()) return -1;
    std::int64_t left = esc_time_ + k_esc_wait_ms - now_ms;
    return left > 0 ? static_cast<int>(left) : 0;
}

void key_decoder::feed(std::string_view bytes, std::int64_t now_ms, std::vector<input_event>& out) {
    // Whether the buffer was empty before this call decides whether a leftover partial sequence
    // started in this call.
    const bool was_empty = buf_.empty();
    buf_.append(bytes);
    std::size_t before = buf_.size();
    // Decode stops at the first point where decode needs more bytes, and that tail is kept for the
    // next feed or for expire.
    while (!buf_.empty()) {
        std::size_t used = decode(false, out);
        if (used == 0) break;
        buf_.erase(0, used);
    }
    // The wait for the rest of a sequence runs from when its first byte came.
    if (!buf_.empty() && (was_empty || buf_.size() != before)) esc_time_ = now_ms;
}

// The Esc wait has to be over before anything is forced out. Final mode then settles every
// buffered byte, erasing at least one byte per step so that the loop always ends.
void key_decoder::expire(std::int64_t now_ms, std::vector<input_event>& out) {
    if (buf_.empty() || now_ms - esc_time_ < k_esc_wait_ms) return;
    while (!buf_.empty()) {
        std::size_t used = decode(true, out);
        buf_.erase(0, used ? used : 1);
    }
}

std::size_t key_decoder::decode(bool final, std::vector<input_event>& out) {
    // Returns the number of bytes consumed, or 0 to wait. final says no more bytes are coming, so
    // partial sequences must be resolved now.
    const auto b = static_cast<std::uint8_t>(buf_[0]);
    input_event e;
    if (b == 0x1B) {
        if (buf_.size() == 1) {
            // A lone Esc may be the start of a sequence, so it is held back until expire says no
            // more bytes are coming.
            if (!final) return 0;
            out.push_back(key(0x011B, 0));
            return 1;
        }
        const auto c = static_cast<std::uint8_t>(buf_[1]);
        if (c == '[' || c == 'O') {
            std::size_t used = c == '[' ? csi(final, out) : ss3(final, out);
            if (used) return used;
            // If the trailing bytes are still buffered once the Esc is forced out, they are
            // decoded on their own on later passes of the expire loop.
            if (!final) return 0;
            // Esc followed by "[" or "O" that never completed: Alt with that key.
            if (alt_key(c, &e)) out.push_back(e);
            return 2;
        }
        if (c == 0x1B) {
            // Esc and a whole key sequence: that key with Alt.
            if (buf_.size() >= 3 && (buf_[2] == '[' || buf_[2] == 'O')) {
                // The sequence after the first Esc is decoded by a separate decoder working on a
                // copy, so this decoder's buffer is untouched until the byte count is known. Key
                // events gain Alt through with_alt, and other events pass on as decoded.
                key_decoder inner;
                inner.buf_ = buf_.substr(1);
                std::vector<input_event> keys;
                std::size_t used = buf_[2] == '[' ? inner.csi(final, keys) : inner.ss3(final, keys);
                if (used == 0 && !final) return 0;
                if (used > 0) {
                    for (const input_event& k : keys)
                        out.push_back(k.kind == input_event::type::key ? with_alt(k) : k);
                    return used + 1;
                }
            } else if (buf_.size() == 2 && !final) {
                return 0;  // the rest of a sequence may follow
            }
            // This emits a plain Esc for the first byte only, and the second Esc is decoded on the
            // next pass.
            out.push_back(key(0x011B, 0));
            return 1;
        }
        if (alt_key(c, &e)) {
            out.push_back(e);
            return 2;
        }
        // When the next byte has no Alt form, the Esc stands alone and that byte is decoded by
        // itself afterwards.
        out.push_back(key(0x011B, 0));
        return 1;
    }
    if (b < 0x80) {
        if (byte_key(b, &e)) out.push_back(e);
        return 1;
    }
    // UTF-8: the character, if code page 437 has it, arrives as a key with
    // no scan code, as the BIOS gives characters typed on the numeric pad.
    std::size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (n == 1) return 1;  // a stray continuation byte
    if (buf_.size() < n) return final ? 1 : 0;
    // The lead byte's payload mask is 0x7F >> n, which is 0x1F, 0x0F or 0x07. For example C3 A9
    // gives (0x03 << 6) | 0x29, which is 0xE9.
    char32_t u = b & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        const auto cb = static_cast<std::uint8_t>(buf_[i]);
        // A broken continuation drops only the lead byte, so the bytes after it are decoded again.
        if ((cb & 0xC0) != 0x80) return 1;
        u = (u << 6) | (cb & 0x3F);
    }
    int ch = unicode_to_cp437(u);
    // Characters that unicode_to_cp437 does not map, which it signals by returning 0 or less, are
    // consumed without producing an event.
    if (ch > 0) out.push_back(key(static_cast<std::uint16_t>(ch), 0));
    return n;
}

std::size_t key_decoder::csi(bool final, std::vector<input_event>& out) {
    // Linux console F1-F5: ESC [ [ A..E
    if (buf_.size() >= 3 && buf_[2] == '[') {
        // An unknown letter after "ESC [ [" is still consumed, as four bytes.
        if (buf_.size() < 4) return 0;
        char f = buf_[3];
        if (f >= 'A' && f <= 'E') out.push_back(fkey(f - 'A' + 1, 0));
        return 4;
    }
    // X10 mouse report: ESC [ M and three bytes.
    if (buf_.size() >= 3 && buf_[2] == 'M') {
        if (buf_.size() < 6) return 0;
        // X10 packs each value as a byte offset by 32, and its coordinates are 1-based, hence the
        // 33. Low bits of 3 mean a release.
        int code = static_cast<std::uint8_t>(buf_[3]) - 32;
        int col = static_cast<std::uint8_t>(buf_[4]) - 33;
        int row = static_cast<std::uint8_t>(buf_[5]) - 33;
        mouse_report(code, col, row, (code & 3) == 3, out);
        return 6;
    }
    std::size_t i = 2;
    // Parameter and intermediate bytes are skipped up to the first final byte in the range 0x40 to
    // 0x7E.
    while (i < buf_.size() && (static_cast<std::uint8_t>(buf_[i]) < 0x40 || static_cast<std::uint8_t>(buf_[i]) > 0x7E)) {
        if (i > 40) return i;  // runaway: drop it
        ++i;
    }
    if (i >= buf_.size()) return 0;
    (void)final;
    const char f = buf_[i];
    std::string_view body(buf_.data() + 2, i - 2);
    const std::size_t used = i + 1;
    // SGR mouse is "<code;col;row" with 'M' for a press or 'm' for a release, and its coordinates
    // are 1-based. For example "<0;10;5M" is a left press at column 9, row 4.
    if (!body.empty() && body[0] == '<') {  // SGR mouse
        std::vector<int> p = params_of(body.substr(1));
        if (p.size() >= 3 && (f == 'M' || f == 'm')) mouse_report(p[0], p[1] - 1, p[2] - 1, f == 'm', out);
        return used;
    }
    std::vector<int> p = params_of(body);
    // The modifier is the second parameter, so "ESC [1;5A" gives Up with Ctrl, which is 0x8D00.
    std::uint8_t mods = xterm_mods(p.size() >= 2 ? p[1] : 1);
    if (cursor_letter(f, mods, out)) return used;
    switch (f) {
    case 'Z': out.push_back(key(0x0F00, kbd::left_shift)); break;
    case '~':
    case '^':   // rxvt: Ctrl
    case '$': { // rxvt: Shift
        if (f == '^') mods |= kbd::ctrl;
        if (f == '$') mods |= kbd::left_shift;
        int n = p.empty() ? 0 : p[0];
        switch (n) {
        case 1: case 7: out.push_back(nav_key(nav::home, mods)); break;
        case 2: out.push_back(nav_key(nav::ins, mods)); break;
        case 3: out.push_back(nav_key(nav::del, mods)); break;
        case 4: case 8: out.push_back(nav_key(nav::end, mods)); break;
        case 5: out.push_back(nav_key(nav::pgup, mods)); break;
        case 6: out.push_back(nav_key(nav::pgdn, mods)); break;
        // The numeric codes skip 16 and 22, so the offsets differ from group to group: 15 gives
        // F5, 17 gives F6, and 23 and 24 give F11 and F12.
        case 11: case 12: case 13: case 14: case 15: out.push_back(fkey(n - 10, mods)); break;
        case 17: case 18: case 19: case 20: case 21: out.push_back(fkey(n - 11, mods)); break;
        case 23: case 24: out.push_back(fkey(n - 12, mods)); break;
        // rxvt and the Linux console send Shift-F3 to Shift-F10 as F13-F20.
        case 25: case 26: out.push_back(fkey(n - 22, mods | kbd::left_shift)); break;
        case 28: case 29: out.push_back(fkey(n - 23, mods | kbd::left_shift)); break;
        // 31 to 34 give F7 to F10 with Shift, because n minus 24 is 7 to 10.
        case 31: case 32: case 33: case 34: out.push_back(fkey(n - 24, mods | kbd::left_shift)); break;
        default: break;
        }
        break;
    }
    default: break;  // focus reports and the like
    }
    // Unrecognised final bytes still consume the whole sequence.
    return used;
}

std::size_t key_decoder::ss3(bool final, std::vector<input_event>& out) {
    std::size_t i = 2;
    while (i < buf_.size() && buf_[i] >= '0' && buf_[i] <= '9') ++i;
    if (i >= buf_.size()) return 0;
    (void)final;
    std::uint8_t mods = xterm_mods(i > 2 ? std::atoi(std::string(buf_, 2, i - 2).c_str()) : 1);
    if (cursor_letter(buf_[i], mods, out)) return i + 1;
    switch (buf_[i]) {
    case 'M': out.push_back(key(0x1C0D, 0)); break;  // keypad Enter
    default: break;
    }
    // Any other final letter is consumed without producing an event.
    return i + 1;
}

void key_decoder::mouse_report(int code, int col, int row, bool release, std::vector<input_event>& out) {
    if (code & 64) return;  // wheel: no wheel on this mouse
    const int button = code & 3;
    // Report button 0 maps to bit 1 (left), 2 maps to bit 2 (right), 1 maps to bit 4 (middle), and
    // 3 maps to no bit.
    const std::uint8_t bit = button == 0 ? 1 : button == 2 ? 2 : button == 1 ? 4 : 0;
    if (release) {
        // X10 reports do not say which button went up.
        buttons_ = bit && (code & 3) != 3 ? static_cast<std::uint8_t>(buttons_ & ~bit) : 0;
    } else if (!(code & 32)) {
        // Bit 32 marks motion, which reports position without pressing anything new, so the mask
        // stays as it is.
        buttons_ |= bit;
    }
    input_event e;
    e.kind = input_event::type::mouse;
    // Negative coordinates, for example an X10 byte below 33, are clamped to cell 0.
    e.row = row < 0 ? 0 : row;
    e.col = col < 0 ? 0 : col;
    e.buttons = buttons_;
    out.push_back(e);
}

}  // namespace velm
