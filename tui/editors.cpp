/*
 * Provides two keyboard-driven line editors that draw through the screen layer. Keys come through
 * next_key, which uses editors.key_source when the configuration variant set one and get_key
 * otherwise. edit_field works on a buffer of exactly length characters padded with blanks, scrolls
 * a view of width columns across it, and trims trailing blanks when it ends. edit_line keeps a
 * NUL-terminated string of at most length-1 characters behind a prompt, and puts the cursor back
 * where it found it. In both, a printable key typed first replaces the preset value while an
 * editing key keeps it, and a key the editor does not handle ends the edit and is returned.
 */
#include "tui/editors.h"

#include <cstring>

#include "tui/keys.h"
#include "tui/pc.h"
#include "tui/screen.h"
#include "tui/ui_state.h"

namespace velm {

namespace {
int next_key() { return ui().editors.key_source ? ui().editors.key_source() : get_key(ui().input_rec, 0); }

// Byte 0xFF never counts as a character; with ascii_only, 127-254 don't either.
bool is_char(int key) {
    if (ui().editors.ascii_only) return key >= 0x20 && key <= 0x7E;
    return key >= 0x20 && key <= 0xFE;
}

void trim_right(char* s) {
    int n = int(std::strlen(s));
    while (n > 0 && s[n - 1] == ' ') s[--n] = 0;
}
}  // namespace

int edit_field(int row, int col, char* buf, int length, int attr, int width) {
    // A zero or negative length returns Enter without touching the buffer.
    if (length <= 0) return key_enter;
    // A width of zero or less shows the whole field.
    if (width <= 0 || width > length) width = width <= 0 ? length : width;
    int r0, c0;
    // A nonzero result from cursor_get is taken as a hidden cursor, and the cursor is hidden again
    // at the end.
    bool hidden = cursor_get(&r0, &c0) != 0;
    cursor_put(row, col);
    cursor_show(cursor_underline);
    set_attr_run(row, col, attr, width);
    // Anything after the text and every control character becomes a blank.
    bool ended = false;
    // Everything from the first NUL onward becomes a blank, as does any character the editor would
    // not accept as typed, so the field is always length printable bytes.
    for (int i = 0; i < length; ++i) {
        auto c = std::uint8_t(buf[i]);
        if (c == 0) ended = true;
        bool bad = ui().editors.ascii_only ? (c < 0x20 || c > 0x7E) : (c < 0x20 || c == 0xFF);
        if (ended || bad) buf[i] = ' ';
    }
    // The caller's buffer needs length+1 bytes, since the terminator is written at buf[length].
    buf[length] = 0;
    int pos = 0, offset = 0;
    bool insert = false, first = true;
    put_text_n(row, col, attr, buf, width);
    int key;
    for (;;) {
        cursor_show(insert ? cursor_block : cursor_underline);
        key = next_key();
        if (key == key_mouse) continue;
        // The first key decides: a printable key blanks the whole field before it is placed, while
        // an editing key works on the preset text.
        if (first) {
            first = false;
            if (is_char(key)) {
                std::memset(buf, ' ', std::size_t(length));
                put_text_n(row, col, attr, buf, width);
            }
        }
        if (is_char(key)) {
            // In insert mode the tail moves right one place and the last character falls off the
            // end. Otherwise the key overwrites.
            if (insert) std::memmove(buf + pos + 1, buf + pos, std::size_t(length - pos - 1));
            buf[pos] = char(key);
            ++pos;
        } else if (key == key_right) {
            // Right may move over blanks to the last column; the clamp below keeps pos at most
            // length-1.
            ++pos;
        } else if (key == key_left) {
            if (pos > 0) --pos;
        } else if (key == key_home) {
            pos = 0;
            offset = 0;
        } else if (key == key_end) {
            // End goes just past the last non-blank. In a full field the clamp brings it back to
            // the last column.
            int n = length;
            while (n > 0 && buf[n - 1] == ' ') --n;
            pos = n;
        } else if (key == key_backspace) {
            // Backspace steps back and blanks that cell without pulling the text left. On the last
            // column it blanks that column and stays.
            if (pos < length - 1) {
                if (pos > 0) --pos;
                buf[pos] = ' ';
            } else {
                buf[length - 1] = ' ';
            }
        } else if (key == key_del) {
            if (pos < length - 1) {
                // Delete pulls the tail left one place and blanks the last cell.
                std::memmove(buf + pos, buf + pos + 1, std::size_t(length - pos - 1));
                buf[length - 1] = ' ';
            } else {
                buf[pos] = ' ';
            }
        } else if (key == key_ins) {
            insert = !insert;
        } else if (key == key_ctrl_end) {
            // Ctrl-End blanks from the cursor to the field's end.
            std::memset(buf + pos, ' ', std::size_t(length - pos));
        } else {
            break;
        }
        // Keeps pos in 0..length-1 and scrolls the view so pos is visible: with length 30, width
        // 10 and pos 15, offset becomes 6 and the cursor sits 9 columns in.
        if (pos > length - 1) pos = length - 1;
        if (pos < 0) pos = 0;
        if (pos < offset) offset = pos;
        if (pos >= offset + width) offset = pos - width + 1;
        if (offset > length - width) offset = length - width;
        if (offset < 0) offset = 0;
        put_text_n(row, col, attr, buf + offset, width);
        cursor_put(row, col + pos - offset);
    }
    // The caller gets back the text without its padding.
    trim_right(buf);
    if (hidden) cursor_hide();
    else cursor_show(cursor_underline);
    return key;
}

int edit_line(int row, int col, int width, const char* prompt, char* buf, int length, int attr) {
    // Without a set-up screen (zero rows) it returns 0 and edits nothing.
    if (ui().screen.st.rows == 0) return 0;
    if (length < 1) return key_enter;
    int r0, c0;
    bool hidden = cursor_get(&r0, &c0) != 0;
    cursor_show(cursor_underline);
    const char* p = prompt ? prompt : "";
    int plen = int(std::strlen(p));
    // A length of 1 is a single-key answer: one typed character ends it.
    bool single = length == 1;
    // By default the line is the prompt plus the field. It is capped at 80 columns.
    if (width == 0) width = plen + length;
    if (width > 80) width = 80;
    int field_col;
    if (row == edit_at_cursor) {
        // At edit_at_cursor the prompt goes out by BIOS teletype, and the field starts wherever
        // the cursor ends up.
        for (const char* c = p; *c; ++c) pc::bios_teletype(*c);
        int cr, cc;
        cursor_get(&cr, &cc);
        row = cr;
        field_col = cc;
    } else {
        // Otherwise the prompt is padded with blanks to the whole width, clearing the old line.
        put_fmt(row, col, attr, "%-*.*s", width, width, p);
        field_col = col + plen;
    }
    int fw = width - plen;
    // At least one column is left for the field, even when the prompt fills the width.
    if (fw < 1) fw = 1;
    // An empty preset zeroes the whole buffer, so the strlen-based editing below meets only NULs
    // past the text.
    if (buf[0] == 0) std::memset(buf, 0, std::size_t(length));
    // A single-key answer keeps its preset: the caller's buffer holds the
    // character and its terminator.
    buf[single ? 1 : length - 1] = 0;
    // Editing starts at the end of the preset text.
    int pos = single ? 0 : int(std::strlen(buf));
    int offset = 0;
    bool insert = false;
    // Every exit restores the cursor position and hidden state found on entry.
    auto finish = [&](int key) {
        cursor_put(r0, c0);
        if (hidden) cursor_hide();
        return key;
    };
    auto redraw = [&] {
        if (single) {
            put_fmt(row, field_col, attr, "%c", buf[0] ? buf[0] : ' ');
            cursor_put(row, field_col);
            return;
        }
        // Scrolls the view just enough to keep pos visible within fw columns.
        if (pos < offset) offset = pos;
        if (pos >= offset + fw) offset = pos - fw + 1;
        put_fmt(row, field_col, attr, "%-*.*s", fw, fw, buf + offset);
        cursor_put(row, field_col + pos - offset);
    };
    redraw();
    bool first = true;
    for (;;) {
        int key = next_key();
        // As in the field editor: a character typed first replaces the value
        // shown, an editing key keeps it; else a typed path lands behind the
        // preset one.
        if (first && !single && is_char(key) && buf[0]) {
            std::memset(buf, 0, std::size_t(length));
            pos = 0;
            offset = 0;
        }
        first = false;
        int len = int(std::strlen(buf));
        if (key == key_enter) break;
        if (is_char(key)) {
            if (single) {
                buf[0] = char(key);
                redraw();
                break;
            }
            if (insert) {
                // Insert accepts a character only while the text is shorter than length-1. The
                // move includes the terminator.
                if (len < length - 1) {
                    std::memmove(buf + pos + 1, buf + pos, std::size_t(len - pos + 1));
                    buf[pos++] = char(key);
                }
            } else if (pos < length - 1) {
                // Typing at the end of the text writes a new terminator one place further,
                // extending the string.
                if (pos == len) buf[pos + 1] = 0;
                buf[pos++] = char(key);
            }
        } else if (key == key_backspace && !single) {
            if (pos > 0) {
                // Unlike edit_field, backspace removes the character before the cursor and pulls
                // the tail left.
                std::memmove(buf + pos - 1, buf + pos, std::size_t(len - pos + 1));
                --pos;
            }
        } else if (key == key_esc) {
            return finish(key_esc);
        } else if (key == key_home) {
            pos = 0;
        } else if (key == key_left) {
            if (pos > 0) --pos;
        } else if (key == key_right) {
            if (pos < len) ++pos;
        } else if (key == key_end && !single) {
            pos = len;
        } else if (key == key_ins && !single) {
            insert = !insert;
            cursor_show(insert ? cursor_block : cursor_underline);
        } else if (key == key_del && !single) {
            if (pos < len) std::memmove(buf + pos, buf + pos + 1, std::size_t(len - pos));
        } else if (key == key_ctrl_end) {
            // Ctrl-End cuts the text at the cursor.
            std::memset(buf + pos, 0, std::size_t(length - pos));
        } else {
            return finish(key);
        }
        redraw();
    }
    return finish(key_enter);
}

}  // namespace velm
