#include <gtest/gtest.h>

#include "tui/screen.h"
#include "tui/window.h"
#include "tui_fixture.h"

namespace velm {
namespace {

using test::attr_at;
using test::row_text;

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_screen();
        test::fill_pattern();
    }
};

std::string rep(char c, int n) { return std::string(std::size_t(n), c); }

TEST_F(Window, FramedWindowWithTitleFooterAndShadow) {
    auto under = test::snapshot();
    open_window(5, 10, 9, 40, 0x17, 0x1F, style_frame_shadow, "TITLE", "END");
    // Width 31: the title "[TITLE]" starts at 10 + (31 - 7) / 2 = 22, the footer at 23.
    EXPECT_EQ(row_text(5, 10, 40), "\xD5" + rep('\xCD', 11) + "[TITLE]" + rep('\xCD', 11) + "\xB8");
    EXPECT_EQ(row_text(9, 10, 40), "\xD4" + rep('\xCD', 12) + "[END]" + rep('\xCD', 12) + "\xBE");
    for (int r = 6; r <= 8; ++r) {
        EXPECT_EQ(row_text(r, 10, 40), "\xB3" + rep(' ', 29) + "\xB3");
        EXPECT_TRUE(test::attrs_are(r, 11, 39, 0x17));
        EXPECT_EQ(attr_at(r, 10), 0x1F);
    }
    EXPECT_TRUE(test::attrs_are(5, 10, 40, 0x1F));
    // Shadow: attribute 07h on the row below (11..41) and the column right (6..10),
    // the characters under it unchanged.
    EXPECT_TRUE(test::attrs_are(10, 11, 41, 0x07));
    for (int r = 6; r <= 10; ++r) EXPECT_EQ(attr_at(r, 41), 0x07) << r;
    for (int c = 11; c <= 41; ++c) EXPECT_EQ(row_text(10, c, c)[0], char(under[10 * 160 + c * 2])) << c;
    EXPECT_EQ(attr_at(10, 10), under[10 * 160 + 10 * 2 + 1]);  // left of the shadow untouched
    EXPECT_EQ(attr_at(5, 41), under[5 * 160 + 41 * 2 + 1]);
}

TEST_F(Window, TitleAsWideAsTheFrameShowsNeitherTitleNorFooter) {
    // Width 12: a 10-letter title needs 12 columns with its brackets, which is not less.
    open_window(2, 0, 4, 11, 0x07, 0x07, style_frame, "ABCDEFGHIJ", "F");
    EXPECT_EQ(row_text(2, 0, 11), "\xD5" + rep('\xCD', 10) + "\xB8");
    EXPECT_EQ(row_text(4, 0, 11), "\xD4" + rep('\xCD', 10) + "\xBE");
    open_window(6, 0, 8, 11, 0x07, 0x07, style_frame, "", "F");  // empty title: no footer either
    EXPECT_EQ(row_text(8, 0, 11), "\xD4" + rep('\xCD', 10) + "\xBE");
    open_window(10, 0, 12, 11, 0x07, 0x07, style_frame, nullptr, "F");  // no title: the footer alone
    EXPECT_EQ(row_text(12, 0, 11), "\xD4" + rep('\xCD', 3) + "[F]" + rep('\xCD', 4) + "\xBE");
}

TEST_F(Window, NoShadowAtTheRightOrBottomEdge) {
    auto before = test::snapshot();
    EXPECT_EQ(draw_shadow(3, 50, 6, 79), 1);
    EXPECT_EQ(draw_shadow(20, 10, 24, 30), 1);
    EXPECT_EQ(draw_shadow(5, 5, 5, 20), 1);     // a single row
    EXPECT_EQ(test::snapshot(), before);
    EXPECT_EQ(draw_shadow(20, 10, 23, 78), 0);  // the shadow takes the last row and column
    EXPECT_EQ(attr_at(24, 79), 0x07);
}

TEST_F(Window, ExplodingAndClearedStyles) {
    open_window(3, 3, 15, 70, 0x17, 0x1F, style_frame_shadow, "X", "Y");
    auto framed = test::snapshot();
    test::fill_pattern();
    open_window(3, 3, 15, 70, 0x17, 0x1F, style_explode_shadow, "X", "Y");
    EXPECT_EQ(test::snapshot(), framed);

    test::fill_pattern();
    open_window(3, 3, 5, 20, 0x2E, 0x1F, style_clear_shadow, nullptr, nullptr);
    for (int r = 3; r <= 5; ++r) {
        EXPECT_EQ(row_text(r, 3, 20), rep(' ', 18));
        EXPECT_TRUE(test::attrs_are(r, 3, 20, 0x2E));
    }
    EXPECT_TRUE(test::attrs_are(6, 4, 21, 0x07));
}

}  // namespace
}  // namespace velm
