// Archive type detection: signatures at offset 0, the self-extractor stub
// table, then the ARJ header search and the RAR marker search.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "catalogue/cat_io.h"
#include "catalogue/reader_table.h"
#include "catalogue/catalogue.h"
#include "platform/bytes.h"

namespace velm {

namespace {

constexpr std::size_t window_size = 41;
constexpr unsigned char sig_rar[] = {'R', 'a', 'r', '!', 0x1A};
constexpr unsigned char sig_kwaj[] = {'K', 'W', 'A', 'J', 0x88, 0xF0, 0x27, 0xD1};
constexpr unsigned char sig_szdd[] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr unsigned char sig_hap[] = {0x91, 0x33, 'H', 'F'};
constexpr unsigned char sig_uc2[] = {'U', 'C', '2', 0x1A};
constexpr unsigned char sig_sqz[] = {'H', 'L', 'S', 'Q', 'Z'};
constexpr unsigned char sig_zip_local[] = {'P', 'K', 3, 4};
constexpr unsigned char sig_zip_spanned[] = {'P', 'K', 7, 8};
constexpr unsigned char sig_zoo[] = {'Z', 'O', 'O'};
constexpr char pklite_text[] = "PKLITE Copr";
constexpr std::size_t pklite_at = 30;

template <std::size_t N>
bool starts_with(const unsigned char* w, const unsigned char (&sig)[N]) {
    return std::memcmp(w, sig, N) == 0;
}

struct candidate {
    const unsigned char* window;  // 41 bytes
    bool at_zero;
    char expected;
    const unsigned char* head;    // first 42 bytes of the file
    const unsigned char* tail;    // last 2 bytes, or null when unreadable
};

// The window tests in their order; 0 when none matches. Sets *spanned for
// the spanned-ZIP signature.
char test_window(const candidate& c, bool* spanned) {
    const unsigned char* w = c.window;
    auto applies = [&](char letter) { return c.at_zero || c.expected == letter; };
    if (c.at_zero) {
        if (starts_with(w, sig_rar)) return 'q';
        if (starts_with(w, sig_kwaj) || starts_with(w, sig_szdd)) return 'w';
        if (starts_with(w, sig_hap)) return 'h';
        if (starts_with(w, sig_uc2)) return 'u';
    }
    if (applies('k') && w[0] == 0x1A && c.tail && c.tail[0] == 0xFE && c.tail[1] == 0x00) return 'k';
    if (applies('s') && starts_with(w, sig_sqz)) return 's';
    if (applies('l') && w[2] == '-' && w[3] == 'l' && w[4] == 'h' && w[6] == '-') return 'l';
    if (applies('z')) {
        if (starts_with(w, sig_zip_local)) return 'z';
        if (starts_with(w, sig_zip_spanned)) {
            *spanned = true;
            return 'x';
        }
    }
    bool skip_zoo = false;
    if (applies('k') || applies('a')) {
        if (c.head[5] == '$' && c.head[6] == 'L') {
            skip_zoo = true;  // skips this test and the ZOO one
        } else if (std::memcmp(c.head + pklite_at, pklite_text, sizeof pklite_text - 1) != 0 &&
                   w[0] == 0x1A) {
            if (w[1] >= 1 && w[1] <= 15) return 'a';
            skip_zoo = true;
        }
    }
    if (applies('o') && !skip_zoo && starts_with(w, sig_zoo)) return 'o';
    return 0;
}

bool extension_is_pak(std::string_view path) {
    std::size_t sep = path.find_last_of("\\/:");
    std::string_view last = sep == std::string_view::npos ? path : path.substr(sep + 1);
    std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) return false;
    return text_iequal(last.substr(dot), ".PAK");
}

// Backup sets on drive A: or B: need their first volume in the drive.
// Returns false when it cannot be had.
// When the path named a later volume, the first one is what gets opened:
// its path goes into the catalogue's first_volume.
bool first_volume_ready(const char* path) {
    char drive = static_cast<char>(path[0] & ~0x20);
    if (path[1] != ':' || (drive != 'A' && drive != 'B')) return true;
    char pattern[] = "A:\\PKBACK#.*";
    pattern[0] = drive;
    char found[13] = {};
    if (!cat_find_first(pattern, found)) return true;
    if (std::strcmp(found, "PKBACK#.001") != 0) {
        auto& prompt = catalogue().hooks.prompt;
        if (prompt) prompt("Insert first disk of backup set", " ", "Press any key when ready..");
    }
    char first[] = "A:\\PKBACK#.001";
    first[0] = drive;
    if (!cat_file_exists(first)) return false;
    // A set entered by its .002 (or any later) file: reading that one would
    // start in the middle of a member.
    const char* name = path + 2;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    if (text_iequal(std::string_view(name).substr(0, 8), "PKBACK#.") || text_iequal(std::string_view(name).substr(0, 8), "PKBACK# "))
        if (!text_iequal(name, "PKBACK#.001")) catalogue().first_volume.assign(first);
    return true;
}

// Where the image of a Linux program (ELF, little-endian) ends: the furthest
// of its segments, its sections and its section table. 0 when the file is
// no such program. A self-extractor made on this host (Info-ZIP's unzipsfx,
// arj's modules) carries its archive right behind that point.
std::int64_t elf_image_end(byte_source& src) {
    unsigned char h[64];
    if (src.read_at(0, h, sizeof h) != sizeof h) return 0;
    if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' || h[5] != 1) return 0;
    bool wide = h[4] == 2;
    if (!wide && h[4] != 1) return 0;
    auto word = [&](const unsigned char* p) -> std::uint64_t {
        return wide ? (std::uint64_t{get_u32le(p + 4)} << 32) | get_u32le(p) : get_u32le(p);
    };
    std::uint64_t phoff = word(h + (wide ? 0x20 : 0x1C)), shoff = word(h + (wide ? 0x28 : 0x20));
    unsigned phsize = get_u16le(h + (wide ? 0x36 : 0x2A)), phnum = get_u16le(h + (wide ? 0x38 : 0x2C));
    unsigned shsize = get_u16le(h + (wide ? 0x3A : 0x2E)), shnum = get_u16le(h + (wide ? 0x3C : 0x30));
    const std::uint64_t size = static_cast<std::uint64_t>(src.size());
    std::uint64_t end = 0;
    auto reach = [&](std::uint64_t at, std::uint64_t len) {
        if (at <= size && len <= size - at) end = std::max(end, at + len);
    };
    unsigned char e[64];
    if (phsize >= (wide ? 56u : 32u) && phsize <= sizeof e && phnum <= 512)
        for (unsigned i = 0; i < phnum; ++i) {
            if (src.read_at(static_cast<std::int64_t>(phoff + std::uint64_t{i} * phsize), e, phsize) != phsize) return 0;
            reach(word(e + (wide ? 8 : 4)), word(e + (wide ? 32 : 16)));
        }
    if (shsize >= (wide ? 64u : 40u) && shsize <= sizeof e && shnum <= 4096) {
        for (unsigned i = 0; i < shnum; ++i) {
            if (src.read_at(static_cast<std::int64_t>(shoff + std::uint64_t{i} * shsize), e, shsize) != shsize) return 0;
            constexpr std::uint32_t no_bits = 8;  // .bss: takes no room in the file
            if (get_u32le(e + 4) != no_bits) reach(word(e + (wide ? 0x18 : 0x10)), word(e + (wide ? 0x20 : 0x14)));
        }
        reach(shoff, std::uint64_t{shnum} * shsize);
    }
    return end < size ? static_cast<std::int64_t>(end) : 0;
}

}  // namespace

