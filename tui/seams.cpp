// The format and timing helpers the library uses, forwarded.
#include "tui/seams.h"

#include "base/format.h"
#include "base/paths.h"
#include "base/timetext.h"

namespace velm::seam {

int format_va(char* buf, std::size_t size, const char* fmt, va_list ap) {
    return velm::format_string_va(buf, size, fmt, ap);
}

int format(char* buf, std::size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Both entry points go through format_va, so they format alike.
    int n = format_va(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

void delay_centis(int n) { velm::delay_centis(n); }

long stopwatch(int op) { return velm::stopwatch(op); }

void flush_keys() { velm::flush_keys(); }

void clock_hm(int* hours, int* minutes) {
    // The clock counts hundredths of a second, so 360000 make an hour and 6000 a minute; 4530000
    // gives hours 12 and minutes 35.
    std::uint32_t t = velm::clock_centis();
    *hours = int(t / 360000);
    *minutes = int(t / 6000 % 60);
}

}  // namespace velm::seam
