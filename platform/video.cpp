/*
 * Emulates the BIOS video services of a text-only PC adapter (MDA, CGA, EGA or VGA, optionally
 * with UltraVision modes) on top of emulated memory. Mode, geometry, cursors and active page live
 * in BIOS data area fields through bda8 and bda16. Cells live in the adapter's buffer, and g_video
 * keeps the configuration, a copy of the CRTC registers and a write counter that each change
 * bumps. video_reset must run first, because every helper reads g_video.cfg and the data area it
 * sets up. int10 dispatches INT 10h calls by AH, and the video_* accessors read the active page
 * and cursor back out.
 */
#include "platform/video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace velm {

namespace {

video_state g_video;

constexpr std::uint16_t k_colour_seg = 0xB800;
constexpr std::uint16_t k_mono_seg = 0xB000;
// With 4096-byte 80x25 pages, the 32 KB colour buffer holds eight pages, while the 4 KB mono
// buffer holds one.
constexpr std::uint32_t k_colour_bytes = 0x8000;  // 32 KB of text pages
constexpr std::uint32_t k_mono_bytes = 0x1000;

// UltraVision text modes this machine offers: the mode code is 10h + index.
struct uv_geometry {
    int columns, rows;
};
// Each entry's index plus k_uv_first_code is its mode code, so 80x50 at index 4 is 14h.
constexpr uv_geometry k_uv_modes[] = {{80, 25}, {80, 30}, {80, 34}, {80, 43}, {80, 50},
                                       {80, 60}, {132, 25}, {132, 44}, {132, 60}};
constexpr std::uint8_t k_uv_first_code = 0x10;

bool is_mono() { return g_video.cfg.kind == adapter::mda; }
bool is_ega_or_better() {
    return g_video.cfg.kind == adapter::vga || g_video.cfg.kind == adapter::ega;
}
std::uint16_t segment() { return is_mono() ? k_mono_seg : k_colour_seg; }
std::uint32_t buffer_bytes() { return is_mono() ? k_mono_bytes : k_colour_bytes; }

int columns() { return bda16(bda::columns); }
int rows() { return bda8(bda::rows_minus_one) + 1; }

// Linear address of a cell of a page, or 0 when it lies outside the buffer.
far_ptr cell_addr(int page, int row, int col) {
    // The page stride comes from the data area, so with 80x25 (page size 4096) page 1, row 0,
    // column 0 lies at offset 4096. The bounds check tests only the buffer's end.
    std::uint32_t off = std::uint32_t(page) * bda16(bda::page_size) +
                        (std::uint32_t(row) * columns() + col) * 2;
    if (off + 2 > buffer_bytes()) return 0;
    return far_addr(segment(), 0) + off;
}

void put_cell(int page, int row, int col, std::uint8_t ch, std::uint8_t attr, bool with_attr) {
    if (far_ptr p = cell_addr(page, row, col)) {
        poke8(p, ch);
        // AH=0Ah and teletype pass with_attr false, so the cell keeps its existing attribute.
        if (with_attr) poke8(p + 1, attr);
        ++g_video.writes;
    }
}

void cursor_get(int page, int* row, int* col) {
    // Each of the eight pages has a two-byte slot, with the row in the high byte and the column in
    // the low byte, and page numbers wrap at 8.
    std::uint16_t pos = bda16(bda::cursor_pos + 2 * (page & 7));
    *row = pos >> 8;
    *col = pos & 0xFF;
}
void cursor_set(int page, int row, int col) {
    set_bda16(bda::cursor_pos + 2 * (page & 7), static_cast<std::uint16_t>((row << 8) | col));
}

// Scrolls a window of the active page; n = 0 (or more than its height) clears it.
void scroll(bool up, int n, int t, int l, int b, int r, std::uint8_t attr) {
    int page = bda8(bda::active_page);
    // The window is clipped to the screen, and a window that is inverted after clipping does
    // nothing.
    if (b > rows() - 1) b = rows() - 1;
    if (r > columns() - 1) r = columns() - 1;
    if (t > b || l > r) return;
    int h = b - t + 1;
    if (n == 0 || n > h) n = h;
    for (int i = 0; i < h; ++i) {
        // Scrolling up walks from top to bottom and scrolling down from bottom to top, so each
        // source row is read before it is overwritten. For example, up by 1 over rows 0 to 24
        // copies row 1 into row 0, and so on, then blanks row 24 with attr.
        int row = up ? t + i : b - i;
        int from = up ? row + n : row - n;
        bool copy = up ? from <= b : from >= t;
        for (int c = l; c <= r; ++c) {
            if (copy) {
                far_ptr s = cell_addr(page, from, c);
                put_cell(page, row, c, peek8(s), peek8(s + 1), true);
            } else {
                put_cell(page, row, c, ' ', attr, true);
            }
        }
    }
}

void set_geometry(int cols, int nrows, int char_height) {
    set_bda16(bda::columns, static_cast<std::uint16_t>(cols));
    set_bda8(bda::rows_minus_one, static_cast<std::uint8_t>(nrows - 1));
    set_bda16(bda::char_height, static_cast<std::uint16_t>(char_height));
    // Pages start on 256-byte boundaries, as the BIOS lays them out.
    std::uint32_t bytes = std::uint32_t(cols) * nrows * 2;
    set_bda16(bda::page_size, static_cast<std::uint16_t>((bytes + 0xFF) & ~0xFFu));
}

int scan_lines() {
    switch (g_video.cfg.kind) {
    // VGA scan lines follow the AH=12h BL=30h selection, where 0 means 200, 1 means 350 and 2
    // means 400.
    case adapter::vga: return g_video.scan_lines == 0 ? 200 : g_video.scan_lines == 1 ? 350 : 400;
    case adapter::ega: return 350;
    case adapter::mda: return 350;
    case adapter::cga: return 200;
    }
    return 400;
}

// Fills the whole buffer, every page, with spaces on attribute 07h.
void clear_buffer() {
    for (std::uint32_t off = 0; off < buffer_bytes(); off += 2) {
        poke8(far_addr(segment(), 0) + off, ' ');
        poke8(far_addr(segment(), 0) + off + 1, 0x07);
    }
    ++g_video.writes;
}

// INT 10h AH=00h.
void set_mode(std::uint8_t al) {
    std::uint8_t mode = al & 0x7F;
    bool keep = (al & 0x80) != 0;
    // Mono accepts only mode 7 and colour accepts only modes 0 to 3. Modes 0 and 1 are 40 columns
    // wide.
    bool text = is_mono() ? mode == 7 : mode <= 3;
    if (!text) return;  // graphics modes are not part of this machine
    int cols = mode < 2 ? 40 : 80;
    int lines = scan_lines();
    // The character height fills 25 rows of the scan lines, so VGA at 400 lines gives 16, CGA
    // gives 8 and EGA gives 14.
    int height = is_mono() ? 14 : lines / 25;
    set_bda8(bda::video_mode, mode);
    set_geometry(cols, 25, height);
    set_bda16(bda::page_start, 0);
    for (int p = 0; p < 8; ++p) cursor_set(p, 0, 0);
    set_bda8(bda::active_page, 0);
    set_bda8(bda::cursor_start, is_mono() ? 0x0B : 0x06);
    set_bda8(bda::cursor_end, is_mono() ? 0x0C : 0x07);
    g_video.crtc[0x0A] = bda8(bda::cursor_start);
    g_video.crtc[0x0B] = bda8(bda::cursor_end);
    set_bda16(bda::crtc_port, is_mono() ? 0x3B4 : 0x3D4);
    // Mode control register: text, video on, blinking (bit 5) on.
    set_bda8(bda::mode_control, static_cast<std::uint8_t>(mode == 7 ? 0x29 : (cols == 80 ? 0x29 : 0x28)));
    std::uint8_t vc = bda8(bda::video_control);
    // Bit 7 records whether the caller asked to keep the buffer, and AH=0Fh hands it back in AL.
    set_bda8(bda::video_control, static_cast<std::uint8_t>((vc & 0x7F) | (keep ? 0x80 : 0)));
    g_video.uv_active = false;
    if (!keep) clear_buffer();
    ++g_video.writes;
}

// INT 10h AH=11h, the text-mode font loads that change the row count.
void load_font(std::uint8_t al) {
    int height;
    switch (al & 0x0F) {
    case 0x01: height = 14; break;
    case 0x02: height = 8; break;
    case 0x04: height = 16; break;
    default: return;
    }
    if (!is_ega_or_better()) return;
    if (height == 16 && g_video.cfg.kind != adapter::vga) return;
    // The row count is the scan lines divided by the font height, capped at 50, and the column
    // count is kept. For example VGA at 400 lines with the 8-line font gives 50 rows, and EGA at
    // 350 gives 43.
    int nrows = scan_lines() / height;
    if (nrows > 50) nrows = 50;
    set_geometry(columns(), nrows, height);
    ++g_video.writes;
}

void ega_info(regs& r) {
    if (!is_ega_or_better()) return;  // BL comes back unchanged: no EGA
    r.set_bh(0);     // colour
    r.set_bl(3);     // 256 KB
    r.set_ch(0);
    r.set_cl(0x09);  // enhanced colour display switches
}

void write_string(regs& r) {
    int page = r.bh();
    int row = r.dh(), col = r.dl();
    // AL bit 1 means the string alternates character and attribute bytes, and otherwise every cell
    // takes BL. AL bit 0 moves the cursor to the end, clamped to the last row if the text ran off
    // the screen.
    bool attrs = (r.al() & 2) != 0;
    std::uint8_t attr = r.bl();
    far_ptr s = far_addr(r.es, r.bp);
    for (int i = 0; i < r.cx; ++i) {
        std::uint8_t ch = peek8(s++);
        if (attrs) attr = peek8(s++);
        if (row >= rows()) break;
        put_cell(page, row, col, ch, attr, true);
        if (++col >= columns()) col = 0, ++row;
    }
    if (r.al() & 1) cursor_set(page, row < rows() ? row : rows() - 1, col);
}

void teletype(std::uint8_t ch) {
    int page = bda8(bda::active_page);
    int row, col;
    cursor_get(page, &row, &col);
    switch (ch) {
    // BEL is ignored, backspace stops at column 0, and LF and CR move the cursor without writing
    // anything.
    case 7: break;
    case 8: if (col > 0) --col; break;
    case 10: ++row; break;
    case 13: col = 0; break;
    default:
        put_cell(page, row, col, ch, 0, false);
        if (++col >= columns()) col = 0, ++row;
        break;
    }
    if (row >= rows()) {
        // The new line takes the attribute of the cell the cursor was on.
        std::uint8_t attr = peek8(cell_addr(page, rows() - 1, col) + 1);
        scroll(true, 1, 0, 0, rows() - 1, columns() - 1, attr);
        row = rows() - 1;
    }
    cursor_set(page, row, col);
}

void ultravision(regs& r) {
    // Every call is ignored unless UltraVision was enabled, and video_reset enables it only on EGA
    // or VGA.
    if (!g_video.cfg.ultravision) return;
    if (r.ax == 0xCC00) {
        // The installation check answers with fixed values in CX and AL.
        r.cx = 0xABCD;
        r.set_al(0);
    } else if (r.ax == 0xCC01) {
        g_video.uv_active = false;
    } else if (r.ax == 0xCC02) {
        g_video.uv_active = true;
    } else if (r.ax == 0xCD04) {
        r.set_al(g_video.uv_mode);
    } else if (r.ah() == 0xCD) {
        // Mode codes below 10h or past the table are ignored. A valid code selects BIOS mode 3
        // with the table's geometry, its height taken from the scan lines, so on VGA at 400 lines,
        // 14h gives 80x50 with 8-line characters.
        int i = r.al() - k_uv_first_code;
        if (i < 0 || i >= int(std::size(k_uv_modes))) return;
        g_video.uv_mode = r.al();
        g_video.uv_active = true;
        set_bda8(bda::video_mode, 3);
        set_geometry(k_uv_modes[i].columns, k_uv_modes[i].rows, scan_lines() / k_uv_modes[i].rows);
        clear_buffer();
    }
}

}  // namespace

