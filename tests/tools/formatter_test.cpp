// The floppy formatter on image files: what it writes is checked with
// fsck.fat and mtools, its failures through the disk BIOS's own answers, and
// the dialog on the headless screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/bytes.h"
#include "platform/disk_bios.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "tests/support/test_support.h"
#include "tools/formatter.h"
#include "tui/keys.h"
#include "tui/ui_state.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

// Drive A: on an image in a fresh folder, the screen ready for the
// progress line.
struct floppy {
    test::temp_dir dir;
    std::string image;
    std::vector<std::uint8_t> work = std::vector<std::uint8_t>(format_buffer_size);

    explicit floppy(int type = floppy_1440k) {
        test::reset_screen();
        dos_reset();
        formatter_reset();
        image = (dir / "a.img").string();
        dos_map_floppy(0, image);
        disk_bios_set_drive_type(0, static_cast<std::uint8_t>(type));
        test::write_file(dir / "mtoolsrc", "drive a: file=\"" + image + "\"\nmtools_skip_check=0\n");
    }
    ~floppy() {
        formatter_reset();
        dos_reset();
    }
    int format(int type, int capacity, int verify = 1) { return format_disk(0, type, capacity, verify, work.data()); }
    // An mtools program on the image, through its own configuration file.
    int mtools(std::vector<std::string> argv, std::string* out) const {
        argv.insert(argv.begin(), "MTOOLSRC=" + (dir / "mtoolsrc").string());
        argv.insert(argv.begin(), "env");
        return test::run(argv, dir.path(), out);
    }
    std::string bytes() const { return test::read_file(image); }
    // 12-bit FAT entry n of the first FAT.
    unsigned fat_entry(int n) const {
        std::string b = bytes();
        unsigned v = get_u16le(b.data() + 512 + n * 3 / 2);
        return (n & 1) ? v >> 4 : v & 0xFFF;
    }
    std::string label() const {
        std::string l;
        EXPECT_EQ(dos_get_volume_label(1, &l), 0);
        return l;
    }
};

// fsck.fat takes bytes 43-53 of every FAT12 boot sector for a label, even
// without the extended boot record (29h at byte 38) that later DOS versions
// write; ours is the older layout, with boot code there. Its notices about
// that label are allowed; anything else it finds, or would change, is not.
::testing::AssertionResult fsck_clean(const std::string& image) {
    std::string out;
    int rc = test::run({"fsck.fat", "-n", image}, {}, &out);
    if (rc != 0 && rc != 1) return ::testing::AssertionFailure() << "fsck.fat ended with " << rc << "\n" << out;
    std::size_t from = 0;
    bool summary = false;
    while (from < out.size()) {
        std::size_t nl = out.find('\n', from);
        std::string line = out.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        from = nl == std::string::npos ? out.size() : nl + 1;
        auto starts = [&line](const char* p) { return line.rfind(p, 0) == 0; };
        bool label_notice = line == "Label '' stored in boot sector is not valid." ||
                            line == "  Auto-removing label from boot sector." ||
                            (starts("Volume label '") &&
                             line.find("' stored in root directory and label '' stored in boot sector and different.") !=
                                 std::string::npos) ||
                            line == "  Auto-copying volume label from root directory to boot sector.";
        if (starts(image.c_str()) && line.find(" files, ") != std::string::npos) summary = true;
        else if (!(line.empty() || starts("fsck.fat ") || label_notice || line == "Leaving filesystem unchanged."))
            return ::testing::AssertionFailure() << "fsck.fat: " << line << "\n" << out;
    }
    if (!summary) return ::testing::AssertionFailure() << "no summary from fsck.fat\n" << out;
    return ::testing::AssertionSuccess();
}

struct size_case {
    int type, capacity;
    std::uintmax_t image_bytes;
    int total_sectors, per_cluster, root_entries, per_fat, per_track;
    std::uint8_t media;
    unsigned long free_bytes;
};

