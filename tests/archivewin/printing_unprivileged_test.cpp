// Printing as a user other than root, in a real terminal: a printer file
// the user may not write is an offline printer, a destination the user may
// not write cannot be opened, and one of the user's own is printed to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

TEST(UnprivilegedPrinting, PrintersTheUserMayNotWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run VELM as the user nobody";
    VELM_REQUIRE_PROGRAM("setpriv");
    VELM_REQUIRE_PROGRAM("tmux");
    test::temp_dir root;  // C:, root's own
    const fs::perms open_to_read = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(root.path(), open_to_read);
    const fs::path user = root / "user", home = root / "home", locked = root / "locked";
    fs::create_directories(user);
    fs::create_directories(home);
    fs::create_directories(locked);
    fs::permissions(locked, open_to_read);
    test::write_file(user / "note.txt", "printed\n");
    ASSERT_EQ(test::run({"chown", "-R", "nobody:nogroup", user.string(), home.string()}), 0);
    ASSERT_EQ(test::run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", VELM_HOSTCFG_BIN,
                         (user / "velm.cfg").string()},
                        user),
              0);
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", user / "VELM.HLP");

    test::tmux_server t("p");
    std::string cmd = "cd '" + user.string() + "' && setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME='" +
                      home.string() + "' PATH=/usr/bin:/bin TERM=xterm-256color VELM_DRIVE_C='" + root.path().string() +
                      "' VELM_LPT1='" + (locked / "lpt1.out").string() + "' '" + VELM_BIN + "' '*.TXT'; echo $? > '" +
                      (root / "exit.code").string() + "'; sleep 5";
    ASSERT_EQ(t.start(cmd), 0);
    std::string seen;
    ASSERT_TRUE(t.wait_for("NOTE     TXT", &seen)) << seen;
    t.keys({"End"});  // the file, below the folders
    // DOS80 to LPT1: the user cannot write its file, so it is offline.
    t.keys({"C-p"});
    ASSERT_TRUE(t.wait_for("DOS printer 80col", &seen)) << seen;
    t.keys({"Down", "Enter"});
    ASSERT_TRUE(t.wait_for("Print Filename as Header?", &seen)) << seen;
    t.keys({"n"});
    EXPECT_TRUE(t.wait_for("Critical Error=2 on device LPT1    , Function cancelled.", &seen)) << seen;
    EXPECT_NE(seen.find("Drive Not Ready"), std::string::npos) << seen;
    t.keys({"Escape"});
    // A destination in the folder the user cannot write to.
    struct {
        const char* destination;
        const char* expected;
    } cases[] = {{"C:\\LOCKED\\OUT.PRN", "Unable to open printer destination."}, {"C:\\USER\\OUT.PRN", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        ASSERT_TRUE(t.wait_for("NOTE     TXT", &seen)) << seen;
        t.keys({"C-p"});
        ASSERT_TRUE(t.wait_for("Change printer port", &seen)) << seen;
        t.keys({"Enter"});
        ASSERT_TRUE(t.wait_for("Enter new printer port to print to", &seen)) << seen;
        t.keys({c.destination, "Enter"});
        // Back in the printer list.
        ASSERT_TRUE(test::wait_until([&] {
            seen = t.screen();
            return seen.find("Enter new printer port") == std::string::npos && seen.find("DOS printer 80col") != std::string::npos;
        })) << seen;
        t.keys({"Down", "Enter"});
        ASSERT_TRUE(t.wait_for("Print Filename as Header?", &seen)) << seen;
        t.keys({"n"});
        if (c.expected) {
            EXPECT_TRUE(t.wait_for(c.expected, &seen)) << seen;
            t.keys({"Escape"});
        }
    }
    ASSERT_TRUE(t.wait_for("NOTE     TXT", &seen)) << seen;
    t.keys({"M-q"});
    EXPECT_TRUE(test::wait_until([&] { return fs::exists(root / "exit.code"); }, 15)) << t.screen();
    t.tmux({"kill-server"});
    EXPECT_FALSE(fs::exists(locked / "lpt1.out"));
    EXPECT_FALSE(fs::exists(locked / "OUT.PRN"));
    EXPECT_EQ(test::read_file(user / "OUT.PRN"), "printed\r\n\f");
}

}  // namespace
}  // namespace velm
