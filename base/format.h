// The format engine behind every message, listing and log line.
//
// A conversion is  % [-] [|] [0] [,] [width] [.precision] [l|L] conversion
// with the flags recognised only in that order, each at most once:
//   -  left-justify          |  centre (odd pad goes to the right; "-" ignored)
//   0  pad with zeros        ,  group decimal digits by three with ","
// width and precision are digits or "*" (taken from the next argument as a
// 16-bit value). Conversions: d u x o b c s p; any other character, "%"
// included, prints itself. Numbers are 16-bit unless "l"/"L" makes them
// 32-bit; x uses the digits "0123456789ABCDEF"; the precision only limits
// strings ("%8.1ld" is simply width 8); text longer than the width is never
// cut. "%p" takes a far reference (the 32-bit linear address of the emulated
// PC) and prints it as normalised SEGMENT:OFFSET in hexadecimal without
// leading zeros.
//
// The buffer outputs always take the buffer's size and cut there, so a long
// member name can never run past a caller's buffer.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/fixed_str.h"

namespace velm {

// One argument of a formatted output: a number or a text.
struct fmt_arg {
    enum class kind : std::uint8_t { number, text };
    kind k = kind::number;
    std::int64_t number = 0;
    const char* text = nullptr;  // may be null: prints as empty
    std::size_t text_len = 0;

    template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    fmt_arg(T v) : number(static_cast<std::int64_t>(v)) {}  // NOLINT: implicit by design
    fmt_arg(const char* s) : k(kind::text), text(s), text_len(s ? std::char_traits<char>::length(s) : 0) {}  // NOLINT
    fmt_arg(char* s) : fmt_arg(static_cast<const char*>(s)) {}  // NOLINT
    fmt_arg(std::string_view s) : k(kind::text), text(s.data()), text_len(s.size()) {}  // NOLINT
    fmt_arg(const std::string& s) : fmt_arg(std::string_view(s)) {}  // NOLINT
    template <std::size_t N>
    fmt_arg(const fixed_str<N>& s) : fmt_arg(s.c_str()) {}  // NOLINT
};

// Where the characters go: put(ctx, c) for each one.
using fmt_put = void (*)(void* ctx, char c);

// Runs the engine over an argument array; returns the characters produced.
int format_to(fmt_put put, void* ctx, const char* fmt, const fmt_arg* args, std::size_t nargs);
// The same over C variadic arguments, for callers that forward their own
// "...": 16-bit conversions and "*" read an int, "l"/"L" conversions a long,
// "s" a const char*, "p" a far_ptr (unsigned int).
int vformat_to(fmt_put put, void* ctx, const char* fmt, va_list ap);

// Buffer output: at most size-1 characters and the terminator; returns the
// characters stored.
int format_buffer(char* buf, std::size_t size, const char* fmt, const fmt_arg* args, std::size_t nargs);
int format_string_va(char* buf, std::size_t size, const char* fmt, va_list ap);

template <std::size_t N, class... A>
int format_string(char (&buf)[N], const char* fmt, const A&... a) {
    const fmt_arg args[] = {fmt_arg(a)..., fmt_arg(0)};
    return format_buffer(buf, N, fmt, args, sizeof...(A));
}
template <class... A>
int format_string_n(char* buf, std::size_t size, const char* fmt, const A&... a) {
    const fmt_arg args[] = {fmt_arg(a)..., fmt_arg(0)};
    return format_buffer(buf, size, fmt, args, sizeof...(A));
}

// Stream output through the stream's character output.
int format_file_args(std::FILE* stream, const char* fmt, const fmt_arg* args, std::size_t nargs);
template <class... A>
int format_file(std::FILE* stream, const char* fmt, const A&... a) {
    const fmt_arg args[] = {fmt_arg(a)..., fmt_arg(0)};
    return format_file_args(stream, fmt, args, sizeof...(A));
}

// BIOS teletype (page 0) and DOS character output; both send a carriage
// return before every line feed.
int print_bios_args(const char* fmt, const fmt_arg* args, std::size_t nargs);
int print_dos_args(const char* fmt, const fmt_arg* args, std::size_t nargs);
template <class... A>
int print_bios(const char* fmt, const A&... a) {
    const fmt_arg args[] = {fmt_arg(a)..., fmt_arg(0)};
    return print_bios_args(fmt, args, sizeof...(A));
}
template <class... A>
int print_dos(const char* fmt, const A&... a) {
    const fmt_arg args[] = {fmt_arg(a)..., fmt_arg(0)};
    return print_dos_args(fmt, args, sizeof...(A));
}

}  // namespace velm
