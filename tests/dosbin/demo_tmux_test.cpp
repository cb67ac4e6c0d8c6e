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
#include "tests/support/tmux.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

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
    ASSERT_EQ(test::run({"env", "VELM_DRIVE_C=" + dir.path().string(), VELM_DEMOCFG_BIN,
                         (demo / "velm.cfg").string(), "$.$"}),
              0);
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", demo / "VELM.HLP");

    test::tmux_server t("demo");
    std::string exit_file = (dir / "exit.code").string();
    std::string cmd = "cd '" + demo.string() + "' && VELM_DRIVE_C='" + dir.path().string() +
                      "' VELMEX='C:\\DEMO\\OUT' TERM=xterm-256color '" + VELM_BIN + "' DEMO.LZH; echo $? > '" +
                      exit_file + "'; sleep 5";
    ASSERT_EQ(t.start(cmd), 0);
    std::string screen;
    ASSERT_TRUE(t.wait_for("[C:\\DEMO\\DEMO.LZH]", &screen, 15)) << screen;
    // The first member (README.TXT, as jlha stored the demo's files).
    t.keys({"e"});
    fs::path got;
    test::wait_until([&] { return !(got = find_nocase(demo / "OUT", "README.TXT")).empty(); }, 15);
    ASSERT_FALSE(got.empty()) << t.screen();
    // The file is complete once the front end has moved it in.
    EXPECT_EQ(test::read_file(got), test::read_file(demo / "README.TXT")) << t.screen();
    // The window comes back after the run; then Alt-Q leaves (sent again
    // should a busy machine have let the key arrive while VELM was redrawing).
    // The key line stays under the DOS window: the run is over when the
    // window has gone.
    auto window_back = [&] {
        screen = t.screen();
        return screen.find("DOS WINDOW") == std::string::npos && screen.find("DEMO.LZH]") != std::string::npos;
    };
    EXPECT_TRUE(test::wait_until(window_back, 15)) << screen;
    EXPECT_EQ(screen.find("ERROR CODE"), std::string::npos) << screen;
    // Again onto the file now there: the front end asks, and one key answers,
    // as on DOS (no Enter).
    test::write_file(got, "mine\n");
    t.keys({"e"});
    ASSERT_TRUE(t.wait_for("Overwrite it (y/n)?", &screen, 15)) << screen;
    t.keys({"y"});
    test::wait_until([&] { return test::read_file(got) != "mine\n"; }, 15);
    EXPECT_EQ(test::read_file(got), test::read_file(demo / "README.TXT")) << t.screen();
    EXPECT_TRUE(test::wait_until(window_back, 15)) << screen;
    for (int k = 0; k < 3 && !fs::exists(exit_file); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.keys({"M-q"});
        test::wait_until([&] { return fs::exists(exit_file); }, 3);
    }
    EXPECT_EQ(test::read_file(exit_file), "0\n") << t.screen();
}

}  // namespace
}  // namespace velm
