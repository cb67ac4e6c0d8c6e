// velmcfg in a real terminal: tmux runs it with no configuration file, the
// user saves, and the file written is the default record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "config/config.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

using test::tmux_server;

// Then velm starts on a ZIP with that file.
TEST(VelmcfgTerminal, NewUserSavesTheDefaultRecordAndVelmStartsWithIt) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    test::temp_dir dir;
    test::write_file(dir / "notes.txt", "short notes\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "notes.txt"}, dir.path()), 0);
    fs::remove(dir / "notes.txt");
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");
    tmux_server t("cfg");
    std::string exit_file = (dir / "exit.code").string();
    std::string velm_exit = (dir / "velm.code").string();
    // C: is the throw-away folder, so no velm.cfg along PATH can be found.
    std::string env = "VELM_DRIVE_C='" + dir.path().string() + "' TERM=xterm-256color ";
    std::string cmd = "cd '" + dir.path().string() + "' && unset VELMCFG; " + env + "'" + VELMCFG_BIN +
                      "'; echo $? > '" + exit_file + "'; " + env + "'" + VELM_BIN + "' demo.zip; echo $? > '" +
                      velm_exit + "'; sleep 5";
    ASSERT_EQ(t.tmux({"new-session", "-d", "-s", "cfg", "-x", "80", "-y", "25", cmd}), 0);
    std::string shown;
    // The menu's last line drawn, not its title: the title shows first.
    ASSERT_TRUE(t.wait_for("A) Save configuration info.", &shown)) << shown;
    EXPECT_NE(shown.find("VELM 10.6 CONFIG MENU"), std::string::npos) << shown;
    t.tmux({"send-keys", "-t", "cfg", "A"});
    ASSERT_TRUE(t.wait_for("Has been updated.", &shown)) << shown;
    EXPECT_NE(shown.find("Config file velm.cfg"), std::string::npos) << shown;
    t.tmux({"send-keys", "-t", "cfg", "Space"});
    test::wait_until([&] { return fs::exists(exit_file); });
    EXPECT_EQ(test::read_file(exit_file), "0\n");
    config_record def = default_config();
    EXPECT_EQ(test::read_file(dir / "VELM.CFG"), std::string(reinterpret_cast<const char*>(&def), sizeof def));

    EXPECT_TRUE(t.wait_for("notes    txt", &shown)) << shown;
    EXPECT_NE(shown.find("[C:\\DEMO.ZIP]"), std::string::npos) << shown;
    t.tmux({"send-keys", "-t", "cfg", "M-q"});
    test::wait_until([&] { return fs::exists(velm_exit); });
    EXPECT_EQ(test::read_file(velm_exit), "0\n");
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// A user who may not write where velm.cfg lives: SAVE says so and the old
// file stays. Root writes anywhere, so the run drops to the user nobody.
TEST(VelmcfgTerminal, SaveRefusedToAnUnprivilegedUserKeepsTheOldFile) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("setpriv");
    if (geteuid() != 0) GTEST_SKIP() << "needs root to drop to another user";
    const std::vector<std::string> as_nobody = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    std::vector<std::string> probe = as_nobody;
    probe.insert(probe.end(), {"test", "-x", VELMCFG_BIN});
    if (test::run(probe) != 0) GTEST_SKIP() << "the user nobody cannot run " << VELMCFG_BIN;
    test::temp_dir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    config_record old = default_config();
    old.attr = 0x2A;
    const std::string old_bytes(reinterpret_cast<const char*>(&old), sizeof old);
    test::write_file(dir / "velm.cfg", old_bytes);

    tmux_server t("cfg");
    std::string cmd = "cd '" + dir.path().string() + "' && unset VELMCFG; setpriv --reuid=nobody --regid=nogroup "
                      "--clear-groups env VELM_DRIVE_C='" + dir.path().string() + "' TERM=xterm-256color '" +
                      VELMCFG_BIN + "'; sleep 5";
    ASSERT_EQ(t.tmux({"new-session", "-d", "-s", "cfg", "-x", "80", "-y", "25", cmd}), 0);
    std::string shown;
    ASSERT_TRUE(t.wait_for("Is this correct? Y or N->Y", &shown)) << shown;
    t.tmux({"send-keys", "-t", "cfg", "Enter"});
    ASSERT_TRUE(t.wait_for("being used.", &shown)) << shown;
    t.tmux({"send-keys", "-t", "cfg", "Space"});
    ASSERT_TRUE(t.wait_for("VELM 10.6 CONFIG MENU", &shown)) << shown;
    t.tmux({"send-keys", "-t", "cfg", "1"});  // default colours: the record changes
    ASSERT_TRUE(t.wait_for("Colors have been reset", &shown)) << shown;
    t.tmux({"send-keys", "-t", "cfg", "Space"});
    ASSERT_TRUE(t.wait_for("VELM 10.6 CONFIG MENU", &shown)) << shown;
    t.tmux({"send-keys", "-t", "cfg", "A"});
    EXPECT_TRUE(t.wait_for("open failed for C:\\velm.cfg", &shown)) << shown;
    EXPECT_EQ(test::read_file(dir / "velm.cfg"), old_bytes);
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no scratch file left behind";
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Whether the front end a demo archive needs under the default record is
// installed (names compared as DOS compares them).
bool front_end_installed(const fs::path& dosbin, const std::string& name) {
    std::string want = name;
    for (char& c : want) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& e : fs::directory_iterator(dosbin)) {
        std::string have = e.path().filename().string();
        for (char& c : have) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (have == want) return true;
    }
    return false;
}

