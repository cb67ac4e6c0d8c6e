// The archive window's commands on the headless PC: the command table, the
// function key lines, the menu bar, the quick list, the exit commands and
// the keystroke macros, each run through the real program and read back
// from video memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "archivewin/archive_window.h"
#include "archivewin/commands.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

// Three members made by the real zip.
void make_zip(velm_env& env) {
    fs::create_directory(env.host("src"));
    test::write_file(env.host("src/alpha.txt"), std::string(1000, 'a'));
    test::write_file(env.host("src/beta.c"), "int main(void) { return 0; }\n");
    test::write_file(env.host("src/gamma.doc"), std::string(300, 'g'));
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../test.zip", "alpha.txt", "beta.c", "gamma.doc"}, env.host("src")), 0);
}

void prepare(velm_env& env) {
    make_zip(env);
    env.write_config();
    env.put_help_file();
}

bool on_screen(const std::string& text) {
    for (int r = 0; r < 25; ++r)
        if (screen_row(r).find(text) != std::string::npos) return true;
    return false;
}

// Letters reach the table upper-cased except "s"; the one-key switches show
// their header marks on the next key cycle and blank them when turned off;
// the screen comes back after a command's box.
TEST(Commands, SwitchesShowAndBlankTheirHeaderMarks) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    prepare(env);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    rec.zip_ver = 204;
    env.write_config(rec);
    std::string on, off;
    int tags_on = -1, tags_off = -1;
    std::string list_before, list_after_box;
    env.steps({{{}, [&] { list_before = screen_row(5); }},
               {{'o', key_alt_4, key_alt_1, key_ctrl_space}, [&] {
                    on = screen_row(2);
                    tags_on = compute_tag_totals().count;
                }},
               {{'O', key_alt_4, key_alt_1, key_ctrl_u}, [&] {
                    off = screen_row(2);
                    tags_off = compute_tag_totals().count;
                }},
               {{'s', key_esc}, [&] { list_after_box = screen_row(5); }}});
    env.run({"TEST.ZIP"});
    EXPECT_EQ(on.substr(78, 1), "O");
    EXPECT_EQ(on.substr(7, 2), "!$");
    EXPECT_EQ(off.substr(78, 1), " ");
    EXPECT_EQ(off.substr(7, 2), "  ");
    EXPECT_EQ(tags_on, 3);
    EXPECT_EQ(tags_off, 0);
    EXPECT_EQ(list_after_box, list_before);
}

// On a spanned ZIP the commands that would change it are refused; the
// others pass the check.
TEST(Commands, SpannedZipRefusesChangingCommands) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    prepare(env);
    bool refused_d = false, refused_f9 = false, refused_e = true, refused_i = true;
    env.steps({{{}, [] { catalogue().spanned = true; }},
               {{'d'}, [&] { refused_d = on_screen("Not supported for spanned ZIP files."); }},
               {{key_esc, key_f9}, [&] { refused_f9 = on_screen("Not supported for spanned ZIP files."); }},
               {{key_esc, 'i'}, [&] { refused_i = on_screen("Not supported for spanned ZIP files."); }},
               {{key_esc, 'e'}, [&] { refused_e = on_screen("Not supported for spanned ZIP files."); }},
               {{key_esc}, nullptr}});
    env.run({"TEST.ZIP"});
    EXPECT_TRUE(refused_d);
    EXPECT_TRUE(refused_f9);
    EXPECT_FALSE(refused_i);
    EXPECT_FALSE(refused_e);
}

// Alt-Q ends the program, but not while a macro is being recorded; Ctrl-X
// also asks to be left in the extract directory.
TEST(Commands, ExitCommands) {
    VELM_REQUIRE_PROGRAM("zip");
    {
        velm_env env;
        prepare(env);
        bool still_running = false;
        env.steps({{{}, nullptr},
                   {{key_alt_6, key_alt_q}, [&] { still_running = macro_state() == 1; }},
                   {{key_alt_6, key_ctrl_x}, nullptr}});
        EXPECT_EQ(env.run({"TEST.ZIP"}), 0);
        EXPECT_TRUE(still_running);
        EXPECT_TRUE(startup().exit_to_extract);
    }
    {
        velm_env env;
        prepare(env);
        env.steps({{{}, nullptr}});
        EXPECT_EQ(env.run({"TEST.ZIP"}), 0);
        EXPECT_FALSE(startup().exit_to_extract);
    }
}

}  // namespace
}  // namespace velm
