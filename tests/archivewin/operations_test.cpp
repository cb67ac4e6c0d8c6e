// The archive operations through the window's keys, with real archives and
// the real archivers: Info-ZIP's zip/unzip as they are, and the DOS front
// ends (PKZIP, PKUNZIP, ARJ) over the host's programs. The host's arj itself
// is left out: it matches member names only with "/", and VELM hands it the
// DOS form. Each result is checked from outside (the host's
// lister, the extracted bytes) and through the window after its re-read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/host_archivers.h"
#include "archiver/operations.h"
#include "catalogue/catalogue.h"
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

// How one format is made and which programs VELM is configured with.
struct format_case {
    const char* label;
    const char* archive;  // DOS name in C:\ .
    bool front_ends;      // the shipped DOS program names, through dosbin/
    const char* maker;    // host program that makes the fixture
};

const format_case formats[] = {
    {"zip_info", "TEST.ZIP", false, "zip"},
    {"zip_pkzip", "TEST.ZIP", true, "zip"},
    {"arj_front", "TEST.ARJ", true, "arj"},
    {"lzh_front", "TEST.LZH", true, "jlha"},
    {"arc_front", "TEST.ARC", true, "arc"},
};

std::string name_of(const ::testing::TestParamInfo<format_case>& i) { return i.param.label; }

struct operations_test : ::testing::TestWithParam<format_case> {
    velm_env env;

    void SetUp() override {
        const format_case& f = GetParam();
        if (!test::have_program(f.maker)) GTEST_SKIP() << f.maker << " not installed";
        if ((f.maker == std::string("jlha") || f.maker == std::string("arc")) && !test::have_program("lsar"))
            GTEST_SKIP() << "lsar not installed";
        if (f.maker == std::string("zip") && !test::have_program("unzip")) GTEST_SKIP() << "unzip not installed";
        fs::create_directories(env.host("src/docs"));
        fs::create_directories(env.host("out"));
        test::write_file(env.host("src/alpha.txt"), std::string(1000, 'a'));
        test::write_file(env.host("src/beta.txt"), "beta\n");
        test::write_file(env.host("src/docs/gamma.txt"), std::string(300, 'g'));
        std::vector<std::string> members{"alpha.txt", "beta.txt", "docs/gamma.txt"};
        std::vector<std::string> argv;
        std::string maker = f.maker;
        if (maker == "zip") argv = {"zip", "-q", "-X", "../" + lower(f.archive)};
        else if (maker == "arj") argv = {"arj", "a", "-2d", "-y", "../" + lower(f.archive)};
        else if (maker == "arc") argv = {"arc", "a", "../" + lower(f.archive)};
        else argv = {"jlha", "a", "../" + lower(f.archive)};
        argv.insert(argv.end(), members.begin(), members.end());
        ASSERT_EQ(test::run(argv, env.host("src")), 0);

        config_record rec = default_config();
        rec.velm_ver = config_version;
        if (!f.front_ends) test::use_host_archivers(rec);
        copy_field(rec.default_ex_dir, "C:\\OUT");
        env.write_config(rec);
        env.put_help_file();
        // The host's archivers on a drive of their own, the front ends on another.
        dos_map_drive('U' - 'A', test::host_tools_dir());
        dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
        dos_putenv(f.front_ends ? "PATH=C:\\;E:\\;U:\\" : "PATH=C:\\;U:\\");
    }

    static std::string lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    // A member's stored name: ARC keeps no directories.
    std::string stored(const std::string& path) const {
        if (GetParam().maker != std::string("arc")) return path;
        std::size_t cut = path.rfind('/');
        return cut == std::string::npos ? path : path.substr(cut + 1);
    }

