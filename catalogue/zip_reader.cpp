// ZIP directory readers: the central directory found from the end of the
// file, and the local headers of a spanned (backup) set walked from the front.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/cat_io.h"
#include "catalogue/reader_table.h"
#include "catalogue/reader_util.h"
#include "platform/bytes.h"

namespace velm {

namespace {

constexpr unsigned char sig_central[] = {'P', 'K', 1, 2};
constexpr unsigned char sig_local[] = {'P', 'K', 3, 4};
constexpr unsigned char sig_end[] = {'P', 'K', 5, 6};
constexpr unsigned char sig_spanned[] = {'P', 'K', 7, 8};
constexpr unsigned char sig_end64[] = {'P', 'K', 6, 6};
constexpr unsigned char sig_locator64[] = {'P', 'K', 6, 7};

bool is_sig(const unsigned char* p, const unsigned char (&sig)[4]) { return std::memcmp(p, sig, 4) == 0; }

constexpr std::size_t max_name = 150;  // longer names count as damage

// End of central directory, offsets behind its signature.
constexpr std::size_t eocd_rest = 18;
constexpr std::size_t eocd_total = 6;
constexpr std::size_t eocd_cd_offset = 12;
constexpr std::size_t eocd_comment_len = 16;

// Central directory file header, offsets behind its signature.
//  +4 flags  +6 method  +8 time  +10 date  +16 csize  +20 usize
//  +24 name len  +26 extra len  +28 comment len  +34 external attributes
constexpr std::size_t cd_rest = 42;
constexpr std::size_t cd_flags = 4, cd_method = 6, cd_time = 8, cd_date = 10, cd_csize = 16,
                      cd_usize = 20, cd_name_len = 24, cd_extra_len = 26, cd_comment_len = 28,
                      cd_ext_attr = 34;

// Local file header, offsets behind its signature.
constexpr std::size_t lh_rest = 26;
constexpr std::size_t lh_flags = 2, lh_method = 4, lh_time = 6, lh_date = 8, lh_csize = 14,
                      lh_usize = 18, lh_name_len = 22, lh_extra_len = 24;

constexpr std::uint16_t zf_authenticity = 1u << 13;

// ZIP64: the locator lies just before the end record and points at the
// 64-bit end record, whose count and offset stand where the 16- and 32-bit
// fields say 0xFFFF / 0xFFFFFFFF.
constexpr std::size_t loc64_size = 20, loc64_offset = 8;  // from the locator's start
constexpr std::size_t end64_rest = 52, end64_total = 28, end64_cd_offset = 44;  // behind its signature
constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint32_t zip64_mark32 = 0xFFFFFFFFu;
constexpr std::size_t max_extra = 65535;

// Where the walk starts and how many entries the end record promises.
struct directory_facts {
    std::int64_t cd = 0;
    std::int64_t total = 0;
};

// The ZIP64 end record, when a locator stands before the plain end record:
// its values replace the plain ones. Without a locator the plain ones stand.
bool read_zip64_end(byte_source& src, std::int64_t end_pos, directory_facts& f) {
    if (end_pos < static_cast<std::int64_t>(loc64_size)) return true;
    unsigned char loc[loc64_size];
    cursor cur{src, end_pos - static_cast<std::int64_t>(loc64_size)};
    if (!cur.read(loc, loc64_size) || !is_sig(loc, sig_locator64)) return true;
    std::uint64_t at = get_u64le(loc + loc64_offset);
    unsigned char sig[4];
    unsigned char rec[end64_rest];
    if (at > static_cast<std::uint64_t>(src.size()) || !cur.seek(static_cast<std::int64_t>(at)) ||
        !cur.read(sig, 4) || !is_sig(sig, sig_end64) || !cur.read(rec, end64_rest))
        return false;
    std::uint64_t cd = get_u64le(rec + end64_cd_offset);
    std::uint64_t total = get_u64le(rec + end64_total);
    if (cd > static_cast<std::uint64_t>(src.size()) || total > static_cast<std::uint64_t>(src.size())) return false;
    // Only the fields that the plain record could not hold are taken: a
    // self-extractor's adjusted plain offset stays what it says.
    if (f.cd == zip64_mark32) f.cd = static_cast<std::int64_t>(cd);
    if (f.total == 0xFFFF) f.total = static_cast<std::int64_t>(total);
    return true;
}

// The 64-bit sizes of a member from its ZIP64 extra field: only the fields
// whose 32-bit value is 0xFFFFFFFF are there, uncompressed size first.
void apply_zip64_extra(const unsigned char* extra, std::size_t n, std::uint32_t usize32, std::uint32_t csize32,
                       std::uint64_t& usize, std::uint64_t& csize) {
    std::size_t i = 0;
    while (i + 4 <= n) {
        unsigned id = get_u16le(extra + i);
        std::size_t len = get_u16le(extra + i + 2);
        const unsigned char* body = extra + i + 4;
        if (i + 4 + len > n) return;
        if (id == zip64_extra_id) {
            std::size_t k = 0;
            if (usize32 == zip64_mark32 && k + 8 <= len) usize = get_u64le(body + k), k += 8;
            if (csize32 == zip64_mark32 && k + 8 <= len) csize = get_u64le(body + k), k += 8;
            return;
        }
        i += 4 + len;
    }
}

// A size the 32-bit record field cannot hold is kept as 0xFFFFFFFF with its
// mark in the flags, so the member line can say it is larger.
std::uint32_t capped(std::uint64_t v, member_record& m, std::uint16_t mark) {
    if (v <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(v);
    m.flags |= mark;
    return 0xFFFFFFFFu;
}
constexpr std::uint8_t dos_attr_volume = 0x08;

// The end record lies within the last 65,200 bytes (the search of 200-byte
// windows gives up once it has passed 65,000). Nearly every file has it in
// the last few bytes, so the tail is first read in a short piece and the rest
// of the searched span only when the record is not there.
constexpr std::int64_t search_span = 65200;
constexpr std::int64_t first_piece = 16384;

// Backward search for the end record: the one nearest the end of the file
// wins. Returns its position or -1.
std::int64_t find_end_record(byte_source& src) {
    const std::int64_t len = src.size();
    const std::int64_t span = std::min(len, search_span);
    std::int64_t searched = 0;  // bytes at the end already looked at
    for (std::int64_t piece : {std::min(span, first_piece), span}) {
        if (piece <= searched) continue;
        std::int64_t start = len - piece;
        // The first bytes of what was searched before come again, so that a
        // signature split across the two pieces is still seen.
        std::int64_t stop = std::min(len, len - searched + 3);
        const unsigned char* buf = nullptr;
        std::size_t want = static_cast<std::size_t>(stop - start);
        std::size_t got = src.view(start, want, &buf);
        if (got < want) return -1;
        for (std::size_t i = got >= 4 ? got - 4 + 1 : 0; i-- > 0;)
            if (is_sig(buf + i, sig_end)) return start + static_cast<std::int64_t>(i);
        searched = piece;
    }
    return -1;
}

}  // namespace

int read_zip(const char* path, std::int32_t start) {
    byte_source src;
    return read_zip(src, path, start);
}

int read_zip(byte_source& src, const char* path, std::int32_t /*start: offsets in the file are absolute*/) {
    auto& cat = catalogue();
    begin_read();
    if (!src.is_open() && !src.open(path)) return rd_bad_header;
    const std::int64_t len = src.size();

    std::int64_t end_pos = find_end_record(src);
    if (end_pos < 0) return rd_no_structure;
    unsigned char sig[4];
    unsigned char end[eocd_rest];
    cursor cur{src, end_pos};
    if (!cur.read(sig, 4) || !is_sig(sig, sig_end) || !cur.read(end, eocd_rest)) return rd_no_structure;
    directory_facts facts;
    facts.cd = get_u32le(end + eocd_cd_offset);
    facts.total = get_u16le(end + eocd_total);
    if (!read_zip64_end(src, end_pos, facts)) return rd_no_structure;
    cat.declared = facts.total;
    std::int64_t cd = facts.cd;
    if (cd > len || !cur.seek(cd) || !cur.read(sig, 4) || !is_sig(sig, sig_central)) return rd_no_structure;

    bool first_lookup = true;
    char name[max_name];
    std::vector<unsigned char> extra_buf(max_extra);
    while (true) {
        unsigned char h[cd_rest];
        if (!cur.read(h, cd_rest)) return rd_no_structure;
        std::size_t name_len = get_u16le(h + cd_name_len);
        if (name_len > max_name || !cur.read(name, name_len)) return rd_no_structure;
        member_record m{};
        if (!set_member_path(m, std::string_view(name, name_len), '/', first_lookup)) return rd_dir_full;
        std::uint32_t csize32 = get_u32le(h + cd_csize), usize32 = get_u32le(h + cd_usize);
        std::uint64_t csize = csize32, usize = usize32;
        m.date = get_u16le(h + cd_date);
        m.time = get_u16le(h + cd_time);
        m.method = get_u16le(h + cd_method);
        m.flags = static_cast<std::uint16_t>(get_u16le(h + cd_flags) & ~(mf_size_capped | mf_packed_capped));
        if (h[cd_ext_attr] & dos_attr_volume) m.flags |= mf_volume;
        if (m.flags & zf_authenticity) cat.authenticity = 1;

        std::size_t extra = get_u16le(h + cd_extra_len);
        if (extra > 0) {
            // Only the first extra header of an entry counts for the
            // authenticity mark; the ZIP64 sizes may sit in any of them,
            // and are looked for only when a size field says so.
            const bool sized64 = csize32 == zip64_mark32 || usize32 == zip64_mark32;
            unsigned char* ex = extra_buf.data();
            std::size_t want = sized64 ? extra : 2;
            if (want < 2 || !cur.read(ex, want)) return rd_no_structure;
            if (ex[0] == 0x07 && ex[1] == 0x00) cat.authenticity = 1;
            if (sized64) apply_zip64_extra(ex, extra, usize32, csize32, usize, csize);
            extra -= want;
        }
        m.packed_size = capped(csize, m, mf_packed_capped);
        m.size = capped(usize, m, mf_size_capped);
        if (store_member(m) == store::full) return rd_ok;
        cur.skip(static_cast<std::int64_t>(extra) + get_u16le(h + cd_comment_len));
        if (!cur.read(sig, 4)) return rd_no_structure;
        if (is_sig(sig, sig_central)) continue;
        if (is_sig(sig, sig_end64)) {
            // The ZIP64 end record and its locator stand between the
            // directory and the plain end record, which holds the comment.
            cur.pos = end_pos + 4;
        } else if (!is_sig(sig, sig_end)) {
            return rd_no_structure;
        }
        if (!cur.read(end, eocd_rest)) return rd_no_structure;
        std::size_t clen = get_u16le(end + eocd_comment_len);
        if (clen <= comment_chars) {
            char text[comment_chars];
            std::size_t got = cur.read_some(text, clen);
            set_comment_collapsed(std::string_view(text, got));
        }
        return rd_ok;
    }
}

int read_zip_spanned(const char* path, std::int32_t start) {
    byte_source src;
    return read_zip_spanned(src, path, start);
}

int read_zip_spanned(byte_source& src, const char* path, std::int32_t /*start*/) {
    auto& cat = catalogue();
    begin_read();
    if (!src.is_open() && !src.open(path)) return rd_bad_header;
    std::int64_t remaining = src.size();
    cursor cur{src, 0};
    unsigned char sig[4];
    if (!cur.read(sig, 4) || !is_sig(sig, sig_spanned)) return rd_no_structure;
    remaining -= 4;

    // Volumes of the set: on the path's drive root, or beside the path when
    // it has no drive (a host path given to the developer listing).
    std::string_view p(path);
    std::string vol_prefix;
    if (p.size() >= 2 && p[1] == ':') {
        vol_prefix = std::string(p.substr(0, 2)) + "\\";
    } else {
        std::size_t cut = p.find_last_of("/\\");
        vol_prefix = cut == std::string_view::npos ? std::string() : std::string(p.substr(0, cut + 1));
    }
    int disk = 1;
    bool first_lookup = true;
    char name[max_name];
    while (true) {
        std::int64_t before = cur.pos;
        if (!cur.read(sig, 4)) return rd_no_structure;
        if (is_sig(sig, sig_central)) return rd_ok;
        if (!is_sig(sig, sig_local)) return rd_no_structure;
        unsigned char h[lh_rest];
        if (!cur.read(h, lh_rest)) return rd_no_structure;
        std::size_t name_len = get_u16le(h + lh_name_len);
        if (name_len > max_name || !cur.read(name, name_len)) return rd_no_structure;
        remaining -= cur.pos - before;
        member_record m{};
        if (!set_member_path(m, std::string_view(name, name_len), '/', first_lookup)) return rd_dir_full;
        m.packed_size = get_u32le(h + lh_csize);
        m.size = get_u32le(h + lh_usize);
        m.date = get_u16le(h + lh_date);
        m.time = get_u16le(h + lh_time);
        m.method = get_u16le(h + lh_method);
        m.flags = get_u16le(h + lh_flags);
        if (m.flags & zf_authenticity) cat.authenticity = 1;
        if (store_member(m) == store::full) return rd_ok;

        std::int64_t skip = static_cast<std::int64_t>(m.packed_size) + get_u16le(h + lh_extra_len);
        while (skip > remaining) {
            skip -= remaining;
            src.close();
            if (++disk > 999) return rd_bad_header;
            char vol[32];
            std::snprintf(vol, sizeof vol, "PKBACK#.%03d", disk);
            std::string next = vol_prefix + vol;
            if (cat.hooks.prompt) cat.hooks.prompt("Insert next backup disk", next.c_str(), "Press any key when ready.");
            if (!cat_file_exists(next.c_str())) {
                vol[7] = ' ';
                next = vol_prefix + vol;
                if (!cat_file_exists(next.c_str())) return rd_bad_header;
            }
            // The volume just found is opened: the first volume's name is not
            // on the new disk.
            if (!src.open(next.c_str())) return rd_bad_header;
            remaining = src.size();
            cur.pos = 0;
        }
        if (!cur.skip(skip)) return rd_no_structure;
        remaining -= skip;
    }
}

}  // namespace velm
