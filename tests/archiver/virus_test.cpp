// The virus check with the real runner on the emulated PC, Info-ZIP's zip
// and unzip, and ClamAV's clamscan with a signature file the test writes:
// the marker is a byte string no real file holds. clamscan is told not to
// look inside archives itself, so a marker it finds two levels down proves
// that VELM unpacked both levels. C: is a fresh host folder.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "archiver/operations.h"
#include "archiver/unpack_levels.h"
#include "archiver/virus.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "exec/ems_xms.h"
#include "exec/exec_state.h"
#include "exec/pc_port.h"
#include "platform/dos.h"
#include "platform/program_start.h"
#include "tests/support/host_archivers.h"
#include "tests/support/test_support.h"
#include "tests/tui/tui_fixture.h"
#include "tui/keys.h"
#include "tui/ui_state.h"

#include <gtest/gtest.h>

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// The signature written in SetUp matches this string, so any file holding it counts as infected.
const std::string marker = "VELM-VIRUS-CHECK-MARKER-7d3f0e2a91";

// Points at the running test's waits while that fixture is alive, and is null otherwise so
// record_wait does nothing.
std::vector<std::vector<std::string>>* g_waits = nullptr;

// Every wait for a key keeps the screen and answers with Enter.
void record_wait() {
    if (!g_waits) return;
    // More than 200 waits means the key pressed below is never taken, so the process ends at once
    // instead of looping.
    if (g_waits->size() > 200) {
        std::fputs("virus_test: a wait did not take its key\n", stderr);
        std::_Exit(1);
    }
    std::vector<std::string> rows;
    // Keeps all 25 screen rows as they were when the wait started.
    for (int r = 0; r < 25; ++r) rows.push_back(row_text(r));
    g_waits->push_back(rows);
    // Enter is queued so the wait that called this returns.
    press_key(key_enter);
}