// A new user's whole path from the installed programs alone: velmcfg with no
// file saves the default record, and velm started on each demo archive with
// that file has its help and extracts a member through its front end
// (QuickView shows the member's text). The archives are the demo set.
TEST(VelmcfgTerminal, InstalledProgramsTakeANewUserFromNoFileToEveryDemoArchive) {
    VELM_REQUIRE_PROGRAM("tmux");
    for (const char* p : {"zip", "unzip", "arj", "arc", "jlha", "lha", "mscompress", "msexpand"})
        if (test::run({"sh", "-c", std::string("command -v ") + p + " >/dev/null"}) != 0)
            GTEST_SKIP() << p << " is missing: the demo set cannot be made";
    test::temp_dir dir;
    const fs::path prefix = dir / "opt";
    ASSERT_EQ(test::run({CMAKE_COMMAND, "--install", VELM_BINARY_DIR, "--prefix", prefix.string()}), 0);
    for (const char* f : {"bin/velm", "bin/velmcfg", "lib/velm/command", "lib/velm/dosbin/VELM.HLP"})
        ASSERT_TRUE(fs::exists(prefix / f)) << f << " is not installed";
    const fs::path demo = dir / "demo";
    ASSERT_EQ(test::run({"bash", std::string(VELM_SOURCE_DIR) + "/data/make-demo.sh", demo.string()}), 0);

    // velmcfg: no /C, no VELMCFG, C: the throw-away folder, so nothing is found.
    tmux_server t("cfg");
    const std::string env = "unset VELMCFG; export VELM_DRIVE_C='" + dir.path().string() + "' TERM=xterm-256color; ";
    const std::string cfg_exit = (dir / "cfg.code").string();
    ASSERT_EQ(t.tmux({"new-session", "-d", "-s", "cfg", "-x", "80", "-y", "25",
                      "cd '" + demo.string() + "' && " + env + "'" + (prefix / "bin/velmcfg").string() +
                          "'; echo $? > '" + cfg_exit + "'; sleep 5"}),
              0);
    std::string shown;
    ASSERT_TRUE(t.wait_for("VELM 10.6 CONFIG MENU", &shown)) << shown;
    t.tmux({"send-keys", "-t", "cfg", "A"});
    ASSERT_TRUE(t.wait_for("Has been updated.", &shown)) << shown;
    t.tmux({"send-keys", "-t", "cfg", "Space"});
    test::wait_until([&] { return fs::exists(cfg_exit); });
    ASSERT_EQ(test::read_file(cfg_exit), "0\n");
    config_record def = default_config();
    ASSERT_EQ(test::read_file(demo / "VELM.CFG"), std::string(reinterpret_cast<const char*>(&def), sizeof def));
    t.tmux({"kill-session", "-t", "cfg"});

    // Each demo archive, the front end its default program needs, and the
    // text of the member on the first row.
    struct demo_case {
        const char* archive;
        const char* front_end;
        const char* text;
    };
    const demo_case cases[] = {
        {"DEMO.ZIP", "PKUNZIP.EXE", "VELM DEMO FOLDER"},   {"ZIPSFX.EXE", "PKUNZIP.EXE", "VELM DEMO FOLDER"},
        {"DEMO.ARJ", "ARJ.EXE", "VELM DEMO FOLDER"},       {"ARJSFX.EXE", "ARJ.EXE", "VELM DEMO FOLDER"},
        {"DEMO.LZH", "LHA.EXE", "VELM DEMO FOLDER"},       {"DEMO.ARC", "PKUNPAK.EXE", "HELLO.C - greets the user"},
        {"NESTED.ZIP", "ARJ.EXE", "VELM DEMO FOLDER"},     {"README.TX_", "EXPAND.EXE", "VELM DEMO FOLDER"},
        {"DEMO.PAK", "PAK.EXE", "Notes for the demo."},
        // From the shared corpus, when the demo got them.
        {"DEMO.ZOO", "ZOO.EXE", "This is a small text file"}, {"DEMO.RAR", "RAR.EXE", "Testing 123"},
    };
    const fs::path dosbin = prefix / "lib/velm/dosbin";
    tmux_server v("velm");
    for (const demo_case& c : cases) {
        SCOPED_TRACE(c.archive);
        if (!fs::exists(demo / c.archive)) continue;
        ASSERT_TRUE(front_end_installed(dosbin, c.front_end)) << c.front_end << " is not installed";
        const std::string velm_exit = (dir / "velm.code").string();
        fs::remove(velm_exit);
        ASSERT_EQ(v.tmux({"new-session", "-d", "-s", "velm", "-x", "80", "-y", "25",
                          "cd '" + demo.string() + "' && " + env + "'" + (prefix / "bin/velm").string() + "' " +
                              c.archive + "; echo $? > '" + velm_exit + "'; sleep 5"}),
                  0);
        const std::string title = std::string("[C:\\DEMO\\") + c.archive + "]";
        ASSERT_TRUE(v.wait_for(title, &shown)) << shown;
        if (std::string(c.archive) == "NESTED.ZIP") {
            // The first member is DEMO.ARJ: QuickView opens it inside.
            v.tmux({"send-keys", "-t", "velm", "C-q"});
            ASSERT_TRUE(v.wait_for("DEMO.ARJ]", &shown)) << shown;
            ASSERT_TRUE(v.wait_for("MANUAL", &shown)) << shown;
        }
        v.tmux({"send-keys", "-t", "velm", "C-q"});
        if (std::string(c.archive) == "README.TX_") {
            // The expander asks what the "_" of the name stands for.
            ASSERT_TRUE(v.wait_for("REPLACEMENT CHAR:", &shown)) << shown;
            v.tmux({"send-keys", "-t", "velm", "T"});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (v.screen().find("REPLACEMENT CHAR:") != std::string::npos) v.tmux({"send-keys", "-t", "velm", "Enter"});
            EXPECT_TRUE(v.wait_for("[README.TXT]", &shown)) << shown;
        }
        EXPECT_TRUE(v.wait_for(c.text, &shown)) << shown;
        EXPECT_NE(shown.find("Line:     1"), std::string::npos) << shown;
        v.tmux({"send-keys", "-t", "velm", "Escape"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        v.tmux({"send-keys", "-t", "velm", "M-q"});
        test::wait_until([&] { return fs::exists(velm_exit); });
        EXPECT_EQ(test::read_file(velm_exit), "0\n") << v.screen();
        v.tmux({"kill-session", "-t", "velm"});
    }
}

}  // namespace
}  // namespace velm
