// The real terminal renderer in a real terminal: the demo program runs in a
// tmux pane; the test types into the pane and reads back what it shows.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace velm {
namespace {

// The command of the pane: the demo, then the terminal settings it left.
std::string pane_command(const char* end_mark) {
    return std::string("env LANG=C.UTF-8 VELM_MOUSE=auto ") + VELM_PLATFORM_DEMO + "; stty -a; echo " + end_mark +
           "; sleep 60";
}

// stty -a prints "icanon" and "isig" again once raw mode is undone.
bool terminal_restored(const std::string& screen) {
    return screen.find("icanon") != std::string::npos && screen.find("-icanon") == std::string::npos &&
           screen.find("isig") != std::string::npos && screen.find("-isig") == std::string::npos &&
           screen.find("-echo ") == std::string::npos;
}

TEST(terminal_tmux, demo_draws_the_screen_and_reports_keys) {
    VELM_REQUIRE_PROGRAM("tmux");
    test::tmux_server pane("demo");
    ASSERT_EQ(pane.start(pane_command("END1")), 0);
    ASSERT_TRUE(pane.wait_for("Key word: 0000", nullptr, 15)) << pane.screen();

    // Frames join, code page 437 comes out as the right glyphs.
    std::vector<std::string> rows = pane.rows();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[0].rfind("╒═", 0), 0u) << rows[0];
    EXPECT_NE(rows[0].find("═[ VELM platform demo ]═"), std::string::npos);
    EXPECT_NE(rows[0].find("═╕"), std::string::npos);
    EXPECT_EQ(rows[24].rfind("╘═", 0), 0u) << rows[24];
    EXPECT_NE(rows[12].find("│"), std::string::npos);
    EXPECT_NE(rows[2].find("Box: ┌─┐ Shade: ░▒▓ Check: √ umlaut: ü"), std::string::npos) << rows[2];

    // Colours of the attribute bytes: white on blue inside, yellow frame.
    std::string coloured = pane.screen(true);
    EXPECT_NE(coloured.find("44m"), std::string::npos) << "blue background";
    EXPECT_TRUE(coloured.find("93m") != std::string::npos || coloured.find("33m") != std::string::npos)
        << "yellow frame";

    // Keys reach the program as BIOS key words.
    struct key_case {
        const char* key;
        const char* shows;
    };
    const key_case cases[] = {
        {"a", "Key word: 1E61"},      {"F1", "Key word: 3B00"},    {"S-F3", "Key word: 5600"},
        {"M-x", "Key word: 2D00"},    {"C-Left", "Key word: 7300"}, {"Enter", "Key word: 1C0D"},
        {"C-c", "Ctrl-C seen by the hook: 1"},
    };
    for (const key_case& k : cases) {
        pane.keys({k.key});
        EXPECT_TRUE(pane.wait_for(k.shows, nullptr, 15)) << k.key << "\n" << pane.screen();
    }

    // A click reported by the terminal, press and release in one piece,
    // is still seen by a program that polls the button state.
    pane.keys({"-l", "\x1b[<0;11;6M\x1b[<0;11;6m"});
    EXPECT_TRUE(pane.wait_for("Mouse: row  5 column 10 buttons 0  left clicks seen 1", nullptr, 15)) << pane.screen();

    // Too small a terminal gets a message, and the screen comes back.
    if (pane.tmux({"resize-window", "-t", "demo", "-x", "60", "-y", "20"}) == 0) {
        EXPECT_TRUE(pane.wait_for("needs a terminal of at least 80 x 25", nullptr, 15)) << pane.screen();
        pane.tmux({"resize-window", "-t", "demo", "-x", "80", "-y", "25"});
        EXPECT_TRUE(pane.wait_for("VELM platform demo", nullptr, 15)) << pane.screen();
    }

    pane.keys({"Escape"});
    pane.keys({"Escape"});
    ASSERT_TRUE(pane.wait_for("END1", nullptr, 15)) << pane.screen();
    std::string after = pane.screen();
    EXPECT_NE(after.find("demo done"), std::string::npos);
    EXPECT_EQ(after.find("VELM platform demo"), std::string::npos) << "the program's screen is gone";
    EXPECT_TRUE(terminal_restored(after)) << after;
}

TEST(terminal_tmux, a_killed_program_gives_the_terminal_back) {
    VELM_REQUIRE_PROGRAM("tmux");
    test::tmux_server pane("demo");
    ASSERT_EQ(pane.start(pane_command("END2")), 0);
    ASSERT_TRUE(pane.wait_for("Key word: 0000", nullptr, 15)) << pane.screen();

    // The pane's shell started the demo: find it among the shell's children.
    std::string shell_pid;
    pane.tmux({"display-message", "-p", "-t", "demo", "#{pane_pid}"}, &shell_pid);
    while (!shell_pid.empty() && (shell_pid.back() == '\n' || shell_pid.back() == '\r')) shell_pid.pop_back();
    std::ifstream children("/proc/" + shell_pid + "/task/" + shell_pid + "/children");
    long demo_pid = 0;
    children >> demo_pid;
    ASSERT_GT(demo_pid, 0) << "pane pid " << shell_pid;
    ASSERT_EQ(::kill(static_cast<pid_t>(demo_pid), SIGTERM), 0);

    ASSERT_TRUE(pane.wait_for("END2", nullptr, 15)) << pane.screen();
    EXPECT_TRUE(terminal_restored(pane.screen())) << pane.screen();
}

}  // namespace
}  // namespace velm
