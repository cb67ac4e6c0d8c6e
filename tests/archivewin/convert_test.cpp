// Converting archives between formats with the real archivers behind the DOS
// front ends: archives made at test time by the host's zip, arj, jlha and arc,
// converted by VELM, then listed by the host's own lister and unpacked by a
// third party (unar) to compare every member's bytes and date with the files
// they were made from.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "archiver/convert.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tui/keys.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::velm_env;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Lower-cased relative path -> (bytes, modification time) of every file below dir.
using tree = std::map<std::string, std::pair<std::string, long long>>;

tree files_below(const fs::path& dir) {
    tree t;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        struct stat st {};
        ::stat(e.path().c_str(), &st);
        t[lower(fs::relative(e.path(), dir).generic_string())] = {test::read_file(e.path()),
                                                                  static_cast<long long>(st.st_mtime)};
    }
    return t;
}

// How the host makes an archive of a format, and lists one.
std::vector<std::string> maker(const std::string& type, const std::string& archive) {
    if (type == "ZIP") return {"zip", "-q", "-X", "-r", archive};
    if (type == "ARJ") return {"arj", "a", "-2d", "-y", "-r", archive};
    if (type == "LZH") return {"jlha", "a", archive};
    return {"arc", "a", archive};
}

std::vector<std::string> lister(const std::string& type, const std::string& archive) {
    if (type == "ZIP") return {"unzip", "-l", archive};
    if (type == "ARJ") return {"arj", "l", archive};
    if (type == "LZH") return {"lha", "l", archive};
    return {"lsar", archive};
}

struct conversion_env {
    velm_env env;
    fs::path src;

    // The member files, stamped on even seconds (every format keeps those).
    void make_sources(bool dirs) {
        src = env.host("src");
        fs::create_directories(src / "docs");
        test::write_file(src / "alpha.txt", std::string(3000, 'a'));
        test::write_file(src / "beta.txt", "beta\r\n");
        if (dirs) test::write_file(src / "docs" / "gamma.txt", std::string(700, 'g') + "\n");
        else fs::remove(src / "docs");
        test::run({"touch", "-d", "2001-02-03 04:05:06", "alpha.txt"}, src);
        test::run({"touch", "-d", "1999-12-30 23:58:20", "beta.txt"}, src);
        if (dirs) test::run({"touch", "-d", "2010-06-07 08:09:10", "docs/gamma.txt"}, src);
    }

    // Starts VELM's configuration on the default record: every format
    // through its DOS front end, the host's programs on U:.
    void start() {
        config_record rec = default_config();
        rec.velm_ver = config_version;
        env.write_config(rec);
        env.put_help_file();
        dos_map_drive('U' - 'A', test::host_tools_dir());
        dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
        dos_putenv("PATH=C:\\;E:\\;U:\\");
        ASSERT_EQ(env.startup({}), 0) << env.out();
    }

    // Nothing of a conversion is left in the work directory.
    bool work_is_empty() {
        std::string host;
        if (dos_to_host(startup().work_dir.view(), &host) != 0) return false;
        return fs::is_empty(host);
    }

    // Files beside the archives that a conversion made and should have removed.
    std::vector<std::string> leftovers() {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(env.dir().path())) {
            std::string n = lower(e.path().filename().string());
            if (n.rfind("velmcv", 0) == 0 || n.rfind("velmold", 0) == 0) out.push_back(n);
        }
        return out;
    }

    // The archive unpacked by a host tool: unzip, arj, or unar (which keeps
    // LZH dates; lhasa does not).
    tree unpacked_by_host(const std::string& type, const std::string& archive) {
        fs::path out = env.host("check-" + archive);
        fs::create_directories(out);
        std::string a = env.host(archive);
        if (type == "ZIP") test::run({"unzip", "-q", a, "-d", out.string()});
        else if (type == "ARJ") test::run({"arj", "x", "-y", a, out.string() + "/"});
        else test::run({"unar", "-q", "-f", "-D", "-o", out.string(), a});
        return files_below(out);
    }
};

struct convert_case {
    const char* label;
    const char* from;
    const char* to;
};

