// VELM in a real terminal started on a folder: the directory window lists
// its archives, Enter opens one, Esc comes back. tmux runs on a socket of
// its own, the drives are throw-away folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/test_support.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

struct tmux_session {
    std::string socket = "velm-s18-" + std::to_string(getpid());
    std::string name = "dirwin";
    int run(std::vector<std::string> args, std::string* out = nullptr) {
        args.insert(args.begin(), {"tmux", "-L", socket});
        return test::run(args, {}, out);
    }
    std::string capture() {
        std::string out;
        run({"capture-pane", "-p", "-t", name}, &out);
        return out;
    }
    bool wait_for(const std::string& text, std::string* screen) {
        for (int i = 0; i < 100; ++i) {
            *screen = capture();
            if (screen->find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    ~tmux_session() { run({"kill-server"}); }
};

TEST(Terminal, DirectoryWindowOpensAnArchiveAndComesBack) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    test::temp_dir dir;
    fs::create_directory(dir / "arcs");
    test::write_file(dir / "arcs" / "inside.txt", "inside\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "first.zip", "inside.txt"}, dir / "arcs"), 0);
    fs::remove(dir / "arcs" / "inside.txt");
    test::write_file(dir / "arcs" / "notes.txt", "not listed\n");
    ASSERT_EQ(test::run({VELM_DEMOCFG_BIN, (dir / "velm.cfg").string()}), 0);
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");

    tmux_session t;
    std::string exit_file = (dir / "exit.code").string();
    // C: is the throw-away folder, never the host root.
    std::string cmd = "cd '" + dir.path().string() + "' && VELM_DRIVE_C='" + dir.path().string() +
                      "' TERM=xterm-256color '" + VELM_BIN + "' 'C:\\ARCS'; echo $? > '" + exit_file + "'; sleep 5";
    ASSERT_EQ(t.run({"new-session", "-d", "-s", t.name, "-x", "80", "-y", "25", cmd}), 0);
    std::string screen;
    EXPECT_TRUE(t.wait_for("FIRST    ZIP", &screen)) << screen;
    EXPECT_EQ(screen.find("NOTES"), std::string::npos) << screen;
    EXPECT_NE(screen.find("C:\\ARCS\\$.$"), std::string::npos) << screen;
    // ".." is first; the archive is the second line.
    t.run({"send-keys", "-t", t.name, "Down"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.run({"send-keys", "-t", t.name, "Enter"});
    EXPECT_TRUE(t.wait_for("inside   txt", &screen)) << screen;
    EXPECT_NE(screen.find("[C:\\ARCS\\FIRST.ZIP]"), std::string::npos) << screen;
    t.run({"send-keys", "-t", t.name, "Escape"});
    EXPECT_TRUE(t.wait_for("[ESC=EXIT]", &screen)) << screen;
    EXPECT_NE(screen.find("FIRST    ZIP"), std::string::npos) << screen;
    t.run({"send-keys", "-t", t.name, "M-q"});
    for (int i = 0; i < 100 && !fs::exists(exit_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(test::read_file(exit_file), "0\n");
}

}  // namespace
}  // namespace velm
