/*
 * Drives the error, info and program-error boxes, the yes/no and choice prompts, and a pick list
 * over a patterned screen. Each test checks the text and attributes shown while the box waits for
 * a key, then checks that the screen matches the snapshot taken before the box. A callback given
 * to on_first_wait copies rows into seen while the box waits, and the listed keys then answer it.
 * Frame widths are checked by summing their pieces: each full-width row must total 80 cells,
 * counting its two end characters. The speech-friendly tests switch the sfi flag and compare video
 * write counts and cursor visibility.
 */
#include <gtest/gtest.h>

#include "platform/video.h"
#include "tui/boxes.h"
#include "tui/picklist.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "tui_fixture.h"

namespace velm {
namespace {

using test::attr_at;
using test::row_text;

class Boxes : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_screen();
        test::fill_pattern();
        // The snapshot is taken after the pattern is filled, so it is the screen every box must
        // leave behind once dismissed.
        before = test::snapshot();
    }
    std::vector<std::uint8_t> before;
    std::vector<std::string> seen;  // rows as shown while the box waited
    // Both bounds are inclusive, so keep_rows(0, 3) adds four entries.
    void keep_rows(int from, int to) {
        for (int r = from; r <= to; ++r) seen.push_back(row_text(r));
    }
};

std::string rep(char c, int n) { return std::string(std::size_t(n), c); }
// Pads s to width w and puts the odd blank on the right: "Disk full" in 78 gives pad 69, with 34
// blanks before and 35 after.
std::string centred(const std::string& s, int w) {
    int pad = w - int(s.size());
    return rep(' ', pad / 2) + s + rep(' ', pad - pad / 2);
}

TEST_F(Boxes, ErrorBoxShowsBothLinesCentredAndRestoresTheTopRows) {
    int attrs = -1;
    test::on_first_wait(
        [&] {
            keep_rows(0, 3);
            // Both framed text rows must carry 0x4F across all 80 columns. If they don't, the
            // attribute at (1,5) is recorded so the failure shows what was drawn.
            attrs = test::attrs_are(1, 0, 79, 0x4F) && test::attrs_are(3, 0, 79, 0x4F) ? 0x4F : attr_at(1, 5);
        },
        {'x'});
    // The cursor is made visible first, so the last check shows it is visible again after the box.
    cursor_show(cursor_underline);
    EXPECT_EQ(error_box("Disk full", "while writing"), 0);
    ASSERT_EQ(seen.size(), 4u);
    // The title row sums to 80 cells: 31 fill, 15 for the title, 32 fill and the two corners.
    EXPECT_EQ(seen[0], "\xD5" + rep('\xCD', 31) + "[ERROR MESSAGE]" + rep('\xCD', 32) + "\xB8");
    EXPECT_EQ(seen[1], "\xB3" + centred("Disk full", 78) + "\xB3");
    EXPECT_EQ(seen[2], "\xB3" + centred("while writing", 78) + "\xB3");
    // 25 fill, 27 for the label and 26 fill, plus the corners, again make 80.
    EXPECT_EQ(seen[3], "\xD4" + rep('\xCD', 25) + "[Press any key to continue]" + rep('\xCD', 26) + "\xBE");
    EXPECT_EQ(attrs, 0x4F);
    EXPECT_EQ(test::snapshot(), before);
    int r, c;
    EXPECT_EQ(cursor_get(&r, &c), 0);  // the cursor is shown again
}

TEST_F(Boxes, ErrorBoxCutsALongLineTo78) {
    std::string longer(90, 'L');
    // Only text row 1 is kept, so seen[0] holds it.
    test::on_first_wait([&] { keep_rows(1, 1); }, {'x'});
    error_box(longer.c_str(), "");
    EXPECT_EQ(seen[0], "\xB3" + rep('L', 78) + "\xB3");
}

TEST_F(Boxes, InfoBoxReturnsTheKeyOrTimesOut) {
    // The hattr2 set here is expected on the interior of the second text row, columns 1 to 78.
    ui().screen.colours.hattr2 = 0x3E;
    test::on_first_wait(
        [&] {
            keep_rows(0, 3);
            EXPECT_TRUE(test::attrs_are(2, 1, 78, 0x3E));
        },
        {'q'});
    EXPECT_EQ(info_box("Archive tested", "no errors", "Esc=Quit", 0), 'q');
    EXPECT_EQ(seen[0], "\xD5" + rep('\xCD', 28) + "[INFO/WARNING MESSAGE]" + rep('\xCD', 28) + "\xB8");
    EXPECT_EQ(seen[3], "\xD4" + rep('\xCD', 34) + "[Esc=Quit]" + rep('\xCD', 34) + "\xBE");
    EXPECT_EQ(test::snapshot(), before);

    // A key queued before a timed box stays unread, which keys_left confirms.
    test::press_char('z');  // a timed box reads no key
    EXPECT_EQ(info_box("a", "b", nullptr, 1), 0);
    EXPECT_TRUE(test::keys_left());
    EXPECT_EQ(test::snapshot(), before);
}

