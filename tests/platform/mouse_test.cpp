/*
 * Drives the emulated mouse driver through interrupt 33h register calls and checks what it reports
 * against mouse_feed input. Rows and columns fed in come back multiplied by 8 in the driver's
 * coordinates. Each test resets the platform with a mouse setting and button count, then resets
 * the driver with function 0. The last test works the video and speaker ports instead.
 */
#include "platform/mouse.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/terminal.h"

namespace velm {
namespace {

// Returns the registers as int33 left them, so results are read from the same struct.
regs call33(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    int33(r);
    return r;
}

void reset(mouse_setting s, int buttons = 2) {
    platform_config cfg;
    cfg.mouse.setting = s;
    cfg.mouse.buttons = buttons;
    // ASSERT_EQ in a void helper only leaves this helper on failure; the calling test goes on.
    ASSERT_EQ(platform_reset(cfg), 0);
}

TEST(mouse, present_only_when_set_or_reported) {
    reset(mouse_setting::automatic);
    EXPECT_FALSE(mouse_installed()) << "the headless terminal reports no mouse";
    EXPECT_EQ(call33(0x0000).ax, 0x0000) << "nothing answers the reset";
    // With true as its second argument, mouse_reset installs the driver that the automatic setting
    // left out here.
    mouse_reset(mouse_config{}, true);
    EXPECT_TRUE(mouse_installed());
    reset(mouse_setting::on, 3);
    regs r = call33(0x0000);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 3);
    EXPECT_EQ(call33(0x0021).ax, 0xFFFF);
    mouse_config off;
    off.setting = mouse_setting::off;
    mouse_reset(off, true);
    EXPECT_FALSE(mouse_installed());
}

TEST(mouse, reports_become_positions_buttons_and_counts) {
    reset(mouse_setting::on);
    call33(0x0000);
    mouse_feed(5, 10, 1);
    regs r = call33(0x0003);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 80);
    EXPECT_EQ(r.dx, 40);
    mouse_feed(6, 12, 0);
    mouse_feed(6, 12, 3);
    mouse_feed(6, 12, 4);  // a middle button on a two-button driver is not seen
    // Feed 4 holds only the unseen middle button, so it reads as left and right both released.
    EXPECT_EQ(call33(0x0003).bx, 0);

    r = call33(0x0005, 0);  // left presses
    // The count of 2 comes from the feeds with buttons 1 and 3; cx 96 is column 12 times 8, where
    // the last press was.
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(r.cx, 96);
    EXPECT_EQ(call33(0x0005, 0).bx, 0) << "reading clears the count";
    r = call33(0x0006, 1);  // right releases
    // Only feed 4 let the right button go, at row 6, so dx is 48.
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.dx, 48);
}

TEST(mouse, ranges_clamp_and_pointer_visibility_counts) {
    reset(mouse_setting::on);
    call33(0x0000);
    call33(0x0008, 0, 0, 24 * 8 - 1);  // 24 rows usable
    mouse_feed(30, 100, 0);
    regs r = call33(0x0003);
    // Column 100 clamps to the horizontal maximum 639 (80 times 8 minus 1), and row 30 to the 191
    // set above.
    EXPECT_EQ(r.cx, 639);
    EXPECT_EQ(r.dx, 191);
    call33(0x0004, 0, 16, 8);
    r = call33(0x0003);
    EXPECT_EQ(r.cx, 16);
    EXPECT_EQ(r.dx, 8);

    int row, col;
    EXPECT_FALSE(mouse_pointer(&row, &col)) << "hidden after reset";
    call33(0x0001);
    EXPECT_TRUE(mouse_pointer(&row, &col));
    // Row and column are the position 8,16 divided by 8.
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 2);
    call33(0x0001);  // shown twice is still shown once
    // The show count does not rise past shown, so one hide after two shows hides the pointer.
    call33(0x0002);
    EXPECT_FALSE(mouse_pointer(&row, &col));
    call33(0x0001);
    headless()->refresh();
    EXPECT_TRUE(headless()->pointer_visible());

    call33(0x000F, 0, 7, 7);
    EXPECT_EQ(mouse().mickey_x, 7);
    call33(0x001A, 30, 40, 60);
    r = call33(0x001B);
    EXPECT_EQ(r.bx, 30);
    EXPECT_EQ(r.dx, 60);
}

TEST(ports, retrace_status_changes_and_crtc_sets_the_cursor) {
    ASSERT_EQ(platform_reset(), 0);
    // A retrace wait loop (wait while bit 0 is set, then until it is set) ends.
    int reads = 0;
    while ((port_in(0x3DA) & 1) && reads < 10) ++reads;
    while (!(port_in(0x3DA) & 1) && reads < 10) ++reads;
    // Bit 0 of port 3DAh changes between reads, so both wait loops end well under 10 reads.
    EXPECT_LT(reads, 10);

    port_out(0x3D4, 0x0A);
    port_out(0x3D5, 0x20);
    int row, col;
    EXPECT_FALSE(video_cursor(&row, &col)) << "hidden through the controller";
    // Index 0Ah stays selected, so this write also goes to register 0Ah, replacing the 20h that
    // hid the cursor.
    port_out(0x3D5, 0x05);
    port_out(0x3D4, 0x0B);
    port_out(0x3D5, 0x07);
    EXPECT_EQ(video_cursor_shape(), 0x0507);

    speaker(500);
    speaker(1000);
    speaker(0);
    // Changing the frequency while sounding adds no bell; the run from 500 down to 0 counts once.
    EXPECT_EQ(headless()->bells(), 1);
}

}  // namespace
}  // namespace velm
