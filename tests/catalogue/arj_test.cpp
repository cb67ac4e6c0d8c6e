// ARJ reader against archives made by arj (compared with `arj v`) and
// hand-built headers.
#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>

#include "tests/catalogue/cat_test_util.h"
#include "tests/support/test_support.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// One member as `arj v` shows it; garbled stays a blank unless the listing's G column holds a
// character.
struct arj_entry {
    std::string path, date, time;  // date as YY-MM-DD
    std::uint32_t size = 0, packed = 0;
    char method = 0, garbled = ' ';
};

// `arj v`: a "NNN) path" line, then the line with sizes, stamp and the BPMGS flags.
std::vector<arj_entry> arj_listing(const fs::path& arj, std::string* comment_line = nullptr) {
    std::string out;
    run({"arj", "v", arj.string()}, {}, &out);
    std::vector<arj_entry> v;
    std::istringstream in(out);
    std::string line;
    // Column of the BPMGS heading, taken from the header line. Each entry's method and garbled
    // marks are read at fixed offsets from it.
    std::size_t flags_col = std::string::npos;
    bool in_list = false;
    while (std::getline(in, line)) {
        if (line.find("BPMGS") != std::string::npos) flags_col = line.find("BPMGS");
        // Dash rules open and close the member list, so only lines between the first and the
        // second rule are parsed.
        if (line.rfind("------------", 0) == 0) {
            in_list = !in_list;
            continue;
        }
        if (!in_list) continue;
        // An entry's first line has a digit in column 0 and ')' in column 3, and its path begins
        // at column 5.
        if (line.size() > 5 && line[3] == ')' && std::isdigit(static_cast<unsigned char>(line[0]))) {
            v.emplace_back();
            v.back().path = line.substr(5);
        } else if (!v.empty() && v.back().date.empty() && line.size() > flags_col + 3) {
            std::istringstream f(line);
            std::string rev, os;
            arj_entry& e = v.back();
            f >> rev >> os >> e.size >> e.packed;
            std::string ratio;
            f >> ratio >> e.date >> e.time;
            e.method = line[flags_col + 2];
            e.garbled = line[flags_col + 3];
        }
    }
    (void)comment_line;
    return v;
}

// Sets the file's modification time with touch -d, so the stored stamps are known in advance.
void touch(const fs::path& p, const char* stamp) { run({"touch", "-d", stamp, p.string()}); }

TEST(arj_reader, matches_arj_listing_field_by_field) {
    VELM_REQUIRE_PROGRAM("arj");
    temp_dir t;
    fs::create_directories(t / "src");
    write_file(t / "readme.txt", "hello\n");
    write_file(t / "src/main.c", std::string(6000, 'x') + "int main(){}\n");
    write_file(t / "src/sec.txt", std::string(3000, 's'));
    write_file(t / "cmt.txt", "Archive\r\ncomment\n");
    touch(t / "readme.txt", "1999-12-31 23:59:59");
    touch(t / "src/main.c", "2001-02-03 04:05:07");
    // Three separate adds give three members with different methods: -m0 with the archive comment
    // from cmt.txt, -m4, and -m1 with -g, so the last one is garbled.
    ASSERT_EQ(run({"arj", "a", "-2d", "-y", "-m0", "a.arj", "readme.txt", "-zcmt.txt"}, t.path()), 0);
    ASSERT_EQ(run({"arj", "a", "-2d", "-y", "-m4", "a.arj", "src/main.c"}, t.path()), 0);
    ASSERT_EQ(run({"arj", "a", "-2d", "-y", "-m1", "-gpw", "a.arj", "src/sec.txt"}, t.path()), 0);

    listing l = read_path((t / "a.arj").string());
    ASSERT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.type, 'r');
    // A file that is ARJ from offset 0 still gets the ARJ label, with index 0 rather than the
    // index 1 seen behind a stub.
    EXPECT_EQ(catalogue().sfx_label.view(), "[ARJ      ]");  // plain ARJ, found by the search
    EXPECT_EQ(catalogue().sfx_index, 0);
    auto expected = arj_listing(t / "a.arj");
    ASSERT_EQ(l.members.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        const auto& m = l.members[i];
        SCOPED_TRACE(e.path);
        // arj on this host stores "/" without the path flag; it still
        // separates the directory from the name.
        std::string path = e.path;
        std::replace(path.begin(), path.end(), '/', '\\');
        EXPECT_EQ(m.dir + m.name, path);
        EXPECT_EQ(m.size, e.size);
        EXPECT_EQ(m.packed, e.packed);
        // The reader gives YYYY-MM-DD and arj gives YY-MM-DD, so dropping two characters compares
        // "99-12-31" with "99-12-31".
        EXPECT_EQ(m.date.substr(2), e.date);
        EXPECT_EQ(m.time, e.time);
        // Method '0' must read STORED, and any other digit COMP followed by that digit, e.g. '4'
        // gives COMP4.
        EXPECT_EQ(m.method, std::string(e.method == '0' ? "STORED" : "COMP") + (e.method == '0' ? "" : std::string(1, e.method)));
        // Any character in the G column must map to mf_encrypted, and a blank to no flags.
        EXPECT_EQ(m.flags, e.garbled != ' ' ? mf_encrypted : 0u);
    }
    EXPECT_EQ(l.members[0].time, "23:59:58");  // ARJ truncates odd seconds
    // The CR and the LF of cmt.txt each come back as a space, so "Archive\r\ncomment\n" becomes
    // "Archive  comment ".
    EXPECT_EQ(l.comment, "Archive  comment ");
}

