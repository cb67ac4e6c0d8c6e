// The archive window's own dialogs: the opening warnings, the statistics
// window, speed search, the member mask, sorting, the time stamp and the
// change of file specification.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "archiver/archiver.h"
#include "archivewin/window_internal.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/timetext.h"
#include "catalogue/cat_io.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "filemgr/file_ops.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

using namespace window_detail;

namespace {

// A field of the window's dialogs: only Enter, Esc and the dialog's own
// keys (more) end it; any other key that ends edit_field goes back to
// editing rather than acting as Enter. Editing resumes with End, so the
// next character typed adds to the text instead of replacing it.
int edit_until(int row, int col, char* field, int length, int attr, int width, std::initializer_list<int> more = {}) {
    // Each round edits the same buffer, so whatever was typed before a stray key survives into the
    // next round; the ending key is returned to the caller.
    archive_window_state& w = archive_window();
    for (;;) {
        int k = edit_field(row, col, field, length, attr, width);
        // The End-injecting key source set below serves only one edit_field call; clearing it
        // after each return means later prompts read keys normally, however the loop ends.
        ui().editors.key_source = nullptr;
        if (k == key_enter || k == key_esc) return k;
        // Extra ending keys such as F9 and F10 go back to the caller with the field as edited, so
        // the caller can act and call again.
        if (std::find(more.begin(), more.end(), k) != more.end()) return k;
        // edit_field trims the buffer on exit: pad it again for the next round.
        std::size_t n = std::strlen(field);
        if (n < static_cast<std::size_t>(length)) {
            std::memset(field + n, ' ', static_cast<std::size_t>(length) - n);
            field[length] = '\0';
        }
        // The lambda captures nothing, so it reads this flag from the window state: the first key
        // it hands out is End, and every key after that comes from get_key.
        w.resume_field = true;
        ui().editors.key_source = [] {
            archive_window_state& win = archive_window();
            if (win.resume_field) {
                win.resume_field = false;
                return static_cast<int>(key_end);
            }
            return get_key(ui().input_rec, 0);
        };
    }
}

// Draws a fixed box on rows 4 to 16 and columns 18 to 60, with line i on row 5+i, each padded or
// cut to the 41 columns inside the frame; it waits for one key, which is thrown away.
void show_warning_box(const char* const* lines, int count) {
    const config_record& cfg = config();
    // Under sfi the box is drawn through BIOS output, and normal output comes back only after the
    // saved screen area has been restored.
    if (ui().screen.sfi) bios_output_for_sfi();
    saved_area under(4, 18, 17, 61);  // the box and its shadow
    int a = attr_of(cfg.hattr2);
    open_window(4, 18, 16, 60, a, a, ui().screen.st.style_base + 1, "WARNING-WARNING", "Press any key to continue");
    for (int i = 0; i < count; ++i) put_fmt(5 + i, 19, a, "%-41.41s", lines[i]);
    get_key(ui().input_rec, 0);
    under.restore();
    if (ui().screen.sfi) bios_output_restore();
}

}  // namespace

// Each warning is shown once per catalogue: the flag moves to 2 so the next call skips it.
// Authenticity warnings are also gated by warn_auth, and while warn_auth is nonzero the flag stays
// at 1 or 3.
void window_detail::show_opening_warnings() {
    catalogue_state& c = catalogue();
    const config_record& cfg = config();
    if ((c.authenticity == 1 || c.authenticity == 3) && cfg.warn_auth == 0) {
        static constexpr const char* envelope_lines[] = {
            "Some members of this ZIP file have been", "tagged for Authenticity checking.  They",
            "are identified by the letter A to the",   "right of the file length field.",
            "Deleting or modifying any of these",      "tagged files will invalidate the",
            "Authenticity checking that PKUNZIP will", "perform."};
        static constexpr const char* secured_lines[] = {
            "This file is enclosed in a", "security envelope.",       "It can not be modified.",
            "Files can be extracted but", "not added or changed including", "any embedded comment information."};
        // Value 1 selects the eight lines about tagged members; value 3 selects the six lines
        // about the sealed file. Each count matches its array.
        if (c.authenticity == 1) show_warning_box(envelope_lines, 8);
        else show_warning_box(secured_lines, 6);
        c.authenticity = 2;
    }
    if (c.non_dos == 1) {
        // The flag is moved to 2 before the box opens, so the note is spent even if the box is the
        // last thing shown.
        c.non_dos = 2;
        static constexpr const char* lines[] = {"Some members of this ZIP file have", "invalid DOS filenames.",
                                                "Identified by a filename of NOTDOS.$$$.",
                                                "VELM can not process these members", "correctly."};
        show_warning_box(lines, 5);
    }
}

