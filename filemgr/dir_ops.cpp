// Directory operations of the file manager: removing a whole tree, making a
// directory path, the attribute editor, the disk information box and the
// directory tree chooser.
#include <algorithm>
#include <memory>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "config/config.h"
#include "filemgr/file_ops.h"
#include "filemgr/fm_internal.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

using namespace fm_detail;

namespace {

// Falls back to 25 rows while the screen state holds no row count.
int rows() { return ui().screen.st.rows ? ui().screen.st.rows : 25; }

// Drops one trailing backslash but keeps a root such as "C:\" whole, e.g. "C:\DOS\" becomes
// "C:\DOS".
std::string strip_slash(std::string p) {
    if (p.size() > 3 && p.back() == '\\') p.pop_back();
    return p;
}

// The subdirectories of dir (names not starting with "."), in find order.
std::vector<std::string> subdirectories(const std::string& dir) {
    std::vector<std::string> out;
    dos_find_data dta{};
    dos_dta_guard keep(&dta);
    // dta receives each find result while keep is in scope; the base gets a backslash unless dir
    // already ends in one.
    std::string base = dir.back() == '\\' ? dir : dir + "\\";
    // Skipping names that begin with a dot leaves out the "." and ".." entries.
    for (int rc = dos_find_first(base + "*.*", 0x16); rc == 0; rc = dos_find_next())
        if ((dta.attr & dos_attr_directory) && dta.name[0] != '.') out.push_back(dta.name);
    return out;
}

// The non-directory entries of dir, in find order.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    dos_find_data dta{};
    dos_dta_guard keep(&dta);
    std::string base = dir.back() == '\\' ? dir : dir + "\\";
    for (int rc = dos_find_first(base + "*.*", 0x27); rc == 0; rc = dos_find_next())
        if (!(dta.attr & dos_attr_directory)) out.push_back(dta.name);
    return out;
}

}  // namespace

// ---- removing a tree --------------------------------------------------------------

int remove_tree(const char* path, bool show_progress) {
    // The path is upper-cased and loses a trailing backslash before any check.
    std::string top = strip_slash(text_upper(path ? path : ""));
    std::uint8_t attr = 0;
    // A path of three characters or fewer, such as "C:\", is refused with 1, as is anything that
    // is not an existing directory.
    if (top.size() <= 3 || dos_get_attributes(top, &attr) != 0 || !(attr & dos_attr_directory)) return 1;
    // The removal itself is the platform's emptying of the tree, which
    // never follows a link out of it (a link goes as a link); the lines of
    // progress name what lies in the directory given.
    std::vector<std::string> entries;
    // A failing listing stops the removal before anything is shown or removed.
    if (dos_tree_entries(top, &entries) != 0) return 1;
    int attr_box = 0x78;
    std::unique_ptr<saved_area> under;
    if (show_progress) {
        // under holds the screen area beneath the progress window until the function returns.
        under = std::make_unique<saved_area>(5, 0, 20, 79);
        open_window(5, 0, 20, 79, attr_box, attr_box, style_frame, nullptr, nullptr);
    }
    // The break hook is taken out during the removal and put back before returning, but only if it
    // was installed on entry.
    bool saved_break = ui().input.break_installed;
    if (saved_break) break_hook_remove();
    // Each line scrolls the box up one row and writes at its bottom row, the name cut to 60
    // characters; without progress it does nothing.
    auto line = [&](const char* what, const std::string& name) {
        if (!show_progress) return;
        scroll_area_up(6, 1, 19, 78, attr_box, 1);
        put_fmt(19, 1, attr_box, "%s%-60.60s", what, name.c_str());
    };
    // Both listings are taken before dos_empty_tree runs, so these lines all appear before
    // anything is removed.
    for (const std::string& f : files_in(top)) line("DELETING FILE: ", f);
    for (const std::string& d : subdirectories(top)) line("REMOVING DIR: ", d);
    int result = dos_empty_tree(top) == 0 ? 0 : 1;
    if (result == 0) {
        // Only the directory bit is left set on top before the emptied directory itself is
        // removed.
        dos_set_attributes(top, dos_attr_directory);
        std::size_t slash = top.rfind('\\');
        line("REMOVING DIR: ", slash == std::string::npos ? top : top.substr(slash + 1));
        // result is 1 if either the emptying or this final removal fails.
        if (dos_remove_dir(top) != 0) result = 1;
    }
    if (saved_break) break_hook_install();
    return result;
}

// ---- making a directory path -----------------------------------------------------------

