// A new user's demo on the real terminal: velm with the default record (the
// DOS front ends doing the work) in tmux on a private socket, E on the first
// member of the demo's LZH archive, and the file appears in the extract
// folder with the bytes it was made from.
#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

struct tmux {
    std::string socket = "velm-s16-" + std::to_string(getpid());
    int run(std::vector<std::string> args, std::string* out = nullptr) {
        args.insert(args.begin(), {"tmux", "-L", socket});
        return test::run(args, {}, out);
    }
    std::string capture() {
        std::string out;
        run({"capture-pane", "-p", "-t", "demo"}, &out);
        return out;
    }
    bool wait(const std::string& text, std::string* screen) {
        for (int i = 0; i < 150; ++i) {
            *screen = capture();
            if (screen->find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    ~tmux() { run({"kill-server"}); }
};

fs::path find_nocase(const fs::path& dir, const char* name) {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (strcasecmp(e.path().filename().c_str(), name) == 0) return e.path();
    return {};
}

TEST(DemoTerminal, e_on_an_lzh_member_extracts_it_through_lha_exe) {
    VELM_REQUIRE_PROGRAM("tmux");
    for (const char* p : {"zip", "unzip", "arj", "arc", "jlha", "lha", "mscompress", "msexpand", "unar"})
        if (test::run({"sh", "-c", std::string("command -v ") + p + " >/dev/null"}) != 0)
            GTEST_SKIP() << p << " is missing: the demo set cannot be made";
    test::temp_dir dir;
    const fs::path demo = dir / "demo";
    ASSERT_EQ(test::run({"bash", std::string(VELM_SOURCE_DIR) + "/data/make-demo.sh", demo.string()}), 0);
    fs::create_directories(demo / "OUT");
    ASSERT_EQ(test::run({"env", "VELM_DRIVE_C=" + dir.path().string(), VELM_DEMOCFG_BIN, "--default",
                         (demo / "velm.cfg").string(), "$.$"}),
              0);
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", demo / "VELM.HLP");

    tmux t;
    std::string exit_file = (dir / "exit.code").string();
    std::string cmd = "cd '" + demo.string() + "' && VELM_DRIVE_C='" + dir.path().string() +
                      "' VELMEX='C:\\DEMO\\OUT' TERM=xterm-256color '" + VELM_BIN + "' DEMO.LZH; echo $? > '" +
                      exit_file + "'; sleep 5";
    ASSERT_EQ(t.run({"new-session", "-d", "-s", "demo", "-x", "80", "-y", "25", cmd}), 0);
    std::string screen;
    ASSERT_TRUE(t.wait("[C:\\DEMO\\DEMO.LZH]", &screen)) << screen;
    // The first member (README.TXT, as jlha stored the demo's files).
    t.run({"send-keys", "-t", "demo", "e"});
    fs::path got;
    for (int i = 0; i < 150 && (got = find_nocase(demo / "OUT", "README.TXT")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(got.empty()) << t.capture();
    // The file is complete once the front end has moved it in.
    EXPECT_EQ(test::read_file(got), test::read_file(demo / "README.TXT")) << t.capture();
    // The window comes back after the run; then Alt-Q leaves (sent again
    // should a busy machine have let the key arrive while VELM was redrawing).
    EXPECT_TRUE(t.wait("ESC=EXIT", &screen)) << screen;
    EXPECT_EQ(screen.find("ERROR CODE"), std::string::npos) << screen;
    for (int k = 0; k < 3 && !fs::exists(exit_file); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.run({"send-keys", "-t", "demo", "M-q"});
        for (int i = 0; i < 30 && !fs::exists(exit_file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(test::read_file(exit_file), "0\n") << t.capture();
}

}  // namespace
}  // namespace velm