video_state& video() { return g_video; }

// For example 80x43 gives 13h, and a size that is not in the table gives -1.
int ultravision_mode(int cols, int nrows) {
    for (std::size_t i = 0; i < std::size(k_uv_modes); ++i)
        if (k_uv_modes[i].columns == cols && k_uv_modes[i].rows == nrows)
            return static_cast<int>(k_uv_first_code + i);
    return -1;
}

video_config video_config_from_env() {
    video_config cfg;
    if (const char* v = std::getenv("VELM_VIDEO")) {
        std::string_view s(v);
        // An unrecognised VELM_VIDEO value keeps the default adapter from video_config.
        if (s == "vga" || s == "VGA") cfg.kind = adapter::vga;
        else if (s == "ega" || s == "EGA") cfg.kind = adapter::ega;
        else if (s == "cga" || s == "CGA") cfg.kind = adapter::cga;
        else if (s == "mda" || s == "MDA" || s == "mono") cfg.kind = adapter::mda;
    }
    if (const char* v = std::getenv("VELM_ULTRAVISION")) {
        int c = 0, r = 0;
        // The size must be written as columns x rows, for example "80x50", and must match a table
        // entry, or UltraVision stays off.
        if (std::sscanf(v, "%dx%d", &c, &r) == 2 && ultravision_mode(c, r) >= 0) {
            cfg.ultravision = true;
            cfg.uv_columns = c;
            cfg.uv_rows = r;
        }
    }
    return cfg;
}

