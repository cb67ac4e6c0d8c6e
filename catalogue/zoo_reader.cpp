// ZOO directory reader: a chain of directory entries from the archive header.
#include <unordered_set>

#include "catalogue/cat_io.h"
#include "catalogue/reader_table.h"
#include "catalogue/reader_util.h"
#include "platform/bytes.h"

namespace velm {

namespace {
// Archive header: +0 text[20]  +20 tag FDC4A7DC  +24 first entry position ... (34 bytes)
// Entry (51 bytes read): +0 tag  +4 type  +5 method  +6 next entry  +10 data
// position (0 ends the directory)  +14 DOS date  +16 DOS time  +18 CRC-16
// +20 uncompressed size  +24 compressed size  +28 version  +30 deleted
// +31 structure, comment position and size  +38 name[13]
constexpr std::uint32_t zoo_tag = 0xFDC4A7DCu;
constexpr std::size_t arc_len = 34, arc_tag = 20, arc_first = 24;
constexpr std::size_t ent_len = 51, e_tag = 0, e_method = 5, e_next = 6, e_data = 10, e_date = 14,
                      e_time = 16, e_usize = 20, e_csize = 24, e_deleted = 30, e_name = 38;
}  // namespace

int read_zoo(const char* path, std::int32_t start) {
    byte_source src;
    return read_zoo(src, path, start);
}

int read_zoo(byte_source& src, const char* path, std::int32_t start) {
    begin_read();
    if (!src.is_open() && !src.open(path)) return rd_cannot_open;
    cursor cur{src, start};
    unsigned char a[arc_len];
    if (!cur.read(a, arc_len) || get_u32le(a + arc_tag) != zoo_tag) return rd_bad_header;
    if (!cur.seek(get_u32le(a + arc_first))) return rd_no_structure;
    // A chain that comes back to an entry already read would never end.
    std::unordered_set<std::int64_t> seen;
    while (true) {
        if (!seen.insert(cur.pos).second) return rd_bad_header;
        unsigned char e[ent_len];
        if (!cur.read(e, ent_len) || get_u32le(e + e_tag) != zoo_tag) return rd_bad_header;
        if (get_u32le(e + e_data) == 0) return rd_ok;
        if (!cur.seek(get_u32le(e + e_next))) return rd_no_structure;
        if (e[e_deleted] != 0) continue;
        member_record m{};
        const char* name = reinterpret_cast<const char*>(e + e_name);
        set_member_name(m, std::string_view(name, field_len(name, 13)));
        m.method = e[e_method];
        m.date = get_u16le(e + e_date);
        m.time = get_u16le(e + e_time);
        m.size = get_u32le(e + e_usize);
        m.packed_size = get_u32le(e + e_csize);
        if (store_member(m) == store::full) return rd_ok;
    }
}

}  // namespace velm
