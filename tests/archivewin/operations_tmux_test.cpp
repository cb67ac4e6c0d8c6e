// The archive operations on the real terminal: tmux (on a private socket)
// runs VELM on a ZIP made by zip, with drive C: mapped to a fresh folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

TEST(OperationsTerminal, tag_two_ctrl_e_then_del_y) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    test::temp_dir dir;
    fs::create_directories(dir / "out");
    test::write_file(dir / "one.txt", "first\n");
    test::write_file(dir / "two.txt", "second\n");
    test::write_file(dir / "three.txt", "third\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "one.txt", "two.txt", "three.txt"}, dir.path()), 0);
    for (const char* f : {"one.txt", "two.txt", "three.txt"}) fs::remove(dir / f);
    ASSERT_EQ(test::run({VELM_HOSTCFG_BIN, (dir / "velm.cfg").string()}), 0);
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");

    test::tmux_server t("ops");
    std::string exit_file = (dir / "exit.code").string();
    std::string cmd = "cd '" + dir.path().string() + "' && VELM_DRIVE_C='" + dir.path().string() +
                      "' VELM_DRIVE_U=" + test::host_tools_dir() + " PATH=" + test::host_tools_dir() + ":/usr/bin:/bin VELMEX='C:\\OUT' TERM=xterm-256color '" + VELM_BIN + "' DEMO.ZIP; echo $? > '" +
                      exit_file + "'; sleep 5";
    ASSERT_EQ(t.start(cmd), 0);
    std::string screen;
    ASSERT_TRUE(t.wait_for("three    txt", &screen, 15)) << screen;
    // Tag the first two, extract them.
    t.keys({"Space"});
    t.keys({"Space"});
    t.keys({"C-e"});
    test::wait_until([&] { return fs::exists(dir / "out" / "two.txt"); });
    EXPECT_EQ(test::read_file(dir / "out" / "one.txt"), "first\n") << t.screen();
    EXPECT_EQ(test::read_file(dir / "out" / "two.txt"), "second\n");
    EXPECT_FALSE(fs::exists(dir / "out" / "three.txt"));
    ASSERT_TRUE(t.wait_for("three    txt", &screen, 15)) << screen;
    // Untag, Del on the first member, Y.
    t.keys({"C-u"});
    t.keys({"Home"});
    t.keys({"DC"});
    ASSERT_TRUE(t.wait_for("From COMPR file?", &screen, 15)) << screen;
    t.keys({"y"});
    EXPECT_TRUE(test::wait_until([&] { return (screen = t.screen()).find("one      txt") == std::string::npos; }, 15)) << screen;
    // The archiver's run has the screen first: wait for the list to be back.
    EXPECT_TRUE(t.wait_for("two      txt", &screen, 15)) << screen;
    EXPECT_EQ(screen.find("one      txt"), std::string::npos) << screen;
    EXPECT_NE(screen.find("three    txt"), std::string::npos) << screen;
    std::string listing;
    test::run({"unzip", "-Z1", (dir / "demo.zip").string()}, {}, &listing);
    EXPECT_EQ(listing, "two.txt\nthree.txt\n");
    t.keys({"M-q"});
    test::wait_until([&] { return fs::exists(exit_file); });
    EXPECT_EQ(test::read_file(exit_file), "0\n");
}

}  // namespace
}  // namespace velm
