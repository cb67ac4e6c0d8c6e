/*
 * Implements the text helpers on two shared internals: find_nocase, a position-by-position
 * case-insensitive scan behind the nocase find, remove and replace functions, and replace_at, the
 * bounded shift behind both replace functions. Insert, prepend, cat and copy build their result in
 * a std::string before copying it back. A dest that is also a source is therefore fully read
 * before it is overwritten, and an overlong result is cut to size-1 characters. A replacement that
 * would not fit is refused instead, and the text stays unchanged.
 */
#include "base/text.h"

#include <cstring>
#include <string>

namespace velm {

char text_upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string text_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = text_upper_char(c);
    return out;
}

void text_upper_in_place(char* s) {
    for (; s && *s; ++s) *s = text_upper_char(*s);
}

bool text_istarts_with(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (text_upper_char(text[i]) != text_upper_char(prefix[i])) return false;
    return true;
}

bool text_iequal(std::string_view a, std::string_view b) { return a.size() == b.size() && text_istarts_with(a, b); }

namespace {

const char* find_nocase(const char* s, const char* pat) {
    if (!s || !pat) return nullptr;
    std::size_t m = std::strlen(pat);
    // Every start position is tried, including the terminating NUL, and i == m is tested before
    // the end check, so an empty pat matches at s itself. Example: s "Abc" with pat "BC" matches
    // two characters at p = "bc", and that p is returned.
    for (const char* p = s;; ++p) {
        std::size_t i = 0;
        while (i < m && p[i] && text_upper_char(p[i]) == text_upper_char(pat[i])) ++i;
        if (i == m) return p;
        if (!*p) return nullptr;
    }
}

int replace_at(char* s, std::size_t size, char* at, std::size_t old_len, const char* new_text) {
    std::size_t tail = std::strlen(at + old_len);
    // The replacement shifted the rest through a 256-byte buffer.
    if (tail >= 256) return 1;
    std::size_t new_len = std::strlen(new_text);
    std::size_t head = static_cast<std::size_t>(at - s);
    // The sum is the whole result with its NUL. Example: "ab" in a 4-byte buffer with "b" replaced
    // by "xyz" gives 1+3+0+1 = 5 > 4, so 1 is returned before any byte moves.
    if (head + new_len + tail + 1 > size) return 1;
    // The tail, NUL included, moves first and by memmove because the ranges overlap. Copying the
    // new text first would overwrite the tail whenever the new text is longer.
    std::memmove(at + new_len, at + old_len, tail + 1);
    std::memcpy(at, new_text, new_len);
    return 0;
}

}  // namespace

int text_count(const char* s, char ch) {
    int n = 0;
    for (; s && *s; ++s)
        if (*s == ch) ++n;
    return n;
}

int text_field_count(const char* s, char delim) {
    if (!s || !*s) return 0;
    int n = text_count(s, delim);
    if (n == 0) return 1;
    // Example: "a,b" has one delimiter and gives 2. "a,b," has two but gives 2, because a closing
    // delimiter opens no field.
    return s[std::strlen(s) - 1] == delim ? n : n + 1;
}

char* text_field(const char* s, int n, char* out, char delim, int max) {
    out[0] = '\0';
    if (!s || n < 1) return nullptr;
    const char* p = s;
    // This skips n-1 delimiters. A field number beyond the last delimiter returns nullptr with out
    // left empty.
    for (int i = 1; i < n; ++i) {
        p = std::strchr(p, delim);
        if (!p) return nullptr;
        ++p;
    }
    int len = 0;
    // Copying stops at the delimiter, the NUL or max characters, so a longer field is cut without
    // notice.
    while (p[len] && p[len] != delim && len < max) {
        out[len] = p[len];
        ++len;
    }
    out[len] = '\0';
    return len ? out : nullptr;
}

void text_cut(char* s, int pos, int n) {
    if (pos < 0 || n <= 0) return;
    std::size_t len = std::strlen(s);
    auto p = static_cast<std::size_t>(pos);
    if (p >= len) return;
    // k clamps n to the characters left. Example: "hello" with pos 3 and n 10 gives k 2 and leaves
    // "hel". The move length len-p-k+1 carries the NUL.
    std::size_t k = static_cast<std::size_t>(n) < len - p ? static_cast<std::size_t>(n) : len - p;
    std::memmove(s + p, s + p + k, len - p - k + 1);
}