std::string case_name(const ::testing::TestParamInfo<convert_case>& i) { return i.param.label; }

struct real_conversion : ::testing::TestWithParam<convert_case> {};

TEST_P(real_conversion, every_member_keeps_its_bytes_and_date_and_the_host_lists_the_result) {
    const convert_case& c = GetParam();
    for (const char* p : {"zip", "unzip", "arj", "jlha", "lha", "arc", "unar", "lsar"}) VELM_REQUIRE_PROGRAM(p);
    conversion_env t;
    const bool arc = std::string(c.from) == "ARC" || std::string(c.to) == "ARC";
    t.make_sources(!arc);
    std::string from = std::string("test.") + lower(c.from);
    std::vector<std::string> argv = maker(c.from, "../" + from);
    for (const char* m : {"alpha.txt", "beta.txt"}) argv.push_back(m);
    if (!arc) argv.push_back("docs/gamma.txt");
    ASSERT_EQ(test::run(argv, t.src), 0);
    ASSERT_EQ(test::run({"touch", "-d", "2005-05-05 05:05:04", from}, t.env.dir().path()), 0);
    const std::string original = test::read_file(t.env.host(from));
    t.start();

    conversion().size_balance = 0;
    std::string dos = std::string("C:\\TEST.") + c.from;
    EXPECT_EQ(convert_archive(dos.c_str(), c.to, 'N', convert_from_tagged, 'N', 'N'), convert_done) << t.env.out();

    std::string made = std::string("test.") + lower(c.to);
    fs::path result;
    for (auto& e : fs::directory_iterator(t.env.dir().path()))
        if (lower(e.path().filename().string()) == made) result = e.path();
    ASSERT_FALSE(result.empty()) << t.env.out();
    // The source stays (delete N) exactly as it was.
    EXPECT_EQ(test::read_file(t.env.host(from)), original);

    std::string listing;
    EXPECT_EQ(test::run(lister(c.to, result.string()), {}, &listing), 0) << listing;
    for (const char* m : {"alpha.txt", "beta.txt"}) EXPECT_NE(lower(listing).find(m), std::string::npos) << listing;
    if (!arc) {
        EXPECT_NE(lower(listing).find("gamma.txt"), std::string::npos) << listing;
    }

    tree want = files_below(t.src);
    if (std::string(c.from) == "LZH") {
        // The LHA record of the default set extracts without directories.
        tree flat;
        for (auto& [k, v] : want) flat[fs::path(k).filename().string()] = v;
        want = flat;
    }
    tree got = t.unpacked_by_host(c.to, result.filename().string());
    EXPECT_EQ(got.size(), want.size());
    for (auto& [name, v] : want) {
        auto it = got.find(name);
        ASSERT_NE(it, got.end()) << listing << name << " missing; unpacked: " << [&] {
            std::string all;
            for (auto& g : got) all += g.first + " ";
            return all;
        }();
        EXPECT_EQ(it->second.first, v.first) << name;
        EXPECT_EQ(it->second.second, v.second) << name << " date";
    }
    // retain_date is Y in the default record.
    struct stat a {}, b {};
    ::stat(t.env.host(from).c_str(), &a);
    ::stat(result.c_str(), &b);
    EXPECT_EQ(a.st_mtime, b.st_mtime);
    EXPECT_TRUE(t.work_is_empty());
    EXPECT_EQ(conversion().size_balance, static_cast<std::int32_t>(fs::file_size(result) - original.size()));
}

const convert_case cases[] = {
    {"zip_to_arj", "ZIP", "ARJ"},
    {"arj_to_lzh", "ARJ", "LZH"},
    {"lzh_to_zip", "LZH", "ZIP"},
    {"arc_to_zip", "ARC", "ZIP"},
};

INSTANTIATE_TEST_SUITE_P(formats, real_conversion, ::testing::ValuesIn(cases), case_name);

// A target archiver that fails, in two ways: it ends with an error, or it
// makes something and the test of it fails. The original stays byte for
// byte, what was made is gone and the box names the step.
struct failing_target_case {
    const char* label;
    const char* script;
    const char* box;
};

