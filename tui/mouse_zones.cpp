#include "tui/mouse_zones.h"

#include "base/timetext.h"
#include "tui/pc.h"
#include "tui/screen.h"
#include "tui/ui_state.h"

namespace velm {

// Four bracketed arrows (up, down, left, right in code page 437), then the labels.
const char mouse_help_text[81] =
    "[\x18][\x19][\x1B][\x1A][PUp][PDn][Enter][Esc][MM][Sp][Y][N][F9][Help][Home][End][Tab][Exit]";

const fkey_zone mouse_help_zones[] = {
    {0, 2, 1, key_up},     {3, 5, 1, key_down},   {6, 8, 1, key_left},    {9, 11, 1, key_right},
    {12, 16, 1, key_pgup}, {17, 21, 1, key_pgdn}, {22, 28, 2, key_enter}, {29, 33, 2, key_esc},
    {34, 37, 2, 1},        {38, 41, 1, key_space}, {42, 44, 2, 'Y'},      {45, 47, 2, 'N'},
    {48, 51, 2, key_f9},   {52, 57, 2, key_f1},   {58, 63, 2, key_home},  {64, 68, 2, key_end},
    {69, 73, 2, key_tab},  {74, 79, 2, key_alt_q}, {0, 0, 0, 0},
};

namespace {
pc::regs call33(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    pc::regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    pc::int33(r);
    return r;
}

// While a button is held nothing else happens; the time goes to others, and
// the terminal is read: the release can only come from there.
void idle_pass() {
    if (ui().input.time_slice) ui().input.time_slice();
    pc::idle();
}

const fkey_zone* find_zone(const fkey_zone* list, int col) {
    for (; list && list->type != 0; ++list)
        if (col >= list->first && col <= list->last) return list;
    return nullptr;
}

// The help key clicked: opens help as F1 would; 0 tells the caller nothing is left to do.
int help_click(input_record& rec, int key) {
    if (key == ui().input.help_key && ui().input.help_callback) {
        ui().input.help_from_mouse = true;
        ui().input.help_callback(0, 0);
        mouse_pointer_on(rec);
        ui().input.help_from_mouse = false;
        return 0;
    }
    return key;
}

int click_to_key(input_record& rec) {
    int state = rec.button_state & ui().input.button_mask;
    if (state == 2) {  // right button: Esc, or 506 when the left joins in
        int seen = state;
        do {
            idle_pass();
            mouse_read(rec);
            seen |= rec.button_state;
        } while (rec.button_state & ui().input.button_mask);
        return (seen & 3) == 3 ? key_mouse_both : key_esc;
    }
    if (ui().input.button_mask == 7 && state == 4) {
        mouse_wait_release(rec);
        return key_mouse_both;
    }
    if (state == 1 && (ui().input.help_viewer_open || ui().input.help_from_mouse)) {
        mouse_wait_release(rec);
        return key_up;
    }
    if (rec.mouse_row == ui().input.fkey_row && ui().input.fkey_zones) {
        if (const fkey_zone* z = find_zone(ui().input.fkey_zones, rec.mouse_col)) {
            mouse_wait_release(rec);
            return help_click(rec, z->key);
        }
    }
    if (rec.mouse_row == ui().input.mouse_help_row) {
        const fkey_zone* z = find_zone(mouse_help_zones, rec.mouse_col);
        if (!z) return 0;
        if (z->type == 2) {
            mouse_wait_release(rec);
            return help_click(rec, z->key);
        }
        // Repeating zone: a pause before the first repeat, then one per hundredth.
        stopwatch(2);
        if (stopwatch(3) > 20) delay_centis(20);
        delay_centis(1);
        return z->key;
    }
    return state == 1 ? key_mouse : 0;
}
}  // namespace

int mouse_detect(input_record&) { return pc::mouse_driver_installed() ? 1 : 0; }

int mouse_reset(input_record& rec, int fast) {
    pc::regs r = call33(fast ? 0x0021 : 0x0000);
    rec.mouse_present = r.ax == 0xFFFF ? 1 : 0;
    rec.buttons = r.bx;
    if (rec.mouse_present && rec.buttons > 2) ui().input.button_mask = 7;
    return rec.mouse_present;
}

void mouse_pointer_on(input_record& rec) {
    if (rec.mouse_present) call33(0x0001);
}

void mouse_pointer_off(input_record& rec) {
    if (rec.mouse_present) call33(0x0002);
}

void mouse_read(input_record& rec) {
    pc::regs r = call33(0x0003);
    rec.button_state = r.bx;
    rec.mouse_col = std::uint16_t(r.cx / 8);
    rec.mouse_row = std::uint16_t(r.dx / 8);
    ui().input.mouse_last_row = rec.mouse_row;
    ui().input.mouse_last_col = rec.mouse_col;
    if (!(rec.button_state & ui().input.button_mask)) ui().input.cell_held = false;
}

void mouse_wait_release(input_record& rec) {
    for (;;) {
        mouse_read(rec);
        if (!(rec.button_state & ui().input.button_mask)) return;
        idle_pass();
    }
}

void mouse_place(int row, int col) { call33(0x0004, std::uint16_t(col * 8), std::uint16_t(row * 8)); }

void mouse_set_range() { call33(0x0008, 0, std::uint16_t(ui().screen.st.rows * 8 - 1)); }

void mouse_speed_ratio() { call33(0x000F, 7, 7); }

int mouse_to_key(input_record& rec) {
    int key = click_to_key(rec);
    stopwatch(1);
    return key;
}

void draw_mouse_help_line() {
    put_text_n(ui().input.mouse_help_row, 0, ui().screen.colours.menattr, mouse_help_text, 80);
}

namespace {

// A click on a one-cell zone (a scroll arrow) gives its key once; held, the
// key repeats after a short pause, as the help line's arrows do. Without the
// pause a click of a tenth of a second would be taken as a dozen.
void cell_pace(input_record& rec) {
    if (ui().input.cell_held) {
        delay_centis(1);
        return;
    }
    for (int i = 0; i < 20 && (rec.button_state & ui().input.button_mask); ++i) {
        delay_centis(1);
        idle_pass();
        mouse_read(rec);
    }
    ui().input.cell_held = (rec.button_state & ui().input.button_mask) != 0;
}

}  // namespace

int zone_click(const mouse_zone* table, int current_row, int scroll_pos, int key) {
    if (key != key_mouse || !ui().input_rec.mouse_present) return -1;
    input_record& rec = ui().input_rec;
    int row = rec.mouse_row, col = rec.mouse_col;
    for (const mouse_zone* z = table; z && z->type != 0; ++z) {
        if (row < z->top || row > z->bottom || col < z->left || col > z->right) continue;
        if (z->type == zone_scroll && row == scroll_pos) continue;  // the thumb: next entry decides
        if (z->type != zone_cell) mouse_wait_release(rec);
        switch (z->type) {
        case zone_list:
        case zone_list_key: {
            int on_row_key = z->type == zone_list ? int(key_enter) : int(z->key);
            if (row == current_row) {
                push_keys(on_row_key, 1);
            } else {
                // Last in, first out: the moves go on top so they are taken first.
                if (z->type == zone_list_key) push_keys(z->key, 1);
                if (row > current_row) push_keys(key_down, row - current_row);
                else push_keys(key_up, current_row - row);
            }
            return -1;
        }
        case zone_cell:
            cell_pace(rec);
            push_keys(z->key, 1);
            return -1;
        case zone_rect: push_keys(z->key, 1); return -1;
        case zone_scroll: push_keys(row < scroll_pos ? key_pgup : key_pgdn, 1); return -1;
        case zone_title: return z->left;
        default: return -1;
        }
    }
    return -1;
}

}  // namespace velm
