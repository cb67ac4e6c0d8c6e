// The virus check: the archive's executables (and the archives inside it)
// go into "Z##", the scanner looks at them, and each further level of
// archives is unpacked through "Z###" until none is left. Nothing is ever
// written into the archive itself; the folders go on every way out.
#include "archiver/virus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "archiver/archiver.h"
#include "archiver/convert.h"
#include "archiver/operations.h"
#include "archiver/operations_internal.h"
#include "archiver/unpack_levels.h"
#include "base/paths.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "exec/exec_types.h"
#include "exec/run_program.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/console.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"

namespace velm {

namespace {

virus_state g_virus;

// An archive that holds itself (or a chain that never ends) would keep the
// walk going for ever: past this many levels the check gives up and fails.
constexpr int deepest_level = 16;

const char* const exec_patterns = "*.com *.exe *.ov?";
const char* const archive_patterns = "*.zip *.pak *.lzh *.arc *.zoo *.arj *.sqz *.uc2 *.hap *.rar";

bool logging() { return g_virus.log_open && !g_virus.log_path.empty(); }

template <typename... A>
void log_fmt(const char* fmt, A... a) {
    if (!logging()) return;
    char line[400];
    std::snprintf(line, sizeof line, fmt, a...);
    virus_log(line);
}

std::string trimmed(const std::string& t) {
    std::size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

bool scope_all() { return config().scan_all == 'A' || config().scan_all == 'a'; }

// The exit code with which the format's extractor says the disk is full.
bool disk_full_code(char type, int code) {
    switch (type) {
    case 'A': case 'K': return code == 7;
    case 'Z': return code == 50;
    case 'O': return code == 1;
    case 'R': return code == 5;
    default: return false;
    }
}

bool escape_waiting() {
    int k = peek_bios_key();
    if (k < 0 || (k & 0xFF) != key_esc) return false;
    bios_key();  // taken, so it does not also close what comes next
    return true;
}

std::string name_part(const std::string& path) {
    std::size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool checked_by_scanner(const std::string& name) {
    if (scope_all()) return true;
    std::string u = text_upper(name);
    std::size_t dot = u.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = u.substr(dot);
    return ext == ".EXE" || ext == ".COM" || ext.compare(0, 3, ".OV") == 0;
}

// Type detection of the files checked rewrites the open archive's facts,
// which the archive window still needs afterwards.
struct keep_catalogue_facts {
    std::int32_t start_offset = catalogue().start_offset;
    fixed_str<12> sfx_label = catalogue().sfx_label;
    int sfx_index = catalogue().sfx_index;
    bool spanned = catalogue().spanned;
    ~keep_catalogue_facts() {
        catalogue().start_offset = start_offset;
        catalogue().sfx_label = sfx_label;
        catalogue().sfx_index = sfx_index;
        catalogue().spanned = spanned;
    }
};

// What a check changes, put back however it ends.
struct keep_for_check {
    keep_catalogue_facts facts;
    archiver_record record = archiver().current;
    int path_mode = archiver().path_mode;
    fixed_str<81> override_dir = operations().extract_override;
    ~keep_for_check() {
        archiver().current = record;
        archiver().path_mode = path_mode;
        operations().extract_override = override_dir;
        reset_option_set();
    }
};

// Removes "Z##" with all below it when the check ends.
struct nest_folders {
    ~nest_folders() { remove_work_subdir(nest_dir()); }
};

struct check_run {
    std::string subject;              // the file checked, for the words of the result
    const char* file_name = nullptr;  // the batch's file, copied and scanned too
    int screen_mode = 0;
    bool copied = false;
    std::string copy_path;
    bool not_archive = false;
    bool tagged = false;  // the open archive's tagged members were extracted
};

// Step 4 for one file: 0 go on, virus_failed or virus_cancelled.
int examine(check_run& run, const std::string& path, int level, const std::string& scan_dir) {
    if (escape_waiting()) return virus_cancelled;
    if (logging()) {
        virus_log(level == 0 ? "\n\n" : "\n  ");
        log_fmt("**CHECKING %s Nest-level=%d\n", path.c_str(), level);
    }
    fixed_str<4> name = type_name_of(path.c_str());
    const fixed_str<12> sfx_label = catalogue().sfx_label;  // what this file's detection found
    if (level == 0 && run.file_name) {
        std::string line = "copy " + path + " " + scan_dir;
        int copied = -1;
        if (archiver().services.run_program)
            copied = archiver().services.run_program(line.c_str(), run_system, scr_window, nullptr);
        std::string copy_path = scan_dir + "\\" + name_part(path);
        std::uint8_t attr = 0;
        if (copied != 0 || dos_get_attributes(copy_path, &attr) != 0) {
            // A file the scanner never saw has not been checked: it fails.
            if (logging()) log_fmt("  ***COULD NOT COPY %s TO %s FOR THE SCAN - FAILED\n", path.c_str(), scan_dir.c_str());
            else error_box("Could not copy the file to be checked:", path.c_str());
            return virus_failed;
        }
        run.copied = true;
        run.copy_path = copy_path;
        if (name.empty()) {
            log_fmt("  File %s not a compressed file.\n", path.c_str());
            run.not_archive = true;
            return 0;
        }
    }
    if (name.empty()) {
        if (logging()) virus_log("  CAN'T DETERMINE FILE TYPE BYPASSING\n");
        else error_box("VELM not configured", "for this type file.");
        return virus_failed;
    }
    if (select_archiver_by_name(name.c_str(), false) != 0) {
        if (logging()) virus_log("  CAN'T DETERMINE FILE TYPE BYPASSING\n");
        else error_box("VELM not configured", "for this type file.");
        return virus_failed;
    }
    if (!sfx_label.empty()) log_fmt("MAY BE SFX FILE BY %s\n", sfx_label.c_str());

    if (logging()) virus_log("  Testing file\n");
    if (test_archive_file(path.c_str(), scr_window, true) != 0) {
        if (logging()) virus_log("  ***FAILED INTEGRITY CHECK - BYPASSING\n");
        else error_box("***FAILED INTEGRITY CHECK***", "ABORTING");
        return virus_failed;
    }
    if (!logging() && config().virus_pause) info_box("Pausing VELM to", "View results", "Press any key to continue", 0);

    log_fmt("  Extracting from %s\n", path.c_str());
    archiver_state& ar = archiver();
    const char type = ar.current.type_letter;
    int code = 0;
    if (level == 0 && !run.file_name && ops_detail::any_tagged()) {
        run.tagged = true;
        operations().extract_override.assign(scan_dir);
        {
            quiet_runs hush;
            tagged_members('E', false);
        }
        code = operations().last_failed ? 1 : 0;
    } else {
        // What matched nothing is no failure here; only a full disk is.
        quiet_runs hush;
        auto extract = [&](const char* patterns) {
            reset_option_set();
            ar.options.command = ar.current.extract_overwrite;
            build_command(path.c_str(), scan_dir.c_str(), patterns, nullptr, side_read);
            return run_extract_program(scr_window);
        };
        code = extract(scope_all() ? "*.*" : exec_patterns);
        if (!scope_all()) code = std::max(code, extract(archive_patterns));
    }
    // A member stored as a link would let the scanner or the next level
    // reach out of the work folder.
    dos_remove_links(scan_dir);
    if (disk_full_code(type, code)) {
        if (logging()) virus_log("  ***OUT OF DISK SPACE\n");
        error_box("ERROR EXTRACTING FILES", "POSSIBLY OUT OF DISK SPACE");
        return virus_failed;
    }
    return 0;
}

// Step 5: the scanner over "Z##"; its result.
int scan(check_run& run, const std::string& scan_dir, int level) {
    if (logging()) {
        for (const std::string& f : files_of(scan_dir))
            if (checked_by_scanner(f)) log_fmt("%*.*s%-13.13s will virus checked.\n", 2 * level, 2 * level, "", f.c_str());
    }
    int r = run_virus_scanner(scan_dir.c_str(), run.screen_mode, run.subject.c_str());
    if (run.copied && !run.copy_path.empty()) {
        dos_set_attributes(run.copy_path, 0);
        dos_delete(run.copy_path);
        run.copy_path.clear();
    }
    return r;
}

std::vector<std::string> folders_of(const std::string& dir) {
    std::vector<std::string> out;
    dos_find_data dta{};
    dos_dta_guard keep(&dta);
    const std::uint8_t all = dos_attr_read_only | dos_attr_hidden | dos_attr_system | dos_attr_directory;
    for (int rc = dos_find_first(dir + "\\*.*", all); rc == 0; rc = dos_find_next()) {
        std::string n = dta.name;
        if ((dta.attr & dos_attr_directory) && n != "." && n != "..") out.push_back(n);
    }
    return out;
}

// Moves the files of from, and of every folder below it, into to; one whose
// name is taken gets a free name of the same extension, so that no file of a
// level goes unscanned (members keep their folders when extracted: two of
// one name in different folders are both there). The emptied folders stay
// until "Z##" goes as a whole; the scanner looks at the files of "Z##" only.
void move_up(const std::string& from, const std::string& to, const std::string& skip = {}) {
    for (const std::string& d : folders_of(from)) {
        std::string sub = from + "\\" + d;
        if (sub != skip) move_up(sub, to);
    }
    if (from == to) return;
    for (const std::string& f : files_of(from)) {
        std::string target = to + "\\" + f;
        std::uint8_t attr = 0;
        for (int n = 0; dos_get_attributes(target, &attr) == 0 && n < 1000; ++n) {
            std::string ext;
            std::size_t dot = f.rfind('.');
            if (dot != std::string::npos) ext = f.substr(dot);
            char stem[16];  // "Z#" and three digits; room for any int the compiler fears
            std::snprintf(stem, sizeof stem, "Z#%03d", n);
            target = to + "\\" + stem + ext;
        }
        dos_set_attributes(from + "\\" + f, 0);
        dos_rename(from + "\\" + f, target);
    }
}

}  // namespace

virus_state& virus() { return g_virus; }

void virus_reset() { g_virus = virus_state{}; }

bool virus_log(const char* text) {
    if (!logging()) return false;
    const char* path = g_virus.log_path.c_str();
    int h = -1;
    if (dos_open(path, 1, &h) != 0 && dos_create(path, 0, &h) != 0) return false;
    std::uint32_t at = 0;
    dos_seek(h, 0, 2, &at);
    std::size_t wrote = 0;
    dos_write(h, text, std::strlen(text), &wrote);
    dos_close(h);
    return true;
}

// The scanner's result in words: SCAN.EXE's 1 is a find, anything else means
// it could not look, for the reason it gave last (or its code).
std::string scan_result_words(int rc, const std::string& subject) {
    if (rc == 1) return "Virus found in " + subject;
    std::string reason;
    if (rc == -1) {
        reason = system_error_text(ui().boxes.start_error);
    } else {
        std::vector<std::string> said = console_kept_meaningful(1);
        reason = said.empty() ? "exit code " + std::to_string(rc) : said.back();
    }
    return "The scanner could not check " + subject + ": " + reason;
}

int run_virus_scanner(const char* scan_dir, int screen_mode, const char* subject) {
    const config_record& c = config();
    std::string setting(c.virus_p, strnlen(c.virus_p, sizeof c.virus_p));
    std::size_t hash = setting.find('#');
    std::string program = trimmed(setting.substr(0, hash));
    std::string options = hash == std::string::npos ? std::string() : trimmed(setting.substr(hash + 1));
    std::string line = program + " " + scan_dir;
    if (!options.empty()) line += " " + options;
    archiver_state& ar = archiver();
    long free = ar.services.free_memory ? ar.services.free_memory() : 0;
    int mode = free >= c.scan_mem ? run_spawn_switch : run_switch;
    bool asked = screen_mode == scr_window_pause || screen_mode == scr_window_paged;
    bool pause = !logging() && (asked || c.virus_pause);
    // The scanner has the whole screen: its report can only be read there,
    // before VELM's screen comes back.
    run_pause_text("Pausing VELM to View results - Press any key to continue");
    // A scan on the whole screen clears it: VELM's screen comes back after
    // it, so the next level's boxes and a failure's box stand over the window,
    // not over an empty screen.
    std::optional<saved_area> screen;
    if (mode == run_switch || mode == run_spawn_switch) {
        const int rows = ui().screen.st.rows ? ui().screen.st.rows : 25;
        screen.emplace(0, 0, rows - 1, 79);
    }
    int rc = run_program(line.c_str(), mode, screen_mode, run_no_command_processor | (pause ? run_pause_after : 0));
    bool paused = run_paused();
    run_pause_text(nullptr);
    g_virus.last_words.clear();
    g_virus.last_found = false;
    if (screen) screen->restore();
    if (rc == 0) {
        if (pause && !paused) info_box("Pausing VELM to", "View results", "Press any key to continue", 0);
        return virus_clean;
    }
    const std::string words = scan_result_words(rc, subject && *subject ? subject : scan_dir);
    g_virus.last_words = words;
    g_virus.last_found = rc == 1;
    if (rc == 1) ++g_virus.finds;
    if (logging()) {
        virus_log("NON ZERO RETURN CODE FROM VIRUS SCAN PROGRAM\n");
        virus_log("ONE OR MORE PROGRAM MAY BE INFECTED\n");
        virus_log(("  " + words + "\n").c_str());
    } else {
        // Not an archiver's code: LHA's warning rule must not hide it.
        ui().boxes.archive_type = 0;
        program_error_box(rc, program.c_str(), nullptr, words.c_str());
    }
    return virus_failed;
}

int virus_check_archive(const char* path, const char* file_name, int screen_mode) {
    keep_for_check kept;
    // Declared before the directory guard, so the current directory (which
    // an extraction with folders moves into "Z##") is back before "Z##" goes.
    nest_folders gone;
    keep_current_dir back;
    // Members keep their folders, so two of one name in different folders
    // are both extracted; move_up then brings every file into the scan
    // folder, where the walk and the scanner look.
    archiver().path_mode = path_dirs;

    const std::string z = nest_dir();
    const std::string zz = nest_inner_dir();
    remove_work_subdir(z);  // whatever an earlier run left
    if (dos_make_dir(z) != 0) {
        error_box("Can not create work directory:", z.c_str());
        return virus_failed;
    }
    if (dos_make_dir(zz) != 0) {
        error_box("Can not create work directory:", zz.c_str());
        return virus_failed;
    }
    if (config().virus_p[0] == '\0') {
        error_box("VELM has not been told where", "to find the scan.exe pgm");
        return virus_failed;
    }

    check_run run;
    run.subject = path;
    run.file_name = file_name;
    run.screen_mode = screen_mode;
    int r = examine(run, path, 0, z);
    if (r != 0) return r;
    move_up(z, z, zz);
    // Any scan that complains makes the whole check fail, even when a
    // deeper level is clean afterwards.
    int result = scan(run, z, 0);
    if ((virus().hooks.nested_view && virus().hooks.nested_view()) || run.tagged || run.not_archive) return result;

    for (int level = 1;; ++level) {
        if (level > deepest_level) {
            if (logging()) virus_log("  ***TOO MANY NEST LEVELS - BYPASSING\n");
            else error_box("Archives are nested too deep", "to be checked.");
            return virus_failed;
        }
        bool found = false;
        for (const std::string& f : files_of(z)) {
            std::string p = z + "\\" + f;
            bool archive = !type_name_of(p.c_str()).empty();
            if (archive) {
                int e = examine(run, p, level, zz);
                if (e != 0) return e;
                found = true;
            }
            dos_set_attributes(p, 0);
            dos_delete(p);
            // Up at once, before the next archive of the level unpacks a
            // file of the same name over one not yet scanned; the walk's
            // list of names is already taken, so they wait for the next level.
            if (archive) move_up(zz, z);
        }
        if (!found) break;
        if (scan(run, z, level) != virus_clean) result = virus_failed;
    }
    return result;
}

void virus_check_batch(const std::vector<std::string>& files, const char* dir, bool strip) {
    keep_catalogue_facts facts;
    if (!g_virus.log_path.empty()) {
        g_virus.log_open = true;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, hs = 0;
        dos_get_date(&y, &mo, &d);
        dos_get_time(&h, &mi, &s, &hs);
        log_fmt("\nVirus log open on %d/%d/%d at %2d:%02d:%02d\n", mo, d, y, h, mi, s);
        log_fmt("Running virus check on dir %s\n", dir);
    }
    int checked = 0, failed = 0, found = 0;
    bool cancelled = false;
    for (const std::string& path : files) {
        std::string name = name_part(path);
        const int finds_before = g_virus.finds;
        int r;
        {
            box_subject about(path);
            r = virus_check_archive(path.c_str(), name.c_str(), scr_window);
        }
        char letter = type_letter(static_cast<char>(detect_archive_type(path.c_str())));
        if (r == virus_cancelled) {
            log_fmt("\n\nVIRUS SCAN CANCELLED AT USER REQUEST\n");
            cancelled = true;
            break;
        }
        ++checked;
        if (r == virus_failed) {
            ++failed;
            if (g_virus.finds != finds_before) ++found;
            log_fmt("NON-ZERO RETURN CODE FROM VIRUS SCAN.\n");
            if (letter == 'Z') log_fmt("COMMENTS WILL NOT BE STRIPPED FROM %s\n", path.c_str());
            continue;
        }
        if (!strip || (letter != 'Z' && letter != 'R')) continue;
        log_fmt("Stripping Comments from %s\n", path.c_str());
        if (letter == 'Z') {
            if (strip_zip_comment(path.c_str()) != 0 && !logging())
                error_box("Unable to remove the comments from", path.c_str());
        } else {
            archiver_record kept = archiver().current;
            if (select_archiver('R') == 0) strip_arj_comment(path.c_str());
            archiver().current = kept;
        }
    }
    // One line on screen however the messages went (a log takes them all).
    char line[100];
    std::snprintf(line, sizeof line, "Virus check%s: %d checked, %d failed, %d with a virus found", cancelled ? " cancelled" : "",
                  checked, failed, found);
    std::string where = logging() ? "Log: " + std::string(g_virus.log_path.view()) : std::string("No log (VELMLOG not set)");
    info_box(line, where.c_str(), "Press any key to continue", 0);
}

void virus_scan_options() {
    archiver_state& ar = archiver();
    if (!ar.services.pick_list) return;
    archiver_pick_item items[2];
    items[0].text = "Scan ALL files";
    items[1].text = "Scan EXECUTABLE FILES ONLY";
    const config_record& c = config();
    int r = ar.services.pick_list(c.menattr, c.menattr2, items, 2, "Highlight option to be used VIRUS scanning files",
                                  nullptr, 5, 0);
    if (r == 0) config().scan_all = 'A';
    else if (r == 1) config().scan_all = 'E';
}

}  // namespace velm
