// The runners' rules: program, run mode, screen mode and exit codes.
#include "tests/archiver/archiver_fixture.h"

namespace velm::test {
namespace {

// Adds one helper to archiver_fixture that readies the archiver state the runners read, so each
// test only names the type letter, the command field of the record, the side and the member.
struct runners_test : archiver_fixture {
    // Selects a type and builds a command for an operation as the operations do.
    void prepare(char type, const char* archiver_record::*op, int side,
                 const char* member = "A.TXT") {
        // The table is set up before each selection; table_test shows that init starts again from
        // the table as defined, so calling prepare twice in one test is fine.
        init_archiver_table();
        // ASSERT inside a void helper only leaves prepare, not the test, so a failed selection
        // still lets the calling test go on and fail on its own checks.
        ASSERT_EQ(select_archiver(type), 0);
        auto& s = archiver();
        // The pointer to member picks which command text of the selected row becomes the command,
        // e.g. &archiver_record::extract or &archiver_record::delete_.
        s.options.command = s.current.*op;
        // Method, work option and work directory come from the selected row into the option set,
        // as the operations copy them before building.
        s.options.method = s.current.method_option;
        s.options.work_option = s.current.work_option;
        s.options.work_dir = s.current.work_dir;
        // Archive "C:\A.X" with one member; the built text lands in archiver().command, which the
        // first test reads back.
        build_command("C:\\A.X", nullptr, member, nullptr, side);
    }
};

TEST_F(runners_test, pkunzip_before_2_04_loses_the_memory_options) {
    // The built command below still holds the memory options "-) -+ --" ahead of "-e"; the
    // recorded run shows the same command without them.
    config().zip_ver = 204;
    prepare('Z', &archiver_record::extract, side_extract);
    EXPECT_STREQ(archiver().command.c_str(), "-) -+ -- -e C:\\A.X A.TXT");
    run_extract_program(0);
    EXPECT_EQ(runs, std::vector<std::string>{"1|0|PKUNZIP.EXE -e C:\\A.X A.TXT"});
}

TEST_F(runners_test, pkzip_before_2_04_loses_them_too) {
    config().zip_ver = 110;
    // unzip_ver stays at 204 here, so only the zip version is below 2.04 for this compress run.
    config().unzip_ver = 204;
    prepare('Z', &archiver_record::delete_, side_change);
    run_compress_program(0);
    EXPECT_EQ(runs, std::vector<std::string>{"1|0|PKZIP.EXE -d C:\\A.X A.TXT"});
}

TEST_F(runners_test, an_exclamation_mark_second_blanks_the_first_two) {
    prepare('R', &archiver_record::extract, side_extract);
    // The command is replaced after building: with '!' as its second character the recorded run
    // shows "x!" turned into two blanks, so three spaces follow ARJ.EXE (one separator plus the
    // two blanks).
    archiver().command.assign("x!e C:\\A.X");
    run_extract_program(0);
    EXPECT_EQ(runs, std::vector<std::string>{"1|0|ARJ.EXE   e C:\\A.X"});
}

TEST_F(runners_test, missing_command_or_program_runs_nothing) {
    // HAP's row gives no move command, so the compress runner refuses with the first box and
    // returns 1.
    prepare('H', &archiver_record::move, side_change);
    EXPECT_EQ(run_compress_program(0), 1);
    prepare('H', &archiver_record::extract_newer, side_extract);
    EXPECT_EQ(run_extract_program(0), 1);
    // Clearing both HAP program paths makes even supported operations refuse, now with the second
    // box text.
    config().pah_pgm[0] = '\0';
    config().hap_pgm[0] = '\0';
    prepare('H', &archiver_record::extract, side_extract);
    EXPECT_EQ(run_extract_program(0), 1);
    prepare('H', &archiver_record::add, side_change);
    EXPECT_EQ(run_compress_program(0), 1);
    // All four refusals stop before anything is recorded as run.
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "Function not supported|by this compression PGM",
                         "Function not supported|by this compression PGM",
                         "Program to process compressed|file not found or defined.",
                         "Program to process compressed|file not found or defined."}));
    // Each runner empties the option set even when it refused.
    EXPECT_EQ(archiver().options.command, nullptr);
}

