// The archive window's keys and dialogs case by case, on a ZIP made by zip:
// what each leaves on the screen and in the window state.
#include <gtest/gtest.h>

#include <filesystem>

#include "archivewin/archive_window.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;
using test::press_key;

constexpr int members = 30;

// m00.txt .. m29.txt; the last one deep in directories, so that the far end
// of the horizontal scroll shows something.
void make_members(velm_env& env) {
    fs::create_directories(env.host("src/d1234567/d2345678/d3456789/d4567890"));
    std::vector<std::string> names;
    for (int i = 0; i < members; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, i == members - 1 ? "d1234567/d2345678/d3456789/d4567890/m%02d.txt" : "m%02d.txt", i);
        test::write_file(env.host(std::string("src/") + name), std::string(static_cast<std::size_t>(i * 10 + 1), 'x'));
        names.push_back(name);
    }
    std::vector<std::string> cmd = {"zip", "-q", "-X", "../test.zip"};
    cmd.insert(cmd.end(), names.begin(), names.end());
    ASSERT_EQ(test::run(cmd, env.host("src")), 0);
    env.write_config();
    env.put_help_file();
}

// What the window should show of member index on a list row, scrolled to first_char.
std::string shown_line(int index, int first_char) {
    char line[107];
    build_member_line(member_at(index), catalogue().type, line, sizeof line);
    std::string s(line);
    s.resize(106, ' ');
    std::string shown = s.substr(static_cast<std::size_t>(first_char - 1));
    shown.resize(78, ' ');
    return shown;
}

std::string whole_screen() {
    std::string s;
    for (int r = 0; r < 25; ++r) s += screen_row(r) + "\n";
    return s;
}

// Each box or prompt closed with Esc leaves the list as it was, shadow cells
// included. The 'N' after it closes a prompt that would not take Esc.
TEST(WindowKeys, BoxesClosedWithEscLeaveTheScreenAsItWas) {
    VELM_REQUIRE_PROGRAM("zip");
    struct box_case {
        const char* name;
        std::vector<int> keys;
        int closer;
    };
    const box_case cases[] = {
        {"sort prompt", {key_f9, key_esc}, 'N'},
        {"sort order prompt", {key_alt_f9, key_esc}, 'A'},
        {"statistics", {'I', key_esc}, 'N'},
        {"speed search", {key_alt_s, key_esc}, 'N'},
        {"member mask", {'Z', key_esc}, 'N'},
        {"new specification", {key_f2, key_esc}, 'N'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velm_env env;
        make_members(env);
        std::vector<std::uint8_t> before, after;
        std::string before_text, after_text;
        env.steps({{{key_down, key_up}, [&] { before = test::snapshot(); before_text = whole_screen(); }},
                   {c.keys, [&] { after = test::snapshot(); after_text = whole_screen(); }},
                   {{c.closer}, nullptr}});
        env.run({"TEST.ZIP"});
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(after_text, before_text);
        EXPECT_TRUE(after == before) << "attributes differ";
    }
}

// The statistics box alone, outside the handler wrapper's own screen copy.
TEST(WindowKeys, StatisticsBoxPutsBackItsShadow) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_members(env);
    std::vector<std::uint8_t> before, after;
    env.steps({{{}, [&] {
                    before = test::snapshot();
                    test::on_first_wait(nullptr, {key_esc});
                    show_stat_window();
                    after = test::snapshot();
                }}});
    env.run({"TEST.ZIP"});
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(after == before);
}

// Every move of the highlight starts the next speed search from the top:
// the second search for M1* finds m10 again, not m11.
TEST(WindowKeys, SpeedSearchStartsFromTheTopAfterAnyMove) {
    VELM_REQUIRE_PROGRAM("zip");
    const int moves[] = {key_end, key_pgup, key_ctrl_home, key_ctrl_end, key_down};
    for (int move : moves) {
        SCOPED_TRACE(move);
        velm_env env;
        make_members(env);
        std::string first, second;
        env.steps({{{key_alt_s, 'M', '1', '*', key_enter}, [&] { first = screen_row(4); }},
                   {{move, key_alt_s, key_enter}, [&] { second = screen_row(4); }}});
        env.run({"TEST.ZIP"});
        EXPECT_EQ(first.substr(3, 3), "m10");
        EXPECT_EQ(second.substr(3, 3), "m10");
    }
}

