#include <gtest/gtest.h>

#include <cstring>

#include "tui/console.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui_fixture.h"

namespace velm {
namespace {

using test::row_text;

class Console : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_screen();
        test::fill_pattern();
        // The interior of a DOS window: rows 5-7, columns 10-29.
        ui().console.top = 5, ui().console.left = 10, ui().console.bottom = 7, ui().console.right = 29;
        ui().console.attr = 0x1F;
        ui().console.row = 5, ui().console.col = 10;
        clear_area(5, 10, 7, 29, 0x1F);
        cursor_put(0, 0);  // the real cursor outside the window: the tracked one counts
    }
    void out(const char* s) { console_write(s, std::strlen(s)); }
};

TEST_F(Console, ControlCharacters) {
    out("abcde\tX");  // tab at left + 5: three blanks
    EXPECT_EQ(row_text(5, 10, 20), "abcde   X  ");
    out("\b\bY\a");   // backspace blanks; the bell is ignored
    EXPECT_EQ(row_text(5, 10, 20), "abcde  Y   ");
    out("\rZ\n");
    EXPECT_EQ(row_text(5, 10, 12), "Zbc");
    EXPECT_EQ(ui().console.row * 100 + ui().console.col, 611);  // line feed keeps the column
    int r, c;
    cursor_get(&r, &c);
    EXPECT_EQ(r * 100 + c, 611);
    EXPECT_TRUE(test::attrs_are(5, 10, 29, 0x1F));
    EXPECT_NE(row_text(5, 9, 9), " ");  // nothing outside the window
    EXPECT_NE(row_text(5, 30, 30), " ");
}

TEST_F(Console, WrapsAndScrollsInsideTheWindow) {
    out("\r\n\r\n");  // to the bottom row
    out("0123456789abcdefghijKL");  // 22 characters in a 20-column row
    EXPECT_EQ(row_text(6, 10, 29), "0123456789abcdefghij");
    EXPECT_EQ(row_text(7, 10, 12), "KL ");
    EXPECT_NE(row_text(4, 10, 10), "0");  // the row above the window stays
}

TEST_F(Console, PagingPausesOnEveryThirdScrolledLine) {
    console_set_paging(3);
    out("\n\n");  // rows 5 -> 7: the line counter is at 2
    static int waits;
    waits = 0;
    // Each pause reads a key; the first pause comes with the next line feed.
    ui().input.time_slice = [] { ++waits, test::press_char(' '); };
    out("\n");
    EXPECT_EQ(waits, 1);
    out("\n\n");
    EXPECT_EQ(waits, 1);
    out("\n");
    EXPECT_EQ(waits, 2);
    ui().input.time_slice = nullptr;
    console_set_paging(0);
    out("\n\n\n\n\n\n");  // never pauses
    EXPECT_EQ(waits, 2);
}

TEST_F(Console, DosServicesThatWriteToTheConsole) {
    int ax = -1;
    EXPECT_TRUE(console_dos_call(0x02, 'A', 0, nullptr, 0, nullptr));
    EXPECT_TRUE(console_dos_call(0x06, 'B', 0, nullptr, 0, nullptr));
    EXPECT_FALSE(console_dos_call(0x06, 0xFF, 0, nullptr, 0, nullptr));  // console input goes on
    EXPECT_TRUE(console_dos_call(0x09, 0, 0, "CD$EF", 0, nullptr));
    EXPECT_TRUE(console_dos_call(0x40, 0, 1, "GHI", 2, &ax));
    EXPECT_EQ(ax, 2);
    EXPECT_TRUE(console_dos_call(0x40, 0, 2, "", 0, &ax));
    EXPECT_EQ(ax, 0);
    EXPECT_FALSE(console_dos_call(0x40, 0, 5, "file", 4, &ax));  // other handles are files
    EXPECT_FALSE(console_dos_call(0x3D, 0, 0, nullptr, 0, nullptr));
    console_output('J');
    EXPECT_EQ(row_text(5, 10, 17), "ABCDGHJ ");
}

}  // namespace
}  // namespace velm