TEST_F(runners_test, run_modes_and_screen_modes) {
    struct {
        const char* what;
        char type;
        bool info_zip;
        // Bytes the fake free_memory service reports; ARJ at 325000 is spawned and at 324999
        // swapped, so 325000 is the lowest amount that still spawns.
        long free;
        // A nonzero swap_zip swaps even ARC, which spawns-or-swaps by the other rules otherwise.
        short swap_zip;
        bool compress;
        // Screen mode passed to the runner; 9 is the pager listing case in both the ARJ and
        // Info-ZIP rows.
        int screen;
        const char* expected_prefix;
    } cases[] = {
        {"zip spawns", 'Z', false, 600000, 0, false, 0, "1|0|"},
        {"info-zip swaps", 'Z', true, 600000, 0, false, 0, "3|11|"},
        {"arj with memory spawns", 'R', false, 325000, 0, false, 10, "1|10|"},
        {"arj short of memory swaps", 'R', false, 324999, 0, true, 0, "3|11|"},
        {"uc2 swaps", 'U', false, 600000, 0, false, 0, "3|11|"},
        {"hap swaps", 'H', false, 600000, 0, true, 0, "3|11|"},
        {"sqz swaps", 'S', false, 600000, 0, false, 0, "3|11|"},
        {"rar extracts spawned", 'Q', false, 600000, 0, false, 0, "1|0|"},
        {"rar changes swapped", 'Q', false, 600000, 0, true, 0, "3|11|"},
        {"swap_zip swaps everything", 'A', false, 600000, 1, false, 0, "3|11|"},
        {"listing into a pager", 'R', false, 600000, 0, true, 9, "2|20|"},
        {"info-zip listing into a pager", 'Z', true, 600000, 0, true, 9, "3|20|"},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        // SetUp is run again per case to reset the fixture, since the recorded runs would
        // otherwise pile up and the size check below would fail from the second case on.
        SetUp();
        config().info_zip = k.info_zip ? 'Y' : 'N';
        config().swap_zip = k.swap_zip;
        free_bytes = k.free;
        // Compress cases run the test command on the read side; the others run extract on the
        // extract side.
        if (k.compress) {
            prepare(k.type, &archiver_record::test, side_read);
            run_compress_program(k.screen);
        } else {
            prepare(k.type, &archiver_record::extract, side_extract);
            run_extract_program(k.screen);
        }
        ASSERT_EQ(runs.size(), 1u);
        // Only the leading fields are compared, so the command text after them does not matter to
        // this test.
        EXPECT_EQ(runs[0].substr(0, std::string(k.expected_prefix).size()), k.expected_prefix)
            << runs[0];
    }
}

TEST_F(runners_test, exit_codes_and_boxes) {
    struct {
        const char* what;
        char type;
        std::int16_t zip_ver;
        bool compress;
        int code;
        int result;
        // Program boxes are recorded as "code|program", e.g. "3|PKUNZIP.EXE" for exit code 3.
        const char* box;  // nullptr: no box
    } cases[] = {
        {"pkunzip 1.93 warning", 'Z', 193, false, 1, 1, nullptr},
        {"pkunzip 1.92 warning", 'Z', 192, false, 1, 1, "1|PKUNZIP.EXE"},
        {"pkunzip error", 'Z', 204, false, 3, 3, "3|PKUNZIP.EXE"},
        {"lha warning on extracting", 'L', 110, false, 1, 0, nullptr},
        {"lha warning on changing", 'L', 110, true, 1, 1, nullptr},
        {"lha error", 'L', 110, true, 2, 2, "2|LHA.exe"},
        {"arj cannot start", 'R', 110, false, -1, -1, "-1|ARJ.EXE"},
        {"pkzip warning is shown", 'Z', 204, true, 1, 1, "1|PKZIP.EXE"},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        config().zip_ver = k.zip_ver;
        // Exit code the fake runner reports for the next run; -1 stands for a program that could
        // not be started, as the ARJ case names it.
        exit_code = k.code;
        int rc;
        if (k.compress) {
            prepare(k.type, &archiver_record::delete_, side_change);
            rc = run_compress_program(0);
        } else {
            prepare(k.type, &archiver_record::extract, side_extract);
            rc = run_extract_program(0);
        }
        EXPECT_EQ(rc, k.result);
        // A null box means the run must record no program box at all, as for the 1.93 warning or
        // the LHA warnings.
        EXPECT_EQ(prog_boxes, k.box ? std::vector<std::string>{k.box} : std::vector<std::string>{});
    }
}

TEST_F(runners_test, pause_after_a_swapped_run_in_screen_mode_10) {
    // SQZ is swapped (see run_modes_and_screen_modes), so screen mode 10 makes the runner itself
    // wait for a key.
    prepare('S', &archiver_record::extract, side_extract);
    run_extract_program(10);
    EXPECT_EQ(pauses, "Pausing to view results - Press any key to continue");
    pauses.clear();
    prepare('R', &archiver_record::extract, side_extract);
    run_extract_program(10);  // spawned: the DOS window pauses instead
    EXPECT_EQ(pauses, "");
}

TEST_F(runners_test, self_extractors_other_than_zip_and_arj_are_not_changed) {
    // The services are replaced by lambdas so the archive is taken for a self-extractor; with
    // detection letter 'l' the change is refused with a box and nothing runs.
    archiver().services.sfx_index = []() { return 12; };
    archiver().services.detection_letter = []() { return 'l'; };
    prepare('L', &archiver_record::delete_, side_change);
    EXPECT_EQ(run_compress_program(0), 1);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(boxes, std::vector<std::string>{"Function not supported|for this type SFX file"});

    // With detection letter 'r' the same kind of change is allowed and runs once, returning 0.
    archiver().services.detection_letter = []() { return 'r'; };
    prepare('R', &archiver_record::delete_, side_change);
    EXPECT_EQ(run_compress_program(0), 0);
    EXPECT_EQ(runs.size(), 1u);
}

}  // namespace
}  // namespace velm::test
