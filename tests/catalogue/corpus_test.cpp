// The readers on archives written by real archivers of the time (the shared
// corpus). Member counts agree with 7z and lhasa listings of the same files;
// the level-2 LZH files carry extended headers of type 40h and above, which
// this reader refuses.
#include <gtest/gtest.h>

#include "tests/catalogue/cat_test_util.h"
#include "tests/support/test_support.h"

namespace velm::test {
namespace {

// One row per corpus file: the code detect_archive_type must return (a type letter or
// detect_unknown), the reader's result code, the member count read, and the self-extractor label
// detection leaves in the catalogue, empty for archives found at offset 0.
struct corpus_case {
    const char* file;
    int type;
    int result;
    std::size_t members;
    const char* sfx_label;
};

// Rows that detection cannot type expect rd_no_structure with no members and an empty label; ARJ
// rows expect the "[ARJ      ]" label even for plain .arj files.
const corpus_case cases[] = {
    {"SHRUNK.ZIP", 'z', 0, 2, ""},
    {"imploding-4Kdict-2trees.zip", 'z', 0, 1, ""},
    {"test_read_format_zip_msdos.zip", 'z', 0, 6, ""},
    {"test_read_format_zip_comment_stored_1.zip", 'z', 0, 2, ""},
    {"test_read_format_zip_traditional_encryption_data.zip", 'z', 0, 2, ""},
    {"test_read_format_zip_winzip_aes128.zip", 'z', 0, 1, ""},
    {"test_read_format_zip_sfx.exe", detect_unknown, rd_no_structure, 0, ""},  // stub of no known length
    {"bla.arj", 'r', 0, 2, "[ARJ      ]"},
    {"bla.unix.arj", 'r', 0, 2, "[ARJ      ]"},
    {"cc_long-name.arj", 'r', rd_bad_header, 0, "[ARJ      ]"},  // header above 2169 bytes
    {"cc_test-msdos-l0.lha", 'l', 0, 5, ""},
    {"cc_test-msdos-l2.lha", 'l', rd_bad_header, 0, ""},
    {"lhasa_lharc113_lh1.lzh", 'l', 0, 1, ""},
    {"lhasa_amiga122_lh4.lzh", 'l', 0, 1, ""},
    {"lhasa_explzh723_h1_subdir.lzh", 'l', 0, 3, ""},
    {"lhasa_lh2_222_eas.lzh", 'l', 0, 3, ""},
    {"lhasa_regression_multiple.lzh", 'l', 0, 5, ""},
    {"lhasa_lha213_sfx.exe", 'l', 0, 1, "[LHA211-S ]"},
    {"lhasa_lharc113_sfx.com", 'l', 0, 1, "[LHARC113C]"},
    {"test_read_format_lha_header2.lzh", 'l', rd_bad_header, 0, ""},
    {"booz_sample.zoo", 'o', 0, 1, ""},
    {"test_read_format_rar.rar", 'q', 0, 5, ""},
    {"test_read_format_rar4_encrypted.rar", 'q', 0, 4, ""},
    {"test_read_format_rar_compress_normal.rar", 'q', 0, 6, ""},
    {"test_read_format_rar_subblock.rar", 'q', 0, 1, ""},
    {"testfile.rar3.av.rar", 'q', 0, 1, ""},
    {"rar_sfx_stub4000.exe", 'q', 0, 5, "[RAR      ]"},
    {"rar_sfx_stub12000.exe", detect_unknown, rd_no_structure, 0, ""},  // marker beyond 10,000 bytes
};

// Skipping happens only when the whole corpus folder is absent; a single missing file is a
// failure, and the continue keeps the remaining rows checked.
TEST(corpus, real_archives) {
    if (corpus_dir().empty()) GTEST_SKIP() << "the shared corpus folder is absent";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto path = corpus_file(c.file);
        if (path.empty()) {
            ADD_FAILURE() << "corpus file " << c.file << " is missing from " << corpus_dir();
            continue;
        }
        listing l = read_path(path.string());
        // The catalogue is cleared after reading and before detecting, so the sfx_label compared
        // below is the one detect_archive_type set on its own.
        fresh_catalogue();
        EXPECT_EQ(detect_archive_type(dos_path(path.string()).c_str()), c.type);
        EXPECT_EQ(catalogue().sfx_label.view(), c.sfx_label);
        EXPECT_EQ(l.result, c.result);
        EXPECT_EQ(l.members.size(), c.members);
    }
}

TEST(corpus, fields_of_old_archivers) {
    VELM_REQUIRE_CORPUS(shrunk, "SHRUNK.ZIP");
    listing l = read_path(shrunk.string());
    ASSERT_EQ(l.members.size(), 2u);
    EXPECT_EQ(l.members[0].name, "TEST1.XML");
    EXPECT_EQ(l.members[0].method, "SHRUNK");
    EXPECT_EQ(l.members[0].packed, 66u);
    EXPECT_EQ(l.members[0].size, 76u);
    EXPECT_EQ(l.members[0].date, "2012-02-27");
    EXPECT_EQ(l.members[0].time, "12:54:30");

    VELM_REQUIRE_CORPUS(enc, "test_read_format_rar4_encrypted.rar");
    l = read_path(enc.string());
    ASSERT_EQ(l.members.size(), 4u);
    // Flags are per member: member 1 carries mf_encrypted while member 0 of the same archive has
    // none.
    EXPECT_EQ(l.members[1].flags, mf_encrypted);
    EXPECT_EQ(l.members[1].method, "NORMAL");
    EXPECT_EQ(l.members[0].flags, 0u);

    VELM_REQUIRE_CORPUS(sfx, "rar_sfx_stub4000.exe");
    l = read_path(sfx.string());
    // start_offset equals the stub length that the file name gives, and the directory keeps
    // backslash separators with a trailing one.
    EXPECT_EQ(catalogue().start_offset, 4000);
    EXPECT_EQ(l.members[0].dir, "testdir\\");
    EXPECT_EQ(l.members[0].name, "test.txt");

    VELM_REQUIRE_CORPUS(cmt, "test_read_format_zip_comment_stored_1.zip");
    // The archive comment stored in the ZIP comes back on the listing itself, not on any member.
    EXPECT_EQ(read_path(cmt.string()).comment, "This is a sample file for issue 271.");
}

}  // namespace
}  // namespace velm::test
