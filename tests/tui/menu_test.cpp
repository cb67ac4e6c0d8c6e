#include <gtest/gtest.h>

#include <vector>

#include "tui/keys.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui_fixture.h"

namespace velm {
namespace {

using test::attr_at;
using test::row_text;
using test::script;

std::string rep(char c, int n) { return std::string(std::size_t(n), c); }

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_screen();
        test::fill_pattern();
        ui().screen.colours.menattr3 = 0x74;
        before = test::snapshot();
    }
    std::vector<std::uint8_t> before;
    menu_item file[4] = {{"Open", "open", 0, 1, 0}, {"Save", nullptr, -1, 2, 0}, {"Exit", nullptr, -1, 3, 0}, {}};
    menu_item edit[2] = {{"Copy", nullptr, -1, 4, 0}, {}};
    menu_item options[3] = {{"Colours", nullptr, -1, 5, 0}, {"Swap to disk", nullptr, -1, 6, 0}, {}};
    menu_item help[2] = {{"Index", nullptr, -1, 7, 0}, {}};
    menu_bar_entry bar[5] = {{"File", "file-help", 'F', 0, 0, file},
                             {"Edit", nullptr, 'E', 0, 0, edit},
                             {"Options", nullptr, 'O', 0, 0, options},
                             {"Help", nullptr, 'H', 0, 0, help},
                             {}};
    std::uint32_t colours = menu_colours(0x70, 0x1F);
};

TEST_F(Menu, BarLayoutAndALeftDropDown) {
    static std::vector<std::string> rows;
    static std::vector<int> row2_attrs, row0_attrs;
    static const char* topic;
    rows.clear();
    script({key_enter, key_down},
           [] {
               for (int r = 0; r <= 6; ++r) rows.push_back(row_text(r));
               row0_attrs.clear();
               row2_attrs.clear();
               for (int c = 0; c <= 15; ++c) row2_attrs.push_back(attr_at(3, c));
               for (int c = 0; c <= 24; ++c) row0_attrs.push_back(attr_at(0, c));
               topic = ui().input.help_topic;
           },
           {key_enter});
    menu_item* got = menu_bar(bar, colours);
    EXPECT_EQ(got, &file[1]);
    // Titles 19 columns long in all: gap (80 - 19) / 4 = 15, from column 1.
    EXPECT_EQ(bar[0].column, 1);
    EXPECT_EQ(bar[1].column, 20);
    EXPECT_EQ(bar[2].column, 39);
    EXPECT_EQ(bar[3].column, 61);
    EXPECT_EQ(rows[0], " File" + rep(' ', 15) + "Edit" + rep(' ', 15) + "Options" + rep(' ', 15) + "Help" + rep(' ', 15));
    // The drop-down (1,0)-(5,14): width 13, joined to the title, a footer, a shadow.
    EXPECT_EQ(rows[1].substr(0, 16), "\xC6" + rep('\xCD', 4) + "\xCF" + rep('\xCD', 8) + "\xB8" + rows[1].substr(15, 1));
    EXPECT_EQ(rows[2].substr(0, 15), "\xB3" "A\xB3Open       \xB3");
    EXPECT_EQ(rows[3].substr(0, 15), "\xB3" "B\xB3Save       \xB3");
    EXPECT_EQ(rows[4].substr(0, 15), "\xB3" "C\xB3" "Exit       \xB3");
    EXPECT_EQ(rows[5].substr(0, 15), "\xD4[^=CTL ~=ALT]\xBE");
    EXPECT_STREQ(topic, "file-help");  // "Save" takes its menu's help topic
    // The highlighted item from left + 1 over the width, hot letters elsewhere.
    EXPECT_EQ(row2_attrs[0], 0x70);
    for (int c = 1; c <= 13; ++c) EXPECT_EQ(row2_attrs[std::size_t(c)], 0x1F) << c;
    EXPECT_EQ(row2_attrs[15], 0x07);  // shadow column
    EXPECT_EQ(row0_attrs[1], 0x74);   // "F": a capital in the hot-letter colour
    EXPECT_EQ(row0_attrs[2], 0x1F);   // the rest of the highlighted title
    EXPECT_EQ(row0_attrs[20], 0x74);
    EXPECT_EQ(row0_attrs[21], 0x70);
    EXPECT_EQ(test::snapshot(), before);
}