void PrintTo(const size_case& c, std::ostream* os) { *os << c.capacity << " KB"; }

class FormatSizes : public ::testing::TestWithParam<size_case> {};

// Each capacity in its own drive: an empty FAT12 disk that fsck.fat finds
// clean and mtools reads, with our boot sector and a label put on through DOS.
TEST_P(FormatSizes, GivesACleanFileSystemThatMtoolsReads) {
    VELM_REQUIRE_PROGRAM("fsck.fat");
    VELM_REQUIRE_PROGRAM("mdir");
    VELM_REQUIRE_PROGRAM("mlabel");
    const size_case& c = GetParam();
    floppy f(c.type);
    const std::uint8_t* bios_table = disk_parameter_table();
    ASSERT_EQ(f.format(c.type, c.capacity), format_ok);
    EXPECT_EQ(disk_parameter_table(), bios_table);  // INT 1Eh back as it was
    EXPECT_EQ(fs::file_size(f.image), c.image_bytes);

    std::string b = f.bytes();
    EXPECT_EQ(b.substr(0, 11), std::string("\xEB\x2E\x90VELM    ", 11));
    EXPECT_EQ(get_u16le(b.data() + 11), 512);
    EXPECT_EQ(b[13], c.per_cluster);
    EXPECT_EQ(get_u16le(b.data() + 17), c.root_entries);
    EXPECT_EQ(get_u16le(b.data() + 19), c.total_sectors);
    EXPECT_EQ(static_cast<std::uint8_t>(b[21]), c.media);
    EXPECT_EQ(get_u16le(b.data() + 22), c.per_fat);
    EXPECT_EQ(get_u16le(b.data() + 24), c.per_track);
    EXPECT_EQ(get_u16le(b.data() + 26), 2);
    EXPECT_EQ(b.substr(48, 3), "\xFA\x2B\xC0");
    EXPECT_EQ(b.substr(90, 41), "\r\nYou cannot boot from this disk; it does");
    EXPECT_EQ(b.substr(217, 15), "\x11\xD9 to reboot.\r\n");
    EXPECT_EQ(b.substr(232, 36), std::string(36, ' '));
    EXPECT_EQ(b.substr(268, 242), std::string(242, '\0'));
    EXPECT_EQ(b.substr(510, 2), "\x55\xAA");
    // Both FATs start with the media byte; the second follows the first.
    const std::size_t fat2 = 512 + 512u * c.per_fat;
    EXPECT_EQ(b.substr(512, 3), std::string(1, static_cast<char>(c.media)) + "\xFF\xFF");
    EXPECT_EQ(b.substr(512, 512u * c.per_fat), b.substr(fat2, 512u * c.per_fat));

    std::string out;
    EXPECT_TRUE(fsck_clean(f.image));
    EXPECT_EQ(f.mtools({"mdir", "a:"}, &out), 0) << out;
    EXPECT_NE(out.find("has no label"), std::string::npos) << out;
    std::string free_text = std::to_string(c.free_bytes);
    // mdir groups the digits with blanks.
    std::string grouped;
    for (std::size_t i = 0; i < free_text.size(); ++i) {
        if (i && (free_text.size() - i) % 3 == 0) grouped += ' ';
        grouped += free_text[i];
    }
    EXPECT_NE(out.find(grouped + " bytes free"), std::string::npos) << out;

    // A file written through DOS lands where mtools finds it.
    int h = -1;
    ASSERT_EQ(dos_create("A:\\README.TXT", 0, &h), 0);
    std::size_t wrote = 0;
    ASSERT_EQ(dos_write(h, "formatted\r\n", 11, &wrote), 0);
    ASSERT_EQ(dos_close(h), 0);
    out.clear();
    EXPECT_EQ(f.mtools({"mtype", "a:README.TXT"}, &out), 0) << out;
    EXPECT_EQ(out, "formatted\r\n");

    std::uint8_t area[volume_area_size];
    set_volume_label(1, area, "Backup 1");
    EXPECT_EQ(f.mtools({"mlabel", "-s", "a:"}, &out), 0) << out;
    EXPECT_NE(out.find("BACKUP 1"), std::string::npos) << out;
    EXPECT_TRUE(fsck_clean(f.image));
}

