/*
 * Prints a file to a DOS device or file in one of several layouts, and lists the open archive's
 * members on a printer port. print_files asks for the printer, the header and the shading on the
 * first file of a batch and keeps the answers in the shared print_state; dispatch then turns the
 * choice into a layout name for print_job, reading a user printer's velm.ini section first.
 * print_job opens both files through print_output, which buffers output with CR LF translation and
 * reads input in blocks, then runs the plain, hexadecimal or LaserJet formatter. The
 * critical-error hook is on for the whole job, and an error is reported once at its end.
 */
#include "viewer/printing.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "base/text.h"
#include "base/timetext.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/ini.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "viewer/external_tools.h"

namespace velm {

namespace {

// Holds the answers of a batch's first file (choice, header, shade), which dispatch reuses for
// every later file; printing_reset puts back the defaults.
print_state g_print;

constexpr char form_feed = '\f';
// Besides the real end of input, a Ctrl-Z or a 0xFF byte ends a LaserJet job (see ends_job), and
// nothing after it is printed.
constexpr int ctrl_z = 0x1A;

// ---- one job: the two files and the page position ----

class print_output {
public:
    // Flushes and closes through close_all, so the early returns of print_job and
    // print_archive_directory leave no handle open.
    ~print_output() { close_all(); }

    // fopen(destination, "at"): a device or a file, created when missing,
    // written at its end.
    bool open_destination(const char* destination) {
        int h = -1;
        int rc = dos_open(destination, dos_open_write, &h);
        if (rc == dos_file_not_found) rc = dos_create(destination, 0, &h);
        if (rc != 0) return false;
        std::uint32_t end = 0;
        dos_seek(h, 0, dos_seek_end, &end);  // devices and pipes have no end to go to
        out_ = h;
        return true;
    }
    // On failure the comma expression sets in_ back to -1, so get() returns -1 at once and
    // close_all skips the handle.
    bool open_input(const char* file) { return dos_open(file, dos_open_read, &in_) == 0 || (in_ = -1, false); }
    bool destination_open() const { return out_ >= 0; }

    // Text mode: a line feed leaves as CR LF.
    void put(char c) {
        // "ab\n" goes out as 'a', 'b', '\r', '\n'. Output is written when 4096 bytes wait, and
        // also at each explicit flush; the formatters flush after every line so that a critical
        // error shows at their next check.
        if (c == '\n') pending_.push_back('\r');
        pending_.push_back(c);
        if (pending_.size() >= 4096) flush();
    }
    void put(std::string_view s) {
        for (char c : s) put(c);
    }
    template <class... A>
    void putf(const char* fmt, const A&... a) {
        // The trailing fmt_arg(0) keeps the array from being empty when there are no arguments;
        // the count passed is sizeof...(A) and leaves it out.
        const fmt_arg args[] = {fmt_arg(a)..., fmt_arg(0)};
        format_to([](void* ctx, char c) { static_cast<print_output*>(ctx)->put(c); }, this, fmt, args,
                  sizeof...(A));
    }
    void flush() {
        if (out_ >= 0 && !pending_.empty()) {
            std::size_t n = 0;
            // A failing printer raises its critical error in here; what it
            // could not take is lost, as on DOS.
            dos_write(out_, pending_.data(), pending_.size(), &n);
            // A file on a full disk takes less without an error of its own.
            if (n < pending_.size()) short_ = true;
        }
        // Also cleared when no destination is open, so anything put without a destination is
        // dropped.
        pending_.clear();
    }
    bool short_write() const { return short_; }

