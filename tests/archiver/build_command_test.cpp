// Command texts built from the table, character for character.
#include <functional>

#include "tests/archiver/archiver_fixture.h"

namespace velm::test {
namespace {

using field = const char* archiver_record::*;

// Each test selects a type with start, then sets path_mode and the option set through fill. It
// then compares build_command's returned text exactly, leading and trailing blanks included.
struct build_command_test : archiver_fixture {
    // Fills the option set the way the operations usually do.
    void fill(field op) {
        // fill must follow start, because it reads the record that select_archiver made current.
        // build_command takes these options from archiver().options, and a null op leaves the
        // command null.
        auto& s = archiver();
        const archiver_record& r = s.current;
        s.options.command = op ? r.*op : nullptr;
        s.options.method = r.method_option;
        s.options.extra = r.extra_option;
        s.options.work_option = r.work_option;
        s.options.work_dir = r.work_dir;
    }
};

// With both versions at 204 and zip_ems, zip_xms and zip_dpmi all 'Y', no memory options appear
// and the text starts with a blank, so the run line shows two blanks after PKUNZIP.EXE.
TEST_F(build_command_test, worked_example_1_pkunzip_extracts_highlighted_member) {
    auto& c = config();
    c.zip_ver = c.unzip_ver = 204;
    c.zip_ems = c.zip_xms = c.zip_dpmi = 'Y';
    start('Z');
    fill(&archiver_record::extract);
    EXPECT_STREQ(build_command("C:\\A\\X.ZIP", "D:\\OUT", "README.TXT", "DOCS/", side_extract),
                 " -e C:\\A\\X.ZIP DOCS/README.TXT");
    // Building an extract command already changes into the target, so the change is recorded
    // before any program runs.
    EXPECT_EQ(chdirs, std::vector<std::string>{"D:\\OUT"});
    EXPECT_EQ(run_extract_program(0), 0);
    EXPECT_EQ(runs, std::vector<std::string>{"1|0|PKUNZIP.EXE  -e C:\\A\\X.ZIP DOCS/README.TXT"});
}

TEST_F(build_command_test, worked_example_2_arj_adds_a_list_with_dirs) {
    config().def_fact_arj = '2';  // "-m1      [BEST COMPRESSION]"
    start('R');
    archiver().path_mode = path_dirs;
    fill(&archiver_record::add);
    const char* expected = "a -e -m1 -e- C:\\A\\Y.ARJ !C:\\WORK\\$Z.$ ";
    EXPECT_STREQ(build_command("C:\\A\\Y.ARJ", nullptr, "!C:\\WORK\\$Z.$", nullptr, side_change),
                 expected);
    // At the fixture's 600000 free bytes, ARJ runs with mode 1 on screen 0, as the first run line
    // shows.
    EXPECT_EQ(run_compress_program(0), 0);
    // Little memory left: ARJ runs swapped.
    free_bytes = 324999;
    // Filled and built again so that free_bytes is the only difference between the two runs.
    fill(&archiver_record::add);
    build_command("C:\\A\\Y.ARJ", nullptr, "!C:\\WORK\\$Z.$", nullptr, side_change);
    EXPECT_EQ(run_compress_program(0), 0);
    EXPECT_EQ(runs, (std::vector<std::string>{std::string("1|0|ARJ.EXE ") + expected,
                                              std::string("3|11|ARJ.EXE ") + expected}));
}

// With only zip_ems set to 'Y', the "-)" and "--" options stay in the PKZIP command, unlike
// example 1.
TEST_F(build_command_test, worked_example_3_pkzip_adds_by_specification) {
    auto& c = config();
    c.zip_ver = 204;
    c.zip_ems = 'Y';
    c.def_fact_zip = '1';  // "-ex [MAXIMAL COMPRESSION]"
    start('Z');
    archiver().path_mode = path_dirs;
    fill(&archiver_record::add);
    EXPECT_STREQ(build_command("C:\\A\\X.ZIP", nullptr, "C:\\SRC\\*.*", nullptr, side_change),
                 "-) -- -a -P -ex C:\\A\\X.ZIP C:\\SRC\\*.*");
    EXPECT_EQ(run_compress_program(0), 0);
    EXPECT_EQ(runs,
              std::vector<std::string>{"1|0|PKZIP.EXE -) -- -a -P -ex C:\\A\\X.ZIP C:\\SRC\\*.*"});
}

// path_dirs turns ARJ's extract into "x -jyco" instead of "e"; the text ends in a blank.
TEST_F(build_command_test, worked_example_4_arj_extracts_with_dirs_by_x) {
    start('R');
    archiver().path_mode = path_dirs;
    fill(&archiver_record::extract);
    EXPECT_STREQ(build_command("C:\\A\\Y.ARJ", "D:\\OUT", "MAIN.C", "SRC\\", side_extract),
                 "x -jyco C:\\A\\Y.ARJ SRC\\MAIN.C ");
    EXPECT_EQ(chdirs, std::vector<std::string>{"D:\\OUT"});
    EXPECT_EQ(run_extract_program(0), 0);
    EXPECT_EQ(runs, std::vector<std::string>{"1|0|ARJ.EXE x -jyco C:\\A\\Y.ARJ SRC\\MAIN.C "});
}

// One row of the command table; target and extra may be null or empty, and expected is the exact
// output.
struct command_case {
    const char* what;
    std::function<void()> setup;  // configuration and switches, before start-up
    char type;
    field op;
    // Passed as build_command's last argument; the rows use 0 for adding, moving and freshening, 1
    // for extracting, 2 for testing and 3 for the self-extractor.
    int side;
    // Rows named "with dirs" use 1 and rows named "recursing" use 2.
    int path_mode;
    const char* archive;
    const char* target;
    const char* member;
    const char* extra;
    const char* expected;
};

// Raises only the zip version; unzip stays at its default, and the row shows that this alone
// brings the memory options.
void zip204() {
    config().zip_ver = 204;
}
void nothing() {}

// Rows are grouped by the template letter or step each one exercises, as their comments say.
const command_case command_cases[] = {
    // Letter 9 and the authenticity switch.
    {"zip 110/110: no memory options", nothing, 'Z', &archiver_record::extract, 1, 0,
     "C:\\X.ZIP", "", "A.TXT", nullptr, " -e C:\\X.ZIP A.TXT"},
    {"zip 204, unzip 110: memory options", zip204, 'Z', &archiver_record::extract, 1, 0,
     "C:\\X.ZIP", "", "A.TXT", nullptr, "-) -+ -- -e C:\\X.ZIP A.TXT"},
    {"unzip 204 alone also gives them",
     [] { config().unzip_ver = 204; config().zip_dpmi = 'Y'; }, 'Z',
     &archiver_record::test, 2, 0, "C:\\X.ZIP", nullptr, nullptr, nullptr,
     "-+ -- -t C:\\X.ZIP "},
    {"authenticity on adding",
     [] {
         auto& c = config();
         c.zip_ver = 204;
         c.zip_ems = c.zip_xms = c.zip_dpmi = 'Y';
         // With authenticity on, adding gains "-! -xavextra.txt"; the next row shows that
         // extracting ignores it.
         toggle_authenticity();
     },
     'Z', &archiver_record::add, 0, 0, "C:\\X.ZIP", nullptr, "*.TXT", nullptr,
     "-! -xavextra.txt -a C:\\X.ZIP *.TXT"},
    {"authenticity not on extracting", [] { toggle_authenticity(); }, 'Z',
     &archiver_record::extract, 1, 0, "C:\\X.ZIP", nullptr, "A.TXT", nullptr,
     " -e C:\\X.ZIP A.TXT"},
    // Letters E and F.
    {"zip password", [] { copy_field(archiver().password, "secret"); }, 'Z',
     &archiver_record::extract, 1, 0, "C:\\X.ZIP", "", "A.TXT", nullptr,
     " -e -ssecret C:\\X.ZIP A.TXT"},
    {"pak password after its path letters", [] { copy_field(archiver().password, "pw"); }, 'K',
     &archiver_record::add, 0, 0, "C:\\P.PAK", nullptr, "*.*", nullptr,
     "A /G=pw C:\\P.PAK *.*"},
    {"no password option, no password", [] { copy_field(archiver().password, "pw"); }, 'L',
     &archiver_record::test, 2, 1, "C:\\L.LZH", nullptr, nullptr, nullptr, "t C:\\L.LZH "},
    {"info-zip test with dirs", [] { config().info_zip = 'Y'; }, 'Z',
     &archiver_record::test, 2, 1, "C:\\X.ZIP", nullptr, nullptr, nullptr, "-t C:\\X.ZIP "},
    // Letter 3.
    {"work option with the work drive", [] { copy_field(config().awork_dsk, "D:"); },
     'Z', &archiver_record::extract, 1, 0, "C:\\X.ZIP", "", "A.TXT", nullptr,
     " -bD: -e C:\\X.ZIP A.TXT"},
    {"info-zip work directory is a word of its own",
     [] {
         // For Info-ZIP the work directory is a separate word, "-b D:", where PKZIP uses "-bD:".
         config().info_zip = 'Y';
         copy_field(config().awork_dsk, "D:");
     },
     'Z', &archiver_record::add, 0, 0, "C:\\X.ZIP", nullptr, "*.*", nullptr,
     " -b D: -j C:\\X.ZIP *.* "},
    // Letters A and B.
    {"zip extract with dirs", nothing, 'Z', &archiver_record::extract, 1, 1, "C:\\X.ZIP", "",
     "A.TXT", nullptr, " -e -d C:\\X.ZIP A.TXT"},
    {"zip add recursing", nothing, 'Z', &archiver_record::add, 0, 2, "C:\\X.ZIP", nullptr,
     "*.*", nullptr, " -a -Pr C:\\X.ZIP *.*"},
    {"sqz add without dirs", nothing, 'S', &archiver_record::add, 0, 0, "C:\\S.SQZ", nullptr,
     "*.*", nullptr, "a /p3 C:\\S.SQZ *.*"},
    {"info-zip extract without dirs", [] { config().info_zip = 'Y'; }, 'Z',
     &archiver_record::extract, 1, 0, "C:\\X.ZIP", "D:\\OUT", "A.TXT", "DOCS/",
     "-C -j C:\\X.ZIP DOCS/A.TXT "},
    {"info-zip add recursing", [] { config().info_zip = 'Y'; }, 'Z',
     &archiver_record::add, 0, 2, "C:\\X.ZIP", nullptr, "*.TXT", nullptr,
     " -r C:\\X.ZIP *.TXT "},
    {"info-zip list reference is not changed",
     [] { config().info_zip = 'Y'; }, 'Z', &archiver_record::add, 0, 0, "C:\\X.ZIP",
     nullptr, "-@ < C:\\WORK\\$Z.$", nullptr, " -j C:\\X.ZIP -@ < C:\\WORK\\$Z.$ "},
    // Letter C.
    {"rar extract adds -std", nothing, 'Q', &archiver_record::extract, 1, 0, "C:\\R.RAR", "",
     "A.TXT", nullptr, "e -std C:\\R.RAR A.TXT "},
    {"rar extract with dirs", nothing, 'Q', &archiver_record::extract, 1, 1, "C:\\R.RAR", "",
     "A.TXT", nullptr, "x -y -std C:\\R.RAR A.TXT "},
    {"sqz extract with dirs", nothing, 'S', &archiver_record::extract, 1, 1, "C:\\S.SQZ", "",
     "A.TXT", nullptr, "x C:\\S.SQZ A.TXT"},
    {"zip extract with dirs keeps its command", nothing, 'Z', &archiver_record::extract_overwrite,
     1, 2, "C:\\X.ZIP", "", "A.TXT", nullptr, " -o -d C:\\X.ZIP A.TXT"},
    // Letter X and side 3.
    {"arj self-extractor", nothing, 'R', &archiver_record::add, 3, 1, "C:\\Y.ARJ", nullptr,
     "A.TXT", "SUB\\", " f -je C:\\Y.ARJ "},
    // Letter $.
    {"restore label on extracting", [] { toggle_restore_label(); }, 'R',
     &archiver_record::extract, 1, 0, "C:\\Y.ARJ", nullptr, "A.TXT", nullptr,
     "e C:\\Y.ARJ A.TXT -$"},
    {"restore label not on adding", [] { toggle_restore_label(); }, 'R', &archiver_record::add, 0,
     0, "C:\\Y.ARJ", nullptr, "A.TXT", nullptr, "a -e C:\\Y.ARJ A.TXT "},
    {"volume label request", [] { request_volume_label('A'); }, 'R', &archiver_record::add, 0, 0,
     "C:\\Y.ARJ", nullptr, "A.TXT", nullptr, "a -e C:\\Y.ARJ A.TXT -$A"},
    // Letter #.
    {"uc2 extract with dirs",
     [] {
         // A pending member version of 3 is appended to the member as ";3", and the # option joins
         // target and member directory into "#D:\OUT\SRC\".
         archiver().uc2_version_pending = true;
         archiver().uc2_member_version = 3;
     },
     'U', &archiver_record::extract, 1, 1, "C:\\U.UC2", "D:\\OUT", "MAIN.C", "SRC\\",
     "e #D:\\OUT\\SRC\\ C:\\U.UC2 SRC\\MAIN.C;3"},
    {"uc2 extract without dirs", nothing, 'U', &archiver_record::extract, 1, 0, "C:\\U.UC2",
     "D:\\OUT", "MAIN.C", "SRC\\", "e #D:\\OUT C:\\U.UC2 SRC\\MAIN.C"},
    {"uc2 add recursing takes the member's directory", nothing, 'U', &archiver_record::add, 0, 2,
     "C:\\U.UC2", nullptr, "C:\\SRC\\*.* X", nullptr, "a -S #\\SRC\\ C:\\U.UC2 C:\\SRC\\*.* X"},
    {"uc2 add with dirs has no A option", nothing, 'U', &archiver_record::add, 0, 1, "C:\\U.UC2",
     nullptr, "*.*", "DOC\\", "a #DOC\\ C:\\U.UC2 DOC\\*.*"},
    {"uc2 extract recursing", nothing, 'U', &archiver_record::extract, 1, 2, "C:\\U.UC2", "",
     "*.*", nullptr, "e -S C:\\U.UC2 *.*"},
    // Letter Z.
    {"lha freshens by name then directory", nothing, 'L', &archiver_record::freshen, 0, 0,
     "C:\\L.LZH", nullptr, "C:\\SRC\\MAIN.C", nullptr, "f C:\\L.LZH MAIN.C C:\\SRC\\"},
    {"-README becomes ?README", nothing, 'Z', &archiver_record::extract, 1, 0, "C:\\X.ZIP",
     nullptr, "-README", nullptr, " -e C:\\X.ZIP ?README"},
    {"@README becomes ?README", nothing, 'Z', &archiver_record::extract, 1, 0, "C:\\X.ZIP",
     nullptr, "@README", nullptr, " -e C:\\X.ZIP ?README"},
    {"list reference keeps its at-sign", nothing, 'Z', &archiver_record::extract, 1, 0,
     "C:\\X.ZIP", nullptr, "@C:\\WORK\\$z.$", nullptr, " -e C:\\X.ZIP @C:\\WORK\\$z.$"},
    {"directory word starting with - becomes ?", nothing, 'R', &archiver_record::extract, 1, 0,
     "C:\\Y.ARJ", nullptr, "A.TXT", "-D\\", "e C:\\Y.ARJ ?D\\A.TXT "},
    {"!NAME becomes ?NAME for arj", nothing, 'R', &archiver_record::extract, 1, 0,
     "C:\\Y.ARJ", nullptr, "!LIST", nullptr, "e C:\\Y.ARJ ?LIST "},
    // Step 1: the final dot.
    {"archive without extension gets a dot", nothing, 'Z', &archiver_record::test, 2, 0,
     "C:\\DATA.V1\\ARCHIVE", nullptr, nullptr, nullptr, " -t C:\\DATA.V1\\ARCHIVE. "},
    // Version-dependent rows.
    {"lha before 2.05", [] { config().lzh_version = 204; }, 'L',
     &archiver_record::extract, 1, 1, "C:\\L.LZH", nullptr, "A.TXT", nullptr,
     "x /c /x C:\\L.LZH A.TXT"},
    {"lha 2.05", [] { config().lzh_version = 205; }, 'L', &archiver_record::extract, 1,
     1, "C:\\L.LZH", nullptr, "A.TXT", nullptr, "e /c C:\\L.LZH A.TXT"},
    {"zoo 2.00", [] { config().zoo_ver = 200; }, 'O', &archiver_record::add, 0, 0,
     "C:\\Z.ZOO", nullptr, "*.*", nullptr, "-a C:\\Z.ZOO *.*"},
    {"zoo 2.01", [] { config().zoo_ver = 201; }, 'O', &archiver_record::add, 0, 0,
     "C:\\Z.ZOO", nullptr, "*.*", nullptr, "ahP: C:\\Z.ZOO *.*"},
    {"pkunzip before 1.10 extracts with -x", [] { config().zip_ver = 109; }, 'Z',
     &archiver_record::extract, 1, 0, "C:\\X.ZIP", nullptr, "A.TXT", nullptr,
     " -x C:\\X.ZIP A.TXT"},
    {"pkzip 2.04 moves with -m-",
     [] {
         // With all three memory letters 'Y', PKZIP 2.04 moves with "-m-" and prints no memory
         // options.
         auto& c = config();
         c.zip_ver = 204;
         c.zip_ems = c.zip_xms = c.zip_dpmi = 'Y';
     },
     'Z', &archiver_record::move, 0, 0, "C:\\X.ZIP", nullptr, "*.*", nullptr,
      " -m- C:\\X.ZIP *.*"},
    {"info-zip moves with -m", [] { config().info_zip = 'Y'; config().zip_ver = 300; },
     'Z', &archiver_record::move, 0, 1, "C:\\X.ZIP", nullptr, "*.*", nullptr,
     "-m C:\\X.ZIP *.* "},
    {"sqz 1.08.3 moves with am and a work dir",
     [] {
         // SQZ 1083 moves with "am" and takes the work option "/wE:"; the next row shows 1.08.2
         // using "a" with no work option.
         config().sqz_ver = 1083;
         copy_field(config().awork_dsk, "E:");
     },
     'S', &archiver_record::move, 0, 1, "C:\\S.SQZ", nullptr, "*.*", nullptr,
     "am /wE: /p0 C:\\S.SQZ *.*"},
    {"sqz 1.08.2 has no work option", [] { copy_field(config().awork_dsk, "E:"); }, 'S',
     &archiver_record::move, 0, 1, "C:\\S.SQZ", nullptr, "*.*", nullptr, "a /p0 C:\\S.SQZ *.*"},
    {"hap 3.14 on a 386", [] { config().hap_var = 314; }, 'H', &archiver_record::move, 0,
     0, "C:\\H.HAP", nullptr, "*.*", nullptr, " m3 C:\\H.HAP *.*"},
    {"hap 3.00 cannot move", nothing, 'H', &archiver_record::move, 0, 0, "C:\\H.HAP", nullptr,
     "*.*", nullptr, " C:\\H.HAP *.*"},
    {"uc2 2.00 freshens", [] { config().uc_var = 200; }, 'U', &archiver_record::freshen, 0,
     0, "C:\\U.UC2", nullptr, "*.*", nullptr, "$FRE C:\\U.UC2 *.*"},
    {"uc2 2.00 extracts newer", [] { config().uc_var = 200; }, 'U',
     &archiver_record::extract_newer, 1, 0, "C:\\U.UC2", nullptr, "*.*", nullptr,
     "e !NEWER C:\\U.UC2 *.*"},
    {"rar method option", [] { config().def_fact_rar = '7'; }, 'Q', &archiver_record::add,
     0, 2, "C:\\R.RAR", nullptr, "*.*", nullptr, "a -std -m5 -s -r C:\\R.RAR *.* "},
};

TEST_F(build_command_test, table_of_commands) {
    for (const auto& k : command_cases) {
        SCOPED_TRACE(k.what);
        // One test runs every row, so SetUp is called again to reset the archiver state, the
        // configuration and the recorded boxes and runs.
        SetUp();
        // The row's setup must come before start, because start builds the table and selects the
        // type from the configuration and switches it finds.
        k.setup();
        start(k.type);
        archiver().path_mode = k.path_mode;
        fill(k.op);
        EXPECT_STREQ(build_command(k.archive, k.target, k.member, k.extra, k.side), k.expected);
        // No row comes near the length limit, so the flag must stay clear.
        EXPECT_FALSE(archiver().command_too_long);
    }
}

TEST_F(build_command_test, list_references) {
    struct {
        char type;
        char info_zip;
        const char* expected;
    } cases[] = {{'R', 'N', "!C:\\WORK\\$z.$"},
                 {'Z', 'Y', "-@ < C:\\WORK\\$z.$"},
                 {'Z', 'N', "@C:\\WORK\\$z.$"},
                 {'Q', 'Y', "@C:\\WORK\\$z.$"}};
    // ARJ refers to a list with "!", Info-ZIP ZIP with "-@ < ", and the others with "@"; the 'Q'
    // row shows that info_zip changes nothing outside type 'Z'.
    for (auto& k : cases) {
        SetUp();
        config().info_zip = k.info_zip;
        start(k.type);
        EXPECT_EQ(list_reference("C:\\WORK\\$z.$"), k.expected) << k.type;
    }
}

TEST_F(build_command_test, volume_label_request_is_used_once) {
    start('R');
    request_volume_label('B');
    fill(&archiver_record::add);
    EXPECT_STREQ(build_command("C:\\Y.ARJ", nullptr, "*.*", nullptr, side_change),
                 "a -e C:\\Y.ARJ *.* -$B");
    // The request is consumed by the first build: the second text loses "-$B" but keeps its
    // trailing blank.
    EXPECT_STREQ(build_command("C:\\Y.ARJ", nullptr, "*.*", nullptr, side_change),
                 "a -e C:\\Y.ARJ *.* ");
}

TEST_F(build_command_test, other_template_characters_are_copied) {
    start('R');
    archiver().current.template_ = "C,I=Z";
    fill(&archiver_record::delete_);
    EXPECT_STREQ(build_command("C:\\Y.ARJ", nullptr, "A.TXT", nullptr, side_change),
                 "d,C:\\Y.ARJ=A.TXT");
}

TEST_F(build_command_test, blanks_and_backslashes_collapse_but_dotted_dirs_do_not_count) {
    start('R');
    fill(&archiver_record::extract);
    // Doubled and tripled backslashes collapse to one, and the blank extra word disappears. NAME
    // still gets a final dot because the dot in directory A.B does not count as an extension.
    EXPECT_STREQ(build_command("C:\\\\A.B\\\\NAME", "", "X\\\\\\Y.TXT", "  ", side_extract),
                 "e C:\\A.B\\NAME. X\\Y.TXT ");
}

TEST_F(build_command_test, windows_expander_asks_for_the_last_underscore) {
    // Only expand.exe is found on the path; every other search comes back empty.
    archiver().services.find_on_path = [](const char* n) {
        return std::string(n) == "expand.exe" ? std::string("C:\\WINDOWS\\EXPAND.EXE")
                                              : std::string();
    };
    start('W');
    // "_" is refused, then "T" replaces only the last underscore: READ_ME.TX_ becomes READ_ME.TXT
    // in D:\OUT, and the underscore inside the name stays.
    replacement = "_T";  // "_" is refused and asked again
    EXPECT_STREQ(build_command("C:\\IN\\READ_ME.TX_", "D:\\OUT", "READ_ME.TX_", nullptr, 1),
                 "C:\\IN\\READ_ME.TX_ D:\\OUT\\READ_ME.TXT");
    EXPECT_EQ(run_extract_program(0), 0);
    EXPECT_EQ(runs, std::vector<std::string>{
                        "1|0|C:\\WINDOWS\\EXPAND.EXE C:\\IN\\READ_ME.TX_ D:\\OUT\\READ_ME.TXT"});

    // Esc at the prompt: nothing runs.
    replacement = "";
    // An empty answer reads as 0 from the fixture's prompt, so the command is empty, the run
    // returns 1 and no second run is recorded.
    EXPECT_STREQ(build_command("C:\\IN\\A.TX_", nullptr, "A.TX_", nullptr, 1), "");
    EXPECT_EQ(run_extract_program(0), 1);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(build_command_test, windows_without_expander_reports_missing_program) {
    start('W');
    // The fixture's find_on_path finds nothing, so running fails with the missing-program box and
    // returns 1.
    build_command("C:\\IN\\A.TX_", nullptr, "A.TX_", nullptr, 1);
    EXPECT_EQ(run_extract_program(0), 1);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "Program to process compressed|file not found or defined."});
}

// Names reach the archiver as words of its command line: nothing in them may
// redirect, pipe, or be read as a switch or a list file.
TEST_F(build_command_test, hostile_words_are_refused_and_nothing_runs) {
    struct {
        const char* what;
        int side;
        const char* member;
        const char* extra;
        const char* target;
    } cases[] = {
        {"redirection in the member", side_extract, "x>C:\\VICTIM.TXT", nullptr, nullptr},
        {"append in the directory", side_extract, "A.TXT", ">>C:\\AUTOEXEC.BAT/", nullptr},
        {"input redirection", side_read, "<C:\\X", nullptr, nullptr},
        {"pipe", side_extract, "A|FORMAT", nullptr, nullptr},
        {"control code", side_extract, "A\nB", nullptr, nullptr},
        {"redirection in the target", side_extract, "A.TXT", nullptr, "D:\\>X"},
        {"switch when deleting", side_change, "-README", nullptr, nullptr},
        {"switch in the directory when deleting", side_change, "A.TXT", "-D/", nullptr},
        {"list file when deleting", side_change, "@LIST", nullptr, nullptr},
    };
    // Each case sets command_unsafe; running then returns 1, starts nothing and shows exactly one
    // box.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        start('Z');
        // side_read cases use the extract command; only side_change deletes.
        fill(k.side == side_change ? &archiver_record::delete_ : &archiver_record::extract);
        build_command("C:\\X.ZIP", k.target, k.member, k.extra, k.side);
        EXPECT_TRUE(archiver().command_unsafe);
        int rc = k.side == side_change ? run_compress_program(0) : run_extract_program(0);
        EXPECT_EQ(rc, 1);
        EXPECT_TRUE(runs.empty());
        EXPECT_EQ(boxes, std::vector<std::string>{"VELM can not pass this name|to the compression PGM"});
    }
    // LHA freshens by name and then the directory, each a word of its own.
    for (const char* member : {"SUB/-Y.TXT", "-D/Y.TXT", "@L/Y.TXT"}) {
        SCOPED_TRACE(member);
        SetUp();
        start('L');
        fill(&archiver_record::freshen);
        build_command("C:\\X.LZH", nullptr, member, nullptr, side_change);
        EXPECT_TRUE(archiver().command_unsafe) << archiver().command.c_str();
    }
    // The Info-ZIP list reference is VELM's own redirection and stays.
    SetUp();
    config().info_zip = 'Y';
    start('Z');
    fill(&archiver_record::add);
    // The Info-ZIP list reference contains "<" and starts with "-", yet it is not flagged.
    build_command("C:\\X.ZIP", nullptr, "-@ < C:\\WORK\\$z.$", nullptr, side_change);
    EXPECT_FALSE(archiver().command_unsafe);
}

