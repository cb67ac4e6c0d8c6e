// The readers' byte source: whatever mix of small reads, jumps, long reads
// and views a reader makes, it hands back exactly the file's bytes, and a
// short count only where the file ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "catalogue/cat_io.h"
#include "tests/catalogue/cat_test_util.h"
#include "tests/support/test_support.h"

namespace velm::test {
namespace {

// Deterministic bytes from a linear congruential step seeded with 7, each byte being bits 16 to 23
// of the state. Every run gets the same contents, so a read from the wrong offset shows up as a
// mismatch.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 7;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

TEST(byte_source, reads_and_views_give_the_file_bytes) {
    fresh_catalogue();
    temp_dir t;
    const std::string data = pattern(300000);
    write_file(t / "DATA.BIN", data);
    byte_source src;
    ASSERT_TRUE(src.open(dos_path((t / "DATA.BIN").string()).c_str()));
    ASSERT_EQ(src.size(), static_cast<std::int64_t>(data.size()));

    // One request for n bytes at pos. A view gets its bytes through a pointer set by the source,
    // and a read copies them into the caller's buffer.
    struct step {
        const char* what;
        std::int64_t pos;
        std::size_t n;
        bool view;
    };
    // The order matters: later steps land inside, across and past ranges fetched earlier, jump
    // forward and backward, and end past the file's end.
    const step steps[] = {
        {"last two bytes", 299998, 2, false},
        {"head", 0, 41, false},
        {"inside the block just read", 500, 100, false},
        {"across the block's end", 1000, 60, false},
        {"onward, growing blocks", 1060, 3000, false},
        {"onward again", 4060, 9000, false},
        {"jump over member data", 50000, 21, false},
        {"a header after the jump", 90000, 300, false},
        {"backwards", 70000, 30, false},
        {"longer than any block", 100000, 150000, false},
        {"view of the tail", 300000 - 16384, 16384, true},
        {"view inside the cached tail", 299000, 500, true},
        {"view over the end of the file", 299990, 100, true},
        {"read over the end of the file", 299995, 50, false},
        {"a walk of small headers", 200000, 13, false},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.what);
        // Only the bytes before the end are due, e.g. a read of 50 from 299995 gives 5, and a view
        // of 100 from 299990 gives 10.
        std::size_t expect = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(s.n), src.size() - s.pos));
        std::string got;
        if (s.view) {
            const unsigned char* p = nullptr;
            std::size_t n = src.view(s.pos, s.n, &p);
            ASSERT_EQ(n, expect);
            got.assign(reinterpret_cast<const char*>(p), n);
        } else {
            got.resize(s.n);
            // The string is cut to the count read_at reports, so a short read shows as a shorter
            // string.
            got.resize(src.read_at(s.pos, got.data(), s.n));
            ASSERT_EQ(got.size(), expect);
        }
        EXPECT_EQ(got, data.substr(static_cast<std::size_t>(s.pos), expect));
    }
    // A walk through packed headers, each read where the last one ended.
    std::int64_t pos = 120000;
    // Headers of 10 to 59 bytes, each starting where the last ended, with a 700-byte jump after
    // every seventh one.
    for (int i = 0; i < 1000; ++i) {
        std::size_t n = 10 + static_cast<std::size_t>(i % 50);
        std::string got(n, '\0');
        ASSERT_EQ(src.read_at(pos, got.data(), n), n);
        ASSERT_EQ(got, data.substr(static_cast<std::size_t>(pos), n)) << "at " << pos;
        pos += static_cast<std::int64_t>(n) + (i % 7 == 0 ? 700 : 0);
    }
    std::string none(10, '\0');
    // At the file's end and before its start, nothing is read.
    EXPECT_EQ(src.read_at(src.size(), none.data(), 10), 0u);
    EXPECT_EQ(src.read_at(-1, none.data(), 10), 0u);
}

}  // namespace
}  // namespace velm::test
