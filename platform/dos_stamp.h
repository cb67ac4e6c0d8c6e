// The packed date and time of DOS directory entries and file handles: a
// data layout only, no service, so that the layers above the machine's
// seams can read and write stamps without a second way to DOS.
#pragma once

#include <cstdint>

namespace velm {

// File dates and times as DOS packs them: years since 1980 (7 bits), month,
// day; hours, minutes, seconds halved. Each field is cut to its bits; the
// caller decides what a year DOS cannot say becomes.
constexpr std::uint16_t dos_pack_date(int year, int month, int day) {
    return static_cast<std::uint16_t>((((year - 1980) & 0x7F) << 9) | ((month & 0xF) << 5) | (day & 0x1F));
}
constexpr std::uint16_t dos_pack_time(int hour, int minute, int second) {
    return static_cast<std::uint16_t>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) | ((second / 2) & 0x1F));
}
// The fields back out of the packed forms, unchecked: year 1980-2107,
// month and day as stored (0 and 13-15 can occur), seconds always even.
struct dos_date_fields {
    int year, month, day;
};
struct dos_time_fields {
    int hour, minute, second;
};
constexpr dos_date_fields dos_unpack_date(std::uint16_t date) {
    return {((date >> 9) & 0x7F) + 1980, (date >> 5) & 0xF, date & 0x1F};
}
constexpr dos_time_fields dos_unpack_time(std::uint16_t time) {
    return {(time >> 11) & 0x1F, (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

}  // namespace velm
