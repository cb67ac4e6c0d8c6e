// Every window is given back whole: after a viewer, a program, a box or a
// DOS window the whole screen is what it was before the key. Through the
// real program on the headless PC, C: a throw-away folder, the default
// record (the DOS front ends over the host's tools).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/fixed_str.h"
#include "config/config.h"
#include "platform/dos.h"
#include "tests/support/host_archivers.h"
#include "tui/keys.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

// The screen as text, the figures that move on their own masked.
std::string whole_screen() {
    std::string s;
    for (int r = 0; r < 25; ++r) s += screen_row(r) + "\n";
    return test::steady_screen(s);
}

struct screen_case {
    const char* name;
    const char* start;         // file specification: a folder (directory window) or an archive
    std::vector<int> to;       // keys to the entry the key acts on
    std::vector<std::vector<int>> keys;  // the key, then what closes what it opened, one wait each
};

TEST(ScreensGivenBack, the_whole_screen_is_as_before_the_key) {
    for (const char* p : {"zip", "unzip"}) VELM_REQUIRE_PROGRAM(p);
    const screen_case cases[] = {
        {"directory window: Ctrl-Q on a text file", "C:\\ARCS\\*.*", {key_down}, {{key_ctrl_q}, {key_esc}}},
        {"directory window: Alt-F1 without FILE_ID.DIZ", "C:\\ARCS\\*.*", {key_down, key_down},
         {{key_alt_f1}, {key_esc}, {key_esc}}},
        {"directory window: Alt-X", "C:\\ARCS\\*.*", {key_down, key_down}, {{key_alt_x}}},
        {"archive window: T (test, DOS window with a pause)", "C:\\ARCS\\TEST.ZIP", {},
         {{'T'}, {key_esc}}},
    };
    for (const screen_case& c : cases) {
        SCOPED_TRACE(c.name);
        velm_env env;
        fs::create_directories(env.host("src"));
        fs::create_directories(env.host("arcs"));
        fs::create_directories(env.host("out"));
        test::write_file(env.host("src/alpha.txt"), std::string(500, 'a'));
        test::write_file(env.host("arcs/readme.txt"), "Some words to read.\nAnd more.\n");
        ASSERT_EQ(test::run({"zip", "-q", "-X", "../arcs/test.zip", "alpha.txt"}, env.host("src")), 0);
        config_record rec = default_config();
        rec.velm_ver = config_version;
        copy_field(rec.default_ex_dir, "C:\\OUT");
        env.write_config(rec);
        env.put_help_file();
        dos_map_drive('U' - 'A', test::host_tools_dir());
        dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
        dos_putenv("PATH=C:\\;E:\\;U:\\");
        std::string before, after;
        std::vector<velm_env::step> steps{{c.to, [&] { before = whole_screen(); }}};
        for (const auto& k : c.keys) steps.push_back({k, nullptr});
        steps.back().look = [&] { after = whole_screen(); };
        env.steps(steps);
        env.run({c.start});
        ASSERT_FALSE(before.empty()) << env.out();
        EXPECT_EQ(after, before) << env.out();
    }
}

}  // namespace
}  // namespace velm
