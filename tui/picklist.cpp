/*
 * Shows a framed list of items, lets the user move a highlight with the cursor keys or the mouse
 * and, in the tag modes, mark items with Space, then puts the screen back. The item table ends at
 * the first null text, and tags are written straight into the caller's items. The list rectangle
 * is saved with try_save_area and the top four rows with a saved_area. Both are restored before
 * the caller's cursor position and visibility are put back.
 */
#include "tui/picklist.h"

#include <cstring>
#include <optional>

#include "tui/boxes.h"
#include "tui/keys.h"
#include "tui/mouse_zones.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

int pick_list(int normal, int highlight, pick_item* items, const char* prompt1, const char* prompt2,
              int column, int tag_mode) {
    int r0, c0;
    // cursor_get returns 1 when the cursor was hidden, so the cursor is shown again at the end
    // only if it was visible before.
    bool hidden = cursor_get(&r0, &c0) != 0;
    // width starts at 6 and grows to the longest text. A null items pointer leaves count at 0,
    // which returns -1.
    int count = 0, width = 6;
    for (; items && items[count].text; ++count) {
        int len = int(std::strlen(items[count].text));
        if (len > width) width = len;
    }
    if (count == 0) return -1;
    bool prompted = prompt1 || prompt2;
    // Row 4 leaves rows 0–3 free for the prompt window. Without prompts, and away from column 0,
    // the list starts at row 2.
    int top = (column != 0 && !prompted) ? 2 : 4;
    int pbox = 40;
    if (prompt1 && int(std::strlen(prompt1)) + 2 > pbox) pbox = int(std::strlen(prompt1)) + 2;
    if (prompt2 && int(std::strlen(prompt2)) + 2 > pbox) pbox = int(std::strlen(prompt2)) + 2;
    if (pbox > 79) pbox = 79;
    // Example: 3 items, longest text 10, column 5, no prompts: top 2, bottom 6, right 18. This
    // fits only when the screen has at least 7 rows.
    int bottom = top + count + 1, right = column + width + 3;
    if (bottom > ui().screen.st.rows - 1 || right >= 80 || column < 0) return -1;

    std::optional<saved_area> box;
    if (!try_save_area(box, top, column, bottom, right)) {
        error_box("Insufficient Memory to", "perform requested operation");
        return -1;
    }
    // Rows 0–3 are saved every time, prompted or not, and are restored after the list box.
    saved_area top_rows(0, 0, 3, 79);
    cursor_hide();
    // The frames are drawn through the BIOS when a screen reader is on. The configured output
    // comes back before the items are drawn.
    bios_output_for_sfi();
    if (prompt1) {
        open_window(0, 0, 3, pbox, normal, normal, style_frame, "SELECT ITEM USING UP/DOWN CURSOR KEYS",
                    tag_mode ? "ESC=CANCEL  SPACE=TAG  ENTER=OK" : "ESC=CANCEL  ENTER=SELECT HIGHLIGHTED");
        put_text_n(1, 1, normal, prompt1, 78);
        if (prompt2) put_text_n(2, 1, normal, prompt2, 78);
    }
    // A click in the body picks or moves; in the frame columns it also tags.
    mouse_zone zones[3] = {
        {std::int16_t(top + 1), std::int16_t(column + 1), std::int16_t(bottom - 1), std::int16_t(right - 1),
         zone_list, 0},
        {0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0},
    };
    if (tag_mode)
        zones[1] = {std::int16_t(top + 1), std::int16_t(column), std::int16_t(bottom - 1), std::int16_t(right),
                    zone_list_key, key_space};
    open_window(top, column, bottom, right, normal, normal, style_frame, "CHOOSE", nullptr);
    bios_output_restore();
    for (int i = 0; i < count; ++i) {
        put_char(top + 1 + i, column + 1, normal, tag_mode && items[i].tag ? check_mark : ' ');
        put_text(top + 1 + i, column + 2, normal, items[i].text);
    }
    int cur = 0, prev = -1, key = 0;
    for (;;) {
        // Only the row just left is set back to normal, so holding a key that does not move the
        // highlight repaints nothing else.
        if (prev >= 0 && prev != cur) set_attr_run(top + 1 + prev, column + 1, normal, width);
        set_attr_run(top + 1 + cur, column + 1, highlight, width);
        prev = cur;
        // With the speech-friendly switch on, the hardware cursor follows the highlighted row so a
        // screen reader can find it.
        if (ui().screen.sfi) cursor_put(top + 1 + cur, column);
        // Keys already queued are taken first, then input waits on the shared input record.
        key = pending_key() ? pop_key() : get_key(ui().input_rec, 0);
        if (key == key_enter || key == key_esc) break;
        switch (key) {
        case key_mouse: zone_click(zones, top + 1 + cur, 0, key_mouse); break;
        case key_home: cur = 0; break;
        case key_end: cur = count - 1; break;
        case key_down: if (cur < count - 1) ++cur; break;
        case key_up: if (cur > 0) --cur; break;
        case key_space:
            if (!tag_mode) break;
            if (tag_mode == pick_tag_one)
                for (int i = 0; i < count; ++i) {
                    items[i].tag = 0;
                    put_char(top + 1 + i, column + 1, i == cur ? highlight : normal, ' ');
                }
            // In pick_tag_one every tag was just cleared, so this always tags the current item and
            // at most one stays tagged. In pick_tag_many it toggles.
            items[cur].tag = items[cur].tag ? 0 : 1;
            put_char(top + 1 + cur, column + 1, highlight, items[cur].tag ? check_mark : ' ');
            break;
        default: break;
        }
    }
    box->restore();
    top_rows.restore();
    cursor_put(r0, c0);
    if (!hidden) cursor_show(cursor_underline);
    return key == key_enter ? cur : -1;
}

}  // namespace velm