// The RAR marker must start within the first 10,000 bytes. Our own program
// file must not look like a RAR self-extractor, so the marker is kept here
// with its first byte one lower and raised only while searching.
int rar_find_marker(byte_source& src, const char* path, std::int32_t* pos) {
    constexpr std::int64_t limit = 10000;
    unsigned char marker[] = {'Q', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    if (!src.is_open() && !src.open(path)) return 1;
    static_assert(sizeof marker == 7);
    const unsigned char* buf = nullptr;
    std::size_t got = src.view(0, limit + sizeof marker, &buf);
    marker[0]++;
    int result = 1;
    for (std::size_t i = 0; i + sizeof marker <= got && i < static_cast<std::size_t>(limit); ++i) {
        if (buf[i] == marker[0] && std::memcmp(buf + i, marker, sizeof marker) == 0) {
            *pos = static_cast<std::int32_t>(i);
            result = 0;
            break;
        }
    }
    marker[0]--;
    return result;
}

int rar_find_marker(const char* path, std::int32_t* pos) {
    byte_source src;
    return rar_find_marker(src, path, pos);
}

int detect_archive_type(const char* path) {
    byte_source src;
    return detect_archive_type(src, path);
}

int detect_archive_type(byte_source& src, const char* path) {
    auto& cat = catalogue();
    cat.spanned = false;
    cat.start_offset = 0;
    cat.sfx_index = 0;
    cat.sfx_label.clear();
    cat.first_volume.clear();

    if (!first_volume_ready(path)) return detect_cannot_open;
    if (!cat.first_volume.empty()) path = cat.first_volume.c_str();
    if (extension_is_pak(path)) return 'k';

    char result = 0;
    {
        if (!src.is_open() && !src.open(path)) return detect_cannot_open;
        unsigned char tail[2];
        bool have_tail = src.size() >= 2 && src.read_at(src.size() - 2, tail, 2) == 2;
        if (have_tail) {
            unsigned char head[window_size + 1] = {};
            unsigned char window[window_size] = {};
            bool spanned = false;
            if (src.read_at(0, head, window_size) == window_size) {
                candidate c{head, true, ' ', head, tail};
                result = test_window(c, &spanned);
            }
            for (int idx = 1; result == 0; ++idx) {
                const sfx_stub& e = sfx_stubs[idx];
                if (e.offset == 0) break;  // table exhausted
                if (src.read_at(e.offset, window, window_size) != window_size) continue;
                candidate c{window, false, e.code, head, tail};
                if (test_window(c, &spanned) != 0) {
                    result = e.code;
                    cat.start_offset = e.offset;
                    cat.sfx_label.assign(e.label);
                    cat.sfx_index = idx;
                }
            }
            cat.spanned = spanned;
        }
    }
    if (result != 0) return result;

    std::int32_t pos = 0;
    if (arj_find_header(src, path, &pos) == 0) {
        cat.start_offset = pos;
        cat.sfx_label.assign(sfx_stubs[1].label);
        cat.sfx_index = pos == 0 ? 0 : 1;
        return 'r';
    }
    if (rar_find_marker(src, path, &pos) == 0) {
        cat.start_offset = pos;
        cat.sfx_label.assign(sfx_stubs[2].label);
        cat.sfx_index = 2;
        return 'q';
    }
    // Self-extractors of this host: a ZIP right behind the program image
    // (offsets made absolute, as zip -A leaves them), or an ARJ archive a
    // few bytes on, beyond the reach of the search from the start.
    if (std::int64_t end = elf_image_end(src); end > 0 && end < INT32_MAX) {
        unsigned char w[4];
        if (src.read_at(end, w, sizeof w) == sizeof w && starts_with(w, sig_zip_local)) {
            cat.start_offset = static_cast<std::int32_t>(end);
            cat.sfx_label.assign(host_zip_sfx.label);
            cat.sfx_index = host_zip_sfx_index;
            return 'z';
        }
        if (arj_find_header_from(src, path, static_cast<std::int32_t>(end), &pos) == 0) {
            cat.start_offset = pos;
            cat.sfx_label.assign(sfx_stubs[1].label);
            cat.sfx_index = 1;
            return 'r';
        }
    }
    return detect_unknown;
}

}  // namespace velm
