// HAP directory reader: a 15-byte archive header, then 40-byte entries.
#include "catalogue/cat_io.h"
#include "catalogue/reader_table.h"
#include "catalogue/reader_util.h"
#include "platform/bytes.h"

namespace velm {

namespace {
// Archive header: +0 signature 91 33 "HF"  +4 comment length c (comment follows).
// Entry: +4 compressed size  +18 DOS time  +20 DOS date  +22 uncompressed size
// +26 name[13]  +39 method code (21 learn-stored, 22 learn)
constexpr std::size_t arc_len = 15, a_comment_len = 4;
constexpr std::size_t ent_len = 40, e_csize = 4, e_time = 18, e_date = 20, e_usize = 22, e_name = 26,
                      e_method = 39;
constexpr std::uint8_t code_stored = 21, code_learn = 22;
}  // namespace

int read_hap(const char* path, std::int32_t start) {
    byte_source src;
    return read_hap(src, path, start);
}

int read_hap(byte_source& src, const char* path, std::int32_t /*start: only plain HAP files are recognised*/) {
    begin_read();
    if (!src.is_open() && !src.open(path)) return rd_cannot_open;
    cursor cur{src, 0};
    unsigned char a[arc_len];
    if (!cur.read(a, arc_len)) return rd_bad_header;
    std::uint32_t c = get_u32le(a + a_comment_len);
    if (c > 0 && c < comment_chars) {
        char text[comment_chars];
        std::size_t got = cur.read_some(text, c);
        set_comment_collapsed(std::string_view(text, got));
    } else if (c >= comment_chars) {
        if (!cur.skip(c)) return rd_no_structure;
    }
    unsigned char e[ent_len];
    while (cur.read(e, ent_len)) {
        std::uint32_t csize = get_u32le(e + e_csize);
        if (!cur.skip(csize)) return rd_no_structure;
        member_record m{};
        const char* name = reinterpret_cast<const char*>(e + e_name);
        set_member_name(m, std::string_view(name, field_len(name, 13)));
        m.packed_size = csize;
        m.size = get_u32le(e + e_usize);
        m.time = get_u16le(e + e_time);
        m.date = get_u16le(e + e_date);
        m.method = e[e_method] == code_stored ? 1 : e[e_method] == code_learn ? 2 : 0;
        if (store_member(m) == store::full) return rd_ok;
    }
    return rd_ok;
}

}  // namespace velm
