/*
 * Drives the emulated video BIOS through int10 calls much as a DOS program would, then checks the
 * result through the platform's video accessors, the BIOS data area and raw video memory. Each
 * test first calls reset, which rebuilds the platform from a platform_config naming the adapter
 * and the optional UltraVision extender, so no screen state carries over from an earlier test.
 * call10 loads AX to DX, issues the interrupt and returns the registers, so a test reads the
 * BIOS's answers from the same struct. The last tests check the pure attribute, colour and code
 * page 437 helpers and the headless terminal that renders video memory.
 */
#include "platform/video.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/terminal.h"

namespace velm {
namespace {

// Only AX, BX, CX and DX are set before the call. The returned copy carries the answers; for
// example, AH=0Fh leaves the mode in AL and the column count in AH.
regs call10(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    int10(r);
    return r;
}

// ASSERT_EQ inside a void helper only returns from the helper. A failed reset still fails the
// test, but the caller keeps running on whatever state is left.
void reset(adapter kind, bool uv = false, int uv_cols = 80, int uv_rows = 25) {
    platform_config cfg;
    cfg.video.kind = kind;
    cfg.video.ultravision = uv;
    cfg.video.uv_columns = uv_cols;
    cfg.video.uv_rows = uv_rows;
    ASSERT_EQ(platform_reset(cfg), 0);
}

TEST(video, each_adapter_answers_detection_as_it_would) {
    struct row {
        adapter kind;
        std::uint16_t equip_bits, seg;
        std::uint8_t mode;
        bool ega, vga;
    };
    // Per adapter: the display bits of the equipment word, the text segment, the starting mode and
    // whether the EGA and VGA probes answer. MDA is the only row with bits 30h, segment B000h and
    // mode 7.
    const row cases[] = {
        {adapter::vga, 0x20, 0xB800, 3, true, true},
        {adapter::ega, 0x20, 0xB800, 3, true, false},
        {adapter::cga, 0x20, 0xB800, 3, false, false},
        {adapter::mda, 0x30, 0xB000, 7, false, false},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        reset(c.kind);
        EXPECT_EQ(int11() & 0x30, c.equip_bits);
        EXPECT_EQ(video_base(), far_addr(c.seg, 0));
        EXPECT_EQ(call10(0x0F00).al(), c.mode);
        EXPECT_EQ(call10(0x0F00).ah(), 80);
        // AH=12h with BL=10h asks for EGA information. A BIOS without that service leaves BL at
        // 10h, so any other BL means an EGA-class adapter answered.
        EXPECT_EQ(call10(0x1200, 0x0010).bl() != 0x10, c.ega);
        regs dcc = call10(0x1A00);
        // Function 1Ah answers AL=1Ah when supported, and BL 7 or 8 is accepted here as a VGA
        // display code.
        EXPECT_EQ(dcc.al() == 0x1A && (dcc.bl() == 7 || dcc.bl() == 8), c.vga);
        EXPECT_EQ(video_rows(), 25);
        // The BIOS data area keeps the row count minus one, so 25 rows reads as 24.
        EXPECT_EQ(bda8(bda::rows_minus_one), 24);
        EXPECT_EQ(video_char(0, 0), ' ');
        EXPECT_EQ(video_attr(24, 79), 0x07);
    }
}

TEST(video, row_switching_follows_scan_lines_and_font) {
    struct row {
        adapter kind;
        int lines_select;  // -1 none
        std::uint16_t font;
        int rows;
    };
    // lines_select is the AL of the AH=12h BL=30h scan-line call, and -1 skips it. On VGA, 400
    // lines (2) with the 8x8 font 1112h gives 400/8 = 50 rows, 350 lines (1) gives 43, and the
    // 8x16 font 1114h keeps 25. EGA reaches 43 only with 8x8, and CGA stays at 25.
    const row cases[] = {
        {adapter::vga, 2, 0x1112, 50}, {adapter::vga, 1, 0x1112, 43},
        {adapter::vga, 2, 0x1114, 25}, {adapter::ega, -1, 0x1112, 43},
        {adapter::ega, -1, 0x1111, 25}, {adapter::ega, -1, 0x1114, 25},  // no 8x16 font on EGA
        {adapter::cga, -1, 0x1112, 25},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " font " << std::hex << c.font);
        reset(c.kind);
        if (c.lines_select >= 0) {
            // A BIOS that supports the scan-line selection answers AL=12h.
            EXPECT_EQ(call10(static_cast<std::uint16_t>(0x1200 | c.lines_select), 0x30).al(), 0x12);
        }
        call10(0x0003);
        call10(c.font, 0);
        EXPECT_EQ(video_rows(), c.rows);
        EXPECT_EQ(bda8(bda::rows_minus_one) + 1, c.rows);
    }
    // The 50-row screen is addressable to its last row.
    reset(adapter::vga);
    call10(0x1202, 0x30);
    call10(0x0003);
    call10(0x1112);
    // DX=3100h puts the cursor at row 31h = 49, column 0. 49 * 160 is that row's byte offset, two
    // bytes per cell over 80 columns.
    call10(0x0200, 0, 0, 0x3100);
    // AH=09h writes 'A' (41h) with attribute 1Eh, CX=1 times, at the cursor.
    call10(0x0941, 0x001E, 1);
    EXPECT_EQ(video_char(49, 0), 'A');
    EXPECT_EQ(peek8(far_addr(0xB800, 49 * 160)), 'A');
}

TEST(video, cursor_position_shape_and_hiding) {
    reset(adapter::vga);
    call10(0x0200, 0, 0, 0x0C22);
    regs r = call10(0x0300);
    EXPECT_EQ(r.dh(), 12);
    EXPECT_EQ(r.dl(), 0x22);
    EXPECT_EQ(r.cx, 0x0607);
    int row, col;
    EXPECT_TRUE(video_cursor(&row, &col));
    EXPECT_EQ(row, 12);
    // Setting bit 5 of the start line (2607h) hides the cursor. video_cursor then returns false,
    // while the shape is still reported as written.
    call10(0x0100, 0, 0x2607);
    EXPECT_FALSE(video_cursor(&row, &col));
    EXPECT_EQ(video_cursor_shape(), 0x2607);
    call10(0x0100, 0, 0x0007);
    EXPECT_TRUE(video_cursor(&row, &col));
    reset(adapter::mda);
    EXPECT_EQ(call10(0x0300).cx, 0x0B0C);
}

// Fills the screen so that each cell says where it came from.
void number_cells() {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            // The character is 'A' plus the row and the attribute is the column, so after a scroll
            // each cell shows its source row in its character and its source column in its
            // attribute.
            poke8(video_base() + r * 160 + c * 2, static_cast<std::uint8_t>('A' + r));
            poke8(video_base() + r * 160 + c * 2 + 1, static_cast<std::uint8_t>(c));
        }
}

