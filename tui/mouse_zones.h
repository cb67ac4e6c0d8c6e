// The mouse: driver calls, clicks turned into key codes, the mouse help line
// on the last row and the click zones of list windows.
#pragma once

#include "tui/keys.h"

namespace velm {

int mouse_detect(input_record& rec);
int mouse_reset(input_record& rec, int fast);
void mouse_pointer_on(input_record& rec);
void mouse_pointer_off(input_record& rec);
void mouse_read(input_record& rec);
void mouse_wait_release(input_record& rec);
void mouse_place(int row, int col);
void mouse_set_range();
void mouse_speed_ratio();
int mouse_to_key(input_record& rec);
int zone_click(const mouse_zone* table, int current_row, int scroll_pos, int key);

// The help line text (80 columns) and its zones.
extern const char mouse_help_text[81];
extern const fkey_zone mouse_help_zones[];
void draw_mouse_help_line();

}  // namespace velm
