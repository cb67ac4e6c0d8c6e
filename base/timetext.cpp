/*
 * Keeps all module state in one function-local static reached through st(): the two text buffers,
 * the cached country order, the stopwatch marks and an optional test clock. clock_centis reads the
 * test clock when one is set and DOS time otherwise, and delay_centis and stopwatch are both built
 * on it. The time texts all share time_buf and the date texts share date_buf, so each call
 * overwrites the previous result of its kind.
 */
#include "base/timetext.h"

#include <cstring>

#include "base/format.h"
#include "base/platform_seam.h"

namespace velm {

namespace {

// 24 hours × 3600 seconds × 100 hundredths.
constexpr std::uint32_t centis_per_day = 8640000;

struct timetext_state {
    char time_buf[12] = {};
    char date_buf[9] = {};
    int date_order = -1;  // asked once, at the first date text
    std::uint32_t sw_start = 0;
    std::uint32_t sw_stop = 0;
    clock_source clock = nullptr;
};

timetext_state& st() {
    static timetext_state s;
    return s;
}

const char* cut(char* buf, int maxlen, int longest) {
    // maxlen is clamped to longest and then to 0, and buf is only ever shortened. Example: maxlen
    // 5 turns "12:34:56:78" into "12:34".
    int n = maxlen < longest ? maxlen : longest;
    if (n < 0) n = 0;
    if (static_cast<std::size_t>(n) < std::strlen(buf)) buf[n] = '\0';
    return buf;
}

}  // namespace

std::uint32_t clock_centis() {
    if (st().clock) return st().clock();
    int h = 0, m = 0, s = 0, hs = 0;
    platform_seam::clock_now(&h, &m, &s, &hs);
    // Example: 01:02:03.04 gives 360000 + 12000 + 300 + 4 = 372304.
    return static_cast<std::uint32_t>(h) * 360000u + static_cast<std::uint32_t>(m) * 6000u +
           static_cast<std::uint32_t>(s) * 100u + static_cast<std::uint32_t>(hs);
}

void delay_centis(int n) {
    if (n <= 0) return;
    std::uint32_t t0 = clock_centis();
    for (;;) {
        std::uint32_t t = clock_centis();
        // Example: with t0 at 8639990 and a reading of 5 after midnight, t becomes 8640005 and 15
        // hundredths have passed.
        if (t < t0) t += centis_per_day;  // midnight passed
        if (t - t0 >= static_cast<std::uint32_t>(n)) return;
        // The wait sleeps instead of spinning; a clock set by a test turns
        // at its own pace and is only read.
        if (!st().clock) platform_seam::pause_ms(10);  // one tick of the clock read
    }
}

std::int32_t stopwatch(int op) {
    timetext_state& s = st();
    if (op == 1) s.sw_start = clock_centis();
    else if (op == 2) s.sw_stop = clock_centis();
    else if (op == 3) return static_cast<std::int32_t>(s.sw_stop - s.sw_start);
    // Op values other than 1 to 3 change nothing and return 0.
    return 0;
}

const char* time_text(int maxlen, int hours, int minutes, int seconds, int hundredths) {
    char* buf = st().time_buf;
    format_string(st().time_buf, "%02d:%02d:%02d:%02d", hours, minutes, seconds, hundredths);
    return cut(buf, maxlen, 11);
}

const char* date_text(int maxlen, int month, int day, int year2) {
    timetext_state& s = st();
    if (s.date_order < 0) {
        int order = platform_seam::country_date_order();
        // Any value outside 0 to 2 falls back to month/day/year. The order stays cached until
        // timetext_reset.
        s.date_order = (order >= 0 && order <= 2) ? order : 0;
    }
    if (s.date_order == 1) format_string(s.date_buf, "%02d/%02d/%02d", day, month, year2);
    else if (s.date_order == 2) format_string(s.date_buf, "%02d/%02d/%02d", year2, month, day);
    else format_string(s.date_buf, "%02d/%02d/%02d", month, day, year2);
    return cut(s.date_buf, maxlen, 8);
}

const char* file_time_text(int maxlen, std::uint16_t dos_time) {
    dos_time_fields t = dos_unpack_time(dos_time);
    // The hundredths field is passed as 0, because the packed file time carries none.
    return time_text(maxlen, t.hour, t.minute, t.second, 0);
}

const char* file_date_text(int maxlen, std::uint16_t dos_date) {
    // Two digits also for the years 2100-2107 that the field can hold.
    dos_date_fields d = dos_unpack_date(dos_date);
    return date_text(maxlen, d.month, d.day, d.year % 100);
}

const char* now_time_text(int maxlen) {
    int h = 0, m = 0, s = 0, hs = 0;
    platform_seam::clock_now(&h, &m, &s, &hs);
    return time_text(maxlen, h, m, s, hs);
}

const char* today_text(int maxlen) {
    int y = 0, m = 0, d = 0;
    platform_seam::date_now(&y, &m, &d);
    return date_text(maxlen, m, d, y % 100);
}

void timetext_set_clock(clock_source clock) { st().clock = clock; }

// Assigning a fresh state sets date_order back to -1 and the clock back to DOS's, and clears both
// buffers and the stopwatch.
void timetext_reset() { st() = timetext_state{}; }

}  // namespace velm