void video_reset(const video_config& cfg) {
    // All state, including the CRTC copy and the counters, starts fresh before the configuration
    // is applied.
    g_video = video_state{};
    g_video.cfg = cfg;
    // UltraVision needs an EGA or VGA to do anything.
    if (!is_ega_or_better()) g_video.cfg.ultravision = false;
    // Bits 4 and 5 of the equipment word are replaced with the mono or colour value.
    std::uint16_t equip = bda16(bda::equipment) & ~0x0030;
    set_bda16(bda::equipment, static_cast<std::uint16_t>(equip | (is_mono() ? 0x30 : 0x20)));
    set_bda8(bda::video_control, g_video.cfg.kind == adapter::vga ? 0x60 : 0x00);
    set_bda8(bda::video_switches, 0x09);
    // The mode is set before the UltraVision switch because set_mode turns uv_active off.
    set_mode(is_mono() ? 7 : 3);
    if (g_video.cfg.ultravision) {
        regs r;
        r.ax = static_cast<std::uint16_t>(0xCD00 | ultravision_mode(cfg.uv_columns, cfg.uv_rows));
        ultravision(r);
    }
}

void int10(regs& r) {
    // The page comes from BH, limited to 0 to 7, and is used by the cursor and character
    // functions.
    int page = r.bh() & 7;
    switch (r.ah()) {
    case 0x00: set_mode(r.al()); break;
    case 0x01:
        set_bda8(bda::cursor_start, r.ch());
        set_bda8(bda::cursor_end, r.cl());
        g_video.crtc[0x0A] = r.ch();
        g_video.crtc[0x0B] = r.cl();
        ++g_video.writes;
        break;
    case 0x02:
        cursor_set(page, r.dh(), r.dl());
        ++g_video.writes;
        break;
    case 0x03: {
        int row, col;
        cursor_get(page, &row, &col);
        r.set_dh(static_cast<std::uint8_t>(row));
        r.set_dl(static_cast<std::uint8_t>(col));
        r.set_ch(bda8(bda::cursor_start));
        r.set_cl(bda8(bda::cursor_end));
        break;
    }
    case 0x05:
        // The page is accepted only if it fits in the buffer: 80x25 colour allows pages 0 to 7,
        // 80x50 allows pages 0 to 3, and mono allows only page 0.
        if (r.al() < 8 && std::uint32_t(r.al() + 1) * bda16(bda::page_size) <= buffer_bytes()) {
            set_bda8(bda::active_page, r.al());
            // page_start is a byte offset, and video_base adds it to the buffer segment.
            set_bda16(bda::page_start, static_cast<std::uint16_t>(r.al() * bda16(bda::page_size)));
            ++g_video.writes;
        }
        break;
    case 0x06:
    case 0x07:
        // BH is the fill attribute and AL the line count, where 0 clears the window.
        scroll(r.ah() == 0x06, r.al(), r.ch(), r.cl(), r.dh(), r.dl(), r.bh());
        break;
    case 0x08: {
        int row, col;
        cursor_get(page, &row, &col);
        far_ptr p = cell_addr(page, row, col);
        r.set_al(p ? peek8(p) : 0);
        r.set_ah(p ? peek8(p + 1) : 0);
        break;
    }
    case 0x09:
    case 0x0A: {
        // Writes count cells from the cursor on, continuing on the next rows,
        // without moving the cursor.
        int row, col;
        cursor_get(page, &row, &col);
        for (int i = 0; i < r.cx && row < rows(); ++i) {
            // AH=09h writes the character and BL, while AH=0Ah writes only the character.
            put_cell(page, row, col, r.al(), r.bl(), r.ah() == 0x09);
            if (++col >= columns()) col = 0, ++row;
        }
        break;
    }
    case 0x0E: teletype(r.al()); break;
    case 0x0F:
        r.set_al(static_cast<std::uint8_t>(bda8(bda::video_mode) | (bda8(bda::video_control) & 0x80)));
        r.set_ah(static_cast<std::uint8_t>(columns()));
        r.set_bh(bda8(bda::active_page));
        break;
    case 0x10:
        if (r.al() == 0x03 && is_ega_or_better()) {
            std::uint8_t mc = bda8(bda::mode_control);
            // BL nonzero turns blinking on, and zero turns it off so that the attribute bit
            // selects bright backgrounds.
            set_bda8(bda::mode_control, static_cast<std::uint8_t>(r.bl() ? (mc | 0x20) : (mc & ~0x20)));
            ++g_video.writes;
        }
        break;
    case 0x11: load_font(r.al()); break;
    case 0x12:
        if (r.bl() == 0x10) {
            ega_info(r);
        } else if (r.bl() == 0x30 && g_video.cfg.kind == adapter::vga && r.al() <= 2) {
            // The scan line choice takes effect at the next mode set or font load, and AL 12h
            // acknowledges it.
            g_video.scan_lines = r.al();
            r.set_al(0x12);
        }
        break;
    case 0x13: write_string(r); break;
    case 0x1A:
        if (r.al() == 0x00 && g_video.cfg.kind == adapter::vga) {
            r.set_al(0x1A);
            r.bx = 0x0008;  // VGA with analogue colour display, no second display
        }
        break;
    case 0xCC:
    case 0xCD: ultravision(r); break;
    default: break;
    }
}