// ---- commands of the window itself ---------------------------------------

int show_stat_window() {
    archive_window_state& w = archive_window();
    const config_record& cfg = config();
    int a = attr_of(cfg.iattr);
    saved_area under(0, 8, 10, 72);  // the box and its shadow
    open_window(0, 8, 9, 71, a, a, ui().screen.st.style_base + 1, "STAT WINDOW", "Press any key to continue");
    std::uint16_t fdate = 0, ftime = 0;
    std::uint32_t flen = 0;
    // flen is the length of the archive file on disk, printed as the compressed total, while total
    // sums the members' unpacked sizes.
    cat_file_facts(w.archive_path.c_str(), &fdate, &ftime, &flen);
    int n = member_count();
    long total = 0;
    std::uint16_t last_date = 0;
    for (int i = 0; i < n; ++i) {
        total += static_cast<long>(member_at(i).size);
        std::uint16_t d = member_at(i).date;
        // These are packed DOS dates (year in the high bits, then month, then day), so the largest
        // number is the latest day.
        if (d > last_date) last_date = d;
    }
    int dirs = 0;
    for (int i = 0; i < catalogue().npaths; ++i) {
        // Directory names are fixed-size records, so entry i is found at dirs_addr + i *
        // dir_entry_size; blank entries are not counted as unique names.
        std::uint32_t addr = catalogue().dirs_addr + static_cast<std::uint32_t>(i) * dir_entry_size;
        if (!dir_text(addr).empty()) ++dirs;
    }
    put_fmt(1, 9, a, "Statistics for COMPR file %s", w.archive_path.c_str());
    char t[12], d[9];
    // strncpy leaves no terminator when the text fills the buffer, so the last byte is set by
    // hand.
    std::strncpy(t, file_time_text(8, ftime), sizeof t);
    t[11] = '\0';
    std::strncpy(d, file_date_text(8, fdate), sizeof d);
    d[8] = '\0';
    put_fmt(2, 9, a, "File Time=%s Date=%s", t, d);
    put_fmt(3, 9, a, "Number of files COMPRESSED = %d", n);
    put_fmt(4, 9, a, "Number of unique directory names = %d", dirs);
    put_fmt(5, 9, a, "Total Bytes COMPRESSED = %,ld  UNCOMPRESSED = %,ld", static_cast<long>(flen), total);
    put_fmt(6, 9, a, "Last update made on %s", file_date_text(8, last_date));
    // A method buffer that has never been set shows as DEFAULT; every name is padded or cut to
    // nine columns by the format.
    auto method = [](method_format f) {
        const fixed_str<80>& b = archiver().method_buffer[f];
        return b.empty() ? "DEFAULT" : b.c_str();
    };
    put_fmt(7, 9, a, "Compression Methods: ZIP=%-9.9s ARJ=%-9.9s", method(method_zip), method(method_arj));
    put_fmt(8, 9, a, "                     UC2=%-9.9s RAR=%-9.9s", method(method_uc2), method(method_rar));
    get_key(ui().input_rec, 0);
    return 0;
}

