// LZH/LHA directory reader, header levels 0, 1 and 2.
#include <string>

#include "catalogue/cat_io.h"
#include "catalogue/reader_table.h"
#include "catalogue/reader_util.h"
#include "platform/bytes.h"

namespace velm {

namespace {

// The first 21 bytes of every header:
//   +0 size (level 2: low byte of a 16-bit size)  +1 checksum (level 2: high byte)
//   +2 method "-lh5-"  +7 compressed size  +11 uncompressed size
//   +15 DOS time, +17 DOS date (level 2: +15 Unix time)  +19 attribute  +20 level
// Level 0: name length, name, CRC-16.  Levels 1 and 2: (level 1: name length,
// name,) CRC-16, OS id, size of the first extended header; each extended
// header: type, data, size of the next one.
constexpr std::size_t base_len = 21;
constexpr std::size_t h_method = 2, h_csize = 7, h_usize = 11, h_time = 15, h_date = 17, h_level = 20;
constexpr std::size_t max_path = 510;  // a 255-character name behind a 255-character directory

constexpr std::uint8_t ext_common = 0, ext_name = 1, ext_dir = 2;

// Extended headers; the directory's FF separators become "\".
// Returns false on damage. removed counts the bytes of the headers read.
bool read_ext_headers(cursor& cur, std::size_t size, int level, std::string& name, std::string& dir,
                      std::int64_t& removed) {
    std::string data;
    while (size != 0) {
        if (size < 3) return false;  // cannot even hold its type and the next size
        data.resize(size - 2);
        unsigned char next[2];
        if (!cur.read(data.data(), data.size()) || !cur.read(next, 2)) return false;
        removed += static_cast<std::int64_t>(size);
        auto type = static_cast<std::uint8_t>(data[0]);
        std::string_view body(data.data() + 1, data.size() - 1);
        if (type == ext_dir) {
            dir.assign(body);
            for (char& ch : dir)
                if (static_cast<unsigned char>(ch) == 0xFF) ch = '\\';
        } else if (level == 2) {
            if (type == ext_name) name.assign(body);
            else if (type != ext_common && type != 3 && type != 4) return false;
        }
        if (dir.size() + name.size() > max_path) return false;
        size = get_u16le(next);
    }
    return true;
}

}  // namespace

int read_lzh(const char* path, std::int32_t start) {
    byte_source src;
    return read_lzh(src, path, start);
}

int read_lzh(byte_source& src, const char* path, std::int32_t start) {
    begin_read();
    if (!src.is_open() && !src.open(path)) return rd_cannot_open;
    cursor cur{src, start};
    bool first_lookup = true;
    std::string name, dir;
    while (true) {
        unsigned char b[base_len];
        std::size_t got = cur.read_some(b, base_len);
        if (got == 0 || b[0] == 0) return rd_ok;
        if (got < base_len) return rd_bad_header;
        int level = b[h_level];
        std::int64_t csize = get_u32le(b + h_csize);
        std::int64_t extra_skip = 0;
        name.clear();
        dir.clear();
        if (level == 0 || level == 1) {
            unsigned char nlen;
            if (!cur.read(&nlen, 1)) return rd_bad_header;
            name.resize(nlen);
            if (!cur.read(name.data(), nlen)) return rd_bad_header;
            if (level == 0) {
                unsigned char crc[2];
                if (!cur.read(crc, 2)) return rd_bad_header;
                extra_skip = std::max<std::int64_t>(0, static_cast<std::int64_t>(b[0]) - nlen - 22);
            } else {
                unsigned char tail[5];
                if (!cur.read(tail, 5)) return rd_bad_header;
                std::int64_t removed = 0;
                if (!read_ext_headers(cur, get_u16le(tail + 3), 1, name, dir, removed)) return rd_bad_header;
                csize -= removed;
            }
        } else if (level == 2) {
            unsigned char tail[5];
            if (!cur.read(tail, 5)) return rd_bad_header;
            std::int64_t removed = 0;
            if (!read_ext_headers(cur, get_u16le(tail + 3), 2, name, dir, removed)) return rd_bad_header;
        } else {
            return rd_bad_header;
        }
        if (b[h_method] != '-' || b[h_method + 4] != '-') return rd_bad_header;

        std::string full = dir + name;
        member_record m{};
        if (!set_member_path(m, full, '\\', first_lookup)) return rd_dir_full;
        m.packed_size = static_cast<std::uint32_t>(csize);
        m.size = get_u32le(b + h_usize);
        if (level == 2) {
            std::uint16_t d = 0, t = 0;
            dos_stamp_from_unix(get_u32le(b + h_time), d, t);
            m.date = d;
            m.time = t;
        } else {
            m.time = get_u16le(b + h_time);
            m.date = get_u16le(b + h_date);
        }
        m.method = static_cast<std::uint16_t>(b[h_method + 3] - '0');
        if (csize < 0 || !cur.skip(csize + extra_skip)) return rd_no_structure;
        if (store_member(m) == store::full) return rd_ok;
    }
}

}  // namespace velm
