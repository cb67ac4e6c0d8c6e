// LZH reader against archives made by jlha (levels 0, 1 and 2, compared with
// lhasa -v) and hand-built headers.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/catalogue/cat_test_util.h"
#include "tests/support/test_support.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// The fields of one lhasa line that the reader's members are compared with.
struct lha_entry {
    std::string path, method;
    std::uint32_t packed = 0, size = 0;
};

// lhasa -v, read from the right: packed, size, ratio, method, crc, stamp (3), name.
std::vector<lha_entry> lhasa_listing(const fs::path& lzh) {
    // Entry lines sit between the first and second dashed rules; tokens are taken from the right,
    // so the path is the last token, the method the sixth from last, the size the eighth and
    // packed the ninth, and lines with fewer than 9 tokens are skipped.
    std::string out;
    run({"lhasa", "-v", lzh.string()}, {}, &out);
    std::vector<lha_entry> v;
    std::istringstream in(out);
    std::string line;
    int rules = 0;
    while (std::getline(in, line)) {
        if (line.rfind("----------", 0) == 0) {
            ++rules;
            continue;
        }
        if (rules != 1) continue;
        std::istringstream f(line);
        std::vector<std::string> tok;
        for (std::string w; f >> w;) tok.push_back(w);
        if (tok.size() < 9) continue;
        std::size_t n = tok.size();
        lha_entry e;
        e.path = tok[n - 1];
        e.method = tok[n - 6];
        e.size = static_cast<std::uint32_t>(std::stoul(tok[n - 8]));
        e.packed = static_cast<std::uint32_t>(std::stoul(tok[n - 9]));
        v.push_back(e);
    }
    return v;
}

TEST(lzh_reader, matches_lhasa_listing_for_each_level) {
    VELM_REQUIRE_PROGRAM("lha");
    VELM_REQUIRE_PROGRAM("lhasa");
    temp_dir t;
    fs::create_directories(t / "src/util");
    write_file(t / "readme.txt", "hello\n");
    write_file(t / "src/util/main.c", std::string(6000, 'x') + "int main(){}\n");
    // Odd seconds (07, 59) make the two-second DOS truncation visible: the reader must show 06 and
    // 58.
    run({"touch", "-d", "2001-02-03 04:05:07", (t / "readme.txt").string()});
    run({"touch", "-d", "1999-12-31 23:59:59", (t / "src/util/main.c").string()});
    for (const char* level : {"a0", "a1", "a2"}) {
        SCOPED_TRACE(level);
        std::string name = std::string(level) + ".lzh";
        ASSERT_EQ(run({"lha", level, name, "readme.txt", "src/util/main.c"}, t.path()), 0);
        listing l = read_path((t / name).string());
        ASSERT_EQ(l.result, rd_ok);
        EXPECT_EQ(l.type, 'l');
        auto expected = lhasa_listing(t / name);
        ASSERT_EQ(l.members.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& e = expected[i];
            const auto& m = l.members[i];
            std::string path = m.dir + m.name;
            for (char& ch : path)
                if (ch == '\\') ch = '/';
            EXPECT_EQ(path, e.path);
            EXPECT_EQ(m.packed, e.packed);
            EXPECT_EQ(m.size, e.size);
            // "-lh0-" is expected as STORED; any other method keeps its digit, so "-lh5-" becomes
            // "LH5".
            std::string want = e.method == "-lh0-" ? "STORED" : "LH" + e.method.substr(3, 1);
            EXPECT_EQ(m.method, want);
        }
        // Levels 0 and 1 hold DOS stamps (seconds truncated); level 2 a Unix
        // time shown in local time, which for these stamps is the same.
        EXPECT_EQ(l.members[0].date, "2001-02-03");
        EXPECT_EQ(l.members[0].time, "04:05:06");
        EXPECT_EQ(l.members[1].dir, "src\\util\\");
        EXPECT_EQ(l.members[1].date, "1999-12-31");
        EXPECT_EQ(l.members[1].time, "23:59:58");
    }
}

// ---- hand-built headers