int speed_search() {
    archive_window_state& w = archive_window();
    const config_record& cfg = config();
    int a = attr_of(cfg.gattr);
    saved_area under(5, 1, 8, 36);  // the box and its shadow
    open_window(5, 1, 7, 35, a, a, ui().screen.st.style_base + 1, "ENTER FILENAME PATTERN", "PRESS ESC TO CANCEL");
    char field[15];
    std::memset(field, ' ', 14);
    field[14] = '\0';
    std::memcpy(field, w.search.c_str(), w.search.size());
    int k = edit_until(6, 2, field, 14, a, 14);
    under.restore();
    if (k == key_esc) return 0;
    // Only the first 12 characters are used as the pattern, the length of an 8.3 name, although
    // the field takes 14.
    field[12] = '\0';
    text_trim_right(field);
    text_upper_in_place(field);
    w.search.assign(field);
    int n = member_count();
    auto find_from = [&](int start) {
        for (int i = start; i < n; ++i)
            if (mask_match(member_at(i).name, w.search.view())) return i;
        return -1;
    };
    // The search goes on after the last hit and wraps once. With 10 members and the last hit at 7,
    // members 8 and 9 are tried first, then 0 to 9. A search that already began at 0 does not
    // repeat.
    int start = w.search_pos + 1;
    int found = find_from(start);
    if (found < 0 && start > 0) found = find_from(0);
    // With no match the window stays where it was and the new pattern is still kept for the next
    // search.
    if (found < 0) return 0;
    w.search_pos = found;
    // The match becomes the top row of the page, and hr_page_top asks the window to redraw from
    // there.
    w.top = found;
    return hr_page_top;
}

int set_member_mask() {
    const config_record& cfg = config();
    int a = attr_of(cfg.gattr);
    saved_area under(5, 1, 9, 77);  // the box and its shadow
    open_window(5, 1, 8, 76, a, a, ui().screen.st.style_base + 1, "ENTER VELM FILE MASK BELOW:", "PRESS ESC TO CANCEL");
    char field[13];
    std::memset(field, ' ', 12);
    field[12] = '\0';
    const char* cur = catalogue().mask.empty() ? "*.*" : catalogue().mask.c_str();
    std::memcpy(field, cur, std::min<std::size_t>(12, std::strlen(cur)));
    int k = edit_until(6, 3, field, 12, a, 12);
    under.restore();
    if (k == key_esc) return 0;
    // The text is forced into an 8.3 mask. "readme" becomes README.*, ".txt" becomes *.TXT, "abc."
    // becomes ABC.*, "longername.text" becomes LONGERNA.TEX, and a blank field becomes *.*.
    text_trim_right(field);
    text_trim_left(field);
    std::string s(field);
    if (s.empty()) s = "*.*";
    std::string name = s, ext;
    std::size_t dot = s.find('.');
    bool had_dot = dot != std::string::npos;
    if (had_dot) {
        name = s.substr(0, dot);
        ext = s.substr(dot + 1);
    }
    if (name.size() > 8) name.resize(8);
    if (ext.size() > 3) ext.resize(3);
    if (name.empty()) name = "*";
    if (had_dot && ext.empty()) ext = "*";
    std::string mask = had_dot ? name + "." + ext : name + ".*";
    mask = text_upper(mask);
    catalogue().mask.assign(mask);
    // hr_reread makes the window read the member list again through the new mask.
    return hr_reread;
}

namespace {

// Keys without a configured direction, such as T for Tag, default to descending.
char default_direction(char key) {
    const config_record& cfg = config();
    switch (key) {
    case 'N': return cfg.def_sort_n;
    case 'E': return cfg.def_sort_e;
    case 'D': return cfg.def_sort_d;
    case 'S': return cfg.def_sort_s;
    case 'P': return cfg.def_sort_p;
    default: return 'D';
    }
}

}  // namespace

int sort_command() {
    archive_window_state& w = archive_window();
    int k = ask_choice("Sort by Name, Extension, Date, Size, Path, Tag or Unsorted?", "Enter N,E,D,S,P,T,U or ESC to exit==>",
                       "NEDSPTU" VELM_ESC_TEXT, 0);
    // Esc, or a nonpositive result from ask_choice, leaves the order as it is.
    if (k == key_esc || k <= 0) return hr_keep;
    char key = static_cast<char>(std::toupper(k));
    if (key == 'U') {
        // Unsorted clears the key and rereads, so members come back in the order the reread gives
        // them.
        w.sort_key = 0;
        return hr_reread;
    }
    w.sort_key = key;
    char dir = default_direction(key);
    // Tag sorts always run descending; for the other keys any configured value other than 'D'
    // counts as ascending.
    w.sort_dir = (key == 'T') ? 'D' : (dir == 'D' ? 'D' : 'A');
    sort_catalogue();
    return hr_top;
}

