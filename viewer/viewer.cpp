/*
 * Shows a file in a window as text lines or 16-byte hex rows, including a file another task is
 * still writing. All reading goes through one block buffer in DOS memory: next_byte and prev_byte
 * move a single cursor (block, pos) across blocks, and every record reader and movement routine
 * shares it, so after a page is drawn the cursor sits just after its last row. Moving up first
 * steps back over the rows shown; moving down reads on from the cursor. When a feed is given, a
 * read past the current end waits and polls the writer, and Esc cancels it. All state lives in
 * g_view, which each view starts afresh.
 */
#include "viewer/viewer.h"

#include <cstring>
#include <string>

#include "base/format.h"
#include "base/timetext.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/terminal.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

namespace {

viewer_state g_view;

// Maps the allocated segment to a pointer; valid only while buffer_seg is set.
std::uint8_t* buffer() { return mem_ptr(g_view.buffer_seg, 0, viewer_buffer_size); }

// The rows inside the frame: with top 0 and bottom 24, 23 rows.
int interior() { return g_view.bottom - g_view.top - 1; }
int text_width() { return 79 - g_view.left - 1; }
// The absolute offset of the cursor: block 2 at pos 10 is 2 * viewer_block + 10.
std::uint32_t position() { return g_view.block * viewer_block + static_cast<std::uint32_t>(g_view.pos); }

std::uint32_t file_size() {
    std::uint32_t len = 0;
    dos_seek(g_view.handle, 0, dos_seek_end, &len);
    return len;
}

// The file's length and block count as far as it has come.
void take_length(std::uint32_t len) {
    viewer_state& v = g_view;
    v.length = len;
    // Rounds up through 64 bits, so a length close to 4 GB cannot overflow. A length of 0 gives 0
    // blocks; one byte past a full block gives two.
    v.blocks = static_cast<std::uint32_t>((std::uint64_t{len} + viewer_block - 1) / viewer_block);
}

// Waits while the writer runs and the file holds fewer than want bytes,
// showing how far it has come; Esc ends the writing. False after a cancel.
bool wait_for_bytes(std::uint32_t want) {
    viewer_state& v = g_view;
    // Without a feed, returns at once: true unless a cancel has happened.
    if (!v.feed || v.cancelled) return !v.cancelled;
    bool shown = false;
    std::uint8_t saved[area_bytes(0, 0, 0, 79)];
    for (;;) {
        // running is asked before the size is taken, so once it reports the writer finished, the
        // size read after it is final and ends the wait.
        bool more = v.feed->running(v.feed->ctx);
        std::uint32_t len = file_size();
        take_length(len);
        if (len >= want || !more) break;
        if (v.status_row >= 0) {
            if (!shown) copy_area_out(v.status_row, 0, v.status_row, 79, saved);
            shown = true;
            char line[80];
            if (v.feed->expected)
                format_string(line, " Unpacking: %lu of %lu bytes - press Esc to cancel", static_cast<unsigned long>(len),
                              static_cast<unsigned long>(v.feed->expected));
            else
                format_string(line, " Unpacking: %lu bytes - press Esc to cancel", static_cast<unsigned long>(len));
            put_field(v.status_row, 0, v.highlight, line, 1, 80);
        }
        // Only an Esc is taken from the keyboard; any other key stays for the viewer's loop.
        if (key_waiting() && peek_bios_key() >= 0 && bios_word_key(peek_bios_key()) == key_esc) {
            bios_key();
            v.feed->cancel(v.feed->ctx);
            v.cancelled = true;
            break;
        }
        terminal_pause(2);
    }
    if (shown) copy_area_in(v.status_row, 0, v.status_row, 79, saved);
    return !v.cancelled;
}

// pos goes back to 0, so callers that want to keep their place save and restore it. A failed seek
// or read leaves the block empty, with 0 bytes.
void load_block(std::uint32_t n) {
    viewer_state& v = g_view;
    v.block = n;
    v.pos = 0;
    std::uint32_t at = 0;
    std::size_t got = 0;
    if (dos_seek(v.handle, static_cast<std::int32_t>(n * viewer_block), dos_seek_set, &at) != 0 ||
        dos_read(v.handle, buffer(), viewer_block, &got) != 0)
        got = 0;
    v.block_bytes = static_cast<int>(got);
}

// With 0 blocks, block 0 still counts as the last one.
bool last_block() { return g_view.block + 1 >= g_view.blocks; }

// -1 at the end of the file.
int next_byte() {
    viewer_state& v = g_view;
    // Every read clears both edge flags; only the end cases below set at_end again.
    v.at_start = v.at_end = false;
    if (v.pos >= v.block_bytes && v.feed) {
        // Past what has come: wait for the next byte, then read the block
        // again (it may have been short) or go on to the next one.
        std::uint32_t at = v.block * viewer_block + static_cast<std::uint32_t>(v.block_bytes);
        // Waits for one byte past what the block holds. If the block was short and the file has
        // grown, it is read again with pos kept: block 0 with 100 bytes and pos 100 becomes, say,
        // 300 bytes, and byte 100 is returned.
        if (!wait_for_bytes(at + 1)) {
            v.at_end = true;
            return -1;
        }
        if (v.block_bytes < viewer_block && file_size() > at) {
            int pos = v.pos;
            load_block(v.block);
            v.pos = pos;
        }
    }
    if (v.pos >= v.block_bytes) {
        // A block that came back short although it is not the last one
        // (the file shrank meanwhile) is the end as well.
        if (last_block() || v.block_bytes < viewer_block) {
            v.at_end = true;
            return -1;
        }
        load_block(v.block + 1);
        if (v.block_bytes == 0) {
            v.at_end = true;
            return -1;
        }
    }
    return buffer()[v.pos++];
}

// -1 at the start of the file.
int prev_byte() {
    viewer_state& v = g_view;
    v.at_start = v.at_end = false;
    // Going back across a block boundary loads the block before, with pos at its end.
    if (v.pos > 0) return buffer()[--v.pos];
    if (v.block == 0) {
        v.at_start = true;
        return -1;
    }
    load_block(v.block - 1);
    v.pos = v.block_bytes;
    if (v.pos == 0) {
        v.at_start = true;
        return -1;
    }
    return buffer()[--v.pos];
}

bool read_text_line() {
    viewer_state& v = g_view;
    // The other of CR and LF is dropped, so CR LF ends a line once. A NUL ends a line as well.
    int other = v.terminator == 10 ? 13 : 10;
    int n = 0;
    bool got_any = false;
    while (n < viewer_record_max) {
        int c = next_byte();
        if (c < 0) break;
        got_any = true;
        if (c == v.terminator || c == 0) break;
        // A tab pads with at least one space up to the next multiple of 4: at column 5 it writes 3
        // spaces. A BEL shows as a space, and a backspace at the start of a line is dropped.
        if (c == 9) {
            do v.record[n++] = ' ';
            while (n % 4 != 0 && n < viewer_record_max);
            continue;
        }
        if (c == 7) c = ' ';
        if (c == other) continue;
        if (c == 8 && n == 0) continue;
        v.record[n++] = static_cast<char>(c);
    }
    v.record[n] = '\0';
    v.record_len = n;
    // A line made only of its terminator still counts, as an empty record. A line longer than
    // viewer_record_max is cut, and the rest comes back as the next record.
    if (!got_any) {
        v.at_end = true;
        return false;
    }
    v.at_end = false;
    return true;
}

bool step_back_text_line() {
    viewer_state& v = g_view;
    int c = prev_byte();
    if (c < 0) {
        v.at_start = true;
        return false;
    }
    // From just after a record, this skips the terminator that ended it, walks back to the
    // terminator before, then steps forward past it. With "ab\ncd\n" and the cursor at 6, it ends
    // at 3, the start of "cd". At the file start the cursor stays at 0, and the call returns true.
    if (c == v.terminator || c == 0) c = prev_byte();
    while (c >= 0 && c != v.terminator && c != 0) c = prev_byte();
    if (c >= 0) next_byte();
    return true;
}

bool read_hex_record() {
    viewer_state& v = g_view;
    v.record_offset = position();
    int n = 0;
    while (n < 16) {
        int c = next_byte();
        if (c < 0) break;
        v.record[n++] = static_cast<char>(c);
    }
    v.record_len = n;
    if (n == 0) {
        v.at_end = true;
        return false;
    }
    v.at_end = false;
    return true;
}

bool step_back_hex_record() {
    if (prev_byte() < 0) {
        g_view.at_start = true;
        return false;
    }
    // Steps back one byte, then back to a multiple of 16. From 32 that gives 16; from 37, after a
    // short last row, 32.
    while (position() % 16 != 0)
        if (prev_byte() < 0) break;
    return true;
}

bool read_record() { return g_view.hex ? read_hex_record() : read_text_line(); }
bool step_back() { return g_view.hex ? step_back_hex_record() : step_back_text_line(); }

// Steps back up to n records; returns how many it could.
int step_back_n(int n) {
    // A count smaller than n means the start of the file was reached.
    int done = 0;
    while (done < n && step_back()) ++done;
    return done;
}

// Folds ASCII capitals only.
int fold(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Horspool over the record: the column of the first match, or -1.
int find_in_record(const char* text, int len) {
    const viewer_state& v = g_view;
    int m = static_cast<int>(std::strlen(v.pattern));
    if (m == 0 || len < m) return -1;
    int i = 0;
    while (i <= len - m) {
        int j = m - 1;
        while (j >= 0) {
            int a = static_cast<unsigned char>(text[i + j]);
            int b = static_cast<unsigned char>(v.pattern[j]);
            if (v.ignore_case) a = fold(a), b = fold(b);
            if (a != b) break;
            --j;
        }
        if (j < 0) return i;
        int last = static_cast<unsigned char>(text[i + m - 1]);
        if (v.ignore_case) last = fold(last);
        i += v.skip[last];
    }
    return -1;
}

// What a record offers to the search: a hex record's text ends at its first NUL.
int searchable_length() {
    const viewer_state& v = g_view;
    if (!v.hex) return v.record_len;
    const void* nul = std::memchr(v.record, 0, static_cast<std::size_t>(v.record_len));
    return nul ? static_cast<int>(static_cast<const char*>(nul) - v.record) : v.record_len;
}

void draw_record(int row) {
    const viewer_state& v = g_view;
    int a = v.normal;
    // Drawn highlighted only while search_state is 2, that is during the redraw after a match;
    // every shown row that holds the pattern is lit.
    if (v.search_state == 2 && find_in_record(v.record, searchable_length()) >= 0) a = v.highlight;
    if (!v.hex) {
        put_field(row, v.left + 1, a, v.record, v.col_offset + 1, text_width());
        return;
    }
    put_repeat(row, v.left + 1, a, ' ', text_width());
    // Past 256 MB the offset has eight digits: it takes the leading blank's
    // place so that it does not run into the first byte.
    if (v.record_offset > 0xFFFFFFFu) put_fmt(row, v.left + 1, a, "%lx ", static_cast<unsigned long>(v.record_offset));
    else put_fmt(row, v.left + 1, a, " %06.6lx ", static_cast<long>(v.record_offset));
    for (int i = 0; i < v.record_len; ++i) {
        int b = static_cast<unsigned char>(v.record[i]);
        // Bytes 0 to 7 start at left+10, three columns apart. Bytes 8 to 15 sit two columns
        // further right, so byte 7 ends at left+33, "- " fills left+34 and 35, and byte 8 begins
        // at left+36.
        int col = i < 8 ? v.left + 10 + 3 * i : v.left + 12 + 3 * i;
        put_fmt(row, col, a, "%02.2x ", b);
        // Only NUL, BEL, backspace, tab, LF and CR show as '.' in the character column; every
        // other byte goes to the screen as it is.
        bool dot = b == 0 || b == 7 || b == 8 || b == 9 || b == 10 || b == 13;
        put_char(row, v.left + 61 + i, a, dot ? '.' : b);
    }
    if (v.record_len > 8) put_text(row, v.left + 34, a, "- ");
}

void draw_page() {
    viewer_state& v = g_view;
    clear_inside(v.top, v.left, v.bottom, 79, v.normal);
    int n = 0;
    // Reads on from the cursor and leaves it after the last row drawn. rows_shown is how far
    // page_up and line_up later step back.
    while (n < interior() && read_record()) {
        draw_record(v.top + 1 + n);
        ++n;
    }
    v.rows_shown = n;
}

void draw_status() {
    const viewer_state& v = g_view;
    if (v.embedded) return;
    int row = v.bottom + 1;
    // top_line is negative when the line number is unknown, after End or a search, and in hex
    // mode; the field is then blanked.
    if (v.top_line < 0 || v.hex) put_repeat(row, 7, v.highlight, ' ', 5);
    else put_fmt(row, 7, v.highlight, "%5ld", static_cast<long>(v.top_line));
    if (v.hex) put_repeat(row, 19, v.highlight, ' ', 4);
    else put_fmt(row, 19, v.highlight, "%4d", v.col_offset + 1);
}

void go_home() {
    viewer_state& v = g_view;
    // An empty file only beeps and shows the message; no block is loaded.
    if (v.empty) {
        tone(800, 100);
        put_text(v.top + 1, v.left + 1, v.highlight, "File is Empty");
        return;
    }
    load_block(0);
    v.top_line = 1;
    v.col_offset = 0;
    draw_page();
}

void go_end() {
    viewer_state& v = g_view;
    // The end is where the writer stops: wait for all of it.
    if (v.feed && !wait_for_bytes(0xFFFFFFFFu)) return;
    v.col_offset = 0;
    v.top_line = -1;
    // The cursor starts on the last byte, not after it, so the first step back lands on the start
    // of the last line whether or not the file ends with a terminator. interior() - 1 steps follow
    // from there, and the line number stays unknown unless they reach the file start.
    load_block(v.blocks - 1);
    v.pos = v.block_bytes > 0 ? v.block_bytes - 1 : 0;
    step_back_n(interior() - 1);
    if (position() == 0) v.top_line = 1;
    draw_page();
}

void page_down() {
    viewer_state& v = g_view;
    if (v.at_end) return;
    // Only when something follows: a page that ended exactly at the end of
    // the file has not met the end yet, and an empty page helps nobody.
    std::uint32_t blk = v.block;
    int pos = v.pos;
    bool more = read_record();
    load_block(blk);
    v.pos = pos;
    if (!more) {
        v.at_end = true;
        return;
    }
    if (v.top_line > 0) v.top_line += v.rows_shown;
    draw_page();
}

void page_up() {
    viewer_state& v = g_view;
    if (v.top_line == 1) return;
    // The first call returns to the top of the page, the second goes up a page. With top_line 50
    // and 23 steps taken, the new top is 27; stopping at the file start fixes it at 1.
    step_back_n(v.rows_shown);
    int n = step_back_n(interior());
    if (position() == 0) v.top_line = 1;
    else if (v.top_line > 0) v.top_line -= n;
    draw_page();
}

void line_down() {
    viewer_state& v = g_view;
    if (v.at_end) return;
    // Reads the record after the bottom row. It is drawn on the bottom row after the scroll, and
    // the cursor stays after it.
    if (!read_record()) return;
    scroll_area_up(v.top + 1, v.left + 1, v.bottom - 1, 78, v.normal, 1);
    draw_record(v.bottom - 1);
    if (v.top_line > 0) ++v.top_line;
}

void line_up() {
    viewer_state& v = g_view;
    if (v.top_line == 1) return;
    // Back to the page's top, then one more record. That record is drawn on the top row, and
    // finally the cursor is moved forward past the rows now shown, so it sits after the new bottom
    // row again.
    step_back_n(v.rows_shown);
    int shown = v.rows_shown;
    if (!step_back()) {
        // Already at the start: the page stays, the position goes back behind it.
        v.top_line = 1;
        for (int i = 0; i < shown; ++i) read_record();
        return;
    }
    read_record();
    scroll_area_down(v.top + 1, v.left + 1, v.bottom - 1, 78, v.normal, 1);
    draw_record(v.top + 1);
    if (position() != 0 && v.top_line > 0) --v.top_line;
    bool at_top = false;
    {
        // Is the row just drawn the first line of the file?
        std::uint32_t blk = v.block;
        int pos = v.pos;
        step_back();
        at_top = position() == 0;
        load_block(blk);
        v.pos = pos;
    }
    if (at_top) v.top_line = 1;
    // A page that was not full gains the new row; a full one loses its old bottom row below the
    // frame.
    if (shown < interior()) ++shown;
    v.rows_shown = shown;
    for (int i = 0; i < shown - 1; ++i) read_record();
}

// Used by Left and Right: the same records are read again at the new column offset.
void redraw_same_page() {
    step_back_n(g_view.rows_shown);
    draw_page();
}

void search(int key) {
    viewer_state& v = g_view;
    int rows = v.embedded ? 0 : 1;
    std::uint8_t panel[area_bytes(1, 1, 3, 79)];
    std::uint8_t status[area_bytes(0, 0, 0, 79)];
    copy_area_out(1, 1, 3, 79, panel);
    if (rows) copy_area_out(v.bottom + 1, 0, v.bottom + 1, 79, status);
    // Every exit puts back the three panel rows and, when not embedded, the status row.
    auto restore = [&] {
        copy_area_in(1, 1, 3, 79, panel);
        if (rows) copy_area_in(v.bottom + 1, 0, v.bottom + 1, 79, status);
    };
    // A and a repeat the last pattern with its case setting. F asks for a pattern without regard
    // to case, S for one with it. An empty pattern or anything but Enter leaves without searching.
    bool again = (key == 'A' || key == 'a') && v.pattern[0] != '\0';
    if (!again) {
        open_window(1, 1, 3, 79, v.highlight, v.highlight, 0, "FIND PANEL",
                    "Press ESC to CANCEL -  ENTER to ACCEPT");
        const char* prompt = "Find:";
        if (key == 'S' || key == 's') {
            v.ignore_case = 0;
            prompt = "Find(case-sen):";
        } else {
            v.ignore_case = 1;
        }
        int k = edit_line(2, 2, 0, prompt, v.pattern, 51, v.highlight);
        cursor_hide();
        if (k != key_enter || v.pattern[0] == '\0') {
            restore();
            return;
        }
    }
    // The cursor, both edge flags and the line number are saved, so a failed search leaves the
    // view as it was.
    v.search_state = 1;
    std::uint32_t blk = v.block;
    int pos = v.pos;
    bool was_start = v.at_start, was_end = v.at_end;
    std::int32_t line = v.top_line;

    int m = static_cast<int>(std::strlen(v.pattern));
    // Built on the folded bytes when case is ignored, to match the folding in find_in_record. The
    // values fit uint16_t, since the pattern is at most 51 characters.
    for (auto& s : v.skip) s = static_cast<std::uint16_t>(m);
    for (int i = 0; i < m - 1; ++i) {
        int c = static_cast<unsigned char>(v.pattern[i]);
        if (v.ignore_case) c = fold(c);
        v.skip[c] = static_cast<std::uint16_t>(m - 1 - i);
    }
    // A new search from the first page starts at the file's beginning. Otherwise it starts after
    // the shown page, or, when repeated, right after the last matching record.
    if (!again && v.top_line == 1) load_block(0);
    if (again && v.resume) {
        // Behind the last match, so that a second match on the same page is
        // found rather than skipped with the rest of the page.
        load_block(v.resume_block);
        v.pos = v.resume_pos;
    }
    if (!v.embedded) put_field(v.bottom + 1, 1, v.highlight, "Searching...", 1, 77);

    bool found = false;
    int column = 0;
    while (read_record()) {
        // A short hex row, the last one, ends the search without being searched.
        if (v.hex && v.record_len < 16) break;
        int len = searchable_length();
        if (len < m) continue;
        column = find_in_record(v.record, len);
        if (column >= 0) {
            found = true;
            break;
        }
    }
    // The writer was cancelled while the search waited. Only the screen is restored; the main loop
    // closes the viewer.
    if (v.cancelled) {
        restore();
        return;
    }
    if (!found) {
        if (!v.embedded) {
            put_field(v.bottom + 1, 1, v.highlight, "Not Found. (press any key)", 1, 77);
            get_key(ui().input_rec, 0);
        }
        restore();
        load_block(blk);
        v.pos = pos;
        v.at_start = was_start;
        v.at_end = was_end;
        v.top_line = line;
        v.search_state = 0;
        return;
    }
    v.resume = true;
    v.resume_block = v.block;
    v.resume_pos = v.pos;
    v.top_line = -1;
    v.search_state = 2;
    // With a width of 78, a match at column 40 shows from column 0, and a match at column 120
    // shows from column 120.
    if (!v.hex) v.col_offset = column <= v.col_offset + text_width() ? 0 : column;
    restore();
    // Steps back half the rows shown, counting from just after the match. With 23 rows that is 11
    // steps, so the match ends up on the 11th row.
    step_back_n(v.rows_shown / 2 > 0 ? v.rows_shown / 2 : 1);
    if (position() == 0) v.top_line = 1;
    draw_page();
    // Back to 0 after the redraw, so later redraws do not highlight.
    v.search_state = 0;
}

void close_viewer() {
    viewer_state& v = g_view;
    // Can be called again safely: handle and segment are reset, and a second call frees nothing.
    v.feed = nullptr;  // the writer's record lives no longer than the view
    if (v.handle >= 0) dos_close(v.handle);
    v.handle = -1;
    if (v.buffer_seg) mem_free(v.buffer_seg);
    v.buffer_seg = 0;
}

// The name and extension of a DOS path.
std::string file_name_of(const char* path) {
    // Cuts after the last backslash, colon or slash: "C:\DOCS\A.TXT" gives "A.TXT".
    std::string p(path);
    std::size_t cut = p.find_last_of("\\:/");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

}  // namespace

viewer_state& viewer() { return g_view; }
void viewer_reset() { g_view = viewer_state{}; }

int view_file(const char* path, int normal, int highlight, int bottom, int top, int left, const char* footer,
              const char* title) {
    // An empty feed has no running function, so no waiting ever happens.
    return view_growing_file(path, view_feed{}, normal, highlight, bottom, top, left, footer, title);
}

int view_growing_file(const char* path, const view_feed& feed, int normal, int highlight, int bottom, int top,
                      int left, const char* footer, const char* title) {
    viewer_state& v = g_view;
    // The last view may still hold its handle and buffer, and they are released first. Only a
    // pointer to feed is kept, so it must live until this call returns.
    close_viewer();
    v = viewer_state{};
    if (feed.running) v.feed = &feed;
    // Only a full-screen view has a status row for the progress of the unpacking.
    if (!top) v.status_row = bottom + 1;
    const char* old_topic = ui().input.help_topic;
    ui().input.help_topic = "view";
    // Restores the caller's help topic on every return, early ones included.
    struct topic_back {
        const char* t;
        ~topic_back() { ui().input.help_topic = t; }
    } topic_guard{old_topic};

    std::uint16_t seg = 0, largest = 0;
    constexpr std::uint16_t paragraphs = (viewer_buffer_size + 15) / 16;
    // The buffer is allocated before the path is checked, which is why each early return after
    // this goes through close_viewer.
    if (mem_allocate(paragraphs, &seg, &largest) != k_mem_ok) return view_no_memory;
    v.buffer_seg = seg;
    std::memset(buffer(), 0, viewer_buffer_size);
    video_detect();
    cursor_hide();

    if (!path || !*path) {
        close_viewer();
        return view_no_path;
    }
    std::uint8_t attr = 0;
    if (dos_get_attributes(path, &attr) != 0 || (attr & dos_attr_directory)) {
        close_viewer();
        return view_no_file;
    }
    v.normal = normal;
    v.highlight = highlight;
    v.top = top;
    v.left = left;
    v.bottom = bottom;
    // An embedded window has no status line and no hex toggle, and Enter or Ctrl-Enter closes it
    // and returns the key.
    v.embedded = top != 0;
    std::string name = file_name_of(path);
    clear_area(top, left, bottom + 1, 79, normal);
    open_window(top, left, bottom, 79, normal, normal, 0, title ? title : name.c_str(), footer);

    int h = -1;
    if (dos_open(path, dos_open_read, &h) != 0) {
        close_viewer();
        return view_cannot_open;
    }
    v.handle = h;
    dos_get_file_time(h, &v.date, &v.time);
    if (v.feed && (v.feed->date || v.feed->time)) {
        v.date = v.feed->date;
        v.time = v.feed->time;
    }
    // A file still being written is shown once its first block is there.
    if (v.feed) wait_for_bytes(viewer_block);
    if (v.cancelled) {
        close_viewer();
        cursor_show(cursor_underline);
        return 0;
    }
    std::uint32_t len = file_size();
    take_length(len);
    // The size shown is the writer's expected size when it is larger than what has come so far.
    if (v.feed && v.feed->expected > len) len = v.feed->expected;
    load_block(0);
    v.empty = v.block_bytes == 0;
    const std::uint8_t* b = buffer();
    const void* nul = std::memchr(b, 0, static_cast<std::size_t>(v.block_bytes));
    int scan = nul ? static_cast<int>(static_cast<const std::uint8_t*>(nul) - b) : v.block_bytes;
    // Looks for a line feed in the first block, before its first NUL. A file whose lines end only
    // in CR has none, so CR becomes the terminator.
    v.terminator = std::memchr(b, 10, static_cast<std::size_t>(scan)) ? 10 : 13;

    if (!v.embedded) {
        put_repeat(bottom + 1, 0, highlight, ' ', 80);
        dos_date_fields d = dos_unpack_date(v.date);
        dos_time_fields t = dos_unpack_time(v.time);
        // A file past 4 GB: the first 4 GB are shown, and the size says it is more.
        char size[16];
        if (len == 0xFFFFFFFFu) format_string(size, "%9s", ">4 GB");
        else format_string(size, "%9lu", static_cast<unsigned long>(len));
        put_fmt(bottom + 1, 1, highlight, "Line:        Col:           %s bytes  %2d/%2d/%2d %2d:%2.2d:%2.2d  (F1=help)   ",
                size, d.month, d.day, d.year % 100, t.hour, t.minute, t.second);
    }
    go_home();
    draw_status();
    for (;;) {
        int k = get_key(ui().input_rec, 0);
        // In an empty file, only Home (which repeats "File is Empty"), H, Enter and Esc do
        // anything.
        bool nav = !v.empty;
        // Any key other than A forgets where the last match was, so the next repeat searches from
        // after the page.
        if (k != 'A' && k != 'a') v.resume = false;
        switch (k) {
        case key_esc:
            close_viewer();
            cursor_show(cursor_underline);
            return 0;
        case key_enter:
        case key_ctrl_enter:
            if (!v.embedded) break;
            close_viewer();
            v.result_key = k;
            return k;
        case key_home:
            go_home();
            break;
        case key_end:
            if (nav) go_end();
            break;
        case key_pgdn:
            if (nav) page_down();
            break;
        case key_pgup:
            if (nav) page_up();
            break;
        case key_down:
            if (nav) line_down();
            break;
        case key_up:
            if (nav) line_up();
            break;
        case key_left:
            if (nav && !v.hex && v.col_offset > 0) {
                v.col_offset -= 5;
                redraw_same_page();
            }
            break;
        case key_right:
            // Moves 5 columns at a time while col_offset + 5 stays below viewer_record_max -
            // text_width(), so the right edge of the text cannot move past the longest record.
            if (nav && !v.hex && v.col_offset + 5 < viewer_record_max + 1 - text_width() - 1) {
                v.col_offset += 5;
                redraw_same_page();
            }
            break;
        case 'H':
        case 'h':
            if (v.embedded) break;
            // Switches between text and hex and starts again at the top, since the rows of one
            // mode do not line up with the other's.
            v.hex = !v.hex;
            go_home();
            break;
        case 'F':
        case 'f':
        case 'S':
        case 's':
        case 'A':
        case 'a':
            if (nav) search(k);
            break;
        default:
            break;
        }
        // A cancel that happened during a move that had to wait also ends the view.
        if (v.cancelled) {
            close_viewer();
            cursor_show(cursor_underline);
            return 0;
        }
        draw_status();
    }
}

}  // namespace velm
