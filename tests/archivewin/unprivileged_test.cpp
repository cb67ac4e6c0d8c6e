// VELM run by a user other than root, in a real terminal, with the default
// configuration: the drive root C: (and so the default swap directory) is
// root's, the user's folder and a throw-away HOME are the user's. A nesting
// round trip runs the real unzip and zip swapped; putting back into an
// archive whose folder the user cannot write to keeps the change.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

// Passes 15 as the second argument of test::wait_until, so every wait in this file uses that limit
// rather than the one used by the one-argument calls.
bool wait_until(const std::function<bool()>& done) { return test::wait_until(done, 15); }

// setpriv sets the real and effective user to nobody and the group to nogroup, and clears
// supplementary groups, so each command runs without root's rights.
const std::vector<std::string> as_nobody = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};

// argv is taken by value, so the caller's vector keeps its original contents.
int run_as_nobody(std::vector<std::string> argv, const fs::path& dir, std::string* out = nullptr) {
    argv.insert(argv.begin(), as_nobody.begin(), as_nobody.end());
    return test::run(argv, dir, out);
}

// unzip -Z1 prints one member name per line, which is the form the expected strings below use.
std::string listing(const fs::path& zip) {
    std::string out;
    test::run({"unzip", "-Z1", zip.string()}, {}, &out);
    return out;
}