    // getc on the input opened "rb": -1 at the end.
    int get() {
        // The single byte pushed back by unget comes before the buffer.
        if (back_ >= 0) {
            int c = back_;
            back_ = -1;
            return c;
        }
        // Refills once the buffer is used up. After a failed or empty read eof_ stays set, and
        // every later call returns -1 without reading again.
        if (ipos_ == ilen_) {
            if (in_ < 0 || eof_) return -1;
            std::size_t got = 0;
            if (dos_read(in_, ibuf_, sizeof ibuf_, &got) != 0 || got == 0) {
                eof_ = true;
                return -1;
            }
            ipos_ = 0;
            ilen_ = got;
        }
        return ibuf_[ipos_++];
    }
    void unget(int c) { back_ = c; }
    int peek() {
        int c = get();
        if (c >= 0) unget(c);
        return c;
    }
    // fgets: at most limit characters, up to and including a line feed.
    bool read_line(std::string* line, int limit) {
        // A line is cut after limit characters. With a limit of 81, a line of 100 characters comes
        // back as 81 characters, and the next call returns the other 19 with the line feed.
        line->clear();
        while (static_cast<int>(line->size()) < limit) {
            int c = get();
            if (c < 0) break;
            line->push_back(static_cast<char>(c));
            if (c == '\n') break;
        }
        return !line->empty();
    }

