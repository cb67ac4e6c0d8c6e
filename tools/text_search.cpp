/*
 * Drives the two archive-window tools, searching tagged members with sgrep and running a chosen
 * program against them. string_search and run_against_tagged only ask questions and build a
 * parameter line containing $F; both hand the work to run_on_tagged_members. That function
 * extracts each tagged member into the top nesting level's work folder, puts the copy's path or
 * bare name in place of $F, runs the command and deletes the copy. g_search keeps the answers
 * between uses, and its function pointers supply the archive path, the viewer and the file copy.
 * Esc at any prompt returns before anything is extracted or run.
 */
#include "tools/text_search.h"

#include <cstring>
#include <string>

#include "archiver/archiver.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "exec/param_template.h"
#include "exec/run_program.h"
#include "exec/exec_types.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

namespace {

text_search_state g_search;

// The search program's exit code when its user pressed Esc: the members
// after this one are not searched.
constexpr int search_stopped = 27;

// Keeps the low byte of a 16-bit configured attribute field: 0x1F4E gives 0x4E.
int attr_of(std::int16_t field) { return field & 0xFF; }

// A one-line field in a window of the given rows; the key that ended it.
// The field is blank-padded while it is edited; the text comes back trimmed.
int ask_field(int top, int bottom, const char* title, int field_row, fixed_str<80>& text,
              std::initializer_list<std::pair<int, const char*>> notes) {
    int a = attr_of(config().gattr);
    // With sfi set, the frame and notes are drawn through BIOS output, which is switched back
    // before editing starts.
    if (ui().screen.sfi) bios_output_for_sfi();
    open_window(top, 5, bottom, 76, a, a, ui().screen.st.style_base + 1, title, "PRESS ENTER TO SAVE, ESC to cancel");
    for (const auto& [row, note] : notes) put_text(row, 6, a, note);
    put_text(field_row, 6, a, "==>");
    if (ui().screen.sfi) bios_output_restore();
    // The stored text goes into a zeroed 80-byte buffer, at most 79 characters, so the buffer
    // stays NUL-terminated whatever the stored length.
    char buf[80] = {};
    std::strncpy(buf, text.c_str(), 79);
    // Editing starts just right of the "==>" marker; the key returned tells the caller whether the
    // user saved or escaped.
    int k = edit_field(field_row, 9, buf, 79, a, 66);
    // Trailing blanks left by the padding are cut before storing, so the kept text gains no blanks
    // at its end.
    text_trim_right(buf);
    text.assign(buf);
    cursor_hide();
    return k;
}

// Only bit 0 of tag marks a member as tagged; other bits are ignored here.
bool any_tagged() {
    for (int i = 0; i < member_count(); ++i)
        if (member_at(i).tag & 1) return true;
    return false;
}

}  // namespace

text_search_state& text_search() { return g_search; }

void text_search_reset() { g_search = text_search_state{}; }

int run_on_tagged_members(const char* program, const char* parameters, bool swap, bool pause, int screen_mode,
                          bool by_name) {
    // The top level's folder: inside a VELMWORK folder, apart from the
    // user's own files.
    std::string area = nesting_work_dir(-1);
    dos_make_dir(area);
    // Without a connected archive_path, the archive is named by an empty string.
    const char* archive = g_search.archive_path ? g_search.archive_path() : "";
    archiver_state& ar = archiver();
    for (int i = 0; i < member_count(); ++i) {
        member_record& m = member_at(i);
        // Untagged members and members with an empty name are skipped.
        if (!(m.tag & 1) || !m.name[0]) continue;
        // A name that is no DOS name never reaches a command line.
        if (!member_is_processable(m)) continue;
        // The archiver is picked again for each member from the catalogue's type letter, and the
        // option set is reset, so each extract command is built afresh.
        select_archiver(type_letter(catalogue().type));
        reset_option_set();
        ar.options.command = ar.current.extract;
        std::string dir(dir_text(m.dir));
        // An empty folder text is passed as null rather than as an empty string.
        build_command(archive, area.c_str(), m.name, dir.empty() ? nullptr : dir.c_str(), side_read);
        run_extract_program(screen_mode);
        dos_remove_links(area);  // a member stored as a link leads elsewhere
        std::string path = area + "\\" + m.name;
        char cmd[command_buffer_size];
        // The command is the program, a blank, then the parameters. $F becomes the bare name when
        // by_name is set and the name does not start with '-'; otherwise it becomes the copy's
        // full path, e.g. area + "\REPORT.TXT".
        text_copy_list(cmd, sizeof cmd, {program, " ", parameters});
        bool bare = by_name && m.name[0] != '-';
        text_replace(cmd, "$F", bare ? m.name : path.c_str());
        if (screen_mode != 0) print_dos("RUNNING: %s\n", cmd);
        run_pause_text("Press any key to continue");
        int rc = run_program(cmd, swap ? run_switch : run_spawn_switch, scr_none, pause ? run_pause_after : 0);
        // Exit code 27 ends the whole run: this copy is deleted, no later member is tried, and the
        // function still returns 0.
        if (rc == search_stopped) {
            dos_delete(path);
            break;
        }
        // A negative code means the start failed; -1 is returned straight after the error box, and
        // later members are not tried.
        if (rc < 0) {
            error_box("Unable to run program.", "Probable cause, NO ENOUGH MEMORY");
            return -1;
        }
        // Done on the plain terminal already when it could be (output in sight).
        if (pause && !run_paused()) {
            put_fmt(0, 0, 0x78, "%|80.80s", "Press any key to continue");
            bios_key();
        }
        dos_delete(path);
    }
    // Screen and cursor are put back once after the loop, including after a stop by Esc.
    video_restore();
    cursor_hide();
    return 0;
}

