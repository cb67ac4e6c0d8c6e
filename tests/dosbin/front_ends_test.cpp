// The DOS front ends as VELM runs them: the default configuration record, the
// command built by build_command, the real runners on the emulated PC, the
// front ends found first on the DOS PATH, the host's archivers doing the work.
// Each result is checked from outside with the format's own lister and by
// comparing the extracted bytes.
//
// Drives: C: and D: are throw-away folders (D: holds the archives), E: is the
// front ends' build folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "dosbin/frontend.h"
#include "exec/ems_xms.h"
#include "exec/exec_state.h"
#include "exec/pc_port.h"
#include "platform/dos.h"
#include "platform/program_start.h"
#include "tests/support/test_support.h"
#include "tests/tui/tui_fixture.h"
#include "tui/keys.h"
#include "tui/ui_state.h"

#include <gtest/gtest.h>

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// Runs VELM's archive operations end to end: the front_end_test fixture prepares the emulated DOS,
// the default configuration, the catalogue and the archiver table, and each test drives one format
// through op(). op() selects a record by its type letter, copies one command field into the
// options, calls build_command and then the compress or extract runner. Results are checked
// outside VELM: with host listers, by reading bytes under D:\OUT, and through the screens kept at
// each key wait. direct() runs a front end as a plain host program to check its own messages and
// exit codes. g_screens is global so that record_wait, a plain function installed as the UI time
// slice, can reach the running fixture's screen list.
std::vector<std::string>* g_screens = nullptr;

// Every wait for a key keeps the screen and is answered with Enter.
void record_wait() {
    // Outside a test the pointer is null, so a wait neither keeps a screen nor presses a key.
    if (!g_screens) return;
    // A wait that never takes its Enter would repeat forever. Once more than 400 screens are kept,
    // the process ends with status 1 through _Exit, which skips destructors and the test report.
    if (g_screens->size() > 400) {
        std::fputs("front_ends_test: a wait did not take its key\n", stderr);
        std::_Exit(1);
    }
    std::string all;
    // All 25 rows go into one string, each ending in a newline, so screen_shows can find a phrase
    // such as "ERROR CODE=" anywhere on the screen.
    for (int r = 0; r < 25; ++r) all += row_text(r) + "\n";
    g_screens->push_back(all);
    // Pressing Enter lets the waiting code go on. Without it, an error box or prompt would block
    // the operation under test.
    press_key(key_enter);
}

using field = const char* archiver_record::*;

struct front_end_test : ::testing::Test {
    // Owns the root of both throw-away drives, so every test starts with empty C: and D: folders.
    temp_dir tmp;
    // Host path of drive D:, under which every archive, source tree and OUT target of the tests
    // lives.
    fs::path d;  // drive D:
    // Filled by record_wait through g_screens. Tests that check one operation's error box clear it
    // first, so screen_shows sees only that operation's screens.
    std::vector<std::string> screens;

    // The order matters: the host folders and drive variables come first, then the emulator
    // resets, then the configuration, catalogue and archiver table, and last the source files and
    // the current folder.
    void SetUp() override {
        // OUT is the extraction target. SRC holds the files to add, and SRC\SUB gives the
        // recursion and path cases a second level.
        d = tmp / "d";
        fs::create_directories(d / "OUT");
        fs::create_directories(d / "SRC" / "SUB");
        fs::create_directories(tmp / "c");
        ::setenv("VELM_DRIVE_C", (tmp / "c").c_str(), 1);
        ::setenv("VELM_DRIVE_D", d.c_str(), 1);
        ::setenv("VELM_DRIVE_E", VELM_DOSBIN_DIR, 1);
        ::setenv("VELM_DOSBIN", VELM_DOSBIN_DIR, 1);
        // The DOS, exec, port, EMS/XMS and screen state are global, so each is reset to keep one
        // test's leftovers out of the next.
        dos_reset();
        exec_reset();
        port_reset();
        ems_xms_reset();
        reset_screen();
        dos_configure_from_host();
        dos_mark_console();
        // g_screens must point at this fixture's list before record_wait is installed, or the
        // first wait would keep nothing.
        g_screens = &screens;
        ui().input.time_slice = record_wait;
        // init_archiver_table builds the records from the configuration. The LZH test changes
        // lzh_version and rebuilds the table, so the configuration is reset first.
        config_reset();  // the shipped default record: PKZIP.EXE, ARJ.EXE, LHA.exe ...
        catalogue_reset();
        // A fatal assertion in SetUp stops the test body from running, so no test proceeds without
        // a catalogue.
        ASSERT_GT(catalogue_allocate(200, 50), 0);
        reset_archiver_state();
        // The runners reach their services through this table, so it is refilled with the defaults
        // after the state reset.
        archiver().services = default_archiver_services();
        init_archiver_table();
        // read_catalogue, used by catalogue_names, goes through this hook. It must be set for
        // VELM's own reader to pick an archiver by format.
        catalogue().hooks.archiver_configured = select_archiver_for_catalogue;
        // The expected bytes in every test come from these four files: "alpha\n", "beta\n", a name
        // with no extension, and one file a folder deeper.
        write_file(d / "SRC" / "A.TXT", "alpha\n");
        write_file(d / "SRC" / "B.TXT", "beta\n");
        write_file(d / "SRC" / "README", "no extension\n");
        write_file(d / "SRC" / "SUB" / "DEEP.TXT", "deep\n");
        // Relative host paths in the run() calls and DOS paths such as D:\X.ZIP both resolve
        // against the root of D:.
        ASSERT_EQ(dos_change_dir("D:\\"), 0);
    }
    // g_screens is cleared before the fixture's screens member is destroyed, so no later wait
    // writes into freed memory. The env variables are removed so later tests do not see these
    // folders.
    void TearDown() override {
        g_screens = nullptr;
        ui().input.time_slice = nullptr;
        port_reset();
        exec_reset();
        catalogue_reset();
        dos_reset();
        for (const char* v : {"VELM_DRIVE_C", "VELM_DRIVE_D", "VELM_DRIVE_E", "VELM_DOSBIN"}) ::unsetenv(v);
    }

    // One operation as the archive operations run it: option set, command,
    // runner. Returns the runner's result.
    int op(char type, field command, const char* archive, const char* member, const char* extra,
           int side, const char* target = nullptr) {
        // Sets archiver().current to the record for the type letter, for example 'Z' for ZIP, 'R'
        // for ARJ or 'L' for LZH, as the tests use them.
        select_archiver(type);
        auto& s = archiver();
        // The pointer to member picks one command string of the record, for example
        // &archiver_record::extract_newer, as the operation chosen in the UI would.
        s.options.command = s.current.*command;
        // Only change operations carry the method, extra and work options. Extract and read
        // operations are built without them.
        if (side == side_change) {
            s.options.method = s.current.method_option;
            s.options.extra = s.current.extra_option;
            s.options.work_option = s.current.work_option;
            s.options.work_dir = s.current.work_dir;
        }
        // build_command writes the finished command into archiver().command. target is null for
        // change operations, which have no extraction folder.
        build_command(archive, target, member, extra, side);
        // Copied into a std::string, so failure messages still show this command after later
        // operations rebuild archiver().command.
        last_command = s.command.c_str();
        // Change operations go through the compress runner. Extraction passes 0 to the extract
        // runner, while read-side operations such as test pass 10.
        int rc = side == side_change ? run_compress_program(0) : run_extract_program(side == side_read ? 10 : 0);
        EXPECT_EQ(dos_change_dir("D:\\"), 0);
        return rc;
    }

    // The list file of tagged members or files, and its reference.
    std::string list(char type, const std::string& lines) {
        // The list reference's form depends on the selected archiver, so the record is selected
        // before list_reference is asked for it.
        select_archiver(type);
        // The list file always lives at D:\$Z.$. Each call overwrites it, so a test that reuses it
        // must call list again.
        write_file(d / "$Z.$", lines);
        // The reference is copied into a std::string, so it outlives the next call that rewrites
        // the list.
        return list_reference("D:\\$Z.$").c_str();
    }

