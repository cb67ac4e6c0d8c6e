/*
 * Runs a pull-down menu on the top screen row. menu_bar lays the titles out across the row and
 * highlights one; Enter, Up, Down, a click on a title or a title's hot letter opens the box of
 * lettered items under it through menu_drop. Both share one menu_session: the colours and a single
 * zone table holding the title zones, then, while a box is open, one list zone for its items, then
 * the terminator. menu_drop reports how it closed through its return key and result. The bar then
 * returns the chosen item, moves to another title and reopens, or keeps waiting. Idle work is off
 * for the whole run, and the top row, the cursor and the input record are put back at the end.
 */
#include "tui/menu.h"

#include <cstring>
#include <optional>

#include "base/text.h"
#include "tui/boxes.h"
#include "tui/keys.h"
#include "tui/mouse_zones.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

namespace {
// The bar takes at most max_zones - 2 titles (46), which leaves room for the item zone and the
// terminator.
constexpr int max_zones = 48;
// Kept apart from -2, the return that means a title was clicked while a box was open.
constexpr int drop_no_memory = -3;  // menu_drop could not save what it covers

// What the bar shares with its drop-downs while it is open.
struct menu_session {
    int normal = 0, highlight = 0;
    mouse_zone zones[max_zones] = {};
    int bar_zones = 0;  // the title zones; the item zone follows them
};
// A type-0 entry ends the table for zone_click, so anything after it is ignored.
void end_zones(menu_session& session, int at) { session.zones[at] = mouse_zone{0, 0, 0, 0, 0, 0}; }

// Only upper-case letters and digits get menattr3; lower-case letters and other characters keep
// their colour.
void hot_letters(int row, int from, int to) {
    for (int c = from; c <= to; ++c) {
        int ch = read_screen_char(row, c);
        if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) set_attr_cell(row, c, ui().screen.colours.menattr3);
    }
}

