// The 80-column text screen: display detection and row switching, the cursor,
// cell output (straight into video memory or through the video BIOS), areas,
// and saving what a pop-up covers.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velm {

// What video_detect found; read by everything that draws.
struct screen_state {
    std::uint16_t mono_look = 0;       // show as monochrome (MONO, cmono, mode 2)
    std::uint16_t columns = 80;        // BIOS column count
    std::uint16_t rows = 0;            // text rows in use (0 until detected)
    std::uint16_t style_base = 0;      // 10 with exploding windows, else 0
    std::uint16_t vga = 0;
    std::uint16_t bios_output = 0;     // draw through the video BIOS
    std::uint16_t video_seg = 0xB800;
    std::uint16_t ega = 0;             // EGA or better (also set on VGA)
    std::uint16_t retrace_wait = 0;    // CGA snow avoidance
    std::uint16_t mono_adapter = 0;
    std::uint16_t colour_adapter = 0;
};

// Colours the library draws its own pop-ups with; start-up copies them from
// the configuration record.
struct ui_colours {
    std::uint8_t hattr = 0x1F;         // prompt windows
    std::uint8_t hattr2 = 0x3F;        // info boxes
    std::uint8_t menattr = 0x70;       // menu bar and mouse help line
    std::uint8_t menattr3 = 0x74;      // hot letters
    std::uint8_t highlight_func_attr = 0x0E;  // key names, clock
    bool background_high = false;      // bright backgrounds instead of blink
};

struct screen_globals {
    screen_state st;
    std::uint16_t cfg_bios = 0;        // configured BIOS-output value, put back after pop-ups
    bool sfi = false;                  // speech-friendly switch
    int ultra_installed = -1;          // -1 unknown, 0 no, 1 yes
    bool ultra_active = false;
    std::uint8_t ultra_mode = 0;
    ui_colours colours;
    void (*retrace_hook)() = nullptr;  // CGA retrace wait before direct access
    char fmt_buf[160] = {};            // put_fmt's buffer
};

// Display control.
void video_detect();
int video_set_rows(int n);  // 25, 43, 50; +100 keeps contents and cursor
void video_restore();
int video_mode_get();
void video_mode_set(int mode);
int video_set_blink(int blink);
int video_bios_rows();
int ultra_present();
void ultra_off();
void ultra_on();
void ultra_restore_mode();

// Cursor.
int cursor_get(int* row, int* col);  // 1 when hidden
void cursor_put(int row, int col);
void cursor_show(int kind);          // 9 block, else underline
void cursor_hide();
void cursor_shape(int start, int end);
constexpr int cursor_block = 9;
constexpr int cursor_underline = 0;

// Cell output; none of these moves the visible cursor.
void put_text(int row, int col, int attr, const char* text);
void put_text_n(int row, int col, int attr, const char* text, int n);
void put_char(int row, int col, int attr, int ch);
void put_repeat(int row, int col, int attr, int ch, int count);
void put_field(int row, int col, int attr, const char* text, int start, int width);
void put_fmt(int row, int col, int attr, const char* fmt, ...);
void set_attr_run(int row, int col, int attr, int count);
void set_attr_cell(int row, int col, int attr);
void set_attr_column(int row, int col, int attr, int count);
// True when the cells from (row, col) already show text in attr (read
// straight from video memory); false when output goes through the BIOS.
bool screen_shows(int row, int col, int attr, const char* text);
int read_screen_char(int row, int col);
int read_screen_attr(int row, int col);

// Areas (inclusive rectangles).
void clear_screen(int attr);
void clear_area(int t, int l, int b, int r, int attr);
void clear_inside(int t, int l, int b, int r, int attr);
void scroll_area_up(int t, int l, int b, int r, int attr, int n);
void scroll_area_down(int t, int l, int b, int r, int attr, int n);
void fill_area(int t, int l, int b, int r, int ch, int attr);
void copy_area_out(int t, int l, int b, int r, std::uint8_t* cells);
void copy_area_in(int t, int l, int b, int r, const std::uint8_t* cells);
// handle 0: place is the caller's buffer; otherwise an XMS handle and offset.
int save_area(std::uint16_t handle, int t, int l, int b, int r, std::uint8_t* buf,
              std::uint32_t place = 0);
int restore_area(std::uint16_t handle, int t, int l, int b, int r, const std::uint8_t* buf,
                 std::uint32_t place = 0);

constexpr int area_bytes(int t, int l, int b, int r) { return (b - t + 1) * (r - l + 1) * 2; }

// Keeps what a pop-up covers: saves the rectangle when made and puts it back
// when it goes out of scope, its buffer sized from the rectangle itself.
class saved_area {
public:
    saved_area(int t, int l, int b, int r);
    ~saved_area() { restore(); }
    saved_area(const saved_area&) = delete;
    saved_area& operator=(const saved_area&) = delete;
    // Puts the cells back now; later calls and the destructor do nothing.
    void restore();
    // Leaves the screen as it is (the program is ending).
    void keep() { pending_ = false; }

private:
    int t_, l_, b_, r_;
    std::vector<std::uint8_t> cells_;
    bool pending_ = true;
};

// Saves the rectangle into `into`; false, with `into` empty, when there is no
// memory for the copy, so that a pop-up that must not open unsaved can say so.
bool try_save_area(std::optional<saved_area>& into, int t, int l, int b, int r);

// Forces BIOS output while a pop-up draws for a screen reader; put back with
// bios_output_restore.
void bios_output_for_sfi();
void bios_output_restore();

}  // namespace velm