INSTANTIATE_TEST_SUITE_P(
    FourCapacities, FormatSizes,
    ::testing::Values(size_case{floppy_360k, 360, 368640, 720, 2, 112, 2, 9, 0xFD, 354ul * 1024},
                      size_case{floppy_1200k, 1200, 1228800, 2400, 1, 224, 7, 15, 0xF9, 2371ul * 512},
                      size_case{floppy_720k, 720, 737280, 1440, 2, 112, 3, 9, 0xF9, 713ul * 1024},
                      size_case{floppy_1440k, 1440, 1474560, 2880, 1, 224, 9, 18, 0xF0, 2847ul * 512}),
    [](const auto& info) { return std::to_string(info.param.capacity); });

// The allowance above lets nothing else through: FATs that differ fail.
TEST(FormatDisk, FsckCheckStillCatchesDamage) {
    VELM_REQUIRE_PROGRAM("fsck.fat");
    floppy f;
    ASSERT_EQ(f.format(floppy_1440k, 1440), format_ok);
    ASSERT_TRUE(fsck_clean(f.image));
    std::string b = f.bytes();
    b[512 + 9 * 512 + 10] = '\x77';  // the second FAT only
    test::write_file(f.image, b);
    EXPECT_FALSE(fsck_clean(f.image));
}

// Which capacities a drive takes, with a BIOS that has function 18h and
// with an older one that only knows the drive-and-media codes of 17h.
TEST(FormatDisk, CapacityAgainstDriveType) {
    struct {
        int type, capacity;
        bool old_bios;
        int result;
        std::uintmax_t bytes;  // 0: no image made
    } cases[] = {
        {floppy_1200k, 360, false, format_ok, 368640},
        {floppy_360k, 1200, false, format_wrong_capacity, 0},
        {floppy_720k, 1440, false, format_wrong_capacity, 0},
        {floppy_720k, 720, false, format_ok, 737280},
        {floppy_1440k, 720, false, format_ok, 737280},
        {floppy_1440k, 360, false, format_wrong_capacity, 0},
        {floppy_1200k, 360, true, format_ok, 368640},   // code 2: 360 KB in a 1.2 MB drive
        {floppy_1200k, 1200, true, format_ok, 1228800},  // code 3
        {floppy_720k, 720, true, format_ok, 737280},     // code 4
        {floppy_1440k, 720, true, format_ok, 737280},    // code 4
        {floppy_1440k, 1440, true, format_wrong_capacity, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.capacity) + (c.old_bios ? " old BIOS" : ""));
        floppy f(c.type);
        disk_bios_set_old_bios(c.old_bios);
        const std::uint8_t* bios_table = disk_parameter_table();
        EXPECT_EQ(f.format(c.type, c.capacity), c.result);
        EXPECT_EQ(disk_parameter_table(), bios_table);
        if (c.bytes) {
            EXPECT_EQ(fs::file_size(f.image), c.bytes);
            EXPECT_EQ(f.bytes().substr(3, 4), "VELM");
        } else {
            EXPECT_FALSE(fs::exists(f.image));
        }
    }
}

// The private parameter table carries the chosen format's sectors per
// track and gap length.
TEST(FormatDisk, ParameterTableCopyHoldsTheFormatsFigures) {
    floppy f(floppy_1200k);
    ASSERT_EQ(f.format(floppy_1200k, 1200, 0), format_ok);
    EXPECT_EQ(formatter().table_copy[4], 15);
    EXPECT_EQ(formatter().table_copy[7], 0x54);
    EXPECT_EQ(formatter().table_copy[8], disk_parameter_table()[8]);  // the rest copied
}

