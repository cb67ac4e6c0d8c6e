// What every directory reader shares: storing a member under the mask and
// capacity rules, the name rules, directory lookups and comment cleaning.
#pragma once

#include <cstdint>
#include <string_view>

#include "catalogue/catalogue.h"

namespace velm {

// Clears the comment and empties the member list, as every reader does first.
void begin_read();

// The name rule all readers share: a name that is not a DOS name
// (is_dos_name) becomes "NOTDOS.$$$" and raises the non-DOS name state.
// Everything else is stored as it stands.
void set_member_name(member_record& m, std::string_view name);

// Splits a stored path after its last separator: the directory (separator
// kept) goes to the directory-name table, the rest through set_member_name.
// A path that fails is_dos_member_path is stored as "NOTDOS.$$$" without a
// directory.
// first_lookup is cleared by the call. Returns false when the table is full.
bool set_member_path(member_record& m, std::string_view path, char sep, bool& first_lookup);

enum class store { kept, skipped, full };
// Applies the member mask and stores the record at the next index; returns
// full once the capacity leaves no more room (the catalogue-full flag is set).
store store_member(const member_record& m);
// True once the catalogue-full flag is set.
inline bool catalogue_full() { return catalogue().full; }

// Comment as ZIP and HAP keep it: CR and LF deleted, runs of blanks made one.
void set_comment_collapsed(std::string_view text);

// A Unix time (seconds since 1970, UTC) as local DOS date and time, held to
// the years DOS can say (1980-2107): LZH level 2 and ARJ made on Unix.
void dos_stamp_from_unix(std::uint32_t t, std::uint16_t& date, std::uint16_t& time);

// Length of a NUL-terminated text inside a fixed field.
inline std::size_t field_len(const char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n && p[i]) ++i;
    return i;
}

}  // namespace velm

namespace velm {
// The RAR marker search of type detection: 0 and *pos when found.
int rar_find_marker(const char* path, std::int32_t* pos);
}  // namespace velm
