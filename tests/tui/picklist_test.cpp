/*
 * Checks pick_list, the prompt window plus list box, against video memory. Keys are queued before
 * each call, the screen is captured at the first key wait after them, and one more key ends the
 * list. SetUp paints the fixture pattern and snapshots it, so every test can require that the list
 * puts back each cell it covered. Tagging several items, tagging one, no tagging, where the box is
 * placed, and the inputs it refuses are each covered.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tui/keys.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui_fixture.h"

namespace velm {
namespace {

using test::row_text;

class PickList : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_screen();
        test::fill_pattern();
        before = test::snapshot();
    }
    std::vector<std::uint8_t> before;
};

// Builds n copies of c, for the long frame rows.
std::string rep(char c, int n) { return std::string(std::size_t(n), c); }

using test::script;

TEST_F(PickList, TaggingSeveralItemsAndTheScreen) {
    // The entry with a null text ends the list and is not an item.
    pick_item items[] = {{0, "Alpha"}, {0, "Beta"}, {0, "Gamma-long-item"}, {0, nullptr}};
    static std::vector<std::string> rows;
    static std::vector<int> bar;
    rows.clear();
    bar.clear();
    // Trace: Down to Beta, Space tags it, Down to Gamma, Space tags it, Up to Beta, Space untags
    // it. End and then Down leave the bar on Gamma, so Enter returns index 2.
    script({key_down, ' ', key_down, ' ', key_up, ' ', key_end, key_down},
           [] {
               for (int r = 0; r <= 9; ++r) rows.push_back(row_text(r));
               // Row 7 is Gamma's row, where the bar stands when the screen is captured.
               for (int c = 10; c <= 28; ++c) bar.push_back(test::attr_at(7, c));
           },
           {key_enter});
    EXPECT_EQ(pick_list(0x1F, 0x70, items, "Choose a printer", nullptr, 10, pick_tag_many), 2);
    EXPECT_EQ(items[0].tag, 0);
    EXPECT_EQ(items[1].tag, 0);  // tagged, then untagged
    EXPECT_EQ(items[2].tag, 1);
    ASSERT_EQ(rows.size(), 10u);
    // The prompt window (0,0)-(3,40) and the list box (4,10)-(8,28).
    EXPECT_EQ(rows[0].substr(0, 41), "\xD5[SELECT ITEM USING UP/DOWN CURSOR KEYS]\xB8");
    EXPECT_EQ(rows[1].substr(0, 18), "\xB3" "Choose a printer ");
    EXPECT_EQ(rows[3].substr(0, 41), "\xD4" + rep('\xCD', 3) + "[ESC=CANCEL  SPACE=TAG  ENTER=OK]" + rep('\xCD', 3) + "\xBE");
    EXPECT_EQ(rows[4].substr(10, 19), "\xD5" + rep('\xCD', 4) + "[CHOOSE]" + rep('\xCD', 5) + "\xB8");
    EXPECT_EQ(rows[5].substr(10, 19), "\xB3 Alpha           \xB3");
    EXPECT_EQ(rows[6].substr(10, 19), "\xB3 Beta            \xB3");
    EXPECT_EQ(rows[7].substr(10, 19), "\xB3\xFBGamma-long-item \xB3");
    EXPECT_EQ(rows[8].substr(10, 19), "\xD4" + rep('\xCD', 17) + "\xBE");
    // The bar: from the mark column, item width (15) long.
    for (int c = 10; c <= 28; ++c)
        EXPECT_EQ(bar[std::size_t(c - 10)], (c >= 11 && c <= 25) ? 0x70 : 0x1F) << c;
    EXPECT_EQ(test::snapshot(), before);
}

TEST_F(PickList, TagModeOneKeepsOnlyTheLastTag) {
    // Item two starts tagged. In pick_tag_one mode, a new tag clears every other tag.
    pick_item items[] = {{0, "one"}, {1, "two"}, {0, "three"}, {0, nullptr}};
    script({' ', key_down, key_down, ' '}, nullptr, {key_esc});
    // Trace: Space tags "one" and clears "two". Down, Down, then Space tags "three" and clears
    // "one". Esc returns -1, yet the tags set along the way stay.
    EXPECT_EQ(pick_list(0x1F, 0x70, items, nullptr, nullptr, 0, pick_tag_one), -1);
    EXPECT_EQ(items[0].tag + items[1].tag, 0);
    EXPECT_EQ(items[2].tag, 1);
    EXPECT_EQ(test::snapshot(), before);
}

TEST_F(PickList, ChoosingWithoutTagsAndWhereTheBoxGoes) {
    pick_item items[] = {{0, "a"}, {0, "b"}, {0, nullptr}};
    static std::string top_row;
    // No prompt and a column: the box starts on row 2; Space does nothing.
    script({key_down, ' '}, [] { top_row = row_text(2, 30, 39); }, {key_enter});
    EXPECT_EQ(pick_list(0x1F, 0x70, items, nullptr, nullptr, 30, pick_no_tags), 1);
    EXPECT_EQ(items[1].tag, 0);
    EXPECT_EQ(top_row, "\xD5[CHOOSE]\xB8");  // item width at least 6: 10 columns
}

TEST_F(PickList, RefusesWhatCannotBeShown) {
    pick_item none[] = {{0, nullptr}};
    EXPECT_EQ(pick_list(0x1F, 0x70, none, nullptr, nullptr, 0, 0), -1);
    std::vector<pick_item> many(22, pick_item{0, "item"});  // rows 4..25: past the last row
    many.push_back({0, nullptr});
    // With a prompt the list starts at row 4. Twenty-two items plus the frame need rows 4 to 27,
    // past the last row, so nothing is drawn and -1 comes back.
    EXPECT_EQ(pick_list(0x1F, 0x70, many.data(), "p", nullptr, 0, 0), -1);
    pick_item wide[] = {{0, "x"}, {0, nullptr}};
    EXPECT_EQ(pick_list(0x1F, 0x70, wide, nullptr, nullptr, 71, 0), -1);  // right edge 71 + 6 + 3 = 80
    EXPECT_EQ(test::snapshot(), before);
}

}  // namespace
}  // namespace velm
