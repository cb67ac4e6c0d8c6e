// Helpers of the catalogue tests: reading a file into plain values, and a
// small byte builder for hand-made archive fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"

namespace velm::test {

struct listed {
    std::string dir, name;
    std::uint32_t packed = 0, size = 0;
    std::string date, time, method;
    unsigned flags = 0;
};

struct listing {
    int type = 0;      // detection code
    int result = -1;   // reader result
    std::string comment;
    std::vector<listed> members;
    const listed* find(std::string_view name) const {
        for (const auto& m : members)
            if (m.name == name) return &m;
        return nullptr;
    }
};

// Fresh catalogue of the given capacity (and mask) for each test.
void fresh_catalogue(int capacity = 5000, int npaths = 200, const char* mask = "");
listing collect(int result);
// DOS form of a host path: drive X: is mapped to its folder (after
// fresh_catalogue, which resets the DOS services).
std::string dos_path(const std::string& host);
// Detection and read_catalogue on a host path, given in its DOS form.
listing read_path(const std::string& path, int capacity = 5000, const char* mask = "");

std::string dos_date(std::uint16_t d);
std::string dos_time(std::uint16_t t);
std::uint16_t make_date(int y, int m, int d);
std::uint16_t make_time(int h, int mi, int s);

// Little-endian byte builder.
struct bytes {
    std::string b;
    bytes& u8(unsigned v) { b += static_cast<char>(v & 0xFF); return *this; }
    bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
    bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    bytes& str(std::string_view s) { b.append(s); return *this; }
    bytes& fill(std::size_t n, char c = 0) { b.append(n, c); return *this; }
    bytes& field(std::string_view s, std::size_t n) {  // fixed-width, NUL-padded
        std::string f(s.substr(0, n));
        f.resize(n, '\0');
        b += f;
        return *this;
    }
    std::size_t size() const { return b.size(); }
};

}  // namespace velm::test

namespace velm::test {

// ZIP fixtures: local headers, central directory and end record.
struct zentry {
    std::string name;
    std::string data;
    std::uint16_t flags = 0, method = 0;
    std::string extra;
    std::uint32_t ext_attr = 0;
    std::uint16_t date = 0x2821, time = 0x6000;  // 2000-01-01 12:00:00
};
// prefix goes before the archive (a stub); offsets count it, as in an
// adjusted self-extractor.
std::string build_zip(const std::vector<zentry>& entries, std::string_view comment = {},
                      std::string_view prefix = {});
std::string zip_local(const zentry& e);
std::uint32_t crc32_of(std::string_view data);

}  // namespace velm::test

namespace velm::test {
// Writes data to a file of that name and runs one reader on it directly
// (no detection), the catalogue typed as `type`.
listing read_direct(int (*reader)(const char*, std::int32_t), char type, const std::string& data,
                    const char* name = "T.DAT", std::int32_t start = 0);
}  // namespace velm::test