int sort_order_command() {
    archive_window_state& w = archive_window();
    config_record& cfg = config();
    char prompt[40] = "Sort order for NAME sort";
    const char* tail = nullptr;
    switch (w.sort_key) {
    case 'E': tail = "EXT  sort"; break;
    case 'D': tail = "DATE sort"; break;
    case 'S': tail = "SIZE sort"; break;
    case 'P': tail = "PATH sort"; break;
    default: break;
    }
    // Each tail is exactly nine characters and overwrites "NAME sort" at the end of the prompt, so
    // the terminator stays in place. 'E' gives "Sort order for EXT  sort"; Tag and Unsorted keep
    // NAME.
    if (tail) std::memcpy(prompt + std::strlen(prompt) - 9, tail, 9);
    // Unsorted (0) is treated as a name sort, both for the preset answer and for the config field
    // that is written.
    char preset = default_direction(w.sort_key ? w.sort_key : 'N');
    int k = ask_choice(prompt, "Enter A or D==>", "AD" VELM_ESC_TEXT, preset);
    if (k != 'A' && k != 'D' && k != 'a' && k != 'd') return hr_keep;
    char dir = static_cast<char>(std::toupper(k));
    switch (w.sort_key ? w.sort_key : 'N') {
    // The choice is stored in config, so a later sort_command on this key starts in this
    // direction. A Tag key matches no case and stores nothing.
    case 'N': cfg.def_sort_n = dir; break;
    case 'E': cfg.def_sort_e = dir; break;
    case 'D': cfg.def_sort_d = dir; break;
    case 'S': cfg.def_sort_s = dir; break;
    case 'P': cfg.def_sort_p = dir; break;
    default: break;
    }
    w.sort_dir = dir;
    // Tags are cleared and totals recomputed before the new order is applied.
    untag_all();
    recompute_totals();
    if (w.sort_key == 0) return hr_reread;
    sort_catalogue();
    return hr_top;
}

int time_stamp_command() {
    archive_window_state& w = archive_window();
    int n = member_count();
    // An empty archive returns at once and leaves the file untouched.
    if (n == 0) return 0;
    std::uint16_t d = 0, t = 0;
    for (int i = 0; i < n; ++i) {
        const member_record& m = member_at(i);
        // The newest member is chosen by date, with time breaking ties on the same day; its date
        // and time become the archive file's own time stamp.
        if (m.date > d || (m.date == d && m.time > t)) {
            d = m.date;
            t = m.time;
        }
    }
    int h;
    if (dos_open(w.archive_path.view(), 2, &h) != 0) {
        error_box("Unable to open", w.archive_path.c_str());
        return 0;
    }
    dos_set_file_time(h, d, t);
    dos_close(h);
    return 0;
}

