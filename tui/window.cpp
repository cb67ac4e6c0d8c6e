/*
 * Draws pop-up windows in screen cells. open_window chooses the framing by style: a frame drawn at
 * once, a frame that grows step by step from the top-left corner, or a plain cleared rectangle. It
 * adds a shadow for the three shadow styles, then centres bracketed labels on the top and bottom
 * frame rows. The shadow check reads the screen's row count from the shared ui() record.
 */
#include "tui/window.h"

#include <cstring>

#include "base/timetext.h"
#include "tui/screen.h"
#include "tui/ui_state.h"

namespace velm {

namespace {
// A bracketed label centred on a frame row; false when it does not fit.
bool put_label(int row, int left, int width, int attr, const char* text) {
    if (!text) return false;
    // The two brackets count in len, so an empty text gives 2 and is refused. The label must also
    // be narrower than the frame: for width 20 and "Menu", len is 6 and the label starts at left +
    // 7.
    int len = int(std::strlen(text)) + 2;
    if (len < 3 || len >= width) return false;
    int col = left + (width - len) / 2;
    put_char(row, col, attr, '[');
    put_text(row, col + 1, attr, text);
    put_char(row, col + len - 1, attr, ']');
    return true;
}
}  // namespace

void draw_frame(int t, int l, int b, int r, int fill, int frame) {
    clear_inside(t, l, b, r, fill);
    put_char(t, l, frame, frame_top_left);
    put_char(t, r, frame, frame_top_right);
    put_char(b, l, frame, frame_bottom_left);
    put_char(b, r, frame, frame_bottom_right);
    // Cells between the corners; a frame only two columns wide gives 0 and keeps just its corners.
    int across = r - l - 1;
    if (across > 0) {
        put_repeat(t, l + 1, frame, frame_horizontal, across);
        put_repeat(b, l + 1, frame, frame_horizontal, across);
    }
    for (int row = t + 1; row <= b - 1; ++row) {
        put_char(row, l, frame, frame_vertical);
        put_char(row, r, frame, frame_vertical);
    }
}

void explode_frame(int t, int l, int b, int r, int fill, int frame) {
    int cur_r = l, cur_b = t, pause = 0;
    do {
        if (cur_r < r) {
            // Width grows three columns a step and height one row, each clamped at its final edge,
            // so the loop ends once both reach it.
            cur_r += 3;
            if (cur_r > r) cur_r = r;
        }
        if (cur_b < b) ++cur_b;
        draw_frame(t, l, cur_b, cur_r, fill, frame);
        // Pause now and then so the growth shows on a fast machine.
        if (pause > 4) {
            delay_centis(1);
            pause = 0;
        }
        ++pause;
    } while (cur_r < r || cur_b < b);
}

int draw_shadow(int t, int l, int b, int r) {
    // No shadow when the window is under two rows high, when the row under it would pass row rows
    // - 1, or when the column right of it would be column 80 or beyond.
    if (b < t + 1 || b + 1 > ui().screen.st.rows - 1 || r + 1 >= 80) return 1;
    set_attr_run(b + 1, l + 1, 0x07, r - l + 1);
    set_attr_column(t + 1, r + 1, 0x07, b - t + 1);
    return 0;
}

void open_window(int top, int left, int bottom, int right, int fill, int frame, int style,
                 const char* title, const char* footer) {
    if (style == style_explode || style == style_explode_shadow)
        explode_frame(top, left, bottom, right, fill, frame);
    else if (style == style_clear || style == style_clear_shadow)
        clear_area(top, left, bottom, right, fill);
    else
        draw_frame(top, left, bottom, right, fill, frame);
    if (style == style_frame_shadow || style == style_explode_shadow || style == style_clear_shadow)
        draw_shadow(top, left, bottom, right);
    int width = right - left + 1;
    // An empty or oversized title ends the labels; a missing one does not
    // (drop-down menus have a footer and no title).
    if (title && !put_label(top, left, width, frame, title)) return;
    put_label(bottom, left, width, frame, footer);
}

}  // namespace velm