// The target may hold a program of the archiver's name (extracted there
// earlier): the archiver is the one found before the change into it.
TEST_F(build_command_test, programs_are_found_before_the_change_into_the_target) {
    std::string cwd = "C:\\START";
    auto& sv = archiver().services;
    sv.change_directory = [&](const char* d) {
        cwd = d;
        return 0;
    };
    bool found_at_start = true;
    // Any lookup made after the change into D:\OUT would return the batch file, so the expected
    // run line proves the program was found in C:\START.
    sv.resolve_program = [&](const char* n) {
        if (cwd != "C:\\START") return std::string("D:\\OUT\\PKUNZIP.BAT");
        return found_at_start ? "C:\\BIN\\" + std::string(n) : std::string();
    };
    start('Z');
    fill(&archiver_record::extract);
    build_command("C:\\X.ZIP", "D:\\OUT", "A.TXT", nullptr, side_extract);
    EXPECT_EQ(run_extract_program(0), 0);
    ASSERT_EQ(runs.size(), 1u);
    // The first 22 characters are "1|0|" and the 18-character program path.
    EXPECT_EQ(runs[0].substr(0, 22), "1|0|C:\\BIN\\PKUNZIP.EXE");
    // Not found then: nothing runs, and the program is reported as not started.
    cwd = "C:\\START";
    found_at_start = false;
    fill(&archiver_record::extract);
    build_command("C:\\X.ZIP", "D:\\OUT", "A.TXT", nullptr, side_extract);
    // The program was not found before the change, so the run returns -1 and reports the program
    // through program_error_box with that code.
    EXPECT_EQ(run_extract_program(0), -1);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(prog_boxes, std::vector<std::string>{"-1|PKUNZIP.EXE"});
}

TEST_F(build_command_test, a_failed_change_to_the_target_runs_nothing) {
    start('Z');
    // A nonzero result means the change failed; build_command records it in target_failed.
    archiver().services.change_directory = [](const char*) { return 3; };
    fill(&archiver_record::extract);
    build_command("C:\\X.ZIP", "D:\\GONE", "A.TXT", nullptr, side_extract);
    EXPECT_TRUE(archiver().target_failed);
    EXPECT_EQ(run_extract_program(0), 1);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(boxes, std::vector<std::string>{"Could not change to the|target directory"});
}

TEST_F(build_command_test, a_command_that_does_not_fit_never_runs) {
    start('R');
    fill(&archiver_record::delete_);
    // A 250-character member makes the ARJ delete command too long, so running shows one box,
    // returns 1 and starts nothing.
    std::string member(250, 'M');
    build_command("C:\\Y.ARJ", nullptr, member.c_str(), nullptr, side_change);
    EXPECT_TRUE(archiver().command_too_long);
    EXPECT_EQ(run_compress_program(0), 1);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
}  // namespace velm::test