std::string failing_name(const ::testing::TestParamInfo<failing_target_case>& i) { return i.param.label; }

struct failing_target : ::testing::TestWithParam<failing_target_case> {};

TEST_P(failing_target, leaves_the_original_and_removes_what_it_made) {
    for (const char* p : {"zip", "unzip"}) VELM_REQUIRE_PROGRAM(p);
    conversion_env t;
    t.make_sources(true);
    ASSERT_EQ(test::run({"zip", "-q", "-X", "-r", "../test.zip", "alpha.txt", "beta.txt", "docs"}, t.src), 0);
    const std::string original = test::read_file(t.env.host("test.zip"));
    fs::create_directories(t.env.host("fake"));
    std::string fake = t.env.host("fake/BADARJ.EXE");
    test::write_file(fake, std::string("#!/bin/sh\n") + GetParam().script);
    fs::permissions(fake, fs::perms::owner_all);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    copy_field(rec.arj_p, "C:\\FAKE\\BADARJ.EXE");
    t.env.write_config(rec);
    t.env.put_help_file();
    dos_map_drive('U' - 'A', test::host_tools_dir());
    dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
    dos_putenv("PATH=C:\\;E:\\;U:\\");
    ASSERT_EQ(t.env.startup({}), 0) << t.env.out();

    // Every box on the way is read, then answered with Enter.
    std::string screen;
    auto look = [&] {
        for (int r = 0; r < 25; ++r) screen += test::screen_row(r) + "\n";
    };
    t.env.steps({{{}, look}, {{key_enter}, look}, {{key_enter}, look}, {{key_enter}, look}});
    EXPECT_EQ(convert_archive("C:\\TEST.ZIP", "ARJ", 'Y', convert_from_file, 'N', 'N'), convert_failed);
    EXPECT_NE(screen.find(GetParam().box), std::string::npos) << screen;
    // The box names the file really deleted: the unfinished new one.
    EXPECT_NE(screen.find("C:\\VELMCV00.ARJ"), std::string::npos) << screen;
    EXPECT_EQ(test::read_file(t.env.host("test.zip")), original);
    EXPECT_FALSE(fs::exists(t.env.host("TEST.ARJ")));
    EXPECT_FALSE(fs::exists(t.env.host("test.arj")));
    EXPECT_EQ(t.leftovers(), std::vector<std::string>{});
    EXPECT_TRUE(t.work_is_empty());
}

const failing_target_case failing_cases[] = {
    {"exit_code", "exit 7\n", "Error creating the new file -- deleted the unfinished file"},
    // Writes a broken archive under the name the new one is made with
    // (the first free temporary name), and its test fails.
    {"bad_result", "[ \"$1\" = t ] && exit 3\nprintf broken > \"$VELM_DRIVE_C/VELMCV00.ARJ\"\nexit 0\n",
     "Error in the new file -- deleted the new file"},
};

