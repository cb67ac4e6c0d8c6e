// VELM in a real terminal: tmux runs the program on a ZIP made by zip, and
// the screen is read back with capture-pane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/test_support.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

std::string capture(const std::string& session) {
    std::string out;
    test::run({"tmux", "capture-pane", "-p", "-t", session}, {}, &out);
    return out;
}

// Waits until the pane shows the text (or gives up after a while).
bool wait_for(const std::string& session, const std::string& text, std::string* screen) {
    for (int i = 0; i < 100; ++i) {
        *screen = capture(session);
        if (screen->find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(Terminal, VelmShowsARealZipInTmux) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    test::temp_dir dir;
    test::write_file(dir / "readme.txt", std::string(2000, 'r'));
    test::write_file(dir / "notes.txt", "short notes\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt", "notes.txt"}, dir.path()), 0);
    ASSERT_EQ(test::run({VELM_DEMOCFG_BIN, (dir / "velm.cfg").string()}), 0);
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");

    std::string session = "velmtest" + std::to_string(getpid());
    std::string exit_file = (dir / "exit.code").string();
    std::string cmd = "cd '" + dir.path().string() + "' && TERM=xterm-256color '" + VELM_BIN +
                      "' demo.zip; echo $? > '" + exit_file + "'; sleep 5";
    ASSERT_EQ(test::run({"tmux", "new-session", "-d", "-s", session, "-x", "80", "-y", "25", cmd}), 0);
    std::string screen;
    bool shown = wait_for(session, "notes    txt", &screen);
    EXPECT_TRUE(shown) << screen;
    EXPECT_NE(screen.find("The Archive Attendant"), std::string::npos) << screen;
    EXPECT_NE(screen.find("readme   txt"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[ZIP      ]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\\DEMO.ZIP]\u2550"), std::string::npos) << screen;  // the path in the top frame
    // Help on F1, then quit with Alt-Q.
    test::run({"tmux", "send-keys", "-t", session, "F1"});
    EXPECT_TRUE(wait_for(session, "ESC=RETURN", &screen)) << screen;
    test::run({"tmux", "send-keys", "-t", session, "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    test::run({"tmux", "send-keys", "-t", session, "M-q"});
    for (int i = 0; i < 100 && !fs::exists(exit_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    test::run({"tmux", "kill-session", "-t", session});
    EXPECT_EQ(test::read_file(exit_file), "0\n");
    EXPECT_FALSE(fs::exists(dir / "z#"));  // the work directory is gone
}

}  // namespace
}  // namespace velm