TEST_F(Boxes, ProgramErrorBox) {
    ui().boxes.start_error = 2;
    test::on_first_wait([&] { keep_rows(0, 4); }, {'x'});
    EXPECT_EQ(program_error_box(-1, "PKUNZIP.EXE"), -1);
    // This frame is 62 columns wide: 22 + 15 + 23 cells plus two corners. So row 0 from column 62
    // on must still show the pattern.
    EXPECT_EQ(seen[0], "\xD5" + rep('\xCD', 22) + "[ERROR MESSAGE]" + rep('\xCD', 23) + "\xB8" + row_text(0, 62, 79));
    EXPECT_EQ(seen[1].substr(0, 18), "\xB3 ERROR CODE=-1   ");
    EXPECT_EQ(seen[2].substr(0, 47), "\xB3 Program PKUNZIP.EXE No such file or directory");
    EXPECT_EQ(seen[3].substr(0, 62),
              "\xD4" + rep('\xCD', 16) + "[Press any key to continue]" + rep('\xCD', 17) + "\xBE");
    EXPECT_EQ(test::snapshot(), before);

    seen.clear();
    test::on_first_wait([&] { keep_rows(1, 2); }, {'x'});
    // A positive code is returned unchanged, and the second text row stays blank.
    EXPECT_EQ(program_error_box(3, "ARJ.EXE"), 3);
    EXPECT_EQ(seen[1].substr(0, 62), "\xB3" + rep(' ', 60) + "\xB3");  // no program line for an exit code

    ui().boxes.archive_type = 'L';  // LHA's exit code 1 is only a warning
    auto now = test::snapshot();
    // The call returns 0 instead of the code and leaves the screen exactly as the snapshot just
    // before it.
    EXPECT_EQ(program_error_box(1, "LHA.EXE"), 0);
    EXPECT_EQ(test::snapshot(), now);
    EXPECT_FALSE(test::keys_left());
}

TEST_F(Boxes, AskYesNoTakesOnlyItsAnswers) {
    struct Case {
        std::string keys;
        int result;
    } cases[] = {{"xn", 1}, {"N", 1}, {"ay", 0}, {"Y", 0}, {"q\x1B", key_esc}};
    for (const Case& k : cases) {
        cursor_put(20, 3);
        cursor_hide();
        test::press_text(k.keys);
        EXPECT_EQ(ask_yes_no(10, 40), k.result) << k.keys;
        int r, c;
        // In these tests cursor_get returns 1 for a hidden cursor and 0 for a visible one.
        EXPECT_EQ(cursor_get(&r, &c), 1);  // hidden again
        // The position is packed as row*100+column, so 2003 is the row 20, column 3 set before the
        // call.
        EXPECT_EQ(r * 100 + c, 2003);
        EXPECT_FALSE(test::keys_left());
    }
}

TEST_F(Boxes, AskChoiceDrawsItsWindowAndTakesAllowedKeys) {
    ui().screen.colours.hattr = 0x1F;
    int cr = 0, cc = 0;
    test::on_first_wait(
        [&] {
            keep_rows(5, 8);
            EXPECT_EQ(cursor_get(&cr, &cc), 0);
        },
        {'x', key_enter});
    // 'x' is not in the allowed set and is skipped; Enter then takes the default N.
    EXPECT_EQ(ask_choice("OVERWRITE", "Overwrite existing files? ", "YN\x1B", 'N'), 'N');
    // Box (5,1)-(7,76) with a shadow; the prompt at (6,2) and the default after it.
    EXPECT_EQ(seen[0].substr(1, 76), "\xD5" + rep('\xCD', 31) + "[OVERWRITE]" + rep('\xCD', 32) + "\xB8");
    // The 26-character prompt fills columns 2 to 27, so the default sits at column 28, where the
    // cursor is checked next.
    EXPECT_EQ(seen[1].substr(1, 30), "\xB3Overwrite existing files? N  ");
    EXPECT_EQ(cr * 100 + cc, 6 * 100 + 28);
    EXPECT_EQ(test::snapshot(), before);

    struct Case {
        std::string keys;
        int result;
    } cases[] = {{"y", 'Y'}, {"\x1B", key_esc}, {"zn", 'N'}};
    for (const Case& k : cases) {
        test::press_text(k.keys);
        EXPECT_EQ(ask_choice("Q", "P", "YN\x1B", 0), k.result) << k.keys;
    }
    test::press_char('7');  // no allowed keys: any key answers
    EXPECT_EQ(ask_choice("Q", "P", "", 0), '7');
    EXPECT_EQ(test::snapshot(), before);
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// For a screen reader the boxes go through the BIOS (which it follows) and
// the cursor stays visible; the configured output comes back afterwards.
TEST(SpeechFriendly, BoxesDrawThroughTheBiosAndKeepTheCursor) {
    test::reset_screen();
    ui().screen.sfi = true;
    std::uint32_t writes = 0;
    int hidden = -1;
    test::on_first_wait(
        [&] {
            // The write count and cursor visibility are read while the box is waiting.
            writes = video().writes;
            int r, c;
            hidden = cursor_get(&r, &c);
        },
        {'x'});
    std::uint32_t at_start = video().writes;
    error_box("one", "two");
    // 300 is just under the 320 cells of four 80-column rows.
    EXPECT_GT(writes, at_start + 300);  // the four rows, cell by cell
    EXPECT_EQ(hidden, 0);
    // bios_output is back to 0 once the box has closed.
    EXPECT_EQ(ui().screen.st.bios_output, 0);

    ui().screen.sfi = false;
    test::on_first_wait([&] { writes = video().writes; }, {'x'});
    at_start = video().writes;
    error_box("one", "two");
    EXPECT_LT(writes, at_start + 10);  // straight into video memory
}

TEST(SpeechFriendly, PickListPutsTheCursorOnTheBar) {
    test::reset_screen();
    ui().screen.sfi = true;
    pick_item items[] = {{0, "one"}, {0, "two"}, {0, nullptr}};
    // These are static so the captureless callback given to script can write them.
    static int row, col;
    test::script({key_down}, [] { cursor_get(&row, &col); }, {key_enter});
    // The list ends at the entry with null text. One down press then Enter picks index 1.
    EXPECT_EQ(pick_list(0x1F, 0x70, items, nullptr, nullptr, 30, 0), 1);
    EXPECT_EQ(row * 100 + col, 4 * 100 + 30);  // second item of a box from row 2
}

}  // namespace
}  // namespace velm
