// The text search and the per-member runs over archives made by the real
// zip and arj. SGREP.COM here is a stand-in that greps and records what it
// was given, so the test sees exactly the words VELM passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/host_archivers.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tools/text_search.h"
#include "tui/keys.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

std::string g_archive;
std::string g_shown;  // what the viewer was handed: the file's text and the key

struct search_env {
    velm_env env;
    std::vector<std::string> screens;

    search_env(const std::string& archive, bool with_sgrep = true) {
        fs::create_directory(env.host("src"));
        test::write_file(env.host("src/a.txt"), "first\na needle here\n");
        test::write_file(env.host("src/b.txt"), "nothing to find\n");
        test::write_file(env.host("src/c.txt"), "another needle\nand more\n");
        if (archive == "t.zip")
            EXPECT_EQ(test::run({"zip", "-q", "-X", "../t.zip", "a.txt", "b.txt", "c.txt"}, env.host("src")), 0);
        else
            EXPECT_EQ(test::run({"arj", "a", "-2d", "-y", "../t.arj", "a.txt", "b.txt", "c.txt"}, env.host("src")), 0);
        if (with_sgrep)
            program("sgrep.com",
                    "opts=$1; shift\npat=$1; shift\npat=${pat#\\\"}; pat=${pat%\\\"}\n"
                    "printf '%s|%s|%s\\n' \"$opts\" \"$pat\" \"$*\" >> \"$(dirname \"$0\")/args.log\"\n"
                    "for f in \"$@\"; do grep -F -H -n -e \"$pat\" \"$f\" >> sgrep.out; done\nexit 0\n");
        config_record rec = default_config();
        rec.velm_ver = config_version;
        test::use_host_archivers(rec);
        env.write_config(rec);
        env.put_help_file();
        dos_map_drive('U' - 'A', test::host_tools_dir());
        dos_putenv("PATH=C:\\;U:\\");
        std::string dos = archive == "t.zip" ? "C:\\T.ZIP" : "C:\\T.ARJ";
        EXPECT_EQ(env.startup({dos}), 0) << env.out();
        EXPECT_EQ(read_catalogue(dos.c_str()), rd_ok);
        g_archive = dos;
        g_shown.clear();
        text_search_reset();
        text_search().archive_path = [] { return g_archive.c_str(); };
        text_search().show_file = [](const char* path, int key) {
            std::string host;
            dos_to_host(path, &host);
            g_shown = test::read_file(host) + "key " + std::to_string(key);
            return 0;
        };
    }

    void program(const std::string& name, const std::string& body) {
        test::write_file(env.host(name), "#!/bin/sh\n" + body);
        fs::permissions(env.host(name), fs::perms::owner_all);
    }

    void keys(std::vector<std::vector<int>> answers) {
        // Each wait is recorded before its answer is typed.
        auto record = [this] {
            std::string all;
            for (int r = 0; r < 25; ++r) all += screen_row(r) + "\n";
            screens.push_back(all);
        };
        std::vector<velm_env::step> s{{{}, record}};
        for (std::size_t i = 0; i < answers.size(); ++i)
            s.push_back({answers[i], i + 1 < answers.size() ? std::function<void()>(record) : nullptr});
        env.steps(s);
    }

    bool shown(const std::string& text) const {
        for (const auto& s : screens)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
};

std::vector<int> typed(const std::string& s) {
    std::vector<int> k(s.begin(), s.end());
    k.push_back(key_enter);
    return k;
}

class StringSearch : public ::testing::TestWithParam<const char*> {};

// Two of the three members hold the text; the result file lists both with
// their line numbers and goes to the internal viewer (key 17).
TEST_P(StringSearch, FindsTheTextInTwoOfThreeTaggedMembers) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    VELM_REQUIRE_PROGRAM("arj");
    search_env e(GetParam());
    ASSERT_EQ(member_count(), 3);
    tag_all();
    e.keys({typed("needle"), {'n'}, {'n'}, {'n'}});
    EXPECT_EQ(string_search(), 0);
    // The results name the members, not their copies in the work folder.
    std::string work = e.env.host("Z#/");
    EXPECT_NE(g_shown.find("a.txt:2:a needle here"), std::string::npos) << g_shown;
    EXPECT_NE(g_shown.find("c.txt:1:another needle"), std::string::npos) << g_shown;
    EXPECT_EQ(g_shown.find(work), std::string::npos) << g_shown;
    EXPECT_EQ(g_shown.find("b.txt"), std::string::npos);
    EXPECT_NE(g_shown.find("key 17"), std::string::npos);
    EXPECT_TRUE(e.shown("Save results of this search ?"));
    // One run per member, each with the options, the pattern and the copy.
    std::string args = test::read_file(e.env.host("args.log"));
    EXPECT_EQ(args, "-flox|needle|a.txt\n-flox|needle|b.txt\n-flox|needle|c.txt\n");
    EXPECT_TRUE(fs::is_empty(e.env.host("Z#")));
    EXPECT_TRUE(member_at(0).tag & 1);  // tags the user set stay
}