    // Flushes before closing, then sets both handles to -1, so a second call (the destructor)
    // closes nothing again.
    void close_all() {
        flush();
        if (out_ >= 0) dos_close(out_);
        if (in_ >= 0) dos_close(in_);
        out_ = in_ = -1;
    }

private:
    int out_ = -1, in_ = -1;
    std::string pending_;
    unsigned char ibuf_[4096] = {};
    std::size_t ipos_ = 0, ilen_ = 0;
    bool eof_ = false;
    bool short_ = false;
    int back_ = -1;
};

// Compares the two full paths without regard to case. When either path cannot be resolved, the
// files count as different.
bool same_file(const char* a, const char* b) {
    std::string fa, fb;
    if (dos_full_path(a, &fa) != 0 || dos_full_path(b, &fb) != 0) return false;
    return text_upper(fa) == text_upper(fb);
}

bool critical_seen() { return ui().input.crit.occurred != 0; }

// Told once, after the job, in the drive or the device form.
void report_critical_error() {
    if (!critical_seen()) return;
    // Copied so that the box shows the record as it was when the job ended.
    critical_error_record rec = ui().input.crit;
    char line1[80];
    critical_error_line(line1, sizeof line1, rec);
    error_box(line1, critical_error_text(rec.error_code));
}

print_clock clock_now() {
    // The clock hook set in print_state takes over the DOS date and time; the seconds and
    // hundredths are not used.
    if (g_print.clock) return g_print.clock();
    print_clock c{};
    int s = 0, hs = 0;
    dos_get_date(&c.year, &c.month, &c.day);
    dos_get_time(&c.hour, &c.minute, &s, &hs);
    return c;
}

struct header_stamp {
    char date[16];
    char time[8];
};

header_stamp stamp_now() {
    print_clock c = clock_now();
    header_stamp s{};
    // %02d is a minimum width: a four-digit year prints whole and still fits the 16-byte buffer.
    format_string(s.date, "%02d/%02d/%02d", c.month, c.day, c.year);
    format_string(s.time, "%02d:%02d", c.hour, c.minute);
    return s;
}

const char* header_name(const char* file) { return g_print.header_name.empty() ? file : g_print.header_name.c_str(); }

void plain_header(print_output& o, const char* file, int page) {
    if (!g_print.header) return;
    file = header_name(file);
    header_stamp s = stamp_now();
    // The header takes two lines, the text and a blank one; callers count it as one line by
    // starting count at 1.
    o.putf("File:%-40s%s %s -- Page: %03d\n\n", file, s.date, s.time, page);
}

void laser_header(print_output& o, const char* file, int page) {
    if (!g_print.header) return;
    file = header_name(file);
    header_stamp s = stamp_now();
    o.put("\x1B&d0D");
    o.putf("File: %-40s%s   %s  --  Page: %03d       \n\n", file, s.date, s.time, page);
    o.put("\x1B&d@");
}

// ---- plain text ----

int print_plain(print_output& o, const char* file, int width, int lines, std::string_view setup,
                std::string_view endup) {
    // The width is capped at 500, plus one so that a full line still gets its line feed. With
    // width 80, 80 characters and a line feed are read together; an 81st character instead starts
    // a printed line of its own.
    int limit = std::min(width, 500) + 1;
    // The page-break test uses lines - 2, so a job without headers gets those two lines for text.
    // With 60: a page holds 57 lines under a header, or 60 without one.
    if (!g_print.header) lines += 2;
    if (!setup.empty()) o.put(setup);
    o.flush();
    // The setup string is flushed and checked before any input is read, so a printer that is off
    // stops the job here.
    if (critical_seen()) return 1;
    std::string line;
    int count = 0, page = 0;
    while (o.read_line(&line, limit)) {
        if (critical_seen()) return 1;
        // Strips at most two trailing CR or LF bytes, so lines ending in LF and in CR LF both
        // leave with one CR LF from put.
        for (int i = 0; i < 2 && !line.empty() && (line.back() == '\r' || line.back() == '\n'); ++i)
            line.pop_back();
        if (count == 0) {
            // A form feed goes before every page but the first. The one after the loop ends the
            // last page, so an empty input still gets one form feed.
            if (page > 0) o.put(form_feed);
            ++page;
            if (g_print.header) {
                plain_header(o, file, page);
                count = 1;
            }
        }
        o.put(line);
        o.put('\n');
        o.flush();
        if (++count >= lines - 2) count = 0;
    }
    o.put(form_feed);
    if (!endup.empty()) o.put(endup);
    o.flush();
    return 0;
}

// ---- hexadecimal dump ----

void print_hex(print_output& o, const char* file) {
    // The dump has a fixed 58 lines per page, whatever was chosen; as in print_plain, the header
    // counts as one line.
    constexpr int lines_per_page = 58;
    std::uint32_t offset = 0;
    int count = 0, page = 0;
    for (;;) {
        unsigned char b[16] = {};
        int got = 0;
        // Collects up to 16 bytes. A short row is printed and then ends the dump; its unused bytes
        // stay zero and print as 00 and '.'.
        while (got < 16) {
            int c = o.get();
            if (c < 0) break;
            b[got++] = static_cast<unsigned char>(c);
        }
        if (got == 0) break;
        if (count == 0) {
            if (page > 0) o.put(form_feed);
            o.flush();
            if (critical_seen()) return;
            ++page;
            if (g_print.header) {
                plain_header(o, file, page);
                count = 1;
            }
        }
        // For example, the third row prints the offset as 000020.
        o.putf("%06.6lx  ", static_cast<long>(offset));
        for (int i = 0; i < 8; ++i) o.putf("%02.2x ", b[i]);
        o.put("- ");
        for (int i = 8; i < 16; ++i) o.putf("%02.2x ", b[i]);
        char shown[17];
        // Bytes below 0x20 or above 0x7F print as '.'; 0x7F itself is sent as it is.
        for (int i = 0; i < 16; ++i) shown[i] = (b[i] < 0x20 || b[i] > 0x7F) ? '.' : static_cast<char>(b[i]);
        shown[16] = '\0';
        o.putf("|%-16.16s|\n", shown);
        o.flush();
        offset += 16;
        if (++count >= lines_per_page) count = 0;
        if (got < 16) break;
    }
    o.put(form_feed);
    o.flush();
}

// ---- LaserJet ----

constexpr std::string_view laser_start = "\x1B" "E" "\x1B&l1O" "\x1B(s17H" "\x1B&l5.00C" "\x1B&l72F" "\x1B&l5E";
constexpr int laser_column_lines = 70;
// Begins each line that carries on a wrapped line, including the first line of a column when the
// wrapped line was cut off at the bottom of the column before.
constexpr std::string_view continuation = "---->";

bool ends_job(int c) { return c < 0 || c == ctrl_z || c == 0xFF; }

// State kept across laser_column calls: pending_marker carries a line cut off at the bottom of a
// column into the next column, and ended is set once the input is used up.
struct laser_job {
    print_output& o;
    const char* file;
    int width;  // characters on a line before it is complete
    bool pending_marker = false;
    bool ended = false;
    int page = 0;
};

// A fixed PCL sequence: an opening string, a bar string sent 36 times, then a closing string. It
// goes out before the header of each 1UP and 2UPS page.
void laser_bars(print_output& o) {
    o.put("\x1B&f0S\x1B*p0x0Y\x1B*c3300a32b10G");
    for (int i = 0; i < 36; ++i) o.put("\x1B*c2P\x1B&a+2R");
    o.put("\x1B&f1S");
}

// One column of 70 lines; stops early at a form feed (not on the first
// line) or at the end of the input.
void laser_column(laser_job& j) {
    print_output& o = j.o;
    int lines = 0, chars = 0;
    if (j.pending_marker) {
        o.put(continuation);
        chars = static_cast<int>(continuation.size());
        j.pending_marker = false;
    }
    // chars counts the columns printed on the current line. With width 85, a line holds 86
    // characters, and the 87th goes on a new line after "---->", at column 5. A tab then pads to
    // the next multiple of 4, here 3 spaces to reach column 8.
    while (lines < laser_column_lines) {
        int c = o.get();
        if (chars > j.width && !(c == '\n' || c == form_feed || c == '\r' || ends_job(c))) {
            // The line is full: the character goes on a continued line.
            if (++lines >= laser_column_lines) {
                o.unget(c);
                j.pending_marker = true;
                return;
            }
            o.put('\n');
            o.put(continuation);
            chars = static_cast<int>(continuation.size());
        }
        if (ends_job(c)) {
            j.ended = true;
            return;
        }
        switch (c) {
        case '\t': {
            int n = 4 - chars % 4;
            for (int i = 0; i < n; ++i) o.put(' ');
            chars += n;
            break;
        }
        case '\n':
            chars = 0;
            if (++lines < laser_column_lines) o.put('\n');
            break;
        case form_feed:
            // A form feed ends the column unless nothing has been printed yet; on the first line
            // it is dropped. Carriage returns are always dropped.
            if (lines > 0) return;
            break;
        case '\r': break;
        default:
            o.put(static_cast<char>(c));
            ++chars;
        }
    }
}

bool more_input(laser_job& j) {
    if (j.ended) return false;
    // peek leaves the byte in place for laser_column. An end, Ctrl-Z or 0xFF found here sets ended
    // as well.
    if (ends_job(j.o.peek())) {
        j.ended = true;
        return false;
    }
    return true;
}

void print_laser(print_output& o, const char* file, const char* layout) {
    // 1UP prints one column of 166 characters per page, with bars. 2UP and 2UPS print two columns
    // of 85 characters on each sheet; 2UPS adds the bars.
    bool one_up = std::strcmp(layout, "1UP") == 0;
    bool bars = one_up || std::strcmp(layout, "2UPS") == 0;
    laser_job j{o, file, one_up ? 166 : 85};
    if (one_up) {
        // first_of_pair alternates from one page to the next. The extra PCL string and CR follow
        // only the first page of each pair.
        for (bool first_of_pair = true; more_input(j); first_of_pair = !first_of_pair) {
            laser_bars(o);
            laser_header(o, file, ++j.page);
            laser_column(j);
            o.put(form_feed);
            if (first_of_pair) o.put("\x1B&a0r0C\r");
        }
        return;
    }
    while (more_input(j)) {
        // Each sheet starts with a PCL string and a run of 72 '|' characters, one per line, then
        // another PCL string, the bars for 2UPS and the first column. The second column, with its
        // own PCL string and header, comes only when input remains.
        o.put("\x1B&a0r0c90m88L\r|");
        for (int i = 0; i < 71; ++i) o.put("\n|");
        o.put("\x1B&a0r0c85m0L\r");
        if (bars) laser_bars(o);
        laser_header(o, file, ++j.page);
        laser_column(j);
        if (more_input(j)) {
            o.put("\x1B&a0r0c175m90L\r");
            laser_header(o, file, ++j.page);
            laser_column(j);
        }
        o.put(form_feed);
    }
}

void show_printing_box() {
    int a = ui().screen.colours.hattr2;
    open_window(0, 0, 3, 79, a, a, 0, "INFO/WARNING MESSAGE", nullptr);
    put_text(1, 1, a, "Printing in progress");
}

// ---- choosing ----

fixed_str<80>& destination() { return startup().default_printer; }

// Esc leaves the destination as it was. The field starts as the current destination padded with
// spaces to 79 characters, and the help topic goes back to "print" for the menu.
void change_port() {
    ui().input.help_topic = "pport";
    saved_area under(5, 9, 8, 76);
    int a = ui().screen.colours.hattr;
    open_window(5, 9, 8, 76, a, a, 0, "Enter new printer port to print to", "Press ENTER to process -- ESC to cancel");
    put_fmt(6, 10, a, "CURRENT=%-50.50s", destination().c_str());
    char field[80];
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, destination().c_str(), destination().size());
    field[79] = '\0';
    // Esc keeps the old destination, as the footer promises.
    if (edit_field(7, 10, field, 79, a, 66) != key_esc) destination().assign(field);
    ui().input.help_topic = "print";
}

// Returns any choice other than "Change printer port": a built-in layout, a user printer from
// index printer_first_user on, or a negative value on cancel. Changing the port asks again with
// the menu rebuilt.
int choose_printer() {
    const startup_state& su = startup();
    const config_record& cfg = config();
    for (;;) {
        ui().input.help_topic = "print";
        // Six built-in entries, up to three user printers and the null terminator.
        pick_item items[printer_first_user + 4] = {
            {0, "Change printer port"},     {0, "DOS printer 80col"},       {0, "DOS printer 132col"},
            {0, "DOS printer HEX print"},   {0, "HPLASER II-IV 2up print"}, {0, "HPLASER II-IV land/bar"},
        };
        int n = printer_first_user;
        for (int i = 0; i < su.printer_count && i < 3; ++i) items[n++] = {0, su.printer_names[i].c_str()};
        items[n] = {0, nullptr};
        int k = pick_list(cfg.menattr & 0xFF, cfg.menattr2 & 0xFF, items, "Highlight your selection and",
                          "press ENTER to select.", 10, pick_no_tags);
        if (k != printer_change_port) return k;
        change_port();
    }
}

// With no_only, any answer but N counts as yes, so Esc keeps the headers. Otherwise only Y does,
// so Esc gives no shading.
bool yes_no(const char* question, bool no_only) {
    int k = std::toupper(ask_choice(question, "(Y or N)->", "YN" VELM_ESC_TEXT, 0));
    return no_only ? k != 'N' : k == 'Y';
}

// A user printer of velm.ini; false ends the batch.
bool print_user(int user, const char* path, const char* destination_now) {
    char section[40], key[40] = "setup", value[ini_value_size] = "";
    format_string(section, "[Printer%d]", user);
    int rc = ini_get(section, key, value);
    // A velm.ini that is missing or cannot be opened ends the batch without a box.
    if (rc == ini_no_file || rc == ini_cannot_open) return false;
    if (rc != ini_found) {
        // Without the key the section may still be there: only a missing
        // section ends the batch unseen.
        char name_key[40] = "name", name[ini_value_size] = "";
        format_string(section, "[Printer%d]", user);
        if (ini_get(section, name_key, name) != ini_found) return false;
        value[0] = '\0';
    }
    std::string setup = decode_printer_codes(value);
    auto get = [&](const char* k, std::string* out) {
        char s[40], kk[40], v[ini_value_size] = "";
        format_string(s, "[Printer%d]", user);
        std::snprintf(kk, sizeof kk, "%s", k);
        bool found = ini_get(s, kk, v) == ini_found;
        out->assign(found ? v : "");
        return found;
    };
    std::string endup, cpl, lpp, port;
    get("endup", &endup);
    endup = decode_printer_codes(endup);
    // chars-per-line and lines-per-page are required, and a missing one ends the batch with a box.
    // Their values go through atoi, so text that is not a number gives 0.
    if (!get("chars-per-line", &cpl)) {
        error_box("Chars-per-line not set.", "Modify VELM.INI file");
        return false;
    }
    if (!get("lines-per-page", &lpp)) {
        error_box("Lines-per-page not set.", "Modify VELM.INI file");
        return false;
    }
    std::string dest = destination_now;
    if (get("port", &port)) {
        port = text_upper(port);
        // The port is upper-cased first, so "lpt2" passes. It must begin with LPT and a digit from
        // 1 to 9; "LPT0" and "COM1" are refused. What follows the digit is not checked.
        if (port.compare(0, 3, "LPT") != 0 || port.size() < 4 || port[3] < '1' || port[3] > '9') {
            error_box("Printer port invalid.", port.c_str());
            return false;
        }
        dest = port;
    }
    int r = print_job(path, "USER", dest.c_str(), setup, endup, std::atoi(cpl.c_str()), std::atoi(lpp.c_str()));
    if (r == print_no_destination) error_box("Unable to open printer destination.", dest.c_str());
    if (r == print_no_input) error_box("Unable to open input file.", path);
    // A job ended by a critical error counts as print_done, so the batch goes on.
    return r == print_done;
}

// Maps the stored choice to a layout: 80 and 132 columns at 60 lines, while the hex and laser
// layouts take no page size. A choice past the three user printers ends the batch.
int dispatch(const char* path) {
    const char* dest = destination().c_str();
    int r = print_done;
    switch (g_print.choice) {
    case printer_dos80: r = print_job(path, "DOS80", dest, {}, {}, 80, 60); break;
    case printer_dos132: r = print_job(path, "DOS132", dest, {}, {}, 132, 60); break;
    case printer_hex: r = print_job(path, "HEX", dest, {}, {}, 0, 0); break;
    case printer_laser_2up: r = print_job(path, g_print.shade ? "2UPS" : "2UP", dest, {}, {}, 0, 0); break;
    case printer_laser_land: r = print_job(path, "1UP", dest, {}, {}, 0, 0); break;
    default:
        if (g_print.choice < printer_first_user || g_print.choice >= printer_first_user + 3) return print_batch_end;
        return print_user(g_print.choice - printer_first_user + 1, path, dest) ? print_next : print_batch_end;
    }
    if (r == print_no_destination) error_box("Unable to open printer destination.", dest);
    if (r == print_no_input) error_box("Unable to open input file.", path);
    return r == print_done ? print_next : print_batch_end;
}

}  // namespace

