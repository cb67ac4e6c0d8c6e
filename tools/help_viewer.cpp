/*
 * Shows one topic of a text help file in a centred, paged window. help_init stores the path and
 * registers help_key_action for the help key. That callback calls help_show with no topic, so the
 * current ui help topic is used. help_show opens the file on demand and lets help_find_topic
 * locate the "*name" header and measure the text under it. It then draws the text page by page
 * through line_reader and closes the file before returning, while g_help.open blocks a second
 * help_show meanwhile.
 */
#include "tools/help_viewer.h"

#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "tools/line_reader.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

namespace {

help_state g_help;

constexpr int line_size = 81;  // 79 characters, the line end and the NUL

void help_key_action(int, int) { help_show(nullptr); }

// Reuses a handle that is already open. Otherwise it opens the path and records the handle for
// help_close.
bool open_file() {
    if (g_help.file_open) return true;
    int h;
    if (dos_open(g_help.path, 0, &h) != 0) return false;
    g_help.handle = h;
    g_help.file_open = true;
    return true;
}

}  // namespace

help_state& help() { return g_help; }

void help_reset() {
    help_close();
    g_help = help_state{};
}

void help_close() {
    if (g_help.file_open) dos_close(g_help.handle);
    g_help.file_open = false;
    g_help.handle = -1;
}

void help_init(const char* path, int key) {
    std::strncpy(g_help.path, path, sizeof g_help.path - 1);
    ui().input.help_key = key;
    ui().input.help_callback = help_key_action;
}

int help_find_topic(const char* topic) {
    help_state& h = g_help;
    h.found[0] = '\0';
    h.lines = 0;
    h.width = 0;
    line_reader rd(h.handle);
    rd.seek(0);
    char line[line_size];
    for (;;) {
        if (!rd.next(line, sizeof line)) return 1;
        if (std::strncmp(line, "*end", 4) == 0) return 1;
        if (line[0] != '*') continue;
        std::size_t len = std::strlen(line);
        if (len > 0) line[len - 1] = '\0';  // the line end
        char name[9] = {};
        std::strncpy(name, line + 1, 8);
        if (char* blank = std::strchr(name, ' ')) *blank = '\0';
        if (std::strcmp(name, topic) == 0) {
            std::strcpy(h.found, name);
            break;
        }
    }
    h.text_pos = rd.position();
    h.lines = 1;
    h.width = 23;
    while (rd.next(line, sizeof line)) {
        if (line[0] == '*') break;
        ++h.lines;
        h.width = std::max(h.width, static_cast<int>(std::strlen(line)) + 1);
    }
    return 0;
}

int help_show(const char* topic) {
    help_state& h = g_help;
    if (h.open || !open_file()) return 0;
    if (!topic) topic = ui().input.help_topic;
    if (!topic) {
        help_close();
        return 0;
    }
    int rows = ui().screen.st.rows;
    if (help_find_topic(topic) != 0) {
        help_close();
        return 0;
    }
    saved_area saved(0, 0, rows - 1, 79);
    h.open = true;
    ui().input.help_viewer_open = true;  // clicks inside help become Up
    int crow = 0, ccol = 0;
    int hidden = cursor_get(&crow, &ccol);

    int width = std::min(h.width, 80);
    int left = (80 - width) / 2;
    int top = std::max(1, (rows - h.lines) / 2);
    int bottom = top + h.lines - 1;
    const char* footer = "ESC=RETURN";
    // A topic too tall for the screen stops two rows above the bottom and is paged.
    if (bottom > rows - 2) {
        bottom = rows - 2;
        footer = "ESC=RETURN] [ANY-OTHER-KEY=NEXT/PREV";
    }
    int a = ui().screen.colours.hattr2;
    int right = left + width - 1;
    open_window(top, left, bottom, right, a, a, ui().screen.st.style_base + 1, "HELP", footer);
    put_fmt(top, left + width - 11, a, "{%8.8s}", h.found);

    line_reader rd(h.handle);
    char line[line_size];
    bool done = false;
    while (!done) {
        if (ui().screen.sfi) cursor_put(top + 1, left + 1);
        rd.seek(h.text_pos);
        h.page = 1;
        put_fmt(top, left + 1, a, "(PAGE %1.1d)", h.page);
        int j = 0;
        for (int i = 0; i < h.lines - 1 && !done; ++i) {
            // Example with 25 rows: a long topic gets top 1 and bottom 23, so rows 2 to 22 hold 21
            // lines. j runs 0 to 20, and the 22nd line waits for a key, where Esc or N ends and
            // any other key starts the next page.
            if (j > bottom - 3) {
                int k = get_key(ui().input_rec, 1);
                if (k == key_esc || k == 'N' || k == 'n') {
                    done = true;
                    break;
                }
                ++h.page;
                put_fmt(top, left + 1, a, "(PAGE %1.1d)", h.page);
                clear_area(top + 1, left + 1, bottom - 1, right - 1, a);
                j = 0;
            }
            if (!rd.next(line, sizeof line)) break;
            std::size_t len = std::strlen(line);
            if (len > 0) line[len - 1] = '\0';
            put_text_n(top + j + 1, left + 1, a, line, std::min(78, width - 2));
            ++j;
        }
        if (done) break;
        // After the last line, a key either ends the display or restarts from the topic's first
        // page.
        int k = get_key(ui().input_rec, 1);
        if (k == key_esc || k == 'N' || k == 'n') break;
        clear_area(top + 1, left + 1, bottom - 1, right - 1, a);
    }
    // The file is closed after every display, so the next help_show reopens it.
    help_close();
    saved.restore();
    cursor_put(crow, ccol);
    if (hidden) cursor_hide();
    h.open = false;
    ui().input.help_viewer_open = false;
    return 0;
}

}  // namespace velm