TEST(video, scroll_moves_only_the_window_and_fills_with_attribute) {
    reset(adapter::vga);
    number_cells();
    // Window top-left CH,CL = 2,5, bottom-right DH,DL = 6,9, fill attribute BH=1Fh. Scrolling up 2
    // moves row 4 ('E') to row 2 and row 6 ('G') to row 4, and blanks rows 5 and 6.
    call10(0x0602, 0x1F00, 0x0205, 0x0609);  // up 2 lines, rows 2-6, columns 5-9
    EXPECT_EQ(video_char(2, 5), 'E');
    EXPECT_EQ(video_attr(2, 5), 5);
    EXPECT_EQ(video_char(4, 9), 'G');
    EXPECT_EQ(video_char(5, 5), ' ');
    EXPECT_EQ(video_attr(6, 9), 0x1F);
    EXPECT_EQ(video_char(2, 4), 'C') << "left of the window";
    EXPECT_EQ(video_char(2, 10), 'C') << "right of the window";
    EXPECT_EQ(video_char(7, 5), 'H') << "below the window";

    number_cells();
    // AH=07h scrolls down by one over rows 0-2 and columns 0-4Fh. Row 0 is blanked with attribute
    // 20h, row 1 ('B') lands on row 2, and row 3 keeps 'D'.
    call10(0x0701, 0x2000, 0x0000, 0x024F);  // down 1 line, rows 0-2
    EXPECT_EQ(video_char(0, 0), ' ');
    EXPECT_EQ(video_attr(0, 79), 0x20);
    EXPECT_EQ(video_char(2, 0), 'B');
    EXPECT_EQ(video_char(3, 0), 'D');

    number_cells();
    // DX=FFFFh, row and column 255, lies past the screen; with AL=0 the whole clamped window is
    // blanked.
    call10(0x0600, 0x0700, 0x0000, 0xFFFF);  // clear beyond the screen is clamped
    for (int r : {0, 24}) EXPECT_EQ(video_row_text(r), std::string(80, ' '));
}