// A drop-down of the open bar; the bar's session holds its colours and click
// zones.
int menu_drop(menu_session& session, menu_bar_entry* menu, int* result) {
    // Each item needs its text plus 2 columns for its letter and the bar beside it.
    int count = 0, width = 0;
    for (; menu->items && menu->items[count].text; ++count) {
        int len = int(std::strlen(menu->items[count].text)) + 2;
        if (len > width) width = len;
    }
    if (count == 0) {
        *result = -1;
        return key_esc;
    }
    // 36 is the length of menu_letters; items past it are neither drawn nor reachable.
    if (count > 36) count = 36;
    int tlen = menu->title_len;
    if (width < tlen) width = tlen;
    if (width < 13) width = 13;
    int left, right;
    // Titles left of column 38 hang their box to the right from the title. Others end it at the
    // title's end, e.g. column 50, tlen 5, width 13 gives right 55, left 41.
    bool left_side = menu->column < 38;
    if (left_side) {
        left = menu->column - 1;
        right = menu->column + width;
    } else {
        right = menu->column + tlen;
        left = right - width - 1;
    }
    if (left < 0) left = 0;
    if (right > 79) right = 79;
    // Row 1 is the top frame, rows 2 to count + 1 the items, count + 2 the bottom frame.
    int bottom = count + 2;
    // Saved with the shadow row and column, kept inside the screen.
    int save_bottom = bottom + 1 < ui().screen.st.rows ? bottom + 1 : ui().screen.st.rows - 1;
    int save_right = right + 1 < 80 ? right + 1 : 79;
    std::optional<saved_area> under;
    // On failure nothing is drawn, and drop_no_memory makes menu_bar return with no choice.
    if (!try_save_area(under, 1, left, save_bottom, save_right)) {
        error_box("Insufficient Memory to", "perform requested operation");
        *result = -1;
        return drop_no_memory;
    }
    int normal = session.normal, highlight = session.highlight;
    open_window(1, left, bottom, right, normal, normal, style_frame_shadow, nullptr, "^=CTL ~=ALT");
    // The item zone goes right after the title zones, so a click on a title still reaches the bar
    // while the box is open.
    int z = session.bar_zones;
    session.zones[z] = mouse_zone{2, std::int16_t(left + 1), std::int16_t(count + 1), std::int16_t(right - 1),
                                   zone_list, 0};
    end_zones(session, z + 1);
    if (left_side) {
        put_char(1, left, normal, 198);
        put_char(1, left + tlen + 1, normal, 207);
    } else {
        put_char(1, right, normal, 181);
        put_char(1, right - tlen - 1, normal, 207);
    }
    auto draw_item = [&](int i, int attr) {
        put_char(2 + i, left + 1, attr, menu_letters[i]);
        put_char(2 + i, left + 2, attr, 179);
        put_text(2 + i, left + 3, attr, menu->items[i].text);
    };
    for (int i = 0; i < count; ++i) {
        draw_item(i, normal);
        // The letter column is recoloured after each draw, because draw_item paints it in the row
        // colour.
        set_attr_cell(2 + i, left + 1, ui().screen.colours.menattr3);
    }
    int cur = 0, prev = -1, key = 0;
    for (;;) {
        // The old row is repainted only when the selection moved, and its letter gets its own
        // colour back.
        if (prev >= 0 && prev != cur) {
            set_attr_run(2 + prev, left + 1, normal, width);
            set_attr_cell(2 + prev, left + 1, ui().screen.colours.menattr3);
        }
        set_attr_run(2 + cur, left + 1, highlight, width);
        prev = cur;
        if (ui().screen.sfi) cursor_put(2 + cur, left);
        const menu_item& it = menu->items[cur];
        // An item with help_flag -1 shows the menu's help topic instead of its own.
        ui().input.help_topic = it.help_flag == -1 ? menu->help : it.help;
        // Keys pushed by zone_click come first: a click on another row arrives as a run of Up or
        // Down keys, and a click on the current row as Enter.
        key = pending_key() ? pop_key() : get_key(ui().input_rec, 0);
        if (key == key_enter) {
            *result = cur;
            key = key_enter;
            break;
        }
        // Left and Right close the box with no item and return the key, so menu_bar moves to the
        // next title and reopens.
        if (key == key_esc || key == key_left || key == key_right) {
            *result = -1;
            break;
        }
        if (key == key_up) {
            cur = cur == 0 ? count - 1 : cur - 1;
        } else if (key == key_down) {
            cur = cur == count - 1 ? 0 : cur + 1;
        } else if (key == key_mouse) {
            // The item zone only pushes keys and gives -1. A title click gives the title's left
            // column, which ends the box with -2 so the bar can open that title.
            int col = zone_click(session.zones, 2 + cur, 0, key_mouse);
            if (col >= 0) {
                *result = col;
                key = -2;
                break;
            }
        } else if (key > 0 && key <= 122) {
            const char* hit = std::strchr(menu_letters, text_upper_char(char(key)));
            if (hit && *hit && hit - menu_letters < count) {
                *result = int(hit - menu_letters);
                key = key_enter;
                break;
            }
        }
    }
    // The screen is put back first, then the item zone is cut off so only the title zones remain.
    under->restore();
    end_zones(session, session.bar_zones);
    return key;
}

// The clock must not write into the bar: idle work is off while it is open,
// and the input record comes back whole when it closes.
class idle_work_off {
public:
    // The whole record is copied before the idle hooks are cleared, so the destructor also puts
    // back the mouse fields as they were on entry.
    idle_work_off() : rec_(ui().input_rec), idle2_(ui().input.idle2) {
        ui().input_rec.idle = nullptr;
        ui().input.idle2 = nullptr;
    }
    ~idle_work_off() {
        ui().input_rec = rec_;
        ui().input.idle2 = idle2_;
    }
    idle_work_off(const idle_work_off&) = delete;
    idle_work_off& operator=(const idle_work_off&) = delete;

private:
    input_record rec_;
    ui_callback idle2_;
};

}  // namespace