    // Runs a host lister in D: and splits its output at '\n'. For "a\nb\n" the loop yields
    // {"a","b"}, with no empty last entry. A non-zero exit fails the test and names the program.
    std::vector<std::string> lister(const std::vector<std::string>& argv) {
        std::string out;
        EXPECT_EQ(run(argv, d, &out), 0) << argv[0];
        std::vector<std::string> lines;
        std::size_t i = 0;
        while (i < out.size()) {
            auto j = out.find('\n', i);
            if (j == std::string::npos) j = out.size();
            lines.push_back(out.substr(i, j - i));
            i = j + 1;
        }
        return lines;
    }
    // New files get lower-case host names, as on the emulated DOS.
    std::string host_name(const char* dos_name) {
        for (auto& e : fs::directory_iterator(d)) {
            std::string n = e.path().filename().string();
            if (strcasecmp(n.c_str(), dos_name) == 0) return n;
        }
        return dos_name;
    }
    // "zipinfo -1" prints one member name per line, in the order the archive stores them.
    std::vector<std::string> zip_names(const char* a) { return lister({"zipinfo", "-1", host_name(a)}); }
    // Member names as lsar (a third-party reader) lists them, in stored order.
    std::vector<std::string> lsar_names(const char* a) {
        auto lines = lister({"lsar", host_name(a)});
        // The first line of lsar's output is not a member, so it is dropped, and so are trailing
        // blank lines.
        if (!lines.empty()) lines.erase(lines.begin());
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
    // Files under OUT, relative, sorted.
    std::vector<std::string> out_files() {
        // Regular files only; folders are skipped. Sorting gives a fixed order: for "-d", "-x",
        // "DOCS" and "KEEP.TXT", '-' sorts before the capitals.
        std::vector<std::string> names;
        for (auto& e : fs::recursive_directory_iterator(d / "OUT"))
            if (e.is_regular_file()) names.push_back(fs::relative(e.path(), d / "OUT").string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Removes OUT with everything in it and makes it again empty, so each row sees only its own
    // output.
    void clear_out() {
        fs::remove_all(d / "OUT");
        fs::create_directory(d / "OUT");
    }
    // rfind(".velm", 0) tests for the prefix: any file or folder anywhere under D: whose name
    // begins with ".velm" fails the test.
    void no_work_folders_left() {
        for (auto& e : fs::recursive_directory_iterator(d))
            EXPECT_EQ(e.path().filename().string().rfind(".velm", 0), std::string::npos) << e.path();
    }

    // A front end run directly, its messages captured.
    int direct(const char* program, const std::vector<std::string>& args, const fs::path& dir, std::string* out) {
        // The program is taken from the front ends' build folder by its DOS name, for example
        // PKUNZIP.EXE. dir becomes its working folder, and its messages go to out.
        std::vector<std::string> argv{std::string(VELM_DOSBIN_DIR) + "/" + program};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, dir, out);
    }

    // Looks through every screen kept since screens was last cleared, not only the last one.
    bool screen_shows(const std::string& text) {
        for (auto& s : screens)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }

    // Holds the command of the latest op() call, for the messages of failed checks.
    std::string last_command;
};

// ---- ZIP: PKZIP.EXE / PKUNZIP.EXE ------------------------------------------

struct zip_row {
    // Shown by SCOPED_TRACE, so a failing check names its row.
    const char* name;
    // Copied into archiver().path_mode before the row runs. The tests use 0 for flat names, 1 to
    // keep folders and 2 to recurse with them.
    int path_mode;
    // Copied into archiver().overwrite. Every row shown here sets it false.
    bool overwrite;
    field command;
    const char* member;   // "@" = the list file with list_lines
    const char* list_lines;
    // The highlighted member's folder inside the archive, or null. With path mode 1, "SRC/SUB/"
    // and DEEP.TXT land as OUT/SRC/SUB/DEEP.TXT.
    const char* extra;
    std::vector<std::pair<const char*, const char*>> expect;  // file under OUT, bytes ("" = absent)
};

// One archive made with the host's zip from the whole SRC tree is extracted five ways. Before each
// row, OUT is emptied and the path and overwrite settings are taken from the row.
TEST_F(front_end_test, zip_extractions) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    // zip -r stores SRC/A.TXT, SRC/B.TXT, SRC/README and SRC/SUB/DEEP.TXT under their folder
    // paths, which the rows' extra folders refer to.
    ASSERT_EQ(run({"zip", "-q", "-r", "X.ZIP", "SRC"}, d), 0);
    const zip_row rows[] = {
        {"highlighted", 0, false, &archiver_record::extract, "A.TXT", nullptr, "SRC/",
         {{"A.TXT", "alpha\n"}, {"B.TXT", ""}}},
        {"highlighted with its folder", 1, false, &archiver_record::extract, "DEEP.TXT", nullptr, "SRC/SUB/",
         {{"SRC/SUB/DEEP.TXT", "deep\n"}, {"DEEP.TXT", ""}}},
        {"tagged through the list file", 0, false, &archiver_record::extract, "@", "SRC/B.TXT\nSRC/README\n", nullptr,
         {{"B.TXT", "beta\n"}, {"README", "no extension\n"}, {"A.TXT", ""}}},
        {"all, names without a dot too", 0, false, &archiver_record::extract, "*.*", nullptr, nullptr,
         {{"A.TXT", "alpha\n"}, {"README", "no extension\n"}, {"DEEP.TXT", "deep\n"}}},
        {"by specification, any case", 0, false, &archiver_record::extract, "src\\*.txt", nullptr, nullptr,
         {{"A.TXT", "alpha\n"}, {"B.TXT", "beta\n"}, {"README", ""}, {"DEEP.TXT", ""}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(d / "OUT");
        fs::create_directory(d / "OUT");
        archiver().path_mode = r.path_mode;
        archiver().overwrite = r.overwrite;
        // "@" stands for the tagged members: their lines are written to the list file, and its
        // reference goes in as the member.
        std::string member = r.member[0] == '@' ? list('Z', r.list_lines) : r.member;
        EXPECT_EQ(op('Z', r.command, "D:\\X.ZIP", member.c_str(), r.extra, side_extract, "D:\\OUT"), 0)
            << last_command;
        // A non-empty byte string must match the file under OUT exactly. An empty one means the
        // file must not exist there.
        for (auto& [file, bytes] : r.expect) {
            if (*bytes)
                EXPECT_EQ(read_file(d / "OUT" / file), bytes) << file;
            else
                EXPECT_FALSE(fs::exists(d / "OUT" / file)) << file;
        }
    }
    // No row may have raised the program error box.
    EXPECT_FALSE(screen_shows("ERROR CODE"));
}

// Three extractions over the same two files in OUT. A.TXT is set 400 days in the past and B.TXT a
// day ahead, so only the newer-only run can tell them apart.
TEST_F(front_end_test, zip_overwrite_and_newer_keep_what_they_should) {
    VELM_REQUIRE_PROGRAM("zip");
    ASSERT_EQ(run({"zip", "-q", "-j", "X.ZIP", "SRC/A.TXT", "SRC/B.TXT"}, d), 0);
    // Run before each extraction, because the previous run may have replaced both files.
    auto prepare = [&] {
        write_file(d / "OUT" / "A.TXT", "mine, older\n");
        write_file(d / "OUT" / "B.TXT", "mine, newer\n");
        fs::last_write_time(d / "OUT" / "A.TXT", fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
        fs::last_write_time(d / "OUT" / "B.TXT", fs::file_time_type::clock::now() + std::chrono::hours(24));
    };
    // Plain extraction asks; with nobody to answer, nothing is replaced.
    prepare();
    // The return code is not checked here; only the kept bytes matter.
    op('Z', &archiver_record::extract, "D:\\X.ZIP", "*.*", nullptr, side_extract, "D:\\OUT");
    EXPECT_EQ(read_file(d / "OUT" / "A.TXT"), "mine, older\n");
    EXPECT_EQ(read_file(d / "OUT" / "B.TXT"), "mine, newer\n");

    prepare();
    // A.TXT is older than the archive's copy and is replaced. B.TXT is newer and stays.
    EXPECT_EQ(op('Z', &archiver_record::extract_newer, "D:\\X.ZIP", "*.*", nullptr, side_extract, "D:\\OUT"), 0);
    EXPECT_EQ(read_file(d / "OUT" / "A.TXT"), "alpha\n");
    EXPECT_EQ(read_file(d / "OUT" / "B.TXT"), "mine, newer\n");

    prepare();
    // Overwrite replaces both files, whatever their times.
    EXPECT_EQ(op('Z', &archiver_record::extract_overwrite, "D:\\X.ZIP", "*.*", nullptr, side_extract, "D:\\OUT"), 0);
    EXPECT_EQ(read_file(d / "OUT" / "A.TXT"), "alpha\n");
    EXPECT_EQ(read_file(d / "OUT" / "B.TXT"), "beta\n");
}

// Builds and changes ZIP archives through VELM: add by list and by specification in each path
// mode, then freshen, update, delete and move, each checked with zipinfo.
TEST_F(front_end_test, zip_changes) {
    VELM_REQUIRE_PROGRAM("zip");
    // Add the tagged files of a folder, paths kept (path mode 1).
    archiver().path_mode = 1;
    // Files for an add are listed with full DOS paths and CR LF endings. Path mode 1 keeps their
    // folder, so the archive names are SRC/A.TXT and SRC/README.
    std::string l = list('Z', "D:\\SRC\\A.TXT\r\nD:\\SRC\\README\r\n");
    EXPECT_EQ(op('Z', &archiver_record::add, "D:\\NEW.ZIP", l.c_str(), nullptr, side_change), 0) << last_command;
    EXPECT_EQ(zip_names("NEW.ZIP"), (std::vector<std::string>{"SRC/A.TXT", "SRC/README"}));

    // Add by specification without paths, recursing (path mode 2 = "-Pr" keeps them).
    archiver().path_mode = 0;
    // Path mode 0 stores the bare names, and only the two *.TXT files match.
    EXPECT_EQ(op('Z', &archiver_record::add, "D:\\FLAT.ZIP", "D:\\SRC\\*.TXT", nullptr, side_change), 0);
    EXPECT_EQ(zip_names("FLAT.ZIP"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    archiver().path_mode = 2;
    // Path mode 2 recurses into SUB and keeps folders, giving four names with SUB's file last.
    EXPECT_EQ(op('Z', &archiver_record::add, "D:\\TREE.ZIP", "D:\\SRC\\*.*", nullptr, side_change), 0);
    EXPECT_EQ(zip_names("TREE.ZIP"),
              (std::vector<std::string>{"SRC/A.TXT", "SRC/B.TXT", "SRC/README", "SRC/SUB/DEEP.TXT"}));
    archiver().path_mode = 0;

    // Freshen replaces only what the archive holds; update adds new files too.
    write_file(d / "SRC" / "A.TXT", "alpha 2\n");
    // Dated an hour ahead, so freshen and update find A.TXT newer than the stored copy.
    fs::last_write_time(d / "SRC" / "A.TXT", fs::file_time_type::clock::now() + std::chrono::hours(1));
    write_file(d / "SRC" / "C.TXT", "gamma\n");
    // Freshen matches *.* but replaces only A.TXT, which the archive already holds. C.TXT and
    // README are not added, so the list stays at two.
    EXPECT_EQ(op('Z', &archiver_record::freshen, "D:\\FLAT.ZIP", "D:\\SRC\\*.*", nullptr, side_change), 0);
    EXPECT_EQ(zip_names("FLAT.ZIP"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    std::string out;
    // "unzip -p" writes the member's bytes to standard output, which shows the replaced contents.
    ASSERT_EQ(run({"unzip", "-p", host_name("FLAT.ZIP"), "A.TXT"}, d, &out), 0);
    EXPECT_EQ(out, "alpha 2\n");
    // Update adds C.TXT and README. SUB's file stays out because path mode 0 does not recurse.
    EXPECT_EQ(op('Z', &archiver_record::update, "D:\\FLAT.ZIP", "D:\\SRC\\*.*", nullptr, side_change), 0);
    EXPECT_EQ(zip_names("FLAT.ZIP"), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "README"}));

    // Delete the highlighted member and tagged ones.
    EXPECT_EQ(op('Z', &archiver_record::delete_, "D:\\FLAT.ZIP", "B.TXT", "", side_change), 0);
    // The tagged list names members as the archive stores them, with LF endings. After both
    // deletes only A.TXT is left.
    l = list('Z', "C.TXT\nREADME\n");
    EXPECT_EQ(op('Z', &archiver_record::delete_, "D:\\FLAT.ZIP", l.c_str(), nullptr, side_change), 0);
    EXPECT_EQ(zip_names("FLAT.ZIP"), std::vector<std::string>{"A.TXT"});

    // Move: added, then the source files are gone.
    write_file(d / "M1.DAT", "one\n");
    // Move adds M1.DAT and then deletes the source file from D:.
    EXPECT_EQ(op('Z', &archiver_record::move, "D:\\FLAT.ZIP", "D:\\M1.DAT", nullptr, side_change), 0);
    EXPECT_EQ(zip_names("FLAT.ZIP"), (std::vector<std::string>{"A.TXT", "M1.DAT"}));
    EXPECT_FALSE(fs::exists(d / "M1.DAT"));
    EXPECT_FALSE(screen_shows("ERROR CODE"));
    // No work folder is left behind.
    for (auto& e : fs::directory_iterator(d)) EXPECT_EQ(e.path().filename().string().rfind(".velm", 0), std::string::npos);
}

// A password set in archiver().password goes into both the add and the extract commands.
TEST_F(front_end_test, zip_password_round_trip) {
    VELM_REQUIRE_PROGRAM("zip");
    copy_field(archiver().password, "s3cret");
    EXPECT_EQ(op('Z', &archiver_record::add, "D:\\P.ZIP", "D:\\SRC\\A.TXT", nullptr, side_change), 0);
    EXPECT_EQ(op('Z', &archiver_record::extract, "D:\\P.ZIP", "A.TXT", "", side_extract, "D:\\OUT"), 0);
    EXPECT_EQ(read_file(d / "OUT" / "A.TXT"), "alpha\n");
    copy_field(archiver().password, "wrong");
    fs::remove(d / "OUT" / "A.TXT");
    // With the wrong password the runner returns 82, and no A.TXT is written.
    EXPECT_EQ(op('Z', &archiver_record::extract, "D:\\P.ZIP", "A.TXT", "", side_extract, "D:\\OUT"), 82);
    EXPECT_FALSE(fs::exists(d / "OUT" / "A.TXT"));
}

TEST_F(front_end_test, zip_refusals_and_failures) {
    VELM_REQUIRE_PROGRAM("zip");
    ASSERT_EQ(run({"zip", "-q", "-j", "X.ZIP", "SRC/A.TXT"}, d), 0);
    std::string before = read_file(d / "X.ZIP");
    // The first 30 bytes of a good archive stand for a cut-off file.
    write_file(d / "BAD.ZIP", before.substr(0, 30));
    struct row {
        const char* name;
        field command;
        const char* archive;
        const char* member;
        int side;
        int code;
    } rows[] = {
        {"no such member", &archiver_record::extract, "D:\\X.ZIP", "NOPE.TXT", side_extract, 11},
        {"bad archive, test", &archiver_record::test, "D:\\BAD.ZIP", nullptr, side_read, 9},
        {"no archive", &archiver_record::extract, "D:\\NONE.ZIP", "A.TXT", side_extract, 9},
        {"delete of no member", &archiver_record::delete_, "D:\\X.ZIP", "NOPE.TXT", side_change, 12},
        {"add of no file", &archiver_record::add, "D:\\X.ZIP", "D:\\SRC\\*.XYZ", side_change, 12},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Clearing the screens first makes the box check apply to this row alone.
        screens.clear();
        EXPECT_EQ(op('Z', r.command, r.archive, r.member, "", r.side, "D:\\OUT"), r.code) << last_command;
        EXPECT_TRUE(screen_shows("ERROR CODE=" + std::to_string(r.code)));
        // Holds for every row, even the failed delete and add that name X.ZIP itself.
        EXPECT_EQ(read_file(d / "X.ZIP"), before);
    }
}

// Adds and extracts names full of shell metacharacters, then extracts an archive whose member
// names point outside the target folder.
TEST_F(front_end_test, zip_hostile_member_names) {
    VELM_REQUIRE_PROGRAM("zip");
    // Names with shell metacharacters are one word each, and extract.
    const char* odd[] = {"we;ird|$(x).txt", "back`q`.txt", "qu'o\"te.txt"};
    // Each file holds its own name, so reading it back checks both the name and the bytes.
    for (const char* n : odd) write_file(d / "SRC" / n, n);
    EXPECT_EQ(op('Z', &archiver_record::add, "D:\\ODD.ZIP", "D:\\SRC\\*.*", nullptr, side_change), 0);
    EXPECT_EQ(op('Z', &archiver_record::extract, "D:\\ODD.ZIP", "*.*", nullptr, side_extract, "D:\\OUT"), 0);
    for (const char* n : odd) EXPECT_EQ(read_file(d / "OUT" / n), n);

    // "..", absolute and drive-letter paths are refused with a message, the
    // rest extracts, and the exit code says something was left out.
    ASSERT_EQ(run({"python3", "-c",
                   "import zipfile\n"
                   "z=zipfile.ZipFile('EVIL.ZIP','w')\n"
                   "for n in ['../UP.TXT','/ABS.TXT','C:/DRV.TXT','OK.TXT']: z.writestr(n, n)\n"},
                  d),
              0);
    // OUT is emptied so the listing below shows only what EVIL.ZIP produced.
    fs::remove_all(d / "OUT");
    fs::create_directory(d / "OUT");
    // Exit code 1 reports that some members were left out, while OK.TXT still extracts.
    EXPECT_EQ(op('Z', &archiver_record::extract, "D:\\EVIL.ZIP", "*.*", nullptr, side_extract, "D:\\OUT"), 1);
    EXPECT_EQ(read_file(d / "OUT" / "OK.TXT"), "OK.TXT");
    // If "../UP.TXT" were followed from OUT, it would land at the root of D:.
    EXPECT_FALSE(fs::exists(d / "UP.TXT"));
    EXPECT_FALSE(fs::exists(d / "OUT" / "ABS.TXT"));
    std::vector<std::string> in_out;
    for (auto& e : fs::recursive_directory_iterator(d / "OUT")) in_out.push_back(e.path().filename().string());
    // The recursive walk also lists folders, so a folder made for "C:" or any other path would
    // show up here.
    EXPECT_EQ(in_out, std::vector<std::string>{"OK.TXT"});
    std::string said;
    // The same archive run directly through PKUNZIP.EXE gives the same code and names each refused
    // member.
    EXPECT_EQ(direct("PKUNZIP.EXE", {"-o", (d / "EVIL.ZIP").string(), "*.*"}, d / "OUT", &said), 1);
    for (const char* n : {"../UP.TXT", "/ABS.TXT", "C:/DRV.TXT"})
        EXPECT_NE(said.find(std::string("member ") + n + " refused"), std::string::npos) << said;
}

// Members named like zip's and unzip's options, tagged and run through
// VELM's list file: a delete removes exactly them (no shell runs on the
// archive), an extraction stays in the target.
TEST_F(front_end_test, zip_members_named_like_options_through_the_list_file) {
    // The archive is written by Python's zipfile, so members can take names that the zip command
    // line would read as options.
    VELM_REQUIRE_PROGRAM("zip");
    // The marker path lies outside D:. It could appear only if a member's contents were run as a
    // shell script.
    std::string marker = (tmp / "MARKER").string();
    ASSERT_EQ(run({"python3", "-c",
                   "import sys, zipfile\n"
                   "z=zipfile.ZipFile('OPT.ZIP','w')\n"
                   "z.writestr('-T', 't')\n"
                   "z.writestr('-TT/bin/sh', '\\ntouch ' + sys.argv[1] + '\\n')\n"
                   "for n in ['-d', 'DOCS', '-x', 'KEEP.TXT']: z.writestr(n, n)\n",
                   marker},
                  d),
              0);
    // A DOCS folder on D: holding NOTES.TXT shows whether "-d DOCS" is ever taken as an option
    // that changes the target.
    fs::create_directories(d / "DOCS");
    write_file(d / "DOCS" / "NOTES.TXT", "notes\n");
    std::string l = list('Z', "-d\nDOCS\n-x\nKEEP.TXT\n");
    EXPECT_EQ(op('Z', &archiver_record::extract, "D:\\OPT.ZIP", l.c_str(), nullptr, side_extract, "D:\\OUT"), 0)
        << last_command;
    // All four names arrive under OUT as files, in out_files' sorted order.
    EXPECT_EQ(out_files(), (std::vector<std::string>{"-d", "-x", "DOCS", "KEEP.TXT"}));
    EXPECT_EQ(read_file(d / "DOCS" / "NOTES.TXT"), "notes\n");
    // The member "-TT/bin/sh" is named with DOS backslashes in the list, as a tagged member would
    // be.
    l = list('Z', "-T\n-TT\\bin\\sh\n");
    EXPECT_EQ(op('Z', &archiver_record::delete_, "D:\\OPT.ZIP", l.c_str(), nullptr, side_change), 0) << last_command;
    EXPECT_FALSE(fs::exists(marker));
    // Only the two tagged members are gone; the other four stay in stored order.
    EXPECT_EQ(zip_names("OPT.ZIP"), (std::vector<std::string>{"-d", "DOCS", "-x", "KEEP.TXT"}));
    no_work_folders_left();
}

// Compares dosbin::list_zip with zipinfo on an archive with folders and a comment, on an archive
// with bytes before it, and on a cut-off one.
TEST_F(front_end_test, zip_member_names_read_as_zipinfo_lists_them) {
    VELM_REQUIRE_PROGRAM("zip");
    // Folders, a comment, data put before the archive without fixed offsets,
    // and a name beyond ASCII (left to zipinfo): the same names in the same order.
    write_file(d / "SRC" / "caf\xc3\xa9.txt", "accent\n");
    write_file(d / "CMT", "a comment\n");
    // A shell is needed only for the "<" that feeds CMT to zip as the archive comment.
    ASSERT_EQ(run({"sh", "-c", "zip -q -r X.ZIP SRC && zip -q -z X.ZIP < CMT"}, d), 0);
    // The folder entry SRC/SUB/ plus its file and SRC/A.TXT give PLAIN.ZIP three names, which
    // meets the check of at least three below.
    ASSERT_EQ(run({"zip", "-q", "-r", "PLAIN.ZIP", "SRC/A.TXT", "SRC/SUB"}, d), 0);
    // 1000 bytes of 'x' before the archive move every offset, so a reader that trusts the stored
    // offsets would go wrong.
    write_file(d / "PRE.ZIP", std::string(1000, 'x') + read_file(d / "PLAIN.ZIP"));
    for (const char* a : {"X.ZIP", "PLAIN.ZIP", "PRE.ZIP"}) {
        SCOPED_TRACE(a);
        std::vector<dosbin::member> got;
        // list_zip returns true on success and fills got with members in stored order.
        ASSERT_TRUE(dosbin::list_zip((d / a).string(), &got));
        std::vector<std::string> names;
        for (const auto& m : got) names.push_back(m.name);
        // (zipinfo warns of the bytes before PRE.ZIP: its twin without them is listed.)
        EXPECT_EQ(names, lister({"zipinfo", "-1", std::string(a) == "PRE.ZIP" ? "PLAIN.ZIP" : a}));
        EXPECT_GE(names.size(), 3u);
    }
    // The first 60 bytes are too few for a whole archive, so list_zip must report failure.
    write_file(d / "CUT.ZIP", read_file(d / "PLAIN.ZIP").substr(0, 60));
    std::vector<dosbin::member> none;
    EXPECT_FALSE(dosbin::list_zip((d / "CUT.ZIP").string(), &none));
}

// ---- ARJ: ARJ.EXE ---------------------------------------------------------

TEST_F(front_end_test, arj_round_trips) {
    // The same extraction rows as for ZIP, followed by the change operations and an archive
    // comment, all on the host's arj.
    VELM_REQUIRE_PROGRAM("arj");
    VELM_REQUIRE_PROGRAM("lsar");
    ASSERT_EQ(run({"arj", "a", "-2d", "-y", "-r", "X.ARJ", "SRC"}, d), 0);
    const zip_row rows[] = {
        {"highlighted", 0, false, &archiver_record::extract, "A.TXT", nullptr, "SRC/",
         {{"A.TXT", "alpha\n"}, {"B.TXT", ""}}},
        {"highlighted with its folder (x -jyco)", 1, false, &archiver_record::extract, "DEEP.TXT", nullptr,
         "SRC\\SUB\\", {{"SRC/SUB/DEEP.TXT", "deep\n"}, {"DEEP.TXT", ""}}},
        {"tagged through the list file, any case", 0, false, &archiver_record::extract, "@", "src/b.txt\nSRC/README\n",
         nullptr, {{"B.TXT", "beta\n"}, {"README", "no extension\n"}, {"A.TXT", ""}}},
        {"all, names without a dot too", 0, false, &archiver_record::extract, "*.*", nullptr, nullptr,
         {{"A.TXT", "alpha\n"}, {"README", "no extension\n"}, {"DEEP.TXT", "deep\n"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        clear_out();
        archiver().path_mode = r.path_mode;
        // 'R' selects the ARJ record. "@" rows pass the tagged list's reference instead of a
        // member name.
        std::string member = r.member[0] == '@' ? list('R', r.list_lines) : r.member;
        EXPECT_EQ(op('R', r.command, "D:\\X.ARJ", member.c_str(), r.extra, side_extract, "D:\\OUT"), 0)
            << last_command;
        for (auto& [file, bytes] : r.expect) {
            if (*bytes)
                EXPECT_EQ(read_file(d / "OUT" / file), bytes) << file;
            else
                EXPECT_FALSE(fs::exists(d / "OUT" / file)) << file;
        }
    }
    // Later steps expect flat extraction, so the path mode from the last row is put back to 0.
    archiver().path_mode = 0;

    // Overwrite and newer only.
    clear_out();
    write_file(d / "OUT" / "A.TXT", "mine, older\n");
    write_file(d / "OUT" / "B.TXT", "mine, newer\n");
    fs::last_write_time(d / "OUT" / "A.TXT", fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    fs::last_write_time(d / "OUT" / "B.TXT", fs::file_time_type::clock::now() + std::chrono::hours(24));
    // Plain extraction returns 0 but keeps the existing A.TXT.
    EXPECT_EQ(op('R', &archiver_record::extract, "D:\\X.ARJ", "*.*", nullptr, side_extract, "D:\\OUT"), 0);
    EXPECT_EQ(read_file(d / "OUT" / "A.TXT"), "mine, older\n");
    // Newer-only replaces the 400-day-old A.TXT and keeps B.TXT, which is dated a day ahead.
    EXPECT_EQ(op('R', &archiver_record::extract_newer, "D:\\X.ARJ", "*.*", nullptr, side_extract, "D:\\OUT"), 0);
    EXPECT_EQ(read_file(d / "OUT" / "A.TXT"), "alpha\n");
    EXPECT_EQ(read_file(d / "OUT" / "B.TXT"), "mine, newer\n");
    // Overwrite then replaces B.TXT too.
    EXPECT_EQ(op('R', &archiver_record::extract_overwrite, "D:\\X.ARJ", "*.*", nullptr, side_extract, "D:\\OUT"), 0);
    EXPECT_EQ(read_file(d / "OUT" / "B.TXT"), "beta\n");

    // A test runs on the read side, with no member and no target.
    EXPECT_EQ(op('R', &archiver_record::test, "D:\\X.ARJ", nullptr, nullptr, side_read), 0);

    // Add tagged files with paths, through the "!" list; DOS stamps (-2d).
    archiver().path_mode = 1;
    std::string l = list('R', "D:\\SRC\\A.TXT\r\nD:\\SRC\\README\r\n");
    EXPECT_EQ(op('R', &archiver_record::add, "D:\\NEW.ARJ", l.c_str(), nullptr, side_change), 0) << last_command;
    EXPECT_EQ(lsar_names("NEW.ARJ"), (std::vector<std::string>{"SRC/A.TXT", "SRC/README"}));
    std::string v;
    // arj's own listing names the host system that stored each member, which shows the DOS stamps.
    ASSERT_EQ(run({"arj", "v", host_name("NEW.ARJ")}, d, &v), 0);
    EXPECT_NE(v.find("MS-DOS"), std::string::npos) << v;
    // By specification: no paths, then paths and recursion.
    archiver().path_mode = 0;
    EXPECT_EQ(op('R', &archiver_record::add, "D:\\FLAT.ARJ", "D:\\SRC\\*.TXT", nullptr, side_change), 0);
    EXPECT_EQ(lsar_names("FLAT.ARJ"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    archiver().path_mode = 2;
    EXPECT_EQ(op('R', &archiver_record::add, "D:\\TREE.ARJ", "D:\\SRC\\*.*", nullptr, side_change), 0);
    EXPECT_EQ(lsar_names("TREE.ARJ"),
              (std::vector<std::string>{"SRC/A.TXT", "SRC/B.TXT", "SRC/README", "SRC/SUB/DEEP.TXT"}));
    archiver().path_mode = 0;

    // Freshen replaces only what the archive holds; update adds new files too.
    write_file(d / "SRC" / "A.TXT", "alpha 2\n");
    fs::last_write_time(d / "SRC" / "A.TXT", fs::file_time_type::clock::now() + std::chrono::hours(1));
    write_file(d / "SRC" / "C.TXT", "gamma\n");
    EXPECT_EQ(op('R', &archiver_record::freshen, "D:\\FLAT.ARJ", "D:\\SRC\\*.*", nullptr, side_change), 0);
    EXPECT_EQ(lsar_names("FLAT.ARJ"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    std::string out;
    // arj p prints the member among other lines, so the text is searched for rather than compared.
    ASSERT_EQ(run({"arj", "p", host_name("FLAT.ARJ"), "A.TXT"}, d, &out), 0);
    EXPECT_NE(out.find("alpha 2"), std::string::npos);
    EXPECT_EQ(op('R', &archiver_record::update, "D:\\FLAT.ARJ", "D:\\SRC\\*.*", nullptr, side_change), 0);
    EXPECT_EQ(lsar_names("FLAT.ARJ"), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "README"}));

    // Delete highlighted (any case) and tagged.
    EXPECT_EQ(op('R', &archiver_record::delete_, "D:\\FLAT.ARJ", "b.txt", "", side_change), 0);
    l = list('R', "C.TXT\nREADME\n");
    EXPECT_EQ(op('R', &archiver_record::delete_, "D:\\FLAT.ARJ", l.c_str(), nullptr, side_change), 0);
    EXPECT_EQ(lsar_names("FLAT.ARJ"), std::vector<std::string>{"A.TXT"});

    // Move: added, then the source file is gone.
    write_file(d / "M1.DAT", "one\n");
    EXPECT_EQ(op('R', &archiver_record::move, "D:\\FLAT.ARJ", "D:\\M1.DAT", nullptr, side_change), 0);
    EXPECT_EQ(lsar_names("FLAT.ARJ"), (std::vector<std::string>{"A.TXT", "M1.DAT"}));
    EXPECT_FALSE(fs::exists(d / "M1.DAT"));

    // Archive comment from a file (" -z" and the path appended).
    write_file(d / "CMT.TXT", "the comment\n");
    // The archive comment has no op() form: the command is built by hand from archive_comment, and
    // the path of the comment file is added after " -z".
    select_archiver('R');
    archiver().options.command = archiver().current.archive_comment;
    build_command("D:\\FLAT.ARJ", nullptr, "", nullptr, side_read);
    archiver().command.append(" -zD:\\CMT.TXT");
    // (Run directly: the command processor that mode 9 goes through is not part of this test.)
    EXPECT_EQ(run_compress_program(0), 0) << archiver().command.c_str();
    ASSERT_EQ(run({"arj", "v", host_name("FLAT.ARJ")}, d, &v), 0);
    // arj's listing shows the stored comment text.
    EXPECT_NE(v.find("the comment"), std::string::npos) << v;

    EXPECT_FALSE(screen_shows("ERROR CODE"));
    no_work_folders_left();
}

// A password round trip first, then each failing operation with its ARJ code and box, and last a
// front-end refusal run directly.
TEST_F(front_end_test, arj_password_refusals_and_failures) {
    VELM_REQUIRE_PROGRAM("arj");
    VELM_REQUIRE_PROGRAM("lsar");
    copy_field(archiver().password, "s3cret");
    EXPECT_EQ(op('R', &archiver_record::add, "D:\\P.ARJ", "D:\\SRC\\A.TXT", nullptr, side_change), 0);
    EXPECT_EQ(op('R', &archiver_record::extract, "D:\\P.ARJ", "A.TXT", "", side_extract, "D:\\OUT"), 0);
    EXPECT_EQ(read_file(d / "OUT" / "A.TXT"), "alpha\n");
    copy_field(archiver().password, "wrong");
    clear_out();
    // A wrong password gives 3 and writes nothing.
    EXPECT_EQ(op('R', &archiver_record::extract, "D:\\P.ARJ", "A.TXT", "", side_extract, "D:\\OUT"), 3);
    EXPECT_FALSE(fs::exists(d / "OUT" / "A.TXT"));
    // The rows below run without a password.
    copy_field(archiver().password, "");

    std::string before = read_file(d / "P.ARJ");
    write_file(d / "BAD.ARJ", "this is no ARJ archive at all");
    struct row {
        const char* name;
        field command;
        const char* archive;
        const char* member;
        int side;
        int code;
    } rows[] = {
        {"no such member", &archiver_record::extract, "D:\\P.ARJ", "NOPE.TXT", side_extract, 1},
        {"not an ARJ archive", &archiver_record::extract, "D:\\BAD.ARJ", "*.*", side_extract, 9},
        {"no archive", &archiver_record::extract, "D:\\NONE.ARJ", "A.TXT", side_extract, 6},
        {"delete of no member", &archiver_record::delete_, "D:\\P.ARJ", "NOPE.TXT", side_change, 1},
        {"add of no file", &archiver_record::add, "D:\\P.ARJ", "D:\\SRC\\*.XYZ", side_change, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        screens.clear();
        EXPECT_EQ(op('R', r.command, r.archive, r.member, "", r.side, "D:\\OUT"), r.code) << last_command;
        EXPECT_TRUE(screen_shows("ERROR CODE=" + std::to_string(r.code)));
        // No failing row may change P.ARJ.
        EXPECT_EQ(read_file(d / "P.ARJ"), before);
    }
    // A volume label cannot be stored here: one line naming it, exit 7.
    std::string said;
    // Run directly with "-$C", a volume label request: exit 7, one message, and P.ARJ is
    // unchanged.
    EXPECT_EQ(direct("ARJ.EXE", {"a", "-e", "-$C", (d / "P.ARJ").string(), "..."}, d, &said), 7);
    EXPECT_NE(said.find("ARJ: ARJ volume label storing is not possible here"), std::string::npos) << said;
    EXPECT_EQ(read_file(d / "P.ARJ"), before);
    no_work_folders_left();
}

// The same metacharacter names as for ZIP must go into an ARJ archive and back out byte for byte.
TEST_F(front_end_test, arj_hostile_member_names) {
    VELM_REQUIRE_PROGRAM("arj");
    VELM_REQUIRE_PROGRAM("lsar");
    const char* odd[] = {"we;ird|$(x).txt", "back`q`.txt", "qu'o\"te.txt"};
    for (const char* n : odd) write_file(d / "SRC" / n, n);
    EXPECT_EQ(op('R', &archiver_record::add, "D:\\ODD.ARJ", "D:\\SRC\\*.*", nullptr, side_change), 0);
    EXPECT_EQ(op('R', &archiver_record::extract, "D:\\ODD.ARJ", "*.*", nullptr, side_extract, "D:\\OUT"), 0);
    for (const char* n : odd) EXPECT_EQ(read_file(d / "OUT" / n), n);
}

// ---- LZH: LHA.EXE -----------------------------------------------------------

TEST_F(front_end_test, lzh_round_trips) {
    // LZH runs on jlha, with lsar and lhasa reading the results.
    VELM_REQUIRE_PROGRAM("jlha");
    VELM_REQUIRE_PROGRAM("lsar");
    VELM_REQUIRE_PROGRAM("lhasa");
    // The four files are stored under their SRC paths.
    ASSERT_EQ(run({"jlha", "a1", "X.LZH", "SRC/A.TXT", "SRC/B.TXT", "SRC/README", "SRC/SUB/DEEP.TXT"}, d), 0);
    // The default record (LHA 2.11) extracts with "e"; the older row with
    // "x" and "/x" for folders.
    struct row {
        const char* name;
        // lzh_version picks the record: 211 is the default and 200 the older row, which keeps
        // folders with "/x".
        int lzh_version, path_mode;
        const char* member;
        const char* list_lines;
        const char* extra;
        std::vector<std::pair<const char*, const char*>> expect;
    } rows[] = {
        {"highlighted", 211, 0, "A.TXT", nullptr, "SRC\\", {{"A.TXT", "alpha\n"}, {"B.TXT", ""}}},
        {"highlighted, folders asked, 2.11 has none", 211, 1, "DEEP.TXT", nullptr, "SRC\\SUB\\",
         {{"DEEP.TXT", "deep\n"}}},
        {"highlighted with its folder (/x)", 200, 1, "DEEP.TXT", nullptr, "SRC\\SUB\\",
         {{"SRC/SUB/DEEP.TXT", "deep\n"}, {"DEEP.TXT", ""}}},
        {"tagged through the list file, any case", 211, 0, "@", "src\\b.txt\nSRC\\README\n", nullptr,
         {{"B.TXT", "beta\n"}, {"README", "no extension\n"}, {"A.TXT", ""}}},
        {"all", 211, 0, "*.*", nullptr, nullptr,
         {{"A.TXT", "alpha\n"}, {"README", "no extension\n"}, {"DEEP.TXT", "deep\n"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        clear_out();
        // The table is rebuilt after each version change, so the 'L' record follows the row's
        // version.
        config().lzh_version = static_cast<decltype(config().lzh_version)>(r.lzh_version);
        init_archiver_table();
        archiver().path_mode = r.path_mode;
        std::string member = r.member[0] == '@' ? list('L', r.list_lines) : r.member;
        EXPECT_EQ(op('L', &archiver_record::extract, "D:\\X.LZH", member.c_str(), r.extra, side_extract, "D:\\OUT"),
                  0)
            << last_command;
        for (auto& [file, bytes] : r.expect) {
            if (*bytes)
                EXPECT_EQ(read_file(d / "OUT" / file), bytes) << file;
            else
                EXPECT_FALSE(fs::exists(d / "OUT" / file)) << file;
        }
    }
    // The default 2.11 record and flat mode are put back for every later step.
    config().lzh_version = 211;
    init_archiver_table();
    archiver().path_mode = 0;

    // Plain extraction asks (nobody answers: kept); newer only; overwrite.
    clear_out();
    write_file(d / "OUT" / "A.TXT", "mine, older\n");
    write_file(d / "OUT" / "B.TXT", "mine, newer\n");
    fs::last_write_time(d / "OUT" / "A.TXT", fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    fs::last_write_time(d / "OUT" / "B.TXT", fs::file_time_type::clock::now() + std::chrono::hours(24));
    // Plain extraction keeps A.TXT with nobody to answer.
    EXPECT_EQ(op('L', &archiver_record::extract, "D:\\X.LZH", "*.*", nullptr, side_extract, "D:\\OUT"), 0);
    EXPECT_EQ(read_file(d / "OUT" / "A.TXT"), "mine, older\n");
    EXPECT_EQ(op('L', &archiver_record::extract_newer, "D:\\X.LZH", "*.*", nullptr, side_extract, "D:\\OUT"), 0);
    EXPECT_EQ(read_file(d / "OUT" / "A.TXT"), "alpha\n");
    EXPECT_EQ(read_file(d / "OUT" / "B.TXT"), "mine, newer\n");
    EXPECT_EQ(op('L', &archiver_record::extract_overwrite, "D:\\X.LZH", "*.*", nullptr, side_extract, "D:\\OUT"), 0);
    EXPECT_EQ(read_file(d / "OUT" / "B.TXT"), "beta\n");

    // A read-side test of the whole archive returns 0.
    EXPECT_EQ(op('L', &archiver_record::test, "D:\\X.LZH", nullptr, nullptr, side_read), 0);

    // Add tagged files with folders through the "@" list; checked with lhasa.
    archiver().path_mode = 1;
    std::string l = list('L', "D:\\SRC\\A.TXT\r\nD:\\SRC\\README\r\n");
    EXPECT_EQ(op('L', &archiver_record::add, "D:\\NEW.LZH", l.c_str(), nullptr, side_change), 0) << last_command;
    EXPECT_EQ(lsar_names("NEW.LZH"), (std::vector<std::string>{"SRC/A.TXT", "SRC/README"}));
    std::string v;
    // Only lhasa's exit code is checked: its test must pass on an archive made through VELM.
    ASSERT_EQ(run({"lhasa", "t", host_name("NEW.LZH")}, d, &v), 0);
    // By specification: no folders, then folders and recursion.
    archiver().path_mode = 0;
    EXPECT_EQ(op('L', &archiver_record::add, "D:\\FLAT.LZH", "D:\\SRC\\*.TXT", nullptr, side_change), 0);
    EXPECT_EQ(lsar_names("FLAT.LZH"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    archiver().path_mode = 2;
    EXPECT_EQ(op('L', &archiver_record::add, "D:\\TREE.LZH", "D:\\SRC\\*.*", nullptr, side_change), 0);
    EXPECT_EQ(lsar_names("TREE.LZH"),
              (std::vector<std::string>{"SRC/A.TXT", "SRC/B.TXT", "SRC/README", "SRC/SUB/DEEP.TXT"}));
    archiver().path_mode = 0;

    // Freshen ("NAME.EXT DIR\") replaces only what the archive holds; update
    // adds new files too.
    write_file(d / "SRC" / "A.TXT", "alpha 2\n");
    fs::last_write_time(d / "SRC" / "A.TXT", fs::file_time_type::clock::now() + std::chrono::hours(1));
    write_file(d / "SRC" / "C.TXT", "gamma\n");
    EXPECT_EQ(op('L', &archiver_record::freshen, "D:\\FLAT.LZH", "D:\\SRC\\*.*", nullptr, side_change), 0)
        << last_command;
    // After freshen, A.TXT is listed after B.TXT: the replaced member is stored again at the end.
    EXPECT_EQ(lsar_names("FLAT.LZH"), (std::vector<std::string>{"B.TXT", "A.TXT"}));
    std::string out;
    // lhasa finds the member by "a.txt" in lower case.
    ASSERT_EQ(run({"lhasa", "p", host_name("FLAT.LZH"), "a.txt"}, d, &out), 0);
    EXPECT_NE(out.find("alpha 2"), std::string::npos) << out;
    EXPECT_EQ(op('L', &archiver_record::update, "D:\\FLAT.LZH", "D:\\SRC\\*.*", nullptr, side_change), 0);
    // Update keeps that order and appends C.TXT and README.
    EXPECT_EQ(lsar_names("FLAT.LZH"), (std::vector<std::string>{"B.TXT", "A.TXT", "C.TXT", "README"}));

    // Delete highlighted (any case) and tagged.
    EXPECT_EQ(op('L', &archiver_record::delete_, "D:\\FLAT.LZH", "b.txt", "", side_change), 0);
    l = list('L', "C.TXT\nREADME\n");
    EXPECT_EQ(op('L', &archiver_record::delete_, "D:\\FLAT.LZH", l.c_str(), nullptr, side_change), 0);
    EXPECT_EQ(lsar_names("FLAT.LZH"), std::vector<std::string>{"A.TXT"});

    // Move: added, then the source file is gone.
    write_file(d / "M1.DAT", "one\n");
    EXPECT_EQ(op('L', &archiver_record::move, "D:\\FLAT.LZH", "D:\\M1.DAT", nullptr, side_change), 0);
    EXPECT_EQ(lsar_names("FLAT.LZH"), (std::vector<std::string>{"A.TXT", "M1.DAT"}));
    EXPECT_FALSE(fs::exists(d / "M1.DAT"));

    // The last member deleted: the archive goes, as LHA does it.
    l = list('L', "A.TXT\nM1.DAT\n");
    // Deleting A.TXT and M1.DAT leaves the archive empty. The file itself must then be gone.
    EXPECT_EQ(op('L', &archiver_record::delete_, "D:\\FLAT.LZH", l.c_str(), nullptr, side_change), 0);
    EXPECT_FALSE(fs::exists(d / host_name("FLAT.LZH")));

    EXPECT_FALSE(screen_shows("ERROR CODE"));
    no_work_folders_left();
}

// LHA failure codes as VELM reports them, the front end's own codes when run directly, odd names,
// and members pointing outside the target.
TEST_F(front_end_test, lzh_refusals_failures_and_hostile_names) {
    VELM_REQUIRE_PROGRAM("jlha");
    VELM_REQUIRE_PROGRAM("lsar");
    ASSERT_EQ(run({"jlha", "a1", "P.LZH", "SRC/A.TXT"}, d), 0);
    std::string before = read_file(d / "P.LZH");
    write_file(d / "BAD.LZH", "this is no LZH archive at all");
    // Dropping the last four bytes gives a cut-off archive that only the test row reads.
    write_file(d / "CUT.LZH", before.substr(0, before.size() - 4));
    struct row {
        const char* name;
        field command;
        const char* archive;
        const char* member;
        int side;
        int code;  // 1 from LHA shows no box, and extraction takes it for success
    } rows[] = {
        {"no such member", &archiver_record::extract, "D:\\P.LZH", "NOPE.TXT", side_extract, 0},
        {"not an LZH archive", &archiver_record::extract, "D:\\BAD.LZH", "*.*", side_extract, 2},
        {"truncated, test", &archiver_record::test, "D:\\CUT.LZH", nullptr, side_read, 2},
        {"no archive", &archiver_record::extract, "D:\\NONE.LZH", "A.TXT", side_extract, 2},
        {"delete of no member", &archiver_record::delete_, "D:\\P.LZH", "NOPE.TXT", side_change, 1},
        {"add of no file", &archiver_record::add, "D:\\P.LZH", "D:\\SRC\\*.XYZ", side_change, 1},
        {"delete in no LZH archive", &archiver_record::delete_, "D:\\BAD.LZH", "A.TXT", side_change, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        screens.clear();
        EXPECT_EQ(op('L', r.command, r.archive, r.member, "", r.side, "D:\\OUT"), r.code) << last_command;
        // A box is expected only for codes above 1. "delete of no member" returns 1 with no box,
        // and "no such member" comes back as 0.
        EXPECT_EQ(screen_shows("ERROR CODE="), r.code > 1);
        EXPECT_EQ(read_file(d / "P.LZH"), before);
    }
    // The front end's own codes, which VELM hides for 1.
    std::string said;
    // Run directly, the front end does report 1 for a member that matches nothing.
    EXPECT_EQ(direct("LHA.EXE", {"e", "/c", (d / "P.LZH").string(), "NOPE.TXT"}, d / "OUT", &said), 1);
    EXPECT_NE(said.find("no matching members"), std::string::npos) << said;
    EXPECT_EQ(direct("LHA.EXE", {"s", "/x", (d / "P.LZH").string()}, d, &said), 2);
    EXPECT_NE(said.find("LHA: LZH self-extracting archive creation is not possible here"), std::string::npos) << said;
    EXPECT_EQ(direct("LHA.EXE", {"e", "/q", (d / "P.LZH").string()}, d / "OUT", &said), 2);

    // Metacharacters stay one word; "-" at the start stays a name.
    const char* odd[] = {"we;ird|$(x).txt", "back`q`.txt", "qu'o\"te.txt", "-dash.txt"};
    for (const char* n : odd) write_file(d / "SRC" / n, n);
    EXPECT_EQ(op('L', &archiver_record::add, "D:\\ODD.LZH", "D:\\SRC\\*.*", nullptr, side_change), 0);
    EXPECT_EQ(op('L', &archiver_record::extract, "D:\\ODD.LZH", "*.*", nullptr, side_extract, "D:\\OUT"), 0);
    for (const char* n : odd) EXPECT_EQ(read_file(d / "OUT" / n), n);
    // "-dash.txt" passed straight to LHA.EXE is deleted as a member name, not taken as an option.
    EXPECT_EQ(direct("LHA.EXE", {"d", (d / "ODD.LZH").string(), "-dash.txt"}, d, &said), 0) << said;
    auto left = lsar_names("ODD.LZH");
    // ODD.LZH got the seven files at SRC's top level, the three from set-up and the four odd ones.
    // With "-dash.txt" deleted, six remain.
    EXPECT_EQ(left.size(), 6u);
    EXPECT_EQ(std::count(left.begin(), left.end(), "-dash.txt"), 0);

    // "..", absolute and drive-letter members are refused, the rest extracts.
    ASSERT_EQ(run({"python3", "-c",
                   "import struct\n"
                   "def crc(d):\n"
                   "    c=0\n"
                   "    for x in d:\n"
                   "        c^=x\n"
                   "        for _ in range(8): c=(c>>1)^0xA001 if c&1 else c>>1\n"
                   "    return c\n"
                   "def h(name, data):\n"
                   "    n=name.encode(); b=struct.pack('<5sIIHHBB', b'-lh0-', len(data), len(data), 0, 0x21, 0x20, 0)\n"
                   "    b+=bytes([len(n)])+n+struct.pack('<H', crc(data))\n"
                   "    hdr=bytes([len(b), sum(b)&255])+b\n"
                   "    return hdr+data\n"

                   "out=b''\n"
                   "for nm in ['..\\\\UP.TXT','\\\\ABS.TXT','C:\\\\DRV.TXT','OK.TXT']: out+=h(nm, nm.encode())\n"
                   "open('EVIL.LZH','wb').write(out+b'\\0')\n"},
                  d),
              0);
    // OUT is emptied so only EVIL.LZH's output is listed.
    clear_out();
    // Exit 1 shows members were refused, and only OK.TXT may appear under OUT.
    EXPECT_EQ(direct("LHA.EXE", {"e", "/c", "/m", (d / "EVIL.LZH").string()}, d / "OUT", &said), 1) << said;
    EXPECT_FALSE(fs::exists(d / "UP.TXT"));
    std::vector<std::string> in_out;
    for (auto& e : fs::recursive_directory_iterator(d / "OUT")) in_out.push_back(e.path().filename().string());
    EXPECT_EQ(in_out, std::vector<std::string>{"OK.TXT"}) << said;
    no_work_folders_left();
}

// ---- ARC and PAK: PKPAK.EXE / PKUNPAK.EXE / PAK.EXE over arc ----------------

// VELM's own reader on an archive a front end wrote: its names, in order.
std::vector<std::string> catalogue_names(const char* dos_path, char expect_type) {
    // VELM's own reader lists the archive. The type check confirms it took the format the front
    // end was meant to write.
    std::vector<std::string> names;
    EXPECT_EQ(read_catalogue(dos_path), 0) << dos_path;
    EXPECT_EQ(type_letter(catalogue().type), expect_type);
    for (int i = 0; i < member_count(); ++i) names.push_back(member_at(i).name);
    return names;
}

// ARC ('A') and PAK ('K') share one pass through add, extract, freshen, update, delete and move,
// since both front ends work over the host's arc.
TEST_F(front_end_test, arc_and_pak_round_trips) {
    VELM_REQUIRE_PROGRAM("arc");
    VELM_REQUIRE_PROGRAM("lsar");
    // A name longer than 8.3, so the list refers to it by its alias LONGNA~1.TEX.
    write_file(d / "SRC" / "longname.text", "long\n");
    // Each pass ends by deleting every member, so the PAK pass starts with no archive.
    for (char type : {'A', 'K'}) {
        SCOPED_TRACE(type);
        std::string a = type == 'A' ? "D:\\X.ARC" : "D:\\X.PAK";
        const char* host = type == 'A' ? "X.ARC" : "X.PAK";
        // Add tagged files (the "@folder" first line, then the files), a long
        // name under its 8.3 alias; VELM's reader and lsar read the result
        // (arc keeps its members sorted).
        std::string l = list(type, "@D:\\SRC\\\nD:\\SRC\\A.TXT\nD:\\SRC\\README\nD:\\SRC\\LONGNA~1.TEX\n");
        EXPECT_EQ(op(type, &archiver_record::add, a.c_str(), l.c_str(), nullptr, side_change), 0) << last_command;
        // arc keeps its members sorted, so the order differs from the list.
        EXPECT_EQ(lsar_names(host), (std::vector<std::string>{"A.TXT", "LONGNA~1.TEX", "README"}));
        EXPECT_EQ(catalogue_names(a.c_str(), type), (std::vector<std::string>{"A.TXT", "LONGNA~1.TEX", "README"}));
        // B.TXT is added alone, after the sorted check, so the extraction rows have four members.
        EXPECT_EQ(op(type, &archiver_record::add, a.c_str(), "D:\\SRC\\B.TXT", nullptr, side_change), 0);

        const zip_row rows[] = {
            {"highlighted, any case", 0, false, &archiver_record::extract, "a.txt", nullptr, "",
             {{"A.TXT", "alpha\n"}, {"B.TXT", ""}}},
            {"tagged through the list file", 0, false, &archiver_record::extract, "@", "B.TXT\nREADME\n", nullptr,
             {{"B.TXT", "beta\n"}, {"README", "no extension\n"}, {"A.TXT", ""}}},
            {"all", 0, false, &archiver_record::extract, "*.*", nullptr, nullptr,
             {{"A.TXT", "alpha\n"}, {"README", "no extension\n"}, {"LONGNA~1.TEX", "long\n"}}},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            clear_out();
            std::string member = r.member[0] == '@' ? list(type, r.list_lines) : r.member;
            EXPECT_EQ(op(type, r.command, a.c_str(), member.c_str(), r.extra, side_extract, "D:\\OUT"), 0)
                << last_command;
            for (auto& [file, bytes] : r.expect) {
                if (*bytes)
                    EXPECT_EQ(read_file(d / "OUT" / file), bytes) << file;
                else
                    EXPECT_FALSE(fs::exists(d / "OUT" / file)) << file;
            }
        }
        // Asking (nobody answers: kept), newer only, overwrite.
        clear_out();
        write_file(d / "OUT" / "A.TXT", "mine, older\n");
        write_file(d / "OUT" / "B.TXT", "mine, newer\n");
        fs::last_write_time(d / "OUT" / "A.TXT", fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
        fs::last_write_time(d / "OUT" / "B.TXT", fs::file_time_type::clock::now() + std::chrono::hours(24));
        EXPECT_EQ(op(type, &archiver_record::extract, a.c_str(), "*.*", nullptr, side_extract, "D:\\OUT"), 0);
        EXPECT_EQ(read_file(d / "OUT" / "A.TXT"), "mine, older\n");
        EXPECT_EQ(op(type, &archiver_record::extract_newer, a.c_str(), "*.*", nullptr, side_extract, "D:\\OUT"), 0);
        EXPECT_EQ(read_file(d / "OUT" / "A.TXT"), "alpha\n");
        EXPECT_EQ(read_file(d / "OUT" / "B.TXT"), "mine, newer\n");
        EXPECT_EQ(op(type, &archiver_record::extract_overwrite, a.c_str(), "*.*", nullptr, side_extract, "D:\\OUT"),
                  0);
        EXPECT_EQ(read_file(d / "OUT" / "B.TXT"), "beta\n");
        EXPECT_EQ(op(type, &archiver_record::test, a.c_str(), nullptr, nullptr, side_read), 0);

        // Freshen replaces only what the archive holds; update adds new files.
        write_file(d / "SRC" / "A.TXT", "alpha 2\n");
        fs::last_write_time(d / "SRC" / "A.TXT", fs::file_time_type::clock::now() + std::chrono::hours(1));
        write_file(d / "SRC" / "C.TXT", "gamma\n");
        // Freshen with *.TXT only updates A.TXT. The four members are A.TXT, B.TXT, README and
        // LONGNA~1.TEX.
        EXPECT_EQ(op(type, &archiver_record::freshen, a.c_str(), "D:\\SRC\\*.TXT", nullptr, side_change), 0);
        EXPECT_EQ(lsar_names(host).size(), 4u);
        std::string out;
        ASSERT_EQ(run({"arc", "p", host_name(host), "A.TXT"}, d, &out), 0);
        EXPECT_NE(out.find("alpha 2"), std::string::npos) << out;
        EXPECT_EQ(op(type, &archiver_record::update, a.c_str(), "D:\\SRC\\*.TXT", nullptr, side_change), 0);
        // Update adds C.TXT, the fifth member.
        EXPECT_EQ(lsar_names(host).size(), 5u);
        // A.TXT gets its first bytes back, since the PAK pass expects "alpha\n" from it.
        write_file(d / "SRC" / "A.TXT", "alpha\n");

        // Delete highlighted and tagged; move.
        EXPECT_EQ(op(type, &archiver_record::delete_, a.c_str(), "b.txt", "", side_change), 0);
        // With B.TXT deleted above, removing these three leaves only A.TXT.
        l = list(type, "C.TXT\nREADME\nLONGNA~1.TEX\n");
        EXPECT_EQ(op(type, &archiver_record::delete_, a.c_str(), l.c_str(), nullptr, side_change), 0);
        EXPECT_EQ(lsar_names(host), std::vector<std::string>{"A.TXT"});
        write_file(d / "M1.DAT", "one\n");
        EXPECT_EQ(op(type, &archiver_record::move, a.c_str(), "D:\\M1.DAT", nullptr, side_change), 0) << last_command;
        EXPECT_EQ(lsar_names(host), (std::vector<std::string>{"A.TXT", "M1.DAT"}));
        EXPECT_FALSE(fs::exists(d / "M1.DAT"));
        // VELM's reader agrees with lsar after the move.
        EXPECT_EQ(catalogue_names(a.c_str(), type), (std::vector<std::string>{"A.TXT", "M1.DAT"}));
        // The last members deleted: the archive goes.
        l = list(type, "A.TXT\nM1.DAT\n");
        EXPECT_EQ(op(type, &archiver_record::delete_, a.c_str(), l.c_str(), nullptr, side_change), 0);
        // Deleting the last two members removes the archive file.
        EXPECT_FALSE(fs::exists(d / host_name(host)));
    }
    EXPECT_FALSE(screen_shows("ERROR CODE"));
    no_work_folders_left();
}

// ARC with a password, the failing operations and their codes, the refusals of PKPAK and PAK, and
// members that arc would mishandle.
TEST_F(front_end_test, arc_password_refusals_and_failures) {
    VELM_REQUIRE_PROGRAM("arc");
    VELM_REQUIRE_PROGRAM("lsar");
    copy_field(archiver().password, "s3cret");
    EXPECT_EQ(op('A', &archiver_record::add, "D:\\P.ARC", "D:\\SRC\\A.TXT", nullptr, side_change), 0)
        << last_command;
    EXPECT_EQ(op('A', &archiver_record::extract, "D:\\P.ARC", "A.TXT", "", side_extract, "D:\\OUT"), 0);
    EXPECT_EQ(read_file(d / "OUT" / "A.TXT"), "alpha\n");
    EXPECT_EQ(op('A', &archiver_record::test, "D:\\P.ARC", nullptr, nullptr, side_read), 0);
    copy_field(archiver().password, "wrong");
    // Testing with the wrong password returns 2.
    EXPECT_EQ(op('A', &archiver_record::test, "D:\\P.ARC", nullptr, nullptr, side_read), 2);
    copy_field(archiver().password, "");

    std::string before = read_file(d / "P.ARC");
    write_file(d / "BAD.ARC", "this is no ARC archive at all");
    struct row {
        const char* name;
        field command;
        const char* archive;
        const char* member;
        int side;
        int code;
    } rows[] = {
        {"no such member", &archiver_record::extract, "D:\\P.ARC", "NOPE.TXT", side_extract, 1},
        {"not an ARC archive", &archiver_record::extract, "D:\\BAD.ARC", "*.*", side_extract, 2},
        {"not an ARC archive, test", &archiver_record::test, "D:\\BAD.ARC", nullptr, side_read, 2},
        {"no archive", &archiver_record::extract, "D:\\NONE.ARC", "A.TXT", side_extract, 2},
        {"delete of no member", &archiver_record::delete_, "D:\\P.ARC", "NOPE.TXT", side_change, 1},
        {"add of no file", &archiver_record::add, "D:\\P.ARC", "D:\\SRC\\*.XYZ", side_change, 1},
        {"file comment", &archiver_record::file_comment, "D:\\P.ARC", "A.TXT", side_change, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        screens.clear();
        EXPECT_EQ(op('A', r.command, r.archive, r.member, "", r.side, "D:\\OUT"), r.code) << last_command;
        // Every row, the file comment too, shows its code in the box.
        EXPECT_TRUE(screen_shows("ERROR CODE=" + std::to_string(r.code)));
        EXPECT_EQ(read_file(d / "P.ARC"), before);
    }
    std::string said;
    // PKPAK's comment option ends with 4 and names what cannot be done.
    EXPECT_EQ(direct("PKPAK.EXE", {"-c", (d / "P.ARC").string(), "A.TXT"}, d, &said), 4);
    EXPECT_NE(said.find("PKPAK: ARC comments is not possible here"), std::string::npos) << said;
    EXPECT_EQ(direct("PAK.EXE", {"C", "/EXE", (d / "P.ARC").string()}, d, &said), 4);
    EXPECT_NE(said.find("PAK: PAK self-extracting archive creation is not possible here"), std::string::npos) << said;
    // arc's "r" runs a member: PKUNPAK's -r overwrites, and nothing runs.
    write_file(d / "RUN.BAT", "touch RAN\n");
    ASSERT_EQ(run({"arc", "a", "RUN.ARC", "RUN.BAT"}, d), 0);
    clear_out();
    // PKUNPAK -r extracts RUN.BAT. RAN is checked in both OUT and D: to show nothing ran.
    EXPECT_EQ(direct("PKUNPAK.EXE", {"-r", (d / "RUN.ARC").string()}, d / "OUT", &said), 0) << said;
    EXPECT_EQ(read_file(d / "OUT" / "RUN.BAT"), "touch RAN\n");
    EXPECT_FALSE(fs::exists(d / "OUT" / "RAN"));
    EXPECT_FALSE(fs::exists(d / "RAN"));

    // A name arc would take for a wildcard, and ".." members, are refused.
    ASSERT_EQ(run({"python3", "-c",
                   "import struct\n"
                   "def crc(d):\n"
                   "    c=0\n"
                   "    for x in d:\n"
                   "        c^=x\n"
                   "        for _ in range(8): c=(c>>1)^0xA001 if c&1 else c>>1\n"
                   "    return c\n"
                   "def m(n, data):\n"
                   "    return b'\\x1a\\x02'+n.encode().ljust(13,b'\\0')+struct.pack('<IHHHI',len(data),0x21,0,crc(data),len(data))+data\n"
                   "open('EVIL.ARC','wb').write(m('..\\\\UP.TXT',b'up')+m('*.TXT',b'star')+m('OK.TXT',b'ok')+b'\\x1a\\x00')\n"},
                  d),
              0);
    clear_out();
    // Exit 1 reports refused members; "*.TXT" is named in the messages.
    EXPECT_EQ(direct("PKUNPAK.EXE", {"-r", (d / "EVIL.ARC").string()}, d / "OUT", &said), 1) << said;
    EXPECT_NE(said.find("member *.TXT refused"), std::string::npos) << said;
    std::vector<std::string> in_out;
    for (auto& e : fs::recursive_directory_iterator(d / "OUT")) in_out.push_back(e.path().filename().string());
    // Only OK.TXT is extracted; UP.TXT is checked at the root of D: below.
    EXPECT_EQ(in_out, std::vector<std::string>{"OK.TXT"}) << said;
    EXPECT_FALSE(fs::exists(d / "UP.TXT"));
    no_work_folders_left();
}

// ---- Formats the host reads but cannot write: ZOO.EXE, RAR.EXE, SQZ.EXE,
// HAP.EXE / PAH.EXE, UC.EXE over unar and lsar --------------------------------

TEST_F(front_end_test, zoo_and_rar_from_the_corpus) {
    // ZOO and RAR are only read on the host, with unar, from corpus files copied onto D:.
    VELM_REQUIRE_PROGRAM("unar");
    // The corpus macros name the path variables zoo, rar and rar_enc used below.
    VELM_REQUIRE_CORPUS(zoo, "booz_sample.zoo");
    VELM_REQUIRE_CORPUS(rar, "test_read_format_rar.rar");
    VELM_REQUIRE_CORPUS(rar_enc, "test_read_format_rar_encryption_data.rar");
    fs::copy_file(zoo, d / "BOOZ.ZOO");
    fs::copy_file(rar, d / "T.RAR");
    fs::copy_file(rar_enc, d / "ENC.RAR");
    std::string readme, test_txt;
    // The reference bytes come from unar itself, into a folder outside D:.
    ASSERT_EQ(run({"unar", "-q", "-o", (tmp / "ref").string(), zoo.string()}, d), 0);
    // -D and the member name extract only test.txt to the top of the reference folder.
    ASSERT_EQ(run({"unar", "-q", "-D", "-o", (tmp / "ref").string(), rar.string(), "test.txt"}, d), 0);
    readme = read_file(tmp / "ref" / "readme");
    test_txt = read_file(tmp / "ref" / "test.txt");
    ASSERT_FALSE(test_txt.empty());
    ASSERT_FALSE(readme.empty());

    struct row {
        const char* name;
        char type;
        int path_mode;
        field command;
        const char* archive;
        const char* member;
        const char* extra;
        // An empty byte string means the file must not exist.
        std::vector<std::pair<const char*, std::string>> expect;
    } rows[] = {
        {"ZOO highlighted, any case", 'O', 0, &archiver_record::extract, "D:\\BOOZ.ZOO", "README", "",
         {{"readme", readme}}},
        {"ZOO all (ZOO's lone star)", 'O', 0, &archiver_record::extract, "D:\\BOOZ.ZOO", "*", nullptr,
         {{"readme", readme}}},
        {"RAR highlighted in a folder, flat", 'Q', 0, &archiver_record::extract, "D:\\T.RAR", "TEST.TXT", "TESTDIR\\",
         {{"test.txt", test_txt}, {"testdir/test.txt", ""}}},
        {"RAR with folders (x -y)", 'Q', 1, &archiver_record::extract, "D:\\T.RAR", "*.*", nullptr,
         {{"testdir/test.txt", test_txt}, {"test.txt", test_txt}, {"testlink", ""}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        clear_out();
        archiver().path_mode = r.path_mode;
        EXPECT_EQ(op(r.type, r.command, r.archive, r.member, r.extra, side_extract, "D:\\OUT"), 0) << last_command;
        for (auto& [file, bytes] : r.expect) {
            // symlink_status is used so that a link left as testlink counts as present even when
            // its target is missing.
            if (!bytes.empty())
                EXPECT_EQ(read_file(d / "OUT" / file), bytes) << file;
            else
                EXPECT_FALSE(fs::exists(fs::symlink_status(d / "OUT" / file))) << file;
        }
    }
    // The overwrite loop below expects flat extraction.
    archiver().path_mode = 0;
    // Overwrite and newer only (ZOO: "xOS" and "xO"; RAR: "x -o+" and "x -u").
    for (char type : {'O', 'Q'}) {
        SCOPED_TRACE(type);
        const char* a = type == 'O' ? "D:\\BOOZ.ZOO" : "D:\\T.RAR";
        const char* m = type == 'O' ? "readme" : "test.txt";
        const std::string& bytes = type == 'O' ? readme : test_txt;
        clear_out();
        // The existing file is dated a day ahead, so newer-only keeps it and only overwrite
        // replaces it.
        write_file(d / "OUT" / m, "mine, newer\n");
        fs::last_write_time(d / "OUT" / m, fs::file_time_type::clock::now() + std::chrono::hours(24));
        // Plain extraction must succeed; its effect on the file is not checked.
        EXPECT_EQ(op(type, &archiver_record::extract, a, m, "", side_extract, "D:\\OUT"), 0);
        EXPECT_EQ(op(type, &archiver_record::extract_newer, a, m, "", side_extract, "D:\\OUT"), 0) << last_command;
        EXPECT_EQ(read_file(d / "OUT" / m), "mine, newer\n");
        EXPECT_EQ(op(type, &archiver_record::extract_overwrite, a, m, "", side_extract, "D:\\OUT"), 0)
            << last_command;
        EXPECT_EQ(read_file(d / "OUT" / m), bytes);
        EXPECT_EQ(op(type, &archiver_record::test, a, nullptr, nullptr, side_read), 0) << last_command;
    }
    EXPECT_FALSE(screen_shows("ERROR CODE"));

    // What the host cannot do: one line, the archiver's error code.
    struct refusal {
        const char* name;
        char type;
        field command;
        const char* archive;
        const char* member;
        int side;
        int code;
    } refusals[] = {
        {"ZOO add", 'O', &archiver_record::add, "D:\\BOOZ.ZOO", "D:\\SRC\\A.TXT", side_change, 1},
        {"ZOO delete", 'O', &archiver_record::delete_, "D:\\BOOZ.ZOO", "readme", side_change, 1},
        {"RAR add", 'Q', &archiver_record::add, "D:\\NEW.RAR", "D:\\SRC\\A.TXT", side_change, 7},
        {"RAR no such member", 'Q', &archiver_record::extract, "D:\\T.RAR", "NOPE.TXT", side_extract, 1},
        {"RAR without its password", 'Q', &archiver_record::extract, "D:\\ENC.RAR", "*.*", side_extract, 3},
        {"ZOO not a ZOO archive", 'O', &archiver_record::extract, "D:\\SRC\\A.TXT", "*", side_extract, 1},
    };
    // ZOO.ZOO's bytes are kept to check that the refused ZOO add and delete changed nothing.
    std::string zoo_before = read_file(d / "BOOZ.ZOO");
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        screens.clear();
        clear_out();
        EXPECT_EQ(op(r.type, r.command, r.archive, r.member, "", r.side, "D:\\OUT"), r.code) << last_command;
        EXPECT_TRUE(screen_shows("ERROR CODE=" + std::to_string(r.code)));
        // No refused operation may leave a file under OUT.
        EXPECT_TRUE(out_files().empty());
    }
    EXPECT_EQ(read_file(d / "BOOZ.ZOO"), zoo_before);
    // The refused RAR add must not leave an archive behind.
    EXPECT_FALSE(fs::exists(d / "NEW.RAR"));
    std::string said;
    // The refusal line repeats the command and names what cannot run on the host.
    EXPECT_EQ(direct("ZOO.EXE", {"ahP:", (d / "BOOZ.ZOO").string(), "x"}, d, &said), 1);
    EXPECT_NE(said.find("ZOO: ZOO creating or changing archives (command ahP:) is not possible here: zoo for DOS"),
              std::string::npos)
        << said;
    EXPECT_EQ(direct("RAR.EXE", {"s", "-std", (d / "T.RAR").string()}, d, &said), 7);
    EXPECT_NE(said.find("RAR self-extracting archive creation is not possible here"), std::string::npos) << said;
}

// Every call to these front ends must end with the given code and exactly one line of message, and
// the input files stay unchanged.
TEST_F(front_end_test, formats_no_host_tool_reads) {
    // SQZ, HAP and UC2: nothing on the host reads them. Every operation ends
    // with one line and an error code; nothing is written.
    write_file(d / "X.SQZ", std::string("HLSQZ1\x1a\0\0\0\0\0\0\0", 14));
    write_file(d / "X.HAP", std::string("\x91\x33HAP\0\0\0\0\0\0\0", 12));
    write_file(d / "X.UC2", std::string("UC2\x1a\0\0\0\0\0\0\0\0", 12));
    struct row {
        const char* program;
        std::vector<std::string> args;
        int code;
        const char* says;
    } rows[] = {
        {"SQZ.EXE", {"e", "/o2", "X.SQZ", "A.TXT"}, 2, "SQZ: SQZ reading is not possible here: SQZ for DOS"},
        {"SQZ.EXE", {"a", "X.SQZ", "SRC\\A.TXT"}, 2, "SQZ creating or changing archives (command a)"},
        {"PAH.EXE", {"e", "X.HAP", "A.TXT"}, 2, "PAH: HAP reading is not possible here"},
        {"PAH.EXE", {"l", "X.HAP"}, 2, "HAP reading is not possible here"},
        {"HAP.EXE", {"a3", "X.HAP", "SRC\\A.TXT"}, 2, "HAP creating or changing archives (command a3)"},
        {"UC.EXE", {"e", "-F", "X.UC2", "A.TXT;1"}, 2, "UC: UC2 reading is not possible here"},
        {"UC.EXE", {"t", "X.UC2"}, 2, "UC2 reading is not possible here"},
        {"UC.EXE", {"O", "X.UC2"}, 2, "UC2 creating or changing archives (command O)"},
    };
    for (const auto& r : rows) {
        // The trace joins the program and its first word, for example "SQZ.EXE e".
        SCOPED_TRACE(r.program + (" " + r.args[0]));
        std::string said;
        EXPECT_EQ(direct(r.program, r.args, d, &said), r.code);
        EXPECT_NE(said.find(r.says), std::string::npos) << said;
        // Exactly one newline means exactly one line of message.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    // UC's change command leaves X.UC2 unchanged.
    EXPECT_EQ(read_file(d / "X.UC2"), std::string("UC2\x1a\0\0\0\0\0\0\0\0", 12));
    // Through VELM: the program error box with the code.
    clear_out();
    // Through VELM, the 'S' record shows the front end's code 2 in the program error box, and OUT
    // stays empty.
    EXPECT_EQ(op('S', &archiver_record::extract, "D:\\X.SQZ", "A.TXT", "", side_extract, "D:\\OUT"), 2);
    EXPECT_TRUE(screen_shows("ERROR CODE=2"));
    EXPECT_TRUE(out_files().empty());
    no_work_folders_left();
}

// ---- EXPAND.EXE, LIST.COM, SGREP.COM, ZIP2EXE.EXE --------------------------

TEST_F(front_end_test, expand_as_the_windows_record_runs_it) {
    // The WINDOWS record's EXPAND.EXE is checked on SZDD, KWAJ stored and XOR-ed, an uncompressed
    // file, a refused KWAJ method and a missing source.
    VELM_REQUIRE_PROGRAM("mscompress");
    VELM_REQUIRE_PROGRAM("msexpand");
    // Start-up found EXPAND.EXE first on the DOS PATH: the front ends' folder.
    select_archiver('W');
    // The record must name a program before its text can be searched.
    ASSERT_NE(archiver().current.extract_program, nullptr);
    EXPECT_NE(std::string(archiver().current.extract_program).find("EXPAND.EXE"), std::string::npos);

    std::string text;
    // Forty copies of one line give the compressor repeats to work on.
    for (int i = 0; i < 40; ++i) text += "a line that repeats, so that LZSS has something to do\r\n";
    write_file(d / "README.TXT", text);
    // mscompress writes README.TXT_, which is renamed to the name ending in "_" that EXPAND
    // expects.
    ASSERT_EQ(run({"mscompress", "README.TXT"}, d), 0);
    fs::rename(d / "README.TXT_", d / "README.TX_");
    // KWAJ: stored (from the corpus when present) and XOR-ed, made here.
    std::string kwaj_head("KWAJ\x88\xf0\x27\xd1\x01\x00\x0e\x00\x00\x00", 14), xored;
    // Each byte is inverted with 0xFF, so EXPAND must invert it back to get "xor body\n".
    for (char c : std::string("xor body\n")) xored += static_cast<char>(c ^ 0xFF);
    write_file(d / "XOR.TX_", kwaj_head + xored);
    write_file(d / "HUFF.TX_", std::string("KWAJ\x88\xf0\x27\xd1\x03\x00\x0e\x00\x00\x00", 14) + "xxxx");
    write_file(d / "PLAIN.TX_", "not compressed\n");
    // The no-source row names OLD.TXT as its target, to show a failed run leaves an existing file
    // as it was.
    write_file(d / "OUT" / "OLD.TXT", "keep me\n");

    struct row {
        const char* name;
        const char* command;  // what the WINDOWS record builds
        int code;
        const char* file;
        std::string bytes;
    } rows[] = {
        {"SZDD into a target folder", "D:\\README.TX_ D:\\OUT\\README.TXT", 0, "README.TXT", text},
        {"KWAJ, XOR-ed", "D:\\XOR.TX_ D:\\OUT\\XOR.TXT", 0, "XOR.TXT", "xor body\n"},
        {"not compressed: copied", "D:\\PLAIN.TX_ D:\\OUT\\PLAIN.TXT", 0, "PLAIN.TXT", "not compressed\n"},
        {"KWAJ method 3: refused", "D:\\HUFF.TX_ D:\\OUT\\HUFF.TXT", 1, "HUFF.TXT", ""},
        {"no source", "D:\\NONE.TX_ D:\\OUT\\OLD.TXT", 1, "OLD.TXT", "keep me\n"},
    };
    // The emulated DOS makes new files under lower-case host names.
    auto out_file = [&](const char* name) {
        for (auto& e : fs::directory_iterator(d / "OUT"))
            if (strcasecmp(e.path().filename().c_str(), name) == 0) return e.path();
        return d / "OUT" / name;
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        screens.clear();
        select_archiver('W');
        // The command is set by hand, as source then target, instead of through build_command.
        archiver().command.assign(r.command);
        EXPECT_EQ(run_extract_program(0), r.code);
        // Only the failing rows, with code 1, show the box.
        EXPECT_EQ(screen_shows("ERROR CODE=1"), r.code != 0);
        // The refused row leaves no HUFF.TXT. The missing-source row keeps "keep me\n" in OLD.TXT.
        if (r.bytes.empty())
            EXPECT_FALSE(fs::exists(out_file(r.file)));
        else
            EXPECT_EQ(read_file(out_file(r.file)), r.bytes);
    }
    std::string said;
    // Run directly with paths relative to D:, the refusal names the KWAJ method.
    EXPECT_EQ(direct("EXPAND.EXE", {"HUFF.TX_", "OUT\\HUFF.TXT"}, d, &said), 1);
    EXPECT_NE(said.find("EXPAND: KWAJ expanding method 3 is not possible here"), std::string::npos) << said;
    // A stored KWAJ file of the corpus: one byte, 0xFF, behind the header.
    if (auto k = corpus_file("kwajd_f00.kwj"); !k.empty()) {
        EXPECT_EQ(direct("EXPAND.EXE", {k.string(), (d / "OUT" / "K.TXT").string()}, d, &said), 0) << said;
        EXPECT_EQ(read_file(d / "OUT" / "K.TXT"), "\xff");
    }
    // No file whose name starts with a dot may be left in OUT.
    for (auto& e : fs::directory_iterator(d / "OUT")) EXPECT_EQ(e.path().filename().string()[0] == '.', false);
}

TEST_F(front_end_test, sgrep_with_the_options_velm_passes) {
    VELM_REQUIRE_PROGRAM("grep");
    write_file(d / "OUT" / "A.TXT", "Hello World\r\nnothing here\r\nhello   world again\r\n-x marks\r\n");
    write_file(d / "OUT" / "B.TXT", "no match at all\r\n");
    struct row {
        const char* name;
        // A quoted pattern with a blank is split into two words, each keeping its quote, as
        // "\"hello" and "world\"".
        std::vector<std::string> args;  // as the search builds them, split at blanks
        std::string out;                // what sgrep.out gathers
    } rows[] = {
        {"normal, names and line numbers, case ignored", {"-flox", "\"hello", "world\"", "A.TXT"},
         "A.TXT:1:Hello World\r\n"},
        {"regular expression", {"-floxr", "\"hel+o", "+world\"", "A.TXT"},
         "A.TXT:1:Hello World\r\nA.TXT:3:hello   world again\r\n"},
        {"only file names", {"-@ox", "\"world\"", "A.TXT"}, "A.TXT\r\n"},
        {"a pattern like an option", {"-flox", "\"-x\"", "A.TXT"}, "A.TXT:4:-x marks\r\n"},
        {"no match: an empty result, no failure", {"-flox", "\"world\"", "B.TXT"}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // sgrep.out gathers results from every run, so it is removed before each row.
        fs::remove(d / "OUT" / "sgrep.out");
        std::string said;
        EXPECT_EQ(direct("SGREP.COM", r.args, d / "OUT", &said), 0) << said;
        EXPECT_EQ(read_file(d / "OUT" / "sgrep.out"), r.out);
    }
    // One run per member: the results gather.
    fs::remove(d / "OUT" / "sgrep.out");
    std::string said;
    // Two runs, one per file. "o" matches both, so both names are gathered in run order.
    direct("SGREP.COM", {"-@ox", "\"o\"", "A.TXT"}, d / "OUT", &said);
    direct("SGREP.COM", {"-@ox", "\"o\"", "B.TXT"}, d / "OUT", &said);
    EXPECT_EQ(read_file(d / "OUT" / "sgrep.out"), "A.TXT\r\nB.TXT\r\n");
    // A file that does not exist gives 2.
    EXPECT_EQ(direct("SGREP.COM", {"-flox", "\"x\"", "NONE.TXT"}, d / "OUT", &said), 2);
}

TEST_F(front_end_test, list_shows_the_file) {
    VELM_REQUIRE_PROGRAM("less");
    write_file(d / "OUT" / "A.TXT", "shown by less\n");
    std::string out;
    // Without a terminal less passes the file through.
    EXPECT_EQ(direct("LIST.COM", {(d / "OUT" / "A.TXT").string()}, d, &out), 0);
    EXPECT_EQ(out, "shown by less\n");
    // A missing file gives 2 and one message naming it.
    EXPECT_EQ(direct("LIST.COM", {"NONE.TXT"}, d, &out), 2);
    EXPECT_NE(out.find("LIST: NONE.TXT not found"), std::string::npos) << out;
}

// ZIP2EXE.EXE writes the self-extractor into its current folder, here OUT, not beside the archive
// on D:.
TEST_F(front_end_test, zip2exe_makes_a_self_extractor_in_the_current_folder) {
    VELM_REQUIRE_PROGRAM("unzipsfx");
    VELM_REQUIRE_PROGRAM("zip");
    ASSERT_EQ(run({"zip", "-q", "-j", "X.ZIP", "SRC/A.TXT", "SRC/B.TXT"}, d), 0);
    std::string said;
    EXPECT_EQ(direct("ZIP2EXE.EXE", {(d / "X.ZIP").string()}, d / "OUT", &said), 0) << said;
    ASSERT_TRUE(fs::exists(d / "OUT" / "X.EXE"));
    // unzip lists the two members from the executable.
    EXPECT_EQ(lister({"unzip", "-Z1", (d / "OUT" / "X.EXE").string()}),
              (std::vector<std::string>{"A.TXT", "B.TXT"}));
    // It runs on the host and unpacks itself.
    fs::create_directory(d / "RUN");
    // The self-extractor runs on the host and unpacks into RUN.
    EXPECT_EQ(run({(d / "OUT" / "X.EXE").string(), "-qq", "-d", (d / "RUN").string()}, d), 0);
    EXPECT_EQ(read_file(d / "RUN" / "B.TXT"), "beta\n");
    write_file(d / "NOTZIP.ZIP", "no zip here");
    // Input that is not a ZIP gives 3 and no executable.
    EXPECT_EQ(direct("ZIP2EXE.EXE", {(d / "NOTZIP.ZIP").string()}, d / "OUT", &said), 3);
    EXPECT_FALSE(fs::exists(d / "OUT" / "NOTZIP.EXE"));
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(d / "OUT")) left.push_back(e.path().filename().string());
    // OUT holds only X.EXE, so the failed run left no partial file behind.
    EXPECT_EQ(left, std::vector<std::string>{"X.EXE"});
}

}  // namespace
}  // namespace velm::test
