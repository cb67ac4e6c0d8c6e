/*
 * Checks the program's own printf-style formatter through each way in: an fmt_arg array into a
 * buffer, a char array with or without a size, a va_list, a stdio stream, the BIOS teletype and
 * DOS handle 1. The table test pins the conversion rules, such as integers read as 16 bits unless
 * "l" is given, "|" centring, "," grouping and far references printed as segment:offset. The other
 * tests check the count each form returns and where the text ends up. None of them share state
 * except the emulated screen and DOS layer, which each resets before use.
 */
#include "base/format.h"

#include "platform/dos.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace velm {
namespace {

// One row of the table: a format, its arguments already wrapped as fmt_arg values, and the exact
// text the buffer must hold afterwards.
struct format_case {
    const char* fmt;
    std::vector<fmt_arg> args;
    std::string expected;
};

// 200 bytes holds every expected result in the table; the widest, the 78-wide centred case, needs
// 80 characters plus the terminator.
std::string run_case(const format_case& c) {
    char buf[200];
    format_buffer(buf, sizeof buf, c.fmt, c.args.data(), c.args.size());
    return buf;
}

TEST(FormatString, ConversionsFlagsWidthsAndPrecision) {
    const std::vector<format_case> cases = {
        // Plain text and conversions that print themselves.
        {"plain text", {}, "plain text"},
        {"100%%", {}, "100%"},
        {"%q!", {}, "q!"},
        // Centring: the odd pad character goes to the right; "-" is ignored.
        {"[%|10s]", {"abc"}, "[   abc    ]"},
        {"[%-|10s]", {"abc"}, "[   abc    ]"},
        {"[%|78.78s]", {"hi"}, "[" + std::string(38, ' ') + "hi" + std::string(38, ' ') + "]"},
        {"[%|6d]", {42}, "[  42  ]"},
        // Flags out of order are not flags: "|" after "0" is the conversion.
        {"[%0|5s]", {"x"}, "[|5s]"},
        // Grouping.
        {"%,d", {999}, "999"},
        {"%,d", {1000}, "1,000"},
        {"%,ld", {-1234567L}, "-1,234,567"},
        {"%,12lu", {1234567UL}, "   1,234,567"},
        {"%,x", {0x12345}, "2345"},  // 16-bit, and no grouping outside base 10
        // Widths, zero padding and the sign.
        {"[%5d]", {-42}, "[  -42]"},
        {"[%05d]", {-42}, "[-0042]"},
        {"[%05.5d]", {42}, "[00042]"},
        {"[%-05d]", {7}, "[70000]"},
        {"[%-5d]", {7}, "[7    ]"},
        {"[%2d]", {12345}, "[12345]"},  // never cut
        {"[%8.1ld]", {5L}, "[       5]"},  // precision ignored for numbers
        {"[%*d]", {6, 3}, "[     3]"},
        {"[%-*.*s]", {6, 2, "abcdef"}, "[ab    ]"},
        // 16-bit arguments unless "l".
        {"%d", {40000}, "-25536"},
        {"%u", {-1}, "65535"},
        {"%ld", {2147483647L}, "2147483647"},
        {"%lu", {4294967295UL}, "4294967295"},
        {"%d", {-32768}, "-32768"},
        {"%ld", {-2147483647L - 1}, "-2147483648"},
        // Bases.
        {"%x", {0xbeef}, "BEEF"},
        {"%02.2x", {0xA}, "0A"},
        {"%lx", {0xDEADBEEFUL}, "DEADBEEF"},
        {"%o", {8}, "10"},
        {"%b", {5}, "101"},
        {"%lb", {0x80000000UL}, "10000000000000000000000000000000"},
        // Characters and strings.
        {"%c", {65}, "A"},
        {"%c", {0x141}, "A"},  // low byte
        {"[%3c]", {'z'}, "[  z]"},
        {"[%s]", {"whole"}, "[whole]"},
        {"[%.0s]", {"whole"}, "[whole]"},
        {"[%.3s]", {"whole"}, "[who]"},
        {"[%-8.8s]", {"README"}, "[README  ]"},
        {"[%-8.8s]", {"LONGFILENAME"}, "[LONGFILE]"},
        {"[%s]", {static_cast<const char*>(nullptr)}, "[]"},
        // Far references: normalised segment and offset without leading zeros.
        {"%p", {0xB8010UL}, "B801:0"},
        {"%p", {0x12345UL}, "1234:5"},
        {"%p", {0UL}, "0:0"},
        // Missing arguments read as zero / empty; a dangling "%" ends the text.
        {"%d|%s|", {}, "0||"},
        {"abc%", {}, "abc"},
        {"abc%-", {}, "abc"},
    };
    // The format is streamed on failure so a failing row can be found among the many with the same
    // expected shape.
    for (const auto& c : cases) EXPECT_EQ(run_case(c), c.expected) << "format \"" << c.fmt << "\"";
}

// small has 6 bytes, so only five characters and the terminator fit; the 5 returned is what was
// stored, not the 9 the whole text would need.
TEST(FormatString, CutsAtTheBufferAndCountsWhatWasStored) {
    char small[6];
    EXPECT_EQ(format_string(small, "%s-%d", "abcdef", 12), 5);
    EXPECT_STREQ(small, "abcde");

    char buf[32];
    EXPECT_EQ(format_string(buf, "%-5s|%,d", "ab", 12345), 12);
    EXPECT_STREQ(buf, "ab   |12,345");
    // A size of 4 stores three characters and the terminator, and the count is 3 to match.
    EXPECT_EQ(format_string_n(buf, 4, "%d", 123456L), 3);
    EXPECT_STREQ(buf, "-76");  // 123456 taken as 16-bit is -7616, cut to 3
}

// Wraps format_string_va so the test can hand it a real variadic argument list rather than fmt_arg
// values.
int via_va(char* buf, std::size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = format_string_va(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

TEST(FormatString, VariadicFormReadsTheSameConversions) {
    char buf[64];
    // 0x9FFFF as %p splits into segment 0x9FFF (the value shifted right by four) and offset 0xF
    // (its low four bits), giving "9FFF:F".
    via_va(buf, sizeof buf, "%|7s|%05d|%,lu|%c|%*d|%p", "ab", -42, 1234567L, 'Q', 4, 9, 0x9FFFFu);
    EXPECT_STREQ(buf, "  ab   |-0042|1,234,567|Q|   9|9FFF:F");
}

TEST(FormatFile, WritesThroughTheStream) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // "size=1,048,576\n" is 5 + 9 + 1 = 15 characters, which is the count expected.
    EXPECT_EQ(format_file(f, "%s=%,ld\n", "size", 1048576L), 15);
    std::rewind(f);
    char line[32] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "size=1,048,576\n");
    std::fclose(f);
}

// The count is 9, the characters of "ab\n  c  \n", not 11: the carriage returns put before each
// line feed are not counted. The cursor lands on row 2, column 0 because the last line feed also
// brings a carriage return.
TEST(PrintBios, WritesThroughTheTeletypeWithACarriageReturnBeforeEachLineFeed) {
    ASSERT_EQ(platform_reset(), 0);
    EXPECT_EQ(print_bios("ab\n%|5s\n", "c"), 9);
    EXPECT_EQ(video_row_text(0).substr(0, 4), "ab  ");
    EXPECT_EQ(video_row_text(1).substr(0, 6), "  c   ");
    int row = -1, col = -1;
    video_cursor(&row, &col);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 0);
}

// D: is a temporary folder; stdout is flushed first so buffered C output cannot land in the file,
// then OUT.TXT's handle is forced onto handle 1 and the saved handle put back afterwards. The
// count 6 covers "a\nb=5\n", while the file holds 8 bytes with the two added carriage returns.
TEST(PrintDos, SendsACarriageReturnBeforeEachLineFeed) {
    test::temp_dir dir;
    dos_reset();
    dos_map_drive(3, dir.path().string());
    int file = -1, saved = -1;
    ASSERT_EQ(dos_create("D:\\OUT.TXT", 0, &file), 0);
    std::fflush(stdout);
    ASSERT_EQ(dos_dup(1, &saved), 0);
    ASSERT_EQ(dos_force_dup(file, 1), 0);
    int n = print_dos("a\nb=%d\n", 5);
    dos_force_dup(saved, 1);
    dos_close(saved);
    dos_close(file);
    dos_reset();
    EXPECT_EQ(n, 6);
    EXPECT_EQ(test::read_file(dir / "OUT.TXT"), "a\r\nb=5\r\n");
}

}  // namespace
}  // namespace velm
