/*
 * Checks that fixed_str keeps at most capacity minus one characters, refusing and cutting longer
 * input, and that the little-endian byte helpers round-trip.
 */
#include "platform/bytes.h"
#include "base/fixed_str.h"

#include <gtest/gtest.h>

namespace velm {

TEST(FixedStr, CutsAtCapacityAndKeepsTheTerminator) {
    fixed_str<13> name;
    EXPECT_TRUE(name.assign("README.TXT"));
    EXPECT_EQ(name, "README.TXT");
    EXPECT_FALSE(name.assign("AVERYLONGNAME.TXT"));
    EXPECT_EQ(name.size(), 12u);
    EXPECT_EQ(name, "AVERYLONGNAM");
    EXPECT_FALSE(name.append("XYZ"));
    EXPECT_EQ(name.size(), 12u);

    char field[4];
    copy_field(field, "ABCDEFG");
    EXPECT_STREQ(field, "ABC");
}

TEST(Bytes, LittleEndianRoundTrip) {
    unsigned char b[4];
    put_u32le(b, 0x12345678u);
    EXPECT_EQ(b[0], 0x78);
    EXPECT_EQ(get_u32le(b), 0x12345678u);
    put_u16le(b, 0xFFFE);
    // 0xFFFE read back as a signed 16-bit value is -2.
    EXPECT_EQ(get_i16le(b), -2);
}

}  // namespace velm
