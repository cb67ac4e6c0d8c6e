// Catalogue state, member array, directory-name table, member mask and tags.
#include "catalogue/catalogue.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "catalogue/cat_io.h"
#include "catalogue/reader_util.h"
#include "config/config.h"
#include "platform/dos.h"
#include "platform/host_entry.h"
#include "platform/memory.h"

namespace velm {

namespace {
catalogue_state g_catalogue;
}

catalogue_state& catalogue() { return g_catalogue; }

void catalogue_reset() {
    conv_free(g_catalogue.members_addr);
    conv_free(g_catalogue.dirs_addr);
    g_catalogue = catalogue_state{};
}

int catalogue_allocate(int capacity, int npaths) {
    auto& c = g_catalogue;
    if (npaths < min_npaths) npaths = min_npaths;
    c.npaths = npaths;
    conv_free(c.members_addr);
    conv_free(c.dirs_addr);
    c.members_addr = 0;
    c.capacity = 0;
    c.last = -1;
    c.dir_last = -1;
    c.dirs_addr = conv_alloc(static_cast<std::size_t>(npaths) * dir_entry_size);
    if (c.dirs_addr == 0) return 0;
    mem_zero(c.dirs_addr, static_cast<std::uint32_t>(npaths) * dir_entry_size);
    // Room for C + 2 records; when memory is short, the capacity gives way,
    // but not below the minimum (a smaller capacity asked for is tried as
    // it is). A failed try tells the largest block, so the next is one that fits.
    for (int cap = capacity; cap > 0;) {
        std::size_t largest = 0;
        std::uint32_t a = conv_alloc(static_cast<std::size_t>(cap + 2) * sizeof(member_record), &largest);
        if (a != 0) {
            c.members_addr = a;
            c.capacity = cap;
            mem_zero(a, static_cast<std::uint32_t>(cap + 2) * sizeof(member_record));
            return cap;
        }
        if (cap <= min_capacity) break;
        // Giving way, it leaves room for the buffers of later work (the
        // viewer's block): a catalogue that took the last byte would leave
        // the program unable to show a member.
        const std::size_t keep = catalogue_reserve_bytes + 16;  // the block's paragraph rounding too
        const std::size_t usable = largest > keep ? largest - keep : 0;
        const auto fits = static_cast<long long>(usable / sizeof(member_record)) - 2;
        cap = static_cast<int>(std::max<long long>(std::min<long long>(cap - 1, fits), min_capacity));
    }
    return 0;
}

int catalogue_allocate_from_config() {
    config_record& cfg = config();
    int c = catalogue_allocate(cfg.f_per_arc, cfg.npaths);
    if (c != 0 && c != cfg.f_per_arc) cfg.f_per_arc = static_cast<std::int16_t>(c);
    return c;
}

member_record& member_at(int i) {
    return reinterpret_cast<member_record*>(conv_ptr(g_catalogue.members_addr))[i];
}

int member_count() { return g_catalogue.last + 1; }

// ---- directory-name table

std::uint32_t dir_table_lookup(std::string_view path, int reset) {
    auto& c = g_catalogue;
    if (c.dirs_addr == 0) return 0;
    std::uint8_t* table = conv_ptr(c.dirs_addr);
    if (reset) {
        std::memset(table, 0, static_cast<std::size_t>(c.npaths) * dir_entry_size);
        c.dir_last = -1;
    }
    if (reset == dir_reset_only) return 0;
    // A path too long for an entry keeps its end, which names the folder best.
    char want[dir_entry_size] = {};
    if (path.size() > dir_entry_chars) {
        std::memcpy(want, path.data() + path.size() - dir_entry_chars, dir_entry_chars);
        want[0] = want[1] = '.';
    } else {
        std::memcpy(want, path.data(), path.size());
    }
    auto entry = [&](int i) { return reinterpret_cast<char*>(table) + static_cast<std::size_t>(i) * dir_entry_size; };
    auto address = [&](int i) { return c.dirs_addr + static_cast<std::uint32_t>(i * dir_entry_size); };
    // Entries are distinct, so the last hit, when it matches, is the entry
    // the scan would find.
    if (c.dir_last >= 0 && c.dir_last < c.npaths && std::strcmp(entry(c.dir_last), want) == 0)
        return address(c.dir_last);
    for (int i = 0; i < c.npaths; ++i) {
        char* e = entry(i);
        if (e[0] == '\0') {
            std::memcpy(e, want, dir_entry_size);
            c.dir_last = i;
            return address(i);
        }
        if (std::strcmp(e, want) == 0) {
            c.dir_last = i;
            return address(i);
        }
    }
    return 0;
}

std::string_view dir_text(std::uint32_t entry) {
    if (entry == 0) return {};
    const char* p = reinterpret_cast<const char*>(conv_ptr(entry));
    return p ? std::string_view(p, field_len(p, dir_entry_chars)) : std::string_view{};
}

// ---- member mask

namespace {

// One part (base or extension). "*c" skips the name forward to the next c;
// when the name holds no further c the part does not match (our choice for
// that case: "*Z" does not match "ABC").
bool match_part(std::string_view name, std::string_view mask) {
    std::size_t i = 0, j = 0;
    while (true) {
        if (i == name.size()) return j == mask.size() || mask.substr(j) == "*";
        if (j == mask.size()) return false;
        char mc = static_cast<char>(std::toupper(static_cast<unsigned char>(mask[j])));
        if (mc == '?') {
            ++i, ++j;
        } else if (mc == '*') {
            if (j + 1 == mask.size()) return true;
            char next = static_cast<char>(std::toupper(static_cast<unsigned char>(mask[j + 1])));
            while (i < name.size() && std::toupper(static_cast<unsigned char>(name[i])) != next) ++i;
            if (i == name.size()) return false;
            ++j;
        } else {
            if (std::toupper(static_cast<unsigned char>(name[i])) != mc) return false;
            ++i, ++j;
        }
    }
}

}  // namespace

bool mask_match(std::string_view name, std::string_view mask) {
    if (mask == "*.*") return true;
    std::size_t nd = name.find('.');
    std::size_t md = mask.find('.');
    std::string_view nbase = name.substr(0, nd);
    std::string_view next = nd == std::string_view::npos ? std::string_view{} : name.substr(nd + 1);
    std::string_view mbase = mask.substr(0, md);
    std::string_view mext = md == std::string_view::npos ? std::string_view("*") : mask.substr(md + 1);
    return match_part(next, mext) && match_part(nbase, mbase);
}

// ---- tags

void tag_all() {
    for (int i = 0; i < member_count(); ++i) member_at(i).tag |= tag_on;
}

void untag_all() {
    for (int i = 0; i < member_count(); ++i) member_at(i).tag = 0;
}

void tags_remember() {
    for (int i = 0; i < member_count(); ++i) {
        member_record& m = member_at(i);
        m.tag = static_cast<std::uint8_t>((m.tag & tag_on) ? tag_remembered : 0);
    }
    g_catalogue.keep_tags = true;
}

void tags_restore() {
    for (int i = 0; i < member_count(); ++i) {
        member_record& m = member_at(i);
        m.tag = (m.tag & tag_remembered) ? tag_on : 0;
    }
    g_catalogue.keep_tags = false;
}

tag_totals compute_tag_totals() {
    tag_totals t;
    std::uint64_t names = 0;
    for (int i = 0; i < member_count(); ++i) {
        const member_record& m = member_at(i);
        if (!(m.tag & tag_on)) continue;
        ++t.count;
        t.packed += m.packed_size;
        t.size += m.size;
        names += field_len(m.name, sizeof m.name);
    }
    t.zip_estimate = t.packed + 2 * names + 76ull * static_cast<std::uint64_t>(t.count) + 22;
    return t;
}

// ---- shared reader steps

void begin_read() {
    g_catalogue.comment.clear();
    g_catalogue.last = -1;
    g_catalogue.full = false;
    g_catalogue.declared = -1;
}

namespace {

// Characters DOS refuses in a file name, besides blanks and control codes.
constexpr std::string_view dos_refused = "\"*+,./:;<=>?[\\]|";

// One lookup per character: member lists run every name through this.
struct dos_char_table {
    bool ok[256] = {};
    constexpr dos_char_table() {
        for (int c = 0; c < 256; ++c) ok[c] = c > ' ' && c != 0x7F;
        for (char r : dos_refused) ok[static_cast<unsigned char>(r)] = false;
    }
};
constexpr dos_char_table dos_chars;

void mark_non_dos(member_record& m) {
    copy_field(m.name, non_dos_name);
    m.dir = 0;
    g_catalogue.non_dos = 1;
}

}  // namespace

bool is_dos_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The readers' length rule, not 8.3: 13 characters or more, or more than
    // three after the dot, make a name non-DOS; ABCDEFGHIJ.C and a folder
    // "testemptydir" are kept. Host names that long are reached as typed.
    if (name.size() >= 13) return false;
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || ext.size() > 3) return false;
    if (dot != std::string_view::npos && ext.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == dot) continue;
        if (!dos_chars.ok[static_cast<unsigned char>(name[i])]) return false;
    }
    return true;
}

