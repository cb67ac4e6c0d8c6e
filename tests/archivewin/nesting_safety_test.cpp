// Archives inside archives, through the real window and the real zip and
// unzip, on a drive of their own: each level has its own folder, a changed
// inner archive goes back under its stored directory, and a put-back that
// fails keeps the change beside the archive instead of losing it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/host_archivers.h"
#include "base/fixed_str.h"
#include "config/config.h"
#include "platform/dos.h"
#include "tui/keys.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

// OUTER.ZIP holding SUB/IN.ZIP (which holds a.txt), made by the real zip.
void make_nested(velm_env& env) {
    fs::create_directories(env.host("mk/sub"));
    test::write_file(env.host("mk/a.txt"), "first\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "sub/in.zip", "a.txt"}, env.host("mk")), 0);
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../outer.zip", "sub/in.zip"}, env.host("mk")), 0);
    fs::remove_all(env.host("mk"));
}

void configure(velm_env& env, const char* zip_program) {
    config_record rec = default_config();
    rec.velm_ver = config_version;
    test::use_host_archivers(rec);
    copy_field(rec.arc_n, zip_program);
    env.write_config(rec);
    env.put_help_file();
    dos_map_drive('U' - 'A', test::host_tools_dir());
    dos_putenv("PATH=C:\\;U:\\");
}

std::string env_capture(const std::vector<std::string>& argv) {
    std::string out;
    test::run(argv, {}, &out);
    return out;
}

// Enter on SUB/IN.ZIP, a change made to the extracted copy, Esc.
struct round_trip {
    bool copy_in_level_folder = false;
    std::vector<std::string> rows;
};

round_trip enter_change_leave(velm_env& env) {
    round_trip r;
    env.steps({{{13},
                [&] {
                    r.copy_in_level_folder = fs::exists(env.host("Z#/sub/in.zip"));
                    test::write_file(env.host("b.txt"), "added inside\n");
                    test::run({"zip", "-q", "-j", env.host("Z#/sub/in.zip"), env.host("b.txt")});
                }},
               {{27}, [&] {
                    for (int i = 0; i < 25; ++i) r.rows.push_back(screen_row(i));
                }},
               // Past a box, if one shows; a harmless move in the window otherwise.
               {{key_up}, [&] {
                    for (int i = 0; i < 25; ++i) r.rows.push_back(screen_row(i));
                }}});
    env.run({"OUTER.ZIP"});
    return r;
}

// The change comes back into OUTER.ZIP under SUB/, where it was.
TEST(NestingSafety, ChangedInnerArchiveGoesBackUnderItsDirectory) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    make_nested(env);
    configure(env, "zip");
    round_trip r = enter_change_leave(env);
    EXPECT_TRUE(r.copy_in_level_folder);
    EXPECT_EQ(env_capture({"unzip", "-Z1", env.host("outer.zip")}), "sub/in.zip\n");
    test::run({"sh", "-c", "unzip -p outer.zip sub/in.zip > got.zip"}, env.dir().path());
    EXPECT_EQ(env_capture({"unzip", "-Z1", env.host("got.zip")}), "a.txt\nb.txt\n");
    EXPECT_FALSE(fs::exists(env.host("Z#/sub")));
}

// A put-back that fails (here the program exits with 2) keeps the changed
// copy beside the archive under a new name and says so; the archive itself
// is left as it was.
TEST(NestingSafety, FailedPutBackKeepsTheChange) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    make_nested(env);
    fs::create_directories(env.host("tools"));
    test::write_file(env.host("tools/failzip"), "#!/bin/sh\nexit 2\n");
    fs::permissions(env.host("tools/failzip"), fs::perms::owner_all);
    configure(env, "C:\\TOOLS\\FAILZIP.EXE");
    std::string before = test::read_file(env.host("outer.zip"));
    round_trip r = enter_change_leave(env);
    EXPECT_EQ(test::read_file(env.host("outer.zip")), before);
    ASSERT_TRUE(fs::exists(env.host("IN01.ZIP")));
    EXPECT_EQ(env_capture({"unzip", "-Z1", env.host("IN01.ZIP")}), "a.txt\nb.txt\n");
    bool told = false;
    for (const auto& row : r.rows) told = told || row.find("C:\\IN01.ZIP") != std::string::npos;
    EXPECT_TRUE(told);
}

// When no folder takes a kept copy either (every NAME01..99 is taken), the
// changed copy stays in the work folder, the box names it, and neither
// leaving the level nor the program's exit removes it.
TEST(NestingSafety, ChangeKeptNowhereElseSurvivesTheExit) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    make_nested(env);
    fs::create_directories(env.host("tools"));
    test::write_file(env.host("tools/failzip"), "#!/bin/sh\nexit 2\n");
    fs::permissions(env.host("tools/failzip"), fs::perms::owner_all);
    configure(env, "C:\\TOOLS\\FAILZIP.EXE");
    for (int n = 1; n <= 99; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "in%02d.zip", n);
        fs::create_directories(env.host(name));
    }
    round_trip r = enter_change_leave(env);
    ASSERT_TRUE(fs::exists(env.host("Z#/sub/in.zip")));
    EXPECT_EQ(env_capture({"unzip", "-Z1", env.host("Z#/sub/in.zip")}), "a.txt\nb.txt\n");
    bool told = false;
    for (const auto& row : r.rows) told = told || row.find("C:\\Z#\\SUB\\IN.ZIP") != std::string::npos;
    EXPECT_TRUE(told);
}

}  // namespace
}  // namespace velm
