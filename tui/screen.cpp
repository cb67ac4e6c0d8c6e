/*
 * Drives the 80-column text screen through the pc layer: video BIOS calls, reads of the BIOS data
 * area, and direct access to video memory at the detected segment. Each drawing routine takes one
 * of two paths from screen_state.bios_output. The BIOS path moves the hardware cursor, so it saves
 * the cursor with bios_where and puts it back afterwards. The direct path writes through cell_ptr,
 * calling retrace before each access. video_detect has to run first, because it fills in the
 * segment, row count and adapter flags that every other routine reads.
 */
#include "tui/screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/format.h"
#include "tui/pc.h"
#include "tui/ui_state.h"

namespace velm {

namespace {

// BIOS data area offsets the library reads.
constexpr std::uint16_t bda_columns = 0x4A;
constexpr std::uint16_t bda_active_page = 0x62;
constexpr std::uint16_t bda_crtc_port = 0x63;
constexpr std::uint16_t bda_rows_minus_1 = 0x84;
constexpr std::uint16_t bda_video_control = 0x87;

constexpr std::uint32_t video_bytes = 0x8000;  // the text buffer we may touch

pc::regs call10(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0,
                std::uint16_t dx = 0) {
    // Registers not passed start at zero. The registers as int10 left them are returned so callers
    // can read the results.
    pc::regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::int10(r);
    return r;
}

bool bios_mode() { return ui().screen.st.bios_output != 0; }

void retrace() {
    // The hook runs only when detection or CGA asked for retrace waits and a hook has been
    // installed.
    if (ui().screen.st.retrace_wait && ui().screen.retrace_hook) ui().screen.retrace_hook();
}

// Direct pointer to the cells starting at (row, col), or null outside the buffer.
std::uint8_t* cell_ptr(int row, int col, int cells = 1) {
    if (row < 0 || col < 0 || cells < 0) return nullptr;
    // Each row is 80 cells of a character byte and an attribute byte. Example: row 1, column 3
    // gives offset 166. A run reaching past video_bytes gives null rather than a partial pointer.
    std::uint32_t off = std::uint32_t(row) * 160 + std::uint32_t(col) * 2;
    std::uint32_t len = std::uint32_t(cells) * 2;
    if (off + len > video_bytes) return nullptr;
    return pc::mem(ui().screen.st.video_seg, std::uint16_t(off), len);
}

// Row goes in DH and column in DL.
void bios_goto(int row, int col) { call10(0x0200, 0, 0, std::uint16_t((row << 8) | (col & 0xFF))); }

std::uint16_t bios_where() { return call10(0x0300).dx; }

void bios_write(int ch, int attr) { call10(std::uint16_t(0x0900 | (ch & 0xFF)), std::uint16_t(attr & 0xFF), 1); }

// The character comes back in the low byte and the attribute in the high byte, as bios_attr,
// read_screen_attr and copy_area_out split it.
std::uint16_t bios_read() { return call10(0x0800).ax; }

// One cell through the BIOS, cursor not restored (callers do it once).
void bios_cell(int row, int col, int ch, int attr) {
    bios_goto(row, col);
    bios_write(ch, attr);
}

void direct_cell(int row, int col, int ch, int attr) {
    std::uint8_t* p = cell_ptr(row, col);
    if (!p) return;
    retrace();
    p[0] = std::uint8_t(ch);
    p[1] = std::uint8_t(attr);
}

void direct_attr(int row, int col, int attr) {
    std::uint8_t* p = cell_ptr(row, col);
    if (!p) return;
    retrace();
    p[1] = std::uint8_t(attr);
}

void bios_attr(int row, int col, int attr) {
    bios_goto(row, col);
    // Only the attribute changes: the character already in the cell is read and written back with
    // the new attribute.
    int ch = bios_read() & 0xFF;
    bios_write(ch, attr);
}

// Writes up to n characters of text (stops at the NUL).
void write_text(int row, int col, int attr, const char* text, int n) {
    if (!text) return;
    if (bios_mode()) {
        // The cursor position is saved first, because bios_cell leaves the cursor on the last cell
        // written.
        std::uint16_t at = bios_where();
        for (int i = 0; i < n && text[i]; ++i) bios_cell(row, col + i, std::uint8_t(text[i]), attr);
        call10(0x0200, 0, 0, at);
        return;
    }
    int len = 0;
    while (len < n && text[len]) ++len;
    std::uint8_t* p = cell_ptr(row, col, len);
    // When the whole run does not fit the buffer, each cell is tried on its own, so the part that
    // fits is still drawn.
    if (!p) {
        for (int i = 0; i < len; ++i) direct_cell(row, col + i, std::uint8_t(text[i]), attr);
        return;
    }
    for (int i = 0; i < len; ++i) {
        retrace();
        p[2 * i] = std::uint8_t(text[i]);
        p[2 * i + 1] = std::uint8_t(attr);
    }
}

void fill_row(int row, int col, int ch, int attr, int count) {
    if (count <= 0) return;
    if (bios_mode()) {
        std::uint16_t at = bios_where();
        for (int i = 0; i < count; ++i) bios_cell(row, col + i, ch, attr);
        call10(0x0200, 0, 0, at);
        return;
    }
    std::uint8_t* p = cell_ptr(row, col, count);
    // Unlike write_text, a run that does not fit is dropped whole.
    if (!p) return;
    for (int i = 0; i < count; ++i) {
        retrace();
        p[2 * i] = std::uint8_t(ch);
        p[2 * i + 1] = std::uint8_t(attr);
    }
}

}  // namespace

// ---- display control ----

void video_detect() {
    screen_state& s = ui().screen.st;
    // Every adapter flag is cleared first, so detection can run again without old values.
    s.mono_adapter = s.colour_adapter = s.ega = s.vga = s.retrace_wait = 0;
    std::uint16_t eq = pc::equipment();
    // Bits 4–5 of the equipment word both set selects the monochrome adapter and its segment;
    // anything else is treated as colour.
    if (((eq >> 4) & 3) == 3) {
        s.mono_adapter = 1;
        s.video_seg = 0xB000;
    } else {
        s.colour_adapter = 1;
        s.video_seg = 0xB800;
    }
    // BL is loaded with 0x10. A BIOS that answers this call changes it, and that marks EGA or
    // better.
    if (call10(0x1200, 0x0010).bl() != 0x10) s.ega = 1;
    pc::regs dcc = call10(0x1A00);
    // A VGA match also sets ega, so checks for EGA-or-better hold for VGA too.
    if (dcc.al() == 0x1A && (dcc.bl() == 7 || dcc.bl() == 8)) {
        s.vga = 1;
        s.ega = 1;
    }
    if (s.colour_adapter && !s.ega) s.retrace_wait = 1;
    // The environment switches apply after detection, so CGA can force retrace waits and fixed
    // 25×80 even on later adapters.
    if (pc::get_env("MONO")) s.mono_look = 1;
    if (pc::get_env("CGA")) s.retrace_wait = 1;
    if (pc::get_env("BIOS")) s.bios_output = 1;
    // With mono or retrace waits the size is fixed at 25 by 80. Otherwise it is read from the BIOS
    // data area.
    if (s.mono_adapter || s.retrace_wait) {
        s.rows = 25;
        s.columns = 80;
    } else {
        s.rows = std::uint16_t(pc::bda8(bda_rows_minus_1) + 1);
        s.columns = pc::bda16(bda_columns);
    }
    // A colour display left on another page is switched back to page 0.
    if (!s.mono_adapter && pc::bda8(bda_active_page) != 0) call10(0x0500);
    // cfg_bios keeps the detected BIOS-output choice so bios_output_restore can return to it after
    // a pop-up forces BIOS output.
    ui().screen.cfg_bios = s.bios_output;
}

int video_set_rows(int n) {
    screen_state& s = ui().screen.st;
    // Returns 1 and changes nothing when the display cannot switch rows.
    if (s.mono_adapter || s.retrace_wait || (!s.ega && !s.vga)) return 1;
    bool keep = false;
    // Example: 143 asks for 43 rows and keeps the screen and cursor. It also adds 0x80 to the mode
    // set.
    if (n > 100) {
        n -= 100;
        keep = true;
    }
    std::uint16_t pos = bios_where();
    // A cursor below the new last row is reset to 0 so that putting it back stays on screen.
    if ((pos >> 8) > n) pos = 0;
    std::uint16_t scan = 0x1202, font = 0x1114;
    int cur_start = 6, cur_end = 7;
    // Each combination of adapter and row count picks its own scan-line call, font call and cursor
    // lines. Other counts on VGA use the defaults.
    if (s.vga) {
        if (n == 50) {
            font = 0x1112;
        } else if (n == 43) {
            scan = 0x1201;
            font = 0x1112;
        }
    } else if (n == 43) {
        font = 0x1112;
        cur_start = 5;
        cur_end = 7;
    } else {
        font = 0x1111;
        cur_start = 11;
        cur_end = 13;
    }
    if (s.vga) call10(scan, 0x0030);
    call10(keep ? 0x0083 : 0x0003);
    call10(font, 0x0000);
    if (!s.vga) {
        // The EGA BIOS gets the cursor wrong after a font load; set the CRTC itself.
        std::uint16_t port = pc::bda16(bda_crtc_port);
        pc::port_out(port, 0x0A);
        pc::port_out(std::uint16_t(port + 1), std::uint8_t(cur_start));
        pc::port_out(port, 0x0B);
        pc::port_out(std::uint16_t(port + 1), std::uint8_t(cur_end));
    } else {
        call10(0x0100, 0, 0x0607);
    }
    call10(0x1200, 0x0020);
    // The row and column counts are read back from the BIOS after the switch, not taken from n.
    s.rows = std::uint16_t(pc::bda8(bda_rows_minus_1) + 1);
    s.columns = pc::bda16(bda_columns);
    if (keep) call10(0x0200, 0, 0, pos);
    return 0;
}

// Bit 7 is masked off, so the mode reads the same whether or not the last mode set kept the
// screen.
int video_mode_get() { return call10(0x0F00).al() & 0x7F; }

void video_mode_set(int mode) { call10(std::uint16_t(mode & 0xFF)); }

int video_set_blink(int blink) {
    // Returns 1 without a BIOS call when the display is neither EGA nor VGA.
    if (!ui().screen.st.ega && !ui().screen.st.vga) return 1;
    call10(0x1003, std::uint16_t(blink ? 1 : 0));
    return 0;
}

int video_bios_rows() { return pc::bda8(bda_rows_minus_1) + 1; }

int ultra_present() {
    // The probe runs once. After that the cached 0 or 1 is returned.
    if (ui().screen.ultra_installed < 0) {
        pc::regs r = call10(0xCC00);
        ui().screen.ultra_installed = (r.cx == 0xABCD && r.al() == 0) ? 1 : 0;
    }
    return ui().screen.ultra_installed;
}

void ultra_off() {
    // The current mode is saved in ultra_mode before the switch to mode 3, so ultra_on and
    // ultra_restore_mode can return to it.
    ui().screen.ultra_mode = call10(0xCD04).al();
    call10(0xCC01);
    call10(0x0003);
    ui().screen.ultra_active = false;
}

void ultra_on() {
    call10(0xCC02);
    call10(std::uint16_t(0xCD00 | ui().screen.ultra_mode));
}

void ultra_restore_mode() { call10(std::uint16_t(0xCD00 | ui().screen.ultra_mode)); }

// ---- cursor ----

int cursor_get(int* row, int* col) {
    pc::regs r = call10(0x0300);
    if (row) *row = r.dh();
    if (col) *col = r.dl();
    // Bit 0x20 of the start line is the hidden flag. cursor_hide sets it with 0x2607.
    return (r.ch() & 0x20) ? 1 : 0;
}

void cursor_put(int row, int col) { bios_goto(row, col); }

void cursor_show(int kind) {
    int end = (ui().screen.st.mono_adapter || ui().screen.st.mono_look) ? 12 : 7;
    int start = kind == cursor_block ? 0 : end - 1;
    call10(0x0100, 0, std::uint16_t((start << 8) | end));
}

void cursor_hide() {
    if (ui().screen.sfi) return;  // a screen reader follows the cursor
    call10(0x0100, 0, 0x2607);
}

void cursor_shape(int start, int end) {
    if (ui().screen.st.ega || ui().screen.st.vga)
        pc::set_bda8(bda_video_control, pc::bda8(bda_video_control) & 0xFE);
    call10(0x0100, 0, std::uint16_t(((start & 0xFF) << 8) | (end & 0xFF)));
}

// ---- cell output ----

void put_text(int row, int col, int attr, const char* text) { write_text(row, col, attr, text, 1 << 20); }

void put_text_n(int row, int col, int attr, const char* text, int n) { write_text(row, col, attr, text, n); }

void put_char(int row, int col, int attr, int ch) {
    if (bios_mode()) {
        std::uint16_t at = bios_where();
        bios_cell(row, col, ch, attr);
        call10(0x0200, 0, 0, at);
    } else {
        direct_cell(row, col, ch, attr);
    }
}

void put_repeat(int row, int col, int attr, int ch, int count) {
    int rows = ui().screen.st.rows;
    // Output wraps at column 80 to the next row and from the last row back to row 0. Example: row
    // 2, column 75, count 10 fills 5 cells there and 5 at row 3, column 0.
    while (count > 0) {
        if (col >= 80) {
            col = 0;
            ++row;
        }
        if (row >= rows) row = 0;
        int n = 80 - col < count ? 80 - col : count;
        fill_row(row, col, ch, attr, n);
        col += n;
        count -= n;
    }
}

void put_field(int row, int col, int attr, const char* text, int start, int width) {
    if (width <= 0) return;
    char buf[256];
    // The width is capped at 255 so the terminator still fits in buf.
    int w = width < 255 ? width : 255;
    int len = text ? int(std::strlen(text)) : 0;
    // start counts from 1, and values below 1 read from the first character. Example: "hello",
    // start 3, width 5 draws "llo  ".
    int from = start - 1 < 0 ? 0 : start - 1;
    int i = 0;
    for (; i < w && from + i < len; ++i) buf[i] = text[from + i];
    for (; i < w; ++i) buf[i] = ' ';
    buf[w] = 0;
    write_text(row, col, attr, buf, w);
}

void put_fmt(int row, int col, int attr, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Formatting goes into the shared fmt_buf, which put_text then draws.
    format_string_va(ui().screen.fmt_buf, sizeof ui().screen.fmt_buf, fmt, ap);
    va_end(ap);
    put_text(row, col, attr, ui().screen.fmt_buf);
}

void set_attr_run(int row, int col, int attr, int count) {
    if (count <= 0) return;
    if (bios_mode()) {
        std::uint16_t at = bios_where();
        for (int i = 0; i < count; ++i) bios_attr(row, col + i, attr);
        call10(0x0200, 0, 0, at);
        return;
    }
    std::uint8_t* p = cell_ptr(row, col, count);
    if (!p) {
        // The per-cell fallback matches write_text, so cells inside the buffer still change when
        // the run reaches past it.
        for (int i = 0; i < count; ++i) direct_attr(row, col + i, attr);
        return;
    }
    for (int i = 0; i < count; ++i) {
        retrace();
        p[2 * i + 1] = std::uint8_t(attr);
    }
}

void set_attr_cell(int row, int col, int attr) { set_attr_run(row, col, attr, 1); }

void set_attr_column(int row, int col, int attr, int count) {
    std::uint16_t at = bios_mode() ? bios_where() : 0;
    // Rows past the screen's last row are skipped.
    for (int i = 0; i < count && row + i < ui().screen.st.rows; ++i) {
        if (bios_mode())
            bios_attr(row + i, col, attr);
        else
            direct_attr(row + i, col, attr);
    }
    if (bios_mode()) call10(0x0200, 0, 0, at);
}

bool screen_shows(int row, int col, int attr, const char* text) {
    // Returns false in BIOS mode and when the run leaves the buffer, without reading the screen.
    if (bios_mode() || !text) return false;
    const int len = int(std::strlen(text));
    const std::uint8_t* p = cell_ptr(row, col, len);
    if (!p) return false;
    for (int i = 0; i < len; ++i)
        if (p[2 * i] != std::uint8_t(text[i]) || p[2 * i + 1] != std::uint8_t(attr)) return false;
    return true;
}

int read_screen_char(int row, int col) {
    if (bios_mode()) {
        // Unlike read_screen_attr, the cursor position is not saved here, so in BIOS mode the
        // cursor ends on this cell.
        bios_goto(row, col);  // left on the cell, as the BIOS path does
        return bios_read() & 0xFF;
    }
    std::uint8_t* p = cell_ptr(row, col);
    return p ? p[0] : 0;
}

int read_screen_attr(int row, int col) {
    if (bios_mode()) {
        std::uint16_t at = bios_where();
        bios_goto(row, col);
        int a = bios_read() >> 8;
        call10(0x0200, 0, 0, at);
        return a;
    }
    std::uint8_t* p = cell_ptr(row, col);
    return p ? p[1] : 0;
}

// ---- areas ----

void scroll_area_up(int t, int l, int b, int r, int attr, int n) {
    // AL is the line count, BH the fill attribute, CX the top-left corner and DX the bottom-right
    // corner, each as row then column.
    call10(std::uint16_t(0x0600 | (n & 0xFF)), std::uint16_t((attr & 0xFF) << 8), std::uint16_t((t << 8) | l),
           std::uint16_t((b << 8) | r));
}

void scroll_area_down(int t, int l, int b, int r, int attr, int n) {
    call10(std::uint16_t(0x0700 | (n & 0xFF)), std::uint16_t((attr & 0xFF) << 8), std::uint16_t((t << 8) | l),
           std::uint16_t((b << 8) | r));
}

void clear_screen(int attr) {
    // A count of 0 clears the whole window, here every row across all 80 columns.
    scroll_area_up(0, 0, ui().screen.st.rows - 1, 79, attr, 0);
    bios_goto(0, 0);
}

void clear_area(int t, int l, int b, int r, int attr) {
    // Inverted rectangles draw nothing.
    if (b < t || r < l) return;
    if (bios_mode()) {
        scroll_area_up(t, l, b, r, attr, 0);
        return;
    }
    for (int row = t; row <= b; ++row) fill_row(row, l, ' ', attr, r - l + 1);
}

void clear_inside(int t, int l, int b, int r, int attr) { clear_area(t + 1, l + 1, b - 1, r - 1, attr); }

void fill_area(int t, int l, int b, int r, int ch, int attr) {
    int w = r - l + 1;
    // Rows are capped at 84 cells however wide the rectangle.
    if (w > 84) w = 84;
    for (int row = t; row <= b; ++row) fill_row(row, l, ch, attr, w);
}

void copy_area_out(int t, int l, int b, int r, std::uint8_t* cells) {
    if (b < t || r < l || !cells) return;
    int w = r - l + 1;
    // cells holds the rectangle row by row as character/attribute pairs, 2*w bytes per row, the
    // same layout copy_area_in reads.
    for (int row = t; row <= b; ++row, cells += 2 * w) {
        std::uint8_t* p = bios_mode() ? nullptr : cell_ptr(row, l, w);
        if (p) {
            retrace();
            std::memcpy(cells, p, std::size_t(2 * w));
            continue;
        }
        std::uint16_t at = bios_mode() ? bios_where() : 0;
        for (int i = 0; i < w; ++i) {
            if (bios_mode()) {
                bios_goto(row, l + i);
                std::uint16_t v = bios_read();
                cells[2 * i] = std::uint8_t(v);
                cells[2 * i + 1] = std::uint8_t(v >> 8);
            } else {
                std::uint8_t* q = cell_ptr(row, l + i);
                cells[2 * i] = q ? q[0] : ' ';
                // Cells outside video memory are saved as a blank with attribute 0x07.
                cells[2 * i + 1] = q ? q[1] : 0x07;
            }
        }
        if (bios_mode()) call10(0x0200, 0, 0, at);
    }
}

void copy_area_in(int t, int l, int b, int r, const std::uint8_t* cells) {
    if (b < t || r < l || !cells) return;
    int w = r - l + 1;
    for (int row = t; row <= b; ++row, cells += 2 * w) {
        // Each row is copied in one block when it fits in the buffer, and cell by cell otherwise.
        std::uint8_t* p = bios_mode() ? nullptr : cell_ptr(row, l, w);
        if (p) {
            retrace();
            std::memcpy(p, cells, std::size_t(2 * w));
            continue;
        }
        std::uint16_t at = bios_mode() ? bios_where() : 0;
        for (int i = 0; i < w; ++i) {
            if (bios_mode())
                bios_cell(row, l + i, cells[2 * i], cells[2 * i + 1]);
            else
                direct_cell(row, l + i, cells[2 * i], cells[2 * i + 1]);
        }
        if (bios_mode()) call10(0x0200, 0, 0, at);
    }
}

namespace {
void xms_failed(int err) {
    // The error code is reported, and a keystroke is waited for before returning.
    print_dos("move xms error=%d\n", err);
    pc::regs r;
    pc::int16(r);  // wait for a key
}
}  // namespace

int save_area(std::uint16_t handle, int t, int l, int b, int r, std::uint8_t* buf, std::uint32_t place) {
    if (handle == 0) {
        copy_area_out(t, l, b, r, buf);
        return 0;
    }
    // With an XMS handle the whole screen of rows × 160 bytes is copied to the handle at place,
    // and the rectangle and buf are not used.
    int err = pc::xms_move(std::uint32_t(ui().screen.st.rows) * 160, 0, std::uint32_t(ui().screen.st.video_seg) << 16,
                           handle, place);
    if (err) xms_failed(err);
    return err;
}

int restore_area(std::uint16_t handle, int t, int l, int b, int r, const std::uint8_t* buf,
                 std::uint32_t place) {
    if (handle == 0) {
        copy_area_in(t, l, b, r, buf);
        return 0;
    }
    int err = pc::xms_move(std::uint32_t(ui().screen.st.rows) * 160, handle, place, 0,
                           std::uint32_t(ui().screen.st.video_seg) << 16);
    if (err) xms_failed(err);
    return err;
}

void bios_output_for_sfi() {
    // Only the live flag changes. cfg_bios keeps the configured value for bios_output_restore.
    if (ui().screen.sfi) ui().screen.st.bios_output = 1;
}

void bios_output_restore() { ui().screen.st.bios_output = ui().screen.cfg_bios; }

}  // namespace velm