int string_search() {
    text_search_state& s = g_search;
    keep_current_dir here;
    // Until a pattern has been accepted once, the prompt starts empty; after that, the last
    // pattern is offered again.
    if (!s.searched) s.pattern.assign("");
    char sgrep[81];
    if (!search_path("sgrep.com", sgrep, sizeof sgrep)) {
        error_box("SGREP.COM PROGRAM COULD NOT BE FOUND", "IT MUST BE LOCATED IN YOUR PATH.");
        return 0;
    }
    if (ask_field(7, 9, "ENTER PATTERN TO SEARCH FOR:(NO DOUBLE QUOTES CHARS ALLOWED)", 8, s.pattern, {}) == key_esc)
        return 0;
    s.searched = true;
    // Either case of R chooses a regular-expression search; N or anything else but Esc means a
    // normal one.
    int kind = ask_choice("Perform Normal or Reg-Expression Search?", "(N or R)->", "NR\x1b", 0);
    if (kind == key_esc) return 0;
    bool regex = kind == 'R' || kind == 'r';
    char pattern[80];
    std::strncpy(pattern, s.pattern.c_str(), sizeof pattern - 1);
    pattern[sizeof pattern - 1] = '\0';
    // In a normal search, double quotes are removed so that the pattern can sit inside the quotes
    // of the command line; a regex pattern is passed as typed.
    if (!regex) text_strip(pattern, '"');
    int names = ask_choice("Only list FILENAMES that contain pattern?", "(Y or N)->", "YN\x1b", 0);
    if (names == key_esc) return 0;
    // When nothing is tagged, every member is tagged for this search and untagged again at the
    // end; otherwise only the tagged members are searched.
    bool tagged_here = !any_tagged();
    if (tagged_here) tag_all();

    char params[command_buffer_size];
    // E.g. names only, normal search, pattern abc gives ' -@ox "abc"  $F '; a regex search adds r
    // after the switches, and listing lines uses -flox instead.
    text_copy_list(params, sizeof params,
                   {(names == 'Y' || names == 'y') ? " -@ox" : " -flox", regex ? "r" : "", " \"", pattern, "\" ", " $F "});
    std::string area = nesting_work_dir(-1);
    dos_make_dir(area);
    // The programs run inside the work folder, so the bare member names given for $F resolve to
    // the extracted copies there.
    change_dir(area.c_str());
    // No swap, no pause and screen mode 0 (so no RUNNING line), with $F as the bare name.
    int rc = run_on_tagged_members(sgrep, params, false, false, 0, true);
    std::string out = area + "\\sgrep.out";
    if (rc == 0) {
        // The results are shown only when the loop returned 0; key 17 is passed unchanged to the
        // viewer.
        if (s.show_file) s.show_file(out.c_str(), 17);
        int k = ask_choice("Save results of this search ?", "(Y or N)->", "YN\x1b", 0);
        if ((k == 'Y' || k == 'y') && s.copy_file) s.copy_file(out.c_str());
    }
    // Each member went after its run; only the result is left. The rest of
    // the work directory (the copies of open nesting levels) stays.
    dos_delete(out);
    if (tagged_here) untag_all();
    return 0;
}

int run_against_tagged() {
    text_search_state& s = g_search;
    // Nothing is asked unless at least one member is tagged.
    if (!any_tagged()) {
        error_box("No files have been tagged.", "Tag files to be operated on and retry.");
        return 0;
    }
    // On first use both fields start empty; later prompts offer the previous answers.
    if (!s.ran) {
        s.program.assign("");
        s.parameters.assign("");
        s.ran = true;
    }
    char full[81];
    for (;;) {
        if (ask_field(7, 11, "ENTER PROGRAM TO RUN AGAINST TAGGED FILES:", 10, s.program,
                      {{8, "(INCLUDE FULL PATH IN PROGRAM IS NOT IN YOUR PATH)"}, {9, "(I.E.:  C:\\UTILITY\\SGREP.COM)"}}) ==
            key_esc)
            return 0;
        // The loop repeats until the name is non-empty and found along the path; full then holds
        // the found path, which is what runs.
        if (!s.program.empty() && search_path(s.program.c_str(), full, sizeof full)) break;
        error_box("Program could not be found.", "Please re-enter.");
    }
    for (;;) {
        if (ask_field(14, 17, "ENTER PARMAMETERS TO PASS TO PROGRAM:", 16, s.parameters,
                      {{15, "(USE $F TO INDICATE WHERE TO PLACE THE FILENAME)"}}) == key_esc)
            return 0;
        // Without $F in the parameters, no member's name or path would ever reach the command.
        if (std::strstr(s.parameters.c_str(), "$F")) break;
        error_box("Your parm line must contain $F to ", "indicate where to place the filename.");
    }
    bool swap = false;
    // Swapping is offered only when paging is configured as 'Y'; otherwise swap stays false.
    if (config().paging == 'Y') {
        int k = ask_choice("Swap VELM out of memory before running.", "(Y or N)->", "YN\x1b", 0);
        swap = k == 'Y' || k == 'y';
    }
    int k = ask_choice("Pause after running your program??", "(Y or N)->", "YN\x1b", 0);
    bool pause = k == 'Y' || k == 'y';
    keep_current_dir here;
    // The program starts in the startup work directory; the member copies still go to the nesting
    // work folder.
    change_dir(startup().work_dir.c_str());
    // The result is not used, since failures were already reported in a box; by_name defaults to
    // false, so $F is always the full copy path here.
    run_on_tagged_members(full, s.parameters.c_str(), swap, pause, scr_clear);
    return 0;
}

}  // namespace velm