TEST(video, write_read_and_teletype_at_the_cursor) {
    reset(adapter::vga);
    call10(0x0200, 0, 0, 0x004E);            // row 0, column 78
    // From column 78, four cells land on 0,78, 0,79, 1,0 and 1,1, so cell 1,2 stays blank.
    call10(0x09B0, 0x004F, 4);               // four cells, wrapping to row 1
    EXPECT_EQ(video_char(0, 78), 0xB0);
    EXPECT_EQ(video_char(1, 1), 0xB0);
    EXPECT_EQ(video_attr(1, 1), 0x4F);
    EXPECT_EQ(video_char(1, 2), ' ');
    // AH=0Ah writes only the character, so the BL=00h passed does not replace the 4Fh already at
    // 0,78.
    call10(0x0A41, 0x0000, 1);               // character only
    EXPECT_EQ(video_char(0, 78), 'A');
    EXPECT_EQ(video_attr(0, 78), 0x4F);
    regs r = call10(0x0800);
    // AH=08h returns the attribute in AH and the character in AL, hence 4F41h.
    EXPECT_EQ(r.ax, 0x4F41);
    EXPECT_EQ(call10(0x0300).dx, 0x004E) << "write does not move the cursor";

    // Teletype: text, CR LF, and a scroll at the bottom line.
    call10(0x0200, 0, 0, 0x1800);
    // From row 24 (18h), the LF on the last row scrolls the screen up, so "hi" ends on row 23 and
    // "yo" on row 24. The cursor stops after "yo" at 1802h.
    for (char ch : std::string("hi\r\nyo")) call10(static_cast<std::uint16_t>(0x0E00 | std::uint8_t(ch)));
    EXPECT_EQ(video_row_text(23).substr(0, 2), "hi");
    EXPECT_EQ(video_row_text(24).substr(0, 2), "yo");
    EXPECT_EQ(call10(0x0300).dx, 0x1802);
}

TEST(video, blink_bit_and_mode_set_keep_flag) {
    reset(adapter::vga);
    EXPECT_TRUE(video_blinking());
    // AX=1003h sets the blink bit from BL: 0 gives bright backgrounds, 1 gives blinking.
    call10(0x1003, 0x0000);
    EXPECT_FALSE(video_blinking());
    call10(0x1003, 0x0001);
    EXPECT_TRUE(video_blinking());
    reset(adapter::cga);
    call10(0x1003, 0x0000);
    EXPECT_TRUE(video_blinking()) << "a CGA cannot switch blinking off";

    reset(adapter::vga);
    poke8(video_base(), 'X');
    // Bit 7 of the mode number keeps video memory, and AH=0Fh reports the mode with that bit still
    // set.
    call10(0x0083);  // mode 3, keep memory
    EXPECT_EQ(video_char(0, 0), 'X');
    EXPECT_EQ(call10(0x0F00).al(), 0x83);
    call10(0x0003);
    EXPECT_EQ(video_char(0, 0), ' ');
    EXPECT_EQ(call10(0x0F00).al(), 0x03);
    call10(0x0013);  // a graphics mode: not this machine's, nothing changes
    EXPECT_EQ(call10(0x0F00).al(), 0x03);
}

