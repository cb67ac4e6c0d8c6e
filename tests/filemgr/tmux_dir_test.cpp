// VELM in a real terminal started on a folder: the directory window lists
// its archives, Enter opens one, Esc comes back. tmux runs on a socket of
// its own, the drives are throw-away folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

TEST(Terminal, DirectoryWindowOpensAnArchiveAndComesBack) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    test::temp_dir dir;
    fs::create_directory(dir / "arcs");
    test::write_file(dir / "arcs" / "inside.txt", "inside\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "first.zip", "inside.txt"}, dir / "arcs"), 0);
    fs::remove(dir / "arcs" / "inside.txt");
    test::write_file(dir / "arcs" / "notes.txt", "not listed\n");
    ASSERT_EQ(test::run({VELM_HOSTCFG_BIN, (dir / "velm.cfg").string()}), 0);
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");

    test::tmux_server t("dirwin");
    std::string exit_file = (dir / "exit.code").string();
    // C: is the throw-away folder, never the host root.
    std::string cmd = "cd '" + dir.path().string() + "' && VELM_DRIVE_C='" + dir.path().string() +
                      "' TERM=xterm-256color '" + VELM_BIN + "' 'C:\\ARCS'; echo $? > '" + exit_file + "'; sleep 5";
    ASSERT_EQ(t.start(cmd), 0);
    std::string screen;
    EXPECT_TRUE(t.wait_for("FIRST    ZIP", &screen)) << screen;
    EXPECT_EQ(screen.find("NOTES"), std::string::npos) << screen;
    EXPECT_NE(screen.find("C:\\ARCS\\$.$"), std::string::npos) << screen;
    // ".." is first; the archive is the second line.
    t.keys({"Down"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.keys({"Enter"});
    EXPECT_TRUE(t.wait_for("inside   txt", &screen)) << screen;
    EXPECT_NE(screen.find("[C:\\ARCS\\FIRST.ZIP]"), std::string::npos) << screen;
    t.keys({"Escape"});
    EXPECT_TRUE(t.wait_for("[ESC=EXIT]", &screen)) << screen;
    EXPECT_NE(screen.find("FIRST    ZIP"), std::string::npos) << screen;
    t.keys({"M-q"});
    test::wait_until([&] { return fs::exists(exit_file); });
    EXPECT_EQ(test::read_file(exit_file), "0\n");
}

}  // namespace
}  // namespace velm
