// Type detection: signatures at offset 0, self-extractor stubs at their table
// offsets, the ARC/PAK rules, and the RAR marker search.
#include <gtest/gtest.h>

#include "tests/catalogue/cat_test_util.h"
#include "tests/support/test_support.h"

namespace velm::test {
namespace {

struct detected {
    int code;
    std::int32_t start;
    std::string label;
    int index;
};

detected detect_bytes(const std::string& data, const char* name = "FILE.BIN") {
    temp_dir t;
    write_file(t / name, data);
    fresh_catalogue();
    int code = detect_archive_type((t / name).string().c_str());
    auto& c = catalogue();
    return {code, c.start_offset, std::string(c.sfx_label.view()), c.sfx_index};
}

// A file of `size` filler bytes with `what` placed at `at`.
std::string placed(std::size_t size, std::size_t at, std::string_view what, char filler = 'M') {
    std::string s(size, filler);
    s.replace(at, what.size(), what);
    return s;
}

const std::string zip_sig("PK\x03\x04", 4);
const std::string arc_head("\x1A\x08", 2);

TEST(detect, signatures_at_offset_zero) {
    struct c { std::string head; int code; } cases[] = {
        {"Rar!\x1A\x07", 'q'},
        {"KWAJ\x88\xF0\x27\xD1", 'w'},
        {"SZDD\x88\xF0\x27\x33", 'w'},
        {"\x91\x33HF", 'h'},
        {"UC2\x1A", 'u'},
        {"HLSQZ", 's'},
        {std::string("\x20\x00-lh5-", 7), 'l'},
        {zip_sig, 'z'},
        {std::string("PK\x07\x08", 4), 'x'},
        {arc_head, 'a'},
        {"ZOO 2.10", 'o'},
        {"UC2x", detect_unknown},
        {"\x1A\x10", detect_unknown},  // 1A with a type above 15 also stops the ZOO test
    };
    for (const auto& k : cases) {
        detected d = detect_bytes(placed(100, 0, k.head, '\0'));
        EXPECT_EQ(d.code, k.code) << k.head;
        EXPECT_EQ(d.start, 0);
        EXPECT_EQ(d.label, "");
    }
    EXPECT_TRUE((detect_bytes(placed(100, 0, "PK\x07\x08", '\0')), catalogue().spanned));
    // Fewer than 41 bytes: no window, nothing recognised.
    EXPECT_EQ(detect_bytes(zip_sig + "short").code, detect_unknown);
    fresh_catalogue();
    EXPECT_EQ(detect_archive_type("/nonexistent/X.ZIP"), detect_cannot_open);
}

TEST(detect, arc_and_pak_rules) {
    std::string arc = placed(100, 0, arc_head);
    EXPECT_EQ(detect_bytes(arc, "X.ARC").code, 'a');
    EXPECT_EQ(detect_bytes(arc, "X.PAK").code, 'k');
    EXPECT_EQ(detect_bytes(placed(100, 0, zip_sig), "x.pak").code, 'k');  // by name alone
    fresh_catalogue();
    EXPECT_EQ(detect_archive_type("/nonexistent/X.PAK"), 'k');  // not even opened
    EXPECT_EQ(detect_bytes(arc + "\xFE" + std::string(1, '\0'), "X.ARC").code, 'k');  // PAK end mark
    // "$L" at head bytes 5 and 6 skips the ARC and ZOO tests.
    EXPECT_EQ(detect_bytes(placed(100, 5, "$L", '\x1A').replace(1, 1, "\x05")).code, detect_unknown);
    // A PKLITE program is never an ARC self-extractor...
    std::string prog = placed(9000, 0, "MZ");
    prog.replace(30, 11, "PKLITE Copr");
    prog.replace(7716, 2, arc_head);
    EXPECT_EQ(detect_bytes(prog).code, detect_unknown);
    // ...while the same bytes in another program are.
    prog.replace(30, 11, "someone    ");
    detected d = detect_bytes(prog);
    EXPECT_EQ(d.code, 'a');
    EXPECT_EQ(d.start, 7716);
    EXPECT_EQ(d.label, "[ARC6     ]");
    EXPECT_EQ(d.index, 22);
}

TEST(detect, stub_table_offsets) {
    struct c { std::size_t at; std::string what; int code; const char* label; };
    const c cases[] = {
        {1636, std::string("\x20\x00-lh5-", 7), 'l', "[LHA211-S ]"},
        {6744, arc_head, 'k', nullptr},  // PAK needs the FE 00 tail: see below
        {13474, "HLSQZ", 's', "[SQZ1082s ]"},
        {15348, zip_sig, 'z', "[ZIP204g  ]"},
        {22785, zip_sig, 'z', "[ZIP204e  ]"},
        {9882, zip_sig, 'z', "[WINZIP   ]"},
        {37216, zip_sig, 'z', "[DYNAZIP  ]"},
    };
    for (const auto& k : cases) {
        std::string f = placed(k.at + 200, k.at, k.what);
        if (k.label == nullptr) f.replace(f.size() - 2, 2, std::string("\xFE\x00", 2));
        detected d = detect_bytes(f);
        EXPECT_EQ(d.code, k.code) << k.at;
        EXPECT_EQ(d.start, static_cast<std::int32_t>(k.at));
        if (k.label) EXPECT_EQ(d.label, k.label);
        else EXPECT_EQ(d.label, "[PAK16    ]");
    }
    // The table is walked in its own order: 15348 comes before 9882.
    std::string both = placed(16000, 9882, zip_sig);
    both.replace(15348, 4, zip_sig);
    EXPECT_EQ(detect_bytes(both).start, 15348);
    // A ZIP behind a stub of unknown length is not found; a letter that does
    // not belong to the entry does not count either (a ZIP at an LZH offset).
    EXPECT_EQ(detect_bytes(placed(6000, 5000, zip_sig)).code, detect_unknown);
    EXPECT_EQ(detect_bytes(placed(2000, 1636, zip_sig)).code, detect_unknown);
    // Signatures of offset 0 only are not looked for behind stubs.
    EXPECT_EQ(detect_bytes(placed(16000, 15348, "\x91\x33HF")).code, detect_unknown);
}

TEST(detect, rar_marker_within_ten_thousand_bytes) {
    const std::string marker("Rar!\x1A\x07\x00", 7);
    detected d = detect_bytes(placed(12000, 9999, marker));
    EXPECT_EQ(d.code, 'q');
    EXPECT_EQ(d.start, 9999);
    EXPECT_EQ(d.label, "[RAR      ]");
    EXPECT_EQ(detect_bytes(placed(12000, 10000, marker)).code, detect_unknown);
    EXPECT_EQ(detect_bytes(placed(60, 3, marker)).code, 'q');  // short file: its last bytes still count
}

TEST(read_catalogue, codes_before_the_reader) {
    temp_dir t;
    write_file(t / "A.ZIP", build_zip({zentry{}}));
    fresh_catalogue();
    catalogue().hooks.archiver_configured = [](char letter) { return letter != 'Z'; };
    EXPECT_EQ(read_catalogue((t / "A.ZIP").string().c_str()), rd_no_program);
    catalogue().hooks.archiver_configured = nullptr;
    write_file(t / "NOT.TXT", std::string(100, 't'));
    EXPECT_EQ(read_catalogue((t / "NOT.TXT").string().c_str()), rd_no_structure);
    EXPECT_EQ(read_catalogue((t / "MISSING.ZIP").string().c_str()), rd_bad_header);
    // A ZIP named .PAK goes to the ARC reader, which refuses it.
    write_file(t / "Z.PAK", build_zip({zentry{}}));
    EXPECT_EQ(read_catalogue((t / "Z.PAK").string().c_str()), rd_bad_header);
}

}  // namespace
}  // namespace velm::test

