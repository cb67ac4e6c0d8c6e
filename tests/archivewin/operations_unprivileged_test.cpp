// Archive operations run by a user other than root, in a real terminal (tmux
// on a private socket), drive C: a throw-away folder: an archive in a folder
// the user cannot write to survives a delete whose archiver fails, and an
// extract directory that cannot be made is said so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

bool wait_until(const std::function<bool()>& done) { return test::wait_until(done, 15); }

TEST(UnprivilegedOperations, failed_delete_and_refused_directory_keep_everything) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run VELM as the user nobody";
    VELM_REQUIRE_PROGRAM("setpriv");
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    test::temp_dir root;  // C:, root's own
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    const fs::path user = root / "user", home = root / "home", ro = user / "ro";
    fs::create_directories(ro);
    fs::create_directories(home);
    for (const char* f : {"one.txt", "two.txt", "three.txt"}) test::write_file(ro / f, f);
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "one.txt", "two.txt", "three.txt"}, ro), 0);
    for (const char* f : {"one.txt", "two.txt", "three.txt"}) fs::remove(ro / f);
    ASSERT_EQ(test::run({VELM_HOSTCFG_BIN, (user / "velm.cfg").string()}), 0);
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", user / "VELM.HLP");
    ASSERT_EQ(test::run({"chown", "-R", "nobody:nogroup", user.string(), home.string()}), 0);
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string before = test::read_file(ro / "demo.zip");

    test::tmux_server t("u");
    std::string cmd = "cd '" + user.string() +
                      "' && setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME='" + home.string() +
                      "' PATH=/usr/bin:/bin TERM=xterm-256color VELM_DRIVE_U=" + test::host_tools_dir() + " PATH=" + test::host_tools_dir() + ":/usr/bin:/bin VELM_DRIVE_C='" +
                      root.path().string() + "' '" + VELM_BIN + "' 'RO\\DEMO.ZIP'; echo $? > '" +
                      (root / "exit.code").string() + "'; sleep 5";
    ASSERT_EQ(t.start(cmd), 0);
    std::string last;
    auto screen = [&] { return last = t.screen(); };
    auto keys = [&](std::vector<std::string> k) { t.keys(std::move(k)); };
    auto shows = [&](const char* text) { return screen().find(text) != std::string::npos; };
    EXPECT_TRUE(wait_until([&] { return shows("three    txt"); })) << last;
    // Del, Y: the archiver cannot write beside the archive.
    keys({"DC"});
    EXPECT_TRUE(wait_until([&] { return shows("From COMPR file?"); })) << last;
    keys({"y"});
    EXPECT_TRUE(wait_until([&] { return shows("ERROR CODE="); })) << last;
    // Past the box (Home does nothing in the window itself).
    EXPECT_TRUE(wait_until([&] {
        if (shows("Press any key")) keys({"Home"});
        return shows("one      txt") && !shows("Press any key");
    })) << last;
    EXPECT_NE(last.find("three    txt"), std::string::npos) << last;
    // Alt-P to a directory that cannot be made there.
    keys({"M-p"});
    EXPECT_TRUE(wait_until([&] { return shows("DIRSPEC==>"); })) << last;
    keys({"Home", "C-End", "C:\\USER\\RO\\NEW", "Enter"});
    EXPECT_TRUE(wait_until([&] { return shows("Specified Directory does not Exist"); })) << last;
    keys({"F10"});
    EXPECT_TRUE(wait_until([&] { return shows("Unable to create directory"); })) << last;
    keys({"Escape"});  // the error box
    EXPECT_TRUE(wait_until([&] { return shows("DIRSPEC==>"); })) << last;
    keys({"Escape"});  // the OUTPUT DIR box
    EXPECT_TRUE(wait_until([&] { return !shows("DIRSPEC==>"); })) << last;
    keys({"M-q"});
    EXPECT_TRUE(wait_until([&] { return fs::exists(root / "exit.code"); })) << screen();
    fs::permissions(ro, fs::perms::owner_all);
    EXPECT_EQ(test::read_file(ro / "demo.zip"), before);
    EXPECT_FALSE(fs::exists(ro / "new"));
    EXPECT_FALSE(fs::exists(user / "Z#"));
    EXPECT_EQ(test::read_file(root / "exit.code"), "0\n");
}

}  // namespace
}  // namespace velm
