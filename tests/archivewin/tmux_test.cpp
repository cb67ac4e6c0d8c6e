// VELM in a real terminal: tmux runs the program on a ZIP made by zip, and
// the screen is read back with capture-pane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/host_archivers.h"
#include "config/config.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

// The record a user with Info-ZIP and arj would make, and the help file, in
// a folder of the test's own.
bool add_velm_files(const fs::path& d) {
    if (test::run({VELM_HOSTCFG_BIN, (d / "velm.cfg").string()}) != 0) return false;
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", d / "VELM.HLP");
    return true;
}

// The shell line of a pane that runs VELM with args in folder d: C: mapped
// to it, the host's tools on U: and first on PATH; then tail.
std::string velm_line(const fs::path& d, const std::string& args, const std::string& tail) {
    const std::string dir = d.string(), tools = test::host_tools_dir();
    return "cd '" + dir + "' && VELM_DRIVE_C='" + dir + "' VELM_DRIVE_U=" + tools + " PATH=" + tools +
           ":/usr/bin:/bin TERM=xterm-256color '" + VELM_BIN + "' " + args + "; " + tail;
}

TEST(Terminal, VelmShowsARealZipInTmux) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    test::temp_dir dir;
    test::write_file(dir / "readme.txt", std::string(2000, 'r'));
    test::write_file(dir / "notes.txt", "short notes\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt", "notes.txt"}, dir.path()), 0);
    ASSERT_TRUE(add_velm_files(dir.path()));

    test::tmux_server t;
    std::string exit_file = (dir / "exit.code").string();
    std::string cmd = velm_line(dir.path(), "demo.zip", "echo $? > '" + exit_file + "'; sleep 5");
    ASSERT_EQ(t.start(cmd), 0);
    std::string screen;
    bool shown = t.wait_for("notes    txt", &screen);
    EXPECT_TRUE(shown) << screen;
    EXPECT_NE(screen.find("The Archive Attendant"), std::string::npos) << screen;
    EXPECT_NE(screen.find("readme   txt"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[ZIP      ]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\\DEMO.ZIP]\u2550"), std::string::npos) << screen;  // the path in the top frame
    // Help on F1, then quit with Alt-Q.
    t.keys({"F1"});
    EXPECT_TRUE(t.wait_for("ESC=RETURN", &screen)) << screen;
    t.keys({"Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    t.keys({"M-q"});
    test::wait_until([&] { return fs::exists(exit_file); });
    EXPECT_EQ(test::read_file(exit_file), "0\n");
    EXPECT_FALSE(fs::exists(dir / "Z#"));  // the work directory is gone
}

// A second copy in the same folder asks "U or A" on the plain terminal: one
// key press answers, other keys (Enter too) are passed over, and nothing
// aborts.
TEST(Terminal, SecondCopyQuestionTakesOneKey) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    for (const char* answer : {"u", "a"}) {
        SCOPED_TRACE(answer);
        test::temp_dir dir;
        test::write_file(dir / "readme.txt", "text\n");
        ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt"}, dir.path()), 0);
        ASSERT_TRUE(add_velm_files(dir.path()));
        fs::create_directories(dir / "Z#");
        test::write_file(dir / "Z#/first.tmp", "the first copy's\n");

        test::tmux_server t("ua");
        std::string cmd = velm_line(dir.path(), "demo.zip", "echo $? > exit.code; sleep 5");
        ASSERT_EQ(t.start(cmd), 0);
        EXPECT_TRUE(t.wait_for("(U or A?)->")) << t.screen();
        t.keys({"x"});
        t.keys({"Enter"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::string asked = t.screen();
        EXPECT_EQ(asked.find("->x"), std::string::npos) << asked;  // not echoed
        EXPECT_FALSE(fs::exists(dir / "exit.code")) << asked;      // still asking
        t.keys({answer});
        if (std::string(answer) == "u") {
            EXPECT_TRUE(t.wait_for("readme")) << t.screen();
            EXPECT_FALSE(fs::exists(dir / "Z#/first.tmp"));  // "U" empties it, as asked
            std::string cursor;
            t.tmux({"display", "-p", "-t", "ua", "#{cursor_flag}"}, &cursor);
            EXPECT_EQ(cursor, "0\n");  // the bar marks the member, no cursor beside it
            t.keys({"M-q"});
        }
        test::wait_until([&] { return fs::exists(dir / "exit.code"); });
        EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");
        if (std::string(answer) == "a") EXPECT_TRUE(fs::exists(dir / "Z#/first.tmp"));
    }
}

// The mouse on the real terminal, with the driver left to find out for
// itself whether the terminal reports it: with use_mouse Y the help line is
// there and the terminal tracks the mouse; a click held a while (press, a
// pause, release) opens help once and the program goes on. With use_mouse N
// the terminal keeps its own text selection.
TEST(Terminal, MouseOnlyWhenUsedAndAHeldClickEnds) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    for (char use : {'Y', 'N'}) {
        SCOPED_TRACE(use);
        test::temp_dir dir;
        test::write_file(dir / "readme.txt", "text\n");
        ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt"}, dir.path()), 0);
        config_record rec = default_config();
        rec.velm_ver = config_version;
        test::use_host_archivers(rec);
        rec.use_mouse = use;
        test::write_file(dir / "velm.cfg", std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
        fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");

        test::tmux_server t("m");
        auto flag = [&](const char* f) {
            std::string out;
            t.tmux({"display", "-p", "-t", "m", f}, &out);
            return out;
        };
        std::string cmd = "unset VELM_MOUSE; " + velm_line(dir.path(), "demo.zip", "echo $? > exit.code; sleep 5");
        ASSERT_EQ(t.start(cmd), 0);
        EXPECT_TRUE(t.wait_for("readme")) << t.screen();
        const bool help_line = t.screen().find("[PUp][PDn]") != std::string::npos;
        EXPECT_EQ(help_line, use == 'Y') << t.screen();
        EXPECT_EQ(flag("#{mouse_any_flag}"), use == 'Y' ? "1\n" : "0\n");
        if (use == 'Y') {
            // [Help] on the mouse help line: row 25, column 55 as the terminal counts.
            t.keys({"-l", "\x1b[<0;55;25M"});
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            t.keys({"-l", "\x1b[<0;55;25m"});
            EXPECT_TRUE(t.wait_for("ESC=RETURN")) << t.screen();
            t.keys({"Escape"});
            EXPECT_TRUE(t.wait_for("readme")) << t.screen();
        }
        t.keys({"M-q"});
        test::wait_until([&] { return fs::exists(dir / "exit.code"); });
        EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");
    }
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// A terminal that goes away (its window closed, the server killed) ends
// VELM through its exit routine: the work directory does not stay behind.
TEST(Terminal, ClosedTerminalEndsThroughTheExitRoutine) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    test::temp_dir dir;
    test::write_file(dir / "readme.txt", "text\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt"}, dir.path()), 0);
    ASSERT_TRUE(add_velm_files(dir.path()));
    std::string cmd = velm_line(dir.path(), "demo.zip", "echo ended; sleep 30");
    auto work_dir = [&] {
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.is_directory() && (e.path().filename() == "Z#" || e.path().filename() == "Z#")) return true;
        return false;
    };
    {
        test::tmux_server t("h");
        ASSERT_EQ(t.start(cmd), 0);
        ASSERT_TRUE(t.wait_for("readme")) << t.screen();
        ASSERT_TRUE(work_dir());
    }  // the server and its terminal are gone
    EXPECT_TRUE(test::wait_until([&] { return !work_dir(); })) << "the work directory stayed";
}