INSTANTIATE_TEST_SUITE_P(ZipAndArj, StringSearch, ::testing::Values("t.zip", "t.arj"));

TEST(StringSearchOptions, NamesOnlyRegexQuotesAndUntagged) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    search_env e("t.zip");
    // Nothing tagged: every member is searched, and untagged again after.
    e.keys({typed("ne\"edle"), {'n'}, {'y'}, {'n'}});
    string_search();
    std::string args = test::read_file(e.env.host("args.log"));
    EXPECT_EQ(args.substr(0, 12), "-@ox|needle|") << args;  // quotes go in a normal search
    EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 3);
    for (int i = 0; i < member_count(); ++i) EXPECT_EQ(member_at(i).tag & 1, 0);
    // A regular expression keeps the pattern as typed (the field is preset
    // with the last one) and adds "r" to the options.
    fs::remove(e.env.host("args.log"));
    e.keys({{key_enter}, {'r'}, {'n'}, {'n'}});
    string_search();
    args = test::read_file(e.env.host("args.log"));
    EXPECT_EQ(args.substr(0, 7), "-floxr|") << args;
    // Esc at a question runs nothing.
    fs::remove(e.env.host("args.log"));
    e.keys({{key_enter}, {key_esc}});
    string_search();
    EXPECT_FALSE(fs::exists(e.env.host("args.log")));
}

TEST(StringSearchOptions, WithoutSgrepABoxSaysSo) {
    VELM_REQUIRE_PROGRAM("zip");
    search_env e("t.zip", false);
    dos_putenv("PATH=C:\\");
    e.keys({{key_enter}});
    string_search();
    EXPECT_TRUE(e.shown("SGREP.COM PROGRAM COULD NOT BE FOUND"));
    EXPECT_TRUE(e.shown("IT MUST BE LOCATED IN YOUR PATH."));
}

TEST(RunAgainstTagged, AsksUntilProgramAndParametersAreUsableThenRunsEachMember) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    search_env e("t.zip");
    e.program("echoargs", "printf '[%s]' \"$@\" >> \"$(dirname \"$0\")/args.log\"\necho >> \"$(dirname \"$0\")/args.log\"\n");
    // Nothing tagged: refused.
    e.keys({{key_enter}});
    run_against_tagged();
    EXPECT_TRUE(e.shown("No files have been tagged."));
    member_at(0).tag = 1;
    member_at(2).tag = 1;
    config().paging = 'N';
    test::set_shift(0x40);  // Caps Lock: what is typed comes in capitals
    e.screens.clear();
    e.keys({typed("NOSUCH"),                  // not found
            {key_enter},                      // its box
            {8, 8, 8, 8, 8, 8, 'e', 'c', 'h', 'o', 'a', 'r', 'g', 's', key_enter},
            typed("-v"),                      // no $F
            {key_enter},                      // its box
            {key_end, ' ', '$', 'f', ' ', '$', 'f', key_enter},  // the field keeps "-V"
            {'n'}});                          // no pause
    run_against_tagged();
    EXPECT_TRUE(e.shown("Program could not be found."));
    EXPECT_TRUE(e.shown("Your parm line must contain $F to "));
    std::string work = e.env.host("Z#/");
    EXPECT_EQ(test::read_file(e.env.host("args.log")),
              "[-V][" + work + "a.txt][$F]\n[-V][" + work + "c.txt][$F]\n");
    EXPECT_FALSE(fs::exists(e.env.host("Z#/a.txt")));
}

