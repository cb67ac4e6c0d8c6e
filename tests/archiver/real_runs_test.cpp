// The runners with the real program runner on the emulated PC and the host's
// own archivers called directly: unzip/zip for ZIP, arj for ARJ. Drive
// D: is a fresh host folder; the programs are found along the DOS PATH.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "tests/support/host_archivers.h"
#include "catalogue/catalogue.h"
#include "exec/ems_xms.h"
#include "exec/exec_state.h"
#include "exec/pc_port.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/program_start.h"
#include "config/config.h"
#include "tests/support/test_support.h"
#include "tests/tui/tui_fixture.h"
#include "tui/keys.h"
#include "tui/ui_state.h"

#include <gtest/gtest.h>

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// Points at the running test's waits between SetUp and TearDown; while it is null, record_wait
// does nothing.
std::vector<std::vector<std::string>>* g_waits = nullptr;

// Every wait for a key keeps the screen and is answered with Enter, so no
// pause or box can hang a run.
void record_wait() {
    if (!g_waits) return;
    // More than 200 waits means Enter keeps being pressed without being taken. _Exit ends the
    // whole test program at once with status 1 and runs no destructors.
    if (g_waits->size() > 200) {
        // The key typed here is not reaching the program: stop rather than hang.
        std::fputs("real_runs_test: a wait did not take its key\n", stderr);
        std::_Exit(1);
    }
    std::vector<std::string> rows;
    // Keeps the 25 text rows as row_text reads them, so checks such as "ERROR CODE=11" can be made
    // after the run is over.
    for (int r = 0; r < 25; ++r) rows.push_back(row_text(r));
    g_waits->push_back(rows);
    // Answering with Enter lets the wait, whether a pause or an error box, return.
    press_key(key_enter);
}

// Drives the emulated PC with the default archiver services. Commands go through the real program
// runner to host archivers found along the DOS PATH, working on drive D:, a fresh temporary
// folder.
struct real_runs_test : ::testing::Test {
    temp_dir tmp;
    std::vector<std::vector<std::string>> waits;

    void SetUp() override {
        dos_reset();
        exec_reset();
        port_reset();
        ems_xms_reset();
        reset_screen();  // the whole PC, memory included
        dos_configure_from_host();
        dos_map_drive(3, tmp.path().string());  // D:
        dos_mark_console();
        g_waits = &waits;
        // Each wait for a key calls record_wait, which is how a test sees and answers every
        // screen.
        ui().input.time_slice = record_wait;
        config_reset();
        test::use_host_archivers(config());
        catalogue_reset();
        ASSERT_GT(catalogue_allocate(200, 50), 0);
        reset_archiver_state();
        // Unlike host_runs_test, run_program is not replaced, so every run really starts a
        // program.
        archiver().services = default_archiver_services();
        init_archiver_table();
        // Reading a catalogue then selects the archiver for its type, which is why listing X.ZIP
        // leaves the letter 'Z' current.
        catalogue().hooks.archiver_configured = select_archiver_for_catalogue;
        write_file(tmp / "A.TXT", "alpha\n");
        write_file(tmp / "B.TXT", "beta\n");
        fs::create_directory(tmp / "OUT");
        ASSERT_EQ(dos_change_dir("D:\\"), 0);
    }
    void TearDown() override {
        // The pointer and hook are cleared first, so no later time slice writes into this
        // fixture's destroyed vector.
        g_waits = nullptr;
        ui().input.time_slice = nullptr;
        port_reset();
        exec_reset();
        catalogue_reset();
        dos_reset();
    }

    // The option set as the operations fill it.
    void fill(const char* archiver_record::*op) {
        // No table init or selection happens here, unlike the host version. The current archiver
        // must already be set, by listing() or select_archiver().
        auto& s = archiver();
        s.options.command = s.current.*op;
        s.options.method = s.current.method_option;
        s.options.work_option = s.current.work_option;
        s.options.work_dir = s.current.work_dir;
    }

