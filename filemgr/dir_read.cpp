// Reading a directory into the entry table, its sort orders, and the lines
// the window draws from an entry: the entry line, the tag totals, the free
// space and the scroll bar.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "base/format.h"
#include "base/text.h"
#include "base/timetext.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "filemgr/dir_window.h"
#include "filemgr/file_ops.h"
#include "filemgr/fm_internal.h"
#include "platform/dos.h"
#include "tui/keys.h"
#include "tui/screen.h"

namespace velm {

using namespace fm_detail;

namespace {

// The archive-only filter: the extension must be a whole item of wild_ext
// (its first occurrence followed by a comma, a dot or the end), so .ZIPX is
// not taken for .ZIP.
bool in_archive_list(const char* name) {
    // The extension runs from the first dot; a name without a dot, or ending in one, never counts
    // as an archive.
    const char* dot = std::strchr(name, '.');
    if (!dot || dot[1] == '\0') return false;
    std::string list = text_upper(config().wild_ext);
    std::string ext = text_upper(dot);
    std::size_t at = list.find(ext);
    if (at == std::string::npos) return false;
    // E.g. with wild_ext ".ZIP,.ARC", "X.ARC" matches at position 5 with the end of the list after
    // it.
    char after = at + ext.size() < list.size() ? list[at + ext.size()] : '\0';
    return after == ',' || after == '.' || after == '\0';
}

// Returns the difference of the first unequal upper-cased characters, or 0 when both strings end
// together.
int compare_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = std::toupper(static_cast<unsigned char>(*a));
        int cb = std::toupper(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

bool is_dir(const dir_entry& e) { return (e.attr & dos_attr_directory) != 0; }

// Pads or cuts the extension to three characters, so a name without one ("   ") sorts before any
// with one under the extension key.
std::string ext_key(const char* name) {
    const char* dot = std::strchr(name, '.');
    std::string ext = dot ? std::string(dot + 1) : std::string();
    ext.resize(3, ' ');
    return text_upper(ext);
}

// Any configured direction other than 'D' means ascending; keys other than these four, such as
// 'T', are always ascending.
char order_of(char key) {
    const config_record& cfg = config();
    switch (key) {
    case 'N': return cfg.def_sort_n == 'D' ? 'D' : 'A';
    case 'E': return cfg.def_sort_e == 'D' ? 'D' : 'A';
    case 'D': return cfg.def_sort_d == 'D' ? 'D' : 'A';
    case 'S': return cfg.def_sort_s == 'D' ? 'D' : 'A';
    default: return 'A';
    }
}

// a before b for files under key, ascending.
bool file_less(const dir_entry& a, const dir_entry& b, char key) {
    switch (key) {
    case 'E': {
        int c = ext_key(a.name).compare(ext_key(b.name));
        if (c != 0) return c < 0;
        return compare_nocase(a.name, b.name) < 0;
    }
    case 'D':
        if (a.date != b.date) return a.date < b.date;
        return a.time < b.time;
    case 'S': return a.size < b.size;
    default: return compare_nocase(a.name, b.name) < 0;
    }
}

}  // namespace

// stable_sort keeps find order for entries that compare equal, e.g. files of the same size.
void sort_entries(dir_entry* table, int n) {
    char key = sort_key();
    // A blank or NUL key leaves the table in find order.
    if (n < 2 || key == ' ' || key == '\0') return;
    char order = order_of(key);
    bool descending = order == 'D';
    std::stable_sort(table, table + n, [&](const dir_entry& a, const dir_entry& b) {
        bool da = is_dir(a), db = is_dir(b);
        if (da != db) return da;  // directories first under every key
        if (da) {
            // Directories by name; only the name sort turns them round.
            int c = compare_nocase(a.name, b.name);
            return key == 'N' && descending ? c > 0 : c < 0;
        }
        // The tag key puts tagged files first, then larger files first within each group, whatever
        // the configured direction.
        if (key == 'T') {
            bool ta = a.status == entry_tagged, tb = b.status == entry_tagged;
            if (ta != tb) return ta;
            return a.size > b.size;
        }
        // Descending swaps the arguments rather than negating the result, so equal entries stay
        // equal and keep their order.
        return descending ? file_less(b, a, key) : file_less(a, b, key);
    });
}

// Fills table with at most capacity-1 entries, sorted, and returns 0; returns 1 for an unusable
// table or a missing directory. With held given, entries beyond the room are still counted and
// *held gets the full count.
int read_directory(dir_entry* table, int capacity, const char* spec, int mode, int* held) {
    if (held) *held = 0;
    if (capacity <= 0 || !table) return 1;
    // The zeroed slot after the last entry ends the table for count_entries and show_tag_totals.
    std::memset(static_cast<void*>(table), 0, static_cast<std::size_t>(capacity) * sizeof(dir_entry));
    spec_parts p = split_spec(spec);
    // ".$" asks for archives only: "$" as name means all names, and the extension becomes ".*"
    // while the wild_ext list filters instead, e.g. "C:\DL\*.$" lists each file whose extension is
    // in that list.
    bool archives_only = p.ext == ".$";
    std::string name_part = p.name, ext_part = p.ext;
    if (archives_only) {
        if (name_part == "$") name_part = "*";
        ext_part = ".*";
    }
    if (name_part.empty()) name_part = "*";
    if (ext_part.empty()) ext_part = ".*";
    std::string dir = p.drive + p.dir;
    std::string probe = dir.size() > 3 && dir.back() == '\\' ? dir.substr(0, dir.size() - 1) : dir;
    std::uint8_t attr = 0;
    bool root = probe.size() == 3 && probe[1] == ':';
    // A root such as "C:\" is checked through dos_drive_mapped; any other path must be an existing
    // directory.
    if (!root && (dos_get_attributes(probe, &attr) != 0 || !(attr & dos_attr_directory))) return 1;
    if (root && !dos_drive_mapped(std::toupper(static_cast<unsigned char>(probe[0])) - 'A')) return 1;

    const std::string mask = text_upper(name_part + ext_part);
    dos_find_data dta{};
    dos_dta_guard keep(&dta);
    int n = 0, left_out = 0;
    // Past the table's room the entries that would have been listed are
    // only counted, so the window can say how many it does not show.
    for (int rc = dos_find_first(dir + "*.*", 0x36); rc == 0 && (held || n < capacity - 1); rc = dos_find_next()) {
        const bool room = n < capacity - 1;
        // Without room e is table[0], but that path never writes to it.
        dir_entry& e = table[room ? n : 0];
        // Directories skip the mask: every one but "." is listed, ".." included, and none at all
        // in chooser mode.
        if (dta.attr & dos_attr_directory) {
            if (mode == dw_chooser) continue;
            if (std::strcmp(dta.name, ".") == 0) continue;
            if (!room) {
                ++left_out;
                continue;
            }
            copy_field(e.name, dta.name);
            e.attr = dta.attr;
            e.date = dir_entry_date;
            ++n;
            continue;
        }
        // File names are stored upper-cased and matched against the upper-cased mask.
        std::string name = text_upper(dta.name);
        if (archives_only) {
            if (!in_archive_list(name.c_str())) continue;
            if (!mask_match(name, mask)) continue;
        } else if (!mask_match(name, mask)) {
            continue;
        }
        if (!room) {
            ++left_out;
            continue;
        }
        copy_field(e.name, name);
        e.attr = dta.attr;
        e.date = dta.date;
        e.time = dta.time;
        e.size = static_cast<std::int32_t>(dta.size);
        ++n;
    }
    if (held) *held = n + left_out;
    // Only the n stored entries are sorted.
    sort_entries(table, n);
    return 0;
}

int fm_detail::count_entries(const dir_entry* table, int capacity) {
    int n = 0;
    while (n < capacity && table[n].name[0] != '\0') ++n;
    return n;
}

// A file line shows name and extension, then its status if deleted or moved, otherwise date, time,
// size, attribute letters and any description; a directory shows its name in angle brackets and
// any status.
void entry_line_text(const dir_entry& e, char* out, std::size_t size, bool panel_shows_desc) {
    char mark = e.status == entry_tagged ? static_cast<char>(0xFB)
                : (e.status == entry_deleted || e.status == entry_moved) ? '#' : ' ';
    const char* status = e.status == entry_deleted ? "<--DELETED-->" : e.status == entry_moved ? "<--MOVED-->" : "";
    if (e.attr & dos_attr_directory) {
        // One space of filler, plus one for each name character past 12.
        int filler = std::max(0, static_cast<int>(std::strlen(e.name)) - 12) + 1;
        format_string_n(out, size, "%c<%s>%-*.*s%-22.22s", mark, e.name, filler, filler, "", status);
        return;
    }
    char name[13] = {}, ext[4] = {};
    const char* dot = std::strchr(e.name, '.');
    std::size_t nlen = dot ? static_cast<std::size_t>(dot - e.name) : std::strlen(e.name);
    std::memcpy(name, e.name, std::min<std::size_t>(nlen, 12));
    if (dot) copy_field(ext, dot + 1);
    if (status[0]) {
        format_string_n(out, size, "%c%-8.8s %-3.3s %-23.23s", mark, name, ext, status);
        return;
    }
    const char* desc = nullptr;
    file_manager_state& fm = file_manager();
    // Looked up only when descriptions are on and dos4_show is '2'; with nothing loaded
    // description_buffer is null, so desc stays null.
    if (fm.show_desc && config().dos4_show == '2') desc = find_description(e.name, description_buffer());
    char attrs[5] = {(e.attr & dos_attr_read_only) ? 'R' : '_', (e.attr & dos_attr_hidden) ? 'H' : '_',
                     (e.attr & dos_attr_system) ? 'S' : '_', (e.attr & dos_attr_archive) ? 'A' : '_', 0};
    std::string date = file_date_text(8, e.date);
    std::string time = file_time_text(5, e.time);
    // Without panel_shows_desc the description replaces date, time, size and attributes; with it,
    // the description follows them.
    if (desc && !panel_shows_desc) {
        format_string_n(out, size, "%c%-8.8s %-3.3s %-80.80s", mark, name, ext, desc);
    } else if (desc) {
        format_string_n(out, size, "%c%-8.8s %-3.3s %8.8s %5.5s %8.8ld %c%c%c%c %-80.80s", mark, name, ext,
                      date, time, static_cast<long>(e.size), attrs[0], attrs[1], attrs[2], attrs[3], desc);
    } else {
        format_string_n(out, size, "%c%-8.8s %-3.3s %8.8s %5.5s %8.8ld %c%c%c%c", mark, name, ext, date, time,
                      static_cast<long>(e.size), attrs[0], attrs[1], attrs[2], attrs[3]);
    }
}

void format_entry_line(const dir_entry& e, int colour, int row, int col, int first_col, int width,
                       bool panel_shows_desc) {
    char line[200];
    entry_line_text(e, line, sizeof line, panel_shows_desc);
    put_field(row, col, colour, line, first_col, width);
}

void show_tag_totals(const dir_entry* table, int capacity, int colour, int row, int col) {
    int count = 0;
    long total = 0;
    // Stops at the first empty name, the end marker read_directory leaves.
    for (int i = 0; i < capacity && table[i].name[0]; ++i) {
        if (table[i].status != entry_tagged) continue;
        ++count;
        total += table[i].size;
    }
    put_fmt(row, col, colour, "[FILES TAGGED=%5.5d TOT-SIZE=%9.9ld]", count, total);
}

// Groups digits with commas; when that is wider than width, the number is redone without them,
// e.g. 1234567890 grouped is 13 characters, so at width 12 "  1234567890" is used.
std::string fm_detail::fit_count(unsigned long value, int width) {
    char text[40];
    format_string(text, "%,*lu", width, value);
    if (static_cast<int>(std::strlen(text)) > width) format_string(text, "%*lu", width, value);
    return text;
}

// USED is total less free, as drive_space reports them.
void show_free_space(const char* path, int row, int col, int colour) {
    std::uint32_t free_bytes = 0, total = 0;
    drive_space(path, &free_bytes, &total);
    put_fmt(row, col, colour, "[FREE=%s   USED=%s]", fit_count(free_bytes, 12).c_str(),
            fit_count(total - free_bytes, 12).c_str());
}

int draw_scroll_bar(int top, int bottom, int col, int colour, int current, int total) {
    // With fewer than seven rows from top to bottom nothing is drawn and -1 is returned.
    if (bottom - top + 1 < 7) return -1;
    int first = top + 1, last = bottom - 1;
    for (int r = first; r <= last; ++r) put_char(r, col, colour, 0xB1);
    int height = last - first + 1;
    int thumb;
    // The thumb sits on the first track row at position 1 or below and on the last at the end,
    // otherwise scaled: with top 2 and bottom 22 (track 3..21, height 19), current 50 of 100 gives
    // 3 + 50*18/100 = 12.
    if (current <= 1 || total <= 1) thumb = first;
    else if (current >= total) thumb = last;
    else thumb = std::min(last, top + 1 + (current * 100 / total) * (height - 1) / 100);
    put_char(thumb, col, colour, 0xDB);
    return thumb;
}

}  // namespace velm