std::string lzh_base(std::string_view method, std::uint32_t csize, std::uint32_t usize, std::uint32_t stamp,
                     int level, unsigned size_lo, unsigned size_hi = 0) {
    // Writes the 21 bytes shared by every level: two size bytes, the 5-byte method, packed,
    // original size, stamp, attribute 0x20 and the level byte.
    bytes b;
    b.u8(size_lo).u8(size_hi).str(method).u32(csize).u32(usize).u32(stamp).u8(0x20).u8(static_cast<unsigned>(level));
    return b.b;
}
std::string ext(unsigned type, std::string_view data) {
    bytes b;
    b.u8(type).str(data);
    return b.b;  // followed by the next size, added by the caller
}
// Level 1: ext headers are (type+data); each gets its size in front in the chain.
std::string lzh_level1(std::string_view name, std::string_view data, const std::vector<std::string>& exts) {
    std::string chain;
    std::uint32_t ext_total = 0;
    for (std::size_t i = 0; i < exts.size(); ++i) {
        bytes nx;
        // Each next-size field is the following extension's length plus 2 for that field itself;
        // the last is 0, which ends the chain.
        std::size_t next = i + 1 < exts.size() ? exts[i + 1].size() + 2 : 0;
        nx.u16(static_cast<unsigned>(next));
        chain += exts[i] + nx.b;
        // At level 1 the extensions are counted into the packed size, so "xyz" with extensions of
        // 10 and 3 bytes gives 3 + 12 + 5 = 20.
        ext_total += static_cast<std::uint32_t>(exts[i].size() + 2);
    }
    // DOS date in the high 16 bits and DOS time in the low 16.
    std::uint32_t stamp = (std::uint32_t{make_date(1996, 3, 4)} << 16) | make_time(5, 6, 8);
    bytes b;
    // At level 1 the size byte excludes its first two bytes: 21 + 1 + name + 2 + 1 + 2 − 2 gives
    // 25 + name, so "MAIN.C" gives 31.
    b.str(lzh_base("-lh5-", static_cast<std::uint32_t>(data.size()) + ext_total, 77, stamp, 1,
                   static_cast<unsigned>(25 + name.size())))
        .u8(static_cast<unsigned>(name.size())).str(name).u16(0).u8('M')
        .u16(exts.empty() ? 0 : static_cast<unsigned>(exts[0].size() + 2)).str(chain).str(data);
    return b.b;
}
std::string lzh_level2(std::string_view method, std::string_view data, const std::vector<std::string>& exts,
                       std::uint32_t unix_time) {
    std::string chain;
    for (std::size_t i = 0; i < exts.size(); ++i) {
        bytes nx;
        std::size_t next = i + 1 < exts.size() ? exts[i + 1].size() + 2 : 0;
        nx.u16(static_cast<unsigned>(next));
        chain += exts[i] + nx.b;
    }
    // The level-2 total counts the whole header: 21 shared bytes plus 2, 1 and 2 gives 26, plus
    // the chain; a single ext(1, "A") makes it 30, split into low and high bytes.
    std::size_t total = 26 + chain.size();
    bytes b;
    b.str(lzh_base(method, static_cast<std::uint32_t>(data.size()), 55, unix_time, 2,
                   static_cast<unsigned>(total & 0xFF), static_cast<unsigned>(total >> 8)))
        .u16(0).u8('U').u16(exts.empty() ? 0 : static_cast<unsigned>(exts[0].size() + 2)).str(chain).str(data);
    return b.b;
}

listing read_bytes(const std::string& data) { return read_direct(read_lzh, 'l', data, "T.LZH"); }

TEST(lzh_reader, extended_headers) {
    // Level 1 with a directory header SRC FF UTIL FF; level 2 with name and
    // directory headers and an unknown method.
    std::string a = lzh_level1("MAIN.C", "xyz", {ext(2, "SRC\xFFUTIL\xFF"), ext(0, "\x12\x34")}) +
                    lzh_level2("-lzs-", "qq", {ext(0, "\x00\x00"), ext(1, "DATA.BIN"), ext(2, "D\xFF")}, 0) +
                    std::string(1, '\0');
    // UTC makes the second member's Unix time 0 fall on 1970-01-01, which is then clamped to
    // 1980-01-01.
    setenv("TZ", "UTC", 1);
    tzset();
    listing l = read_bytes(a);
    ASSERT_EQ(l.result, rd_ok);
    ASSERT_EQ(l.members.size(), 2u);
    EXPECT_EQ(l.members[0].dir, "SRC\\UTIL\\");
    EXPECT_EQ(l.members[0].name, "MAIN.C");
    // The 20 passed as packed includes the 17 bytes of extensions; only the 3 data bytes remain.
    EXPECT_EQ(l.members[0].packed, 3u);  // the extended headers are not data
    EXPECT_EQ(l.members[0].date, "1996-03-04");
    EXPECT_EQ(l.members[0].time, "05:06:08");
    EXPECT_EQ(l.members[0].method, "LH5");
    EXPECT_EQ(l.members[1].dir, "D\\");
    EXPECT_EQ(l.members[1].name, "DATA.BIN");
    EXPECT_EQ(l.members[1].method, " ");  // -lzs- lies outside the table
    EXPECT_EQ(l.members[1].date, "1980-01-01");  // 1970 is before any DOS date

    // 2000-01-02 03:04:06 UTC, shown in local time.
    std::string b = lzh_level2("-lh0-", "", {ext(1, "A")}, 946782246) + std::string(1, '\0');
    // EST5 is five hours behind UTC: 2000-01-02 03:04:06 becomes 2000-01-01 22:04:06.
    setenv("TZ", "EST5", 1);
    tzset();
    l = read_bytes(b);
    EXPECT_EQ(l.members[0].date, "2000-01-01");
    EXPECT_EQ(l.members[0].time, "22:04:06");
    // Restores the host zone so that later tests do not see EST5.
    unsetenv("TZ");
    tzset();
}

TEST(lzh_reader, damage_gives_codes) {
    // Offsets refer to the level-1 layout: byte 2 is the method's leading '-', byte 20 the level,
    // and with name "A" bytes 29–30 hold the size after a one-byte extension; setting it to 2
    // announces an extension too short to hold its type byte.
    struct c { std::string data; int result; const char* why; } cases[] = {
        {lzh_level2("-lh5-", "", {ext(0x40, "\x20\x00")}, 0), rd_bad_header, "type-40 header at level 2"},
        {lzh_level1("A", "", {}).replace(2, 1, "x"), rd_bad_header, "method frame"},
        {lzh_level1("A", "", {}).replace(20, 1, "\x03"), rd_bad_header, "level 3"},
        {lzh_level1("A", "", {}).substr(0, 15), rd_bad_header, "short header"},
        {lzh_level1(std::string(255, 'n'), "", {ext(2, std::string(300, 'd') + "\xFF")}),
         rd_bad_header, "path too long"},
        {lzh_level1("A", "", {std::string(1, '\0')}).replace(29, 2, std::string("\x02\x00", 2)), rd_bad_header,
         "extended header too small"},
    };
    // Each failing case reports its reason.
    for (const auto& k : cases) EXPECT_EQ(read_bytes(k.data).result, k.result) << k.why;
}

}  // namespace
}  // namespace velm::test