print_state& printing() { return g_print; }
void printing_reset() { g_print = print_state{}; }

// "$1BE" gives the byte 0x1B followed by 'E'. "$G1" stays as written, and so does a '$' without
// two characters after it, such as "$4" at the end.
std::string decode_printer_codes(std::string_view coded) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = text_upper_char(c);
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < coded.size(); ++i) {
        if (coded[i] == '$' && i + 2 < coded.size() && hex(coded[i + 1]) >= 0 && hex(coded[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(coded[i + 1]) * 16 + hex(coded[i + 2])));
            i += 2;
        } else {
            out.push_back(coded[i]);
        }
    }
    return out;
}

int print_job(const char* file, const char* layout, const char* destination_name, std::string_view setup,
              std::string_view endup, int chars_per_line, int lines_per_page) {
    // Constructed before the saved area, so on every return the area is restored first, then the
    // output is flushed and closed.
    print_output o;
    // The "Printing in progress" box goes with the job: what it covered comes back.
    saved_area under_box(0, 0, 4, 79);
    // The hook is on before the open, so a device that is not ready records a critical error. The
    // job then skips all output and reports the error, without the "Unable to open" box.
    critical_hook(1);
    // Appending a file to itself would never reach its end.
    bool opened = !same_file(destination_name, file) && o.open_destination(destination_name);
    if (!critical_seen()) {
        if (!opened) {
            critical_hook(0);
            return print_no_destination;
        }
        if (!o.open_input(file)) {
            o.close_all();
            critical_hook(0);
            return print_no_input;
        }
        show_printing_box();
        std::string_view l = layout;
        if (l == "2UP" || l == "2UPS" || l == "1UP") {
            // The start string goes out and is flushed before the formatter. The reset string
            // after it is sent even when the printer has failed.
            o.put(laser_start);
            o.flush();
            // The LaserJet runs on to the end of the input: the error is told once, after.
            if (!critical_seen()) print_laser(o, file, layout);
            o.put("\r\x1B" "E");
            o.flush();
        } else if (l == "HEX") {
            print_hex(o, file);
        } else if (l == "DOS80") {
            print_plain(o, file, 80, 60, {}, {});
        } else if (l == "DOS132") {
            print_plain(o, file, 132, 60, {}, {});
        } else if (l == "USER") {
            print_plain(o, file, chars_per_line, lines_per_page, setup, endup);
        }
    }
    // The error box comes before close_all. A short write is only reported when no critical error
    // was seen, since that error is already shown.
    report_critical_error();
    o.close_all();
    if (!critical_seen() && o.short_write()) error_box("Disk full: the printout is not complete.", destination_name);
    critical_hook(0);
    return print_done;
}

