// Where the windows meet, on the real terminal: tmux (a private socket) runs
// VELM with C: mapped to a throw-away folder, the DOS front ends doing the
// archivers' work as for a new user (the demo's record), and each case goes
// the way a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

// The demo's record and the help file in folder d.
bool add_velm_files(const fs::path& d) {
    if (test::run({VELM_DEMOCFG_BIN, (d / "velm.cfg").string()}) != 0) return false;
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", d / "VELM.HLP");
    return true;
}

// The pane's shell line: VELM with args in folder d, C: mapped to it, the
// host's tools on U: and first on PATH; the exit code into exit.code.
std::string velm_line(const fs::path& d, const std::string& args, const std::string& env = {}) {
    const std::string dir = d.string(), tools = test::host_tools_dir();
    return "cd '" + dir + "' && VELM_DRIVE_C='" + dir + "' VELM_DRIVE_U=" + tools + " PATH=" + tools +
           ":/usr/bin:/bin TERM=xterm-256color " + env + " '" + VELM_BIN + "' " + args +
           "; echo $? > exit.code; sleep 5";
}

std::string zip_members(const fs::path& zip) {
    std::string listing;
    test::run({"unzip", "-Z1", zip.string()}, {}, &listing);
    return listing;
}

bool ended_with(const test::temp_dir& dir, const std::string& code) {
    test::wait_until([&] { return fs::exists(dir / "exit.code"); }, 15);
    return fs::exists(dir / "exit.code") && test::read_file(dir / "exit.code") == code;
}

// The directory window started on a wildcard: Enter on a file that is no
// archive shows it in the viewer, and Esc comes back to the list, for a
// text, a damaged ZIP and a self-extractor VELM cannot read; the one F8 made
// opens as the archive it holds, and Esc from there is back at the list too.
TEST(SeamsTerminal, EnterOnFilesOfTheDirectoryWindowAndEscBack) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzipsfx");
    test::temp_dir dir;
    fs::create_directories(dir / "t");
    test::write_file(dir / "t/notes.txt", "hello notes\n");
    test::write_file(dir / "t/a.txt", "alpha\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "a.txt"}, dir / "t"), 0);
    fs::remove(dir / "t/a.txt");
    std::string zip = test::read_file(dir / "t/demo.zip");
    test::write_file(dir / "t/bad.zip", zip.substr(0, 40));  // the local header, no directory
    std::string stub = test::read_file("/usr/bin/unzipsfx");
    test::write_file(dir / "t/broke.exe", stub + zip.substr(0, 40));  // an SFX cut short
    ASSERT_TRUE(add_velm_files(dir.path()));

    test::tmux_server t("seams1");
    ASSERT_EQ(t.start(velm_line(dir.path(), "'T\\*.*'")), 0);
    std::string screen;
    // Sorted by extension: <..>, BROKE.EXE, NOTES.TXT, BAD.ZIP, DEMO.ZIP.
    ASSERT_TRUE(t.wait_for("DEMO     ZIP", &screen, 15)) << screen;
    struct row {
        const char* label;
        int downs;
        const char* shown;  // the viewer's title
    } rows[] = {
        {"text file", 2, "[NOTES.TXT]"},
        {"damaged ZIP", 3, "[BAD.ZIP]"},
        {"self-extractor VELM cannot read", 1, "[BROKE.EXE]"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        t.keys({"Home"});
        for (int i = 0; i < r.downs; ++i) t.keys({"Down"});
        t.keys({"Enter"});
        ASSERT_TRUE(t.wait_for(r.shown, &screen)) << screen;
        EXPECT_NE(screen.find("bytes"), std::string::npos) << screen;  // the viewer's status line
        t.keys({"Escape"});
        ASSERT_TRUE(t.wait_for("C:\\T\\*.*", &screen)) << screen;
        EXPECT_NE(screen.find("F8=SFX"), std::string::npos) << screen;  // the directory window's keys
        EXPECT_EQ(screen.find(r.shown), std::string::npos) << screen;
    }
    // F8 on DEMO.ZIP makes DEMO.EXE (ZIP2EXE); Enter opens it as the archive.
    t.keys({"Home"});
    for (int i = 0; i < 4; ++i) t.keys({"Down"});
    t.keys({"F8"});
    ASSERT_TRUE(t.wait_for("DEMO     EXE", &screen, 20)) << screen;
    ASSERT_TRUE(fs::exists(dir / "t/demo.exe"));
    t.keys({"Home"});
    t.keys({"Down"});  // BROKE.EXE
    t.keys({"Down"});  // DEMO.EXE
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("[ZIP-ELF  ]", &screen, 15)) << screen;
    EXPECT_NE(screen.find("a        txt"), std::string::npos) << screen;
    t.keys({"Escape"});
    ASSERT_TRUE(t.wait_for("C:\\T\\*.*", &screen)) << screen;
    t.keys({"M-q"});
    EXPECT_TRUE(ended_with(dir, "0\n")) << t.screen();
}