TEST(Unprivileged, NestingRoundTripAsAnotherUser) {
    // Root is needed to chown the folders and to switch to nobody.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run VELM as the user nobody";
    VELM_REQUIRE_PROGRAM("setpriv");
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    // When read_only_start is set, the user's own folder is read-only, so the default work folder
    // Z# cannot be made there.
    struct {
        const char* what;
        bool read_only_parent;
        bool read_only_start;  // then VELMWORK and VELMEX name folders of the user's below it
    } cases[] = {{"round trip", false, false},
                 {"archive in a folder the user cannot write to", true, false},
                 {"archive and start folder the user cannot write to", true, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Mode 755 on root's folder lets nobody read and enter C: but not create anything in it.
        test::temp_dir root;  // C:, root's own
        fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        const fs::path user = root / "user", home = root / "home";
        const fs::path arc_dir = k.read_only_parent ? user / "ro" : user;
        // level is the folder where the inner archive is expected to be unpacked: NEST0 under
        // VELMWORK, or Z# in the start folder.
        const fs::path level = k.read_only_start ? user / "work/NEST0" : user / "Z#";
        fs::create_directories(user / "mk/sub");
        if (k.read_only_start) {
            fs::create_directories(user / "work");
            fs::create_directories(user / "out");
        }
        fs::create_directories(home);
        fs::create_directories(arc_dir);
        ASSERT_EQ(test::run({"chown", "-R", "nobody:nogroup", user.string(), home.string()}), 0);
        test::write_file(user / "mk/a.txt", "first\n");
        test::write_file(user / "b.txt", "added inside\n");
        // The nested archive is built as nobody, so that outer.zip holds "sub/in.zip" and the
        // listing shows "sub/".
        ASSERT_EQ(run_as_nobody({"zip", "-q", "-X", "sub/in.zip", "a.txt"}, user / "mk"), 0);
        ASSERT_EQ(run_as_nobody({"zip", "-q", "-X", (arc_dir / "outer.zip").string(), "sub/in.zip"}, user / "mk"), 0);
        // After this, the archives hold the only copies of a.txt.
        fs::remove_all(user / "mk");
        ASSERT_EQ(run_as_nobody({VELM_HOSTCFG_BIN, (user / "velm.cfg").string()}, user), 0);
        fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", user / "VELM.HLP");
        // Owner read and execute without write. It is applied only after everything has been
        // built.
        const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                    fs::perms::others_exec;
        if (k.read_only_parent) fs::permissions(arc_dir, read_only);
        if (k.read_only_start) fs::permissions(user, read_only);
        // This snapshot shows whether outer.zip stays byte for byte the same when its folder
        // cannot be written.
        const std::string before = test::read_file(arc_dir / "outer.zip");

        test::tmux_server t("u");
        const std::string spec = k.read_only_parent ? "RO\\OUTER.ZIP" : "OUTER.ZIP";
        // env -i empties the environment, so only the listed variables reach VELM. The trailing
        // echo runs in the pane's shell, outside setpriv, so it can write into root's folder.
        std::string cmd = "cd '" + user.string() + "' && setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME='" +
                          home.string() + "' PATH=/usr/bin:/bin TERM=xterm-256color VELM_DRIVE_U=" + test::host_tools_dir() + " PATH=" + test::host_tools_dir() + ":/usr/bin:/bin VELM_DRIVE_C='" + root.path().string() +
                          "' " + (k.read_only_start ? "VELMWORK='C:\\USER\\WORK' VELMEX='C:\\USER\\OUT' " : "") + "'" + VELM_BIN + "' '" + spec + "'; echo $? > '" + (root / "exit.code").string() +
                          "'; sleep 5";
        ASSERT_EQ(t.start(cmd), 0);
        std::vector<std::string> screens;
        // Every capture is kept, so that a failure prints the latest screen and the final check
        // can scan all of them.
        auto screen = [&] {
            std::string out = t.screen();
            screens.push_back(out);
            return out;
        };
        auto keys = [&](const char* k) { t.keys({k}); };
        EXPECT_TRUE(wait_until([&] { return screen().find("sub/") != std::string::npos; })) << screens.back();
        keys("Enter");
        // "IN.ZIP]" in the frame means Enter on the sub/in.zip line opened the nested archive.
        EXPECT_TRUE(wait_until([&] { return screen().find("IN.ZIP]") != std::string::npos; })) << screens.back();
        EXPECT_TRUE(fs::exists(level / "sub/in.zip"));
        // This adds b.txt to the unpacked copy as nobody; -j stores it without its folder. Escape
        // must then carry this change back.
        EXPECT_EQ(run_as_nobody({"zip", "-q", "-j", (level / "sub/in.zip").string(), (user / "b.txt").string()}, user),
                  0);
        keys("Escape");
        // Back in the outer archive, past the boxes that say what went wrong.
        bool kept_told = false;
        // Any "Press any key" box is dismissed with Escape and the wait goes on. kept_told records
        // whether any screen said the changed copy "is kept as".
        EXPECT_TRUE(wait_until([&] {
            std::string now = screen();
            kept_told = kept_told || now.find("It is kept as") != std::string::npos;
            if (now.find("Press any key") != std::string::npos) {
                keys("Escape");
                return false;
            }
            return now.find("OUTER.ZIP]") != std::string::npos;
        })) << screens.back();
        EXPECT_EQ(kept_told, k.read_only_parent);
        keys("M-q");
        EXPECT_TRUE(wait_until([&] { return fs::exists(root / "exit.code"); })) << screen();
        // Killing the server ends the pane's sleep, so no tmux session outlives the case.
        t.tmux({"kill-server"});

        fs::permissions(arc_dir, fs::perms::owner_all);
        fs::permissions(user, fs::perms::owner_all);
        EXPECT_EQ(test::read_file(root / "exit.code"), "0\n");
        // No screen at any point reported a failure to page out.
        for (const auto& s : screens) EXPECT_EQ(s.find("Unable to page out"), std::string::npos) << s;
        EXPECT_FALSE(fs::exists(user / "Z#"));
        if (!k.read_only_parent) {
            // In the round trip, the outer archive still holds only sub/in.zip, and that inner
            // archive now holds both files.
            EXPECT_EQ(listing(arc_dir / "outer.zip"), "sub/in.zip\n");
            test::run({"sh", "-c", "unzip -p outer.zip sub/in.zip > got.zip"}, arc_dir);
            EXPECT_EQ(listing(arc_dir / "got.zip"), "a.txt\nb.txt\n");
        } else {
            // When the folder is read-only, the outer archive is unchanged, and the changed inner
            // archive was saved as IN01.ZIP in VELMEX's folder or in the start folder.
            EXPECT_EQ(test::read_file(arc_dir / "outer.zip"), before);
            EXPECT_EQ(listing(k.read_only_start ? user / "out/IN01.ZIP" : user / "IN01.ZIP"), "a.txt\nb.txt\n");
        }
        // The NEST0 level under VELMWORK was removed.
        if (k.read_only_start) EXPECT_TRUE(fs::is_empty(user / "work"));
        // Nothing was left behind: no swap file, no copy in the drive root.
        for (const auto& e : fs::directory_iterator(root.path()))
            EXPECT_TRUE(e.path().filename() == "user" || e.path().filename() == "home" ||
                        e.path().filename() == "exit.code")
                << e.path();
    }
}

}  // namespace
}  // namespace velm