far_ptr video_base() { return far_addr(segment(), bda16(bda::page_start)); }
int video_columns() { return columns(); }
int video_rows() { return rows(); }
// CGA and MDA always report blinking, and EGA and VGA follow bit 5 of the mode control register.
bool video_blinking() { return (bda8(bda::mode_control) & 0x20) != 0 || !is_ega_or_better(); }
bool video_mono() { return is_mono(); }

std::uint8_t video_char(int row, int col) {
    far_ptr p = cell_addr(bda8(bda::active_page), row, col);
    return p ? peek8(p) : 0;
}
std::uint8_t video_attr(int row, int col) {
    far_ptr p = cell_addr(bda8(bda::active_page), row, col);
    return p ? peek8(p + 1) : 0;
}

std::string video_row_text(int row) {
    std::string s;
    for (int c = 0; c < columns(); ++c) s.push_back(static_cast<char>(video_char(row, c)));
    return s;
}

bool video_cursor(int* row, int* col) {
    cursor_get(bda8(bda::active_page), row, col);
    // Bit 5 of the start register hides it (26h/07h, 20h/00h).
    return (g_video.crtc[0x0A] & 0x20) == 0;
}

std::uint16_t video_cursor_shape() {
    // The cursor start register goes in the high byte and the end register in the low byte.
    return static_cast<std::uint16_t>((g_video.crtc[0x0A] << 8) | g_video.crtc[0x0B]);
}

void video_crtc_write(std::uint8_t index, std::uint8_t value) {
    // An index past the register copy is dropped, but it still counts as a write. Reads of such an
    // index give 0xFF.
    if (index < sizeof g_video.crtc) g_video.crtc[index] = value;
    ++g_video.writes;
}
std::uint8_t video_crtc_read(std::uint8_t index) {
    return index < sizeof g_video.crtc ? g_video.crtc[index] : 0xFF;
}

}  // namespace velm

namespace velm {

void video_teletype(char c) {
    regs r;
    // BH is 0, but teletype writes to the active page whatever BH holds.
    r.ax = static_cast<std::uint16_t>(0x0E00 | static_cast<unsigned char>(c));
    r.bx = 0;
    int10(r);
}

}  // namespace velm
