// Where VELM's messages go: plain lines on the terminal before it takes the
// screen, the PC's screen after it; and what a failed program start says.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos.h"
#include "tests/support/tmux.h"
#include "tui/keys.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

std::string whole_screen() {
    std::string s;
    for (int r = 0; r < 25; ++r) s += screen_row(r) + "\n";
    return s;
}

void make_zip(velm_env& env) {
    test::write_file(env.host("alpha.txt"), "alpha\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "test.zip", "alpha.txt"}, env.dir().path()), 0);
    env.write_config();
    env.put_help_file();
}

// The trace level 2 diagnostics come after the screen is taken: they are on
// the PC's screen, not on the host's standard output.
TEST(StartupMessages, TraceDiagnosticsAreOnTheScreen) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_zip(env);
    dos_putenv("TRACE=2");
    std::string first, second;
    env.steps({{{}, [&] { first = whole_screen(); }}, {{' '}, [&] { second = whole_screen(); }}, {{' '}, nullptr}});
    env.run({"TEST.ZIP"});
    EXPECT_NE(first.find("User mouse option is set to"), std::string::npos) << first;
    EXPECT_NE(first.find("CPU TYPE="), std::string::npos) << first;
    EXPECT_NE(second.find("Size of file area = "), std::string::npos) << second;
    EXPECT_EQ(env.out().find("Size of file area"), std::string::npos) << env.out();
}

// A drive that fails its probe before the screen is taken is reported in
// plain lines, and the program ends with code 1.
TEST(StartupMessages, DriveFailureBeforeTheScreenIsPlainText) {
    velm_env env;
    env.write_config();
    env.put_help_file();
    EXPECT_EQ(env.run({"Q:\\X.ZIP"}), 1);
    EXPECT_NE(env.out().find("Critical Error=2 on drive Q: Function cancelled."), std::string::npos) << env.out();
    EXPECT_NE(env.out().find("Drive Not Ready"), std::string::npos) << env.out();
}

// velm.ev in place of velm.ini is announced when start-up reads it.
TEST(StartupMessages, VelmEvNoticeAtStartUp) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_zip(env);
    test::write_file(env.host("velm.ev"), "[PRINTERS]\r\nLASER=HP\r\n");
    std::string screen;
    env.steps({{{}, [&] { screen = whole_screen(); }}, {{key_enter}, nullptr}});
    env.run({"TEST.ZIP"});
    EXPECT_NE(screen.find("Using VELM.EV instead of VELM.INI"), std::string::npos) << screen;
    EXPECT_NE(screen.find("NEXT RELEASE WILL NOT SUPPORT VELM.EV"), std::string::npos) << screen;
}

// An archiver that cannot be started is named with the reason, and the
// list comes back whole after the box.
TEST(StartupMessages, ProgramThatCannotStartIsNamedWithTheReason) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_zip(env);  // PATH is C:\ alone: no extract program there
    std::string box, before, after;
    env.steps({{{}, [&] { before = whole_screen(); }},
               {{key_enter}, [&] { for (int r = 0; r < 4; ++r) box += screen_row(r) + "\n"; }},
               {{key_esc}, [&] { after = whole_screen(); }}});
    env.run({"TEST.ZIP"});
    EXPECT_NE(box.find("ERROR CODE=-1"), std::string::npos) << box;
    EXPECT_NE(box.find("No such file or directory"), std::string::npos) << box;
    // The list and its frame; the title has the clock and the header the position.
    EXPECT_EQ(after.substr(81 * 3), before.substr(81 * 3));
}

// ---- the real terminal -------------------------------------------------------

// The error paths of start-up on the real terminal, on a private tmux
// server, with C: a throw-away folder: a name that matches no file gets the
// no-match box (Esc ends with 0); a drive that does not answer is reported
// in plain lines (exit 1).
TEST(StartupMessages, ErrorPathsOnTheRealTerminal) {
    VELM_REQUIRE_PROGRAM("tmux");
    test::temp_dir dir;
    ASSERT_EQ(test::run({VELM_HOSTCFG_BIN, (dir / "velm.cfg").string()}), 0);
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");
    struct path_case {
        const char* arg;
        const char* shown;
        const char* keys;
        const char* exit_code;
    };
    const path_case cases[] = {
        {"NOPE.ZIP", "No matching files were found in Dir.", "Escape", "0\n"},
        {"Q:\\\\X.ZIP", "Drive Not Ready", "Enter", "1\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        test::tmux_server t;  // a server of its own, killed at the end of the case
        std::string exit_file = (dir / ("exit" + std::to_string(n++))).string();
        std::string cmd = "cd '" + dir.path().string() + "' && VELM_DRIVE_C='" + dir.path().string() +
                          "' TERM=xterm-256color '" + VELM_BIN + "' " + c.arg + "; echo $? > '" + exit_file +
                          "'; sleep 5";
        ASSERT_EQ(t.start(cmd), 0);
        std::string screen;
        EXPECT_TRUE(t.wait_for(c.shown, &screen)) << screen;
        t.keys({c.keys});
        EXPECT_TRUE(test::wait_until([&] { return fs::exists(exit_file); }));
        EXPECT_EQ(test::read_file(exit_file), c.exit_code);
    }
}

}  // namespace
}  // namespace velm
