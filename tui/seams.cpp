// Temporary stand-in until the program's format engine is in the tree.
#include "tui/seams.h"

#include <cstdint>
#include <cstring>

namespace velm::seam {

int format_va(char* buf, std::size_t size, const char* fmt, va_list ap) {
    std::size_t n = 0;
    auto out = [&](char c) {
        if (n + 1 < size) buf[n++] = c;
    };
    for (const char* f = fmt; *f; ++f) {
        if (*f != '%') {
            out(*f);
            continue;
        }
        ++f;
        bool left = false, centre = false, zero = false, group = false, lng = false;
        if (*f == '-') left = true, ++f;
        if (*f == '|') centre = true, ++f;
        if (*f == '0') zero = true, ++f;
        if (*f == ',') group = true, ++f;
        int width = 0, prec = 0;
        if (*f == '*') width = va_arg(ap, int), ++f;
        else while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        if (*f == '.') {
            ++f;
            if (*f == '*') prec = va_arg(ap, int), ++f;
            else while (*f >= '0' && *f <= '9') prec = prec * 10 + (*f++ - '0');
        }
        if (*f == 'l' || *f == 'L') lng = true, ++f;
        if (!*f) break;
        char tmp[80];
        const char* text = tmp;
        int len = 0;
        bool neg = false;
        char c = *f;
        if (c == 'd' || c == 'u' || c == 'x' || c == 'o' || c == 'b') {
            std::uint32_t v;
            if (c == 'd') {
                long sv = lng ? va_arg(ap, long) : long(short(va_arg(ap, int)));
                neg = sv < 0;
                v = std::uint32_t(neg ? -sv : sv);
            } else {
                v = lng ? std::uint32_t(va_arg(ap, unsigned long)) : std::uint16_t(va_arg(ap, unsigned));
            }
            unsigned base = c == 'x' ? 16 : c == 'o' ? 8 : c == 'b' ? 2 : 10;
            char rev[80];
            int k = 0, digits = 0;
            do {
                if (group && base == 10 && digits && digits % 3 == 0) rev[k++] = ',';
                rev[k++] = "0123456789ABCDEF"[v % base];
                v /= base;
                ++digits;
            } while (v);
            if (neg && !zero) rev[k++] = '-';
            for (int i = 0; i < k; ++i) tmp[i] = rev[k - 1 - i];
            len = k;
            if (neg && zero) {
                out('-');
                if (width) --width;
            }
        } else if (c == 'c') {
            tmp[0] = char(va_arg(ap, int));
            len = 1;
        } else if (c == 's') {
            text = va_arg(ap, const char*);
            if (!text) text = "";
            len = int(std::strlen(text));
            if (prec > 0 && len > prec) len = prec;
        } else {
            tmp[0] = c;
            len = 1;
        }
        int pad = width > len ? width - len : 0;
        char pc = zero ? '0' : ' ';
        int before = centre ? pad / 2 : left ? 0 : pad;
        int after = pad - before;
        for (int i = 0; i < before; ++i) out(pc);
        for (int i = 0; i < len; ++i) out(text[i]);
        for (int i = 0; i < after; ++i) out(pc);
    }
    if (size) buf[n] = 0;
    return int(n);
}

}  // namespace velm

#include <chrono>
#include <ctime>
#include <thread>
#include "tui/pc.h"

namespace velm::seam {

int format(char* buf, std::size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = format_va(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

namespace {
long centis_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch()).count() % 1000;
    return tm.tm_hour * 360000L + tm.tm_min * 6000L + tm.tm_sec * 100L + long(ms / 10);
}
long sw_start = 0, sw_stop = 0;
}  // namespace

void delay_centis(int n) { std::this_thread::sleep_for(std::chrono::milliseconds(10 * n)); }

long stopwatch(int op) {
    if (op == 1) sw_start = centis_now();
    else if (op == 2) sw_stop = centis_now();
    return sw_stop - sw_start;
}

void flush_keys() {
    for (;;) {
        pc::regs r;
        r.ax = 0x0100;
        pc::int16(r);
        if (r.zf) return;
        r.ax = 0;
        pc::int16(r);
    }
}

void clock_hm(int* hours, int* minutes) {
    long t = centis_now();
    *hours = int(t / 360000);
    *minutes = int(t / 6000 % 60);
}

}  // namespace velm::seam