TEST_F(Menu, RightDropDownUnderATitleFromColumn38) {
    static std::vector<std::string> rows;
    rows.clear();
    script({key_right, key_right, key_enter}, [] { for (int r = 1; r <= 5; ++r) rows.push_back(row_text(r)); },
           {key_down, key_enter});
    EXPECT_EQ(menu_bar(bar, colours), &options[1]);
    // Width 14; the box ends at 39 + 7 = 46 and starts at 46 - 15 = 31.
    EXPECT_EQ(rows[0].substr(31, 16), "\xD5" + rep('\xCD', 6) + "\xCF" + rep('\xCD', 7) + "\xB5");
    EXPECT_EQ(rows[1].substr(31, 16), "\xB3" "A\xB3" "Colours     \xB3");
    EXPECT_EQ(rows[2].substr(31, 16), "\xB3" "B\xB3" "Swap to disk\xB3");
}

TEST_F(Menu, KeysBetweenMenus) {
    struct Case {
        std::vector<int> keys;
        int menu, item;  // -1: nothing chosen
    } cases[] = {
        {{'o', 'a'}, 2, 0},                         // hot key, then the item's letter
        {{'f', 'c'}, 0, 2},
        {{'e', key_left, key_up, key_enter}, 0, 2}, // Left in a drop-down opens the neighbour; Up wraps
        {{key_left, key_enter, key_enter}, 3, 0},   // Left on the bar wraps to the last menu
        {{key_down, key_esc, key_right, key_enter, key_enter}, 1, 0},
        {{'f', 'z', key_esc, key_esc}, -1, -1},     // no item Z: ignored
        {{key_esc}, -1, -1},
    };
    for (const Case& k : cases) {
        for (int key : k.keys) test::press_key(key);
        menu_item* got = menu_bar(bar, colours);
        menu_item* want = k.menu < 0 ? nullptr : &bar[k.menu].items[k.item];
        EXPECT_EQ(got, want) << "case starting " << k.keys[0];
        EXPECT_FALSE(test::keys_left());
        EXPECT_EQ(test::snapshot(), before);
    }
}

// A drop-down taller and wider than 24 rows of 80 columns (50 rows, 36 long
// items) is put back whole, its shadow row included.
TEST_F(Menu, ABigDropDownOnFiftyRowsIsPutBackWhole) {
    ASSERT_EQ(video_set_rows(50), 0);
    test::fill_pattern();
    std::vector<std::string> texts;
    for (int i = 0; i < 36; ++i) texts.push_back("Item " + std::to_string(i) + " " + rep('x', 50));
    std::vector<menu_item> items;
    for (const std::string& t : texts) items.push_back({t.c_str(), nullptr, -1, 0, 0});
    items.push_back({});
    menu_bar_entry big[2] = {{"Big", nullptr, 'B', 0, 0, items.data()}, {}};
    std::vector<std::uint8_t> fifty = test::snapshot();
    static std::string bottom_row;
    bottom_row.clear();
    script({key_enter}, [] { bottom_row = row_text(38); }, {key_esc, key_esc});
    EXPECT_EQ(menu_bar(big, colours), nullptr);
    EXPECT_EQ(bottom_row.substr(0, 1), "\xD4");  // the frame reached row 38
    EXPECT_EQ(test::snapshot(), fifty);
}

TEST_F(Menu, IdleWorkIsOffWhileTheBarIsOpen) {
    static int ticks;
    ticks = 0;
    ui().input_rec.idle = [] { ++ticks; };
    ui().input.idle2 = [] { ++ticks; };
    script({}, [] {}, {key_esc});
    EXPECT_EQ(menu_bar(bar, colours), nullptr);
    EXPECT_EQ(ticks, 0);
    EXPECT_NE(ui().input_rec.idle, nullptr);  // given back afterwards
    EXPECT_NE(ui().input.idle2, nullptr);
}

}  // namespace
}  // namespace velm