std::string hex(const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
        // Two lower-case hex digits per byte, e.g. "MZ" gives "4d5a", the form a ClamAV .ndb
        // signature body takes.
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

struct virus_test : ::testing::Test {
    temp_dir tmp;
    std::vector<std::vector<std::string>> waits;

    void SetUp() override {
        // Skips the test when the host lacks the real tools it drives.
        if (!have_program("zip") || !have_program("unzip")) GTEST_SKIP() << "zip/unzip not installed";
        if (!have_program("clamscan")) GTEST_SKIP() << "clamscan (Debian package clamav) not installed";
        dos_reset();
        exec_reset();
        port_reset();
        ems_xms_reset();
        reset_screen();
        dos_map_drive(2, tmp.path().string());
        dos_map_drive('U' - 'A', "/usr/bin");
        dos_putenv("PATH=U:\\");
        // Our command processor, for the copy of a file the batch checks.
        dos_map_drive('K' - 'A', fs::path(VELM_COMMAND).parent_path().string());
        dos_set_command_processor(VELM_COMMAND);
        dos_putenv("COMSPEC=K:\\COMMAND.COM");
        dos_mark_console();
        g_waits = &waits;
        // The input time slice runs while a key is awaited, so every wait is recorded and answered
        // with Enter.
        ui().input.time_slice = record_wait;
        config_reset();
        test::use_host_archivers(config());
        // The program name before '#' and its options after it; -d points clamscan at the
        // signature file written below.
        std::snprintf(config().virus_p, sizeof config().virus_p, "%s",
                      "CLAMSCAN#-d C:\\SIG.NDB --scan-archive=no --no-summary");
        startup_state_reset();
        // The work folder the check unpacks into; each test checks it ends empty.
        startup().work_dir.assign("C:\\WORK");
        fs::create_directory(tmp / "WORK");
        catalogue_reset();
        ASSERT_GT(catalogue_allocate(200, 50), 0);
        operations_reset();
        reset_archiver_state();
        archiver().services = default_archiver_services();
        init_archiver_table();
        virus_reset();
        // Signature named Velm.Test.Marker, target type 0 (any file), offset * (anywhere), body
        // the marker in hex.
        write_file(tmp / "SIG.NDB", "Velm.Test.Marker:0:*:" + hex(marker) + "\n");
        fs::create_directory(tmp / "src");
        dos_set_current_drive(2);
        ASSERT_EQ(dos_change_dir("C:\\"), 0);
    }
    void TearDown() override {
        g_waits = nullptr;
        ui().input.time_slice = nullptr;
        port_reset();
        exec_reset();
        catalogue_reset();
        dos_reset();
    }

    // zip of the named files of src/ into the host file archive.
    void zip(const std::string& archive, const std::vector<std::string>& files) {
        // -j stores members by their names only, without the src/ folder.
        std::vector<std::string> argv{"zip", "-q", "-j", (tmp / archive).string()};
        for (const auto& f : files) argv.push_back((tmp / "src" / f).string());
        ASSERT_EQ(run(argv), 0);
    }
    void src(const std::string& name, const std::string& bytes) { write_file(tmp / "src" / name, bytes); }

    // X.ZIP holding INNER.ZIP holding PROG.EXE (infected or not) and a text.
    void nested(bool infected) {
        // The marker sits between padding bytes after the "MZ" header, or the word clean in its
        // place.
        src("PROG.EXE", "MZ" + std::string(200, 'x') + (infected ? marker : std::string("clean")) + std::string(200, 'y'));
        src("README.TXT", "read me\n");
        // INNER.ZIP is written into src so the outer zip can take it by name next to README.TXT.
        zip("src/INNER.ZIP", {"PROG.EXE"});
        zip("X.ZIP", {"INNER.ZIP", "README.TXT"});
    }

    void open_log() {
        // A set path with log_open true sends the check's messages to C:\VIRUS.LOG.
        virus().log_path.assign("C:\\VIRUS.LOG");
        virus().log_open = true;
    }
    // An empty string when no log was written.
    std::string log() { return fs::exists(tmp / "VIRUS.LOG") ? read_file(tmp / "VIRUS.LOG") : std::string(); }

    bool some_wait_shows(const std::string& text) {
        for (auto& rows : waits)
            for (auto& r : rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
    bool work_is_empty() { return fs::is_empty(tmp / "WORK"); }
};

TEST_F(virus_test, marker_two_levels_deep_is_found_and_logged) {
    nested(true);
    std::string before = read_file(tmp / "X.ZIP");
    open_log();
    // The marker lies inside INNER.ZIP inside X.ZIP, so only a check that unpacks both levels can
    // find it.
    EXPECT_EQ(virus_check_archive("C:\\X.ZIP", nullptr, 0), virus_failed);
    std::string l = log();
    EXPECT_NE(l.find("\n\n**CHECKING C:\\X.ZIP Nest-level=0\n"), std::string::npos) << l;
    EXPECT_NE(l.find("  Testing file\n  Extracting from C:\\X.ZIP\n"), std::string::npos) << l;
    // Level 1 unpacks into the work folder under Z## and is headed with its own nest level.
    EXPECT_NE(l.find("\n  **CHECKING C:\\WORK\\Z##\\INNER.ZIP Nest-level=1\n"), std::string::npos) << l;
    // Level 1 lists what it scans, indented by two.
    EXPECT_NE(l.find("\n  PROG.EXE      will virus checked.\n"), std::string::npos) << l;
    std::size_t found = l.find("NON ZERO RETURN CODE FROM VIRUS SCAN PROGRAM\nONE OR MORE PROGRAM MAY BE INFECTED\n");
    ASSERT_NE(found, std::string::npos) << l;
    // The finding must come after the level-1 heading, proving clamscan saw the unpacked program.
    EXPECT_GT(found, l.find("Nest-level=1")) << "found by the level-1 scan, not before: " << l;
    EXPECT_EQ(l.find("README.TXT"), std::string::npos) << "only executables are checked: " << l;
    EXPECT_FALSE(some_wait_shows("ERROR")) << "the log takes the messages";
    // The checked archive's bytes are the same after the check.
    EXPECT_EQ(read_file(tmp / "X.ZIP"), before);
    EXPECT_TRUE(work_is_empty());
}

TEST_F(virus_test, clean_nested_archive_passes) {
    nested(false);
    open_log();
    EXPECT_EQ(virus_check_archive("C:\\X.ZIP", nullptr, 0), virus_clean);
    std::string l = log();
    EXPECT_NE(l.find("Nest-level=1"), std::string::npos) << l;
    EXPECT_EQ(l.find("NON ZERO"), std::string::npos) << l;
    EXPECT_TRUE(work_is_empty());
}

TEST_F(virus_test, without_a_log_a_finding_is_a_program_error_box) {
    nested(true);
    EXPECT_EQ(virus_check_archive("C:\\X.ZIP", nullptr, 0), virus_failed);
    // Without a log the finding shows as a program error box carrying clamscan's exit code.
    EXPECT_TRUE(some_wait_shows("ERROR CODE=1")) << "clamscan's exit code for a finding";
    EXPECT_TRUE(work_is_empty());
}

TEST_F(virus_test, a_missing_scanner_is_a_program_error) {
    nested(false);
    // A scanner name that resolves to nothing fails the check, and the box names the program.
    std::snprintf(config().virus_p, sizeof config().virus_p, "%s", "NOSCAN#-x");
    EXPECT_EQ(virus_check_archive("C:\\X.ZIP", nullptr, 0), virus_failed);
    EXPECT_TRUE(some_wait_shows("NOSCAN"));
    EXPECT_TRUE(work_is_empty());
}

TEST_F(virus_test, refusals_before_anything_runs) {
    nested(false);
    // An empty scanner setting is refused before anything is unpacked.
    config().virus_p[0] = '\0';
    EXPECT_EQ(virus_check_archive("C:\\X.ZIP", nullptr, 0), virus_failed);
    EXPECT_TRUE(some_wait_shows("VELM has not been told where"));
    EXPECT_TRUE(work_is_empty());
}

TEST_F(virus_test, failed_integrity_check_is_logged_without_a_box) {
    nested(false);
    std::string bytes = read_file(tmp / "X.ZIP");
    // Thirty bytes flipped from offset 60, inside INNER.ZIP's stored data, so the integrity test
    // fails.
    for (std::size_t i = 60; i < 90; ++i) bytes[i] ^= 0x55;  // inside INNER.ZIP's data: its CRC no longer matches
    write_file(tmp / "BAD.ZIP", bytes);
    open_log();
    EXPECT_EQ(virus_check_archive("C:\\BAD.ZIP", nullptr, 0), virus_failed);
    EXPECT_NE(log().find("  Testing file\n  ***FAILED INTEGRITY CHECK - BYPASSING\n"), std::string::npos) << log();
    EXPECT_FALSE(some_wait_shows("FAILED INTEGRITY"));
    EXPECT_TRUE(work_is_empty());

    // With the log closed the same failure is shown in a box instead.
    virus().log_open = false;
    waits.clear();
    EXPECT_EQ(virus_check_archive("C:\\BAD.ZIP", nullptr, 0), virus_failed);
    EXPECT_TRUE(some_wait_shows("***FAILED INTEGRITY CHECK***"));
}

TEST_F(virus_test, batch_scans_a_plain_program_by_itself_and_strips_clean_zips) {
    src("GAME.EXE", "MZ" + marker);
    fs::copy_file(tmp / "src" / "GAME.EXE", tmp / "GAME.EXE");
    nested(false);
    // zip -z reads the archive comment from standard input, giving X.ZIP a comment to strip.
    ASSERT_EQ(run({"sh", "-c", "echo 'a comment' | zip -q -z X.ZIP"}, tmp.path()), 0);
    std::string commented = read_file(tmp / "X.ZIP");
    // Only the path is set, not log_open; the batch opens the log itself and writes its opening
    // line.
    virus().log_path.assign("C:\\VIRUS.LOG");
    // The last argument asks the batch to strip comments from archives that check clean.
    virus_check_batch({"C:\\GAME.EXE", "C:\\X.ZIP"}, "C:\\", true);
    std::string l = log();
    EXPECT_NE(l.find("\nVirus log open on "), std::string::npos) << l;
    EXPECT_NE(l.find("Running virus check on dir C:\\\n"), std::string::npos) << l;
    EXPECT_NE(l.find("  File C:\\GAME.EXE not a compressed file.\n"), std::string::npos) << l;
    EXPECT_NE(l.find("GAME.EXE      will virus checked.\n"), std::string::npos) << l;
    EXPECT_NE(l.find("NON-ZERO RETURN CODE FROM VIRUS SCAN.\n"), std::string::npos) << l;
    // The part of the log before X.ZIP's check belongs to GAME.EXE, which is scanned as a plain
    // file with no deeper level.
    std::string game = l.substr(0, l.find("**CHECKING C:\\X.ZIP"));
    EXPECT_EQ(game.find("Nest-level=1"), std::string::npos) << "GAME.EXE goes no deeper: " << l;
    EXPECT_NE(l.find("Stripping Comments from C:\\X.ZIP\n"), std::string::npos) << l;
    // Stripping the comment leaves X.ZIP smaller than the commented copy.
    EXPECT_LT(read_file(tmp / "X.ZIP").size(), commented.size());
    EXPECT_EQ(read_file(tmp / "GAME.EXE"), "MZ" + marker) << "a check never changes what it checks";
    EXPECT_TRUE(work_is_empty());
}

// A file the check could not copy into the work folder was never scanned:
// it fails, the log or a box says why, and a check-and-strip batch leaves
// the archive's comment alone. No command processor at all, and one that
// says it worked but copied nothing.
TEST_F(virus_test, a_file_that_could_not_be_copied_fails) {
    fs::create_directories(tmp / "K");
    // A command processor that exits with 0 without copying anything.
    write_file(tmp / "K" / "fake", "#!/bin/sh\nexit 0\n");
    fs::permissions(tmp / "K" / "fake", fs::perms::owner_all);
    dos_map_drive('K' - 'A', (tmp / "K").string());
    // First a command processor that does not exist, then the fake one; both must fail the same
    // way.
    for (const char* comspec : {"K:\\NOSUCH.COM", "K:\\FAKE.COM"}) {
        SCOPED_TRACE(comspec);
        exec_reset();
        dos_putenv(std::string("COMSPEC=") + comspec);
        src("GAME.EXE", "MZ" + marker);
        // overwrite_existing because the second pass finds GAME.EXE from the first.
        fs::copy_file(tmp / "src" / "GAME.EXE", tmp / "GAME.EXE", fs::copy_options::overwrite_existing);
        nested(false);
        ASSERT_EQ(run({"sh", "-c", "echo 'a comment' | zip -q -z X.ZIP"}, tmp.path()), 0);
        std::string commented = read_file(tmp / "X.ZIP");
        // Each pass starts with a fresh log so the checks below see only this pass.
        fs::remove(tmp / "VIRUS.LOG");
        virus().log_path.assign("C:\\VIRUS.LOG");
        virus_check_batch({"C:\\GAME.EXE", "C:\\X.ZIP"}, "C:\\", true);
        std::string l = log();
        EXPECT_NE(l.find("  ***COULD NOT COPY C:\\GAME.EXE TO C:\\WORK\\Z## FOR THE SCAN - FAILED\n"
                         "NON-ZERO RETURN CODE FROM VIRUS SCAN.\n"),
                  std::string::npos)
            << l;
        EXPECT_EQ(l.find("not a compressed file"), std::string::npos) << l;
        EXPECT_EQ(l.find("Stripping Comments"), std::string::npos) << l;
        // The comment stays because the batch did not find everything clean.
        EXPECT_EQ(read_file(tmp / "X.ZIP"), commented);
        EXPECT_TRUE(work_is_empty());

        // Without a log: the box says it.
        virus().log_path.assign("");
        virus().log_open = false;
        waits.clear();
        // The second argument names the file, here a plain program, so the failed copy shows in a
        // box.
        EXPECT_EQ(virus_check_archive("C:\\GAME.EXE", "GAME.EXE", 0), virus_failed);
        EXPECT_TRUE(some_wait_shows("Could not copy the file to be checked:"));
        EXPECT_TRUE(work_is_empty());
    }
}

TEST_F(virus_test, escape_waiting_cancels_the_batch) {
    nested(false);
    virus().log_path.assign("C:\\VIRUS.LOG");
    // Esc is queued before the batch starts, so the first wait reads Esc instead of the Enter
    // record_wait adds, and the batch logs the cancel line.
    press_key(key_esc);
    virus_check_batch({"C:\\X.ZIP"}, "C:\\", false);
    EXPECT_NE(log().find("\n\nVIRUS SCAN CANCELLED AT USER REQUEST\n"), std::string::npos) << log();
    EXPECT_TRUE(work_is_empty());
}

TEST_F(virus_test, same_named_programs_of_two_inner_archives_are_both_scanned) {
    // Both inner archives hold a PROG.EXE; only the one in B.ZIP carries the marker, so the check
    // must scan the second one too.
    src("PROG.EXE", "MZ clean one" + std::string(300, 'x'));
    zip("src/A.ZIP", {"PROG.EXE"});
    src("PROG.EXE", "MZ" + std::string(300, 'x') + marker + std::string(300, 'y'));
    zip("src/B.ZIP", {"PROG.EXE"});
    zip("X.ZIP", {"A.ZIP", "B.ZIP"});
    open_log();
    EXPECT_EQ(virus_check_archive("C:\\X.ZIP", nullptr, 0), virus_failed) << log();
    EXPECT_GT(log().find("NON ZERO"), log().find("Nest-level=1")) << log();
    EXPECT_TRUE(work_is_empty());
}

// Two members of one name in different folders of one archive: the one
// extracted first must not be overwritten by the other before the scan.
TEST_F(virus_test, same_named_programs_in_two_folders_of_one_archive_are_both_scanned) {
    fs::create_directories(tmp / "src" / "A");
    fs::create_directories(tmp / "src" / "B");
    src("A/SETUP.EXE", "MZ" + std::string(300, 'x') + marker + std::string(300, 'y'));
    src("B/SETUP.EXE", "MZ clean one" + std::string(300, 'x'));
    // Run inside src with -r, so the members are stored as A/SETUP.EXE and B/SETUP.EXE.
    ASSERT_EQ(run({"zip", "-q", "-r", (tmp / "X.ZIP").string(), "A", "B"}, tmp / "src"), 0);
    open_log();
    EXPECT_EQ(virus_check_archive("C:\\X.ZIP", nullptr, 0), virus_failed) << log();
    EXPECT_NE(log().find("ONE OR MORE PROGRAM MAY BE INFECTED"), std::string::npos) << log();
    EXPECT_TRUE(work_is_empty());
}

TEST_F(virus_test, the_scan_front_end_runs_clamscan_with_the_dos_options) {
    // E: holds the DOS scan front end, which is given clamscan's options after '#'.
    dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
    std::snprintf(config().virus_p, sizeof config().virus_p, "%s", "E:\\SCAN.EXE#-d C:\\SIG.NDB --scan-archive=no");
    nested(true);
    open_log();
    EXPECT_EQ(virus_check_archive("C:\\X.ZIP", nullptr, 0), virus_failed);
    EXPECT_GT(log().find("ONE OR MORE PROGRAM MAY BE INFECTED"), log().find("Nest-level=1")) << log();
    fs::remove(tmp / "virus.log");
    // Both archives are removed so nested builds them anew rather than zip adding to the infected
    // ones.
    fs::remove(tmp / "X.ZIP");
    fs::remove(tmp / "src" / "INNER.ZIP");
    nested(false);
    // The clean rebuild passes through the same front end.
    EXPECT_EQ(virus_check_archive("C:\\X.ZIP", nullptr, 0), virus_clean) << log();
    EXPECT_TRUE(work_is_empty());
}

}  // namespace
}  // namespace velm::test