namespace velm::test {
namespace {

// Self-extractors made on this host: Info-ZIP's unzipsfx with the ZIP
// behind it (zip -A made its offsets absolute), and arj's Linux modules,
// the full one (-je) putting its archive beyond the reach of the header
// search from the start. Each is typed as the archive it holds and read.
TEST(detect, linux_self_extractors_of_the_host_tools) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzipsfx");
    VELM_REQUIRE_PROGRAM("arj");
    temp_dir t;
    write_file(t / "a.txt", "alpha\n");
    write_file(t / "b.txt", "beta beta\n");
    ASSERT_EQ(run({"zip", "-q", "-X", "x.zip", "a.txt", "b.txt"}, t.path()), 0);
    write_file(t / "zipsfx", read_file("/usr/bin/unzipsfx") + read_file(t / "x.zip"));
    ASSERT_EQ(run({"zip", "-q", "-A", "zipsfx"}, t.path()), 0);
    ASSERT_EQ(run({"arj", "a", "-y", "-je", "full", "a.txt", "b.txt"}, t.path()), 0);
    ASSERT_EQ(run({"arj", "a", "-y", "-je1", "small", "a.txt", "b.txt"}, t.path()), 0);
    struct row {
        const char* file;
        int code;
        const char* label;
    } rows[] = {
        {"zipsfx", 'z', "[ZIP-ELF  ]"},
        {"full", 'r', "[ARJ      ]"},
        {"small", 'r', "[ARJ      ]"},
    };
    const std::size_t stub = read_file("/usr/bin/unzipsfx").size();
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        fresh_catalogue();
        std::string path = (t / r.file).string();
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(detect_archive_type(path.c_str()), r.code);
        EXPECT_EQ(std::string(catalogue().sfx_label.view()), r.label);
        EXPECT_NE(catalogue().sfx_index, 0);
        EXPECT_GT(catalogue().start_offset, 0);
        if (r.code == 'z') {
            EXPECT_EQ(catalogue().start_offset, static_cast<std::int32_t>(stub));
        }
        listing l = read_path(path);
        ASSERT_EQ(l.result, rd_ok);
        ASSERT_EQ(l.members.size(), 2u);
        EXPECT_EQ(l.members[0].name, "a.txt");
        EXPECT_EQ(l.members[1].name, "b.txt");
    }
    // A program with no archive behind it stays what it is.
    fresh_catalogue();
    std::string plain = "/usr/bin/unzipsfx";
    EXPECT_EQ(detect_archive_type(plain.c_str()), detect_unknown);
}

}  // namespace
}  // namespace velm::test
