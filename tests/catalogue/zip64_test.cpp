// ZIP64 archives: the 64-bit end record and its locator, counts beyond
// 65,535 and offsets and sizes beyond 32 bits, each compared with what
// unzip -l lists for the same file.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/catalogue/cat_test_util.h"
#include "tests/support/test_support.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

struct unzip_line {
    std::uint64_t size = 0;
    std::string date, time, path;
};

// unzip -l: "  Length      Date    Time    Name", a rule, one line per member, a rule.
std::vector<unzip_line> unzip_list(const fs::path& zip) {
    std::string out;
    run({"unzip", "-l", zip.string()}, {}, &out);
    std::vector<unzip_line> v;
    std::istringstream in(out);
    std::string line;
    int rules = 0;
    while (std::getline(in, line)) {
        if (line.rfind("---------", 0) == 0) {
            ++rules;
            continue;
        }
        if (rules != 1) continue;
        std::istringstream f(line);
        unzip_line u;
        f >> u.size >> u.date >> u.time;
        std::getline(f, u.path);
        u.path.erase(0, u.path.find_first_not_of(' '));
        v.push_back(u);
    }
    return v;
}

// What the catalogue holds of member i compared with unzip's line; sizes
// beyond 32 bits must be capped and marked.
void expect_same(const listed& m, const unzip_line& u) {
    SCOPED_TRACE(u.path);
    EXPECT_EQ(m.dir + m.name, u.path);
    EXPECT_EQ(m.date, u.date);
    EXPECT_EQ(m.time.substr(0, 5), u.time);
    if (u.size > 0xFFFFFFFFull) {
        EXPECT_EQ(m.size, 0xFFFFFFFFu);
        EXPECT_NE(m.flags & mf_size_capped, 0u);
    } else {
        EXPECT_EQ(m.size, u.size);
        EXPECT_EQ(m.flags & mf_size_capped, 0u);
    }
}

TEST(zip64_reader, forced_zip64_archive_of_zip_is_read_like_unzip_lists_it) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    temp_dir t;
    fs::create_directories(t / "sub");
    write_file(t / "a.txt", "alpha\n");
    write_file(t / "sub/b.dat", std::string(70000, 'b'));
    // -fz: 64-bit end record, the plain one's offset 0xFFFFFFFF, sizes in
    // ZIP64 extra fields.
    ASSERT_EQ(run({"zip", "-q", "-fz", "-r", "f.zip", "a.txt", "sub"}, t.path()), 0);
    listing l = read_path((t / "f.zip").string());
    ASSERT_EQ(l.result, rd_ok);
    auto expected = unzip_list(t / "f.zip");
    ASSERT_EQ(l.members.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) expect_same(l.members[i], expected[i]);
    EXPECT_EQ(catalogue().declared, static_cast<std::int64_t>(expected.size()));
    EXPECT_FALSE(catalogue().full);
}

TEST(zip64_reader, seventy_thousand_members_read_to_the_capacity_with_the_count_of_the_end_record) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    temp_dir t;
    constexpr int total = 70000;
    fs::create_directories(t / "m");
    {
        std::ofstream names(t / "names.lst");
        for (int i = 0; i < total; ++i) {
            char n[32];
            std::snprintf(n, sizeof n, "m/f%05d.txt", i);
            std::ofstream(t / n) << i;
            names << n << '\n';
        }
    }
    // More than 65,535 entries: zip writes the 64-bit end record.
    ASSERT_EQ(run({"sh", "-c", "zip -q -0 big.zip -@ < names.lst"}, t.path()), 0);
    listing l = read_path((t / "big.zip").string(), 12000);
    ASSERT_EQ(l.result, rd_ok);
    EXPECT_TRUE(catalogue().full);
    EXPECT_EQ(catalogue().declared, total);
    auto expected = unzip_list(t / "big.zip");
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(total));
    ASSERT_GT(l.members.size(), 10000u);
    for (std::size_t i = 0; i < l.members.size(); ++i) expect_same(l.members[i], expected[i]);

    // Read with room for all of them when the mask keeps only a few.
    l = read_path((t / "big.zip").string(), 12000, "F6999?.TXT");
    ASSERT_EQ(l.result, rd_ok);
    EXPECT_FALSE(catalogue().full);
    ASSERT_EQ(l.members.size(), 10u);
    EXPECT_EQ(l.members[9].name, "f69999.txt");
}

// Writes bytes at an offset: the file grows with a hole before them.
void put_at(int fd, std::uint64_t at, const std::string& b) {
    ASSERT_EQ(::pwrite(fd, b.data(), b.size(), static_cast<off_t>(at)), static_cast<ssize_t>(b.size()));
}

