// A large member is shown while it unpacks: the viewer's first page comes
// before the unpacking program has ended, End waits for the rest, and Esc
// during a wait ends the program and leaves no copy behind. The unpacking
// program here is a slow stand-in for unzip -p that writes the first part of
// the member and then waits for the test's word.
#include <gtest/gtest.h>

#include <signal.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tests/support/host_archivers.h"
#include "tui/keys.h"
#include "viewer/external_tools.h"
#include "viewer/viewer.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

constexpr int member_lines = 50000;  // 1.25 MB: past the size from which members stream

struct stream_env {
    velm_env env;

    stream_env() {
        fs::create_directories(env.host("src"));
        std::string text;
        char line[40];
        for (int i = 1; i <= member_lines; ++i) {
            std::snprintf(line, sizeof line, "line %05d of the member\n", i);
            text += line;
        }
        test::write_file(env.host("src/big.txt"), text);
        test::write_file(env.host("src/small.txt"), "small\n");
        EXPECT_EQ(test::run({"touch", "-d", "2024-03-05 12:34:56", "big.txt"}, env.host("src")), 0);
        EXPECT_EQ(test::run({"zip", "-q", "-X", "../test.zip", "big.txt", "small.txt"}, env.host("src")), 0);
        // Notes its words, writes the first 8 KB, waits for "go", writes the
        // rest, then "done".
        test::write_file(env.host("slowunz"),
                         "#!/bin/sh\nd=$(dirname \"$0\")\necho $$ > \"$d/slow.pid\"\nprintf '%s\\n' \"$@\" > \"$d/args.log\"\n"
                         "head -c 8192 \"$d/src/big.txt\"\n"
                         "while [ ! -f \"$d/go\" ]; do sleep 0.02; done\ntail -c +8193 \"$d/src/big.txt\"\n"
                         "touch \"$d/done\"\n");
        fs::permissions(env.host("slowunz"), fs::perms::owner_all);
        config_record rec = default_config();
        rec.velm_ver = config_version;
        test::use_host_archivers(rec);
        copy_field(rec.xarc_n, "SLOWUNZ");
        env.write_config(rec);
        env.put_help_file();
        dos_map_drive('U' - 'A', test::host_tools_dir());
        dos_putenv("PATH=C:\\;U:\\");
        EXPECT_EQ(env.startup({"C:\\TEST.ZIP"}), 0) << env.out();
        EXPECT_EQ(read_catalogue("C:\\TEST.ZIP"), rd_ok);
        tools_reset();
        tools().archive_path = "C:\\TEST.ZIP";
        tools().file_spec = "C:\\TEST.ZIP";
        for (int i = 0; i < member_count(); ++i)
            if (strcasecmp(member_at(i).name, "BIG.TXT") == 0) tools().current = &member_at(i);
    }

    bool exists(const char* name) const { return fs::exists(env.host(name)); }
    static std::vector<std::string> rows() {
        std::vector<std::string> r;
        for (int i = 0; i < 25; ++i) r.push_back(screen_row(i));
        return r;
    }
    // The stand-in has ended and been waited for.
    bool program_gone() const {
        std::string pid = test::read_file(env.host("slow.pid"));
        return !pid.empty() && ::kill(std::stoi(pid), 0) != 0 && errno == ESRCH;
    }
};