INSTANTIATE_TEST_SUITE_P(fakes, failing_target, ::testing::ValuesIn(failing_cases), failing_name);

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// X.ZIP holding INNER.ARJ converted to LZH with nested Y: INNER.ARJ is
// rebuilt as INNER.LZH (its members and dates kept, its own date too) and
// packed into X.LZH in its place.
TEST(nested_conversion, an_arj_inside_a_zip_becomes_an_lzh_inside_the_new_lzh) {
    for (const char* p : {"zip", "unzip", "arj", "jlha", "unar", "lsar"}) VELM_REQUIRE_PROGRAM(p);
    conversion_env t;
    t.make_sources(false);
    ASSERT_EQ(test::run({"arj", "a", "-2d", "-y", "inner.arj", "alpha.txt", "beta.txt"}, t.src), 0);
    ASSERT_EQ(test::run({"touch", "-d", "2003-03-03 03:03:04", "inner.arj"}, t.src), 0);
    test::write_file(t.src / "plain.txt", "not an archive\n");
    ASSERT_EQ(test::run({"touch", "-d", "2004-04-04 04:04:04", "plain.txt"}, t.src), 0);
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../x.zip", "inner.arj", "plain.txt"}, t.src), 0);
    const std::string original = test::read_file(t.env.host("x.zip"));
    t.start();

    ASSERT_EQ(convert_archive("C:\\X.ZIP", "LZH", 'N', convert_from_tagged, 'N', 'Y'), convert_done) << t.env.out();
    EXPECT_EQ(test::read_file(t.env.host("x.zip")), original);
    fs::path made;
    for (auto& e : fs::directory_iterator(t.env.dir().path()))
        if (lower(e.path().filename().string()) == "x.lzh") made = e.path();
    ASSERT_FALSE(made.empty());
    std::string listing;
    EXPECT_EQ(test::run({"lsar", made.string()}, {}, &listing), 0);
    EXPECT_NE(lower(listing).find("inner.lzh"), std::string::npos) << listing;
    EXPECT_EQ(lower(listing).find("inner.arj"), std::string::npos) << listing;

    fs::path out = t.env.host("outer");
    fs::create_directories(out);
    ASSERT_EQ(test::run({"unar", "-q", "-f", "-D", "-o", out.string(), made.string()}), 0);
    tree outer = files_below(out);
    ASSERT_EQ(outer.count("inner.lzh"), 1u);
    EXPECT_EQ(outer["plain.txt"].first, "not an archive\n");
    struct stat plain {};
    ::stat((t.src / "plain.txt").c_str(), &plain);
    EXPECT_EQ(outer["plain.txt"].second, static_cast<long long>(plain.st_mtime));
    struct stat inner_arj {};
    ::stat((t.src / "inner.arj").c_str(), &inner_arj);
    EXPECT_EQ(outer["inner.lzh"].second, static_cast<long long>(inner_arj.st_mtime));

    fs::path in = t.env.host("inner");
    fs::create_directories(in);
    ASSERT_EQ(test::run({"unar", "-q", "-f", "-D", "-o", in.string(), (out / "INNER.LZH").string()}), 0);
    tree inner = files_below(in);
    tree want = files_below(t.src);
    ASSERT_EQ(inner.size(), 2u);
    for (const char* m : {"alpha.txt", "beta.txt"}) {
        EXPECT_EQ(inner[m].first, want[m].first) << m;
        EXPECT_EQ(inner[m].second, want[m].second) << m << " date";
    }
    EXPECT_TRUE(t.work_is_empty());
    EXPECT_EQ(t.leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Self-extracting programs made with the format's own tool: the result is
// read by VELM (behind its stub) and listed by the host's tool; a format
// whose tool the host lacks, or that has none, says so and makes nothing.
struct sfx_case {
    const char* label;
    const char* type;
    int result;         // 0: made
    const char* shown;  // text of the box when not made
    // The host's ZIP stub (unzipsfx, 84 KB) is in no self-extractor table,
    // so VELM does not see the ZIP behind it.
    bool velm_reads;
};

std::string sfx_name(const ::testing::TestParamInfo<sfx_case>& i) { return i.param.label; }

struct making_sfx : ::testing::TestWithParam<sfx_case> {};

TEST_P(making_sfx, makes_name_exe_beside_the_archive_or_says_why_not) {
    const sfx_case& c = GetParam();
    for (const char* p : {"zip", "unzip", "unzipsfx", "arj", "jlha", "arc"}) VELM_REQUIRE_PROGRAM(p);
    conversion_env t;
    t.make_sources(false);
    std::string archive = std::string("x.") + lower(c.type);
    std::vector<std::string> argv = maker(c.type, "../" + archive);
    argv.insert(argv.end(), {"alpha.txt", "beta.txt"});
    ASSERT_EQ(test::run(argv, t.src), 0);
    const std::string original = test::read_file(t.env.host(archive));
    t.start();
    std::string screen;
    auto look = [&] {
        for (int r = 0; r < 25; ++r) screen += test::screen_row(r) + "\n";
    };
    t.env.steps({{{}, look}, {{key_enter}, look}, {{key_enter}, look}});

    std::string dos = std::string("C:\\X.") + c.type;
    int rc = make_sfx(dos.c_str());
    EXPECT_EQ(test::read_file(t.env.host(archive)), original);
    fs::path exe;
    for (auto& e : fs::directory_iterator(t.env.dir().path()))
        if (lower(e.path().filename().string()) == "x.exe") exe = e.path();
    if (c.result != 0) {
        EXPECT_NE(rc, 0);
        EXPECT_TRUE(exe.empty());
        EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
        return;
    }
    ASSERT_EQ(rc, 0) << screen << t.env.out();
    ASSERT_FALSE(exe.empty());
    if (c.velm_reads) {
        // VELM finds the archive behind the stub.
        ASSERT_EQ(read_catalogue("C:\\X.EXE"), rd_ok);
        EXPECT_NE(catalogue().start_offset, 0);
        std::vector<std::string> names;
        for (int i = 0; i < member_count(); ++i) names.push_back(lower(member_at(i).name));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"alpha.txt", "beta.txt"}));
    }
    // And the host's own tool lists it.
    std::string listing;
    if (std::string(c.type) == "ZIP") EXPECT_EQ(test::run({"unzip", "-l", exe.string()}, {}, &listing), 0);
    else EXPECT_EQ(test::run({"arj", "l", exe.string()}, {}, &listing), 0);
    EXPECT_NE(lower(listing).find("alpha.txt"), std::string::npos) << listing;
    EXPECT_NE(lower(listing).find("beta.txt"), std::string::npos) << listing;
}