// A sparse archive over 5 GB, built by hand: one stored member of 5 GiB (its
// sizes only in the ZIP64 extra field), then a small member whose local
// header lies beyond 4 GB, the central directory beyond 4 GB, the 64-bit end
// record, its locator and the plain end record with its offset 0xFFFFFFFF.
TEST(zip64_reader, sizes_and_offsets_beyond_32_bits_from_a_sparse_fixture) {
    VELM_REQUIRE_PROGRAM("unzip");
    temp_dir t;
    const std::uint64_t big = 5ull << 30;
    const std::string big_name = "data/BIG.DAT", small_name = "SMALL.TXT", small_data = "small\n";
    auto u64 = [](bytes& b, std::uint64_t v) { b.u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32)); };
    bytes big_local;
    {
        bytes x;
        x.u16(1).u16(16);
        u64(x, big);
        u64(x, big);
        big_local.str("PK\x03\x04").u16(45).u16(0).u16(0).u16(0x6000).u16(0x2821).u32(0).u32(0xFFFFFFFFu)
            .u32(0xFFFFFFFFu).u16(static_cast<unsigned>(big_name.size())).u16(static_cast<unsigned>(x.size()))
            .str(big_name).str(x.b);
    }
    const std::uint64_t small_at = big_local.size() + big;
    bytes small_local;
    small_local.str("PK\x03\x04").u16(20).u16(0).u16(0).u16(0x6000).u16(0x3C21).u32(crc32_of(small_data))
        .u32(static_cast<std::uint32_t>(small_data.size())).u32(static_cast<std::uint32_t>(small_data.size()))
        .u16(static_cast<unsigned>(small_name.size())).u16(0).str(small_name).str(small_data);
    const std::uint64_t cd_at = small_at + small_local.size();
    bytes cd;
    {
        bytes x;
        x.u16(1).u16(16);
        u64(x, big);
        u64(x, big);
        cd.str("PK\x01\x02").u16(45).u16(45).u16(0).u16(0).u16(0x6000).u16(0x2821).u32(0).u32(0xFFFFFFFFu)
            .u32(0xFFFFFFFFu).u16(static_cast<unsigned>(big_name.size())).u16(static_cast<unsigned>(x.size()))
            .u16(0).u16(0).u16(0).u32(0).u32(0).str(big_name).str(x.b);
        bytes y;
        y.u16(1).u16(8);
        u64(y, small_at);
        cd.str("PK\x01\x02").u16(45).u16(45).u16(0).u16(0).u16(0x6000).u16(0x3C21).u32(crc32_of(small_data))
            .u32(static_cast<std::uint32_t>(small_data.size())).u32(static_cast<std::uint32_t>(small_data.size()))
            .u16(static_cast<unsigned>(small_name.size())).u16(static_cast<unsigned>(y.size())).u16(0).u16(0).u16(0)
            .u32(0).u32(0xFFFFFFFFu).str(small_name).str(y.b);
    }
    const std::uint64_t end64_at = cd_at + cd.size();
    bytes tail;
    tail.str("PK\x06\x06");
    u64(tail, 44);
    tail.u16(45).u16(45).u32(0).u32(0);
    u64(tail, 2);
    u64(tail, 2);
    u64(tail, cd.size());
    u64(tail, cd_at);
    tail.str("PK\x06\x07").u32(0);
    u64(tail, end64_at);
    tail.u32(1);
    tail.str("PK\x05\x06").u16(0).u16(0).u16(2).u16(2).u32(static_cast<std::uint32_t>(cd.size())).u32(0xFFFFFFFFu)
        .u16(0);

    const fs::path zip = t / "HUGE.ZIP";
    int fd = ::open(zip.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    put_at(fd, 0, big_local.b);
    put_at(fd, small_at, small_local.b);
    put_at(fd, cd_at, cd.b + tail.b);
    ::close(fd);
    ASSERT_GT(fs::file_size(zip), 0x100000000ull);

    auto expected = unzip_list(zip);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[0].size, big);
    listing l = read_path(zip.string());
    ASSERT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.type, 'z');
    ASSERT_EQ(l.members.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) expect_same(l.members[i], expected[i]);
    EXPECT_EQ(l.members[0].packed, 0xFFFFFFFFu);
    EXPECT_NE(l.members[0].flags & mf_packed_capped, 0u);
    EXPECT_EQ(l.members[1].packed, small_data.size());
    EXPECT_EQ(l.members[1].flags & (mf_packed_capped | mf_size_capped), 0u);
    EXPECT_EQ(catalogue().declared, 2);

    // A locator pointing at no 64-bit end record is damage.
    fd = ::open(zip.c_str(), O_WRONLY);
    put_at(fd, end64_at, "XXXX");
    ::close(fd);
    EXPECT_EQ(read_path(zip.string()).result, rd_no_structure);
}

}  // namespace
}  // namespace velm::test
