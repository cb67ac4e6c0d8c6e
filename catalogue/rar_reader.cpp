// RAR 1.5/2.x directory reader: blocks of a 7-byte header each.
#include <string>

#include "catalogue/cat_io.h"
#include "catalogue/reader_table.h"
#include "catalogue/reader_util.h"
#include "platform/bytes.h"

namespace velm {

namespace {
// Block header: +0 CRC  +2 type  +3 flags  +5 header size; bit 15 of the
// flags adds a 4-byte added size behind it.
// File block (type 74h) behind the 7 bytes: +0 packed size  +4 unpacked size
// +8 host OS  +9 file CRC  +13 DOS time (low word) and date  +17 version
// +18 method "0"-"5"  +19 name size  +21 attributes, then the name.
constexpr std::size_t blk_len = 7, b_type = 2, b_flags = 3, b_size = 5;
constexpr std::uint8_t type_file = 0x74;
constexpr std::uint16_t bf_long = 0x8000;
constexpr std::uint16_t ff_encrypted = 0x0004;
constexpr std::uint16_t mf_authenticity = 0x0020;
constexpr std::size_t file_len = 25, f_packed = 0, f_unpacked = 4, f_stamp = 13, f_method = 18, f_name_size = 19;
}  // namespace

int read_rar(const char* path, std::int32_t start) {
    byte_source src;
    return read_rar(src, path, start);
}

int read_rar(byte_source& src, const char* path, std::int32_t start) {
    auto& cat = catalogue();
    begin_read();
    cat.authenticity = 0;
    if (!src.is_open() && !src.open(path)) return rd_cannot_open;
    cursor cur{src, start};
    unsigned char marker[blk_len], main_hdr[blk_len];
    if (!cur.read(marker, blk_len) || !cur.read(main_hdr, blk_len)) return rd_bad_header;
    std::uint16_t main_flags = get_u16le(main_hdr + b_flags);
    cur.skip(std::max<std::int64_t>(0, static_cast<std::int64_t>(get_u16le(main_hdr + b_size)) - 7));

    auto finish = [&] {
        if (main_flags & mf_authenticity) cat.authenticity = 1;
        return rd_ok;
    };
    bool first_lookup = true;
    std::string name;
    while (true) {
        unsigned char b[blk_len];
        if (!cur.read(b, blk_len)) return finish();
        std::uint16_t flags = get_u16le(b + b_flags);
        std::int64_t hsize = get_u16le(b + b_size);
        if (b[b_type] == type_file) {
            unsigned char f[file_len];
            if (!cur.read(f, file_len)) return rd_bad_header;
            std::size_t nsize = get_u16le(f + f_name_size);
            name.resize(nsize);
            if (!cur.read(name.data(), nsize)) return rd_bad_header;
            // A Unicode name follows the plain one behind a NUL.
            name.resize(field_len(name.data(), nsize));
            member_record m{};
            if (!set_member_path(m, name, '\\', first_lookup)) return rd_dir_full;
            m.packed_size = get_u32le(f + f_packed);
            m.size = get_u32le(f + f_unpacked);
            std::uint32_t stamp = get_u32le(f + f_stamp);
            m.time = static_cast<std::uint16_t>(stamp);
            m.date = static_cast<std::uint16_t>(stamp >> 16);
            m.method = static_cast<std::uint16_t>(f[f_method] - '0');
            if (flags & ff_encrypted) m.flags = mf_encrypted;
            if (store_member(m) == store::full) return finish();
            std::int64_t skip = hsize - static_cast<std::int64_t>(nsize) - 32 + m.packed_size;
            if (skip > 0 && !cur.skip(skip)) return rd_no_structure;
        } else {
            std::int64_t added = 0, read = blk_len;
            if (flags & bf_long) {
                unsigned char a[4];
                if (!cur.read(a, 4)) return rd_bad_header;
                added = get_u32le(a);
                read += 4;
            }
            // The header size counts the added-size field itself.
            std::int64_t skip = hsize - read + added;
            if (skip > 0 && !cur.skip(skip)) return rd_no_structure;
        }
    }
}

}  // namespace velm