TEST(StreamedView, FirstPageBeforeTheUnpackingEndsThenEndWaitsForTheRest) {
    VELM_REQUIRE_PROGRAM("zip");
    stream_env s;
    ASSERT_NE(tools().current, nullptr);
    std::vector<std::string> first, last;
    bool done_at_first = true, copy_at_first = false;
    s.env.steps({{{},
                  [&] {
                      first = stream_env::rows();
                      done_at_first = s.exists("done");
                      copy_at_first = !fs::is_empty(s.env.host("Z#"));
                      test::write_file(s.env.host("go"), "");
                  }},
                 {{key_end}, [&] { last = stream_env::rows(); }},
                 {{key_esc}, nullptr}});
    EXPECT_EQ(view_member(key_enter), 0);
    ASSERT_EQ(first.size(), 25u);
    EXPECT_FALSE(done_at_first) << "the page waited for the whole member";
    EXPECT_TRUE(copy_at_first);
    EXPECT_EQ(first[1].substr(1, 24), "line 00001 of the member");
    // Info-ZIP's unzip unpacks to standard output with -p, the member named as stored.
    EXPECT_EQ(test::read_file(s.env.host("args.log")).substr(0, 3), "-p\n");
    EXPECT_NE(test::read_file(s.env.host("args.log")).find("big.txt\n"), std::string::npos);
    // The status line gives the member's whole size while it unpacks.
    EXPECT_NE(first[23].find("1250000 bytes"), std::string::npos) << first[23];
    // And the member's own stamp, not the moment the copy was made.
    EXPECT_NE(first[23].find(" 3/ 5/24 12:34:56"), std::string::npos) << first[23];
    ASSERT_EQ(last.size(), 25u);
    bool end_shown = false;
    for (const auto& r : last) end_shown = end_shown || r.find("line 50000 of the member") != std::string::npos;
    EXPECT_TRUE(end_shown);
    EXPECT_TRUE(s.exists("done"));
    EXPECT_FALSE(viewer().cancelled);
    EXPECT_TRUE(s.program_gone());
    EXPECT_TRUE(fs::is_empty(s.env.host("Z#")));
}

TEST(StreamedView, EscWhileEndWaitsEndsTheProgramAndLeavesNoCopy) {
    VELM_REQUIRE_PROGRAM("zip");
    stream_env s;
    ASSERT_NE(tools().current, nullptr);
    std::vector<std::string> first;
    bool done_at_first = true;
    // End waits for the rest, which never comes until "go": Esc ends the wait.
    s.env.steps({{{},
                  [&] {
                      first = stream_env::rows();
                      done_at_first = s.exists("done");
                  }},
                 {{key_end, key_esc}, nullptr}});
    EXPECT_EQ(view_member(key_enter), 0);
    ASSERT_EQ(first.size(), 25u);
    EXPECT_FALSE(done_at_first);
    EXPECT_EQ(first[1].substr(1, 24), "line 00001 of the member");
    EXPECT_TRUE(viewer().cancelled);
    EXPECT_TRUE(s.program_gone());
    EXPECT_FALSE(s.exists("done"));
    EXPECT_TRUE(fs::is_empty(s.env.host("Z#")));
}

TEST(StreamedView, EscOnTheFirstPageEndsTheProgramToo) {
    VELM_REQUIRE_PROGRAM("zip");
    stream_env s;
    ASSERT_NE(tools().current, nullptr);
    s.env.steps({{{}, nullptr}, {{key_esc}, nullptr}});
    EXPECT_EQ(view_member(key_enter), 0);
    EXPECT_TRUE(s.program_gone());
    EXPECT_FALSE(s.exists("done"));
    EXPECT_TRUE(fs::is_empty(s.env.host("Z#")));
}

// A small member is unpacked whole as before, with the record's plain
// extract command, before anything is shown.
TEST(StreamedView, SmallMemberIsUnpackedWholeFirst) {
    VELM_REQUIRE_PROGRAM("zip");
    stream_env s;
    for (int i = 0; i < member_count(); ++i)
        if (strcasecmp(member_at(i).name, "SMALL.TXT") == 0) tools().current = &member_at(i);
    test::write_file(s.env.host("go"), "");
    s.env.steps({{{}, nullptr}, {{key_esc}, nullptr}, {{key_esc}, nullptr}});
    EXPECT_EQ(view_member(key_enter), 0);
    // The plain extract command ran to its end, not the one to standard output.
    EXPECT_TRUE(s.exists("done"));
    std::string args = test::read_file(s.env.host("args.log"));
    EXPECT_EQ(args.find("-p\n"), std::string::npos) << args;
    EXPECT_NE(args.find("small.txt\n"), std::string::npos) << args;
}

}  // namespace
}  // namespace velm