// A track that formats but does not verify: with verify on its clusters
// are marked bad and the result says so; with verify off only track 0 is
// checked.
TEST(FormatDisk, FailedTracksAreMarkedBad) {
    VELM_REQUIRE_PROGRAM("fsck.fat");
    VELM_REQUIRE_PROGRAM("mdir");
    {
        floppy f;
        disk_bios_set_bad_track(0, 1, 0);
        ASSERT_EQ(f.format(floppy_1440k, 1440), format_bad_tracks);
        // Track 1 side 0 starts at sector 36, in cluster 5: 19 clusters from there.
        EXPECT_EQ(f.fat_entry(4), 0u);
        for (int n = 5; n < 24; ++n) EXPECT_EQ(f.fat_entry(n), 0xFF7u) << n;
        EXPECT_EQ(f.fat_entry(24), 0u);
        std::string out;
        EXPECT_TRUE(fsck_clean(f.image));
        EXPECT_EQ(f.mtools({"mdir", "a:"}, &out), 0) << out;
        EXPECT_NE(out.find("1 447 936 bytes free"), std::string::npos) << out;  // 2847 - 19 clusters
    }
    {
        floppy f(floppy_720k);
        disk_bios_set_bad_track(0, 1, 1);  // sector 27: cluster (27 - 14) / 2 + 2 = 8, five of them
        ASSERT_EQ(f.format(floppy_720k, 720), format_bad_tracks);
        EXPECT_EQ(f.fat_entry(7), 0u);
        for (int n = 8; n < 13; ++n) EXPECT_EQ(f.fat_entry(n), 0xFF7u) << n;
        EXPECT_EQ(f.fat_entry(13), 0u);
        std::string out;
        EXPECT_TRUE(fsck_clean(f.image));
    }
    {
        floppy f;
        disk_bios_set_bad_track(0, 79, 1);  // the last track: its marks stay inside the FAT
        ASSERT_EQ(f.format(floppy_1440k, 1440), format_bad_tracks);
        EXPECT_EQ(f.fat_entry(2848), 0xFF7u);
        std::string out;
        EXPECT_TRUE(fsck_clean(f.image));
    }
    {
        floppy f;
        disk_bios_set_bad_track(0, 40, 0);
        EXPECT_EQ(f.format(floppy_1440k, 1440, 0), format_ok);
        EXPECT_EQ(f.fat_entry(1440 - 33 + 2), 0u);
    }
    for (int side = 0; side < 2; ++side) {
        floppy f;
        disk_bios_set_bad_track(0, 0, side);
        EXPECT_EQ(f.format(floppy_1440k, 1440, 0), format_track0_failed) << side;
    }
}

TEST(FormatDisk, NoDiskette) {
    floppy f;
    dos_map_floppy(0, "");
    const std::uint8_t* bios_table = disk_parameter_table();
    EXPECT_EQ(f.format(floppy_1440k, 1440), format_no_disk);
    EXPECT_EQ(disk_parameter_table(), bios_table);
}

