// VELM asked to end by the host (SIGTERM, SIGHUP) in a real terminal, with
// C: mapped to a throw-away folder: it ends through its exit routine, so the
// running child is ended and the work directory is gone.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <thread>

#include "tests/support/host_archivers.h"
#include "base/fixed_str.h"
#include "config/config.h"
#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

TEST(Signals, EndThroughTheExitRoutineAndEndTheChild) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    struct {
        const char* what;
        int sig;
        bool during_child;
    } cases[] = {{"SIGTERM at a key wait", SIGTERM, false},
                 {"SIGHUP at a key wait", SIGHUP, false},
                 {"SIGTERM while a child runs", SIGTERM, true},
                 {"SIGHUP while a child runs", SIGHUP, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        test::temp_dir dir;
        test::write_file(dir / "readme.txt", "text\n");
        ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt"}, dir.path()), 0);
        // The pager is a program that waits: it stands for unzip waiting on
        // the terminal.
        test::write_file(dir / "slow", "#!/bin/sh\necho $$ > '" + (dir / "child.pid").string() +
                                           "'\nexec sleep 60\n");
        fs::permissions(dir / "slow", fs::perms::owner_all);
        config_record rec = default_config();
        rec.velm_ver = config_version;
        test::use_host_archivers(rec);
        copy_field(rec.list_n, "C:\\SLOW.EXE");
        rec.enter_qv = 'N';
        test::write_file(dir / "velm.cfg", std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
        fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");

        test::tmux_server t("sig");
        std::string d = dir.path().string();
        std::string cmd = "cd '" + d + "' && sh -c 'echo $$ > pid; exec env VELM_DRIVE_C=" + d +
                          " VELM_DRIVE_U=" + test::host_tools_dir() + " PATH=" + test::host_tools_dir() + ":/usr/bin:/bin TERM=xterm-256color " + VELM_BIN + " demo.zip'; echo $? > exit.code; sleep 5";
        ASSERT_EQ(t.start(cmd), 0);
        std::string screen;
        EXPECT_TRUE(t.wait_for("readme", &screen)) << screen;
        EXPECT_TRUE(fs::exists(dir / "Z#"));
        pid_t child = 0;
        if (k.during_child) {
            t.keys({"Enter"});
            EXPECT_TRUE(test::wait_until([&] { return !test::read_file(dir / "child.pid").empty(); }))
                << t.screen();
            std::string p = test::read_file(dir / "child.pid");
            if (!p.empty()) child = std::stoi(p);
        }
        pid_t velm = std::stoi(test::read_file(dir / "pid"));
        ASSERT_EQ(::kill(velm, k.sig), 0);
        EXPECT_TRUE(test::wait_until([&] { return fs::exists(dir / "exit.code"); }));
        EXPECT_EQ(test::read_file(dir / "exit.code"), std::to_string(128 + k.sig) + "\n");
        EXPECT_FALSE(fs::exists(dir / "Z#"));
        if (child > 0) {
            EXPECT_TRUE(test::wait_until([&] { return ::kill(child, 0) != 0; })) << "the child still runs";
        }
    }
}

// Without a terminal, standard input that runs dry ends VELM through its
// exit routine, not with an abort that leaves the work directory behind.
TEST(Signals, InputRunningDryEndsThroughTheExitRoutine) {
    VELM_REQUIRE_PROGRAM("zip");
    test::temp_dir dir;
    test::write_file(dir / "readme.txt", "text\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt"}, dir.path()), 0);
    ASSERT_EQ(test::run({VELM_HOSTCFG_BIN, (dir / "velm.cfg").string()}), 0);
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");
    std::string d = dir.path().string();
    int rc = test::run({"sh", "-c", "VELM_DRIVE_C='" + d + "' '" + VELM_BIN + "' demo.zip < /dev/null > out.txt 2>&1"},
                       dir.path());
    EXPECT_EQ(rc, 1) << test::read_file(dir / "out.txt");
    EXPECT_FALSE(fs::exists(dir / "Z#"));
}

}  // namespace
}  // namespace velm