int make_directory() {
    const config_record& cfg = config();
    int a = attr_of(cfg.gattr);
    saved_area under(5, 0, 7, 79);
    // The loop repeats only to ask again after a name without a drive; every other path returns.
    for (;;) {
        open_window(5, 0, 7, 79, a, a, ui().screen.st.style_base,
                    "Enter DIR NAME to create - MUST INCLUDE DRIVE LETTER!",
                    "PRESS ENTER TO CREATE - ESC TO CANCEL");
        char text[80] = {};
        // Esc cancels with 0.
        if (edit_line(6, 1, 78, "DIR->", text, 79, a) == key_esc) return 0;
        text_trim_right(text);
        text_trim_left(text);
        std::string name = text_upper(text);
        // E.g. "C:" or "C:\" is refused and "C:\A" passes; a name whose second character is not a
        // colon is refused too.
        if (name.size() <= 3 || name[1] != ':') {
            error_box("DIR name must include DRIVE LETTER and colon", "and must include a directory name");
            continue;
        }
        // An unusable drive ends with 1.
        if (check_drive(name.c_str()) != 0) return 1;
        name = strip_slash(name);
        // Each level is made in turn from the root: for "C:\ONE\TWO", "C:\ONE" is made if absent,
        // then "C:\ONE\TWO"; "C:ONE" is also built from the root, as "C:\ONE".
        std::string at = name.substr(0, 2);
        std::size_t pos = 2;
        if (pos < name.size() && name[pos] == '\\') ++pos;
        at += "\\";
        // Empty parts from doubled backslashes are skipped.
        while (pos <= name.size()) {
            std::size_t next = name.find('\\', pos);
            std::string part = name.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
            if (!part.empty()) {
                at += part;
                // A failure here goes unreported; the check after the loop decides the result.
                if (!is_directory(at.c_str())) dos_make_dir(at);
                at += "\\";
            }
            if (next == std::string::npos) break;
            pos = next + 1;
        }
        // Success means the whole path now exists as a directory.
        if (!is_directory(name.c_str())) {
            info_box(name.c_str(), "Could not be created.", "Press any key to continue", 0);
            return 1;
        }
        return 0;
    }
}

// ---- attributes ------------------------------------------------------------------------------

void edit_attributes(const char* path, dir_entry* entry) {
    std::uint8_t attr = 0;
    // Returns without showing anything when the attributes cannot be read.
    if (dos_get_attributes(path, &attr) != 0) return;
    saved_area under(10, 10, 14, 71);
    int a = attr_of(config().gattr);
    open_window(10, 10, 13, 70, a, a, ui().screen.st.style_base, "CURRENT FILE ATTRIBUTES",
                "Press ENTER to modify attribs, ANY other to contiune");
    put_fmt(11, 11, a, "%-59.59s", path);
    put_fmt(12, 11, a, "Attributes=[%s %s %s %s]", (attr & dos_attr_read_only) ? "READ-ONLY" : " ",
            (attr & dos_attr_hidden) ? "HIDDEN" : " ", (attr & dos_attr_system) ? "SYSTEM" : " ",
            (attr & dos_attr_archive) ? "ARCHIVE" : " ");
    // Any key but Enter leaves the attributes unchanged.
    if (get_key(ui().input_rec, 0) != key_enter) return;
    // Each item starts tagged when its bit is set now, so the list opens on the current
    // attributes; the null item ends the list.
    pick_item items[] = {{static_cast<std::int16_t>((attr & dos_attr_read_only) ? 1 : 0), "ROnly"},
                         {static_cast<std::int16_t>((attr & dos_attr_hidden) ? 1 : 0), "Hid"},
                         {static_cast<std::int16_t>((attr & dos_attr_system) ? 1 : 0), "Sys"},
                         {static_cast<std::int16_t>((attr & dos_attr_archive) ? 1 : 0), "Arc"},
                         {0, nullptr}};
    const config_record& cfg = config();
    int r = pick_list(attr_of(cfg.menattr), attr_of(cfg.menattr2), items,
                      "Select the Attributes you want by pressing the space bar", "and press the Enter key to set.",
                      30, pick_tag_many);
    // A negative result from pick_list cancels without change.
    if (r < 0) return;
    // The new value holds only the four chosen bits; other bits of the old value are not carried
    // over.
    std::uint8_t set = static_cast<std::uint8_t>((items[0].tag ? dos_attr_read_only : 0) |
                                                 (items[1].tag ? dos_attr_hidden : 0) |
                                                 (items[2].tag ? dos_attr_system : 0) |
                                                 (items[3].tag ? dos_attr_archive : 0));
    if (int rc = dos_set_attributes(path, set)) {
        error_box(path, dos_error_text(rc));
        return;
    }
    // The entry is refreshed from what the file system reports after the change, not from set.
    if (entry && dos_get_attributes(path, &attr) == 0) entry->attr = attr;
}

// ---- disk information ------------------------------------------------------------------------