// Write protection is the image's write permission: a read-only file for
// root (who could write it anyway), a file of root's for another user.
TEST(FormatDisk, WriteProtectedDiskette) {
    {
        floppy f;
        test::write_file(f.image, "");
        fs::permissions(f.image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        EXPECT_EQ(f.format(floppy_1440k, 1440), disk_write_protected);
        EXPECT_EQ(fs::file_size(f.image), 0u);
    }
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to format as the user nobody";
    floppy f;
    test::write_file(f.image, "");
    fs::permissions(f.dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(f.image, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(200);
        ::_exit(f.format(floppy_1440k, 1440));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), disk_write_protected);
    EXPECT_EQ(fs::file_size(f.image), 0u);
}

// An empty label removes every label; a new one replaces the old; only 11
// characters fit; the caller's transfer address is put back.
TEST(VolumeLabel, ReplaceRemoveAndCut) {
    floppy f;
    ASSERT_EQ(f.format(floppy_1440k, 1440), format_ok);
    std::uint8_t area[volume_area_size];
    std::uint8_t mine[64];
    dos_set_dta(mine);
    set_volume_label(1, area, "FIRST");
    EXPECT_EQ(f.label(), "FIRST");
    set_volume_label(1, area, "second one!!");
    EXPECT_EQ(f.label(), "SECOND ONE!");
    set_volume_label(1, area, "");
    EXPECT_EQ(f.label(), "");
    EXPECT_EQ(dos_get_dta(), mine);
}

// ---- the dialog ------------------------------------------------------------------

// Answers the dialog's key waits one group at a time and keeps the screen
// as it was at each wait.
struct dialog_run {
    std::vector<std::vector<int>> answers;
    std::size_t next = 0;
    std::vector<std::string> screens;
    std::function<void(std::size_t)> look;  // at each wait, with its number

    static dialog_run*& current() {
        static dialog_run* r = nullptr;
        return r;
    }
    static void at_wait() {
        dialog_run* r = current();
        std::string all;
        for (int row = 0; row < 25; ++row) all += test::row_text(row) + "\n";
        r->screens.push_back(all);
        if (r->look) r->look(r->screens.size() - 1);
        if (r->next < r->answers.size()) {
            for (int k : r->answers[r->next++]) test::press_key(k);
        } else {
            ui().input.time_slice = nullptr;
        }
    }
    explicit dialog_run(std::vector<std::vector<int>> a, std::function<void(std::size_t)> at = nullptr)
        : answers(std::move(a)), look(std::move(at)) {
        current() = this;
        ui().input.time_slice = at_wait;
        format_dialog();
        ui().input.time_slice = nullptr;
        current() = nullptr;
    }
    bool shown(const std::string& text) const {
        for (const auto& s : screens)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    // The screen at wait i.
    const std::string& at(std::size_t i) const { return screens.at(i); }
};

std::vector<int> typed(const std::string& s) {
    std::vector<int> k(s.begin(), s.end());
    k.push_back(key_enter);
    return k;
}

TEST(FormatDialog, PromptsRefusalsFormatLabelAndAnother) {
    floppy f;
    test::fill_pattern();
    std::vector<std::uint8_t> before = test::snapshot();
    std::string first_label = "?";
    dialog_run run({typed("c"), {key_enter},   // refused drive, its box
                    typed("a"),
                    typed("1400"), {key_enter},  // refused capacity
                    typed("1440"),
                    typed("x"), {key_enter},     // refused verify
                    typed("y"),
                    {' '},                       // "Press ANY key to begin."
                    typed("velm disk"),          // the label
                    {'y'},                       // another
                    {' '},
                    {key_enter},                 // no label this time
                    {'n'}},
                   [&](std::size_t wait) {
                       if (wait == 11) first_label = f.label();
                   });
    EXPECT_EQ(ui().input.help_topic, nullptr);  // the caller's topic back
    const std::string& first = run.at(0);
    EXPECT_NE(first.find("FORMAT FLOPPY"), std::string::npos) << first;
    EXPECT_NE(first.find("PRESS ESC TO CANCEL"), std::string::npos);
    EXPECT_EQ(first.substr(81 + 1, 34), "Enter Drive to Format   (A or B)->");
    EXPECT_EQ(first.substr(2 * 81 + 1, 34), "Capacity(360, 1200, 720, 1440)--->");
    EXPECT_EQ(first.substr(3 * 81 + 1, 34), "Verify Enter Y or N)------------->");
    EXPECT_TRUE(run.shown("Only A or B may be entered."));
    EXPECT_TRUE(run.shown("Only 360, 1200, 720, and 1440"));
    EXPECT_TRUE(run.shown("may be entered."));
    EXPECT_TRUE(run.shown("Only Y or N may be entered."));
    const std::string& begin = run.at(9);
    EXPECT_NE(begin.find("Formatting Drive A: at 1440"), std::string::npos) << begin;
    EXPECT_NE(begin.find("Insert a floppy and"), std::string::npos);
    EXPECT_NE(begin.find("Press ANY key to begin."), std::string::npos);
    EXPECT_NE(begin.find("DriveType=1.4M 3.5\""), std::string::npos);
    const std::string& done = run.at(10);
    EXPECT_NE(done.find("Format complete."), std::string::npos) << done;
    EXPECT_NE(done.find("Enter VolLabel (blank for NONE)"), std::string::npos);
    EXPECT_NE(run.at(11).find("Format another? (Y or N)->"), std::string::npos) << run.at(11);
    EXPECT_NE(run.at(12).find("Press ANY key to begin."), std::string::npos) << run.at(12);
    EXPECT_EQ(run.screens.size(), 15u);
    // The second pass formatted again, without a label this time; the
    // screen is as it was.
    EXPECT_EQ(first_label, "VELM DISK");
    EXPECT_EQ(f.label(), "");
    EXPECT_EQ(test::snapshot(), before);
}

TEST(FormatDialog, TrackZeroIsVerifiedWithVerifyOff) {
    {
        floppy f;
        dialog_run run({typed("A"), typed("720"), typed("n"), {' '}, {key_esc}, {key_esc}});
        ASSERT_EQ(run.screens.size(), 6u);
        EXPECT_NE(run.at(4).find("Format complete."), std::string::npos) << run.at(4);
    }
    floppy f;
    disk_bios_set_bad_track(0, 0, 0);
    dialog_run run({typed("A"), typed("720"), typed("n"), {' '}, {' '}});
    ASSERT_EQ(run.screens.size(), 5u);
    const std::string& s = run.at(4);
    EXPECT_NE(s.find("Track  0 Side  0"), std::string::npos) << s;  // the progress line stays
    EXPECT_NE(s.find("Formatting err code=10"), std::string::npos) << s;
    EXPECT_NE(s.find("Press any key to Exit"), std::string::npos) << s;
}

// Each failure's message, and the retry after a missing diskette.
TEST(FormatDialog, FailureMessages) {
    struct {
        const char* what;
        std::function<void(floppy&)> set_up;
        const char* capacity;
        const char* message;
    } cases[] = {
        {"write protected", [](floppy& f) {
             test::write_file(f.image, "");
             fs::permissions(f.image, fs::perms::owner_read);
         }, "1440", "Disk is write protected"},
        {"capacity", [](floppy&) {}, "1200", "Incorrect capacity for drive"},
        {"bad tracks", [](floppy&) { disk_bios_set_bad_track(0, 3, 1); }, "1440", "Formatting err code=11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        floppy f;
        c.set_up(f);
        dialog_run run({typed("a"), typed(c.capacity), typed("y"), {' '}, {' '}});
        ASSERT_EQ(run.screens.size(), 5u);
        EXPECT_NE(run.at(4).find(c.message), std::string::npos) << run.at(4);
        EXPECT_NE(run.at(4).find("Press any key to Exit"), std::string::npos) << run.at(4);
    }
    // No diskette: retry, then one is put in.
    floppy f;
    dos_map_floppy(0, "");
    dialog_run run({typed("a"), typed("1440"), typed("y"), {' '}, {' '}, {' '}, {key_esc}, {key_esc}});
    EXPECT_NE(run.at(4).find("No disk in Drive"), std::string::npos) << run.at(4);
    EXPECT_NE(run.at(4).find("Press any key to Retry"), std::string::npos);
    EXPECT_NE(run.at(5).find("Press ANY key to begin."), std::string::npos) << run.at(5);
    EXPECT_EQ(run.screens.size(), 8u);
}

// A drive the BIOS does not know: the type is asked for.
TEST(FormatDialog, AsksForTheDriveTypeWhenTheBiosCannotTell) {
    floppy f;
    dialog_run run({typed("b"), typed("720"), typed("n"), typed("5"), {key_enter}, typed("3"), {key_esc}});
    EXPECT_NE(run.at(3).find("Drive Type(1,2,3, or 4)---------->"), std::string::npos) << run.at(3);
    EXPECT_NE(run.at(3).find("(1=360K 5.25 2=1.2M 5.25)"), std::string::npos);
    EXPECT_NE(run.at(3).find("(3=720K 3.5  4=1.4M 3.5)"), std::string::npos);
    EXPECT_TRUE(run.shown("Drive type must be 1,2,3 or 4."));
    EXPECT_NE(run.at(6).find("DriveType=720K 3.5\""), std::string::npos) << run.at(6);
    EXPECT_NE(run.at(6).find("Formatting Drive B: at 720"), std::string::npos);
}

// Any key but Enter in a field, and Esc before the start, close the dialog.
TEST(FormatDialog, EscClosesAtEveryQuestion) {
    floppy f;
    for (std::size_t answered = 0; answered < 4; ++answered) {
        std::vector<std::vector<int>> keys = {typed("a"), typed("1440"), typed("y")};
        keys.resize(answered);
        keys.push_back({key_esc});
        test::fill_pattern();
        std::vector<std::uint8_t> before = test::snapshot();
        dialog_run run(keys);
        EXPECT_EQ(run.screens.size(), answered + 1) << answered;
        EXPECT_EQ(test::snapshot(), before) << answered;
    }
    EXPECT_FALSE(fs::exists(f.image));
}

// The work buffer comes from conventional memory; with none left a box
// says so and nothing else happens.
TEST(FormatDialog, WithoutMemoryABoxSaysSo) {
    floppy f;
    std::uint16_t seg = 0, largest = 0;
    mem_allocate(0xFFFF, &seg, &largest);
    ASSERT_EQ(mem_allocate(largest, &seg, &largest), k_mem_ok);
    dialog_run run(std::vector<std::vector<int>>{{key_enter}});
    ASSERT_EQ(run.screens.size(), 1u);
    EXPECT_NE(run.at(0).find("Insufficient memory to run"), std::string::npos) << run.at(0);
    EXPECT_NE(run.at(0).find("the format procedure."), std::string::npos);
    EXPECT_EQ(run.at(0).find("FORMAT FLOPPY"), std::string::npos);
    mem_free(seg);
    dialog_run after(std::vector<std::vector<int>>{{key_esc}});
    EXPECT_NE(after.at(0).find("FORMAT FLOPPY"), std::string::npos) << after.at(0);
}

// Alt-O reaches the dialog from the directory window and from the archive
// window, and Esc gives each its screen back.
TEST(FormatDialog, AltOInBothWindows) {
    for (bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive window" : "directory window");
        if (archive && !test::have_program("zip")) GTEST_SKIP() << "host program zip not installed";
        test::velm_env env;
        test::write_file(env.host("a.txt"), "text");
        if (archive) ASSERT_EQ(test::run({"zip", "-q", "-X", "t.zip", "a.txt"}, env.dir().path()), 0);
        env.write_config();
        env.put_help_file();
        std::vector<std::string> before, open, after;
        auto rows = [](std::vector<std::string>& into) {
            into.clear();
            for (int r = 1; r < 10; ++r) into.push_back(test::screen_row(r).substr(0, 41));
        };
        env.steps({{{}, [&] { rows(before); }},
                   {{key_alt_o}, [&] { rows(open); }},
                   {{key_esc}, [&] { rows(after); }}});
        env.run(archive ? std::vector<std::string>{"T.ZIP"} : std::vector<std::string>{});
        ASSERT_EQ(open.size(), 9u);
        EXPECT_EQ(open[0].substr(1, 34), "Enter Drive to Format   (A or B)->") << open[0];
        // Row 2 of the archive window shows the highlight's number once a key came.
        after[1] = before[1] = "";
        EXPECT_EQ(after, before);
    }
}

}  // namespace
}  // namespace velm