// A user-menu line with "~" runs on the real terminal: the pause waits there,
// under the program's own output, and VELM's screen comes back after a key.
TEST(Terminal, UserProgramPauseShowsTheOutput) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    test::temp_dir dir;
    test::write_file(dir / "readme.txt", "text\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt"}, dir.path()), 0);
    ASSERT_TRUE(add_velm_files(dir.path()));
    test::write_file(dir / "marker", "#!/bin/sh\necho \"MARKER-OUT $(basename \"$1\")\"\n");
    fs::permissions(dir / "marker", fs::perms::owner_all);
    test::write_file(dir / "velm.ini", "[User-menu]\nname=Marker\nprogram=~C:\\MARKER $F\n");

    test::tmux_server t("p");
    auto screen = [&] { return t.screen(); };
    auto send = [&](std::vector<std::string> keys) { t.keys(std::move(keys)); };
    auto wait_text = [&](const std::string& text) { return t.wait_for(text); };
    std::string cmd = velm_line(dir.path(), "demo.zip", "echo $? > exit.code; sleep 5");
    ASSERT_EQ(t.start(cmd), 0);
    EXPECT_TRUE(wait_text("readme")) << screen();
    send({"/"});
    EXPECT_TRUE(wait_text("uSer")) << screen();
    send({"s"});
    EXPECT_TRUE(wait_text("Marker")) << screen();
    send({"Enter"});
    EXPECT_TRUE(wait_text("Pausing to view results - Press any key to continue")) << screen();
    std::string paused = screen();
    EXPECT_NE(paused.find("MARKER-OUT readme.txt"), std::string::npos) << paused;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(screen().find("The Archive Attendant"), std::string::npos) << screen();  // still waiting
    send({"x"});
    EXPECT_TRUE(wait_text("The Archive Attendant")) << screen();
    std::string back = screen();
    EXPECT_EQ(back.find("MARKER-OUT"), std::string::npos) << back;
    EXPECT_EQ(back.find("Pausing to view"), std::string::npos) << back;  // no second pause
    send({"M-q"});
    test::wait_until([&] { return fs::exists(dir / "exit.code"); });
    EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// T runs Info-ZIP's tester swapped on the real terminal: its report and the
