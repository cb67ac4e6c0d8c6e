/*
 * Tests check_drive and the critical-error texts it shows. check_drive probes the drive letter at
 * the front of a path. For a drive that is not ready it shows a two-line error box, waits for a
 * key and returns 1. Afterwards the screen is as it was and the critical-error hook is removed
 * again. The fixture fills the screen with a pattern and snapshots it, so each test can show that
 * the screen was restored.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dos.h"
#include "tests/support/test_support.h"
#include "tui/boxes.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui_fixture.h"

namespace velm {
namespace {

using test::row_text;

class DriveProbe : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_screen();
        dos_reset();
        test::fill_pattern();
        before = test::snapshot();
    }
    std::vector<std::uint8_t> before;
    // Static so keep_box, a plain function handed to test::script, can store the box text.
    static inline std::string line1, line2;
    // Rows 1 and 2, columns 1 to 78, are where the error box's two text lines are read from.
    static void keep_box() {
        line1 = row_text(1, 1, 78);
        line2 = row_text(2, 1, 78);
    }
    // Strips leading and trailing blanks; a row of blanks only gives "".
    static std::string trim(const std::string& s) {
        std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
        return a == std::string::npos ? "" : s.substr(a, b - a + 1);
    }
};

TEST_F(DriveProbe, NotReadyDriveIsReportedAndTheCallFails) {
    dos_map_floppy(0, "");  // drive A: with no diskette
    line1 = line2 = "";
    // Runs keep_box while the box waits for input, then answers with Enter.
    test::script({}, keep_box, {key_enter});
    EXPECT_EQ(check_drive("a:\\"), 1);
    EXPECT_EQ(trim(line1), "Critical Error=2 on drive A: Function cancelled.");
    EXPECT_EQ(trim(line2), "Drive Not Ready");
    EXPECT_EQ(test::snapshot(), before);
    EXPECT_EQ(dos_get_critical_hook().handler, nullptr);  // the hook is gone again
    EXPECT_EQ(ui().input.crit.occurred, 0);

    test::script({}, keep_box, {key_enter});
    // The letter is reported in upper case even with no mapping at all.
    EXPECT_EQ(check_drive("Q:\\DATA\\X.ZIP"), 1);  // a letter with no mapping at all
    EXPECT_EQ(trim(line1), "Critical Error=2 on drive Q: Function cancelled.");
}

TEST_F(DriveProbe, RetryAfterTheDiskIsIn) {
    VELM_REQUIRE_PROGRAM("mkfs.fat");
    velm::test::temp_dir dir;
    std::string image = (dir / "a.img").string();
    std::string out;
    // Creates a 1440 KB FAT image to serve as the inserted diskette.
    ASSERT_EQ(velm::test::run({"mkfs.fat", "-C", image, "1440"}, {}, &out), 0) << out;
    dos_map_floppy(0, "");
    test::script({}, keep_box, {key_enter});
    EXPECT_EQ(check_drive("A:"), 1);  // empty drive
    dos_map_floppy(0, image);          // the user puts the diskette in and tries again
    EXPECT_EQ(check_drive("A:"), 0);
    EXPECT_EQ(test::snapshot(), before);
}

// Paths without a drive letter, a digit before the colon, and an empty path all return 0 without
// drawing anything.
TEST_F(DriveProbe, ReadyDrivesAndOtherPathsShowNothing) {
    EXPECT_EQ(check_drive("C:\\"), 0);
    EXPECT_EQ(check_drive("\\TEMP"), 0);
    EXPECT_EQ(check_drive("1:\\"), 0);
    EXPECT_EQ(check_drive(""), 0);
    EXPECT_EQ(test::snapshot(), before);
}

TEST_F(DriveProbe, FirstLineForDisksAndDevices) {
    critical_error_record disk{};
    disk.error_code = 0;
    disk.ax = 0x1A01;
    disk.drive = 'B';
    critical_error_record device{};
    device.error_code = 9;
    device.ax = 0x8000;
    // Device records name the device by the eight bytes at header offset 10, blank-padded as shown
    // in the expected line.
    std::memcpy(device.header + 10, "LPT1    ", 8);
    char line[100];
    critical_error_line(line, sizeof line, disk);
    EXPECT_STREQ(line, "Critical Error=0 on drive B: Function cancelled.");
    critical_error_line(line, sizeof line, device);
    EXPECT_STREQ(line, "Critical Error=9 on device LPT1    , Function cancelled.");
    EXPECT_STREQ(critical_error_text(9), "Printer Out Of Paper");
    EXPECT_STREQ(critical_error_text(12), "General Failure");
}

}  // namespace
}  // namespace velm
