/*
 * Exercises the screen primitives (text, repeats, fields, attribute runs and columns, area fills,
 * scrolling, the cursor and saved areas) by reading the results back from video memory through the
 * fixture. The first test runs one drawing sequence twice, the second time with bios_output set,
 * and requires the same bytes both times. Its later checks therefore hold for both output paths.
 * SetUp resets the headless PC before every test, so no test depends on the state another leaves.
 */
#include <gtest/gtest.h>

#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "tui_fixture.h"

namespace velm {
namespace {

using test::attr_at;
using test::row_text;

class Screen : public ::testing::Test {
protected:
    void SetUp() override { test::reset_screen(); }
};

// The same drawing through video memory and through the BIOS must leave the
// same cells, and neither may move the visible cursor.
TEST_F(Screen, BiosOutputDrawsTheSameCellsAndKeepsTheCursor) {
    // A lambda, so the same calls can run once through video memory and once through the BIOS.
    auto draw = [] {
        cursor_put(12, 34);
        put_text(1, 2, 0x1E, "hello");
        put_text_n(2, 0, 0x2F, "cut here", 3);
        put_char(3, 79, 0x4F, 'Z');
        put_repeat(4, 78, 0x07, '*', 4);
        put_field(5, 10, 0x30, "abcdef", 3, 6);
        set_attr_run(1, 2, 0x70, 3);
        set_attr_column(22, 5, 0x5A, 10);
        fill_area(6, 0, 7, 9, '#', 0x13);
        open_window(8, 10, 12, 40, 0x17, 0x1F, style_frame_shadow, "T", "F");
    };
    draw();
    auto direct = test::snapshot();
    // The reset makes the BIOS pass start from the same screen as the direct pass.
    test::reset_screen();
    ui().screen.st.bios_output = 1;
    draw();
    EXPECT_EQ(test::snapshot(), direct);
    int r, c;
    cursor_get(&r, &c);
    EXPECT_EQ(r, 12);
    EXPECT_EQ(c, 34);

    EXPECT_EQ(row_text(1, 2, 6), "hello");
    // set_attr_run recoloured three cells from column 2, so columns 2 to 4 are 0x70 and column 5
    // keeps the attribute of the text.
    EXPECT_EQ(attr_at(1, 4), 0x70);
    EXPECT_EQ(attr_at(1, 5), 0x1E);
    EXPECT_EQ(row_text(2, 0, 3), "cut ");  // only three characters written
    EXPECT_EQ(row_text(4, 78, 79), "**");  // the repeat goes on at the next row
    EXPECT_EQ(row_text(5, 0, 1), "**");
    // The start is 1-based: "abcdef" from its third character is "cdef", padded with two spaces to
    // the width of 6.
    EXPECT_EQ(row_text(5, 10, 15), "cdef  ");
    EXPECT_TRUE(test::attrs_are(5, 10, 15, 0x30));
    EXPECT_EQ(attr_at(24, 5), 0x5A);  // the column stops after the last row
    // The column run touches only column 5, so its neighbour keeps the attribute 0x07.
    EXPECT_EQ(attr_at(22, 6), 0x07);
}

TEST_F(Screen, RepeatWrapsFromTheLastRowToTheFirst) {
    // One '=' goes on the last cell, and the other two wrap to columns 0 and 1 of row 0.
    put_repeat(24, 79, 0x07, '=', 3);
    EXPECT_EQ(row_text(24, 79, 79), "=");
    EXPECT_EQ(row_text(0, 0, 1), "==");
}

TEST_F(Screen, FieldTakesPartFromStartAndPads) {
    struct Case {
        const char* text;
        int start, width;
        const char* shown;
    } cases[] = {
        {"abcdef", 1, 4, "abcd"}, {"abcdef", 5, 4, "ef  "}, {"abc", 4, 3, "   "}, {"abc", 9, 2, "  "}, {"", 1, 3, "   "},
    };
    for (const Case& k : cases) {
        // The x's are rewritten each time, so the check one cell past the width shows the field
        // wrote exactly width cells.
        put_text(0, 0, 0x07, "xxxxxxxx");
        put_field(0, 0, 0x07, k.text, k.start, k.width);
        EXPECT_EQ(row_text(0, 0, k.width - 1), k.shown) << k.text << " from " << k.start;
        EXPECT_EQ(row_text(0, k.width, k.width), "x");
    }
}

TEST_F(Screen, ReadScreenCharInBiosModeLeavesTheCursorOnTheCell) {
    put_text(3, 4, 0x07, "Q");
    ui().screen.st.bios_output = 1;
    EXPECT_EQ(read_screen_char(3, 4), 'Q');
    int r, c;
    cursor_get(&r, &c);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 4);
}

TEST_F(Screen, ClearAreasAndScrolling) {
    test::fill_pattern();
    clear_area(2, 3, 4, 10, 0x1F);
    EXPECT_EQ(row_text(3, 3, 10), "        ");
    EXPECT_TRUE(test::attrs_are(4, 3, 10, 0x1F));
    // The pattern holds only letters, never a space, so the cells just outside the cleared columns
    // 3 to 10 show that they stayed untouched.
    EXPECT_NE(row_text(3, 2, 2), " ");
    EXPECT_NE(row_text(3, 11, 11), " ");
    auto before = test::snapshot();
    clear_area(5, 5, 4, 9, 0x1F);  // bottom above top: nothing
    clear_inside(5, 5, 6, 9, 0x1F); // no inside: nothing
    EXPECT_EQ(test::snapshot(), before);

    put_text(10, 0, 0x07, "line A");
    put_text(11, 0, 0x07, "line B");
    // Scrolling up by one moves row 11 into row 10 and blanks row 11 with the new attribute 0x20.
    scroll_area_up(10, 0, 11, 79, 0x20, 1);
    EXPECT_EQ(row_text(10, 0, 5), "line B");
    EXPECT_EQ(attr_at(11, 0), 0x20);
    scroll_area_down(10, 0, 11, 79, 0x30, 1);
    EXPECT_EQ(row_text(11, 0, 5), "line B");
    clear_screen(0x07);
    EXPECT_EQ(row_text(11), std::string(80, ' '));
    int r, c;
    cursor_get(&r, &c);
    // clear_screen puts the cursor at 0,0. r * 100 + c folds both coordinates into one check.
    EXPECT_EQ(r * 100 + c, 0);
}

TEST_F(Screen, CursorVisibilityAndShapes) {
    int r, c;
    cursor_hide();
    // cursor_get returns 1 while the cursor is hidden and 0 while it is shown.
    EXPECT_EQ(cursor_get(&r, &c), 1);
    cursor_show(cursor_underline);
    EXPECT_EQ(cursor_get(&r, &c), 0);
    ui().screen.sfi = true;  // a screen reader must always see the cursor
    cursor_hide();
    EXPECT_EQ(cursor_get(&r, &c), 0);
}

TEST_F(Screen, SaveAndRestoreGiveBackTheCoveredText) {
    test::fill_pattern();
    auto before = test::snapshot();
    // The saved area is one row and one column larger than the window (3..8, 5..39), so it also
    // takes in the shadow.
    std::uint8_t saved[area_bytes(3, 5, 9, 40)];
    save_area(0, 3, 5, 9, 40, saved);
    open_window(3, 5, 8, 39, 0x1F, 0x1E, style_frame_shadow, "A WINDOW", "footer");
    EXPECT_NE(test::snapshot(), before);
    restore_area(0, 3, 5, 9, 40, saved);
    EXPECT_EQ(test::snapshot(), before);
}

// The guard puts the area back when it goes out of scope, once only when
// restored early, and not at all when told to keep the screen.
TEST_F(Screen, SavedAreaGuardRestoresOnceOrKeeps) {
    test::fill_pattern();
    auto before = test::snapshot();
    {
        saved_area guard(3, 5, 9, 40);
        open_window(3, 5, 8, 39, 0x1F, 0x1E, style_frame_shadow, "A WINDOW", "footer");
        EXPECT_NE(test::snapshot(), before);
    }
    EXPECT_EQ(test::snapshot(), before);

    std::vector<std::uint8_t> after_write;
    {
        saved_area guard(0, 0, 24, 79);
        put_text(0, 0, 0x07, "FIRST");
        guard.restore();
        EXPECT_EQ(test::snapshot(), before);
        put_text(12, 10, 0x07, "AFTER");  // drawn after the restore: it stays
        after_write = test::snapshot();
    }
    // The guard restored early, so its destructor did not restore again, and "AFTER" is still on
    // the screen.
    EXPECT_EQ(test::snapshot(), after_write);

    {
        saved_area guard(12, 10, 12, 20);
        put_text(12, 10, 0x07, "KEPT!");
        guard.keep();
    }
    EXPECT_EQ(test::row_text(12, 10, 14), "KEPT!");
}

}  // namespace
}  // namespace velm
