// The library through the real terminal renderer: a menu and a message box
// in tmux, read back with capture-pane.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace {

// The demo runs in a detached 80x25 tmux session with a UTF-8 locale, so its frames come back from
// capture-pane as Unicode box characters. Each wait_for polls the pane until the text appears and
// leaves the capture in s.
TEST(Terminal, MenuAndBoxOnTheRealRenderer) {
    VELM_REQUIRE_PROGRAM("tmux");
    velm::test::temp_dir dir;
    std::string result = (dir / "chosen").string();
    velm::test::tmux_server t("tui");
    ASSERT_EQ(t.tmux({"new-session", "-d", "-s", t.session(), "-x", "80", "-y", "25", "env", "LANG=C.UTF-8", "TERM=xterm",
                     VELM_TUI_DEMO, result}),
              0);
    std::string s;
    ASSERT_TRUE(t.wait_for(" File", &s)) << s;
    EXPECT_NE(s.find("Options"), std::string::npos) << s;
    EXPECT_NE(s.find("╒════════════════[VELM]═════════════════╕"), std::string::npos) << s;

    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("A│Open", &s)) << s;
    EXPECT_NE(s.find("╞════╧"), std::string::npos) << s;  // the drop-down hangs from its title
    EXPECT_NE(s.find("B│Save"), std::string::npos) << s;
    EXPECT_NE(s.find("[^=CTL ~=ALT]"), std::string::npos) << s;

    // Down moves to Save and Enter chooses it. In the box's 78 columns inside the frame, "Save" is
    // centred with 37 spaces on each side.
    t.keys({"Down", "Enter"});
    ASSERT_TRUE(t.wait_for("[ERROR MESSAGE]", &s)) << s;
    EXPECT_NE(s.find("You chose"), std::string::npos) << s;
    EXPECT_NE(s.find("│" + std::string(37, ' ') + "Save" + std::string(37, ' ') + "│"), std::string::npos) << s;
    EXPECT_NE(s.find("[Press any key to continue]"), std::string::npos) << s;

    t.keys({"x"});
    // The demo writes the file only after a key closes the box and the terminal is closed, so the
    // test waits until the file is no longer empty.
    velm::test::wait_until([&] { return !velm::test::read_file(result).empty(); });
    EXPECT_EQ(velm::test::read_file(result), "Save");
}

}  // namespace
