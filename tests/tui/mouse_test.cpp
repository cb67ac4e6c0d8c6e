#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/terminal.h"
#include "platform/terminal_keys.h"
#include "tui/boxes.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "tui/mouse_zones.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui_fixture.h"

namespace velm {
namespace {

using test::click;
using test::release;
using test::row_text;
using test::typed;

class Mouse : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_screen();
        test::mouse_on();
        ui().screen.colours.menattr = 0x30;
    }
};

TEST_F(Mouse, HelpLineIsWrittenAtEveryWait) {
    test::mouse_script({typed('k')});
    EXPECT_EQ(get_key(ui().input_rec, 0), 'k');
    EXPECT_EQ(row_text(24), "[\x18][\x19][\x1B][\x1A][PUp][PDn][Enter][Esc][MM][Sp][Y][N][F9][Help][Home][End][Tab][Exit]");
    EXPECT_TRUE(test::attrs_are(24, 0, 79, 0x30));
}

TEST_F(Mouse, ClicksBecomeKeys) {
    static const fkey_zone fkeys[] = {{0, 5, 1, key_f1}, {7, 12, 1, key_f10}, {0, 0, 0, 0}};
    struct Case {
        const char* name;
        std::vector<test::mouse_step> steps;
        int key;
    } cases[] = {
        {"left click in the screen", {click(10, 20)}, key_mouse},
        {"right button alone", {click(5, 5, 2), release()}, key_esc},
        {"right, then both", {click(5, 5, 2), click(5, 5, 3), release()}, key_mouse_both},
        {"help line Enter fires on release", {click(24, 25), release()}, key_enter},
        {"help line Exit", {click(24, 79), release()}, key_alt_q},
        {"help line Y", {click(24, 43), release()}, 'Y'},
        {"function key line zone", {click(23, 9), release()}, key_f10},
        {"function key line, no zone there", {click(23, 6)}, key_mouse},
    };
    ui().input.fkey_zones = fkeys;
    for (const Case& k : cases) {
        test::mouse_script(k.steps);
        EXPECT_EQ(get_key(ui().input_rec, 0), k.key) << k.name;
        test::mouse_script({release()});
        mouse_wait_release(ui().input_rec);
    }
}