int print_files(int first, const char* path) {
    if (first) {
        // Only the first file asks. A cancel, or an empty destination, ends the batch before
        // anything is printed.
        int k = choose_printer();
        if (k < 0) return print_batch_end;
        g_print.choice = k;
        if (destination().empty()) {
            error_box("Printer destination not set", "Set destination first.");
            ini_close();
            return print_batch_end;
        }
        g_print.header = yes_no("Print Filename as Header?", true);
        if (k == printer_laser_2up) g_print.shade = yes_no("Shade every other line?", false);
    }
    int r = dispatch(path);
    // velm.ini is closed after every file, whichever way dispatch ended.
    ini_close();
    return r;
}

// ---- the archive's directory ----

int print_archive_directory() {
    const config_record& cfg = config();
    pick_item ports[] = {{0, "LPT1"}, {0, "LPT2"}, {0, "LPT3"}, {0, nullptr}};
    // k indexes ports, so LPT1 to LPT3 come straight from the pick list; a negative k is a cancel.
    int k = pick_list(cfg.menattr & 0xFF, cfg.menattr2 & 0xFF, ports, "Highlight the LPT to print to",
                      "and press the Enter key.", 10, pick_no_tags);
    if (k < 0) return 0;
    const char* archive = tools().archive_path ? tools().archive_path : "";
    print_output o;
    // An offline printer is told, not passed over in silence.
    critical_hook(1);
    // On failure a critical error, if any, stays recorded but is not reported here.
    if (!o.open_destination(ports[k].text)) {
        critical_hook(0);
        return 0;
    }
    std::uint64_t unpacked = 0, packed = 0;
    std::uint16_t latest = 0;
    // Totals over every member, with the largest date value kept for the "Last update" line.
    for (int i = 0; i < member_count(); ++i) {
        const member_record& m = member_at(i);
        unpacked += m.size;
        packed += m.packed_size;
        std::uint16_t date = m.date;  // a packed field: copied, not referenced
        latest = std::max(latest, date);
    }
    std::uint16_t adate = 0, atime = 0;
    std::uint32_t alen = 0;
    int h = -1;
    // The archive is opened only for its time stamp and length; when it cannot be opened, both
    // print as zero values.
    if (dos_open(archive, dos_open_read, &h) == 0) {
        dos_get_file_time(h, &adate, &atime);
        dos_seek(h, 0, dos_seek_end, &alen);
        dos_close(h);
    }
    char when[12], day[9], last[9];
    format_string(when, "%s", file_time_text(11, atime));
    format_string(day, "%s", file_date_text(8, adate));
    format_string(last, "%s", file_date_text(8, latest));
    o.putf("Directory of %-65.65s\n", archive);
    o.putf("File Time=%s Date=%s Size=%,ld ", when, day, static_cast<long>(alen));
    o.putf("Last update made on %s\n", last);
    const catalogue_state& cat = catalogue();
    if (!cat.comment.empty()) o.putf("Comment=%-70.70s\n", cat.comment.c_str());
    else o.put('\n');
    o.putf("Compressed files = %d ", member_count());
    o.putf("Size COMPRESSED = %,ld  UNCOMPRESSED = %,ld\n\n", static_cast<long>(packed), static_cast<long>(unpacked));
    const char* heading = "NAME     EXT     SIZE DATE     TIME      LENG  METHOD PATH";
    const std::string rule(58, '-');
    o.putf("%s\n%s\n", heading, rule);
    // The heading block takes 7 lines: two of archive details, the comment or a blank line, the
    // totals with a blank line, then the heading and its rule. Each new page repeats only the
    // heading and rule, so it starts at 2.
    int lines = 7;
    char type = cat.type;
    for (int i = 0; i < member_count(); ++i) {
        if (lines >= 60) {
            o.put(form_feed);
            o.putf("%s\n%s\n", heading, rule);
            lines = 2;
        }
        const member_record& m = member_at(i);
        // The name field need not end in NUL, so strnlen bounds it; base and extension are split
        // at the first dot.
        std::string_view name(m.name, strnlen(m.name, sizeof m.name));
        std::size_t dot = name.find('.');
        std::string_view base = name.substr(0, dot);
        std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
        const char* method = method_name(type, m.method);
        std::string_view dir = dir_text(m.dir);
        char date[9], time[6];
        format_string(date, "%s", file_date_text(8, m.date));
        format_string(time, "%s", file_time_text(5, m.time));
        char line[200];
        format_string(line, "%-8.8s %-3.3s%c%8.1ld %8.8s %5.5s %8.1ld  %-6.6s %-22.22s", base, ext,
                      (m.flags & mf_volume) ? 'v' : ' ', static_cast<long>(m.packed_size), date, time,
                      static_cast<long>(m.size), method ? method : " ", dir.empty() ? std::string_view(" ") : dir);
        // Padding to 79 columns makes sure that columns 45, 46, 51 and 52 exist before they are
        // overwritten, even when the fields are short.
        std::size_t len = std::strlen(line);
        if (len < 79) {
            std::memset(line + len, ' ', 79 - len);
            line[79] = '\0';
        }
        // The deflate level lives in ZIP's flag bits 1-2 only.
        if ((type == 'z' || type == 'x') && m.method == 8) {
            static constexpr char level[] = {'n', 'x', 'f', 's'};
            line[51] = '-';
            // For example, flags 0x0004 give (4 >> 1) & 3 = 2, and column 52 shows 'f'.
            line[52] = level[(m.flags >> 1) & 3];
        }
        if (m.flags & mf_encrypted) line[46] = '#';
        if (m.flags & 0x2000) line[45] = 'A';
        o.putf("%-79.79s\n", line);
        o.flush();
        ++lines;
    }
    o.put(form_feed);
    o.flush();
    report_critical_error();
    o.close_all();
    critical_hook(0);
    return 0;
}

}  // namespace velm