// The member mask, speed search and new-specification fields end only on
// Enter or Esc: another key that ends the editor (Ctrl-U) goes back to
// editing, and typing goes on at the end of the text.
TEST(WindowKeys, FieldsEndOnlyOnEnterOrEsc) {
    VELM_REQUIRE_PROGRAM("zip");
    struct field_case {
        const char* name;
        std::vector<int> keys;
        int members_after;
        int top_after;
    };
    const field_case cases[] = {
        {"mask cancelled", {'Z', 'M', '1', '*', key_ctrl_u, key_esc}, members, 0},
        {"mask typed on after Ctrl-U", {'Z', 'M', '1', key_ctrl_u, '*', key_enter}, 10, 0},
        {"search cancelled", {key_alt_s, 'M', '2', '*', key_ctrl_u, key_esc}, members, 0},
        {"specification cancelled", {key_f2, 'X', '.', 'Z', 'I', 'P', key_ctrl_u, key_esc}, members, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velm_env env;
        make_members(env);
        int count = -1, top = -1;
        std::string path;
        env.steps({{c.keys, [&] {
                        count = member_count();
                        top = archive_window().top;
                        path = archive_window().archive_path.c_str();
                    }}});
        env.run({"TEST.ZIP"});
        EXPECT_EQ(count, c.members_after);
        EXPECT_EQ(top, c.top_after);
        EXPECT_EQ(path, "C:\\TEST.ZIP");
    }
}

// A re-read puts the highlight on the first member; tags survive it only
// when the handler remembered them before.
TEST(WindowKeys, ReReadStartsAtTheTopAndKeepsOnlyRememberedTags) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_members(env);
    int hl_index = -1, hl_row = -1, top = -1, count = -1, hl_attr = -1, tagged_after_plain = -1;
    bool kept = false;
    env.steps({{{' ', ' ', key_end}, nullptr},
               {{'Z', 'M', '0', '*', key_enter}, [&] {
                    archive_window_state& w = archive_window();
                    hl_index = w.hl_index;
                    hl_row = w.hl_row;
                    top = w.top;
                    count = member_count();
                    hl_attr = test::attr_at(4, 5);
                    tagged_after_plain = compute_tag_totals().count;
                }},
               {{' '}, [] { tags_remember(); }},  // as a handler that keeps tags does
               {{'Z', key_enter}, [&] { kept = (member_at(0).tag & tag_on) != 0 && compute_tag_totals().count == 1; }}});
    env.run({"TEST.ZIP"});
    EXPECT_EQ(count, 10);
    EXPECT_EQ(hl_index, 0);
    EXPECT_EQ(hl_row, 4);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(hl_attr, int{config().high});
    EXPECT_EQ(tagged_after_plain, 0);
    EXPECT_TRUE(kept);
}

// The list ends above the bottom frame: paging and redrawing the list
// leave the frame line whole.
TEST(WindowKeys, ListRedrawsLeaveTheBottomFrame) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_members(env);
    std::vector<std::string> frames;
    auto look = [&] { frames.push_back(screen_row(23)); };
    env.steps({{{}, look}, {{key_ctrl_end}, look}, {{key_pgup, key_up}, look}, {{key_ctrl_home}, look}});
    env.run({"TEST.ZIP"});
    ASSERT_EQ(frames.size(), 4u);
    for (const std::string& f : frames) EXPECT_EQ(f.substr(1, 60), std::string(60, '\xCD')) << f;
}

// Right scrolls one column from the first press and stops with the line's
// 72nd character in the first column.
TEST(WindowKeys, HorizontalScrollMovesOneColumnPerKey) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_members(env);
    std::vector<std::string> once, far_end, back;
    auto rows_of = [](std::vector<std::string>& out) {
        for (int r = 4; r < 23; ++r) out.push_back(screen_row(r).substr(1, 78));
    };
    env.steps({{{key_ctrl_end, key_right}, [&] { rows_of(once); }},
               {std::vector<int>(80, key_right), [&] { rows_of(far_end); }},
               {{key_left}, [&] { rows_of(back); }}});
    env.run({"TEST.ZIP"});
    ASSERT_EQ(once.size(), 19u);
    int top = members - 19;
    for (int i = 0; i < 19; ++i) {
        SCOPED_TRACE(top + i);
        EXPECT_EQ(once[static_cast<std::size_t>(i)], shown_line(top + i, 2));
        EXPECT_EQ(far_end[static_cast<std::size_t>(i)], shown_line(top + i, 72));
        EXPECT_EQ(back[static_cast<std::size_t>(i)], shown_line(top + i, 71));
    }
    EXPECT_NE(far_end[18], std::string(78, ' '));  // the deep directory reaches that far
}

// More than 9,999 members: the position over the column header shrinks
// back to four digits without leaving a bracket behind.
TEST(WindowKeys, PositionAfterFiveDigitsLeavesNoBracket) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    fs::create_directory(env.host("many"));
    std::string list;
    for (int i = 0; i <= 10000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d", i);
        test::write_file(env.host(std::string("many/") + name), "");
        list += std::string(name) + "\n";
    }
    test::write_file(env.host("many.lst"), list);
    ASSERT_EQ(test::run({"sh", "-c", "zip -q -X -0 ../many.zip -@ < ../many.lst"}, env.host("many")), 0);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    rec.f_per_arc = 10100;
    env.write_config(rec);
    env.put_help_file();
    std::string last, first;
    env.steps({{{key_ctrl_end}, [&] { last = screen_row(2); }},
               {{key_ctrl_home, key_down, key_up}, [&] { first = screen_row(2); }}});
    env.run({"MANY.ZIP"});
    EXPECT_EQ(last.substr(8, 9), "  [10001]");
    EXPECT_EQ(first.substr(8, 16), "  [0001]    SIZE") << first;
}