// arj on Unix stores the Unix time in the stamp field unless given -2d (and
// then marks the header as made on DOS); both read as the file's local stamp.
TEST(arj_reader, unix_made_stamps_read_as_local_time) {
    VELM_REQUIRE_PROGRAM("arj");
    struct stamp_case {
        const char* touched;
        const char* date;
        const char* time;
    };
    const stamp_case cases[] = {
        {"2008-10-06 12:34:56", "2008-10-06", "12:34:56"},
        {"1999-12-31 23:59:59", "1999-12-31", "23:59:58"},  // odd seconds truncated
        {"1985-01-02 03:04:06", "1985-01-02", "03:04:06"},
    };
    // Every stamp is tried with and without -2d. The switch goes right after the a command, and
    // the empty entry adds nothing.
    for (const char* dos_switch : {"", "-2d"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.touched) + " " + dos_switch);
            temp_dir t;
            write_file(t / "f.txt", "stamp\n");
            touch(t / "f.txt", c.touched);
            std::vector<std::string> cmd = {"arj", "a", "-y", "a.arj", "f.txt"};
            if (*dos_switch) cmd.insert(cmd.begin() + 2, dos_switch);
            ASSERT_EQ(run(cmd, t.path()), 0);
            listing l = read_path((t / "a.arj").string());
            ASSERT_EQ(l.result, rd_ok);
            ASSERT_EQ(l.members.size(), 1u);
            EXPECT_EQ(l.members[0].date, c.date);
            EXPECT_EQ(l.members[0].time, c.time);
        }
    }
}

// ---- hand-built headers

std::string arj_header(std::uint8_t flags, std::uint8_t method, std::uint8_t file_type, std::uint32_t stamp,
                       std::uint32_t csize, std::uint32_t usize, std::string_view name, std::string_view comment) {
    // The first byte, 30, is the length of the fixed part: eight single bytes, four 32-bit words
    // and three 16-bit words (8+16+6). Name and comment follow it, each ended by a NUL.
    bytes basic;
    basic.u8(30).u8(11).u8(1).u8(0).u8(flags).u8(method).u8(file_type).u8(0).u32(stamp).u32(csize).u32(usize)
        .u32(0).u16(0).u16(0x20).u16(0).str(name).u8(0).str(comment).u8(0);
    bytes h;
    // Each header is the 60 EA mark, the basic header's 16-bit length, the basic header itself,
    // its CRC-32 and a closing zero word. The decoy and damage cases below rely on the reader
    // checking that CRC.
    h.u8(0x60).u8(0xEA).u16(static_cast<unsigned>(basic.size())).str(basic.b).u32(crc32_of(basic.b)).u16(0);
    return h.b;
}
std::string arj_main(std::string_view comment = {}, std::uint8_t flags = 0) {
    // Main header: method 0, file type 2, no stamp and no sizes. Its flags carry archive-wide
    // bits, such as 0x40 in the security case.
    return arj_header(flags, 0, 2, 0, 0, 0, "T.ARJ", comment);
}
std::string arj_member(std::string_view name, std::string_view data, std::uint8_t flags = 0,
                       std::string_view comment = {}, std::uint8_t file_type = 0) {
    // The DOS date word goes in the high half of the stamp and the time word in the low half, here
    // 1995-06-07 08:09:10.
    std::uint32_t stamp = (std::uint32_t{make_date(1995, 6, 7)} << 16) | make_time(8, 9, 10);
    // The packed size is the data length, while the real size is always 99, so a swap of the two
    // fields would show.
    return arj_header(flags, 1, file_type, stamp, static_cast<std::uint32_t>(data.size()), 99, name, comment) +
           std::string(data);
}
// A mark with a zero header length ends the archive.
const std::string arj_end = std::string("\x60\xEA\x00\x00", 4);