namespace {

// The F2 prompt, shared with the directory window: false on Esc or a drive
// that cannot be read, else the completed path and file mask in out.
bool ask_archive_path(const char* preset, std::string* out) {
    archive_window_state& w = archive_window();
    const char* old_topic = ui().input.help_topic;
    // The helper struct's destructor puts the old help topic back on every return path, including
    // the early ones.
    ui().input.help_topic = "f2";
    struct topic_back {
        const char* topic;
        ~topic_back() { ui().input.help_topic = topic; }
    } back{old_topic};
    const config_record& cfg = config();
    int a = attr_of(cfg.gattr);
    saved_area under(7, 5, 10, 77);  // the box and its shadow
    open_window(7, 5, 9, 76, a, a, ui().screen.st.style_base + 1, "ENTER DRIVE:\\PATH\\SPEC TO SWITCH TO:",
                "PRESS F10 for original, F9 for list, ESC to cancel");
    put_text(8, 6, a, "==>");
    char field[80];
    std::memset(field, ' ', 79);
    field[79] = '\0';
    std::memcpy(field, preset, std::min<std::size_t>(79, std::strlen(preset)));
    int k;
    for (;;) {
        // F9 opens a directory tree and loops back to editing; Enter, Esc and F10 end the loop.
        k = edit_until(8, 9, field, 79, a, 66, {key_f10, key_f9});
        if (k != key_f9) break;
        std::size_t n = std::strlen(field);  // edit_field trims on exit
        std::memset(field + n, ' ', 79 - n);
        field[79] = '\0';
        // The tree of the drive the text names (else the current one); the
        // chosen directory becomes the text and editing goes on.
        char start[4] = {static_cast<char>('A' + dos_get_current_drive()), ':', '\\', '\0'};
        if (field[0] != ' ' && field[1] == ':') start[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(field[0])));
        // An unreadable drive leaves the text as it was and editing resumes.
        if (check_drive(start) != 0) continue;
        put_fmt(8, 9, a, "%-66s", "...WORKING...");
        fixed_str<81> chosen;
        if (!choose_directory(start, a, &chosen)) continue;
        std::string c = chosen.c_str();
        // The chosen directory gets a trailing backslash, so the later splitting treats it as a
        // directory with an empty name.
        path_add_slash(c);
        std::memset(field, ' ', 79);
        std::memcpy(field, c.c_str(), std::min<std::size_t>(79, c.size()));
    }
    under.restore();
    if (k == key_esc) return false;
    if (k == key_f10) {
        // Zeroing the buffer before strncpy keeps a terminator even when first_spec fills all 79
        // characters.
        std::memset(field, 0, sizeof field);
        std::strncpy(field, w.first_spec.c_str(), 79);
    }
    text_trim_right(field);
    text_trim_left(field);
    text_upper_in_place(field);
    if (check_drive(field) != 0) return false;
    std::string full;
    std::string text(field);
    // The full path is used only when DOS resolves it; otherwise the typed text goes on as it is.
    if (dos_full_path(text, &full) == 0) text = full;
    if (text.size() > 3 && text.back() == '\\') text.pop_back();
    if (!has_wildcard(text.c_str()) && is_directory(text.c_str())) path_add_slash(text);
    spec_parts p = split_spec(text);
    if (p.name.empty()) p.name = w.default_name.c_str();
    if (p.ext.empty() && !is_directory(text.c_str())) p.ext = "";
    // A bare "*" name, or a path ending in a directory, gets the window's default extension when
    // none was typed.
    if (p.name == "*" || text.back() == '\\') {
        if (p.ext.empty()) p.ext = w.default_ext.c_str();
    }
    // A path with no drive is tied to the current drive, so the result always starts with a drive
    // letter and colon.
    if (p.drive.empty()) p.drive = std::string(1, static_cast<char>('A' + dos_get_current_drive())) + ":";
    *out = p.drive + p.dir + p.name + p.ext;
    return true;
}

}  // namespace

int change_specification() {
    archive_window_state& w = archive_window();
    std::string s;
    // -1 reports a cancelled prompt; otherwise the new spec is stored and hr_restart reopens the
    // window on it.
    if (!ask_archive_path(w.spec.c_str(), &s)) return -1;
    w.spec.assign(s);
    return hr_restart;
}

bool prompt_archive_path(char* spec, int size) {
    std::string s;
    // spec is both the preset and the result; a nonpositive size refuses without prompting, and
    // snprintf cuts the result to size-1 characters.
    if (size <= 0 || !ask_archive_path(spec, &s)) return false;
    std::snprintf(spec, static_cast<std::size_t>(size), "%s", s.c_str());
    return true;
}

int window_detail::no_match_box() {
    archive_window_state& w = archive_window();
    const char* old_topic = ui().input.help_topic;
    ui().input.help_topic = "nomatch";
    // The key that closed the box is returned for the caller to act on, while the box uses the
    // nomatch help topic.
    int k = info_box("No matching files were found in Dir.", w.spec.c_str(),
                     "ESC=EXIT, F1=HELP, F2=CREATE new archive, F3=goto NEW directory", 0);
    ui().input.help_topic = old_topic;
    return k;
}

}  // namespace velm