    // Member names the catalogue reads from the archive now.
    std::vector<std::string> listing(const char* dos_path) {
        std::vector<std::string> names;
        // A failed read returns {"(unreadable)"}, so a comparison fails with a visible value
        // rather than an empty list. A successful read also reselects the archiver through the
        // hook.
        if (read_catalogue(dos_path) != rd_ok) return {"(unreadable)"};
        for (int i = 0; i < member_count(); ++i) names.push_back(member_at(i).name);
        return names;
    }

    bool some_wait_shows(const std::string& text) {
        // Searches every row of every screen kept since the last waits.clear().
        for (auto& rows : waits)
            for (auto& r : rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(real_runs_test, unzip_extracts_tests_and_zip_deletes) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    std::string out;
    ASSERT_EQ(run({"zip", "-q", "X.ZIP", "A.TXT", "B.TXT"}, tmp.path(), &out), 0);
    EXPECT_EQ(listing("D:\\X.ZIP"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(archiver().current.type_letter, 'Z');

    fill(&archiver_record::extract);
    build_command("D:\\X.ZIP", "D:\\OUT\\", "A.TXT", "", side_extract);
    EXPECT_EQ(run_extract_program(0), 0);
    EXPECT_EQ(read_file(tmp / "OUT" / "A.TXT"), "alpha\n");
    EXPECT_FALSE(fs::exists(tmp / "OUT" / "B.TXT"));

    ASSERT_EQ(dos_change_dir("D:\\"), 0);
    fill(&archiver_record::test);
    build_command("D:\\X.ZIP", nullptr, nullptr, nullptr, side_read);
    EXPECT_EQ(run_extract_program(10), 0);

    fill(&archiver_record::delete_);
    build_command("D:\\X.ZIP", nullptr, "B.TXT", "", side_change);
    EXPECT_EQ(run_compress_program(0), 0);
    EXPECT_EQ(listing("D:\\X.ZIP"), std::vector<std::string>{"A.TXT"});
    // Runs that exit with 0 put no ERROR CODE on any waiting screen.
    EXPECT_FALSE(some_wait_shows("ERROR CODE"));
}

TEST_F(real_runs_test, unzip_failures_show_the_real_exit_code) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    std::string out;
    ASSERT_EQ(run({"zip", "-q", "X.ZIP", "A.TXT"}, tmp.path(), &out), 0);
    write_file(tmp / "BAD.ZIP", read_file(tmp / "X.ZIP").substr(0, 40));
    // No catalogue was read, so the format is selected by hand.
    select_archiver('Z');

    fill(&archiver_record::extract);
    build_command("D:\\X.ZIP", "D:\\OUT\\", "NOPE.TXT", "", side_extract);
    EXPECT_EQ(run_extract_program(0), 11);  // no member matched
    // A non-zero exit is shown with its code on a screen that waits for a key, and record_wait
    // kept that screen.
    EXPECT_TRUE(some_wait_shows("ERROR CODE=11"));

    // Cleared so the next check sees only the test run's screens.
    waits.clear();
    fill(&archiver_record::test);
    build_command("D:\\BAD.ZIP", nullptr, nullptr, nullptr, side_read);
    EXPECT_EQ(run_extract_program(10), 9);  // no zip file
    EXPECT_TRUE(some_wait_shows("ERROR CODE=9"));
}

TEST_F(real_runs_test, arj_extracts_tests_and_deletes) {
    VELM_REQUIRE_PROGRAM("arj");
    std::string out;
    ASSERT_EQ(run({"arj", "a", "-2d", "Y.ARJ", "A.TXT", "B.TXT"}, tmp.path(), &out), 0);
    EXPECT_EQ(listing("D:\\Y.ARJ"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(archiver().current.type_letter, 'R');

    fill(&archiver_record::extract);
    build_command("D:\\Y.ARJ", "D:\\OUT\\", "B.TXT", "", side_extract);
    EXPECT_EQ(run_extract_program(0), 0);
    EXPECT_EQ(read_file(tmp / "OUT" / "B.TXT"), "beta\n");
    EXPECT_FALSE(fs::exists(tmp / "OUT" / "A.TXT"));

    ASSERT_EQ(dos_change_dir("D:\\"), 0);
    fill(&archiver_record::test);
    build_command("D:\\Y.ARJ", nullptr, nullptr, nullptr, side_read);
    EXPECT_EQ(run_extract_program(10), 0);

    fill(&archiver_record::delete_);
    build_command("D:\\Y.ARJ", nullptr, "A.TXT", "", side_change);
    EXPECT_EQ(run_compress_program(0), 0);
    EXPECT_EQ(listing("D:\\Y.ARJ"), std::vector<std::string>{"B.TXT"});
    EXPECT_FALSE(some_wait_shows("ERROR CODE"));
}

TEST_F(real_runs_test, arj_failures_show_the_real_exit_code) {
    VELM_REQUIRE_PROGRAM("arj");
    std::string out;
    ASSERT_EQ(run({"arj", "a", "-2d", "Y.ARJ", "A.TXT"}, tmp.path(), &out), 0);
    write_file(tmp / "JUNK.ARJ", "this is no archive at all\n");
    select_archiver('R');

    fill(&archiver_record::extract);
    build_command("D:\\Y.ARJ", "D:\\OUT\\", "NOPE.TXT", "", side_extract);
    EXPECT_EQ(run_extract_program(0), 1);  // member missing
    EXPECT_TRUE(some_wait_shows("ERROR CODE=1"));

    waits.clear();
    fill(&archiver_record::test);
    build_command("D:\\JUNK.ARJ", nullptr, nullptr, nullptr, side_read);
    EXPECT_EQ(run_extract_program(10), 9);  // not an ARJ archive
    EXPECT_TRUE(some_wait_shows("ERROR CODE=9"));
}

TEST_F(real_runs_test, list_files_reach_arj_and_zip) {
    VELM_REQUIRE_PROGRAM("arj");
    VELM_REQUIRE_PROGRAM("zip");
    std::string out;
    ASSERT_EQ(run({"arj", "a", "-2d", "Y.ARJ", "A.TXT", "B.TXT"}, tmp.path(), &out), 0);
    ASSERT_EQ(run({"zip", "-q", "X.ZIP", "A.TXT", "B.TXT"}, tmp.path(), &out), 0);
    // A list file as DOS writes it: CR LF line ends.
    write_file(tmp / "$Z.$", "A.TXT\r\nB.TXT\r\n");

    select_archiver('R');
    fill(&archiver_record::extract);
    // list_reference turns the list path into the form the format takes. For ARJ this is the path
    // with a leading !, as the next check shows.
    build_command("D:\\Y.ARJ", "D:\\OUT\\", list_reference("D:\\$Z.$").c_str(), nullptr,
                  side_extract);
    EXPECT_STREQ(archiver().command.c_str(), "e D:\\Y.ARJ !D:\\$Z.$ ");
    EXPECT_EQ(run_extract_program(0), 0);
    EXPECT_EQ(read_file(tmp / "OUT" / "A.TXT"), "alpha\n");
    EXPECT_EQ(read_file(tmp / "OUT" / "B.TXT"), "beta\n");

    ASSERT_EQ(dos_change_dir("D:\\"), 0);
    // The same list now names B.TXT only, for the ZIP delete.
    write_file(tmp / "$Z.$", "B.TXT\r\n");
    select_archiver('Z');
    fill(&archiver_record::delete_);
    build_command("D:\\X.ZIP", nullptr, list_reference("D:\\$Z.$").c_str(), nullptr,
                  side_change);
    EXPECT_EQ(run_compress_program(0), 0);
    EXPECT_EQ(listing("D:\\X.ZIP"), std::vector<std::string>{"A.TXT"});
    EXPECT_FALSE(some_wait_shows("ERROR CODE"));
}

TEST_F(real_runs_test, formats_left_at_dos_names_report_the_missing_program) {
    // zoo.exe keeps its DOS name, which nothing on the host answers to.
    select_archiver('O');
    fill(&archiver_record::test);
    build_command("D:\\Z.ZOO", nullptr, nullptr, nullptr, side_read);
    // When no program is found, the runner returns -1, and the box names the program it looked
    // for.
    EXPECT_EQ(run_extract_program(0), -1);
    EXPECT_TRUE(some_wait_shows("ERROR CODE=-1"));
    EXPECT_TRUE(some_wait_shows("Program zoo.exe"));
}

}  // namespace
}  // namespace velm::test
