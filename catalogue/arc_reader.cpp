// ARC and PAK directory reader.
#include "catalogue/cat_io.h"
#include "catalogue/reader_table.h"
#include "catalogue/reader_util.h"
#include "platform/bytes.h"

namespace velm {

namespace {
// Each member: 1A, header type (0 end, 1 old stored, 2-11 method), then
//   +0 name[13]  +13 compressed size  +17 DOS date  +19 DOS time  +21 CRC-16
//   +23 uncompressed size (absent for type 1)
constexpr unsigned char arc_mark = 0x1A;
constexpr int max_type = 11;
constexpr std::size_t h_name = 0, h_csize = 13, h_date = 17, h_time = 19, h_usize = 23;
constexpr std::size_t len_old = 23, len_new = 27;
}  // namespace

int read_arc(const char* path, std::int32_t start) {
    byte_source src;
    return read_arc(src, path, start);
}

int read_arc(byte_source& src, const char* path, std::int32_t start) {
    begin_read();
    if (!src.is_open() && !src.open(path)) return rd_cannot_open;
    cursor cur{src, start};
    while (true) {
        unsigned char mt[2];
        if (!cur.read(mt, 2) || mt[0] != arc_mark) return rd_bad_header;
        int type = mt[1];
        if (type == 0) return rd_ok;
        if (type > max_type) return rd_bad_header;
        unsigned char h[len_new];
        if (!cur.read(h, type == 1 ? len_old : len_new)) return rd_no_structure;
        std::uint32_t csize = get_u32le(h + h_csize);
        if (!cur.skip(csize)) return rd_no_structure;
        // Once full, the walk goes on to the end marker without storing, so
        // that a damaged tail is still noticed.
        if (catalogue_full()) continue;
        member_record m{};
        const char* name = reinterpret_cast<const char*>(h + h_name);
        set_member_name(m, std::string_view(name, field_len(name, 13)));
        m.packed_size = csize;
        m.size = type == 1 ? csize : get_u32le(h + h_usize);
        m.date = get_u16le(h + h_date);
        m.time = get_u16le(h + h_time);
        m.method = static_cast<std::uint16_t>(type);
        store_member(m);
    }
}

}  // namespace velm