    // Member names as the host's lister sees them (lower case), sorted.
    std::vector<std::string> host_listing() {
        std::string out;
        std::string path = env.host(lower(GetParam().archive));
        std::vector<std::string> names;
        std::string maker = GetParam().maker;
        bool zip = maker == "zip", arj = maker == "arj";
        if (zip) test::run({"unzip", "-Z1", path}, {}, &out);
        else if (arj) test::run({"arj", "v", path}, {}, &out);
        else test::run({"lsar", path}, {}, &out);
        std::size_t p = 0;
        while (p < out.size()) {
            std::size_t e = out.find('\n', p);
            if (e == std::string::npos) e = out.size();
            std::string line = out.substr(p, e - p);
            p = e + 1;
            if (!zip && !arj) {
                // lsar: a heading line naming the archive, then one name a line.
                if (!line.empty() && line.find(": ") == std::string::npos) names.push_back(lower(line));
            } else if (zip) {
                if (!line.empty()) names.push_back(line);
            } else if (line.size() > 5 && line[3] == ')' && std::isdigit(static_cast<unsigned char>(line[0]))) {
                names.push_back(line.substr(5));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The member names the window shows (rows 4 on: name and extension columns).
    static std::vector<std::string> window_names() {
        std::vector<std::string> names;
        for (int r = 4; r < 23; ++r) {  // row 23 is the bottom frame
            std::string row = screen_row(r);
            std::string name = row.substr(3, 8), ext = row.substr(12, 3);
            while (!name.empty() && name.back() == ' ') name.pop_back();
            while (!ext.empty() && ext.back() == ' ') ext.pop_back();
            if (name.empty()) continue;
            names.push_back(lower(ext.empty() ? name : name + "." + ext));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string out_file(const std::string& name) {
        fs::path p = fs::path(env.host("out")) / name;
        return fs::exists(p) ? test::read_file(p) : std::string("(missing)");
    }
};

TEST_P(operations_test, e_extracts_the_highlighted_member_and_ctrl_e_the_tagged_ones) {
    std::vector<std::string> shown;
    // E on the first member; then tag the second and third, Ctrl-E.
    env.steps({{{'E'}, [&] {}},
               {{key_down, key_space, key_space, key_ctrl_e}, [&] { shown = window_names(); }}});
    env.run({GetParam().archive});
    EXPECT_EQ(out_file("alpha.txt"), std::string(1000, 'a')) << env.out();
    EXPECT_EQ(out_file("beta.txt"), "beta\n");
    // Path mode 0: the member's directory is not recreated.
    EXPECT_EQ(out_file("gamma.txt"), std::string(300, 'g'));
    // Extraction leaves the archive as it was.
    EXPECT_EQ(host_listing(), (std::vector<std::string>{"alpha.txt", "beta.txt", stored("docs/gamma.txt")}));
    EXPECT_EQ(shown, (std::vector<std::string>{"alpha.txt", "beta.txt", "gamma.txt"}));
}

TEST_P(operations_test, alt_x_extracts_all_and_alt_n_skips_older_copies) {
    test::write_file(env.host("out/beta.txt"), "kept\n");
    ASSERT_EQ(test::run({"touch", "-d", "2099-01-01 00:00:00", "beta.txt"}, env.host("out")), 0);
    env.steps({{{key_alt_n}, [&] {}}});
    env.run({GetParam().archive});
    EXPECT_EQ(out_file("alpha.txt"), std::string(1000, 'a')) << env.out();
    EXPECT_EQ(out_file("beta.txt"), "kept\n");
    EXPECT_EQ(out_file("gamma.txt"), std::string(300, 'g'));
}

TEST_P(operations_test, del_deletes_the_highlighted_member_after_y_and_the_window_rereads) {
    std::vector<std::string> after_del, after_n, after_ctrl_d;
    // Del on the first member, N: nothing. Del, Y: one fewer.
    env.steps({{{key_del, 'N'}, [&] { after_n = window_names(); }},
               {{key_del, 'Y'}, [&] { after_del = window_names(); }}});
    env.run({GetParam().archive});
    EXPECT_EQ(after_n.size(), 3u) << env.out();
    EXPECT_EQ(after_del, (std::vector<std::string>{"beta.txt", "gamma.txt"}));
    EXPECT_EQ(host_listing(), (std::vector<std::string>{"beta.txt", stored("docs/gamma.txt")}));
}

TEST_P(operations_test, ctrl_d_deletes_the_tagged_members) {
    std::vector<std::string> after;
    // The two after the first: what is left (1,000 bytes of one letter) still
    // makes an ARC file long enough for the type detection's 41 bytes.
    env.steps({{{key_down, key_space, key_space, key_ctrl_d, 'Y'}, [&] { after = window_names(); }}});
    env.run({GetParam().archive});
    EXPECT_EQ(host_listing().size(), 1u) << env.out();
    EXPECT_EQ(after.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(formats, operations_test, ::testing::ValuesIn(formats), name_of);

}  // namespace
}  // namespace velm

namespace velm {
namespace {

bool on_screen(const std::string& text) {
    for (int r = 0; r < 25; ++r)
        if (screen_row(r).find(text) != std::string::npos) return true;
    return false;
}

TEST_P(operations_test, t_shows_the_test_run_and_waits) {
    std::string screen;
    env.steps({{{'T'}, [&] {
                    for (int r = 0; r < 25; ++r) screen += screen_row(r) + "\n";
                }}});
    env.run({GetParam().archive});
    if (GetParam().front_ends) {
        // The DOS window with the tester's own words, and its pause.
        EXPECT_NE(screen.find("DOS WINDOW"), std::string::npos) << screen;
        EXPECT_NE(screen.find("[PRESS ANY KEY TO RETURN TO VELM]"), std::string::npos) << screen;
    } else {
        // Info-ZIP runs swapped on the cleared screen, then pauses.
        EXPECT_NE(screen.find("Swapping Enabled"), std::string::npos) << screen;
        EXPECT_NE(env.out().find("Pausing to view results - Press any key to continue"), std::string::npos);
    }
    // Without a terminal the tester writes to standard output, not a pty.
    const char* words = GetParam().maker == std::string("zip") ? "No errors detected" : "alpha.txt";
    EXPECT_NE(env.out().find(words), std::string::npos) << env.out();
}

TEST_P(operations_test, alt_d_deletes_extracted_files_but_keeps_newer_copies) {
    test::write_file(env.host("out/alpha.txt"), std::string(1000, 'a'));
    test::write_file(env.host("out/beta.txt"), "changed\n");
    test::write_file(env.host("out/gamma.txt"), std::string(300, 'g'));
    // Stamped as the members are (the archive was made from files of the
    // same minute), and one copy changed later.
    for (const char* f : {"alpha.txt", "gamma.txt"})
        ASSERT_EQ(test::run({"touch", "-d", "2000-01-01 00:00:00", f}, env.host("out")), 0);
    ASSERT_EQ(test::run({"touch", "-d", "2099-01-01 00:00:00", "beta.txt"}, env.host("out")), 0);
    bool told_newer = false;
    env.steps({{{key_alt_d}, [&] { told_newer = on_screen("is newer, not deleted"); }}});
    env.run({GetParam().archive});
    EXPECT_TRUE(told_newer);
    EXPECT_FALSE(fs::exists(env.host("out/alpha.txt")));
    EXPECT_FALSE(fs::exists(env.host("out/gamma.txt")));
    EXPECT_EQ(out_file("beta.txt"), "changed\n");
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// A ZIP with an archive comment of n bytes, made by the real zip; its
// modification time set to a known stamp.
void make_commented_zip(velm_env& env, std::size_t n) {
    test::write_file(env.host("a.txt"), "a\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "c.zip", "a.txt"}, env.dir().path()), 0);
    // The end record's comment, written as zip would: length field and text.
    std::string z = test::read_file(env.host("c.zip"));
    ASSERT_GE(z.size(), 22u);
    std::size_t end = z.size() - 22;
    ASSERT_EQ(z.substr(end, 4), std::string("PK\x05\x06", 4));
    z[end + 20] = static_cast<char>(n & 0xFF);
    z[end + 21] = static_cast<char>(n >> 8);
    z += std::string(n, 'c');
    test::write_file(env.host("c.zip"), z);
    ASSERT_EQ(test::run({"touch", "-d", "2001-02-03 04:05:06", "c.zip"}, env.dir().path()), 0);
}

TEST(StripComments, ctrl_s_cuts_the_zip_comment_and_keeps_the_stamp) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    make_commented_zip(env, 40);
    env.write_config();
    env.put_help_file();
    auto stamp = fs::last_write_time(env.host("c.zip"));
    bool told = false;
    env.steps({{{key_ctrl_s}, [&] { told = on_screen("Comments have been removed from:"); }}});
    env.run({"C.ZIP"});
    EXPECT_TRUE(told);
    std::string z = test::read_file(env.host("c.zip"));
    ASSERT_GE(z.size(), 22u);
    EXPECT_EQ(z.substr(z.size() - 22, 4), std::string("PK\x05\x06", 4));
    EXPECT_EQ(z[z.size() - 2], 0);
    EXPECT_EQ(z[z.size() - 1], 0);
    EXPECT_EQ(fs::last_write_time(env.host("c.zip")), stamp);
    std::string out;
    EXPECT_EQ(test::run({"unzip", "-tq", env.host("c.zip")}, {}, &out), 0) << out;
}

TEST(StripComments, a_5000_byte_comment_is_out_of_reach_and_the_file_stays) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_commented_zip(env, 5000);
    env.write_config();
    env.put_help_file();
    std::string before = test::read_file(env.host("c.zip"));
    bool refused = false;
    env.steps({{{key_ctrl_s}, [&] { refused = on_screen("Unable to remove the comments from"); }}});
    env.run({"C.ZIP"});
    EXPECT_TRUE(refused);
    EXPECT_EQ(test::read_file(env.host("c.zip")), before);
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Keys that replace a field's text with text and end it with Enter.
std::vector<int> retype(const std::string& text, bool enter = true) {
    std::vector<int> k{key_home, key_ctrl_end};
    for (char c : text) k.push_back(static_cast<unsigned char>(c));
    if (enter) k.push_back(key_enter);
    return k;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names) {
        std::string a = n, b = name;
        for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (a == b) return true;
    }
    return false;
}

TEST_P(operations_test, a_adds_by_specification_and_m_moves) {
    if (!GetParam().front_ends) GTEST_SKIP() << "Info-ZIP's zip does not expand DOS wildcards";
    fs::create_directories(env.host("new"));
    test::write_file(env.host("new/delta.txt"), "delta\n");
    test::write_file(env.host("new/eps.txt"), "eps\n");
    test::write_file(env.host("moved.txt"), "moved\n");
    std::vector<std::string> shown;
    env.steps({{std::vector<int>{'A'} + retype("C:\\NEW\\*.*"), [&] {}},
               {std::vector<int>{'M'} + retype("C:\\MOVED.TXT"), [&] { shown = window_names(); }}});
    env.run({GetParam().archive});
    std::vector<std::string> names = host_listing();
    EXPECT_TRUE(listed(names, "delta.txt")) << env.out();
    EXPECT_TRUE(listed(names, "eps.txt"));
    EXPECT_TRUE(listed(names, "moved.txt"));
    EXPECT_EQ(shown.size(), 6u);
    // The added files stay; the moved one went into the archive.
    EXPECT_TRUE(fs::exists(env.host("new/delta.txt")));
    EXPECT_FALSE(fs::exists(env.host("moved.txt")));
}

TEST_P(operations_test, alt_e_extracts_by_specification_into_a_new_alt_p_directory) {
    std::string header;
    // Alt-P to a directory that does not exist: F10 creates it.
    env.steps({{std::vector<int>{key_alt_p} + retype("C:\\NEWOUT"), [&] {}},
               {{key_f10}, [&] { header = screen_row(1); }},
               {std::vector<int>{key_alt_e} + retype("beta.txt"), [&] {}}});
    env.run({GetParam().archive});
    EXPECT_NE(header.find("[TO:C:\\NEWOUT\\]"), std::string::npos) << header;
    EXPECT_EQ(test::read_file(fs::path(env.host("NEWOUT")) / "beta.txt"), "beta\n") << env.out();
    EXPECT_FALSE(fs::exists(fs::path(env.host("NEWOUT")) / "alpha.txt"));
}

TEST_P(operations_test, alt_r_renames_a_member_in_its_directory) {
    if (!GetParam().front_ends) GTEST_SKIP() << "Info-ZIP's zip does not expand DOS wildcards";
    std::vector<std::string> shown;
    env.steps({{std::vector<int>{key_down, key_down, key_alt_r} + retype("DELTA.TXT"),
                [&] { shown = window_names(); }}});
    env.run({GetParam().archive});
    std::vector<std::string> names = host_listing();
    EXPECT_TRUE(listed(names, stored("docs/delta.txt"))) << env.out();
    EXPECT_FALSE(listed(names, stored("docs/gamma.txt")));
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(listed(shown, "delta.txt"));
    // The work directory holds nothing of it afterwards.
    EXPECT_FALSE(fs::exists(env.host("Z#/VELMOP")));
}

TEST_P(operations_test, ctrl_y_copies_tagged_members_into_a_new_archive) {
    if (!GetParam().front_ends) GTEST_SKIP() << "Info-ZIP's zip does not expand DOS wildcards";
    std::string ext = std::string(GetParam().archive).substr(4);
    std::string target = "C:\\COPY" + ext;
    bool asked = false;
    env.steps({{std::vector<int>{key_space, key_space, key_ctrl_y} + retype(target),
                [&] { asked = on_screen("File to copy to does not exist"); }},
               {{key_f10}, [&] {}}});
    env.run({GetParam().archive});
    EXPECT_TRUE(asked);
    std::string out;
    ASSERT_EQ(test::run({"lsar", env.host("COPY" + ext)}, {}, &out), 0) << env.out();
    out = lower(out);
    EXPECT_NE(out.find("alpha.txt"), std::string::npos) << out;
    EXPECT_NE(out.find("beta.txt"), std::string::npos) << out;
    EXPECT_EQ(out.find("gamma.txt"), std::string::npos) << out;
    EXPECT_EQ(host_listing().size(), 3u);
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// A host program that stands for a DOS one: it notes its arguments in
// calls.log beside it and exits with the codes given, one per call (the
// last one repeated).
void fake_program(const fs::path& dir, const std::string& name, const std::string& codes) {
    fs::create_directories(dir);
    fs::path p = dir / name;
    // Shell built-ins only: the child's PATH is the DOS PATH, and the log's
    // path is written in, never worked out.
    std::string log = (dir / "calls.log").string();
    test::write_file(p, "#!/bin/sh\n"
                        "echo \"$*\" >> '" + log + "'\n"
                        "n=0\n"
                        "while read -r line; do n=$((n+1)); done < '" + log + "'\n"
                        "set -- " + codes + "\n"
                        "i=1; code=$1\n"
                        "while [ $i -lt $n ] && [ $# -gt 1 ]; do shift; i=$((i+1)); code=$1; done\n"
                        "exit $code\n");
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::vector<std::string> log_lines(const fs::path& file) {
    std::vector<std::string> lines;
    if (!fs::exists(file)) return lines;
    std::string text = test::read_file(file);
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        lines.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    return lines;
}

// A HAP archive of three empty stored members, laid out as the reader reads it.
std::string hap_archive() {
    std::string a("\x91\x33HF", 4);
    a += std::string(11, '\0');
    for (const char* n : {"ONE.TXT", "TWO.TXT", "THREE.TXT"}) {
        std::string e(40, '\0');
        e[20] = 0x21;  // a date in 1980
        e.replace(26, std::strlen(n), n);
        e[39] = 21;
        a += e;
    }
    return a;
}

// Members without a list file, one run each: the runs stop at the first
// failing one.
TEST(TaggedRuns, hap_extracts_one_member_a_run_and_stops_at_the_first_failure) {
    velm_env env;
    test::write_file(env.host("three.hap"), hap_archive());
    fake_program(env.host("fake"), "pah", "0 3 0");
    env.write_config();
    env.put_help_file();
    dos_map_drive('F' - 'A', env.host("fake"));
    dos_putenv("PATH=C:\\;F:\\");
    env.steps({{{key_ctrl_space, key_ctrl_e}, [&] {}}});
    env.run({"THREE.HAP"});
    std::vector<std::string> calls = log_lines(fs::path(env.host("fake")) / "calls.log");
    ASSERT_EQ(calls.size(), 2u) << env.out();
    EXPECT_NE(calls[0].find("ONE.TXT"), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("TWO.TXT"), std::string::npos) << calls[1];
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// With a compress program that fails, move, rename and copy leave every
// file as it was, and their work files go.
TEST(FailingArchiver, move_rename_and_copy_change_nothing) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    fs::create_directories(env.host("src/docs"));
    test::write_file(env.host("src/alpha.txt"), "alpha\n");
    test::write_file(env.host("src/docs/gamma.txt"), "gamma\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../test.zip", "alpha.txt", "docs/gamma.txt"}, env.host("src")), 0);
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../copy.zip", "alpha.txt"}, env.host("src")), 0);
    test::write_file(env.host("moved.txt"), "moved\n");
    fake_program(env.host("fake"), "pkzip", "2");
    env.write_config();
    env.put_help_file();
    // The failing PKZIP first on the PATH; the real PKUNZIP front end extracts.
    dos_map_drive('F' - 'A', env.host("fake"));
    dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
    dos_map_drive('U' - 'A', test::host_tools_dir());
    dos_putenv("PATH=C:\\;F:\\;E:\\;U:\\");
    std::string archive = test::read_file(env.host("test.zip"));
    std::string target = test::read_file(env.host("copy.zip"));
    bool move_failed = false, rename_failed = false;
    env.steps({{std::vector<int>{'M'} + retype("C:\\MOVED.TXT"), [&] { move_failed = on_screen("ERROR CODE=2"); }},
               {std::vector<int>{key_enter, key_down, key_alt_r} + retype("DELTA.TXT"), [&] {}},
               {{key_enter}, [&] { rename_failed = on_screen("Error adding renamed file"); }},
               {std::vector<int>{key_enter, key_space, key_ctrl_y} + retype("C:\\COPY.ZIP"), [&] {}}});
    env.run({"TEST.ZIP"});
    EXPECT_TRUE(move_failed);
    EXPECT_TRUE(rename_failed);
    std::vector<std::string> calls = log_lines(fs::path(env.host("fake")) / "calls.log");
    EXPECT_EQ(calls.size(), 3u) << env.out();
    EXPECT_EQ(test::read_file(env.host("test.zip")), archive);
    EXPECT_EQ(test::read_file(env.host("copy.zip")), target);
    EXPECT_EQ(test::read_file(env.host("moved.txt")), "moved\n");
    EXPECT_FALSE(fs::exists(env.host("Z#/VELMOP")));
    EXPECT_FALSE(fs::exists(env.host("Z#/$Z.$")));
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

std::string g_smart_out;

// 1,000,000 bytes free less what has been extracted so far.
long long fake_free(int) {
    long long used = 0;
    for (const auto& e : fs::directory_iterator(g_smart_out)) used += static_cast<long long>(e.file_size());
    return 1000000 - used;
}

TEST(SmartExtract, largest_first_while_space_lasts) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    fs::create_directories(env.host("src"));
    fs::create_directories(env.host("out"));
    test::write_file(env.host("src/mid.txt"), std::string(500000, 'm'));
    test::write_file(env.host("src/big.txt"), std::string(600000, 'b'));
    test::write_file(env.host("src/small.txt"), std::string(300000, 's'));
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../test.zip", "mid.txt", "big.txt", "small.txt"}, env.host("src")), 0);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    test::use_host_archivers(rec);
    copy_field(rec.default_ex_dir, "C:\\OUT");
    env.write_config(rec);
    env.put_help_file();
    dos_map_drive('U' - 'A', test::host_tools_dir());
    dos_putenv("PATH=C:\\;U:\\");
    g_smart_out = env.host("out");
    operations().hooks.free_space = fake_free;
    bool told = false;
    std::vector<int> tags;
    env.steps({{{key_ctrl_space, key_alt_f2}, [&] {
                    told = on_screen("Some files still tagged");
                    for (int i = 0; i < member_count(); ++i) tags.push_back(member_at(i).tag & tag_on);
                }}});
    env.run({"TEST.ZIP"});
    EXPECT_TRUE(told);
    EXPECT_EQ(tags, (std::vector<int>{1, 0, 0}));  // mid.txt stays tagged
    EXPECT_TRUE(fs::exists(env.host("out/big.txt"))) << env.out();
    EXPECT_TRUE(fs::exists(env.host("out/small.txt")));
    EXPECT_FALSE(fs::exists(env.host("out/mid.txt")));
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// F7 with the shipped configuration (the PKZIP front end): where, name, add,
// no password, the specification, process as is, no directories.
TEST(CreateArchive, f7_makes_a_new_zip_and_esc_backs_up_a_step) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    fs::create_directories(env.host("src/docs"));
    test::write_file(env.host("src/alpha.txt"), "alpha\n");
    test::write_file(env.host("src/beta.txt"), "beta\n");
    test::write_file(env.host("src/docs/gamma.txt"), "gamma\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../test.zip", "alpha.txt"}, env.host("src")), 0);
    env.write_config();
    env.put_help_file();
    dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
    dos_map_drive('U' - 'A', test::host_tools_dir());
    dos_putenv("PATH=C:\\;E:\\;U:\\");
    bool backed_up = false, cancelled = false;
    env.steps({{std::vector<int>{key_f7} + retype("C:\\") + std::vector<int>{key_esc},
                [&] { backed_up = on_screen("OF WHERE TO CREATE YOUR NEW COMPR FILE"); }},
               {{key_esc}, [&] { cancelled = !on_screen("OF WHERE TO CREATE YOUR NEW COMPR FILE"); }},
               {std::vector<int>{key_f7} + retype("C:\\") + retype("NEW.ZIP") + std::vector<int>{'a', key_enter} +
                    retype("C:\\SRC\\*.*") + std::vector<int>{'p', 'n', 'n', 'n'},
                [&] {}}});
    env.run({"TEST.ZIP"});
    EXPECT_TRUE(backed_up);
    EXPECT_TRUE(cancelled);
    std::string out;
    ASSERT_EQ(test::run({"unzip", "-Z1", env.host("NEW.ZIP")}, {}, &out), 0) << env.out();
    EXPECT_EQ(out, "alpha.txt\nbeta.txt\n");
}

// F9 at the copy target lists directories too, so the user can walk to an
// archive elsewhere and choose it.
TEST(CopyTagged, f9_walks_directories_to_the_target) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    test::write_file(env.host("alpha.txt"), "alpha\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "test.zip", "alpha.txt"}, env.host("")), 0);
    fs::create_directories(env.host("sub"));
    ASSERT_EQ(test::run({"zip", "-q", "-X", "sub/dest.zip", "alpha.txt"}, env.host("")), 0);
    env.write_config();
    env.put_help_file();
    bool dir_listed = false, asked_exit = true;
    std::string field;
    env.steps({{{key_space, key_ctrl_y, key_f9}, [&] { dir_listed = on_screen("<SUB>"); }},
               {{key_enter, key_down, key_enter}, [&] {
                    asked_exit = on_screen("Do you wish to exit VELM");
                    for (int r = 0; r < 25; ++r)
                        if (screen_row(r).find("==>") != std::string::npos) field = screen_row(r);
                }},
               {{key_esc}, nullptr}});
    env.run({"TEST.ZIP"});
    EXPECT_TRUE(dir_listed);
    EXPECT_FALSE(asked_exit);
    EXPECT_NE(field.find("==>C:\\SUB\\DEST.ZIP"), std::string::npos) << field;
}

// F7 handed over by the directory window (main or second, from the archive
// window or inside the directory window) and F2 in the no-match box run the
// create dialog, then open the specification again: the new archive is listed
// or, when it is the archive asked for, opened.
TEST(CreateArchive, hand_overs_run_the_dialog_then_start_over) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    struct hand_over {
        const char* name;
        std::vector<std::string> args;
        std::vector<int> before;  // keys that reach the place where F7 or F2 is pressed
        int key;
        const char* shown_after;  // a row that shows what opened next
    };
    const hand_over cases[] = {
        {"directory window", {"*.ZIP"}, {}, key_f7, "NEW      ZIP"},
        {"its second window", {"*.ZIP"}, std::vector<int>{key_tab} + retype("C:\\"), key_f7, "NEW      ZIP"},
        {"second window of the archive window", {"TEST.ZIP"}, std::vector<int>{key_tab} + retype("C:\\"), key_f7,
         "[C:\\TEST.ZIP]"},
        {"no-match box", {"NEW.ZIP"}, {}, key_f2, "C:\\NEW.ZIP"},
    };
    for (const hand_over& c : cases) {
        SCOPED_TRACE(c.name);
        velm_env env;
        test::write_file(env.host("alpha.txt"), "alpha\n");
        ASSERT_EQ(test::run({"zip", "-q", "-X", "test.zip", "alpha.txt"}, env.host("")), 0);
        env.write_config();
        env.put_help_file();
        dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
        dos_map_drive('U' - 'A', "/usr/bin");
        dos_putenv("PATH=C:\\;E:\\;U:\\");
        bool asked = false, listed = false;
        std::string screen;
        env.steps({{c.before + std::vector<int>{c.key}, [&] { asked = on_screen("OF WHERE TO CREATE YOUR NEW COMPR FILE"); }},
                   {retype("C:\\") + retype("NEW.ZIP") + std::vector<int>{'a', key_enter} + retype("C:\\ALPHA.TXT") +
                        std::vector<int>{'p', 'n', 'n', 'n'},
                    [&] {
                        listed = on_screen(c.shown_after);
                        for (int r = 0; r < 25; ++r) screen += screen_row(r) + "\n";
                    }}});
        env.run(c.args);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(listed) << screen;
        std::string out;
        ASSERT_EQ(test::run({"unzip", "-Z1", env.host("NEW.ZIP")}, {}, &out), 0) << env.out();
        EXPECT_EQ(out, "alpha.txt\n");
    }
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// G: the password reaches the extraction of an encrypted member. (Without
// it the archiver would ask on the terminal, which a test has not got.)
TEST(Password, g_unlocks_an_encrypted_member) {
    struct format {
        const char* label;
        const char* archive;
        std::vector<std::string> make;
    } formats[] = {
        {"zip", "SECRET.ZIP", {"zip", "-q", "-P", "opensesame", "../secret.zip", "hidden.txt"}},
        {"arj", "SECRET.ARJ", {"arj", "a", "-2d", "-y", "-gopensesame", "../secret.arj", "hidden.txt"}},
    };
    for (const format& f : formats) {
        SCOPED_TRACE(f.label);
        if (!test::have_program(f.make[0]) || !test::have_program("unzip")) continue;
        velm_env env;
        fs::create_directories(env.host("src"));
        fs::create_directories(env.host("out"));
        test::write_file(env.host("src/hidden.txt"), "the treasure\n");
        ASSERT_EQ(test::run(f.make, env.host("src")), 0);
        config_record rec = default_config();
        rec.velm_ver = config_version;
        copy_field(rec.default_ex_dir, "C:\\OUT");
        env.write_config(rec);
        env.put_help_file();
        dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
        dos_map_drive('U' - 'A', test::host_tools_dir());
        dos_putenv("PATH=C:\\;E:\\;U:\\");
        env.steps({{std::vector<int>{'G'} + retype("opensesame") + std::vector<int>{'E'}, [&] {}}});
        env.run({f.archive});
        EXPECT_EQ(test::read_file(fs::path(env.host("out")) / "hidden.txt"), "the treasure\n") << env.out();
    }
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// R: a program member is extracted into the work directory, run with the
// parameters typed, and deleted.
TEST(ExecuteMember, r_runs_a_program_member_with_its_parameters) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    fs::create_directories(env.host("src"));
    std::string marker = env.host("ran.txt");
    test::write_file(env.host("src/hello.com"), "#!/bin/sh\necho \"$*\" > '" + marker + "'\n");
    fs::permissions(env.host("src/hello.com"), fs::perms::owner_all);
    ASSERT_EQ(test::run({"zip", "-q", "../tools.zip", "hello.com"}, env.host("src")), 0);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    test::use_host_archivers(rec);
    env.write_config(rec);
    env.put_help_file();
    dos_map_drive('U' - 'A', test::host_tools_dir());
    dos_putenv("PATH=C:\\;U:\\");
    bool asked = false, paused = false;
    env.steps({{{'R'}, [&] { asked = on_screen("OPTIONAL PROGRAM PARAMETERS>"); }},
               {{'o', 'n', 'e', ' ', 't', 'w', 'o', key_enter}, [&] { paused = on_screen("[VELM] Press any key to continue"); }}});
    env.run({"TOOLS.ZIP"});
    EXPECT_TRUE(asked) << env.out();
    EXPECT_TRUE(paused);
    EXPECT_EQ(test::read_file(marker), "one two\n") << env.out();
    EXPECT_FALSE(fs::exists(env.host("Z#/VELMOP")));
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Alt-C and s where the record has no comment command: the box says so and
// the file stays. (Where the archiver asks for the text on the terminal,
// the tmux tests type it.)
TEST_P(operations_test, comment_keys_without_a_comment_command_say_so) {
    const std::string maker = GetParam().maker;
    if (maker != "jlha") GTEST_SKIP() << "this archiver keeps comments";
    std::string path = env.host(lower(GetParam().archive));
    std::string before = test::read_file(path);
    bool told_c = false, told_s = false;
    env.steps({{{key_alt_c}, [&] { told_c = on_screen("Function not supported"); }},
               {{key_esc, 's'}, [&] { told_s = on_screen("Function not supported"); }},
               {{key_esc}, nullptr}});
    env.run({GetParam().archive});
    EXPECT_TRUE(told_c);
    EXPECT_TRUE(told_s);
    EXPECT_EQ(test::read_file(path), before);
}

// s under the Info-ZIP switch: zip has no option that comments a member
// already stored (its -l converts line ends and re-adds the file of that name
// from the disk), so VELM says so and the member stays as it was, even with a
// file of the member's name beside the archive.
TEST_P(operations_test, s_under_the_info_zip_switch_is_not_supported) {
    if (GetParam().label != std::string("zip_info")) GTEST_SKIP() << "only the Info-ZIP switch";
    std::string path = env.host(lower(GetParam().archive));
    test::write_file(env.host("alpha.txt"), "not the member\n");
    std::string before = test::read_file(path);
    bool told = false;
    env.steps({{{'s'}, [&] { told = on_screen("Function not supported"); }}, {{key_esc}, nullptr}});
    env.run({GetParam().archive});
    EXPECT_TRUE(told);
    EXPECT_EQ(test::read_file(path), before);
}

// Alt-V lists the comments through the configured pager.
TEST_P(operations_test, alt_v_shows_the_comments_through_the_pager) {
    const std::string label = GetParam().label;
    if (label != "zip_pkzip" && label != "zip_info" && label != "arj_front")
        GTEST_SKIP() << "no comment listing for this format";
    std::string path = env.host(lower(GetParam().archive));
    std::string comment_file = env.host("note.txt");
    test::write_file(comment_file, "Listed note for VELM\n");
    if (GetParam().maker == std::string("zip")) {
        ASSERT_EQ(test::run({"sh", "-c", "zip -q -z '" + path + "' < '" + comment_file + "'"}), 0);
    } else {
        ASSERT_EQ(test::run({"arj", "c", "-2d", "-z" + comment_file, path}), 0);
    }
    env.use_command_processor(VELM_COMMAND);
    std::string screen;
    env.steps({{{key_alt_v}, [&] {
                    for (int r = 0; r < 25; ++r) screen += screen_row(r) + "\n";
                }}});
    env.run({GetParam().archive});
    std::string shown = screen + env.out();
    EXPECT_NE(shown.find("Listed note for VELM"), std::string::npos) << shown;
}

// $: neither host archiver stores volume labels; the front ends refuse, the
// error box shows the code, and the archive is the same file afterwards.
TEST_P(operations_test, dollar_asks_the_drive_and_a_refusal_leaves_the_archive) {
    std::string path = env.host(lower(GetParam().archive));
    std::string before = test::read_file(path);
    const std::string maker = GetParam().maker;
    if (maker != "zip" && maker != "arj") {
        bool told = false;
        env.steps({{{'$'}, [&] { told = on_screen("This option is not supported"); }}, {{key_esc}, nullptr}});
        env.run({GetParam().archive});
        EXPECT_TRUE(told);
        EXPECT_EQ(test::read_file(path), before);
        return;
    }
    bool asked = false, not_a_letter = false, failed = false;
    env.steps({{{'$'}, [&] { asked = on_screen("Enter Drive letter to obtain volume label from==>"); }},
               {{'1'}, [&] { not_a_letter = on_screen("Drive letter must be a letter"); }},
               // A one-letter field ends with its letter.
               {{key_esc, 'C'}, [&] { failed = on_screen("ERROR CODE="); }},
               {{key_esc}, nullptr}});
    env.run({GetParam().archive});
    EXPECT_TRUE(asked);
    EXPECT_TRUE(not_a_letter);
    EXPECT_TRUE(failed) << env.out();
    EXPECT_EQ(test::read_file(path), before);
    EXPECT_EQ(host_listing().size(), 3u);
}

// Alt-I optimises UC2 archives only: elsewhere the box says it is not
// supported and nothing runs.
TEST_P(operations_test, alt_i_is_for_uc2_only) {
    std::string path = env.host(lower(GetParam().archive));
    std::string before = test::read_file(path);
    bool told = false;
    env.steps({{{key_alt_i}, [&] { told = on_screen("Function not supported"); }}, {{key_esc}, nullptr}});
    env.run({GetParam().archive});
    EXPECT_TRUE(told);
    EXPECT_EQ(test::read_file(path), before);
}

}  // namespace
}  // namespace velm
