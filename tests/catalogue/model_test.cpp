// The catalogue model: member array, directory-name table, tags, method names.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory.h"
#include "config/config.h"
#include "tests/catalogue/cat_test_util.h"
#include "tests/support/test_support.h"

namespace velm::test {
namespace {

TEST(catalogue_model, allocation_gives_way_to_memory) {
    catalogue_reset();
    memory_reset();
    EXPECT_EQ(catalogue_allocate(200, 5), 200);
    EXPECT_EQ(catalogue().npaths, 10);  // raised to the minimum
    std::uint16_t before = mem_largest_free();
    catalogue_reset();  // gives its blocks back
    EXPECT_GT(mem_largest_free(), before);

    // More than conventional memory holds: lowered to what fits with the
    // reserve left free for later work (the viewer's buffer).
    int c = catalogue_allocate(30000, 10);
    EXPECT_LT(c, 30000);
    EXPECT_GT(c, 10000);
    const unsigned left = static_cast<unsigned>(mem_largest_free()) * 16;
    EXPECT_GE(left, catalogue_reserve_bytes);
    EXPECT_LT(left, catalogue_reserve_bytes + 34u + 16);  // no further record would fit beside the reserve
    member_at(c + 1).size = 7;  // the two spare records are there
    // A table made again where an old one was starts empty, whole pages too.
    for (int i = 0; i < c + 2; i += 97) std::memset(&member_at(i), 0x5A, sizeof(member_record));
    catalogue_reset();
    ASSERT_EQ(catalogue_allocate(30000, 10), c);
    for (int i = 0; i < c + 2; i += 97) {
        std::uint32_t size = member_at(i).size;
        EXPECT_EQ(size, 0u) << i;
    }
    std::uint32_t spare = member_at(c + 1).size;
    EXPECT_EQ(spare, 0u);

    // From the configuration record; a lowered capacity goes back into it.
    catalogue_reset();
    config_reset();
    config().f_per_arc = 30000;
    config().npaths = 3;
    int from_cfg = catalogue_allocate_from_config();
    int stored = config().f_per_arc;
    EXPECT_EQ(stored, from_cfg);
    EXPECT_LT(from_cfg, 30000);
    EXPECT_EQ(catalogue().npaths, 10);
    config_reset();

    // Not even 50 members fit: nothing.
    catalogue_reset();
    std::uint16_t seg = 0;
    ASSERT_EQ(mem_allocate(static_cast<std::uint16_t>(mem_largest_free() - 100), &seg), 0);
    EXPECT_EQ(catalogue_allocate(200, 10), 0);
    catalogue_reset();
    memory_reset();
}

TEST(catalogue_model, directory_table_shortening_and_overflow) {
    fresh_catalogue(200, 10);
    std::string path60 = std::string(30, 'a') + std::string(30, 'b');
    std::uint32_t e = dir_table_lookup(path60, 1);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(dir_text(e), ".." + path60.substr(12));
    EXPECT_EQ(dir_table_lookup(path60, 0), e);  // same entry again
    for (int i = 1; i < 10; ++i) EXPECT_NE(dir_table_lookup("D" + std::to_string(i) + "\\", 0), 0u);
    EXPECT_EQ(dir_table_lookup("ELEVEN\\", 0), 0u);
    EXPECT_NE(dir_table_lookup("D3\\", 0), 0u);
    EXPECT_EQ(dir_table_lookup("X", dir_reset_only), 0u);
    EXPECT_EQ(dir_text(dir_table_lookup("FIRST\\", 0)), "FIRST\\");

    // A reader meeting the eleventh directory stops with code 4.
    std::vector<zentry> zs(11);
    for (int i = 0; i < 11; ++i) zs[i].name = "D" + std::to_string(i) + "/F";
    temp_dir t;
    write_file(t / "D.ZIP", build_zip(zs));
    fresh_catalogue(200, 10);
    EXPECT_EQ(read_catalogue((t / "D.ZIP").string().c_str()), rd_dir_full);
}

TEST(catalogue_model, tags_survive_a_reread_by_position) {
    std::vector<zentry> zs(4);
    for (int i = 0; i < 4; ++i) zs[i].name = "F" + std::to_string(i), zs[i].data = std::string(10 * (i + 1), 'x');
    temp_dir t;
    std::string path = (t / "T.ZIP").string();
    write_file(path, build_zip(zs));
    fresh_catalogue(200);
    ASSERT_EQ(read_catalogue(path.c_str()), rd_ok);
    member_at(1).tag = tag_on;
    member_at(3).tag = tag_on;
    tag_totals tt = compute_tag_totals();
    EXPECT_EQ(tt.count, 2);
    EXPECT_EQ(tt.packed, 60u);
    EXPECT_EQ(tt.size, 60u);
    EXPECT_EQ(tt.zip_estimate, 60u + 2 * 4 + 76 * 2 + 22);

    tags_remember();
    ASSERT_EQ(read_catalogue(path.c_str()), rd_ok);
    tags_restore();
    std::vector<int> tags;
    for (int i = 0; i < member_count(); ++i) tags.push_back(member_at(i).tag);
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 0, 1}));
    // Without remembering, a re-read starts untagged.
    ASSERT_EQ(read_catalogue(path.c_str()), rd_ok);
    EXPECT_EQ(compute_tag_totals().count, 0);
    tag_all();
    EXPECT_EQ(compute_tag_totals().count, 4);
    untag_all();
    EXPECT_EQ(compute_tag_totals().count, 0);
}

