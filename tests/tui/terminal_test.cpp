// The library through the real terminal renderer: a menu and a message box
// in tmux, read back with capture-pane.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace {

using velm::test::run;

struct tmux_session {
    std::string socket = "velm-tui-" + std::to_string(::getpid());
    std::string name = "tui";
    int cmd(std::vector<std::string> args, std::string* out = nullptr) {
        args.insert(args.begin(), {"tmux", "-L", socket});
        return run(args, {}, out);
    }
    std::string screen() {
        std::string out;
        cmd({"capture-pane", "-p", "-t", name}, &out);
        return out;
    }
    // Waits until the screen shows `text`; the screen as last seen otherwise.
    bool wait_for(const std::string& text, std::string* seen) {
        for (int i = 0; i < 100; ++i) {
            *seen = screen();
            if (seen->find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    ~tmux_session() {
        std::string ignored;  // the server may be gone with the program already
        cmd({"kill-server"}, &ignored);
    }
};

TEST(Terminal, MenuAndBoxOnTheRealRenderer) {
    VELM_REQUIRE_PROGRAM("tmux");
    velm::test::temp_dir dir;
    std::string result = (dir / "chosen").string();
    tmux_session t;
    ASSERT_EQ(t.cmd({"new-session", "-d", "-s", t.name, "-x", "80", "-y", "25", "env", "LANG=C.UTF-8", "TERM=xterm",
                     VELM_TUI_DEMO, result}),
              0);
    std::string s;
    ASSERT_TRUE(t.wait_for(" File", &s)) << s;
    EXPECT_NE(s.find("Options"), std::string::npos) << s;
    EXPECT_NE(s.find("╒════════════════[VELM]═════════════════╕"), std::string::npos) << s;

    t.cmd({"send-keys", "-t", t.name, "Enter"});
    ASSERT_TRUE(t.wait_for("A│Open", &s)) << s;
    EXPECT_NE(s.find("╞════╧"), std::string::npos) << s;  // the drop-down hangs from its title
    EXPECT_NE(s.find("B│Save"), std::string::npos) << s;
    EXPECT_NE(s.find("[^=CTL ~=ALT]"), std::string::npos) << s;

    t.cmd({"send-keys", "-t", t.name, "Down", "Enter"});
    ASSERT_TRUE(t.wait_for("[ERROR MESSAGE]", &s)) << s;
    EXPECT_NE(s.find("You chose"), std::string::npos) << s;
    EXPECT_NE(s.find("│" + std::string(37, ' ') + "Save" + std::string(37, ' ') + "│"), std::string::npos) << s;
    EXPECT_NE(s.find("[Press any key to continue]"), std::string::npos) << s;

    t.cmd({"send-keys", "-t", t.name, "x"});
    for (int i = 0; i < 100 && velm::test::read_file(result).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(velm::test::read_file(result), "Save");
}

}  // namespace