const sfx_case sfx_cases[] = {
    {"zip_through_zip2exe", "ZIP", 0, nullptr, false},
    {"arj_je", "ARJ", 0, nullptr, true},
    // LHA's module is missing on the host: its front end says so and ends
    // with an error code, which VELM shows.
    {"lzh_host_lacks_the_tool", "LZH", 1, "ERROR CODE", false},
    {"arc_has_no_tool", "ARC", 1, "Velm does not support converting this type", false},
};

INSTANTIATE_TEST_SUITE_P(formats, making_sfx, ::testing::ValuesIn(sfx_cases), sfx_name);

}  // namespace
}  // namespace velm

namespace velm {
namespace {

std::string whole_screen() {
    std::string s;
    for (int r = 0; r < 25; ++r) s += test::screen_row(r) + "\n";
    return s;
}

// The directory window's Alt-V as a user meets it: the target list of the
// configured programs, the three questions, the size line; the original is
// deleted after the new archive tested good because the user said so.
TEST(convert_dialog, alt_v_in_the_directory_window_asks_converts_and_deletes_the_original) {
    for (const char* p : {"zip", "unzip", "arj"}) VELM_REQUIRE_PROGRAM(p);
    conversion_env t;
    t.make_sources(false);
    fs::create_directories(t.env.host("arcs"));
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../arcs/test.zip", "alpha.txt", "beta.txt"}, t.src), 0);
    const long long zip_size = static_cast<long long>(fs::file_size(t.env.host("arcs/test.zip")));
    config_record rec = default_config();
    rec.velm_ver = config_version;
    t.env.write_config(rec);
    t.env.put_help_file();
    dos_map_drive('U' - 'A', test::host_tools_dir());
    dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
    dos_putenv("PATH=C:\\;E:\\;U:\\");

    std::string targets, nested, erase, label, size_line;
    t.env.steps({{{key_down, key_alt_v}, [&] { targets = whole_screen(); }},
                 // ZIP, ARC, ARJ: the third item.
                 {{key_down, key_down, key_enter}, [&] { nested = whole_screen(); }},
                 {{'N'}, [&] { erase = whole_screen(); }},
                 {{'Y'}, [&] { label = whole_screen(); }},
                 {{'N'}, [&] { size_line = whole_screen(); }},
                 {{key_enter}, [] {}}});
    t.env.run({"C:\\ARCS\\*.*"});

    EXPECT_NE(targets.find("Highlight the type of compressed file to convert to"), std::string::npos) << targets;
    for (const char* n : {"ZIP", "ARC", "ARJ", "HAP", "LZH", "PAK", "SQZ", "UC2", "ZOO", "RAR"})
        EXPECT_NE(targets.find(n), std::string::npos) << n;
    EXPECT_NE(nested.find("Convert nested compressed files?(Y or N)->"), std::string::npos) << nested;
    EXPECT_NE(erase.find("Delete original archive file after conversion?"), std::string::npos) << erase;
    EXPECT_NE(label.find("Retain volume label information during conversion?"), std::string::npos) << label;
    fs::path arj;
    for (auto& e : fs::directory_iterator(t.env.host("arcs")))
        if (lower(e.path().filename().string()) == "test.arj") arj = e.path();
    ASSERT_FALSE(arj.empty()) << size_line;
    EXPECT_FALSE(fs::exists(t.env.host("arcs/test.zip")));
    long long diff = static_cast<long long>(fs::file_size(arj)) - zip_size;
    std::string want = "New file(s) are " + std::to_string(diff < 0 ? -diff : diff) +
                       (diff > 0 ? " bytes larger" : " bytes smaller");
    EXPECT_NE(size_line.find(want), std::string::npos) << want << "\n" << size_line;
    std::string listing;
    EXPECT_EQ(test::run({"arj", "l", arj.string()}, {}, &listing), 0);
    EXPECT_NE(lower(listing).find("alpha.txt"), std::string::npos) << listing;
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Converting into the same format: the archive is rebuilt under a temporary
// name and replaces the source only after its test; with delete Y the file
// is still there (it is the new one), nothing is left beside it.
TEST(same_format, zip_to_zip_replaces_the_source_with_the_tested_copy) {
    for (const char* p : {"zip", "unzip"}) VELM_REQUIRE_PROGRAM(p);
    conversion_env t;
    t.make_sources(true);
    ASSERT_EQ(test::run({"zip", "-q", "-X", "-r", "../test.zip", "alpha.txt", "beta.txt", "docs"}, t.src), 0);
    // Stored without compression, so the rebuilt one is told apart by its size.
    ASSERT_EQ(test::run({"zip", "-q", "-X", "-0", "../test.zip", "alpha.txt"}, t.src), 0);
    const auto old_size = fs::file_size(t.env.host("test.zip"));
    t.start();
    ASSERT_EQ(convert_archive("C:\\TEST.ZIP", "zip", 'Y', convert_from_tagged, 'N', 'N'), convert_done) << t.env.out();
    ASSERT_TRUE(fs::exists(t.env.host("test.zip")));
    EXPECT_LT(fs::file_size(t.env.host("test.zip")), old_size);
    tree got = t.unpacked_by_host("ZIP", "test.zip");
    tree want = files_below(t.src);
    EXPECT_EQ(got, want);
    EXPECT_EQ(t.leftovers(), std::vector<std::string>{});
    EXPECT_TRUE(t.work_is_empty());
}

// Type names and the target list follow the configured programs: a format
// without its program has no name and is not offered.
TEST(type_names, only_formats_with_a_program_have_a_name_and_a_place_in_the_list) {
    for (const char* p : {"zip", "arj", "jlha"}) VELM_REQUIRE_PROGRAM(p);
    conversion_env t;
    t.make_sources(false);
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../a.zip", "alpha.txt"}, t.src), 0);
    ASSERT_EQ(test::run({"arj", "a", "-2d", "-y", "../b.arj", "alpha.txt"}, t.src), 0);
    ASSERT_EQ(test::run({"jlha", "a", "../c.lzh", "alpha.txt"}, t.src), 0);
    test::write_file(t.env.host("plain.txt"), "not an archive at all, long enough to be read by the detection\n");
    t.start();
    EXPECT_EQ(std::string(type_name_of("C:\\A.ZIP").c_str()), "ZIP");
    EXPECT_EQ(std::string(type_name_of("C:\\B.ARJ").c_str()), "ARJ");
    EXPECT_EQ(std::string(conversion().extension.c_str()), "ARJ");
    EXPECT_EQ(std::string(type_name_of("C:\\C.LZH").c_str()), "LZH");
    EXPECT_EQ(std::string(type_name_of("C:\\PLAIN.TXT").c_str()), "");
    EXPECT_EQ(conversion_targets(),
              (std::vector<std::string>{"ZIP", "ARC", "ARJ", "HAP", "LZH", "PAK", "SQZ", "UC2", "ZOO", "RAR"}));

    config().lharc_p[0] = '\0';
    config().arc_n[0] = '\0';
    config().rar_pgm[0] = '\0';
    EXPECT_EQ(std::string(type_name_of("C:\\A.ZIP").c_str()), "");
    EXPECT_EQ(std::string(type_name_of("C:\\C.LZH").c_str()), "");
    EXPECT_EQ(conversion_targets(), (std::vector<std::string>{"ARC", "ARJ", "HAP", "PAK", "SQZ", "UC2", "ZOO"}));

    // The record by name, and path mode 0 for ARC and ZOO in a conversion only.
    struct by_name {
        const char* name;
        char type;
    };
    for (by_name b : {by_name{"ZIP", 'Z'}, {"LZH", 'L'}, {"ARC", 'A'}, {"PAK", 'K'}, {"SQZ", 'S'}, {"ZOO", 'O'},
                      {"ARJ", 'R'}, {"UC2", 'U'}, {"HAP", 'H'}, {"RAR", 'Q'}}) {
        archiver().path_mode = path_recurse;
        ASSERT_EQ(select_archiver_by_name(b.name, true), 0) << b.name;
        EXPECT_EQ(archiver().current.type_letter, b.type) << b.name;
        bool flat = b.type == 'A' || b.type == 'O';
        EXPECT_EQ(archiver().path_mode, flat ? path_no_dirs : path_recurse) << b.name;
        archiver().path_mode = path_recurse;
        select_archiver_by_name(b.name, false);
        EXPECT_EQ(archiver().path_mode, path_recurse) << b.name;
    }
    EXPECT_EQ(select_archiver_by_name("TXT", false), 1);
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Ctrl-V on every tagged archive: the questions once, each archive
// converted, one size line for the whole batch with the summed balance.
TEST(convert_dialog, ctrl_v_converts_every_tagged_archive_and_sums_the_balance) {
    for (const char* p : {"zip", "unzip", "arj"}) VELM_REQUIRE_PROGRAM(p);
    conversion_env t;
    t.make_sources(false);
    fs::create_directories(t.env.host("arcs"));
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../arcs/one.zip", "alpha.txt"}, t.src), 0);
    ASSERT_EQ(test::run({"zip", "-q", "-X", "-0", "../arcs/two.zip", "alpha.txt", "beta.txt"}, t.src), 0);
    long long before = static_cast<long long>(fs::file_size(t.env.host("arcs/one.zip")) +
                                              fs::file_size(t.env.host("arcs/two.zip")));
    config_record rec = default_config();
    rec.velm_ver = config_version;
    t.env.write_config(rec);
    t.env.put_help_file();
    dos_map_drive('U' - 'A', "/usr/bin");
    dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
    dos_putenv("PATH=C:\\;E:\\;U:\\");

    std::string erase, size_line;
    t.env.steps({{{key_ctrl_space, key_ctrl_v, key_down, key_down, key_enter, 'N'}, [&] { erase = whole_screen(); }},
                 {{'N', 'N'}, [&] { size_line = whole_screen(); }},
                 {{key_enter}, [] {}}});
    t.env.run({"C:\\ARCS\\*.*"});

    EXPECT_NE(erase.find("Delete original archive file(s) after conversion?"), std::string::npos) << erase;
    long long after = 0;
    int made = 0;
    for (auto& e : fs::directory_iterator(t.env.host("arcs")))
        if (lower(e.path().extension().string()) == ".arj") {
            ++made;
            after += static_cast<long long>(fs::file_size(e.path()));
        }
    EXPECT_EQ(made, 2) << size_line;
    EXPECT_TRUE(fs::exists(t.env.host("arcs/one.zip")));
    EXPECT_TRUE(fs::exists(t.env.host("arcs/two.zip")));
    long long diff = after - before;
    std::string want = "New file(s) are " + std::to_string(diff < 0 ? -diff : diff) +
                       (diff > 0 ? " bytes larger" : " bytes smaller");
    EXPECT_NE(size_line.find(want), std::string::npos) << want << "\n" << size_line;
}

}  // namespace
}  // namespace velm