bool is_dos_member_path(std::string_view dir, std::string_view name, char sep) {
    // An empty name is a directory entry.
    if (!name.empty() && !is_dos_name(name)) return false;
    if (dir.empty()) return true;
    if (dir.back() != sep) return false;
    dir.remove_suffix(1);
    while (true) {
        std::size_t cut = dir.find(sep);
        if (!is_dos_name(dir.substr(0, cut))) return false;  // also "\\" and a leading one
        if (cut == std::string_view::npos) return true;
        dir.remove_prefix(cut + 1);
    }
}

bool member_is_processable(const member_record& m) {
    std::string_view name(m.name, field_len(m.name, sizeof m.name));
    if (name == non_dos_name || !is_dos_name(name)) return false;
    std::string_view dir = dir_text(m.dir);
    return dir.substr(0, 2) != "..";
}

void set_member_name(member_record& m, std::string_view name) {
    std::memset(m.name, 0, sizeof m.name);
    if (name.empty()) return;
    if (!is_dos_name(name)) {
        mark_non_dos(m);
        return;
    }
    copy_field(m.name, name);
}

bool set_member_path(member_record& m, std::string_view path, char sep, bool& first_lookup) {
    std::size_t cut = path.rfind(sep);
    std::string_view dir = cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    m.dir = 0;
    if (!is_dos_member_path(dir, name, sep)) {
        std::memset(m.name, 0, sizeof m.name);
        mark_non_dos(m);
        return true;
    }
    set_member_name(m, name);
    if (!dir.empty()) {
        m.dir = dir_table_lookup(dir, first_lookup ? 1 : 0);
        first_lookup = false;
        if (m.dir == 0) return false;
    }
    return true;
}