// Outside wildcard mode a file that is no archive is shown, and Esc from
// the viewer ends the program.
TEST(SeamsTerminal, ViewerOfAFileGivenByNameEndsOnEsc) {
    VELM_REQUIRE_PROGRAM("tmux");
    test::temp_dir dir;
    test::write_file(dir / "notes.txt", "hello notes\n");
    ASSERT_TRUE(add_velm_files(dir.path()));
    test::tmux_server t("seams2");
    ASSERT_EQ(t.start(velm_line(dir.path(), "NOTES.TXT")), 0);
    std::string screen;
    ASSERT_TRUE(t.wait_for("[NOTES.TXT]", &screen, 15)) << screen;
    t.keys({"Escape"});
    EXPECT_TRUE(ended_with(dir, "1\n")) << t.screen();
}

// ADD in the archive window: what is typed replaces the preset C:\*.*; F9
// there lists the folder, and the three files tagged come back as the
// words of the field. Then the archive comment, typed into the DOS window.
TEST(SeamsTerminal, AddTypedOverItsPresetAndF9WithThreeTaggedFiles) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    test::temp_dir dir;
    test::write_file(dir / "first.txt", "first\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "first.txt"}, dir.path()), 0);
    fs::remove(dir / "first.txt");
    test::write_file(dir / "hello.txt", "hello\n");
    fs::create_directories(dir / "f9");
    for (const char* n : {"p.txt", "q.txt", "r.txt", "s.txt"}) test::write_file(dir / "f9" / n, n);
    ASSERT_TRUE(add_velm_files(dir.path()));

    test::tmux_server t("seams3");
    ASSERT_EQ(t.start(velm_line(dir.path(), "DEMO.ZIP")), 0);
    std::string screen;
    ASSERT_TRUE(t.wait_for("first    txt", &screen, 15)) << screen;
    t.keys({"A"});
    ASSERT_TRUE(t.wait_for("FILESPECS>C:\\*.*", &screen)) << screen;
    t.keys({"HELLO.TXT"});
    ASSERT_TRUE(t.wait_for("FILESPECS>HELLO.TXT ", &screen)) << screen;
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("hello    txt", &screen, 20)) << screen;
    EXPECT_EQ(screen.find("ERROR"), std::string::npos) << screen;
    EXPECT_EQ(zip_members(dir / "demo.zip"), "first.txt\nhello.txt\n");

    // F9: the field's folder is listed; tag P, Q and R, Enter.
    t.keys({"A"});
    ASSERT_TRUE(t.wait_for("FILESPECS>", &screen)) << screen;
    t.keys({"C:\\F9\\*.*"});
    t.keys({"F9"});
    ASSERT_TRUE(t.wait_for("S        TXT", &screen, 15)) << screen;
    t.keys({"Home"});
    // P, Q, R (a chooser lists no "<..>"): Space tags and moves on.
    t.keys({"Space"});
    t.keys({"Space"});
    t.keys({"Space"});
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("FILESPECS>C:\\F9\\P.TXT C:\\F9\\Q.TXT C:\\F9\\R.TXT", &screen)) << screen;
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("r        txt", &screen, 20)) << screen;
    EXPECT_EQ(zip_members(dir / "demo.zip"), "first.txt\nhello.txt\np.txt\nq.txt\nr.txt\n");

    // Alt-C: the DOS window says what to type and how to end it.
    t.keys({"M-c"});
    ASSERT_TRUE(t.wait_for("Type the archive comment; end it with a line holding only a period (.).", &screen))
        << screen;
    t.keys({"-l", "A note"});
    t.keys({"Enter"});
    t.keys({"-l", "."});
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("A note", &screen, 20)) << screen;
    ASSERT_TRUE(t.wait_for("r        txt", &screen, 20)) << screen;
    std::string comment;
    test::run({"unzip", "-z", (dir / "demo.zip").string()}, {}, &comment);
    EXPECT_NE(comment.find("A note"), std::string::npos) << comment;
    t.keys({"M-q"});
    EXPECT_TRUE(ended_with(dir, "0\n")) << t.screen();
}