TEST(video, ultravision_present_or_absent) {
    reset(adapter::vga);
    // CX is preloaded so that an unanswered call shows up as CX left unchanged.
    regs r = call10(0xCC00, 0, 0x1234);
    EXPECT_EQ(r.cx, 0x1234) << "no extender: nobody answers";

    reset(adapter::vga, true, 132, 44);
    r = call10(0xCC00);
    EXPECT_EQ(r.cx, 0xABCD);
    EXPECT_EQ(r.al(), 0);
    EXPECT_EQ(video_columns(), 132);
    EXPECT_EQ(video_rows(), 44);
    // The mode number this call returns is the one ultravision_mode gives for 132x44. It is fed
    // back below through AH=CDh to restore that size.
    const std::uint8_t mode = call10(0xCD04).al();
    EXPECT_EQ(mode, ultravision_mode(132, 44));
    call10(0xCC01);  // off, then the program sets text mode 3
    call10(0x0003);
    EXPECT_EQ(video_columns(), 80);
    EXPECT_EQ(video_rows(), 25);
    call10(0xCC02);
    call10(static_cast<std::uint16_t>(0xCD00 | mode));
    EXPECT_EQ(video_columns(), 132);
}

TEST(video, shown_cells_follow_attribute_blink_and_mono_rules) {
    struct row {
        std::uint8_t attr;
        bool blinking, mono;
        shown_cell want;
    };
    // With blinking on, bit 7 of the attribute is the blink flag (9Eh: background 1). With
    // blinking off it brightens the background (background 9). The mono rows map 70h to reverse
    // video, 01h and 09h to underline, and a colour attribute to bright normal.
    const row cases[] = {
        {0x1F, true, false, {U' ', 15, 1, false, false}},
        {0x9E, true, false, {U' ', 14, 1, true, false}},
        {0x9E, false, false, {U' ', 14, 9, false, false}},  // bright background
        {0x70, true, true, {U' ', 0, 7, false, false}},    // reverse
        {0x01, true, true, {U' ', 7, 0, false, true}},     // underline
        {0x09, true, true, {U' ', 15, 0, false, true}},    // bright underline
        {0x00, true, true, {U' ', 0, 0, false, false}},    // invisible
        {0x4E, true, true, {U' ', 15, 0, false, false}},   // colour on mono: bright normal
    };
    for (const row& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.attr) << " blink " << c.blinking << " mono " << c.mono);
        EXPECT_EQ(shown(' ', c.attr, c.blinking, c.mono), c.want);
    }
    // The PC and ANSI palettes swap bits 0 and 2. So 1 becomes 4, 4 becomes 1, 14 (1110b) becomes
    // 11 (1011b), and 7 stays 7.
    EXPECT_EQ(ansi_colour(1), 4);   // blue
    EXPECT_EQ(ansi_colour(4), 1);   // red
    EXPECT_EQ(ansi_colour(14), 11);  // yellow
    EXPECT_EQ(ansi_colour(7), 7);
}

TEST(video, code_page_437_glyphs_and_headless_rows) {
    EXPECT_EQ(cp437_to_unicode(213), U'╒');
    EXPECT_EQ(cp437_to_unicode(184), U'╕');
    EXPECT_EQ(cp437_to_unicode(205), U'═');
    EXPECT_EQ(cp437_to_unicode(179), U'│');
    EXPECT_EQ(cp437_to_unicode(251), U'√');
    EXPECT_EQ(cp437_to_unicode(1), U'☺');
    EXPECT_EQ(cp437_to_unicode(127), U'⌂');
    EXPECT_EQ(cp437_to_unicode(0), U' ');
    EXPECT_EQ(cp437_to_unicode(255), U'\u00A0');
    // The table is one-to-one above 0: every character comes back.
    for (int ch = 1; ch < 256; ++ch) EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(std::uint8_t(ch))), ch);
    // A code point with no code page 437 character gives -1.
    EXPECT_EQ(unicode_to_cp437(U'€'), -1);

    reset(adapter::vga);
    const std::uint8_t frame[] = {213, 205, 184};
    for (int i = 0; i < 3; ++i) poke8(video_base() + 2 * i, frame[i]);
    // Attribute 9Eh on the first cell, with blinking switched off next, gives that cell background
    // 9 in the terminal.
    poke8(video_base() + 1, 0x9E);
    call10(0x1003, 0x0000);
    headless_terminal* h = headless();
    ASSERT_NE(h, nullptr);
    h->refresh();
    // Each of the three box characters takes three bytes in UTF-8, hence the nine bytes.
    EXPECT_EQ(h->row_utf8(0).substr(0, 9), "╒═╕");
    EXPECT_EQ(h->at(0, 0).bg, 9);
    EXPECT_EQ(h->rows(), 25);
}

}  // namespace
}  // namespace velm
