// Testing, optimising, comments, passwords, volume labels, stripping
// comments, deleting extracted files and executing a member.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "archiver/operations.h"
#include "archiver/operations_internal.h"
#include "base/paths.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "exec/exec_state.h"
#include "exec/exec_types.h"
#include "exec/run_program.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/console.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "base/text.h"

namespace velm {

using namespace ops_detail;

namespace {

// Box lines shared by set_password and add_volume_label for records that lack the option.
const char* const not_supported_1 = "This option is not supported";
const char* const not_supported_2 = "by this comp. method";

const char* path_of_archive() { return operations().archive_path.c_str(); }

// A case-insensitive substring test: ("c:\x.arj", ".ARJ") is true.
bool contains_upper(const char* text, const char* what) {
    return text_upper(text).find(what) != std::string::npos;
}

}  // namespace

// Runs the current record's test command on the open archive through the extract runner, pausing
// in the window.
int test_archive() {
    if (!select_open_record()) return op_nothing;
    archiver_state& ar = archiver();
    reset_option_set();
    ar.options.command = ar.current.test;
    // HAP ('H') gets "*.*" as the member specification; other types get none.
    const char* member = ar.current.type_letter == 'H' ? "*.*" : nullptr;
    build_command(path_of_archive(), nullptr, member, nullptr, side_read);
    run_extract_program(scr_window_pause);
    // When swap_zip is set, an extra box holds the results on screen until a key is pressed.
    if (config().swap_zip != 0) info_box("Pausing VELM to", "View results", "Press any key to continue", 0);
    return op_nothing;
}

int optimize_archive() {
    if (!select_open_record()) return op_nothing;
    archiver_state& ar = archiver();
    if (!ar.current.optimize) {
        error_box("Function not supported", "by this compression PGM");
        return op_nothing;
    }
    reset_option_set();
    ar.options.command = ar.current.optimize;
    build_command(path_of_archive(), nullptr, nullptr, nullptr, side_read);
    run_extract_program(scr_window_pause);
    return op_nothing;
}

int archive_comment() {
    if (!select_open_record()) return op_nothing;
    archiver_state& ar = archiver();
    reset_option_set();
    ar.options.command = ar.current.archive_comment;
    fill_work_slots();
    bool arj = ar.current.type_letter == 'R';
    // ARJ gets "..." as member text and runs with the screen cleared; the others run in the
    // window.
    build_command(path_of_archive(), nullptr, arj ? "..." : nullptr, nullptr, side_read);
    // zip reads the comment from the keyboard with no prompt of its own:
    // without a word the DOS window would just wait.
    if (ar.current.type_letter == 'Z')
        run_window_note("Type the archive comment; end it with a line holding only a period (.).");
    run_compress_program(arj ? scr_clear : scr_window);
    run_window_note(nullptr);  // not left for another run when this one never started
    return op_reread;
}

namespace {

// With highlighted_only, comments the highlighted member through run_member; otherwise runs the
// file comment command over the whole archive. Both paths return op_reread so the new comments are
// shown.
int comments(bool highlighted_only) {
    if (!select_open_record()) return op_nothing;
    archiver_state& ar = archiver();
    member_record* m = highlighted_only ? highlighted() : nullptr;
    if (highlighted_only && !m) return op_nothing;
    if (m && !member_is_processable(*m)) {
        not_processable_box();
        return op_failed;
    }
    reset_option_set();
    ar.options.command = ar.current.file_comment;
    fill_work_slots();
    // ARJ runs with the screen cleared; the others run in a window that pauses.
    int screen_mode = ar.current.type_letter == 'R' ? scr_clear : scr_window_pause;
    if (m) run_member(*m, nullptr, side_read, screen_mode);
    else {
        build_command(path_of_archive(), nullptr, nullptr, nullptr, side_read);
        run_compress_program(screen_mode);
    }
    return op_reread;
}

}  // namespace

int member_comment() { return comments(true); }
int all_member_comments() { return comments(false); }

int view_comments() {
    if (!select_open_record()) return op_nothing;
    archiver_state& ar = archiver();
    // The pager is list_n up to its first '#', with trailing blanks trimmed, so "LIST # note"
    // gives "LIST". An empty result means no pipe is added.
    std::string pager = config().list_n;
    std::size_t hash = pager.find('#');
    if (hash != std::string::npos) pager.resize(hash);
    while (!pager.empty() && pager.back() == ' ') pager.pop_back();
    reset_option_set();
    ar.options.command = ar.current.view_comments;
    build_command(path_of_archive(), nullptr, ar.info_zip ? "*.*" : nullptr, nullptr, side_read);
    if (!pager.empty()) {
        // The listing is piped into the pager by the command processor.
        std::string cmd = std::string(ar.command.c_str()) + " | " + pager + " /s";
        // A command longer than 259 characters is refused and the option set is reset.
        if (cmd.size() > 259) {
            error_box("Command line too long", "for the compression PGM");
            reset_option_set();
            return op_nothing;
        }
        ar.command.assign(cmd);
    }
    // Piping uses screen mode 9. Info-ZIP listings go through the extract runner; the others go
    // through the compress runner.
    if (ar.info_zip) run_extract_program(pager.empty() ? scr_window_pause : 9);
    else run_compress_program(pager.empty() ? scr_window_pause : 9);
    return op_nothing;
}

// Esc or a blank answer clears the stored password. A valid answer is kept for the later commands
// of this archiver.
int set_password() {
    if (!select_open_record()) return op_nothing;
    archiver_state& ar = archiver();
    if (!ar.current.password_option) {
        error_box(not_supported_1, not_supported_2);
        return op_nothing;
    }
    char text[65] = {};
    int k = boxed_line("ENTER PASSWORD 1-63 CHARACTERS NO SPACES", "PRESS ESC TO CANCEL", "==>", text, 64, 64,
                       nullptr);
    // Trailing blanks are trimmed before the checks, so "abc  " is stored as "abc" and only inner
    // blanks are refused.
    std::string p = text;
    while (!p.empty() && p.back() == ' ') p.pop_back();
    if (k == key_esc || p.empty()) {
        ar.password[0] = '\0';
        return op_nothing;
    }
    if (p.find(' ') != std::string::npos) {
        error_box("A password may not", "contain blanks.");
        return op_nothing;
    }
    std::snprintf(ar.password, sizeof ar.password, "%s", p.c_str());
    return op_nothing;
}

int add_volume_label() {
    if (!select_open_record()) return op_nothing;
    archiver_state& ar = archiver();
    char t = ar.current.type_letter;
    // Only ZIP and ARJ records take a volume label here.
    if (t != 'Z' && t != 'R') {
        error_box(not_supported_1, not_supported_2);
        return op_nothing;
    }
    char letter = 0;
    for (;;) {
        char text[2] = {};
        int k = boxed_line("ADD VOLUME LABEL", "PRESS ESC TO CANCEL",
                           "Enter Drive letter to obtain volume label from==>", text, 1, 1, nullptr);
        if (k == key_esc) return op_nothing;
        letter = text[0];
        letter = text_upper_char(letter);
        if (letter >= 'A' && letter <= 'Z') break;
        error_box("Drive letter must be a letter", "from A through Z.");
    }
    request_volume_label(letter);
    // Runs the record's add command with the label request set and "..." as member text.
    fill_change_slots(ar.current.add);
    build_command(path_of_archive(), nullptr, "...", nullptr, side_change);
    run_compress_program(scr_window);
    // Cleared after the run so that later adds do not carry the label request.
    ar.volume_label_request.clear();
    return op_reread;
}

// Reads the last 2048 bytes at most and looks for the ZIP end record (PK 5 6) from the back. It
// zeroes the record's comment length and cuts the file just after the record. Returns 0 once a
// record is found and handled, 1 otherwise.
int strip_zip_comment(const char* path) {
    int h = -1;
    if (dos_open(path, 2, &h) != 0) return 1;
    std::uint16_t date = 0, time = 0;
    dos_get_file_time(h, &date, &time);
    int result = 1;
    std::uint32_t length = 0;
    // A seek of 0 from origin 2 (the end) yields the file length.
    if (dos_seek(h, 0, 2, &length) == 0) {
        // A 500-byte file is read whole from offset 0; a 10000-byte file has its last 2048 bytes
        // read from offset 7952.
        std::uint32_t window = length < 2048 ? length : 2048;
        std::vector<unsigned char> buf(window);
        std::uint32_t pos = 0;
        std::size_t got = 0;
        if (dos_seek(h, static_cast<std::int32_t>(length - window), 0, &pos) == 0 &&
            dos_read(h, buf.data(), window, &got) == 0 && got == window) {
            // Backwards, so that the last end record wins over one in a comment.
            for (std::uint32_t i = window >= 22 ? window - 22 + 1 : 0; i-- > 0;) {
                // Testing starts at window - 22, so buf[i + 21] stays inside the buffer; with a
                // window of 2048 the first i tested is 2026. A window under 22 tests nothing, and
                // result stays 1.
                if (buf[i] == 'P' && buf[i + 1] == 'K' && buf[i + 2] == 5 && buf[i + 3] == 6) {
                    std::uint32_t at = length - window + i;
                    // The comment length is the little-endian 16-bit value at offset 20 of the
                    // record.
                    unsigned comment = buf[i + 20] | (buf[i + 21] << 8);
                    result = 0;
                    // With no comment, nothing is written and the result is still 0.
                    if (comment != 0) {
                        unsigned char zero[2] = {0, 0};
                        std::size_t wrote = 0;
                        std::size_t none = 0;
                        if (dos_seek(h, static_cast<std::int32_t>(at + 20), 0, &pos) != 0 ||
                            dos_write(h, zero, 2, &wrote) != 0 || wrote != 2 ||
                            dos_seek(h, static_cast<std::int32_t>(at + 22), 0, &pos) != 0 ||
                            dos_write(h, zero, 0, &none) != 0)  // a write of 0 bytes cuts the file here
                            result = 1;
                    }
                    // Only the last end record in the window is handled.
                    break;
                }
            }
        }
    }
    // Puts back the stamp read at open, so the edit leaves the archive's date and time unchanged.
    dos_set_file_time(h, date, time);
    dos_close(h);
    return result;
}

// Runs the comment command with both comment options naming NUL, so the comments are replaced by
// nothing. Returns the runner's result.
int strip_arj_comment(const char* path) {
    archiver_state& ar = archiver();
    reset_option_set();
    ar.options.command = " C ";
    ar.options.method = " -zNUL -jzNUL ";
    fill_work_slots();
    build_command(path, nullptr, nullptr, nullptr, side_read);
    return run_compress_program(scr_clear);
}

int strip_comments() {
    if (!select_open_record()) return op_nothing;
    archiver_state& ar = archiver();
    const char* path = path_of_archive();
    char t = ar.current.type_letter;
    if (t != 'Z' && t != 'R') {
        info_box(path, "is not a ZIP/ARJ file. Comments can not be removed.", "Press any key to continue", 0);
        return op_nothing;
    }
    if (t == 'R') {
        // ARJ also needs the name to contain ".ARJ" and the arj_p setting to be non-empty.
        if (!contains_upper(path, ".ARJ") || config().arj_p[0] == '\0') {
            info_box(path, "is not a ZIP/ARJ file. Comments can not be removed.", "Press any key to continue", 0);
            return op_nothing;
        }
        // A nonzero result skips the success box but still re-reads the archive.
        if (strip_arj_comment(path) != 0) return op_reread;
    } else {
        if (!contains_upper(path, ".ZIP")) {
            info_box(path, "is not a ZIP/ARJ file. Comments can not be removed.", "Press any key to continue", 0);
            return op_nothing;
        }
        if (strip_zip_comment(path) != 0) {
            error_box("Unable to remove the comments from", path);
            return op_nothing;
        }
    }
    info_box("Comments have been removed from:", path, "Press any key to continue", 0);
    return op_reread;
}

// For each named member, deletes the file of that name in the extract directory (the current
// directory when none is set), unless the file on disk is newer. Each outcome is reported in a DOS
// window.
int delete_extracted() {
    const startup_state& su = startup();
    std::string dir = su.extract_dir.c_str();
    if (!dir.empty()) path_add_slash(dir);
    int bottom = dos_window_bottom();
    open_dos_window(4, 1, bottom, 78, scr_window_pause);
    auto pause = [] {
        exec_print("PAUSING -- PRESS ANY KEY TO CONTINUE\n");
        get_key(ui().input_rec, 0);
    };
    for (int i = 0; i < member_count(); ++i) {
        const member_record& m = member_at(i);
        // Members with empty names are skipped.
        if (!m.name[0]) continue;
        std::string path = dir + m.name;
        int h = -1;
        if (dos_open(path, 0, &h) != 0) {
            exec_print(path + " not found bypassing\n");
            continue;
        }
        std::uint16_t date = 0, time = 0;
        dos_get_file_time(h, &date, &time);
        dos_close(h);
        // The date decides first; on the same date the later time counts as newer and that file is
        // kept.
        if (date > m.date || (date == m.date && time > m.time)) {
            exec_print(path + " is newer, not deleted\n");
            pause();
            continue;
        }
        exec_print("Deleting " + path + "\n");
        if (dos_delete(path) != 0) {
            exec_print(" Delete was unsuccessful\n");
            pause();
        }
    }
    close_dos_window(1, bottom, 78, scr_window_pause);
    return op_nothing;
}

int execute_member() {
    member_record* m = highlighted();
    if (!m || !select_open_record()) return op_nothing;
    std::string name = m->name;
    // The extension runs from the first dot, so "A.B.EXE" gives ".B.EXE" and is not run.
    std::string ext = text_upper(name.substr(name.find('.') == std::string::npos ? name.size() : name.find('.')));
    if (ext != ".EXE" && ext != ".COM") return op_nothing;
    if (!member_is_processable(*m)) {
        not_processable_box();
        return op_failed;
    }
    archiver_state& ar = archiver();
    // Its own folder in the work directory, gone afterwards with whatever
    // the member's directories made there.
    operation_folder folder;
    if (!folder.ready) return op_nothing;
    std::string work = folder.path;
    // Recursion applies only while build_command runs; the mode is restored right after.
    int saved_mode = ar.path_mode;
    ar.path_mode = path_recurse;
    reset_option_set();
    ar.options.command = exact_extract_command();
    std::string dir = member_dir(*m);
    build_command(path_of_archive(), work.c_str(), m->name, dir.empty() ? nullptr : dir.c_str(), side_read);
    ar.path_mode = saved_mode;
    int rc = run_extract_program(scr_clear);
    if (rc != 0) {
        program_error_box(rc, "None");
        return op_nothing;
    }
    // Forward slashes become backslashes; with an empty member directory and work "W", the member
    // "X.EXE" becomes "W\X.EXE".
    std::string copy = work + "\\" + dir + name;
    for (char& c : copy)
        if (c == '/') c = '\\';
    // The extension is dropped from the path, giving "W\X" in that example.
    std::string base = copy.substr(0, copy.size() - ext.size());
    char params[80] = {};
    console_write("\r\n", 2);
    edit_line(edit_at_cursor, 0, 0, "OPTIONAL PROGRAM PARAMETERS>", params, 80, 0x07);
    std::string shown = name.substr(0, name.size() - ext.size());
    exec_print("\nExecuting " + shown + "\n\n");
    // The parameters follow one blank, even when none were typed.
    std::string line = base + " " + params;
    {
        // The program search never takes a program from the work directory,
        // where archives are extracted; here the user asked to run exactly
        // this member, named by its full path, so for this one run it may.
        fixed_str<81> guard = exec().work_dir;
        exec().work_dir.clear();
        // paging 'Y' selects run_switch; any other value selects run_spawn.
        run_program(line.c_str(), config().paging == 'Y' ? run_switch : run_spawn, scr_clear,
                    run_no_command_processor);
        exec().work_dir = guard;
    }
    // Holds the program's output on screen until a key is pressed.
    put_text(0, 0, 0x70, "[VELM] Press any key to continue");
    get_key(ui().input_rec, 0);
    return op_nothing;
}

}  // namespace velm
