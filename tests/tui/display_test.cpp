/*
 * Checks video set-up on each adapter type: detection flags, row switching, environment overrides,
 * blink control, and mode restore after a child program. It also covers the extender and a
 * whole-screen save through XMS. Each test starts with start_on or an explicit reset, which
 * rebuilds the emulated platform and clears the screen globals, so tests share no state. Results
 * are read back from ui().screen.st and from the video query functions.
 */
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "platform/xms.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "tui_fixture.h"

namespace velm {
namespace {

using test::row_text;

// The library on each adapter the PC can be.
void start_on(adapter kind) {
    test::reset_screen();
    platform_config cfg;
    cfg.video.kind = kind;
    platform_reset(cfg);
    dos_reset();
    // The screen globals are cleared before video_detect, so detection fills them from the new
    // adapter alone.
    ui().screen = screen_globals{};
    video_detect();
}

TEST(Display, DetectionAndRowSwitchingPerAdapter) {
    struct Case {
        adapter kind;
        int mono, colour, ega, vga, retrace, seg;
        int rows50, rows43;  // what 50 and 43 give; 0: refused
    } cases[] = {
        {adapter::vga, 0, 1, 1, 1, 0, 0xB800, 50, 43},
        {adapter::ega, 0, 1, 1, 0, 0, 0xB800, 25, 43},  // no 50 rows on an EGA: the 8x14 font
        {adapter::cga, 0, 1, 0, 0, 1, 0xB800, 0, 0},
        {adapter::mda, 1, 0, 0, 0, 0, 0xB000, 0, 0},
    };
    for (const Case& k : cases) {
        start_on(k.kind);
        const screen_state& s = ui().screen.st;
        SCOPED_TRACE(int(k.kind));
        EXPECT_EQ(s.mono_adapter, k.mono);
        EXPECT_EQ(s.colour_adapter, k.colour);
        EXPECT_EQ(s.ega, k.ega);
        EXPECT_EQ(s.vga, k.vga);
        EXPECT_EQ(s.retrace_wait, k.retrace);
        EXPECT_EQ(s.video_seg, k.seg);
        EXPECT_EQ(s.rows, 25);
        EXPECT_EQ(s.columns, 80);
        // A refused switch returns 1 and keeps 25 rows. The EGA accepts 50 with a 0 return yet
        // stays at 25, as its rows50 says.
        EXPECT_EQ(video_set_rows(50), k.rows50 ? 0 : 1);
        EXPECT_EQ(s.rows, k.rows50 ? k.rows50 : 25);
        EXPECT_EQ(video_set_rows(43), k.rows43 ? 0 : 1);
        EXPECT_EQ(s.rows, k.rows43 ? k.rows43 : 25);
        EXPECT_EQ(video_bios_rows(), s.rows);
        // Only EGA-class adapters are expected to switch back to 25.
        if (k.ega) {
            EXPECT_EQ(video_set_rows(25), 0);
            EXPECT_EQ(s.rows, 25);
        }
    }
}

TEST(Display, RowSwitchKeepingContentsAndCursor) {
    start_on(adapter::vga);
    put_text(3, 5, 0x1F, "kept");
    cursor_put(10, 20);
    // Adding 100 to the count keeps contents and cursor: 150 gives 50 rows, with "kept" and the
    // cursor at 10,20 intact.
    EXPECT_EQ(video_set_rows(150), 0);
    EXPECT_EQ(ui().screen.st.rows, 50);
    EXPECT_EQ(row_text(3, 5, 8), "kept");
    int r, c;
    cursor_get(&r, &c);
    EXPECT_EQ(r * 100 + c, 1020);
    EXPECT_EQ(video_set_rows(25), 0);  // without keeping: a fresh screen
    EXPECT_EQ(row_text(3, 5, 8), "    ");
}

TEST(Display, EnvironmentSwitches) {
    start_on(adapter::vga);
    dos_putenv("CGA=1");
    dos_putenv("MONO=1");
    dos_putenv("BIOS=1");
    // Detection is run again so the variables just set take effect.
    video_detect();
    EXPECT_EQ(ui().screen.st.retrace_wait, 1);
    EXPECT_EQ(ui().screen.st.mono_look, 1);
    EXPECT_EQ(ui().screen.st.bios_output, 1);
    EXPECT_EQ(ui().screen.cfg_bios, 1);
    EXPECT_EQ(video_set_rows(50), 1);  // snow-prone adapter: rows stay
    // Mono look: the cursor's underline sits on scan lines 11-12.
    cursor_show(cursor_underline);
    EXPECT_EQ(video_cursor_shape(), 0x0B0C);
    cursor_show(cursor_block);
    EXPECT_EQ(video_cursor_shape(), 0x000C);
}

TEST(Display, BlinkAndRestoreAfterAChild) {
    start_on(adapter::vga);
    EXPECT_EQ(video_set_blink(0), 0);
    EXPECT_FALSE(video_blinking());
    EXPECT_EQ(video_set_blink(1), 0);
    EXPECT_TRUE(video_blinking());
    EXPECT_EQ(video_set_rows(50), 0);
    // A child left mode 1 with 25 rows behind: mode 3, our 50 rows and bright
    // backgrounds come back.
    ui().screen.colours.background_high = true;
    video_mode_set(1);
    video_restore();
    EXPECT_EQ(video_mode_get(), 3);
    EXPECT_EQ(video_bios_rows(), 50);
    // Because background_high is set, the restore leaves blinking off.
    EXPECT_FALSE(video_blinking());
    start_on(adapter::cga);
    EXPECT_EQ(video_set_blink(0), 1);  // nothing to do below EGA
}

TEST(Display, UltraVision) {
    test::reset_screen();
    platform_config cfg;
    cfg.video.ultravision = true;
    cfg.video.uv_columns = 132;
    cfg.video.uv_rows = 44;
    platform_reset(cfg);
    ui().screen = screen_globals{};
    // The result is 1 here because the configuration includes the extender.
    EXPECT_EQ(ultra_present(), 1);
    ultra_off();
    video_detect();
    EXPECT_EQ(video_mode_get(), 3);
    EXPECT_EQ(ui().screen.st.rows, 25);
    ultra_on();
    // ultra_on switches to the configured 132 by 44 layout.
    EXPECT_EQ(video_columns(), 132);
    EXPECT_EQ(video_rows(), 44);

    test::reset_screen();  // no extender: asked once, then remembered
    EXPECT_EQ(ultra_present(), 0);
    EXPECT_EQ(ui().screen.ultra_installed, 0);
}

TEST(Display, WholeScreenThroughXms) {
    test::reset_screen();
    test::fill_pattern();
    auto before = test::snapshot();
    regs r;
    // XMS function 09h allocates an extended memory block of DX kilobytes. AX of 1 means success
    // and DX returns the handle. 4 KB covers 80x25 two-byte cells, which is 4000 bytes.
    r.ax = 0x0900;
    r.dx = 4;  // KB
    xms_call(r);
    ASSERT_EQ(r.ax, 1);
    std::uint16_t handle = r.dx;
    // With zero coordinates and a null buffer the whole screen is saved, as the full snapshot
    // comparison shows.
    EXPECT_EQ(save_area(handle, 0, 0, 0, 0, nullptr, 0), 0);
    clear_screen(0x07);
    EXPECT_EQ(restore_area(handle, 0, 0, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(test::snapshot(), before);
    // A bad handle: the error is printed and a key awaited; the screen stays.
    test::press_char(' ');
    EXPECT_EQ(restore_area(0x7777, 0, 0, 0, 0, nullptr, 0), 0xA3);  // bad source handle
    // The key awaited after the error has been used up.
    EXPECT_FALSE(test::keys_left());
}

}  // namespace
}  // namespace velm