// A user-menu line of the directory window, before any archive was opened:
// $CD and $CP are the drive and folder VELM was started on (behind an X, so
// that the word reaches the program as typed, not as a host path).
TEST(SeamsTerminal, UserMenuOfTheDirectoryWindowFillsCdAndCp) {
    VELM_REQUIRE_PROGRAM("tmux");
    test::temp_dir dir;
    fs::create_directories(dir / "t");
    test::write_file(dir / "t/notes.txt", "hello\n");
    ASSERT_TRUE(add_velm_files(dir.path()));
    test::write_file(dir / "where", "#!/bin/sh\necho \"[$1][$2]\" > \"$(dirname \"$0\")/where.out\"\n");
    fs::permissions(dir / "where", fs::perms::owner_all);
    test::write_file(dir / "velm.ini", "[User-menu]\nname=Where\nprogram=C:\\WHERE X$CD$CP\n");

    test::tmux_server t("seams5");
    ASSERT_EQ(t.start(velm_line(dir.path(), "'T\\*.*'")), 0);
    std::string screen;
    ASSERT_TRUE(t.wait_for("NOTES    TXT", &screen, 15)) << screen;
    t.keys({"/"});
    ASSERT_TRUE(t.wait_for("uSer", &screen)) << screen;
    t.keys({"s"});
    ASSERT_TRUE(t.wait_for("Where", &screen)) << screen;
    t.keys({"Enter"});
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(dir / "where.out"); })) << t.screen();
    EXPECT_EQ(test::read_file(dir / "where.out"), "[XC:\\T\\][]\n");
    ASSERT_TRUE(t.wait_for("NOTES    TXT", &screen, 15)) << screen;
    t.keys({"M-q"});
    EXPECT_TRUE(ended_with(dir, "0\n")) << t.screen();
}

// Names under 13 characters with a short extension are DOS names to the
// readers: ABCDEFGHIJ.C is viewed and extracted, an inner archive named
// INNERARCHV.Z is entered, changed and put back, a folder entry
// "testemptydir" is listed with its name; no non-DOS warning.
TEST(SeamsTerminal, LongButLegalMemberNamesViewExtractAndNest) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    test::temp_dir dir;
    fs::create_directories(dir / "src/testemptydir");
    test::write_file(dir / "src/abcdefghij.c", "long base name\n");
    test::write_file(dir / "src/in.txt", "inner\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "innerarchv.z", "in.txt"}, dir / "src"), 0);
    ASSERT_EQ(test::run({"zip", "-q", "-X", "-r", "../long.zip", "abcdefghij.c", "innerarchv.z", "testemptydir"},
                        dir / "src"),
              0);
    test::write_file(dir / "extra.txt", "extra\n");
    ASSERT_TRUE(add_velm_files(dir.path()));

    test::tmux_server t("seams6");
    ASSERT_EQ(t.start(velm_line(dir.path(), "LONG.ZIP")), 0);
    std::string screen;
    ASSERT_TRUE(t.wait_for("testemptydir/", &screen, 15)) << screen;
    EXPECT_EQ(screen.find("NOTDOS"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("WARNING"), std::string::npos) << screen;
    // View.
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("long base name", &screen)) << screen;
    t.keys({"Escape"});
    ASSERT_TRUE(t.wait_for("testemptydir/", &screen)) << screen;
    // Extract to C:\.
    t.keys({"E"});
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(dir / "abcdefghij.c"); })) << t.screen();
    EXPECT_EQ(test::read_file(dir / "abcdefghij.c"), "long base name\n");
    // Nest, add a file, put back.
    ASSERT_TRUE(t.wait_for("testemptydir/", &screen)) << screen;
    t.keys({"Down"});
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("INNERARCHV.Z]", &screen, 15)) << screen;
    t.keys({"A"});
    ASSERT_TRUE(t.wait_for("FILESPECS>", &screen)) << screen;
    t.keys({"C:\\EXTRA.TXT"});
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("extra    txt", &screen, 20)) << screen;
    t.keys({"Escape"});
    ASSERT_TRUE(t.wait_for("[C:\\LONG.ZIP]", &screen, 20)) << screen;
    test::run({"unzip", "-o", "-q", (dir / "long.zip").string(), "innerarchv.z", "-d", (dir / "check").string()});
    EXPECT_EQ(zip_members(dir / "check/innerarchv.z"), "in.txt\nextra.txt\n");
    t.keys({"M-q"});
    EXPECT_TRUE(ended_with(dir, "0\n")) << t.screen();
}

