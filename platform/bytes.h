// Little-endian field access for packed records: archive headers, the
// configuration record and records kept in emulated conventional memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velm {

// Reads two bytes, low byte first, one byte at a time, so p needs no alignment: bytes 34 12 give
// 0x1234.
inline std::uint16_t get_u16le(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t get_u32le(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    // Each byte is widened to 32 bits before its shift, so b[3] << 24 cannot overflow a signed
    // int.
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

inline std::uint64_t get_u64le(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    // The 32-bit half at p is the low half, the one at p + 4 the high half.
    return static_cast<std::uint64_t>(get_u32le(b)) | (static_cast<std::uint64_t>(get_u32le(b + 4)) << 32);
}

// The same bits read as two's complement: bytes FF FF give -1.
inline std::int16_t get_i16le(const void* p) { return static_cast<std::int16_t>(get_u16le(p)); }
inline std::int32_t get_i32le(const void* p) { return static_cast<std::int32_t>(get_u32le(p)); }

inline void put_u16le(void* p, std::uint16_t v) {
    auto* b = static_cast<std::uint8_t*>(p);
    b[0] = static_cast<std::uint8_t>(v);
    b[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put_u32le(void* p, std::uint32_t v) {
    auto* b = static_cast<std::uint8_t*>(p);
    // Writes the low byte first, the mirror of get_u32le: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace velm
