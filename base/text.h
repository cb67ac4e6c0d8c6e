// String helpers on NUL-terminated texts, changed in place.
//
// Helpers that can make a text longer take the size of the caller's buffer
// (the array overloads deduce it) and cut what does not fit, so no helper
// ever writes past a buffer. Positions are 0-based. Case-insensitive
// comparisons fold the ASCII letters only.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velm {

// ASCII letters to upper case, as DOS folds names; every other byte stays.
char text_upper_char(char c);
std::string text_upper(std::string_view s);
void text_upper_in_place(char* s);  // a null pointer is left alone
// Equal, or text begins with prefix, with the ASCII letters folded.
bool text_iequal(std::string_view a, std::string_view b);
bool text_istarts_with(std::string_view text, std::string_view prefix);

int text_count(const char* s, char ch);
// 0 for an empty text; 1 when delim does not occur; otherwise the number of
// delimiters, plus 1 unless the last delimiter ends the text.
int text_field_count(const char* s, char delim);
// The n-th (1-based) delim-separated field, at most max characters, into out
// (which holds max+1); returns out, or nullptr when that field is empty.
char* text_field(const char* s, int n, char* out, char delim, int max);

// Removes n characters at pos (fewer at the end; nothing past the end).
void text_cut(char* s, int pos, int n);
// Inserts ins before pos, only when ins is not empty and pos lies inside s.
void text_insert(char* s, std::size_t size, int pos, const char* ins);
void text_prepend(char* s, std::size_t size, const char* ins);

// Removes the first case-insensitive occurrence of pat; 1 if removed.
int text_remove_nocase(const char* pat, char* s);
char* text_find_nocase(char* s, const char* pat);
const char* text_find_nocase(const char* s, const char* pat);
// Replace the first occurrence of old_text; 0 when replaced, 1 when it is not
// there, when the text after it is 256 characters or longer, or when the
// result would not fit the buffer (the text is then unchanged).
int text_replace(char* s, std::size_t size, const char* old_text, const char* new_text);
int text_replace_nocase(char* s, std::size_t size, const char* old_text, const char* new_text);

void text_strip(char* s, char ch);
void text_subst(char* s, char from, char to);
// Pads with blanks up to len characters (or the buffer's capacity).
void text_pad(char* s, std::size_t size, int len);
void text_trim_left(char* s);
int text_trim_right(char* s);  // returns the new length
int text_has(const char* s, char ch);

// Appends each part to dest / makes dest their concatenation. A null part
// ends the list, as the terminating null of the C form does. dest may be
// one of the parts.
void text_cat_list(char* dest, std::size_t size, std::initializer_list<const char*> parts);
void text_copy_list(char* dest, std::size_t size, std::initializer_list<const char*> parts);

// Array forms: the buffer size comes from the array.
template <std::size_t N>
void text_insert(char (&s)[N], int pos, const char* ins) { text_insert(s, N, pos, ins); }
template <std::size_t N>
void text_prepend(char (&s)[N], const char* ins) { text_prepend(s, N, ins); }
template <std::size_t N>
int text_replace(char (&s)[N], const char* o, const char* n) { return text_replace(s, N, o, n); }
template <std::size_t N>
int text_replace_nocase(char (&s)[N], const char* o, const char* n) { return text_replace_nocase(s, N, o, n); }
template <std::size_t N>
void text_pad(char (&s)[N], int len) { text_pad(s, N, len); }
template <std::size_t N, class... P>
void text_cat_list(char (&dest)[N], const P&... parts) { text_cat_list(dest, N, {static_cast<const char*>(parts)...}); }
template <std::size_t N, class... P>
void text_copy_list(char (&dest)[N], const P&... parts) { text_copy_list(dest, N, {static_cast<const char*>(parts)...}); }

}  // namespace velm