// Keys that did nothing say what to do instead: F3 in the archive window,
// Enter on a file in the second window (Tab).
TEST(SeamsTerminal, KeysThatDidNothingGiveAHint) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    test::temp_dir dir;
    test::write_file(dir / "first.txt", "first\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "first.txt"}, dir.path()), 0);
    ASSERT_TRUE(add_velm_files(dir.path()));
    test::tmux_server t("seams7");
    ASSERT_EQ(t.start(velm_line(dir.path(), "DEMO.ZIP")), 0);
    std::string screen;
    ASSERT_TRUE(t.wait_for("first    txt", &screen, 15)) << screen;
    t.keys({"F3"});
    ASSERT_TRUE(t.wait_for("Here V or ENTER views the highlighted member.", &screen)) << screen;
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("first    txt", &screen)) << screen;
    EXPECT_EQ(screen.find("F3=VIEW belongs"), std::string::npos) << screen;
    t.keys({"Tab"});
    ASSERT_TRUE(t.wait_for("TO DISPLAY:", &screen)) << screen;
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("DEMO     ZIP", &screen, 15)) << screen;
    t.keys({"End"});  // DEMO.ZIP: by extension the last
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("This window cannot open a file with ENTER.", &screen)) << screen;
    t.keys({"Enter"});
    t.keys({"Tab"});
    t.keys({"M-q"});
    EXPECT_TRUE(ended_with(dir, "0\n")) << t.screen();
}

// UUDECODE onto a file that exists: the question comes first; N keeps the
// file; Y with a text that proves invalid keeps it too (only the decode's
// own file goes), and a valid one replaces it.
TEST(SeamsTerminal, UudecodeOverAnExistingFile) {
    VELM_REQUIRE_PROGRAM("tmux");
    test::temp_dir dir;
    fs::create_directories(dir / "u");
    test::write_file(dir / "u/readme.txt", "the user's own\n");
    test::write_file(dir / "u/bad.uue", "begin 644 README.TXT\n\":&D`\n");        // no end
    test::write_file(dir / "u/good.uue", "begin 644 README.TXT\n\":&D`\n`\nend\n");  // "hi"
    ASSERT_TRUE(add_velm_files(dir.path()));

    test::tmux_server t("seams4");
    ASSERT_EQ(t.start(velm_line(dir.path(), "'U\\*.*'", "VELMEX='C:\\U'")), 0);
    std::string screen;
    // <..>, BAD.UUE, GOOD.UUE, README.TXT (by extension: TXT before UUE).
    ASSERT_TRUE(t.wait_for("GOOD     UUE", &screen, 15)) << screen;
    struct row {
        const char* label;
        int downs;
        const char* answer;
        const char* after_text;
        const char* content;
    } rows[] = {
        {"valid text, N", 3, "n", nullptr, "the user's own\n"},
        {"invalid text, Y", 2, "y", "Invalid encoded file", "the user's own\n"},
        {"valid text, Y", 3, "y", "Created", "hi"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        t.keys({"Home"});
        for (int i = 0; i < r.downs; ++i) t.keys({"Down"});
        t.keys({"C-F8"});
        ASSERT_TRUE(t.wait_for("DIRSPEC==>", &screen)) << screen;
        t.keys({"Enter"});
        ASSERT_TRUE(t.wait_for("OUTPUT FILE EXISTS. OVER-WRITE THE FILE? Y OR N->", &screen)) << screen;
        t.keys({r.answer});
        if (r.after_text) {
            ASSERT_TRUE(t.wait_for(r.after_text, &screen)) << screen;
            t.keys({"Enter"});
        }
        ASSERT_TRUE(t.wait_for("README   TXT", &screen)) << screen;
        EXPECT_EQ(test::read_file(dir / "u/readme.txt"), r.content);
        int files = 0;
        for ([[maybe_unused]] const auto& f : fs::directory_iterator(dir / "u")) ++files;
        EXPECT_EQ(files, 3);  // nothing of the decode left beside them
    }
    t.keys({"M-q"});
    EXPECT_TRUE(ended_with(dir, "0\n")) << t.screen();
}

}  // namespace
}  // namespace velm
