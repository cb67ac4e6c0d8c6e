/*
 * Tests get_key and the keyboard services around it. These cover turning key words plus shift
 * state into key codes, the stack of pushed keys, macro playback and recording hooks, the help
 * key, and redrawing the function-key line when the shift state changes. They also cover
 * highlighting key names, the clock, wait_key_in, the speech review cursor and the Ctrl-C/Break
 * intercept. Keys go in through the fixture's press and shift helpers. Where a test must act while
 * get_key waits, it sets the time_slice hook.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "tui/boxes.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui_fixture.h"

namespace velm {
namespace {

using test::attr_at;
using test::row_text;

class Keys : public ::testing::Test {
protected:
    void SetUp() override { test::reset_screen(); }
};

// Shift-state bits handed to test::set_shift; tests below also use 0x08 on its own, which
// shift_watch treats as Alt.
constexpr std::uint8_t right_shift = 0x01, left_shift = 0x02, ctrl = 0x04, caps = 0x40;

TEST_F(Keys, KeyWordsBecomeKeyCodes) {
    struct Case {
        // High byte scan code, low byte character, as pressed through test::press.
        std::uint16_t word;
        std::uint8_t shift;
        int key;
    } cases[] = {
        {0x1E61, 0, 'a'},                 // a
        {0x1E41, left_shift, 'A'},        // Shift+A
        {0x1E41, caps | right_shift, 'a'},// Caps Lock and Shift cancel
        {0x1E61, caps, 'A'},              // Caps Lock alone
        {0x1E01, ctrl, 1},                // Ctrl+A keeps its control code
        {0x0231, left_shift, '1'},        // digits are not letters
        {0x3B00, 0, key_f1},
        {0x4800, 0, key_up},
        {0x7500, 0, key_ctrl_end},
        {0x1000, 0, key_alt_q},
        {0x1C0A, ctrl, key_ctrl_enter},
        {0x1C0D, 0, key_enter},
        {0x3920, ctrl, key_ctrl_space},
        {0x3920, 0, ' '},
    };
    for (const Case& k : cases) {
        // The shift state is set before each press, because the conversion depends on it.
        test::set_shift(k.shift);
        test::press(k.word);
        EXPECT_EQ(get_key(ui().input_rec, 0), k.key) << std::hex << k.word << " shift " << int(k.shift);
    }
}

TEST_F(Keys, PushedKeysComeBackLastInFirstOut) {
    push_keys(key_enter, 1);
    push_keys(key_down, 3);
    push_keys('x', 0);  // nothing
    EXPECT_TRUE(pending_key());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pop_key(), key_down);
    EXPECT_EQ(pop_key(), key_enter);
    EXPECT_FALSE(pending_key());
    // Nine pushes fit; the tenth (109) is dropped, so the top of the stack is 108.
    for (int i = 0; i < 10; ++i) push_keys(100 + i, 1);  // the tenth does not fit
    EXPECT_EQ(pop_key(), 108);
}

TEST_F(Keys, MacroHooksPlayAndRecord) {
    static std::vector<int> played, recorded;
    played = {'m', key_f1};
    recorded.clear();
    ui().input.macro.due = [] { return !played.empty(); };
    ui().input.macro.next = [] {
        int k = played.front();
        played.erase(played.begin());
        return k;
    };
    ui().input.macro.record = [](int k) {
        recorded.push_back(k);
        // Returning 0 swallows the key, so get_key goes on to the next typed key: 'z' is recorded
        // but 'k' is returned.
        return k == 'z' ? 0 : k;  // the recorder swallows its control key
    };
    EXPECT_EQ(get_key(ui().input_rec, 0), 'm');
    EXPECT_EQ(get_key(ui().input_rec, 0), key_f1);
    test::press_text("zk");
    EXPECT_EQ(get_key(ui().input_rec, 0), 'k');
    EXPECT_EQ(recorded, (std::vector<int>{'z', 'k'}));
    played = {'m'};
    test::press_char('r');
    // The macro list still holds 'm', yet the typed 'r' comes back and nothing more is recorded.
    EXPECT_EQ(get_key(ui().input_rec, key_mode_raw), 'r');  // raw: neither playback nor recording
    EXPECT_EQ(recorded.size(), 2u);
}

TEST_F(Keys, HelpKeyRunsTheCallbackAndIsNotReturned) {
    static int calls;
    calls = 0;
    ui().input.help_key = key_f1;
    // When the help key arrives, get_key runs this callback instead of returning the key. Inside
    // it F1 comes back as an ordinary key. The 'a' pressed last is what the outer get_key returns.
    ui().input.help_callback = [](int, int) {
        ++calls;
        test::press_key(key_f1);  // F1 inside help does not start help again
        EXPECT_EQ(get_key(ui().input_rec, 0), key_f1);
        test::press_char('a');
    };
    test::press_key(key_f1);
    EXPECT_EQ(get_key(ui().input_rec, 0), 'a');
    EXPECT_EQ(calls, 1);
}

TEST_F(Keys, ShiftStateSelectsTheFunctionKeyLine) {
    static std::string drawn;
    drawn.clear();
    ui().input_rec.plain_keys = [] { drawn += "P"; };
    ui().input_rec.ctrl_keys = [] { drawn += "C"; };
    ui().input_rec.alt_keys = [] { drawn += "A"; };
    ui().input_rec.shift_keys = [] { drawn += "S"; };
    // shift_watch draws one of the four lines only when the shift state has changed, when its
    // second argument is 1, or when refresh is set, and it clears refresh afterwards. So the six
    // calls after this one draw "CASPPP": Ctrl+Alt, Alt, Shift, Caps Lock alone, forced, and
    // refresh.
    shift_watch(ui().input_rec, 0);  // unchanged: nothing
    EXPECT_EQ(drawn, "");
    test::set_shift(ctrl | 0x08);
    shift_watch(ui().input_rec, 0);  // Ctrl wins over Alt
    test::set_shift(0x08);
    shift_watch(ui().input_rec, 0);
    test::set_shift(left_shift);
    shift_watch(ui().input_rec, 0);
    test::set_shift(caps);  // any change redraws: plain line
    shift_watch(ui().input_rec, 0);
    shift_watch(ui().input_rec, 1);
    ui().input_rec.refresh = 1;
    shift_watch(ui().input_rec, 0);
    EXPECT_EQ(drawn, "CASPPP");
    EXPECT_EQ(ui().input_rec.refresh, 0);
}

TEST_F(Keys, KeyNamesLeftOfEqualsAreHighlighted) {
    ui().screen.colours.highlight_func_attr = 0x0E;
    put_text(24, 0, 0x30, "F1=HLP (Alt-X=Quit) [F10=Menu] Del==x");
    // Highlights each name just before an '=', starting after a blank, '(' or '['. The '=' itself
    // and any '=' straight after it are not highlighted.
    highlight_key_names(24);
    std::string marks;
    for (int c = 0; c < 38; ++c) marks += attr_at(24, c) == 0x0E ? '^' : '.';
    EXPECT_EQ(marks.substr(0, 3), "^^.");
    EXPECT_EQ(marks.substr(7, 7), ".^^^^^.");   // "Alt-X" inside "(" ... "="
    EXPECT_EQ(marks.substr(20, 6), ".^^^..");  // "F10" after "["
    EXPECT_EQ(marks.substr(31, 5), "^^^..");    // "Del" then "==": both "=" skipped
}

TEST_F(Keys, ClockShowsTwelveHourTime) {
    // Draws "[hh:mm am]" in the nine columns 71 to 79 of row 0, with hours from 1 to 12.
    clock_routine();
    std::string t = row_text(0, 71, 79);
    ASSERT_EQ(t.size(), 9u);
    EXPECT_EQ(t[0], '[');
    EXPECT_EQ(t[3], ':');
    EXPECT_TRUE(t.substr(6, 3) == "am]" || t.substr(6, 3) == "pm]") << t;
    int h = std::stoi(t.substr(1, 2));
    EXPECT_GE(h, 1);
    EXPECT_LE(h, 12);
    // Written over, or in other colours, it is drawn again.
    put_text(0, 73, 0x07, "xx");
    clock_routine();
    EXPECT_EQ(row_text(0, 74, 74), ":");
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(row_text(0, 73, 73)[0])));
    EXPECT_EQ(attr_at(0, 73), ui().screen.colours.highlight_func_attr);
    set_attr_cell(0, 79, 0x07);
    clock_routine();
    EXPECT_EQ(attr_at(0, 79), ui().screen.colours.highlight_func_attr);
    ui().screen.sfi = true;
    put_text(0, 71, 0x07, "         ");
    // With sfi set, the clock draws nothing, so the blanks written over it remain.
    clock_routine();
    EXPECT_EQ(row_text(0, 71, 79), "         ");
}

TEST_F(Keys, WaitKeyInTakesOnlyAllowedCharacters) {
    // 'x', 'q' and '1' are not in "YN" and are passed over; the lower-case 'y' is accepted and
    // stored upper-case.
    test::press_text("xq1y");
    char got = 0;
    wait_key_in(&got, "YN");
    EXPECT_EQ(got, 'Y');
    EXPECT_FALSE(test::keys_left());
}

TEST_F(Keys, SpeechReviewCursorMovesOnlyTheCursor) {
    ui().screen.sfi = true;
    put_text(7, 0, 0x07, "   ..Text here");
    cursor_put(7, 30);
    auto before = test::snapshot();
    static int r_at, c_at;
    r_at = c_at = -1;
    // With sfi set, '`' starts the review. The arrows and Ctrl-Home that follow move only the
    // cursor: up and down cancel out, and Ctrl-Home lands on column 3 of row 7, the first
    // non-blank cell.
    test::press_char('`');
    for (int k : {key_up, key_left, key_left, key_down, key_ctrl_home}) test::press_key(k);
    // When the moves are used up, note the cursor and leave the review.
    ui().input.time_slice = [] {
        ui().input.time_slice = nullptr;
        cursor_get(&r_at, &c_at);
        test::press_char('`');
        test::press_char('k');
    };
    EXPECT_EQ(get_key(ui().input_rec, 0), 'k');
    EXPECT_EQ(r_at * 100 + c_at, 703);  // Ctrl-Home: the first '.' of the row
    int r, c;
    cursor_get(&r, &c);
    EXPECT_EQ(r * 100 + c, 730);  // back where it was
    EXPECT_EQ(test::snapshot(), before);
}

// Ctrl-C while a program waits for a key opens the dialogue.
class BreakIntercept : public Keys {
protected:
    // The three dialogue rows, joined with '|', as seen on the second wait.
    static inline std::string dialog;
    static inline char answer;
    static inline int step;
    // Each time the program waits: press Ctrl-C, then (in the dialogue) keep
    // what it shows and answer, then end the outer wait with "k".
    static void script() {
        // One step per wait for a key: step 0 raises Ctrl-C, step 1 runs inside the dialogue, and
        // any later step ends the outer get_key.
        switch (step++) {
        case 0:
            test::set_shift(ctrl);
            // The Ctrl-C key word, sent with Ctrl held.
            test::press(0x2E03);
            test::set_shift(0);
            break;
        case 1:
            dialog = row_text(2, 2, 30) + "|" + row_text(3, 2, 30) + "|" + row_text(4, 2, 30);
            // 'x' is neither Y nor N, so the dialogue keeps waiting until the answer that follows.
            test::press_char('x');
            test::press_char(answer);
            break;
        default:
            ui().input.time_slice = nullptr;
            test::press_char('k');
        }
    }
    // Sets up the script state, installs the break hook and lets time_slice drive the script.
    void start(char a) {
        answer = a;
        step = 0;
        dialog.clear();
        break_hook_install();
        ui().input.time_slice = script;
    }
};

TEST_F(BreakIntercept, AnsweredNoContinuesWithTheScreenRestored) {
    test::fill_pattern();
    auto before = test::snapshot();
    start('n');
    EXPECT_EQ(get_key(ui().input_rec, 0), 'k');
    EXPECT_EQ(dialog, "\xD5\xCD[CTRL-C/BREAK INTERCEPT]\xCD\xCD\xB8|"
                      "\xB3" "Exit VELM (Y or N)?->      \xB3|"
                      "\xD4" + std::string(27, '\xCD') + "\xBE");
    EXPECT_EQ(test::snapshot(), before);
    EXPECT_EQ(ui().input.break_flag, 0);
    break_hook_remove();
    test::set_shift(ctrl);
    test::press(0x2E03);  // without the hook Ctrl-C is an ordinary key
    test::set_shift(0);
    EXPECT_EQ(get_key(ui().input_rec, 0), 3);
}

TEST_F(BreakIntercept, AnsweredYesEndsTheProgramWithCodeZero) {
    EXPECT_EXIT(
        {
            start('y');
            get_key(ui().input_rec, 0);
            std::exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BreakIntercept, CtrlBreakSetsTheFlagToo) {
    break_hook_install();
    test::press_ctrl_break();
    // Ctrl-Break sets the flag to 0xFFFF without opening the dialogue.
    EXPECT_EQ(ui().input.break_flag, 0xFFFF);
    break_hook_remove();
}

}  // namespace
}  // namespace velm
