#include <gtest/gtest.h>

#include <filesystem>

#include "archivewin/archive_window.h"
#include "catalogue/catalogue.h"
#include "tests/support/host_archivers.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "config/config.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

// A ZIP made by the real zip: two members at the top and one in a directory,
// with known stamps and sizes.
void make_zip(velm_env& env) {
    fs::create_directory(env.host("src"));
    fs::create_directory(env.host("src/sub"));
    test::write_file(env.host("src/alpha.txt"), std::string(1000, 'a'));
    test::write_file(env.host("src/beta.c"), "int main(void) { return 0; }\n");
    test::write_file(env.host("src/sub/gamma.doc"), std::string(300, 'g'));
    for (const char* f : {"alpha.txt", "beta.c", "sub/gamma.doc"})
        ASSERT_EQ(test::run({"touch", "-d", "2024-03-05 12:34:56", f}, env.host("src")), 0);
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../test.zip", "alpha.txt", "beta.c", "sub/gamma.doc"}, env.host("src")), 0);
}

const std::string& line_of(const std::vector<std::string>& rows, const std::string& name) {
    for (const auto& r : rows)
        if (r.find(name) != std::string::npos) return r;
    static std::string none;
    return none;
}

TEST(ArchiveWindow, ShowsARealZipAsTheLayoutSays) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_zip(env);
    env.write_config();
    env.put_help_file();
    std::vector<std::string> rows;
    int hl_attr = 0, other_attr = 0;
    env.steps({{{}, [&] {
                    for (int r = 0; r < 25; ++r) rows.push_back(screen_row(r));
                    hl_attr = test::attr_at(4, 5);
                    other_attr = test::attr_at(5, 5);
                }}});
    env.run({"TEST.ZIP"});
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[0].substr(0, 40), " VELM 10.6--The Archive Attendant--" + rows[0].substr(35, 5));
    EXPECT_EQ(rows[1].substr(0, 15), "\xD5[C:\\TEST.ZIP]\xCD");
    EXPECT_NE(rows[1].find("[TO:C:\\]"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[2].substr(1, 60), "\xFB NAME             SIZE     DATE  TIME   LENGTH  METHOD PATH");
    EXPECT_EQ(rows[2].substr(8, 8), "        ");  // no position until the first move
    EXPECT_EQ(rows[3].substr(68, 11), "[ZIP      ]");
    EXPECT_EQ(rows[3].substr(1, 10), "----------");

    // File order, as the central directory lists them.
    EXPECT_EQ(rows[4].substr(1, 14), "  alpha    txt");
    EXPECT_EQ(rows[5].substr(1, 14), "  beta     c  ");
    EXPECT_EQ(rows[6].substr(1, 14), "  gamma    doc");
    const std::string& alpha = rows[4];
    EXPECT_EQ(alpha.substr(25, 14), "03/05/24 12:34");
    EXPECT_EQ(alpha.substr(40, 8), "    1000");
    EXPECT_EQ(alpha.substr(50, 6), "DEFL-n");
    EXPECT_EQ(line_of(rows, "gamma").substr(57, 4), "sub/");
    EXPECT_EQ(rows[5].substr(50, 6), "STORED");  // too small to deflate
    EXPECT_NE(hl_attr, other_attr);  // the highlight bar is on the first member
    EXPECT_EQ(hl_attr, int{config().high});
    EXPECT_EQ(rows[24].substr(2, 14), "Pgup-dnHomeEnd");
}

// The highlight bar is the only mark: no cursor shows from the first draw on,
// except for a screen reader, which follows the cursor to the bar.
TEST(ArchiveWindow, NoCursorUnlessSpeechFriendly) {
    VELM_REQUIRE_PROGRAM("zip");
    for (char sfi : {'N', 'Y'}) {
        SCOPED_TRACE(sfi);
        velm_env env;
        make_zip(env);
        config_record rec = default_config();
        rec.velm_ver = config_version;
        rec.sfi = sfi;
        env.write_config(rec);
        env.put_help_file();
        bool shown = true;
        int row = -1, col = -1;
        env.steps({{{}, [&] { shown = video_cursor(&row, &col); }}});
        env.run({"TEST.ZIP"});
        EXPECT_EQ(shown, sfi == 'Y');
        if (sfi == 'Y') EXPECT_EQ(row, 4);
    }
}