listing read_bytes(const std::string& data, const char* name = "T.ARJ") {
    temp_dir t;
    write_file(t / name, data);
    return read_path((t / name).string());
}

TEST(arj_reader, header_fields_flags_and_member_comment) {
    // Flag 0x10 is the path flag, 0x01 marks a garbled member, and file type 4 a volume label.
    std::string a = arj_main() + arj_member("DIR/SUB/ONE.TXT", "1111", 0x10) +
                    arj_member("TWO.TXT", "22", 0, "member\r\nnote") +
                    arj_member("LABEL", "", 0x01, {}, 4) + arj_member("VOL", "", 0, {}, 4) + arj_end;
    listing l = read_bytes(a);
    ASSERT_EQ(l.result, rd_ok);
    ASSERT_EQ(l.members.size(), 4u);
    EXPECT_EQ(l.members[0].dir, "DIR\\SUB\\");  // the path flag turns "/" into "\"
    EXPECT_EQ(l.members[0].name, "ONE.TXT");
    EXPECT_EQ(l.members[0].packed, 4u);
    EXPECT_EQ(l.members[0].size, 99u);
    EXPECT_EQ(l.members[0].date, "1995-06-07");
    EXPECT_EQ(l.members[0].time, "08:09:10");
    EXPECT_EQ(l.members[0].method, "COMP1");
    EXPECT_EQ(l.comment, "member  note");   // no archive comment: the first member comment
    EXPECT_EQ(l.members[2].flags, mf_encrypted);  // garbled and a volume label: only encrypted
    EXPECT_EQ(l.members[3].flags, mf_volume);
    EXPECT_EQ(catalogue().authenticity, 0);

    // Main-header flag 0x40 must give authenticity 3. The archive comment also wins over the
    // member's comment.
    l = read_bytes(arj_main("main", 0x40) + arj_member("A", "", 0, "later") + arj_end);
    EXPECT_EQ(l.comment, "main");
    EXPECT_EQ(catalogue().authenticity, 3);  // security envelope
}

TEST(arj_reader, search_finds_header_behind_stub) {
    std::string arc = arj_main() + arj_member("A.TXT", "aa") + arj_end;
    // A stub holding 60 EA with a plausible size but a wrong CRC: skipped.
    std::string decoy = std::string("\x60\xEA\x10\x00", 4) + std::string(16, 'q') + "CRC!";
    // The archive must be found at 24000 and 24997 bytes into the stub but not at 26000, which
    // pins down how far the search may look.
    struct c { std::size_t at; int type; } cases[] = {{24000, 'r'}, {24997, 'r'}, {26000, detect_unknown}};
    for (const auto& k : cases) {
        std::string stub(k.at, 'M');
        // The decoy sits at offset 100 of every stub, ahead of the real archive.
        stub.replace(100, decoy.size(), decoy);
        temp_dir t;
        write_file(t / "S.EXE", stub + arc);
        // Each case starts from a clean catalogue, so offsets and labels from the previous case
        // cannot carry over.
        fresh_catalogue();
        EXPECT_EQ(detect_archive_type((t / "S.EXE").string().c_str()), k.type) << k.at;
        if (k.type == 'r') {
            EXPECT_EQ(catalogue().start_offset, static_cast<std::int32_t>(k.at));
            EXPECT_EQ(catalogue().sfx_index, 1);
            EXPECT_EQ(catalogue().sfx_label.view(), "[ARJ      ]");
            listing l = read_path((t / "S.EXE").string());
            EXPECT_EQ(l.result, rd_ok);
            EXPECT_EQ(l.members.size(), 1u);
        }
    }
}

TEST(arj_reader, damage_gives_codes) {
    std::string a = arj_main() + arj_member("A.TXT", "aa") + arj_member("B.TXT", "bb") + arj_end;
    std::string bad = a;
    // 4 skips the mark and the length, and 30 skips the fixed part, so +1 flips the '.' of "A.TXT"
    // and breaks that header's CRC.
    bad[arj_main().size() + 4 + 30 + 1] ^= 1;  // a byte of the first member's name: CRC wrong
    EXPECT_EQ(read_bytes(bad).result, rd_bad_header);
    // Dropping 3 bytes leaves one byte of the 4-byte end mark. Both members are still listed, yet
    // the result is rd_bad_header.
    listing l = read_bytes(a.substr(0, a.size() - 3));  // no end header
    EXPECT_EQ(l.result, rd_bad_header);
    EXPECT_EQ(l.members.size(), 2u);
}

}  // namespace
}  // namespace velm::test