void text_insert(char* s, std::size_t size, int pos, const char* ins) {
    if (!ins || !*ins || pos < 0 || size == 0) return;
    std::size_t len = std::strlen(s);
    auto p = static_cast<std::size_t>(pos);
    // A pos equal to the length is refused too, so ins cannot be appended at the end this way.
    if (p >= len) return;
    std::string joined(s, p);
    joined += ins;
    joined.append(s + p);
    std::size_t n = joined.size() < size - 1 ? joined.size() : size - 1;
    std::memcpy(s, joined.data(), n);
    s[n] = '\0';
}

void text_prepend(char* s, std::size_t size, const char* ins) {
    if (!ins || !*ins || size == 0) return;
    std::string joined(ins);
    joined += s;
    std::size_t n = joined.size() < size - 1 ? joined.size() : size - 1;
    std::memcpy(s, joined.data(), n);
    s[n] = '\0';
}

int text_remove_nocase(const char* pat, char* s) {
    if (!pat || !*pat) return 0;
    char* at = text_find_nocase(s, pat);
    if (!at) return 0;
    // Removing strlen(pat) characters at the match is exact, because folding only changes case and
    // never length.
    text_cut(at, 0, static_cast<int>(std::strlen(pat)));
    return 1;
}

char* text_find_nocase(char* s, const char* pat) { return const_cast<char*>(find_nocase(s, pat)); }
const char* text_find_nocase(const char* s, const char* pat) { return find_nocase(s, pat); }

int text_replace(char* s, std::size_t size, const char* old_text, const char* new_text) {
    if (!old_text || !*old_text || !new_text) return 1;
    char* at = std::strstr(s, old_text);
    if (!at) return 1;
    return replace_at(s, size, at, std::strlen(old_text), new_text);
}

int text_replace_nocase(char* s, std::size_t size, const char* old_text, const char* new_text) {
    if (!old_text || !*old_text || !new_text) return 1;
    char* at = text_find_nocase(s, old_text);
    if (!at) return 1;
    return replace_at(s, size, at, std::strlen(old_text), new_text);
}

void text_strip(char* s, char ch) {
    char* w = s;
    for (const char* r = s; *r; ++r)
        if (*r != ch) *w++ = *r;
    *w = '\0';
}

void text_subst(char* s, char from, char to) {
    for (; *s; ++s)
        if (*s == from) *s = to;
}

void text_pad(char* s, std::size_t size, int len) {
    if (size == 0 || len <= 0) return;
    // want is capped at size-1. A text already at or past want keeps its length, and only its NUL
    // is rewritten in place.
    std::size_t want = static_cast<std::size_t>(len) < size - 1 ? static_cast<std::size_t>(len) : size - 1;
    std::size_t n = std::strlen(s);
    while (n < want) s[n++] = ' ';
    s[n] = '\0';
}

void text_trim_left(char* s) {
    std::size_t k = 0;
    while (s[k] == ' ') ++k;
    if (k) std::memmove(s, s + k, std::strlen(s + k) + 1);
}

int text_trim_right(char* s) {
    std::size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == ' ') --n;
    s[n] = '\0';
    return static_cast<int>(n);
}

// A NUL ch gives 0, even though strchr would find the terminator.
int text_has(const char* s, char ch) { return s && ch && std::strchr(s, ch) ? 1 : 0; }

void text_cat_list(char* dest, std::size_t size, std::initializer_list<const char*> parts) {
    if (size == 0) return;
    // joined starts with dest's current content, which lets dest appear among the parts.
    std::string joined(dest);
    for (const char* p : parts) {
        if (!p) break;
        joined += p;
    }
    std::size_t n = joined.size() < size - 1 ? joined.size() : size - 1;
    std::memcpy(dest, joined.data(), n);
    dest[n] = '\0';
}

void text_copy_list(char* dest, std::size_t size, std::initializer_list<const char*> parts) {
    if (size == 0) return;
    std::string joined;
    for (const char* p : parts) {
        if (!p) break;
        joined += p;
    }
    std::size_t n = joined.size() < size - 1 ? joined.size() : size - 1;
    std::memcpy(dest, joined.data(), n);
    dest[n] = '\0';
}

}  // namespace velm