void disk_info() {
    const char* saved_topic = ui().input.help_topic;
    // The help topic is switched while the box is open and restored on leaving.
    ui().input.help_topic = "mcf";
    saved_area under(2, 50, 8, 79);
    int a = attr_of(config().gattr);
    // drive is a one-character string so edit_field can edit the letter in place.
    char drive[2] = {static_cast<char>('A' + dos_get_current_drive()), 0};
    for (;;) {
        open_window(2, 50, 7, 79, a, a, ui().screen.st.style_base, "DISK-INFO", "PRESS ESC REMOVE");
        std::string path = std::string(drive) + ":";
        dos_disk_space ds{};
        // Drive number counted from 1 for A.
        int d = std::toupper(static_cast<unsigned char>(drive[0])) - 'A' + 1;
        std::uint32_t cl = 0, avail = 0, total = 0;
        if (dos_get_free_space(d, &ds) == 0) {
            // Bytes per cluster times cluster counts; when the query fails all three figures stay
            // zero.
            cl = static_cast<std::uint32_t>(ds.sectors_per_cluster) * ds.bytes_per_sector;
            avail = cl * ds.available_clusters;
            total = cl * ds.total_clusters;
        }
        put_fmt(3, 51, a, "DRIVE:%s", (path).c_str());
        put_fmt(4, 51, a, "AVAIL:%,11.11lu", static_cast<unsigned long>(avail));
        put_fmt(5, 51, a, "USED :%,11.11lu", static_cast<unsigned long>(total - avail));
        put_fmt(6, 51, a, "TOT  :%,11.11lu", static_cast<unsigned long>(total));
        // Enter with a valid letter redraws the box for that drive; any other key ends it.
        int k = edit_field(3, 57, drive, 1, a, 1);
        if (k != key_enter) break;
        drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
        std::string probe = std::string(drive) + ":\\";
        // An out-of-range letter or a drive failing check_drive closes the box without an error
        // message.
        if (drive[0] < 'A' || drive[0] > 'Z' || check_drive(probe.c_str()) != 0) break;
    }
    ui().input.help_topic = saved_topic;
}

// ---- the directory tree chooser ----------------------------------------------------------------

namespace {

// One tree line: a subdirectory name and its depth, 1 for directories directly under the root.
struct tree_entry {
    fixed_str<13> name;
    int depth;
};

// Depth first from the root, in find order, at most limit entries and
// limit levels deep.
void scan_tree(const std::string& dir, int depth, int limit, std::vector<tree_entry>* out) {
    // limit caps both the depth and the total number of entries.
    if (depth > limit) return;
    for (const std::string& s : subdirectories(dir)) {
        if (static_cast<int>(out->size()) >= limit) return;
        out->push_back({fixed_str<13>(s), depth});
        // Recursing right after each push keeps a directory's subtree straight after it, which
        // full_of and tree_prefix rely on.
        scan_tree((dir.back() == '\\' ? dir : dir + "\\") + s, depth + 1, limit, out);
    }
}

// Walks back for the nearest earlier entry one level shallower, which is the parent in depth-first
// order; e.g. with A(1), B(2), C(2), D(3) and i=3 it collects D, C, then A, giving "X:\A\C\D" on
// drive X.
std::string full_of(const std::vector<tree_entry>& t, int i, char drive) {
    std::vector<std::string> names;
    int want = t[static_cast<std::size_t>(i)].depth;
    names.push_back(t[static_cast<std::size_t>(i)].name.c_str());
    for (int j = i - 1; j >= 0 && want > 1; --j)
        if (t[static_cast<std::size_t>(j)].depth == want - 1) {
            names.push_back(t[static_cast<std::size_t>(j)].name.c_str());
            --want;
        }
    std::string p = std::string(1, drive) + ":";
    for (auto it = names.rbegin(); it != names.rend(); ++it) p += "\\" + *it;
    return p;
}

// The line characters before an entry: a vertical line where a later entry
// of that depth follows before a shallower one, a branch or last branch at
// the entry itself.
std::string tree_prefix(const std::vector<tree_entry>& t, int i) {
    // True when a later entry at depth comes before any shallower one, i.e. the entry at from has
    // a later sibling.
    auto continues = [&](int from, int depth) {
        for (std::size_t j = static_cast<std::size_t>(from) + 1; j < t.size(); ++j) {
            if (t[j].depth < depth) return false;
            if (t[j].depth == depth) return true;
        }
        return false;
    };
    std::string p;
    int depth = t[static_cast<std::size_t>(i)].depth;
    for (int d = 1; d < depth; ++d) {
        // Find the ancestor at depth d.
        int anc = i;
        while (anc >= 0 && t[static_cast<std::size_t>(anc)].depth != d) --anc;
        // The nearest earlier entry at depth d is the ancestor in depth-first order; whether it
        // has a later sibling picks the mark for that column.
        p += continues(anc, d) ? "\xB3  " : "   ";
    }
    p += continues(i, depth) ? "\xC3\xC4\xC4" : "\xC0\xC4\xC4";
    return p;
}

}  // namespace

