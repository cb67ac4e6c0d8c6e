/*
 * Tests the one-field editor (edit_field) and the prompted line editor (edit_line) by queuing keys
 * through the fixture and then checking the key each editor returns, the buffer it leaves and what
 * it drew. Cases that inspect the screen mid-edit set a time_slice hook. The editor calls it while
 * waiting once the queued keys are used up. The hook clears itself so it runs once, records what
 * is on screen, then presses the key that ends editing. The last test replaces key input through
 * ui().editors.key_source and turns on ascii_only.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui_fixture.h"

namespace velm {
namespace {

using test::row_text;

class Editors : public ::testing::Test {
protected:
    void SetUp() override { test::reset_screen(); }
};

// Queues the keys in order; the editor then reads them as if typed.
void type(const std::vector<int>& keys) {
    for (int k : keys) test::press_key(k);
}

// One scripted edit: the initial buffer, the length passed to the editor, the keys to queue, the
// buffer expected afterwards, and the key the editor must return as its ending key.
struct EditCase {
    const char* name;
    const char* start;
    int length;
    std::vector<int> keys;
    const char* result;
    int ending;
};

TEST_F(Editors, FieldEditorKeySequences) {
    const EditCase cases[] = {
        {"editing key first keeps the value", "hello", 10, {key_right, 'x', key_enter}, "hxllo", key_enter},
        {"typing first replaces the value", "hello", 10, {'a', 'b', key_enter}, "ab", key_enter},
        {"insert at home", "hello", 10, {key_home, key_ins, 'x', key_enter}, "xhello", key_enter},
        {"insert drops the last character", "abcde", 5, {key_right, key_ins, 'x', key_enter}, "axbcd", key_enter},
        {"end goes after the last non-blank", "ab", 10, {key_end, 'c', key_enter}, "abc", key_enter},
        {"backspace", "hello", 10, {key_end, key_backspace, key_enter}, "hell", key_enter},
        {"backspace at the last place blanks it", "abcde", 5, {key_end, key_backspace, key_enter}, "abcd", key_enter},
        {"left stops at the start", "abc", 10, {key_left, key_left, 'x', key_enter}, "xbc", key_enter},
        {"left then type", "abc", 10, {key_end, key_left, 'x', key_enter}, "abx", key_enter},
        {"delete", "hello", 10, {key_home, key_del, key_enter}, "ello", key_enter},
        {"ctrl-end clears to the end", "hello world", 12, {key_right, key_right, key_ctrl_end, key_enter}, "he", key_enter},
        {"typing stops at the length", "", 3, {'a', 'b', 'c', 'd', 'e', key_enter}, "abe", key_enter},
        {"esc ends with 27", "hello", 10, {key_right, 'x', key_esc}, "hxllo", key_esc},
        {"ctrl-left ends editing", "hello", 10, {key_ctrl_left}, "hello", key_ctrl_left},
        {"f1 ends editing", "abc", 10, {key_f1}, "abc", key_f1},
        {"tab ends editing", "abc", 10, {key_tab}, "abc", key_tab},
    };
    // Every case must use up exactly its own keys, otherwise the leftovers would be read by the
    // next case; keys_left catches that.
    for (const EditCase& k : cases) {
        // Zero-filled and larger than any length used, so the preset copy and every edit stay
        // terminated inside the array.
        char buf[40] = {};
        std::strcpy(buf, k.start);
        type(k.keys);
        // The last argument is the number of visible columns; here it equals the length, so the
        // whole field is shown. In the overflow case (length 3, keys a b c d e), typing stays on
        // the last place, so "abc" becomes "abe".
        EXPECT_EQ(edit_field(5, 10, buf, k.length, 0x70, k.length), k.ending) << k.name;
        EXPECT_STREQ(buf, k.result) << k.name;
        EXPECT_FALSE(test::keys_left()) << k.name;
    }
}

TEST_F(Editors, FieldEditorShowsTheVisiblePartAndNormalises) {
    char buf[21] = "a\tb";
    // The hook lambda captures nothing, so what it sees is passed back through statics.
    static std::string shown;
    static int cr, cc;
    type({key_end, 'c', 'd', 'e', 'f', 'g'});
    ui().input.time_slice = [] {
        ui().input.time_slice = nullptr;
        shown = row_text(3, 10, 14);
        cursor_get(&cr, &cc);
        test::press_key(key_enter);
    };
    // Length 20 but only 4 columns wide, so the field must scroll to keep the cursor visible.
    EXPECT_EQ(edit_field(3, 10, buf, 20, 0x70, 4), key_enter);
    EXPECT_STREQ(buf, "a bcdefg");  // the tab became a blank
    // Position 8 (after "g") visible in 4 columns: "efg " with the cursor last.
    EXPECT_EQ(shown, "efg  ");
    // Row and column packed as row*100+col: row 3, column 10 plus offset 3, the fourth of the four
    // visible cells.
    EXPECT_EQ(cr * 100 + cc, 300 + 10 + 3);
    // Only the four field columns, 10 to 13, carry the field attribute.
    EXPECT_TRUE(test::attrs_are(3, 10, 13, 0x70));
}

// Unlike edit_field, the length here includes the terminator: length 4 holds three characters, and
// "abcde" with length 6 leaves no room to insert.
TEST_F(Editors, LineEditorKeySequences) {
    const EditCase cases[] = {
        {"typing into an empty line", "", 10, {'a', 'b', 'c', key_enter}, "abc", key_enter},
        {"overwrite at home", "hello", 10, {key_home, 'x', key_enter}, "xello", key_enter},
        {"insert at home", "hello", 10, {key_home, key_ins, 'x', key_enter}, "xhello", key_enter},
        {"insert refused when full", "abcde", 6, {key_home, key_ins, 'x', key_enter}, "abcde", key_enter},
        {"overwrite stops at length - 1", "", 4, {'a', 'b', 'c', 'd', 'e', key_enter}, "abc", key_enter},
        {"backspace deletes before the cursor", "hello", 10, {key_backspace, key_enter}, "hell", key_enter},
        {"delete at the cursor", "hello", 10, {key_home, key_del, key_enter}, "ello", key_enter},
        {"right moves inside the text", "hello", 10, {key_home, key_right, key_right, 'x', key_enter}, "hexlo", key_enter},
        {"right stops at the end", "ab", 10, {key_right, key_right, 'c', key_enter}, "abc", key_enter},
        {"ctrl-end clears the rest", "hello", 10, {key_home, key_right, key_ctrl_end, key_enter}, "h", key_enter},
        {"esc", "hello", 10, {key_end, 'x', key_esc}, "hellox", key_esc},
        // A preset value: the first character replaces it, an editing key first keeps it.
        {"typing over a preset", "C:\\DEMO\\*.*", 20, {'a', '.', 't', key_enter}, "a.t", key_enter},
        {"first key replaces, later ones edit", "hello", 10, {'x', 'y', key_backspace, 'z', key_enter}, "xz", key_enter},
        {"end then typing appends", "hello", 10, {key_end, 'x', key_enter}, "hellox", key_enter},
        {"left then typing overwrites", "hello", 10, {key_left, 'x', key_enter}, "hellx", key_enter},
        {"insert mode first keeps the preset", "hello", 10, {key_ins, 'x', key_enter}, "hellox", key_enter},
        {"enter alone keeps the preset", "hello", 10, {key_enter}, "hello", key_enter},
        {"another key ends", "hello", 10, {key_ctrl_right}, "hello", key_ctrl_right},
        {"single-key mode ends after one key", "", 1, {'y'}, "y", key_enter},
        {"single-key mode keeps its preset on Enter", "Y", 1, {key_enter}, "Y", key_enter},
    };
    for (const EditCase& k : cases) {
        char buf[40] = {};
        std::strcpy(buf, k.start);
        type(k.keys);
        // Row 10, column 0, width 0, and attribute 0x1F for prompt and field alike.
        EXPECT_EQ(edit_line(10, 0, 0, "Name: ", buf, k.length, 0x1F), k.ending) << k.name;
        EXPECT_STREQ(buf, k.result) << k.name;
        EXPECT_FALSE(test::keys_left()) << k.name;
    }
}

// The cursor is placed at (20,7) and hidden before editing, to show that the editor puts it back
// there afterwards.
TEST_F(Editors, LineEditorDrawsPromptAndFieldAndPutsTheCursorBack) {
    char buf[10] = "abc";
    cursor_put(20, 7);
    cursor_hide();
    static std::string shown;
    ui().input.time_slice = [] {
        ui().input.time_slice = nullptr;
        shown = row_text(10, 5, 25);
        test::press_key(key_enter);
    };
    EXPECT_EQ(edit_line(10, 5, 0, "Name: ", buf, 10, 0x1F), key_enter);
    // Width 0: prompt length + length = 16 columns, the field behind the prompt.
    EXPECT_EQ(shown, "Name: abc            ");
    EXPECT_TRUE(test::attrs_are(10, 5, 20, 0x1F));
    // Column 21, just past prompt plus field, keeps the attribute left by the screen reset.
    EXPECT_EQ(test::attr_at(10, 21), 0x07);
    int r, c;
    EXPECT_EQ(cursor_get(&r, &c), 1);
    EXPECT_EQ(r * 100 + c, 2007);
}

// edit_at_cursor as the row makes the prompt start at the current cursor position (12,4) rather
// than at a given row and column.
TEST_F(Editors, LineEditorAtTheCursorFollowsThePrompt) {
    char buf[6] = "";
    cursor_put(12, 4);
    test::press_text("ab");
    test::press_key(key_enter);
    EXPECT_EQ(edit_line(edit_at_cursor, 0, 0, "File? ", buf, 6, 0x07), key_enter);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(row_text(12, 4, 18), "File? ab       ");
}

// With the screen globals back to their defaults, edit_line returns 0 at once: the typed 'x' stays
// queued and the buffer is untouched.
TEST_F(Editors, LineEditorBeforeTheScreenIsKnownDoesNothing) {
    ui().screen = screen_globals{};
    char buf[4] = "ab";
    test::press_char('x');
    EXPECT_EQ(edit_line(1, 1, 0, "", buf, 4, 0x07), 0);
    EXPECT_TRUE(test::keys_left());
    EXPECT_STREQ(buf, "ab");
}

// With ascii_only, byte 0xE1 is not taken as text. It ends editing and is returned as the ending
// key. The preset "x\xE1y" has already been replaced by the first typed 'a'.
TEST_F(Editors, ConfigurationProgramVariantTakesAsciiOnly) {
    static std::vector<int> keys;
    keys = {'a', 0xE1, 'b'};
    ui().editors.ascii_only = true;
    // Pops keys from the front of the static vector, so each editor reads them in list order.
    ui().editors.key_source = [] {
        int k = keys.front();
        keys.erase(keys.begin());
        return k;
    };
    char buf[11] = "x\xE1y";
    EXPECT_EQ(edit_field(2, 2, buf, 10, 0x07, 10), 0xE1);  // not a character here: ends editing
    EXPECT_STREQ(buf, "a");
    char line[11] = "";
    keys = {'q', 0xE1};
    EXPECT_EQ(edit_line(4, 0, 0, "> ", line, 10, 0x07), 0xE1);
    EXPECT_STREQ(line, "q");
}

}  // namespace
}  // namespace velm
