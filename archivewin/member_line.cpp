// The member line of the archive window and the catalogue sort: the two
// pieces of the window that are pure data work.
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "archivewin/archive_window.h"
#include "base/format.h"
#include "base/timetext.h"

namespace velm {

namespace {

constexpr int line_len = 106;

// Splits an 8.3 name at its first dot.
void split_name(const char* name, char* base, char* ext) {
    const char* dot = std::strchr(name, '.');
    std::size_t n = dot ? static_cast<std::size_t>(dot - name) : std::strlen(name);
    if (n > 8) n = 8;
    std::memcpy(base, name, n);
    base[n] = '\0';
    ext[0] = '\0';
    if (dot) {
        std::strncpy(ext, dot + 1, 3);
        ext[3] = '\0';
    }
}

}  // namespace

void build_member_line(const member_record& m, char type, char* line, int size) {
    char base[9], ext[4];
    split_name(m.name, base, ext);
    char date[9], time[6];
    std::strncpy(date, file_date_text(8, m.date), sizeof date);
    date[8] = '\0';
    std::strncpy(time, file_time_text(5, m.time), sizeof time);
    time[5] = '\0';
    const char* method = method_name(type, m.method);
    if (!method) method = " ";
    std::string_view dir = dir_text(m.dir);
    char dirbuf[51];
    std::size_t dn = std::min<std::size_t>(dir.size(), 50);
    if (dn) std::memcpy(dirbuf, dir.data(), dn);
    dirbuf[dn] = '\0';
    int tag = (m.tag & tag_on) ? 251 : ' ';
    int vol = (m.flags & mf_volume) ? 'v' : ' ';

    char buf[160];
    if (type == 'u') {
        // UC2 shows the member version where others show the packed size.
        char version[9] = "";
        if (m.packed_size != 0) format_string(version, "%-8ld", static_cast<long>(m.packed_size));
        format_string(buf, "%c %-8.8s %-3.3s%c%8.8s %8.8s %5.5s %8.1ld  %-6.6s %-50.50s", tag, base, ext,
                      vol, version, date, time, static_cast<long>(m.size), method, dirbuf);
    } else {
        format_string(buf, "%c %-8.8s %-3.3s%c%8.1ld %8.8s %5.5s %8.1ld  %-6.6s %-50.50s", tag, base, ext,
                      vol, (m.flags & mf_packed_capped) ? 0L : static_cast<long>(m.packed_size), date, time,
                      (m.flags & mf_size_capped) ? 0L : static_cast<long>(m.size), method, dirbuf);
    }
    buf[line_len] = '\0';
    // A size past what the record holds (ZIP64) says so instead of a wrong number.
    if (m.flags & mf_packed_capped) std::memcpy(buf + 15, "   >4 GB", 8);
    if (m.flags & mf_size_capped) std::memcpy(buf + 39, "   >4 GB", 8);
    if (catalogue().authenticity != 0) buf[47] = 'a';
    if (m.flags & mf_encrypted) buf[48] = '#';
    if ((type == 'z' || type == 'x') && m.method == 8) {
        static constexpr const char level[] = {'n', 'x', 'f', 's'};
        buf[53] = '-';
        buf[54] = level[(m.flags >> 1) & 3];
    }
    int n = std::min(size - 1, line_len);
    std::memcpy(line, buf, static_cast<std::size_t>(n));
    line[n] = '\0';
}

namespace {

// The extension padded to three blanks, then the name part, as the member
// line splits them: one text whose order is the extension sort's.
using ext_text = std::array<char, 12>;
ext_text ext_key(const member_record& m) {
    char base[9], ext[4];
    split_name(m.name, base, ext);
    ext_text key{};
    std::size_t e = std::strlen(ext);
    std::memcpy(key.data(), ext, e);
    std::memset(key.data() + e, ' ', 3 - e);
    std::memcpy(key.data() + 3, base, std::strlen(base));
    return key;
}

int compare_members(const member_record& a, const member_record& b, char key, char type) {
    bool uc2 = type == 'u';
    auto cmp32 = [](std::uint32_t x, std::uint32_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
    switch (key) {
    case 'N': {
        int c = std::strcmp(a.name, b.name);
        if (c == 0 && uc2) c = cmp32(a.packed_size, b.packed_size);
        return c;
    }
    case 'D':
        if (a.date != b.date) return a.date < b.date ? -1 : 1;
        return a.time < b.time ? -1 : (a.time > b.time ? 1 : 0);
    case 'S':
        return uc2 ? cmp32(a.size, b.size) : cmp32(a.packed_size, b.packed_size);
    case 'P': {
        // One table entry per distinct directory: the same entry, the same text.
        if (a.dir == b.dir) return std::strcmp(a.name, b.name);
        std::string_view da = dir_text(a.dir), db = dir_text(b.dir);
        int c = da.compare(db);
        if (c != 0) return c < 0 ? -1 : 1;
        return std::strcmp(a.name, b.name);
    }
    case 'T': {
        int ta = a.tag & tag_on, tb = b.tag & tag_on;
        if (ta != tb) return ta < tb ? -1 : 1;
        return cmp32(a.size, b.size);
    }
    default:
        return 0;
    }
}

}  // namespace

void sort_catalogue() {
    archive_window_state& w = archive_window();
    int n = member_count();
    if (n < 2 || w.sort_key == 0) return;
    catalogue_state& c = catalogue();
    member_record* first = &member_at(0);  // the records lie side by side
    char key = w.sort_key;
    // The tag sort always puts tagged members first.
    bool descending = key == 'T' || w.sort_dir == 'D';
    char type = c.type;
    if (key != 'E') {
        std::stable_sort(first, first + n, [&](const member_record& a, const member_record& b) {
            return descending ? compare_members(b, a, key, type) < 0 : compare_members(a, b, key, type) < 0;
        });
        return;
    }
    // The extension keys are made once per sort, not at every comparison;
    // the same stable order is then laid onto the records.
    std::vector<ext_text> keys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) keys[static_cast<std::size_t>(i)] = ext_key(first[i]);
    bool uc2 = type == 'u';
    auto compare = [&](int x, int y) {
        int r = std::strcmp(keys[static_cast<std::size_t>(x)].data(), keys[static_cast<std::size_t>(y)].data());
        if (r == 0 && uc2 && first[x].packed_size != first[y].packed_size)
            r = first[x].packed_size < first[y].packed_size ? -1 : 1;
        return r;
    };
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return descending ? compare(y, x) < 0 : compare(x, y) < 0; });
    std::vector<member_record> sorted;
    sorted.reserve(static_cast<std::size_t>(n));
    for (int i : order) sorted.push_back(first[i]);
    std::copy(sorted.begin(), sorted.end(), first);
}

}  // namespace velm
