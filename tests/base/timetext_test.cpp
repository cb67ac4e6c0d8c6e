#include "base/timetext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dos.h"

namespace velm {
namespace {

class TimeText : public ::testing::Test {
protected:
    void SetUp() override { timetext_reset(); }
    void TearDown() override {
        timetext_reset();
        unsetenv("VELM_DATE_ORDER");
        dos_reset();
    }
    // The country order comes from the emulated DOS, set as a user would.
    static void country_order(const char* order) {
        setenv("VELM_DATE_ORDER", order, 1);
        dos_configure_from_host();
        timetext_reset();
    }
};

TEST_F(TimeText, TimeTextsAreCutToTheirLength) {
    EXPECT_STREQ(time_text(11, 9, 5, 7, 3), "09:05:07:03");
    EXPECT_STREQ(time_text(80, 23, 59, 59, 99), "23:59:59:99");
    EXPECT_STREQ(time_text(8, 9, 5, 7, 3), "09:05:07");
    EXPECT_STREQ(time_text(5, 9, 5, 7, 3), "09:05");
    // 13:45:58 as a DOS time word: seconds are stored halved.
    std::uint16_t t = (13 << 11) | (45 << 5) | 29;
    EXPECT_STREQ(file_time_text(8, t), "13:45:58");
    EXPECT_STREQ(file_time_text(5, t), "13:45");
}

TEST_F(TimeText, DatesFollowTheCountryOrder) {
    // 2000-12-31 and 1999-01-05 as DOS date words.
    const std::uint16_t y2000 = ((2000 - 1980) << 9) | (12 << 5) | 31;
    const std::uint16_t y1999 = ((1999 - 1980) << 9) | (1 << 5) | 5;
    struct {
        const char* order;
        const char* text;
        const char* file2000;
        const char* file1999;
    } cases[] = {
        {"mdy", "12/31/99", "12/31/00", "01/05/99"},
        {"dmy", "31/12/99", "31/12/00", "05/01/99"},
        {"ymd", "99/12/31", "00/12/31", "99/01/05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        country_order(c.order);
        EXPECT_STREQ(date_text(8, 12, 31, 99), c.text);
        EXPECT_STREQ(file_date_text(8, y2000), c.file2000);
        EXPECT_STREQ(file_date_text(8, y1999), c.file1999);
        EXPECT_EQ(std::string(date_text(5, 12, 31, 99)), std::string(c.text).substr(0, 5));
    }
    // The order is asked once: a later change of the country is not seen
    // until the next start.
    country_order("dmy");
    EXPECT_STREQ(date_text(8, 1, 2, 3), "02/01/03");
    setenv("VELM_DATE_ORDER", "ymd", 1);
    dos_configure_from_host();
    EXPECT_STREQ(date_text(8, 1, 2, 3), "02/01/03");
}

TEST_F(TimeText, NowAndTodayHaveTheirShape) {
    std::string now = now_time_text(8);
    ASSERT_EQ(now.size(), 8u);
    EXPECT_EQ(now[2], ':');
    EXPECT_EQ(now[5], ':');
    std::string today = today_text(8);
    ASSERT_EQ(today.size(), 8u);
    EXPECT_EQ(today[2], '/');
    EXPECT_EQ(today[5], '/');
}

// A clock that moves 7 hundredths at each reading, starting just before
// midnight.
std::uint32_t fake_now;
int fake_reads;
std::uint32_t fake_clock() {
    ++fake_reads;
    std::uint32_t t = fake_now;
    fake_now = (fake_now + 7) % 8640000;
    return t;
}

TEST_F(TimeText, DelayRunsItsFullTimeAcrossMidnight) {
    timetext_set_clock(fake_clock);
    fake_now = 8640000 - 20;  // 23:59:59.80
    fake_reads = 0;
    delay_centis(50);
    // Start reading plus readings until 50 hundredths had passed: 8 steps of 7.
    EXPECT_EQ(fake_reads, 1 + 8);
    EXPECT_EQ(fake_now, 8640000 - 20 + 63 - 8640000);

    fake_now = 1000;
    fake_reads = 0;
    delay_centis(0);
    EXPECT_EQ(fake_reads, 0);
}

TEST_F(TimeText, StopwatchMeasuresStartToStop) {
    timetext_set_clock(fake_clock);
    fake_now = 500;
    EXPECT_EQ(stopwatch(1), 0);
    fake_now = 742;
    stopwatch(2);
    EXPECT_EQ(stopwatch(3), 242);
    EXPECT_EQ(stopwatch(3), 242);
}

}  // namespace
}  // namespace velm
