// The copy, move and rename engine of the directory window. A copy is
// written under a temporary name beside its target and only takes the final
// name once every byte is there and its size checked, so a failure (full
// disk, read error, Ctrl-C, a source that vanishes) never leaves a
// half-written file under the final name; a move deletes its source only
// after that. A new file of the source's name keeps the source's host name
// (a long name instead of its 8.3 alias, and its case); an existing target
// is replaced in one step and keeps its own. A copy gets the source's host
// permissions, as cp gives them.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "exec/exec_types.h"
#include "exec/run_program.h"
#include "filemgr/file_ops.h"
#include "filemgr/fm_internal.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

using namespace fm_detail;

namespace {

struct engine_state {
    char dest_drive = 0;        // the remembered destination
    fixed_str<67> dest_dir;
    bool batch_prompt = true;   // the next batch call asks for the destination
};
engine_state g_engine;

// What is copied between two looks at the progress line and Ctrl-C.
constexpr std::uint32_t copy_block_bytes = 1u << 20;

struct file_facts {
    std::uint16_t date = 0, time = 0;
    std::uint32_t length = 0;
    std::uint8_t attr = 0;
};

int read_facts(const std::string& path, file_facts* f) {
    int h = -1;
    if (int rc = dos_open(path, dos_open_read, &h)) return rc;
    dos_get_file_time(h, &f->date, &f->time);
    std::uint32_t end = 0;
    dos_seek(h, 0, dos_seek_end, &end);
    f->length = end;
    dos_close(h);
    dos_get_attributes(path, &f->attr);
    return 0;
}

std::string last_name(const std::string& path) {
    std::size_t slash = path.find_last_of("\\:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dir_part(const std::string& path) {
    std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

int drive_index(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    return dos_get_current_drive();
}

// The host name of a source when it is not exactly its DOS name (a long
// name behind an alias, or one in lower case), else empty.
std::string long_name_of(const std::string& source) {
    std::string host;
    if (dos_host_name(source, &host) != 0) return {};
    return host == last_name(source) ? std::string() : host;
}

const char* weekday(int i) {
    static const char* d[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return d[(i % 7 + 7) % 7];
}
const char* month(int m) {
    static const char* n[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return n[std::clamp(m, 1, 12) - 1];
}

// Day of the week (0 Sunday) of a date of the proleptic Gregorian calendar.
int day_of_week(int y, int m, int d) {
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[(m - 1) % 12] + d) % 7;
}

// "Mon Jan 02 10:20:30 1995", as the C library's time text without its line feed.
std::string stamp_text(std::uint16_t date, std::uint16_t time) {
    dos_date_fields d = dos_unpack_date(date);
    dos_time_fields t = dos_unpack_time(time);
    int mon = std::clamp(d.month, 1, 12);
    int day = std::clamp(d.day, 1, 31);
    char out[40];
    format_string(out, "%s %s %02d %02d:%02d:%02d %4d", weekday(day_of_week(d.year, mon, day)), month(mon), day,
                  t.hour, t.minute, t.second, d.year);
    return out;
}

// Deletes whatever the attributes say (a copy's own temporary file).
void remove_file(const std::string& path) {
    dos_set_attributes(path, dos_attr_archive);
    dos_delete(path);
}

bool break_pressed() {
    if (!ui().input.break_flag) return false;
    ui().input.break_flag = 0;
    return true;
}

struct box_rows {
    int attr;
    bool show;
};

// The data copy: source (from offset) into a temporary file beside the
// destination, which becomes the destination when complete. 0 or 1 (the
// message shown).
int data_copy(const std::string& source, const std::string& dest, const file_facts& facts, std::uint32_t offset,
              bool progress, bool keep_long, const box_rows& box, bool replace_existing) {
    int in = -1;
    if (int rc = dos_open(source, dos_open_read, &in)) {
        error_box(source.c_str(), dos_error_text(rc));
        return 1;
    }
    std::string temp;
    int out = -1;
    if (int rc = dos_create_unique(dir_part(dest), 0, &out, &temp)) {
        dos_close(in);
        error_box(dest.c_str(), dos_error_text(rc));
        return 1;
    }
    std::uint32_t pos = 0;
    if (offset) dos_seek(in, static_cast<std::int32_t>(offset), dos_seek_set, &pos);
    std::uint32_t total = facts.length > offset ? facts.length - offset : 0;
    std::uint32_t left = total, copied = 0;
    bool failed = false, cancelled = false;
    for (;;) {
        if (progress && box.show) {
            std::uint32_t fr = 0, tot = 0;
            drive_space(dest.c_str(), &fr, &tot);
            put_fmt(1, 12, box.attr, "[LEFT TO COPY=%,8.8ld]", static_cast<long>(left));
            put_fmt(1, 51, box.attr, "[FREE SPACE=%,9.9ld]", static_cast<long>(fr));
        }
        if (break_pressed()) {
            cancelled = true;
            break;
        }
        // The data goes from file to file inside the host, a block of the
        // progress line at a time; a short block before the end is a full disk.
        std::uint32_t want = std::min<std::uint32_t>(left ? left : copy_block_bytes, copy_block_bytes);
        std::uint32_t got = 0;
        if (dos_copy_data(in, out, want, &got) != 0) {
            failed = true;
            break;
        }
        copied += got;
        if (got < want) break;
        left = left > got ? left - got : 0;
    }
    // The source may have shrunk or vanished under us: only a complete copy counts.
    if (!failed && !cancelled && copied != total) failed = true;
    if (!failed && !cancelled) {
        dos_set_file_time(out, facts.date, facts.time);
        // The temporary file was made private; the copy is the source's kind.
        dos_copy_access(in, out);
    }
    dos_close(in);
    if (dos_close(out) != 0) failed = true;
    if (failed || cancelled) {
        remove_file(temp);
        if (cancelled) error_box("Copy cancelled:", dest.c_str());
        else error_box("INSUFFICIENT DISK SPACE", dest.c_str());
        return 1;
    }
    if (progress && box.show) put_fmt(1, 12, box.attr, "[LEFT TO COPY=%,8.8ld]", 0L);
    // The old destination goes only now that the new one is complete, in
    // the same step as the new one takes its place.
    if (replace_existing) {
        if (int rc = dos_replace(temp, dest)) {
            remove_file(temp);
            error_box(dest.c_str(), dos_error_text(rc));
            return 1;
        }
        return 0;
    }
    std::string long_name = keep_long ? long_name_of(source) : std::string();
    int rc = long_name.empty() ? dos_rename(temp, dest) : dos_rename_as(temp, dest, long_name);
    if (rc != 0) {
        remove_file(temp);
        error_box(dest.c_str(), dos_error_text(rc));
        return 1;
    }
    return 0;
}

// Under 4DOS the shell's own commands keep its descriptions in step. The
// shell replaces an existing target only once the new one is complete; it
// worked when it says so, the target is there and a moved source is gone.
int shell_command(const char* verb, const std::string& source, const std::string& dest) {
    std::string cmd = std::string(verb) + " " + source + " " + dest;
    int rc = run_program(cmd.c_str(), run_system, 0);
    bool copy = std::strcmp(verb, "copy") == 0;
    if (rc != 0 || !file_exists(dest.c_str()) || (!copy && file_exists(source.c_str()))) {
        error_box(dest.c_str(), "4DOS-COPY/MOVE/RENAME UNSUCCESSFUL");
        return 1;
    }
    return 0;
}

void remember_destination(const std::string& dest) {
    g_engine.dest_drive = dest.size() >= 2 && dest[1] == ':' ? dest[0] : 0;
    std::string dir = dir_part(dest);
    if (dir.size() >= 2 && dir[1] == ':') dir = dir.substr(2);
    g_engine.dest_dir.assign(dir);
}

}  // namespace

void file_ops_engine_reset() { g_engine = engine_state{}; }

fixed_str<81> remembered_destination() {
    fixed_str<81> d;
    if (g_engine.dest_drive) d.assign(std::string(1, g_engine.dest_drive) + ":" + g_engine.dest_dir.c_str());
    return d;
}

int copy_move_file(const char* source_path, char op, const char* title, std::uint32_t offset) {
    bool batch = std::islower(static_cast<unsigned char>(op)) != 0;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(op)));
    if (letter == 'Z') {
        g_engine.batch_prompt = true;
        return 0;
    }
    const config_record& cfg = config();
    const startup_state& su = startup();
    std::string source = text_upper(source_path ? source_path : "");
    file_facts facts;
    if (int rc = read_facts(source, &facts)) {
        error_box(source.c_str(), dos_error_text(rc));
        return 1;
    }

    // Operation X: the raw copy to a given destination, without a word.
    if (letter == 'X') {
        std::string dest = text_upper(title ? title : "");
        if (file_exists(dest.c_str())) {
            error_box(dest.c_str(), "Already exists.");
            return 1;
        }
        return data_copy(source, dest, facts, offset, false, false, {0, false}, false);
    }

    bool copy = letter == 'C', move = letter == 'D', rename = letter == 'R', ask_only = letter == 'O';
    if (!copy && !move && !rename && !ask_only) return 1;
    std::string src_name = last_name(source);

    // Step 4: the preset destination.
    std::string dest = rename && !batch ? source : std::string();
    if (g_engine.dest_drive)
        dest = std::string(1, g_engine.dest_drive) + ":" + g_engine.dest_dir.c_str() + src_name;

    // Steps 5 and 6: the box and the prompt.
    int a = attr_of(cfg.gattr);
    saved_area rows_kept(1, 0, 5, 79);
    const char* box_title = rename ? "RENAME FILE" : move ? "MOVE FILE" : (title && *title ? title : "COPYFILE");
    const char* footer = copy || move ? "Enter destination press ENTER / ESC to cancel / F9 for list"
                                      : "Enter destination and press ENTER -- ESC to cancel";
    open_window(1, 10, 4, 76, a, a, ui().screen.st.style_base, box_title, footer);
    put_fmt(2, 11, a, "FROM:%-60.60s", source.c_str());
    put_text(3, 11, a, "  TO:");
    bool prompt = !batch || g_engine.batch_prompt;
    if (prompt) {
        char text[80] = {};
        std::strncpy(text, dest.c_str(), 79);
        for (;;) {
            int k = edit_line(3, 16, 60, "", text, 79, a);
            if (k == key_f9 && (copy || move || ask_only)) {
                put_text(3, 16, a, "...WORKING...");
                std::string start = text[0] && text[1] == ':' ? std::string(text, 2) + "\\" : source.substr(0, 3);
                fixed_str<81> chosen;
                if (choose_directory(start.c_str(), a, &chosen)) {
                    std::string c = chosen.c_str();
                    path_add_slash(c);
                    std::strncpy(text, c.c_str(), 79);
                }
                continue;
            }
            if (k == key_esc) return 1;
            break;
        }
        text_trim_right(text);
        text_trim_left(text);
        if (!text[0]) return 1;
        dest = text_upper(text);
        // A bare new name renames the file where it is, whatever folder is
        // current.
        if (rename && dest.find_first_of(":\\") == std::string::npos)
            dest = source.substr(0, source.rfind('\\') + 1) + dest;
        if (check_drive(dest.c_str()) != 0) return 1;
        if (dest.size() == 2 && dest[1] == ':') {
            std::string cur;
            dos_get_current_dir(std::toupper(static_cast<unsigned char>(dest[0])) - 'A' + 1, &cur);
            dest += "\\" + cur + (cur.empty() ? "" : "\\");
        }
        std::string full;
        if (int rc = dos_full_path(dest, &full)) {
            error_box(dest.c_str(), dos_error_text(rc));
            return 1;
        }
        if (dest.back() == '\\' && full.back() != '\\') full += '\\';
        dest = full;
        if (batch) g_engine.batch_prompt = false;
    }
    if (dest.empty()) return 1;

    // Step 8: what the destination names.
    if (!rename) {
        if (dest.size() > 3 && dest.back() == '\\') dest.pop_back();
        if (is_directory(dest.c_str())) {
            path_add_slash(dest);
            dest += src_name;
        } else {
            spec_parts d = split_spec(dest), s = split_spec(src_name);
            if (d.dir.empty()) d.dir = "\\";
            if (d.name.empty() || d.name == "*") d.name = s.name;
            if (d.ext.empty() || d.ext == ".*") d.ext = s.ext;
            dest = d.drive + d.dir + d.name + d.ext;
        }
        put_fmt(3, 16, a, "%-60.60s", dest.c_str());
    }
    remember_destination(dest);
    if (ask_only) return 0;
    if (dest == source) {
        error_box(dest.c_str(), "A file cannot be copied onto itself.");
        return 1;
    }

    bool same_drive = drive_index(source) == drive_index(dest);
    bool dest_exists = file_exists(dest.c_str()) != 0;
    if (is_directory(dest.c_str())) {
        error_box(dest.c_str(), "Is a directory.");
        return 1;
    }
    // Step 10: an existing destination.
    if (dest_exists && !(copy && cfg.ask_overwrite == 'N')) {
        file_facts old;
        read_facts(dest, &old);
        char line[90];
        format_string(line, "OLD FILE SIZE=%ld DATE/TIME=%s", static_cast<long>(old.length),
                      stamp_text(old.date, old.time));
        int k = ask_choice(line, "OUTPUT FILE EXISTS. OVER-WRITE THE FILE? Y OR N->", "YN" VELM_ESC_TEXT, 0);
        if (k != 'Y' && k != 'y') return 1;
    }
    if (dest_exists) {
        std::uint8_t attr = 0;
        dos_get_attributes(dest, &attr);
        if (attr & dos_attr_read_only) {
            error_box(dest.c_str(), dos_error_text(dos_access_denied));
            return 1;
        }
    }

    // Step 11: room, then the way of doing it.
    bool renamed_in_place = (rename || move) && same_drive;
    if (!renamed_in_place) {
        std::uint32_t fr = 0, tot = 0;
        drive_space(dest.c_str(), &fr, &tot);
        if (fr < facts.length) {
            char l1[100], l2[80];
            format_string(l1, "No room to copy %s", dest.c_str());
            format_string(l2, "Available=%ld Needed=%ld", static_cast<long>(fr), static_cast<long>(facts.length));
            error_box(l1, l2);
            return 1;
        }
    }
    int rc = 0;
    if (su.four_dos) {
        // RENAME refuses an existing target and another drive; MOVE takes both.
        const char* verb = copy ? "copy" : rename && same_drive && !dest_exists ? "rename" : "move";
        rc = shell_command(verb, source, dest);
        if (rc) return 1;
    } else if (renamed_in_place) {
        // A move or rename inside one drive: the directory entry moves.
        std::string kept;
        if (dest_exists) {
            // The old file steps aside until the new one has its name.
            int h = -1;
            if (dos_create_unique(dir_part(dest), 0, &h, &kept) == 0) {
                dos_close(h);
                dos_delete(kept);
                if (dos_rename(dest, kept) != 0) kept.clear();
            }
            if (kept.empty()) {
                error_box(dest.c_str(), dos_error_text(dos_access_denied));
                return 1;
            }
        }
        std::string long_name = last_name(dest) == src_name ? long_name_of(source) : std::string();
        rc = long_name.empty() ? dos_rename(source, dest) : dos_rename_as(source, dest, long_name);
        if (rc != 0) {
            if (!kept.empty()) dos_rename(kept, dest);
            error_box(dest.c_str(), dos_error_text(rc));
            return 1;
        }
        if (!kept.empty()) remove_file(kept);
    } else {
        bool keep_long = last_name(dest) == src_name;
        if (data_copy(source, dest, facts, 0, copy, keep_long, {a, true}, dest_exists) != 0) return 1;
        if (move || rename) {
            // The copy is complete and its size checked: now the source may go.
            file_facts done;
            if (read_facts(dest, &done) != 0 || done.length != facts.length) {
                error_box(dest.c_str(), "The copy is incomplete; the source is kept.");
                return 1;
            }
            dos_set_attributes(dest, facts.attr & ~dos_attr_directory);
            dos_set_attributes(source, dos_attr_archive);
            if (int d = dos_delete(source)) {
                dos_set_attributes(source, facts.attr);
                error_box(source.c_str(), dos_error_text(d));
                return 1;
            }
        }
    }

    // Step 13: the completion line.
    const char* done = move ? "FILE HAS BEEN MOVED  - PRESS ANY KEY TO CONTINUE"
                       : rename ? "FILE HAS BEEN RENAMED - PRESS ANY KEY TO CONTINUE"
                                : "FILE HAS BEEN COPIED - PRESS ANY KEY TO CONTINUE";
    put_fmt(1, 11, a, "%-65.65s", done);
    if (batch) flush_keys();
    else get_key(ui().input_rec, 0);
    ui().input.help_topic = "file";
    return 0;
}

}  // namespace velm
