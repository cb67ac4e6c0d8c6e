// The virus check through the keys of both windows, on the headless PC with
// Info-ZIP and ClamAV's clamscan (a signature file of the test's own marker,
// clamscan told not to open archives itself): Alt-Z in the archive window,
// Alt-Z on tagged files and Alt-S on a directory in the directory window.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fixed_str.h"
#include "config/config.h"
#include "platform/dos.h"
#include "tests/support/host_archivers.h"
#include "tui/keys.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

const std::string marker = "VELM-VIRUS-CHECK-MARKER-7d3f0e2a91";

std::string hex(const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

std::string screen_text() {
    std::string s;
    for (int r = 0; r < 25; ++r) s += screen_row(r) + "\n";
    return s;
}

struct virus_window_test : ::testing::Test {
    velm_env env;

    void SetUp() override {
        for (const char* p : {"zip", "unzip", "clamscan"})
            if (!test::have_program(p)) GTEST_SKIP() << p << " not installed (clamscan: Debian package clamav)";
        config_record rec = default_config();
        rec.velm_ver = config_version;
        test::use_host_archivers(rec);
        copy_field(rec.virus_p, "CLAMSCAN#-d C:\\SIG.NDB --scan-archive=no --no-summary");
        env.write_config(rec);
        env.put_help_file();
        dos_map_drive('U' - 'A', "/usr/bin");
        dos_putenv("PATH=C:\\;U:\\");
        test::write_file(env.host("sig.ndb"), "Velm.Test.Marker:0:*:" + hex(marker) + "\n");
        fs::create_directories(env.host("src"));
    }

    // x.zip holding inner.zip holding prog.exe, with or without the marker.
    void nested(const std::string& archive, bool infected) {
        test::write_file(env.host("src/prog.exe"),
                         "MZ" + std::string(200, 'x') + (infected ? marker : "clean") + std::string(200, 'y'));
        test::write_file(env.host("src/readme.txt"), "read me\n");
        fs::remove(env.host("src/inner.zip"));
        ASSERT_EQ(test::run({"zip", "-q", "-j", env.host("src/inner.zip"), env.host("src/prog.exe")}), 0);
        ASSERT_EQ(test::run({"zip", "-q", "-j", env.host(archive), env.host("src/inner.zip"),
                             env.host("src/readme.txt")}),
                  0);
    }

    // No Z## or Z### left anywhere below C:.
    bool folders_left() {
        for (auto& e : fs::recursive_directory_iterator(env.dir().path()))
            if (e.path().filename() == "Z##" || e.path().filename() == "Z###") return true;
        return false;
    }
};

TEST_F(virus_window_test, alt_z_in_the_archive_window_finds_the_marker_two_levels_down) {
    nested("x.zip", true);
    std::string before = test::read_file(env.host("x.zip"));
    std::string level0, level1;
    // The outer level's scan is clean and pauses; the inner level's finds it.
    env.steps({{{key_alt_z}, [&] { level0 = screen_text(); }}, {{key_enter}, [&] { level1 = screen_text(); }}});
    env.run({"X.ZIP"});
    EXPECT_NE(level0.find("Pausing VELM to"), std::string::npos) << level0 << env.out();
    EXPECT_NE(level1.find("ERROR CODE=1"), std::string::npos) << level1 << env.out();
    EXPECT_EQ(test::read_file(env.host("x.zip")), before);
    EXPECT_FALSE(folders_left());
}

TEST_F(virus_window_test, alt_z_on_a_clean_archive_pauses_to_show_the_results) {
    nested("x.zip", false);
    std::string box;
    env.steps({{{key_alt_z}, [&] { box = screen_text(); }}});
    env.run({"X.ZIP"});
    EXPECT_NE(box.find("Pausing VELM to"), std::string::npos) << box << env.out();
    EXPECT_EQ(box.find("ERROR CODE"), std::string::npos) << box;
    EXPECT_FALSE(folders_left());
}

TEST_F(virus_window_test, an_archive_opened_inside_another_is_checked_one_level_only) {
    // inner.zip holds deep.zip, which holds the marked program.
    nested("src/deep.zip", true);
    fs::rename(env.host("src/deep.zip"), env.host("deep.zip"));
    ASSERT_EQ(test::run({"zip", "-q", "-j", env.host("src/inner2.zip"), env.host("deep.zip")}), 0);
    ASSERT_EQ(test::run({"zip", "-q", "-j", env.host("x.zip"), env.host("src/inner2.zip")}), 0);
    std::string opened, scanned, after;
    env.steps({{{key_enter}, [&] { opened = screen_text(); }},
               {{key_alt_z}, [&] { scanned = screen_text(); }},
               {{key_enter}, [&] { after = screen_text(); }}});
    env.run({"X.ZIP"});
    ASSERT_NE(opened.find("INNER2.ZIP]"), std::string::npos) << opened << env.out();
    EXPECT_NE(scanned.find("Pausing VELM to"), std::string::npos) << scanned;
    EXPECT_EQ(after.find("ERROR CODE"), std::string::npos) << "deep.zip is not opened: " << after;
    EXPECT_FALSE(folders_left());
}

TEST_F(virus_window_test, directory_window_alt_s_scans_a_folder_and_alt_z_logs_tagged_archives) {
    nested("x.zip", true);
    fs::create_directories(env.host("qdir"));
    test::write_file(env.host("qdir/bad.com"), marker);
    dos_putenv("VELMLOG=C:\\VIRUS.LOG");
    // The batch copies each tagged file for the scan through the command
    // processor, as VELM always has one.
    env.use_command_processor(VELM_COMMAND);
    std::string scan_box, after_batch;
    // Alt-S on the folder QDIR (no log open yet: the scanner's box); then
    // X.ZIP tagged and Alt-Z, whose messages go to the log.
    env.steps({{{'Q', key_alt_s}, [&] { scan_box = screen_text(); }},
               {{key_enter, 'X', key_space, key_alt_z}, [&] { after_batch = screen_text(); }},
               {{key_enter}, nullptr}});  // the batch's summary line
    env.run({"C:\\*.*"});
    EXPECT_NE(scan_box.find("ERROR CODE=1"), std::string::npos) << scan_box << env.out();
    std::string log = fs::exists(env.host("VIRUS.LOG")) ? test::read_file(env.host("VIRUS.LOG")) : "";
    EXPECT_NE(log.find("Running virus check on dir C:\\\n"), std::string::npos) << log << after_batch;
    EXPECT_NE(log.find("**CHECKING C:\\X.ZIP Nest-level=0"), std::string::npos) << log;
    EXPECT_NE(log.find("ONE OR MORE PROGRAM MAY BE INFECTED"), std::string::npos) << log;
    EXPECT_NE(log.find("NON-ZERO RETURN CODE FROM VIRUS SCAN.\nCOMMENTS WILL NOT BE STRIPPED FROM C:\\X.ZIP\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(after_batch.find("ERROR CODE"), std::string::npos) << "the log takes the messages: " << after_batch;
    EXPECT_FALSE(folders_left());
}


// The result in words: the box says a virus was found and in which file,
// the log says it too, and a logged batch ends with its summary on screen.
TEST_F(virus_window_test, a_find_is_said_in_words_in_the_box) {
    nested("x.zip", true);
    std::string level1;
    env.steps({{{key_alt_z}, nullptr}, {{key_enter}, [&] { level1 = screen_text(); }}});
    env.run({"X.ZIP"});
    EXPECT_NE(level1.find("ERROR CODE=1"), std::string::npos) << level1 << env.out();
    EXPECT_NE(level1.find("Virus found in C:\\X.ZIP"), std::string::npos) << level1;
}

TEST_F(virus_window_test, a_logged_batch_ends_with_a_summary_line_on_screen) {
    nested("x.zip", true);
    nested("y.zip", false);
    dos_putenv("VELMLOG=C:\\VIRUS.LOG");
    std::string summary;
    // X.ZIP and Y.ZIP tagged, Alt-Z: the messages go to the log, one line
    // stays on screen.
    env.steps({{{'X', key_space, 'Y', key_space, key_alt_z}, [&] { summary = screen_text(); }},
               {{key_enter}, nullptr}});
    env.run({"C:\\*.*"});
    EXPECT_NE(summary.find("Virus check: 2 checked, 1 failed, 1 with a virus found"), std::string::npos)
        << summary << env.out();
    EXPECT_NE(summary.find("Log: C:\\VIRUS.LOG"), std::string::npos) << summary;
    std::string log = fs::exists(env.host("virus.log")) ? test::read_file(env.host("virus.log")) : "";
    // The old lines stay; the words are added.
    EXPECT_NE(log.find("ONE OR MORE PROGRAM MAY BE INFECTED\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Virus found in C:\\X.ZIP"), std::string::npos) << log;
    EXPECT_EQ(log.find("Virus found in C:\\Y.ZIP"), std::string::npos) << log;
    EXPECT_FALSE(folders_left());
}

}  // namespace
}  // namespace velm