TEST(RunAgainstTagged, EscFromTheProgramStopsTheBatch) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    search_env e("t.zip");
    e.program("stopper", "echo run >> \"$(dirname \"$0\")/args.log\"\nexit 27\n");
    tag_all();
    char prog[] = "C:\\STOPPER";
    EXPECT_EQ(run_on_tagged_members(prog, "$F", false, false, 0), 0);
    EXPECT_EQ(test::read_file(e.env.host("args.log")), "run\n");
    EXPECT_TRUE(fs::is_empty(e.env.host("Z#")));
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// The program may be named with its drive and directory, as the box asks;
// a member stored under a directory reaches it as an existing copy.
TEST(RunAgainstTagged, ProgramByFullPathGetsTheCopyOfAMemberInADirectory) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    search_env e("t.zip");
    fs::create_directories(e.env.host("src2/sub"));
    test::write_file(e.env.host("src2/sub/d.txt"), "deep\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../d.zip", "sub/d.txt"}, e.env.host("src2")), 0);
    g_archive = "C:\\D.ZIP";
    ASSERT_EQ(read_catalogue(g_archive.c_str()), rd_ok);
    ASSERT_EQ(member_count(), 1);
    fs::create_directory(e.env.host("tools"));
    e.program("tools/seeit", "for f in \"$@\"; do if [ -f \"$f\" ]; then echo \"have $(cat \"$f\")\"; "
                             "else echo \"no $f\"; fi; done >> \"$(dirname \"$0\")/../args.log\"\n");
    tag_all();
    config().paging = 'N';
    test::set_shift(0x40);  // Caps Lock: what is typed comes in capitals
    e.keys({typed("c:\\tools\\seeit"), typed("$f"), {'n'}});
    run_against_tagged();
    EXPECT_FALSE(e.shown("Program could not be found.")) << e.screens.back();
    EXPECT_EQ(test::read_file(e.env.host("args.log")), "have deep\n") << e.screens.back();
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// The program itself: Alt-G searches, shows sgrep.out in the viewer, and "Y"
// to "Save results of this search ?" copies it where the copy box is told.
TEST(StringSearchInTheProgram, ResultsAreSavedWhereTheCopyBoxSays) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    fs::create_directory(env.host("src"));
    test::write_file(env.host("src/a.txt"), "first\na needle here\n");
    test::write_file(env.host("src/b.txt"), "nothing to find\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../t.zip", "a.txt", "b.txt"}, env.host("src")), 0);
    test::write_file(env.host("sgrep.com"), "#!/bin/sh\nshift\npat=$1; shift\npat=${pat#\\\"}; pat=${pat%\\\"}\n"
                                            "for f in \"$@\"; do grep -F -H -n -e \"$pat\" \"$f\" >> sgrep.out; done\n");
    fs::permissions(env.host("sgrep.com"), fs::perms::owner_all);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    test::use_host_archivers(rec);
    env.write_config(rec);
    env.put_help_file();
    std::vector<std::string> shots;
    auto take = [&] {
        std::string all;
        for (int r = 0; r < 25; ++r) all += screen_row(r) + "\n";
        shots.push_back(all);
    };
    std::vector<int> dest;
    for (char c : std::string("C:\\FOUND.TXT")) dest.push_back(c);
    dest.push_back(key_enter);
    env.steps({{{}, [] {
                    dos_map_drive('U' - 'A', test::host_tools_dir());
                    dos_putenv("PATH=C:\\;U:\\");
                }},
               {{key_alt_g}, nullptr},
               {typed("needle"), nullptr},
               {{'n'}, nullptr},
               {{'n'}, take},    // the viewer with sgrep.out
               {{key_esc}, nullptr},
               {{'y'}, take},    // the copy box
               {dest, take}});
    env.run({"C:\\T.ZIP"});
    ASSERT_EQ(shots.size(), 3u) << env.out();
    EXPECT_NE(shots[0].find("a needle here"), std::string::npos) << shots[0];
    EXPECT_NE(shots[1].find("COPYFILE"), std::string::npos) << shots[1];
    EXPECT_NE(test::read_file(env.host("FOUND.TXT")).find("a.txt:2:a needle here"), std::string::npos);
}

}  // namespace
}  // namespace velm
