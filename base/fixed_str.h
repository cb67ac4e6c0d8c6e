// A NUL-terminated text of fixed capacity, the way the program keeps its
// names and paths: char[N] holds at most N-1 characters, and a text that does
// not fit is cut at the capacity, never written past it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace velm {

template <std::size_t N>
struct fixed_str {
    static_assert(N >= 1);
    char buf[N] = {};

    fixed_str() = default;
    fixed_str(std::string_view s) { assign(s); }  // NOLINT: implicit by design

    static constexpr std::size_t capacity() { return N - 1; }

    // Returns false when the text had to be cut.
    bool assign(std::string_view s) {
        std::size_t n = s.size() < N - 1 ? s.size() : N - 1;
        if (n) std::memcpy(buf, s.data(), n);  // an empty view may have no data
        std::memset(buf + n, 0, N - n);
        return n == s.size();
    }
    bool append(std::string_view s) {
        std::size_t len = size();
        std::size_t room = N - 1 - len;
        std::size_t n = s.size() < room ? s.size() : room;
        if (n) std::memcpy(buf + len, s.data(), n);
        buf[len + n] = '\0';
        return n == s.size();
    }
    void clear() { std::memset(buf, 0, N); }

    std::size_t size() const { return std::strlen(buf); }
    bool empty() const { return buf[0] == '\0'; }
    const char* c_str() const { return buf; }
    char* data() { return buf; }
    std::string_view view() const { return std::string_view(buf, size()); }
    operator std::string_view() const { return view(); }  // NOLINT
    char& operator[](std::size_t i) { return buf[i]; }
    char operator[](std::size_t i) const { return buf[i]; }

    friend bool operator==(const fixed_str& a, std::string_view b) { return a.view() == b; }
};

// Copies a C text into a char[n] field, cutting it to n-1 characters.
template <std::size_t N>
inline void copy_field(char (&dst)[N], std::string_view src) {
    std::size_t n = src.size() < N - 1 ? src.size() : N - 1;
    if (n) std::memcpy(dst, src.data(), n);
    std::memset(dst + n, 0, N - n);
}

}  // namespace velm