store store_member(const member_record& m) {
    auto& c = g_catalogue;
    if (!c.mask.empty() && !mask_match(std::string_view(m.name, field_len(m.name, 13)), c.mask.view()))
        return store::skipped;
    if (c.members_addr == 0) {  // nothing allocated: no room at all
        c.full = true;
        return store::full;
    }
    int i = c.last + 1;
    member_record& slot = member_at(i);
    std::uint8_t old = slot.tag;
    slot = m;
    slot.tag = c.keep_tags ? static_cast<std::uint8_t>(old & tag_remembered) : 0;
    c.last = i;
    if (i + 1 > c.capacity - 2) {
        c.full = true;
        return store::full;
    }
    return store::kept;
}

void dos_stamp_from_unix(std::uint32_t t, std::uint16_t& date, std::uint16_t& time) {
    host_local_time tm = host_local_from_unix(t);
    int year = tm.year;
    if (year < 1980) year = 1980;  // DOS dates cannot say earlier
    if (year > 2107) year = 2107;
    date = dos_pack_date(year, tm.month, tm.day);
    time = dos_pack_time(tm.hour, tm.minute, tm.second);
}

void set_comment_collapsed(std::string_view text) {
    auto& out = g_catalogue.comment;
    out.clear();
    char buf[comment_chars + 1];
    std::size_t n = 0;
    for (char ch : text) {
        if (ch == '\r' || ch == '\n') continue;
        if (ch == ' ' && n > 0 && buf[n - 1] == ' ') continue;
        if (n < comment_chars) buf[n++] = ch;
    }
    out.assign(std::string_view(buf, n));
}

}  // namespace velm