// A name that matches no file, at start or after F2, gets the no-match
// information box with the whole footer; Esc there ends the program.
TEST(WindowKeys, NoMatchBoxForMissingNames) {
    VELM_REQUIRE_PROGRAM("zip");
    struct no_match_case {
        const char* name;
        std::vector<std::string> args;
        std::vector<int> keys;
        const char* spec;
    };
    const no_match_case cases[] = {
        {"missing name at start", {"NOPE.ZIP"}, {}, "C:\\NOPE.ZIP"},
        {"missing name after F2", {"TEST.ZIP"}, {key_f2, 'N', 'O', 'P', 'E', '.', 'Z', 'I', 'P', key_enter}, "C:\\NOPE.ZIP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velm_env env;
        make_members(env);
        std::vector<std::string> box;
        std::string topic;
        env.steps({{c.keys, [&] {
                        for (int r = 0; r < 4; ++r) box.push_back(screen_row(r));
                        topic = ui().input.help_topic ? ui().input.help_topic : "";
                    }},
                   {{key_esc}, nullptr}});
        EXPECT_EQ(env.run(c.args), 0);
        ASSERT_EQ(box.size(), 4u);
        EXPECT_NE(box[0].find("INFO/WARNING MESSAGE"), std::string::npos) << box[0];
        EXPECT_NE(box[1].find("No matching files were found in Dir."), std::string::npos) << box[1];
        EXPECT_NE(box[2].find(c.spec), std::string::npos) << box[2];
        EXPECT_NE(box[3].find("ESC=EXIT, F1=HELP, F2=CREATE new archive, F3=goto NEW directory"), std::string::npos)
            << box[3];
        EXPECT_EQ(topic, "nomatch");
    }
}

// F9 in the F2 box opens the directory tree of the drive; the directory
// chosen there becomes the text, and Enter opens what it holds.
TEST(WindowKeys, F9InTheSpecificationBoxChoosesFromTheTree) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_members(env);
    fs::create_directories(env.host("sub"));
    test::write_file(env.host("sub/only.txt"), "only\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "only.zip", "only.txt"}, env.host("sub")), 0);
    fs::remove(env.host("sub/only.txt"));
    std::string tree_title, field, opened;
    env.steps({{{key_f2, key_f9}, [&] {
                    tree_title = screen_row(1);
                    // Tree lines start at row 4 under the root line; the
                    // order is the disk's, so find SUB's row.
                    for (int r = 4; r < 22; ++r)
                        if (screen_row(r).find("SUB") != std::string::npos) {
                            for (int i = 3; i < r; ++i) press_key(key_down);
                            break;
                        }
                    press_key(key_enter);
                }},
               {{}, [&] {
                    field = screen_row(8);
                    press_key(key_enter);
                }},
               {{}, [&] { opened = screen_row(1); }}});
    env.run({"TEST.ZIP"});
    EXPECT_NE(tree_title.find("DIRECTORY OF DRIVE C:"), std::string::npos) << tree_title;
    EXPECT_NE(field.find("==>C:\\SUB\\ "), std::string::npos) << field;
    EXPECT_NE(opened.find("C:\\SUB\\$.$"), std::string::npos) << opened;  // its archives listed
}

// F1 inside each dialog shows that dialog's help topic, with the
// help-viewer-open flag set while it is shown.
TEST(WindowKeys, HelpInsideADialogShowsItsTopic) {
    VELM_REQUIRE_PROGRAM("zip");
    struct help_case {
        int key;
        const char* frame;  // "{%8.8s}" of the topic
        int closer;         // ends a prompt that would not take Esc
    };
    const help_case cases[] = {
        {key_f9, "{      f9}", 'N'},    {key_alt_f9, "{     af9}", 'A'}, {'Z', "{       z}", 'N'},
        {key_alt_s, "{    alts}", 'N'}, {key_f2, "{      f2}", 'N'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        velm_env env;
        make_members(env);
        std::string screen;
        bool open_flag = false, closed_flag = true;
        env.steps({{{c.key, key_f1}, [&] {
                        screen = whole_screen();
                        open_flag = ui().input.help_viewer_open;
                    }},
                   {{key_esc}, [&] { closed_flag = ui().input.help_viewer_open; }},
                   {{key_esc, c.closer}, nullptr}});
        env.run({"TEST.ZIP"});
        EXPECT_NE(screen.find(c.frame), std::string::npos) << screen;
        EXPECT_TRUE(open_flag);
        EXPECT_FALSE(closed_flag);
    }
}

}  // namespace
}  // namespace velm