menu_item* menu_bar(menu_bar_entry* menus, std::uint32_t colours) {
    idle_work_off quiet;
    int r0, c0;
    // cursor_get returning nonzero means the cursor was hidden; finish shows it again only if it
    // was visible.
    bool hidden = cursor_get(&r0, &c0) != 0;
    cursor_hide();
    // row0 keeps the top row so that finish can restore it on every way out.
    saved_area row0(0, 0, 0, 79);

    auto finish = [&](menu_item* chosen) {
        row0.restore();
        cursor_put(r0, c0);
        if (!hidden) cursor_show(cursor_underline);
        return chosen;
    };
    menu_session s;
    // The low 16 bits hold the normal colour and the high 16 the highlight, as menu_colours packs
    // them.
    s.normal = int(colours & 0xFFFF);
    s.highlight = int(colours >> 16);

    clear_area(0, 0, 0, 79, s.normal);
    int n = 0, total = 0;
    for (; menus[n].title && n < max_zones - 2; ++n) total += int(std::strlen(menus[n].title));
    if (n == 0) {
        return finish(nullptr);
    }
    // The spare columns are shared between titles, e.g. 5 titles of 30 characters give gap (80 -
    // 30) / 5 = 10, never less than 1.
    int gap = (80 - total) / n;
    if (gap < 1) gap = 1;
    int col = 1;
    for (int i = 0; i < n; ++i) {
        int len = int(std::strlen(menus[i].title));
        menus[i].column = std::int16_t(col);
        menus[i].title_len = std::int16_t(len);
        // A title reaching column 79 is not drawn but still gets its column and zone.
        if (col + len < 79) put_text(0, col, s.normal, menus[i].title);
        s.zones[i] = mouse_zone{0, std::int16_t(col), 0, std::int16_t(col + len - 1), zone_title, 0};
        col += len + gap;
    }
    s.bar_zones = n;
    end_zones(s, n);

    int cur = 0;
    bool open_now = false;
    menu_item* chosen = nullptr;
    // Only the old title is repainted here; the loop highlights the new one on its next pass.
    auto select = [&](int m) {
        set_attr_run(0, menus[cur].column, s.normal, menus[cur].title_len);
        cur = m;
    };
    auto by_column = [&](int column) {
        for (int i = 0; i < n; ++i)
            if (menus[i].column == column) return i;
        return -1;
    };
    for (;;) {
        set_attr_run(0, menus[cur].column, s.highlight, menus[cur].title_len);
        // Runs on each pass because set_attr_run in select also wipes the letter colours.
        hot_letters(0, 0, 79);
        if (ui().screen.sfi) cursor_put(0, menus[cur].column - 1);
        ui().input.help_topic = menus[cur].help;
        int key;
        // open_now makes the next pass open the newly selected title's box without waiting for a
        // key.
        if (open_now) {
            open_now = false;
            key = key_enter;
        } else {
            key = get_key(ui().input_rec, 0);
        }
        if (key == key_enter || key == key_up || key == key_down) {
            int result = -1;
            int r = menu_drop(s, &menus[cur], &result);
            // A box that cannot be saved ends the bar with nothing chosen.
            if (r == drop_no_memory) break;
            if (r == key_enter) {
                chosen = &menus[cur].items[result];
                break;
            }
            if (r == key_left || r == key_right) {
                // Wraps around: Left on title 0 of 5 gives (0 + 4) % 5 = 4.
                select(r == key_left ? (cur + n - 1) % n : (cur + 1) % n);
                open_now = true;
            } else if (r == -2) {
                int m = by_column(result);
                if (m >= 0) {
                    select(m);
                    open_now = true;
                }
            }
        } else if (key == key_esc) {
            break;
        } else if (key == key_left || key == key_right) {
            select(key == key_left ? (cur + n - 1) % n : (cur + 1) % n);
        } else if (key == key_mouse) {
            // A click off the titles makes zone_click give -1; columns start at 1, so by_column
            // finds nothing.
            int m = by_column(zone_click(s.zones, 0, 0, key_mouse));
            if (m >= 0) {
                select(m);
                open_now = true;
            }
        } else if (key > 0 && key <= 122) {
            int up = text_upper_char(char(key));
            for (int i = 0; i < n; ++i)
                if (menus[i].hot_key == up) {
                    select(i);
                    open_now = true;
                    break;
                }
        }
    }
    // chosen stays null on Esc, an empty bar or a box that could not be saved.
    return finish(chosen);
}

}  // namespace velm
