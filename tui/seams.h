// Helpers of the format and timing module that this library calls, behind
// one small interface so that the library does not depend on their order of
// arrival.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace velm::seam {
int format_va(char* buf, std::size_t size, const char* fmt, va_list ap);
int format(char* buf, std::size_t size, const char* fmt, ...);
void delay_centis(int n);
long stopwatch(int op);    // 1 start, 2 stop, 3 elapsed hundredths
void flush_keys();
void clock_hm(int* hours, int* minutes);  // time of day
}  // namespace velm::seam
