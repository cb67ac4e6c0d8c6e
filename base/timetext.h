// Time and date texts in the DOS country order, the clock-based delay and
// the stopwatch. The clock is DOS's: hundredths of a second since midnight.
#pragma once

#include <cstdint>

namespace velm {

// Hundredths of a second since midnight from DOS get time.
std::uint32_t clock_centis();

// Waits n hundredths of a second by the clock, also across midnight.
void delay_centis(int n);
// op 1 starts, 2 stops, 3 returns stop - start in hundredths (no midnight
// correction); 1 and 2 return 0.
std::int32_t stopwatch(int op);

// Each returns its own static buffer, valid until its next call.
// "hh:mm:ss:cc" cut at min(maxlen, 11): 5 keeps hours and minutes.
const char* time_text(int maxlen, int hours, int minutes, int seconds, int hundredths);
// Two digits each in the country order, separated by "/", cut at min(maxlen, 8).
const char* date_text(int maxlen, int month, int day, int year2);
const char* file_time_text(int maxlen, std::uint16_t dos_time);
const char* file_date_text(int maxlen, std::uint16_t dos_date);
const char* now_time_text(int maxlen);
const char* today_text(int maxlen);

// Tests: a clock to use instead of DOS's (nullptr: DOS's), and back to the
// start state (country order asked again at the next date text).
using clock_source = std::uint32_t (*)();
void timetext_set_clock(clock_source clock);
void timetext_reset();

}  // namespace velm
