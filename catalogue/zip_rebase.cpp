// Turning a ZIP cut out of a self-extractor into a plain ZIP: every offset of
// the central directory loses the length of the stub that was removed.
#include <cstring>

#include "catalogue/cat_io.h"
#include "catalogue/catalogue.h"
#include "platform/bytes.h"

namespace velm {

namespace {
constexpr unsigned char sig_central[] = {'P', 'K', 1, 2};
constexpr unsigned char sig_local[] = {'P', 'K', 3, 4};
constexpr unsigned char sig_end[] = {'P', 'K', 5, 6};
bool is_sig(const unsigned char* p, const unsigned char (&sig)[4]) { return std::memcmp(p, sig, 4) == 0; }

// Offsets behind each signature.
constexpr std::size_t lh_rest = 26, lh_csize = 14, lh_name_len = 22, lh_extra_len = 24;
constexpr std::size_t cd_rest = 42, cd_name_len = 24, cd_extra_len = 26, cd_comment_len = 28,
                      cd_local_offset = 38;
constexpr std::size_t eocd_rest = 18, eocd_cd_offset = 12;
}  // namespace

int zip_rebase(const char* path, std::int32_t offset) {
    rw_file f;
    if (!f.open(path)) return 1;
    std::int64_t pos = 0;
    unsigned char sig[4];
    // Local headers first; the central directory follows them.
    while (true) {
        if (f.read_at(pos, sig, 4) != 4) return 2;
        if (!is_sig(sig, sig_local)) break;
        unsigned char h[lh_rest];
        if (f.read_at(pos + 4, h, lh_rest) != lh_rest) return 2;
        pos += 4 + static_cast<std::int64_t>(lh_rest) + get_u16le(h + lh_name_len) + get_u16le(h + lh_extra_len) +
               get_u32le(h + lh_csize);
    }
    while (is_sig(sig, sig_central)) {
        unsigned char h[cd_rest];
        if (f.read_at(pos + 4, h, cd_rest) != cd_rest) return 2;
        put_u32le(h + cd_local_offset, get_u32le(h + cd_local_offset) - static_cast<std::uint32_t>(offset));
        if (!f.write_at(pos + 4, h, cd_rest)) return 2;
        pos += 4 + static_cast<std::int64_t>(cd_rest) + get_u16le(h + cd_name_len) + get_u16le(h + cd_extra_len) +
               get_u16le(h + cd_comment_len);
        if (f.read_at(pos, sig, 4) != 4) return 2;
    }
    if (!is_sig(sig, sig_end)) return 2;
    unsigned char e[eocd_rest];
    if (f.read_at(pos + 4, e, eocd_rest) != eocd_rest) return 2;
    put_u32le(e + eocd_cd_offset, get_u32le(e + eocd_cd_offset) - static_cast<std::uint32_t>(offset));
    if (!f.write_at(pos + 4, e, eocd_rest)) return 2;
    return 0;
}

}  // namespace velm
