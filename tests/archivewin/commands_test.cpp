// The archive window's commands on the headless PC: the command table, the
// function key lines, the menu bar, the quick list, the exit commands and
// the keystroke macros, each run through the real program and read back
// from video memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "archivewin/archive_window.h"
#include "archivewin/commands.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "tui/keys.h"
#include "tui/ui_state.h"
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

// The header mark of the 'o' switch: each played or typed 'o' flips it, so
// it shows how many keys reached the program.
bool o_mark_on() { return screen_row(2).substr(78, 1) == "O"; }

void type_text(std::vector<int>& keys, const std::string& text) {
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
}

// The host file DOS made for an upper-cased name, whatever case it chose.
fs::path host_file(const velm_env& env, const std::string& lower) {
    fs::path p = env.dir().path() / lower;
    if (fs::exists(p)) return p;
    std::string upper = lower;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return env.dir().path() / upper;
}

// Only 500 recorded keys are kept, and Alt-9 writes them as 1000 bytes of
// little-endian words; the file name typed into the box is not recorded.
TEST(Macros, RecordingKeepsFiveHundredKeysAndSavesThem) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    prepare(env);
    std::vector<int> record{key_alt_6};
    record.insert(record.end(), 600, key_down);
    std::vector<int> save{key_alt_9};
    type_text(save, "C:\\REC.MAC");
    save.push_back(key_enter);
    int stored = -1, state_after_save = -1;
    env.steps({{{}, nullptr},
               {record, [&] { stored = macros().count; }},
               {save, [&] { state_after_save = macro_state(); }}});
    env.run({"TEST.ZIP"});
    EXPECT_EQ(stored, 500);
    EXPECT_EQ(state_after_save, 0);
    std::string bytes = test::read_file(host_file(env, "rec.mac"));
    ASSERT_EQ(bytes.size(), 1000u);
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        ASSERT_EQ((static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i]), key_down)
            << "word " << i / 2;
}

// A 7-byte file holds three keys and a stray byte: three keys play, whether
// the file comes through the Alt-8 box or /PLAY= at start-up. The stray
// byte is an 'o' too, so playing it would flip the mark back off.
TEST(Macros, SevenByteFilePlaysThreeKeys) {
    VELM_REQUIRE_PROGRAM("zip");
    std::vector<int> load{key_alt_8};
    type_text(load, "C:\\SEVEN.MAC");
    load.push_back(key_enter);
    struct row {
        const char* how;
        std::vector<std::string> args;
        std::vector<int> keys;
    } rows[] = {
        {"Alt-8", {"TEST.ZIP"}, load},
        {"/PLAY=", {"/PLAY=C:\\SEVEN.MAC", "TEST.ZIP"}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.how);
        velm_env env;
        prepare(env);
        test::write_file(env.host("SEVEN.MAC"), std::string("o\0o\0o\0o", 7));
        bool mark = false;
        int count = -1, state = -1;
        auto look = [&] {
            mark = o_mark_on();
            count = macros().count;
            state = macro_state();
        };
        // A step with no keys must be the first: the look runs at the first wait.
        if (r.keys.empty()) env.steps({{{}, look}});
        else env.steps({{{}, nullptr}, {r.keys, look}});
        env.run(r.args);
        EXPECT_TRUE(mark);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(state, 0);
    }
}

std::vector<int> g_keys_read;

// Alt-5 stores a pause mark, and the keys typed after it up to the ending
// key are not recorded. Playback stops at the mark and passes the user's
// keys on until an extended key, then goes on; a Ctrl-Q typed while it plays
// stops it and never reaches the program.
TEST(Macros, PauseMarkAndCtrlQ) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    prepare(env);
    g_keys_read.clear();
    std::vector<std::uint16_t> stored;
    bool paused_mark = true, typed_mark = false, resumed_mark = true, stopped_mark = false;
    int paused_state = -1, typed_state = -1, resumed_state = -1, stopped_state = -1;
    env.steps({{{}, nullptr},
               // 'o', the mark, 'o' typed during the pause, Down ends it, 'o'.
               {{key_alt_6, 'o', key_alt_5, 'o', key_down, 'o', key_alt_6},
                [&] { stored.assign(macros().keys, macros().keys + macros().count); }},
               {{key_alt_7}, [&] {
                    paused_state = macros().play_paused ? 3 : macro_state();
                    paused_mark = o_mark_on();
                }},
               {{'o'}, [&] {
                    typed_state = macros().play_paused ? 3 : macro_state();
                    typed_mark = o_mark_on();
                }},
               {{key_down}, [&] {
                    resumed_state = macro_state();
                    resumed_mark = o_mark_on();
                    // From here on, log every key the program reads from the keyboard.
                    ui().input.macro.record = [](int k) {
                        g_keys_read.push_back(k);
                        return macro_filter(k);
                    };
                }},
               {{key_alt_7}, nullptr},
               {{key_down, key_ctrl_q}, [&] {
                    stopped_state = macro_state();
                    stopped_mark = o_mark_on();
                }}});
    env.run({"TEST.ZIP"});
    EXPECT_EQ(stored, (std::vector<std::uint16_t>{'o', key_alt_5, 'o'}));
    // Recording flipped the mark three times (on); each line below flips it once.
    EXPECT_EQ(paused_state, 3);
    EXPECT_FALSE(paused_mark);  // the first stored 'o'
    EXPECT_EQ(typed_state, 3);
    EXPECT_TRUE(typed_mark);  // the user's 'o' passed on
    EXPECT_EQ(resumed_state, 0);
    EXPECT_FALSE(resumed_mark);  // the 'o' after the mark
    EXPECT_EQ(stopped_state, 0);
    EXPECT_TRUE(stopped_mark);  // first 'o' played, the one after the mark not
    EXPECT_EQ(std::count(g_keys_read.begin(), g_keys_read.end(), key_ctrl_q), 0);
    EXPECT_NE(std::count(g_keys_read.begin(), g_keys_read.end(), key_down), 0);
}

}  // namespace
}  // namespace velm
