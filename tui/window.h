// Framed pop-up windows: six styles (framed at once or exploding from the
// top-left corner, or a plain cleared rectangle; each with or without a
// shadow), with an optional bracketed title and footer.
#pragma once

namespace velm {

enum window_style : int {
    style_frame = 0,
    style_frame_shadow = 1,
    style_explode = 10,
    style_explode_shadow = 11,
    style_clear = 20,
    style_clear_shadow = 21,
};

// Frame characters of code page 437: double lines across, single lines down.
constexpr int frame_top_left = 213, frame_top_right = 184;
constexpr int frame_bottom_left = 212, frame_bottom_right = 190;
constexpr int frame_horizontal = 205, frame_vertical = 179;

void open_window(int top, int left, int bottom, int right, int fill, int frame, int style,
                 const char* title, const char* footer);
void draw_frame(int t, int l, int b, int r, int fill, int frame);
void explode_frame(int t, int l, int b, int r, int fill, int frame);
int draw_shadow(int t, int l, int b, int r);  // 0 drawn, 1 no room

}  // namespace velm