// The bytes a terminal sends, one chunk per poll, through the real decoder
// and handed to the drivers as the curses terminal does.
class scripted_terminal : public terminal {
public:
    explicit scripted_terminal(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
    void refresh() override {}
    bool poll(int) override {
        if (next_ >= chunks_.size()) return false;
        std::vector<input_event> ev;
        const std::string& chunk = chunks_[next_++];
        decoder_.feed(chunk, static_cast<std::int64_t>(next_) * 10, ev);  // 10 ms apart
        for (const input_event& e : ev) {
            if (e.kind == input_event::type::key)
                keyboard_push(e.word, e.modifiers);
            else
                mouse_feed(e.row, e.col, e.buttons);
        }
        return !ev.empty();
    }
    bool interactive() const override { return true; }
    bool reports_mouse() const override { return true; }

private:
    std::vector<std::string> chunks_;
    std::size_t next_ = 0;
    key_decoder decoder_;
};

// A click held for a while on a zone that acts on the release: the wait for
// the release reads the terminal (the time slice alone gives it nothing),
// so the click ends as one key, and a key typed after it comes next.
TEST_F(Mouse, ReleaseIsReadFromTheTerminalWhileWaiting) {
    static const fkey_zone fkeys[] = {{7, 12, 1, key_f10}, {0, 0, 0, 0}};
    ui().input.fkey_zones = fkeys;
    static int slices;
    slices = 0;
    ui().input.time_slice = [] {
        // A wait that never sees the release would spin here for ever.
        if (++slices == 2000) mouse_feed(0, 0, 0);
    };
    const std::string press = "\x1b[<0;10;24M", release_at = "\x1b[<0;10;24m";
    terminal_install(std::make_unique<scripted_terminal>(
        std::vector<std::string>{press, "", "", "", release_at, "k"}));
    EXPECT_EQ(get_key(ui().input_rec, 0), key_f10);
    EXPECT_LT(slices, 2000);
    EXPECT_EQ(get_key(ui().input_rec, 0), 'k');
    ui().input.time_slice = nullptr;
    terminal_install(nullptr);
}

// The list window's scroll arrow: a click of a few polls gives Down once;
// held, it repeats.
TEST_F(Mouse, ShortClickOnAnArrowMovesOnce) {
    const mouse_zone zones[] = {{10, 79, 10, 79, zone_cell, key_down}, {0, 0, 0, 0, 0, 0}};
    auto downs = [&](std::vector<std::string> chunks) {
        terminal_install(std::make_unique<scripted_terminal>(std::move(chunks)));
        int count = 0;
        for (int i = 0; i < 200; ++i) {
            int k = get_key(ui().input_rec, 0);
            if (k == 'k') break;
            if (k == key_mouse) zone_click(zones, 0, 0, k);
            while (pending_key()) count += pop_key() == key_down;
        }
        terminal_install(nullptr);
        return count;
    };
    const std::string press = "\x1b[<0;80;11M", release_at = "\x1b[<0;80;11m";
    EXPECT_EQ(downs({press, "", "", "", "", release_at, "k"}), 1);
    std::vector<std::string> held{press};
    for (int i = 0; i < 60; ++i) held.push_back("");
    held.push_back(release_at);
    held.push_back("k");
    EXPECT_GT(downs(held), 1);
}

TEST_F(Mouse, MiddleButtonOfAThreeButtonMouse) {
    test::mouse_on(3);
    EXPECT_EQ(ui().input.button_mask, 7);
    test::mouse_script({click(3, 3, 4), release()});
    EXPECT_EQ(get_key(ui().input_rec, 0), key_mouse_both);
}

TEST_F(Mouse, HelpZoneOpensHelpLikeF1) {
    static int calls;
    calls = 0;
    ui().input.help_key = key_f1;
    ui().input.help_callback = [](int, int) {
        ++calls;
        EXPECT_TRUE(ui().input.help_from_mouse);
    };
    test::mouse_script({click(24, 54), release(), typed('k')});
    EXPECT_EQ(get_key(ui().input_rec, 0), 'k');
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(ui().input.help_from_mouse);
}

TEST_F(Mouse, LeftClickInsideHelpScrollsUp) {
    ui().input.help_viewer_open = true;
    test::mouse_script({click(10, 20), release()});
    EXPECT_EQ(get_key(ui().input_rec, 0), key_up);
}

TEST_F(Mouse, HoldingADownArrowRepeatsDown) {
    test::mouse_script({click(24, 4)});
    EXPECT_EQ(get_key(ui().input_rec, 0), key_down);
    EXPECT_EQ(get_key(ui().input_rec, 0), key_down);  // still held: again
    EXPECT_EQ(get_key(ui().input_rec, 0), key_down);
    mouse_feed(24, 4, 0);  // let go
    test::press_char('x');
    EXPECT_EQ(get_key(ui().input_rec, 0), 'x');
}

TEST_F(Mouse, ZonesPushTheKeysOfAClick) {
    // A list body on rows 5-15, a scroll bar on column 70, a cell, a title.
    const mouse_zone zones[] = {
        {5, 10, 15, 60, zone_list, 0},    {5, 70, 15, 70, zone_scroll, 0}, {5, 70, 15, 70, zone_cell, 'S'},
        {2, 10, 2, 10, zone_cell, 'c'},   {0, 30, 0, 40, zone_title, 0},   {20, 0, 21, 79, zone_rect, 'R'},
        {5, 0, 15, 9, zone_list_key, ' '}, {0, 0, 0, 0, 0, 0},
    };
    auto at = [&](int row, int col, int current, int scroll) {
        ui().input_rec.mouse_row = std::uint16_t(row);
        ui().input_rec.mouse_col = std::uint16_t(col);
        int r = zone_click(zones, current, scroll, key_mouse);
        std::vector<int> keys;
        while (pending_key()) keys.push_back(pop_key());
        return std::make_pair(r, keys);
    };
    using keys = std::vector<int>;
    EXPECT_EQ(at(8, 20, 8, 0).second, keys{key_enter});
    EXPECT_EQ(at(11, 20, 8, 0).second, (keys{key_down, key_down, key_down}));
    EXPECT_EQ(at(6, 20, 8, 0).second, (keys{key_up, key_up}));
    EXPECT_EQ(at(7, 70, 8, 10).second, keys{key_pgup});
    EXPECT_EQ(at(12, 70, 8, 10).second, keys{key_pgdn});
    EXPECT_EQ(at(10, 70, 8, 10).second, keys{'S'});  // on the thumb: the next entry decides
    EXPECT_EQ(at(2, 10, 8, 0).second, keys{'c'});
    EXPECT_EQ(at(0, 33, 8, 0), std::make_pair(30, keys{}));
    EXPECT_EQ(at(21, 3, 8, 0).second, keys{'R'});
    EXPECT_EQ(at(8, 5, 8, 0).second, keys{' '});
    EXPECT_EQ(at(10, 5, 8, 0).second, (keys{key_down, key_down, ' '}));  // moves first, then the key
    EXPECT_EQ(at(3, 3, 8, 0), std::make_pair(-1, keys{}));
    ui().input_rec.mouse_row = 8, ui().input_rec.mouse_col = 20;
    EXPECT_EQ(zone_click(zones, 8, 0, key_enter), -1);  // only clicks count
    EXPECT_FALSE(pending_key());
    ui().input_rec.mouse_present = 0;
    EXPECT_EQ(zone_click(zones, 8, 0, key_mouse), -1);
    EXPECT_FALSE(pending_key());
}

TEST_F(Mouse, AskChoiceShowsClickableKeys) {
    ui().screen.colours.hattr = 0x1E;
    static std::string shown;
    static int inverse;
    test::mouse_script({typed(key_f1)});  // first wait: look, then click "N"
    ui().input.time_slice = [] {
        shown = row_text(7, 2, 7);
        inverse = test::attr_at(7, 3);
        test::mouse_script({click(7, 4), release()});
    };
    EXPECT_EQ(ask_choice("Q", "Answer: ", "YN\x1B", 0), 'N');
    EXPECT_EQ(shown, "{YN}\xCD\xCD");  // on the window's bottom edge
    EXPECT_EQ(inverse, 0x69);  // 1Eh inverted, the intensity bit kept
}

TEST_F(Mouse, PickListByClicks) {
    pick_item items[] = {{0, "one"}, {0, "two"}, {0, "three"}, {0, nullptr}};
    // No prompt, column 10: box rows 2-6, items on rows 3-5, frame columns 10 and 19.
    test::mouse_script({click(5, 14), release(), click(5, 10), release(), click(5, 14), release()});
    EXPECT_EQ(pick_list(0x1F, 0x70, items, nullptr, nullptr, 10, pick_tag_many), 2);
    EXPECT_EQ(items[2].tag, 1);  // the click on the frame column tagged it
    EXPECT_EQ(items[0].tag + items[1].tag, 0);
}

TEST_F(Mouse, MenuByClicks) {
    menu_item file[] = {{"Open", nullptr, -1, 0, 0}, {"Save", nullptr, -1, 0, 0}, {}};
    menu_item opts[] = {{"Colours", nullptr, -1, 0, 0}, {"Swap", nullptr, -1, 0, 0}, {}};
    menu_bar_entry bar[] = {{"File", nullptr, 'F', 0, 0, file}, {"Options", nullptr, 'O', 0, 0, opts}, {}};
    // Gap (80 - 11) / 2 = 34: File at 1, Options at 39. Click Options, then
    // its second item (row 3), then that item again to choose it.
    test::mouse_script({click(0, 41), release(), click(3, 35), release(), click(3, 35), release()});
    EXPECT_EQ(menu_bar(bar, menu_colours(0x70, 0x1F)), &opts[1]);
    // A title clicked while a drop-down is open switches to that menu.
    test::mouse_script({click(0, 41), release(), click(0, 2), release(), typed(key_enter)});
    EXPECT_EQ(menu_bar(bar, menu_colours(0x70, 0x1F)), &file[0]);
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

TEST(MouseAfterAChild, PointerGoesBackWhereItWas) {
    test::reset_screen();
    test::mouse_on();
    mouse_feed(10, 20, 0);
    mouse_read(ui().input_rec);
    mouse_feed(3, 3, 0);  // the child moved it, and its range
    mouse().max_y = 199;
    video_restore();
    mouse_read(ui().input_rec);
    EXPECT_EQ(ui().input_rec.mouse_row, 10);
    EXPECT_EQ(ui().input_rec.mouse_col, 20);
    EXPECT_EQ(mouse().max_y, 25 * 8 - 1);
    EXPECT_EQ(mouse().mickey_x, 7);
}

}  // namespace
}  // namespace velm