TEST(ArchiveWindow, TagsSortsAndTotals) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_zip(env);
    env.write_config();
    env.put_help_file();
    std::vector<std::string> after_tag, after_sort, totals;
    env.steps({
        {{' ', ' '}, [&] { for (int r = 4; r < 7; ++r) after_tag.push_back(screen_row(r)); }},
        {{key_alt_t}, [&] { totals.push_back(screen_row(24)); }},
        {{key_f9, 'S'}, [&] { for (int r = 4; r < 7; ++r) after_sort.push_back(screen_row(r)); }},
    });
    env.run({"TEST.ZIP"});
    ASSERT_EQ(after_tag.size(), 3u);
    EXPECT_EQ(after_tag[0][1], '\xFB');
    EXPECT_EQ(after_tag[1][1], '\xFB');
    EXPECT_EQ(after_tag[2][1], ' ');
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].substr(1, 15), "[#TAGGED=    2 ");
    // ZIP size: packed sums + 76 per member + twice the name lengths + 22.
    tag_totals t = compute_tag_totals();
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.zip_estimate, t.packed + 2 * 76 + 2 * (9 + 6) + 22);
    ASSERT_EQ(after_sort.size(), 3u);
    // Packed size, ascending by the default direction; the tags stay.
    EXPECT_EQ(after_sort[0].substr(1, 7), "  gamma");
    EXPECT_EQ(after_sort[1].substr(1, 7), "\xFB alpha");
    EXPECT_EQ(after_sort[2].substr(1, 6), "\xFB beta");
}

TEST(ArchiveWindow, StatWindowAndSpeedSearch) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_zip(env);
    env.write_config();
    env.put_help_file();
    std::vector<std::string> stat;
    std::string found_row;
    env.steps({
        {{'I'}, [&] { for (int r = 0; r < 10; ++r) stat.push_back(screen_row(r)); }},
        {{key_esc, key_alt_s, 'G', '*', key_enter}, [&] { found_row = screen_row(4); }},
    });
    env.run({"TEST.ZIP"});
    ASSERT_EQ(stat.size(), 10u);
    EXPECT_NE(stat[0].find("STAT WINDOW"), std::string::npos) << stat[0];
    EXPECT_EQ(stat[1].substr(9, 36), "Statistics for COMPR file C:\\TEST.ZI");
    EXPECT_EQ(stat[3].substr(9, 30), "Number of files COMPRESSED = 3");
    EXPECT_EQ(stat[4].substr(9, 37), "Number of unique directory names = 1 ");
    EXPECT_NE(found_row.find("gamma"), std::string::npos) << found_row;
}