#include "tui/mouse_zones.h"

namespace velm {

void video_restore() {
    screen_state& s = ui().screen.st;
    // The mode, the row count, the blink setting and then the mouse are each set back only when
    // they differ or apply.
    int mode = video_mode_get();
    if (s.colour_adapter && mode != 3) video_mode_set(3);
    if (s.mono_adapter && mode != 7) video_mode_set(7);
    // A row count that differs from the detected one is restored through the saved ultra mode when
    // that is active, and through video_set_rows otherwise.
    if (video_bios_rows() != s.rows) {
        if (ui().screen.ultra_active)
            ultra_restore_mode();
        else
            video_set_rows(s.rows);
    }
    // Bright backgrounds replace blinking only on colour EGA or VGA with background_high set.
    if (!s.mono_adapter && !s.mono_look && (s.ega || s.vga) && ui().screen.colours.background_high)
        video_set_blink(0);
    if (ui().input_rec.mouse_present) {
        mouse_set_range();
        mouse_speed_ratio();
        // The pointer is shown, moved to the last position the mouse was seen, then hidden again.
        mouse_pointer_on(ui().input_rec);
        mouse_place(ui().input.mouse_last_row, ui().input.mouse_last_col);
        mouse_pointer_off(ui().input_rec);
    }
}

}  // namespace velm