bool choose_directory(const char* start, int colour, fixed_str<81>* out) {
    const config_record& cfg = config();
    // f9_dirs outside 100..500 falls back to 100.
    int limit = cfg.f9_dirs >= 100 && cfg.f9_dirs <= 500 ? cfg.f9_dirs : 100;
    // The drive comes from start when it begins with a letter and colon, else the current drive.
    char drive = start && start[0] && start[1] == ':' ? static_cast<char>(std::toupper(static_cast<unsigned char>(start[0])))
                                                     : static_cast<char>('A' + dos_get_current_drive());
    int bottom = rows() - 3;
    saved_area under(1, 5, bottom + 1, 75);
    std::vector<tree_entry> t;
    // rescan lists the drive from its root down; it runs now and after each drive change.
    auto rescan = [&] {
        t.clear();
        scan_tree(std::string(1, drive) + ":\\", 1, limit, &t);
    };
    rescan();
    int sel = 0, first = 0;  // 0 is the root line
    const char* saved_topic = ui().input.help_topic;
    for (;;) {
        char title[40];
        format_string(title, "DIRECTORY OF DRIVE %c:", drive);
        open_window(1, 5, bottom, 74, colour, colour, ui().screen.st.style_base, title, "[Press C-Z for another disk]");
        // E.g. with 25 screen rows, bottom is 22 and 18 entry rows are shown.
        int page = bottom - 1 - 3;  // rows 3 .. bottom-1 show entries; row 2 the path
        // One more than t for the root line; line i above 0 shows t[i-1].
        int n = static_cast<int>(t.size()) + 1;
        // first moves only as far as needed to keep sel on the page, e.g. sel 20 with first 0 and
        // page 18 gives first 3.
        if (sel < first) first = sel;
        if (sel >= first + page) first = sel - page + 1;
        std::string path = sel == 0 ? std::string(1, drive) + ":\\" : full_of(t, sel - 1, drive);
        put_fmt(2, 6, colour, "%-63.63s", path.c_str());
        for (int r = 0; r < page; ++r) {
            int i = first + r;
            int row = 3 + r;
            // The selected line uses the configured highlight attribute.
            int at = i == sel ? attr_of(cfg.high) : colour;
            // Rows past the last entry are blanked.
            if (i >= n) {
                put_repeat(row, 6, colour, ' ', 67);
                continue;
            }
            char line[100];
            if (i == 0) {
                format_string(line, "[%s]", (std::string(1, drive) + ":\\").c_str());
            } else {
                std::string pre = tree_prefix(t, i - 1);
                format_string(line, "%-*.*s%-*.*s", int(pre.size()), int(pre.size()), pre.c_str(), 13, 13,
                              t[static_cast<std::size_t>(i - 1)].name.c_str());
            }
            put_fmt(row, 6, at, "%-67.67s", line);
        }
        // The scroll bar takes the selection as a 1-based position out of n.
        draw_scroll_bar(2, bottom, 74, colour, sel + 1, n);
        int k = get_key(ui().input_rec, 0);
        if (k == key_esc) break;
        // Enter stores the path shown on row 2 and returns true.
        if (k == key_enter) {
            out->assign(path);
            ui().input.help_topic = saved_topic;
            return true;
        }
        switch (k) {
        case key_up: sel = std::max(0, sel - 1); continue;
        case key_down: sel = std::min(n - 1, sel + 1); continue;
        case key_pgup: sel = std::max(0, sel - page); continue;
        case key_pgdn: sel = std::min(n - 1, sel + page); continue;
        case key_home: sel = 0; continue;
        case key_end: sel = n - 1; continue;
        default: break;
        }
        // Only keys below 256 are upper-cased; letters C to Z pick another drive, so A and B
        // cannot be chosen here.
        int up = k < 256 ? std::toupper(k) : 0;
        if (up >= 'C' && up <= 'Z') {
            std::string probe = std::string(1, static_cast<char>(up)) + ":\\";
            // An unmapped or failing drive shows a box, and the chooser stays on the current
            // drive.
            if (!dos_drive_mapped(up - 'A') || check_drive(probe.c_str()) != 0) {
                char l1[30];
                format_string(l1, "Disk %c is invalid", up);
                info_box(l1, "Press any key to continue", nullptr, 0);
                continue;
            }
            put_text(2, 6, colour, "..WORKING..");
            drive = static_cast<char>(up);
            // A new drive starts back at its root line.
            sel = first = 0;
            rescan();
        }
    }
    ui().input.help_topic = saved_topic;
    return false;
}

}  // namespace velm
