// SQZ directory reader: an 8-byte archive header, then blocks.
#include <cstring>
#include <string>

#include "catalogue/cat_io.h"
#include "catalogue/reader_table.h"
#include "catalogue/reader_util.h"
#include "platform/bytes.h"

namespace velm {

namespace {
constexpr char sqz_sig[] = "HLSQZ";
constexpr std::size_t arc_len = 8;
constexpr int first_file_type = 19;
// File header behind its size byte t: +0 checksum  +1 method  +2 compressed
// size  +6 uncompressed size  +10 DOS time (low word) and date  +14 attributes
// +15 CRC  +19 name of t - 18 bytes with "\" separators
constexpr std::size_t fh_fixed = 19, f_method = 1, f_csize = 2, f_usize = 6, f_stamp = 10;

// Other blocks: how many bytes of fixed fields follow the type byte, where
// the length n sits among them, and how far to skip after them (n - back).
struct block_shape {
    std::size_t fixed;
    std::size_t len_at;
    int back;
};
block_shape shape_of(int t) {
    switch (t) {
    case 1: return {9, 2, 0};
    case 2: return {3, 0, 1};
    case 3: return {2, 0, 0};
    case 4: return {6, 0, 2};
    case 5: return {11, 0, 9};
    case 6: return {8, 0, 6};
    case 7: return {9, 0, 7};
    default: return {2, 0, 0};  // 8 to 18
    }
}
}  // namespace

int read_sqz(const char* path, std::int32_t start) {
    byte_source src;
    return read_sqz(src, path, start);
}

int read_sqz(byte_source& src, const char* path, std::int32_t start) {
    begin_read();
    if (!src.is_open() && !src.open(path)) return rd_cannot_open;
    cursor cur{src, start};
    unsigned char a[arc_len];
    if (!cur.read(a, arc_len) || std::memcmp(a, sqz_sig, sizeof sqz_sig - 1) != 0) return rd_cannot_open;
    int result = rd_ok;
    bool first_lookup = true;
    std::string name;
    while (true) {
        unsigned char t;
        if (!cur.read(&t, 1)) return rd_cannot_open;  // the end block is missing
        if (t == 0) return result;
        if (t >= first_file_type) {
            unsigned char h[fh_fixed];
            name.resize(static_cast<std::size_t>(t) - 18);
            if (!cur.read(h, fh_fixed) || !cur.read(name.data(), name.size())) return rd_cannot_open;
            member_record m{};
            std::uint32_t csize = get_u32le(h + f_csize);
            name.resize(field_len(name.data(), name.size()));
            if (set_member_path(m, name, '\\', first_lookup)) {
                m.method = h[f_method];
                m.packed_size = csize;
                m.size = get_u32le(h + f_usize);
                std::uint32_t stamp = get_u32le(h + f_stamp);
                m.time = static_cast<std::uint16_t>(stamp);
                m.date = static_cast<std::uint16_t>(stamp >> 16);
                if (store_member(m) == store::full) return result;
            } else {
                result = rd_dir_full;
            }
            if (!cur.skip(csize)) return rd_cannot_open;
            continue;
        }
        block_shape s = shape_of(t);
        unsigned char f[11];
        if (!cur.read(f, s.fixed)) return rd_cannot_open;
        // A length shorter than the fields it covers would step backwards.
        std::int64_t skip = static_cast<std::int64_t>(get_u16le(f + s.len_at)) - s.back;
        if (skip < 0 || !cur.skip(skip)) return rd_cannot_open;
    }
}

}  // namespace velm