TEST(catalogue_model, method_names_and_stub_table) {
    EXPECT_STREQ(method_name('a', 11), "DISTIL");
    EXPECT_EQ(method_name('z', 11), nullptr);
    EXPECT_STREQ(method_name('z', 7), " ");
    EXPECT_STREQ(method_name('z', 12), " ");  // past the table
    EXPECT_STREQ(method_name('l', 67), " ");
    member_record m{};
    m.method = 8;
    m.flags = 2;
    EXPECT_EQ(method_display('z', m).view(), "DEFLAT-x");
    EXPECT_EQ(method_display('r', m).view(), " ");

    // Entries 1..43 then the end mark; every label 11 characters.
    ASSERT_EQ(sfx_stub_count, 45);
    EXPECT_EQ(sfx_stubs[44].offset, 0);
    for (int i = 1; i < 44; ++i) EXPECT_EQ(std::strlen(sfx_stubs[i].label), 11u) << i;
    EXPECT_EQ(sfx_stubs[39].offset, 22785);
    EXPECT_EQ(sfx_stubs[43].offset, 9882);
    EXPECT_EQ(type_letter('x'), 'Z');
    EXPECT_EQ(type_letter('w'), 'W');
}

}  // namespace
}  // namespace velm::test

namespace velm::test {
namespace {

// Every byte value in each place of a name, against the rule written out:
// DOS takes any character above the blank but DEL and its refused set.
TEST(catalogue_model, dos_name_characters_one_by_one) {
    const std::string refused = "\"*+,./:;<=>?[\\]|";
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const char ch = static_cast<char>(c);
        const bool ok = c > ' ' && c != 0x7F && refused.find(ch) == std::string::npos;
        EXPECT_EQ(is_dos_name(std::string("A") + ch + "B.TXT"), ok);
        EXPECT_EQ(is_dos_name(std::string("AB.T") + ch), ok);
        EXPECT_EQ(is_dos_name(std::string(1, ch)), ok);
    }
    // The one dot between name and extension is no refused character.
    EXPECT_TRUE(is_dos_name("README.TXT"));
    EXPECT_FALSE(is_dos_name("READ.ME.TXT"));
    EXPECT_FALSE(is_dos_name("README."));
    EXPECT_FALSE(is_dos_name(".TXT"));
}

// The name rule of every reader at its edges: 12 against 13 characters, 3
// against 4 after the dot, per component of the directory as of the name.
TEST(catalogue_model, dos_name_rule_lengths_and_characters) {
    struct row {
        const char* dir;
        const char* name;
        bool dos;
    };
    const row rows[] = {
        {"", "ABCDEFGH.TXT", true},        // 12, classic 8.3
        {"", "ABCDEFGHIJ.C", true},        // 12, long base, short extension
        {"", "ABCDEFGHIJKL", true},        // 12 without a dot
        {"", "ABCDEFGHIJKLM", false},      // 13 without a dot
        {"", "ABCDEFGHIJK.C", false},      // 13 with a dot
        {"", "READMEFILE.T", true},
        {"", "README.TXT", true},          // 3 after the dot
        {"", "README.TEXT", false},        // 4 after the dot
        {"", "A.B", true},
        {"", "A.", false},
        {"", ".A", false},
        {"", "A.B.C", false},              // a second dot
        {"", "A B", false},
        {"", "A:B", false},
        {"", "A;B", false},
        {"", "A\x7F" "B", false},
        {"TESTEMPTYDIR\\", "", true},      // a 12-character folder entry
        {"TESTEMPTYDIRX\\", "", false},    // 13
        {"ABCDEFGHIJ.C\\SUB\\", "A.TXT", true},
        {"ABC.DEFG\\", "A.TXT", false},    // 4 after the dot in a folder
        {"SUB\\..\\", "A.TXT", false},
        {"SUB\\.\\", "A.TXT", false},
        {"\\SUB\\", "A.TXT", false},
        {"C:\\", "A.TXT", false},
        {"SUB\\\\", "A.TXT", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.dir) + "|" + r.name);
        EXPECT_EQ(is_dos_member_path(r.dir, r.name, '\\'), r.dos);
        if (!*r.dir) {
            EXPECT_EQ(is_dos_name(r.name), r.dos);
        }
    }
}

}  // namespace
}  // namespace velm::test
