// Single files compressed with the MS-DOS/Windows COMPRESS formats SZDD and
// KWAJ, listed as a one-member archive.
#include <cstring>
#include <string_view>

#include "catalogue/cat_io.h"
#include "catalogue/reader_table.h"
#include "catalogue/reader_util.h"
#include "platform/bytes.h"

namespace velm {

namespace {
// SZDD: +0 signature  +8 mode  +9 last character of the name  +10 uncompressed length
// KWAJ: +0 signature  +8 method  +10 data offset  +12 flags  +14 first optional
// field, the uncompressed length when flag bit 0 is set
constexpr unsigned char sig_szdd[] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr unsigned char sig_kwaj[] = {'K', 'W', 'A', 'J', 0x88, 0xF0, 0x27, 0xD1};
constexpr std::size_t head_len = 17, szdd_length = 10, kwaj_flags = 12, kwaj_length = 14;
constexpr std::uint16_t kwaj_has_length = 0x0001;
}  // namespace

int read_compressed_file(const char* path, std::int32_t start) {
    byte_source src;
    return read_compressed_file(src, path, start);
}

int read_compressed_file(byte_source& src, const char* path, std::int32_t /*start*/) {
    begin_read();
    std::uint16_t date = 0, time = 0;
    std::uint32_t length = 0;
    if (!src.is_open() && !src.open(path)) return rd_cannot_open;
    if (!src.file_time(&date, &time)) return rd_cannot_open;
    length = static_cast<std::uint32_t>(src.size());
    unsigned char h[head_len + 1] = {};
    std::size_t got = src.read_at(0, h, sizeof h);
    if (got < head_len) return rd_bad_header;
    member_record m{};
    if (std::memcmp(h, sig_szdd, sizeof sig_szdd) == 0) {
        m.method = 1;
        m.packed_size = get_u32le(h + szdd_length);
    } else if (std::memcmp(h, sig_kwaj, sizeof sig_kwaj) == 0) {
        m.method = 2;
        // Without flag bit 0 the field holds something else: no length known.
        if (get_u16le(h + kwaj_flags) & kwaj_has_length) m.packed_size = get_u32le(h + kwaj_length);
    } else {
        return rd_bad_header;
    }
    std::string_view p(path);
    std::size_t cut = p.find_last_of("\\/:");
    set_member_name(m, cut == std::string_view::npos ? p : p.substr(cut + 1));
    m.size = length;
    m.date = date;
    m.time = time;
    store_member(m);
    return rd_ok;
}

}  // namespace velm