// pause stay there until a key, and only then does VELM's screen come back.
TEST(Terminal, ArchiverPauseShowsTheOutput) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    test::temp_dir dir;
    test::write_file(dir / "readme.txt", "text\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt"}, dir.path()), 0);
    ASSERT_TRUE(add_velm_files(dir.path()));

    test::tmux_server t("tp");
    std::string cmd = velm_line(dir.path(), "demo.zip", "echo $? > exit.code; sleep 5");
    ASSERT_EQ(t.start(cmd), 0);
    ASSERT_TRUE(t.wait_for("readme")) << t.screen();
    t.keys({"T"});
    ASSERT_TRUE(t.wait_for("Pausing to view results - Press any key to continue")) << t.screen();
    std::string paused = t.screen();
    EXPECT_NE(paused.find("No errors detected"), std::string::npos) << paused;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(t.screen().find("The Archive Attendant"), std::string::npos) << t.screen();  // still waiting
    t.keys({"x"});
    EXPECT_TRUE(t.wait_for("The Archive Attendant")) << t.screen();
    t.keys({"M-q"});
    test::wait_until([&] { return fs::exists(dir / "exit.code"); });
    EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// The comment keys with the host's archivers on the real terminal: Alt-C
// runs zip -z, which asks for the archive comment; s and S on an ARJ file
// run arj c, which asks line by line. The text typed lands in the archive
// (checked with unzip and arj) and the window reads it again.
TEST(Terminal, CommentKeysTakeWhatIsTypedToTheArchiver) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    VELM_REQUIRE_PROGRAM("arj");
    test::temp_dir dir;
    test::write_file(dir / "readme.txt", "text\n");
    test::write_file(dir / "notes.txt", "notes\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt"}, dir.path()), 0);
    ASSERT_EQ(test::run({"arj", "a", "-2d", "-y", "demo.arj", "notes.txt", "readme.txt"}, dir.path()), 0);
    ASSERT_TRUE(add_velm_files(dir.path()));
    auto start = [&](test::tmux_server& t, const char* archive) {
        fs::remove(dir / "exit.code");
        return t.start(velm_line(dir.path(), archive, "echo $? > exit.code; sleep 5"));
    };
    auto quit = [&](test::tmux_server& t) {
        t.keys({"M-q"});
        test::wait_until([&] { return fs::exists(dir / "exit.code"); });
        EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");
    };
    {
        test::tmux_server t("cz");
        ASSERT_EQ(start(t, "demo.zip"), 0);
        ASSERT_TRUE(t.wait_for("readme")) << t.screen();
        t.keys({"M-c"});
        ASSERT_TRUE(t.wait_for("comment")) << t.screen();
        t.keys({"-l", "Archive note by VELM"});
        t.keys({"Enter"});
        t.keys({"-l", "."});
        t.keys({"Enter"});
        // Read again: the title line is the comment now.
        ASSERT_TRUE(t.wait_for("[C:\\DEMO.ZIP]")) << t.screen();
        EXPECT_EQ(t.screen().rfind("Archive note by VELM", 0), 0u) << t.screen();
        quit(t);
        std::string out;
        test::run({"unzip", "-z", (dir / "demo.zip").string()}, {}, &out);
        EXPECT_NE(out.find("Archive note by VELM"), std::string::npos) << out;
    }
    {
        test::tmux_server t("ca");
        ASSERT_EQ(start(t, "demo.arj"), 0);
        ASSERT_TRUE(t.wait_for("notes")) << t.screen();
        // s: arj asks for the archive's comment (of the copy it works on;
        // an empty line keeps it empty), then for the highlighted member's.
        t.keys({"s"});
        // (The line names the copy's path, which the pane may wrap anywhere.)
        ASSERT_TRUE(t.wait_for("Enter up to 25 comment lines for /")) << t.screen();
        t.keys({"Enter"});
        ASSERT_TRUE(t.wait_for("comment lines for notes.txt")) << t.screen();
        t.keys({"-l", "Member note by VELM"});
        t.keys({"Enter"});
        t.keys({"Enter"});
        ASSERT_TRUE(t.wait_for("[C:\\DEMO.ARJ]")) << t.screen();
        std::string after_s;
        test::run({"arj", "v", (dir / "demo.arj").string()}, {}, &after_s);
        // Under the member's line, not the archive's comment.
        EXPECT_GT(after_s.find("Member note by VELM"), after_s.find("001) notes.txt")) << after_s;
        EXPECT_NE(after_s.find("Member note by VELM"), std::string::npos) << after_s;
        // S: every member in turn.
        t.keys({"S"});
        // (The line names the copy's path, which the pane may wrap anywhere.)
        ASSERT_TRUE(t.wait_for("Enter up to 25 comment lines for /")) << t.screen();
        t.keys({"Enter"});
        ASSERT_TRUE(t.wait_for("comment lines for notes.txt")) << t.screen();
        t.keys({"-l", "First of all"});
        t.keys({"Enter"});
        t.keys({"Enter"});
        ASSERT_TRUE(t.wait_for("comment lines for readme.txt")) << t.screen();
        t.keys({"-l", "Second of all"});
        t.keys({"Enter"});
        t.keys({"Enter"});
        ASSERT_TRUE(t.wait_for("[C:\\DEMO.ARJ]")) << t.screen();
        quit(t);
        std::string out;
        test::run({"arj", "v", (dir / "demo.arj").string()}, {}, &out);
        EXPECT_NE(out.find("First of all"), std::string::npos) << out;
        EXPECT_NE(out.find("Second of all"), std::string::npos) << out;
        EXPECT_EQ(out.find("Member note by VELM"), std::string::npos) << out;  // S replaced it
    }
}

}  // namespace
}  // namespace velm
