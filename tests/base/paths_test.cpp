/*
 * Checks the path helpers against the emulated DOS layer, in which drive letters map onto
 * temporary host folders, and the current drive and each drive's current directory are kept by the
 * dos_ calls. The Paths fixture gives every test a C: and a D: of its own, leaving C: current. The
 * tests work on drive switches, scoped restoring of the current place, filling drive-relative
 * names, directory and file checks, and a PATH search. The string-only helpers and the BIOS key
 * flush need no drives.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/platform_seam.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::temp_dir;
using test::write_file;

// D: is a fresh folder holding ARC\OLD, a file and a hidden file; C: is an
// empty folder of its own.
class Paths : public ::testing::Test {
protected:
    // dos_reset first drops mappings and current directories left by another test; drives are
    // numbered from A as 0, so 2 is C: and 3 is D:. Host names are lower-case while the tests use
    // upper-case DOS names, so lookups through the mapping ignore case.
    void SetUp() override {
        dos_reset();
        dos_map_drive(2, c_.path().string());
        fs::create_directories(dir_ / "arc" / "old");
        write_file(dir_ / "readme.txt", "x");
        write_file(dir_ / "arc" / "a.zip", "PK");
        dos_map_drive(3, dir_.path().string());
        int h = -1;
        // The hidden file is made through the DOS layer so its hidden attribute can be set there.
        ASSERT_EQ(dos_create("D:\\SECRET.SYS", 0, &h), 0);
        dos_close(h);
        ASSERT_EQ(dos_set_attributes("D:\\SECRET.SYS", dos_attr_hidden), 0);
    }
    void TearDown() override { dos_reset(); }
    // Drive 0 means the current drive; the directory comes back without drive or leading
    // backslash, and a root reads as an empty string.
    static std::string cwd(int drive = 0) {
        std::string d;
        dos_get_current_dir(drive, &d);
        return d;
    }
    temp_dir dir_;
    temp_dir c_;
};

// A drive letter in the path also makes that drive current; a failed change leaves both the drive
// and its directory as they were.
TEST_F(Paths, ChangeDirDropsTheTrailingBackslashAndSwitchesDrive) {
    ASSERT_EQ(dos_get_current_drive(), 2);
    EXPECT_EQ(change_dir("D:\\ARC\\OLD\\"), 0);
    EXPECT_EQ(dos_get_current_drive(), 3);
    EXPECT_EQ(cwd(), "ARC\\OLD");
    EXPECT_EQ(change_dir(".."), 0);
    EXPECT_EQ(cwd(), "ARC");
    EXPECT_EQ(change_dir("\\"), 0);  // a root keeps its backslash
    EXPECT_EQ(cwd(), "");
    EXPECT_EQ(change_dir("D:\\ARC\\"), 0);
    EXPECT_EQ(change_dir("D:\\"), 0);
    EXPECT_EQ(cwd(), "");
    EXPECT_EQ(change_dir("D:\\NOPE"), dos_path_not_found);
    EXPECT_EQ(dos_get_current_drive(), 3);
    EXPECT_EQ(cwd(), "");
}

// keep_current_dir puts back the drive and its directory when the block ends, even after moving on
// D: and then to a third drive E: (4).
TEST_F(Paths, KeepCurrentDirComesBackToTheDriveAndDirectory) {
    temp_dir other;
    fs::create_directories(other / "deep" / "er");
    dos_map_drive(4, other.path().string());
    ASSERT_EQ(change_dir("D:\\ARC\\OLD"), 0);
    {
        keep_current_dir back;
        ASSERT_EQ(change_dir("D:\\ARC"), 0);
        ASSERT_EQ(change_dir("E:\\DEEP\\ER"), 0);
        ASSERT_EQ(dos_get_current_drive(), 4);
    }
    EXPECT_EQ(dos_get_current_drive(), 3);
    EXPECT_EQ(cwd(), "ARC\\OLD");
}

// Only D:'s directory changes here; C: stays current, so each case is resolved by the drive its
// name gives.
TEST_F(Paths, FullPathFillsInTheDrivesCurrentDirectory) {
    ASSERT_EQ(dos_change_dir("D:\\ARC"), 0);  // current directory of D:, drive C: stays current
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"d:a.zip", "D:\\ARC\\A.ZIP"},
        {"D:", "D:\\ARC\\"},
        {"D:\\x.zip", "D:\\x.zip"},  // already full: unchanged
        {"rel\\x.zip", "rel\\x.zip"},
        {"c:file", "C:\\FILE"},      // C: at its root: no doubled backslash
    };
    for (const auto& c : cases) {
        char p[81];
        std::snprintf(p, sizeof p, "%s", c.in);
        full_path(p);
        EXPECT_STREQ(p, c.out) << c.in;
    }
    // "D:\ARC\A.ZIP" needs 13 bytes and small has 8, so full_path leaves the text untouched rather
    // than cut it.
    char small[8] = "d:a.zip";
    full_path(small);  // would not fit: left as it was
    EXPECT_STREQ(small, "d:a.zip");
}

TEST_F(Paths, DirSlashOnlyForPlainDirectoryPaths) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"D:\\ARC", "D:\\ARC\\"},     {"D:\\ARC\\", "D:\\ARC\\"}, {"D:\\A.ZIP", "D:\\A.ZIP"},
        {"D:\\ARC\\*", "D:\\ARC\\*"}, {"D:\\A?", "D:\\A?"},        {"ARC", "ARC"},
    };
    for (const auto& c : cases) {
        char p[81];
        std::snprintf(p, sizeof p, "%s", c.in);
        path_dir_slash(p);
        EXPECT_STREQ(p, c.out) << c.in;
    }
}

// The current place is set to D:\ARC so the relative names below resolve there.
TEST_F(Paths, ExistenceTests) {
    ASSERT_EQ(dos_change_dir("D:\\ARC"), 0);
    dos_set_current_drive(3);
    EXPECT_EQ(dir_usable("D:\\ARC\\OLD"), 1);
    EXPECT_EQ(dir_usable("D:\\NOPE"), 0);
    EXPECT_EQ(dir_usable("D:\\README.TXT"), 0);
    EXPECT_EQ(cwd(), "ARC") << "dir_usable goes back where it was";
    EXPECT_EQ(dos_get_current_drive(), 3);

    EXPECT_EQ(is_directory("D:\\ARC"), 1);
    EXPECT_EQ(is_directory("OLD"), 1);
    EXPECT_EQ(is_directory("Q:\\"), 1);  // a root counts without asking the drive
    EXPECT_EQ(is_directory("D:\\README.TXT"), 0);
    EXPECT_EQ(is_directory("D:\\NOPE"), 0);

    EXPECT_EQ(file_exists("D:\\README.TXT"), 1);
    EXPECT_EQ(file_exists("a.zip"), 1);
    EXPECT_EQ(file_exists("D:\\SECRET.SYS"), 1);  // hidden files count
    EXPECT_EQ(file_exists("D:\\ARC"), 0);
    EXPECT_EQ(file_exists("D:\\NOPE.TXT"), 0);
}

// The PATH entries carry spaces that must be trimmed, and C:\NOWHERE matches nothing; D:\ARC\OLD
// wins because it comes before D:\ARC in PATH.
TEST_F(Paths, SearchLooksHereFirstThenAlongPath) {
    write_file(dir_ / "arc" / "old" / "tool.exe", "MZ");
    write_file(dir_ / "arc" / "tool.exe", "MZ");
    dos_putenv("PATH=C:\\NOWHERE; D:\\ARC\\OLD ;D:\\ARC");
    char out[81];
    EXPECT_EQ(search_path("tool.exe", out, sizeof out), 1);
    EXPECT_STREQ(out, "D:\\ARC\\OLD\\tool.exe");

    dos_set_current_drive(3);
    ASSERT_EQ(dos_change_dir("D:\\ARC"), 0);
    EXPECT_EQ(search_path("tool.exe", out, sizeof out), 1);
    EXPECT_STREQ(out, "D:\\ARC\\tool.exe");

    // A name with a drive or a directory is made full as it stands (the
    // program field of Alt-Y takes such names).
    ASSERT_EQ(dos_change_dir("C:\\"), 0);
    // D: stays the current drive, since only C:'s directory changed, and D:'s directory is still
    // ARC: "\ARC\tool.exe" takes drive D:, "d:old\tool.exe" takes D:'s ARC and keeps "old" as
    // typed.
    for (auto [name, full] : {std::pair{"D:\\ARC\\OLD\\tool.exe", "D:\\ARC\\OLD\\tool.exe"},
                              std::pair{"\\ARC\\tool.exe", "D:\\ARC\\tool.exe"},
                              std::pair{"OLD\\tool.exe", "D:\\ARC\\OLD\\tool.exe"},
                              std::pair{"d:old\\tool.exe", "D:\\ARC\\old\\tool.exe"}}) {
        EXPECT_EQ(search_path(name, out, sizeof out), 1) << name;
        EXPECT_STREQ(out, full) << name;
    }
    // On failure, whether nothing is found or the result does not fit in 8 bytes, the output is
    // left as an empty string.
    EXPECT_EQ(search_path("none.exe", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    char tiny[8];
    EXPECT_EQ(search_path("tool.exe", tiny, sizeof tiny), 0);  // does not fit
    EXPECT_STREQ(tiny, "");
}

// A path ending in a forward slash still gets a backslash, and an empty path becomes a lone
// backslash.
TEST(AddSlash, EndsEveryPathInOneBackslash) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\DIR", "C:\\DIR\\"}, {"C:\\DIR\\", "C:\\DIR\\"}, {"C:\\", "C:\\"},
        {"C:", "C:\\"},             {"", "\\"},                    {"DIR/", "DIR/\\"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        path_add_slash(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

// Works on any text, so a whole command line has each of its doubled separators collapsed.
TEST(CollapseBackslashes, EveryRunBecomesOne) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\DIR\\\\NAME.ZIP", "C:\\DIR\\NAME.ZIP"},
        {"\\\\\\A\\\\B\\\\", "\\A\\B\\"},
        {"PKZIP -a C:\\\\W\\\\ @C:\\L", "PKZIP -a C:\\W\\ @C:\\L"},
        {"", ""},
        {"NOSLASH", "NOSLASH"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        collapse_backslashes(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

// platform_reset empties the emulated keyboard first, so exactly the two queued keys must be
// drained.
TEST(FlushBiosKeys, EmptiesTheBiosKeyboardBuffer) {
    ASSERT_EQ(platform_reset(), 0);
    keyboard_push(0x1E61);  // a
    keyboard_push(0x011B);  // Esc
    ASSERT_TRUE(keyboard_pending());
    platform_seam::flush_bios_keys();
    EXPECT_FALSE(keyboard_pending());
}

}  // namespace
}  // namespace velm
