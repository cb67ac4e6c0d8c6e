// ARJ: the header search (also used by type detection to find an archive
// behind any stub) and the directory listing.
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "catalogue/cat_io.h"
#include "catalogue/reader_table.h"
#include "catalogue/reader_util.h"
#include "platform/bytes.h"

namespace velm {

namespace {

// Every header:
//   +0 60 EA   +2 basic header size n (0 ends the archive)   +4 basic header
//   +4+n CRC-32 of the basic header   then extended headers: size (0 = none),
//   that many bytes and a CRC-32, repeated.
constexpr unsigned char arj_id[] = {0x60, 0xEA};
constexpr std::size_t max_basic = 2169;
constexpr std::int64_t search_limit = 25000;

// Basic header fields.
constexpr std::size_t bh_first_size = 0, bh_host_os = 3, bh_flags = 4, bh_method = 5, bh_file_type = 6, bh_stamp = 8,
                      bh_csize = 12, bh_usize = 16, bh_fixed = 20;
constexpr std::uint8_t af_garbled = 0x01, af_secured = 0x40;
constexpr std::uint8_t ft_volume_bit = 0x04;
constexpr std::uint8_t os_unix = 2;
constexpr std::size_t max_name = 80;

constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}();

std::uint32_t crc32(const unsigned char* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    while (n--) c = crc_table[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

// Finds the first position from `from` on, below from + the limit, holding a
// header whose CRC is right.
std::int64_t search(byte_source& src, std::int64_t from = 0) {
    if (from < 0) from = 0;
    std::int64_t limit = std::min<std::int64_t>(src.size() - 2 - from, search_limit);
    if (limit <= 0) return -1;
    const unsigned char* buf = nullptr;
    std::size_t got = src.view(from, static_cast<std::size_t>(limit) + 4 + max_basic + 4, &buf);
    for (std::size_t p = 0; p < static_cast<std::size_t>(limit) && p + 4 <= got; ++p) {
        if (buf[p] != arj_id[0] || buf[p + 1] != arj_id[1]) continue;
        std::size_t n = get_u16le(&buf[p + 2]);
        if (n == 0 || n > max_basic || p + 4 + n + 4 > got) continue;
        if (crc32(&buf[p + 4], n) == get_u32le(&buf[p + 4 + n])) return from + static_cast<std::int64_t>(p);
    }
    return -1;
}

enum class hdr { ok, end, bad };

// Reads one header at the cursor into basic (n bytes), checks its CRC and
// passes over its extended headers.
hdr read_header(cursor& cur, unsigned char* basic, std::size_t& n) {
    unsigned char id[4];
    if (!cur.read(id, 4) || id[0] != arj_id[0] || id[1] != arj_id[1]) return hdr::bad;
    n = get_u16le(id + 2);
    if (n == 0) return hdr::end;
    if (n > max_basic) return hdr::bad;
    unsigned char crc[4];
    if (!cur.read(basic, n) || !cur.read(crc, 4) || crc32(basic, n) != get_u32le(crc)) return hdr::bad;
    unsigned char ext[2];
    while (true) {
        if (!cur.read(ext, 2)) return hdr::bad;
        std::size_t en = get_u16le(ext);
        if (en == 0) break;
        cur.skip(static_cast<std::int64_t>(en) + 4);
    }
    return hdr::ok;
}

// The name and comment behind the fixed part; false when the header is too
// short for its own fields.
bool name_and_comment(const unsigned char* basic, std::size_t n, std::string_view& name, std::string_view& comment) {
    std::size_t at = basic[bh_first_size];
    if (n < bh_fixed || at > n) return false;
    const char* p = reinterpret_cast<const char*>(basic);
    std::size_t name_end = at + field_len(p + at, n - at);
    name = std::string_view(p + at, name_end - at);
    std::size_t c = name_end < n ? name_end + 1 : n;
    comment = std::string_view(p + c, field_len(p + c, n - c));
    return true;
}

void take_header_facts(const unsigned char* basic, std::string_view comment) {
    auto& cat = catalogue();
    if (cat.comment.empty() && !comment.empty()) {
        char text[comment_chars];
        std::size_t k = std::min<std::size_t>(comment.size(), comment_chars);
        for (std::size_t i = 0; i < k; ++i) text[i] = (comment[i] == '\r' || comment[i] == '\n') ? ' ' : comment[i];
        cat.comment.assign(std::string_view(text, k));
    }
    if (basic[bh_flags] & af_secured) cat.authenticity = 3;
}

}  // namespace

int arj_find_header(const char* path, std::int32_t* pos) {
    byte_source src;
    return arj_find_header(src, path, pos);
}

int arj_find_header(byte_source& src, const char* path, std::int32_t* pos) {
    return arj_find_header_from(src, path, 0, pos);
}

int arj_find_header_from(byte_source& src, const char* path, std::int32_t from, std::int32_t* pos) {
    if (!src.is_open() && !src.open(path)) return rd_cannot_open;
    std::int64_t p = search(src, from);
    if (p < 0) return rd_bad_header;
    *pos = static_cast<std::int32_t>(p);
    return rd_ok;
}

int read_arj(const char* path, std::int32_t start) {
    byte_source src;
    return read_arj(src, path, start);
}

int read_arj(byte_source& src, const char* path, std::int32_t start) {
    begin_read();
    if (!src.is_open() && !src.open(path)) return rd_cannot_open;
    // The search finds the header again from where detection found it (a
    // stub longer than the search's reach has it far in).
    std::int64_t first = search(src, start);
    if (first < 0) return rd_bad_header;
    cursor cur{src, first};
    unsigned char basic[max_basic];
    std::size_t n = 0;
    std::string_view name, comment;
    // The main header describes the archive, not a member.
    if (read_header(cur, basic, n) != hdr::ok || !name_and_comment(basic, n, name, comment)) return rd_bad_header;
    take_header_facts(basic, comment);

    bool first_lookup = true;
    while (true) {
        hdr h = read_header(cur, basic, n);
        if (h == hdr::end) return rd_ok;
        if (h == hdr::bad || !name_and_comment(basic, n, name, comment)) return rd_bad_header;
        char path_buf[max_name];
        std::size_t len = std::min(name.size(), max_name);
        std::memcpy(path_buf, name.data(), len);
        // The path flag says "/" separates directories; ARJ for Unix stores
        // "/" without setting it. "/" is never part of a DOS name, so it is a
        // separator either way.
        for (std::size_t i = 0; i < len; ++i)
            if (path_buf[i] == '/') path_buf[i] = '\\';
        take_header_facts(basic, comment);

        member_record m{};
        if (!set_member_path(m, std::string_view(path_buf, len), '\\', first_lookup)) return rd_dir_full;
        m.packed_size = get_u32le(basic + bh_csize);
        m.size = get_u32le(basic + bh_usize);
        m.method = basic[bh_method];
        std::uint32_t stamp = get_u32le(basic + bh_stamp);
        // ARJ made on Unix keeps the Unix time in the stamp field; read as
        // DOS fields it would give dates of 2002-2033 or none at all.
        if (basic[bh_host_os] == os_unix) {
            std::uint16_t date = 0, time = 0;  // the record is packed: no references into it
            dos_stamp_from_unix(stamp, date, time);
            m.date = date;
            m.time = time;
        } else {
            m.time = static_cast<std::uint16_t>(stamp);
            m.date = static_cast<std::uint16_t>(stamp >> 16);
        }
        if (basic[bh_file_type] & ft_volume_bit) m.flags = mf_volume;
        if (basic[bh_flags] & af_garbled) m.flags = mf_encrypted;
        if (store_member(m) == store::full) return rd_ok;
        cur.skip(m.packed_size);
    }
}

}  // namespace velm
