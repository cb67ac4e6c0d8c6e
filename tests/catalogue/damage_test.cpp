// Every reader on damaged input: cut at every length, garbled, random bytes
// and the other formats' files. Each must return one of its codes and stop;
// the sanitizers see any read past a buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/dos.h"
#include "tests/catalogue/cat_test_util.h"
#include "tests/catalogue/samples.h"
#include "tests/support/test_support.h"

namespace velm::test {
namespace {

// Each run overwrites the same D.DAT, rebuilds the catalogue with 60 members and 10 paths, and
// calls the reader with a second argument of 0; the checks then hold whatever the reader returned.
class damage : public ::testing::Test {
protected:
    int run_on(reader_fn read, const std::string& data) {
        write_file(dir_ / "D.DAT", data);
        fresh_catalogue(60, 10);
        path_ = dos_path((dir_ / "D.DAT").string());
        int r = read(path_.c_str(), 0);
        // What was stored stays within the catalogue's limits.
        EXPECT_LE(member_count(), 59);
        for (int i = 0; i < member_count(); ++i) EXPECT_LT(std::strlen(member_at(i).name), 13u);
        return r;
    }
    temp_dir dir_;
    std::string path_;
};

// Only codes 0 to 4 count; a negative or larger return means the reader escaped its own set of
// results.
bool valid_code(int r) { return r >= 0 && r <= 4; }

TEST_F(damage, samples_read_whole) {
    for (const auto& s : sample_archives()) {
        EXPECT_EQ(run_on(s.read, s.bytes), rd_ok) << s.format;
        EXPECT_GT(member_count(), 0) << s.format;
    }
}

TEST_F(damage, every_cut_and_garbling_returns_a_code) {
    std::mt19937 rng(5);
    for (const auto& s : sample_archives()) {
        SCOPED_TRACE(s.format);
        // Prefixes run from empty to one byte short of the sample, so the complete file is never
        // fed here.
        for (std::size_t n = 0; n < s.bytes.size(); ++n) {
            int r = run_on(s.read, s.bytes.substr(0, n));
            EXPECT_TRUE(valid_code(r)) << "cut at " << n << ": " << r;
        }
        for (int k = 0; k < 300; ++k) {
            std::string g = s.bytes;
            // Each of the 300 copies gets 1 to 4 bytes overwritten; the fixed seed keeps the
            // garbled inputs the same on every run.
            int flips = 1 + static_cast<int>(rng() % 4);
            for (int f = 0; f < flips; ++f) g[rng() % g.size()] = static_cast<char>(rng());
            EXPECT_TRUE(valid_code(run_on(s.read, g))) << "garbling " << k;
        }
    }
}

TEST_F(damage, random_bytes_and_other_formats) {
    std::mt19937 rng(7);
    auto samples = sample_archives();
    for (const auto& reader : samples) {
        SCOPED_TRACE(reader.format);
        for (const auto& other : samples) EXPECT_TRUE(valid_code(run_on(reader.read, other.bytes))) << other.format;
        for (std::size_t len : {1u, 7u, 41u, 300u, 5000u}) {
            std::string r(len, '\0');
            for (char& c : r) c = static_cast<char>(rng());
            EXPECT_TRUE(valid_code(run_on(reader.read, r))) << len;
        }
    }
    // Detection over the same.
    for (const auto& s : samples) {
        write_file(dir_ / "D.DAT", s.bytes);
        fresh_catalogue();
        path_ = dos_path((dir_ / "D.DAT").string());
        int code = detect_archive_type(path_.c_str());
        // Codes 1 and 2 are accepted as they are; any other code must map to a type letter through
        // type_letter.
        EXPECT_TRUE(code == 1 || code == 2 || type_letter(static_cast<char>(code)) != 0) << s.format;
    }
}

}  // namespace
}  // namespace velm::test
