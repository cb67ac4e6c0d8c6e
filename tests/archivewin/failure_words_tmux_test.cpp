// A failed extraction on the real terminal, run by a user other than root
// (root writes anywhere): the extract directory is read-only, the box holds
// the code and the front end's own words, F3 shows the whole output, Esc
// gives the archive window back as it was. Default record (the DOS front
// ends), C: a throw-away folder, tmux on a private socket.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/fixed_str.h"
#include "config/config.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

bool wait_until(const std::function<bool()>& done) { return test::wait_until(done, 15); }

TEST(FailureWordsTmux, extract_into_a_read_only_folder_says_why_and_f3_shows_the_output) {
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
    for (const char* f : {"one.txt", "two.txt"}) test::write_file(user / f, f);
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "one.txt", "two.txt"}, user), 0);
    for (const char* f : {"one.txt", "two.txt"}) fs::remove(user / f);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    copy_field(rec.default_ex_dir, "C:\\USER\\RO");
    {
        std::ofstream f(user / "velm.cfg", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", user / "VELM.HLP");
    ASSERT_EQ(test::run({"chown", "-R", "nobody:nogroup", user.string(), home.string()}), 0);
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);

    test::tmux_server t("fw");
    std::string cmd = "cd '" + user.string() +
                      "' && setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME='" + home.string() +
                      "' TERM=xterm-256color VELM_DRIVE_U=" + test::host_tools_dir() +
                      " PATH=" + test::host_tools_dir() + ":/usr/bin:/bin VELM_DRIVE_C='" + root.path().string() +
                      "' '" + VELM_BIN + "' 'DEMO.ZIP'; echo $? > '" + (root / "exit.code").string() + "'; sleep 5";
    ASSERT_EQ(t.start(cmd), 0);
    std::string last;
    auto screen = [&] { return last = t.screen(); };
    auto shows = [&](const char* text) { return screen().find(text) != std::string::npos; };
    EXPECT_TRUE(wait_until([&] { return shows("two      txt"); })) << last;
    const std::string before = test::steady_screen(screen());
    // E: the highlighted member into the read-only folder.
    t.keys({"e"});
    EXPECT_TRUE(wait_until([&] { return shows("ERROR CODE="); })) << last;
    EXPECT_TRUE(wait_until([&] { return shows("F3=SHOW OUTPUT"); })) << last;
    EXPECT_NE(last.find("PKUNZIP: cannot make a work folder in"), std::string::npos) << last;
    EXPECT_EQ(last.find("DOS WINDOW"), std::string::npos) << "no empty window frame under the box:\n" << last;
    t.keys({"F3"});
    EXPECT_TRUE(wait_until([&] { return shows("PROGRAM OUTPUT"); })) << last;
    EXPECT_NE(last.find("cannot make a work folder in"), std::string::npos) << last;
    t.keys({"Escape"});
    EXPECT_TRUE(wait_until([&] { return !shows("PROGRAM OUTPUT") && !shows("ERROR CODE="); })) << last;
    EXPECT_TRUE(wait_until([&] { return test::steady_screen(screen()) == before; }))
        << "before:\n" << before << "\nafter:\n" << last;
    t.keys({"M-q"});
    EXPECT_TRUE(wait_until([&] { return fs::exists(root / "exit.code"); })) << screen();
    fs::permissions(ro, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(ro));
    EXPECT_EQ(test::read_file(root / "exit.code"), "0\n");
}

}  // namespace
}  // namespace velm