TEST(ArchiveWindow, UnreadableFileEndsWithCodeOne) {
    velm_env env;
    test::write_file(env.host("junk.zip"), "this is no archive at all");
    env.write_config();
    env.put_help_file();
    int code = env.run({"JUNK.ZIP"});
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// An archive inside an archive opens in the window and Esc comes back out,
// deleting the extracted copy when it did not change.
TEST(ArchiveWindow, EntersAndLeavesANestedArchive) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    VELM_REQUIRE_PROGRAM("arj");
    velm_env env;
    test::write_file(env.host("inner.txt"), "inside\n");
    ASSERT_EQ(test::run({"arj", "a", "-2d", "-y", "inner.arj", "inner.txt"}, env.dir().path()), 0);
    ASSERT_EQ(test::run({"zip", "-q", "-X", "outer.zip", "inner.arj"}, env.dir().path()), 0);
    fs::remove(env.host("inner.arj"));
    config_record rec = default_config();
    rec.velm_ver = config_version;
    test::use_host_archivers(rec);
    env.write_config(rec);
    env.put_help_file();
    // The host's archivers, reachable on a drive of their own along the DOS PATH.
    dos_map_drive('U' - 'A', test::host_tools_dir());
    dos_putenv("PATH=C:\\;U:\\");
    std::vector<std::string> inner, outer;
    bool extracted_during = false;
    env.steps({{{key_enter}, [&] {
                    for (int r = 0; r < 5; ++r) inner.push_back(screen_row(r));
                    extracted_during = fs::exists(env.host("Z#/inner.arj"));
                }},
               {{key_esc}, [&] { for (int r = 0; r < 5; ++r) outer.push_back(screen_row(r)); }}});
    env.run({"OUTER.ZIP"});
    ASSERT_EQ(inner.size(), 5u) << env.out();
    EXPECT_TRUE(extracted_during);
    EXPECT_EQ(inner[1].substr(2, 3), "[1]") << inner[1];
    EXPECT_EQ(inner[3].substr(68, 11), "[ARJ      ]");
    EXPECT_NE(inner[4].find("inner"), std::string::npos) << inner[4];
    ASSERT_EQ(outer.size(), 5u);
    EXPECT_NE(outer[1].find("OUTER.ZIP]"), std::string::npos) << outer[1];
    EXPECT_FALSE(fs::exists(env.host("Z#/inner.arj")));
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Every sort key in both directions over a small catalogue filled by hand.
TEST(ArchiveWindow, SortsEachKeyBothWays) {
    velm_env env;
    catalogue_reset();
    ASSERT_GT(catalogue_allocate(60, 10), 0);
    catalogue().type = 'z';
    struct m_ {
        const char* name;
        const char* dir;
        std::uint32_t packed, size;
        std::uint16_t date, time;
        bool tagged;
    };
    const m_ members[] = {
        {"B.TXT", "", 300, 900, 0x3000, 0x0100, false},
        {"A.DOC", "X\\", 100, 500, 0x3000, 0x0200, true},
        {"C.ASM", "", 200, 700, 0x2F00, 0x0900, false},
    };
    dir_table_lookup({}, dir_reset_only);
    for (int i = 0; i < 3; ++i) {
        member_record& m = member_at(i);
        m = member_record{};
        copy_field(m.name, members[i].name);
        m.dir = members[i].dir[0] ? dir_table_lookup(members[i].dir, 0) : 0;
        m.packed_size = members[i].packed;
        m.size = members[i].size;
        m.date = members[i].date;
        m.time = members[i].time;
        m.tag = members[i].tagged ? tag_on : 0;
    }
    catalogue().last = 2;
    struct case_ {
        char key, dir;
        const char* order;  // first letters of the names, in list order
    };
    const case_ cases[] = {
        {'N', 'A', "ABC"}, {'N', 'D', "CBA"}, {'E', 'A', "CAB"}, {'E', 'D', "BAC"},
        {'D', 'A', "CBA"}, {'D', 'D', "ABC"}, {'S', 'A', "ACB"}, {'S', 'D', "BCA"},
        {'P', 'A', "BCA"}, {'P', 'D', "ACB"}, {'T', 'A', "ABC"}, {'T', 'D', "ABC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + c.dir);
        archive_window().sort_key = c.key;
        archive_window().sort_dir = c.dir;
        sort_catalogue();
        std::string order;
        for (int i = 0; i < 3; ++i) order += member_at(i).name[0];
        // The tag sort is always descending: tagged first, then the larger.
        EXPECT_EQ(order, c.order);
    }
}

// The extension sort: the extension padded with blanks, then the name part;
// members with equal keys keep their order, except that UC2 members then go
// by version (held in the packed size).
TEST(ArchiveWindow, ExtensionSortKeysAndTies) {
    velm_env env;
    catalogue_reset();
    ASSERT_GT(catalogue_allocate(60, 10), 0);
    const struct {
        const char* name;
        std::uint32_t packed;
    } members[] = {{"README", 1}, {"Z.C", 2}, {"A.C", 50}, {"B.", 3}, {"X.ABC", 4}, {"Y.AB", 5}, {"A.C", 10}};
    const struct {
        char type, dir;
        const char* order;  // name:packed in list order
    } cases[] = {
        {'z', 'A', "B.:3 README:1 Y.AB:5 X.ABC:4 A.C:50 A.C:10 Z.C:2"},
        {'z', 'D', "Z.C:2 A.C:50 A.C:10 X.ABC:4 Y.AB:5 README:1 B.:3"},
        {'u', 'A', "B.:3 README:1 Y.AB:5 X.ABC:4 A.C:10 A.C:50 Z.C:2"},
        {'u', 'D', "Z.C:2 A.C:50 A.C:10 X.ABC:4 Y.AB:5 README:1 B.:3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + c.dir);
        for (int i = 0; i < 7; ++i) {
            member_record& m = member_at(i);
            m = member_record{};
            copy_field(m.name, members[i].name);
            m.packed_size = members[i].packed;
        }
        catalogue().last = 6;
        catalogue().type = c.type;
        archive_window().sort_key = 'E';
        archive_window().sort_dir = c.dir;
        sort_catalogue();
        std::string order;
        for (int i = 0; i < 7; ++i)
            order += std::string(i ? " " : "") + member_at(i).name + ":" + std::to_string(member_at(i).packed_size);
        EXPECT_EQ(order, c.order);
    }
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// The member line's columns for the cases the formats differ in.
TEST(ArchiveWindow, MemberLineColumns) {
    velm_env env;
    catalogue_reset();
    ASSERT_GT(catalogue_allocate(60, 10), 0);
    member_record m{};
    copy_field(m.name, "README.TXT");
    m.packed_size = 3;
    m.size = 1234;
    m.date = static_cast<std::uint16_t>(((1995 - 1980) << 9) | (6 << 5) | 7);
    m.time = static_cast<std::uint16_t>((8 << 11) | (9 << 5) | 5);
    m.method = 8;
    m.flags = 0x0002 | mf_encrypted;  // deflate level bits 1-2 = 2
    char line[107];
    build_member_line(m, 'z', line, sizeof line);
    std::string zip(line);
    EXPECT_EQ(zip.substr(0, 15), "  README   TXT ");
    EXPECT_EQ(zip.substr(15, 8), "       3");
    EXPECT_EQ(zip.substr(24, 14), "06/07/95 08:09");
    EXPECT_EQ(zip.substr(39, 8), "    1234");
    EXPECT_EQ(zip.substr(47, 8), " #DEFL-x");
    m.flags = mf_volume;
    m.method = 1;
    m.tag = tag_on;
    build_member_line(m, 'u', line, sizeof line);
    std::string uc2(line);
    EXPECT_EQ(uc2.substr(0, 15), "\xFB README   TXTv");
    EXPECT_EQ(uc2.substr(15, 8), "3       ");  // the member version, left-justified
    EXPECT_EQ(uc2.substr(49, 7), "OS/2-E ");  // cut to the six columns of the field
    m.packed_size = 0;
    build_member_line(m, 'u', line, sizeof line);
    EXPECT_EQ(std::string(line).substr(15, 8), "        ");

    // Sizes beyond the record's 32 bits (ZIP64) are marked, not shown wrong,
    // and the columns behind them stay in place.
    m.packed_size = m.size = 0xFFFFFFFFu;
    m.method = 8;
    m.flags = mf_size_capped | mf_packed_capped;
    build_member_line(m, 'z', line, sizeof line);
    std::string big(line);
    EXPECT_EQ(big.substr(15, 8), "   >4 GB");
    EXPECT_EQ(big.substr(24, 14), "06/07/95 08:09");
    EXPECT_EQ(big.substr(39, 8), "   >4 GB");
    EXPECT_EQ(big.substr(47, 8), "  DEFL-n");
    m.flags = mf_size_capped;
    m.packed_size = 77;
    build_member_line(m, 'z', line, sizeof line);
    EXPECT_EQ(std::string(line).substr(15, 8), "      77");
    EXPECT_EQ(std::string(line).substr(39, 8), "   >4 GB");
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Every real-world archive of the corpus opens in the window (or is refused
// with a code) without harm: the readers and the window under the sanitizers.
TEST(ArchiveWindow, OpensEveryCorpusArchive) {
    fs::path dir = test::corpus_file("SOURCES.tsv").parent_path();
    if (dir.empty()) GTEST_SKIP() << "corpus not present";
    int opened = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".tsv" || ext == ".md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        velm_env env;
        std::string name = "a" + ext.substr(0, 4);
        fs::copy_file(entry.path(), env.host(name));
        env.write_config();
        env.put_help_file();
        std::string label;
        env.steps({{{}, [&] { label = screen_row(3).substr(68, 11); }}});
        int code = env.run({name});
        EXPECT_TRUE(code == 0 || code == 1) << code;
        if (code == 0 && !label.empty()) ++opened;
    }
    EXPECT_GT(opened, 20);
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

}  // namespace
}  // namespace velm

namespace velm {
namespace {

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// A ZIP with more members than the capacity: the box says how many of how
// many were read (the count from the end record), the window lists those.
TEST(ArchiveWindow, CapacityBoxNamesTheMembersReadOfTheArchivesCount) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    fs::create_directory(env.host("src"));
    std::vector<std::string> args{"zip", "-q", "-X", "../many.zip"};
    for (int i = 0; i < 60; ++i) {
        std::string n = "m" + std::to_string(i) + ".txt";
        test::write_file(env.host("src/" + n), "x");
        args.push_back(n);
    }
    ASSERT_EQ(test::run(args, env.host("src")), 0);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    rec.f_per_arc = 50;
    env.write_config(rec);
    env.put_help_file();
    std::vector<std::string> box;
    int read = -1;
    env.steps({{{}, [&] {
                    for (int r = 0; r < 4; ++r) box.push_back(screen_row(r));
                    read = member_count();
                }}});
    env.run({"MANY.ZIP"});
    ASSERT_EQ(box.size(), 4u);
    EXPECT_NE(box[1].find("Compressed filename area full."), std::string::npos) << box[1];
    ASSERT_GT(read, 40);
    EXPECT_NE(box[2].find("Could not read all filenames: " + std::to_string(read) + " of 60 members read."),
              std::string::npos)
        << box[2];
}

}  // namespace
}  // namespace velm
