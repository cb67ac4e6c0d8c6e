// The archive window's command table and the commands that belong to the
// window itself: the exit commands, the one-key switches, tagging all and
// the second file window.
#include "archivewin/commands.h"

#include <cstring>
#include <string>

#include "archiver/archiver.h"
#include "archiver/operations.h"
#include "archiver/virus.h"
#include "archivewin/window_internal.h"
#include "base/paths.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "exec/exec_types.h"
#include "exec/run_program.h"
#include "filemgr/file_ops.h"
#include "platform/dos.h"
#include "tools/formatter.h"
#include "tools/text_search.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "viewer/external_tools.h"

namespace velm {

using namespace window_detail;

namespace {

// ---- handlers of the window's own commands ----

int statistics() {
    // Returning hr_none makes run_command put back the whole screen it saved, so whatever the
    // statistics window drew disappears again.
    show_stat_window();
    return hr_none;
}

int overwrite_switch() {
    toggle_overwrite();
    return hr_none;
}

int authenticity_switch() {
    toggle_authenticity();
    return hr_none;
}

int volume_label_switch() {
    toggle_restore_label();
    return hr_none;
}

int path_options() {
    choose_path_mode();
    return hr_none;
}

// The totals are recomputed after untagging so the tag totals line matches the list; hr_keep then
// redraws the list with the highlight where it was.
int untag_every_member() {
    untag_all();
    recompute_totals();
    return hr_keep;
}

// Same pattern as untagging: tag everything, recompute the totals, then redraw in place.
int tag_every_member() {
    tag_all();
    recompute_totals();
    return hr_keep;
}

int time_stamp() {
    time_stamp_command();
    return hr_none;
}

// The view commands; a member that is itself an archive opens in the window.
int view_with(int key) { return view_member(key) == 2 ? hr_restart : hr_none; }
int view_pager() { return view_with('V'); }
// On an empty list Enter does nothing, so view_member is never called without a highlighted
// member.
int view_enter() { return member_count() == 0 ? hr_none : view_with(key_enter); }
int view_internal() { return view_with(key_ctrl_q); }
int view_alternate() { return view_with(key_ctrl_enter); }

int edit_highlighted() { return edit_member() == 1 ? hr_reread : hr_none; }

int browse_file() {
    browse_any_file();
    return hr_none;
}

// The file manager's operations on the open archive and its disk.
int sfx_back_to_normal() {
    unsfx(archive_window().archive_path.c_str());
    return hr_none;
}

int disk_information() {
    disk_info();
    return hr_none;
}

int text_search_command() {
    string_search();
    return hr_none;
}

int run_against_tagged_command() {
    run_against_tagged();
    return hr_none;
}

// The key is passed on so one shell routine tells F10 from Alt-F10; the configured exit text,
// paging and the extract directory go with it.
int shell(int key) {
    const config_record& cfg = config();
    shell_to_dos(key, cfg.dos_exit, cfg.paging, startup().extract_dir.c_str());
    return hr_none;
}
int shell_here() { return shell(key_f10); }
int shell_in_extract_dir() { return shell(key_alt_f10); }

// What an archive operation asks of the window.
int window_result(int op) {
    // Maps an operation's result to a handler result: op_reread reads the archive again, op_redraw
    // redraws in place, and any other code, failures included, leaves the screen to run_command's
    // restore.
    switch (op) {
    case op_reread: return hr_reread;
    case op_redraw: return hr_keep;
    default: return hr_none;
    }
}

// The second file window. The path is asked and completed here; the window
// itself is the directory window's, through the hook.
int second_file_window() {
    archive_window_state& w = archive_window();
    const config_record& cfg = config();
    // The first call starts from the extract directory, or the start directory when none is set,
    // with a trailing slash. Later calls reuse the path remembered below.
    if (w.second_path.empty()) {
        const startup_state& su = startup();
        std::string first = !su.extract_dir.empty() ? std::string(su.extract_dir.c_str()) : start_directory();
        path_add_slash(first);
        w.second_path.assign(first);
    }
    int a = attr_of(cfg.gattr);
    char text[80] = {};
    // At most 79 characters are copied into the zeroed 80-byte buffer, so the text stays
    // terminated.
    std::strncpy(text, w.second_path.c_str(), 79);
    {
        // The braces end the saved area's scope right after the edit, before the path is checked
        // or the directory window opens.
        saved_area under(5, 1, 7, 76);
        open_window(5, 1, 7, 76, a, a, ui().screen.st.style_base + 1, "ENTER DRIVE:\\PATH\\ TO DISPLAY:",
                    "PRESS ESC CANCEL");
        // Esc abandons the command without touching second_path.
        if (edit_line(6, 2, 74, "==>", text, 80, a) == key_esc) return hr_none;
    }
    // Both ends are trimmed and the text is upper-cased before it is split.
    text_trim_right(text);
    text_trim_left(text);
    text_upper_in_place(text);
    std::string path = text;
    // The length test keeps a root such as "C:\" intact, while "C:\DOS\" loses its final
    // backslash.
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    // An existing directory gets its slash back, so split_spec sees it as a directory with no file
    // part. For example, "C:\DOS" becomes "C:\DOS\", and the defaults below complete it to
    // "C:\DOS\*".
    if (is_directory(path.c_str())) path_add_slash(path);
    spec_parts p = split_spec(path);
    // A missing drive is taken from the current drive number added to 'A', so 2 gives "C:".
    if (p.drive.empty()) p.drive = std::string(1, static_cast<char>('A' + dos_get_current_drive())) + ":";
    if (p.dir.empty()) p.dir = "\\";
    // An empty name and extension become "*", so a bare directory lists every file.
    if (p.name.empty() && p.ext.empty()) p.name = "*";
    path = p.drive + p.dir + p.name + p.ext;
    // A drive that fails the check ends the command, and the remembered path stays as it was.
    if (check_drive(path.c_str()) != 0) return hr_none;
    // Only the drive and directory are remembered, not the file mask.
    w.second_path.assign(p.drive + p.dir);
    archive_window_hooks& h = archive_window_hooks_ref();
    // Without the hook the command shows a box instead of doing nothing silently.
    if (!h.second_window) {
        info_box("The second file window needs the directory window,", "which is not available yet.",
                 "Press any key to continue", 0);
        return hr_none;
    }
    int r = h.second_window(path.c_str());
    // The directory window may have changed the directory, so the start directory is set again
    // before the result is acted on.
    change_dir(startup().start_dir.empty() ? start_directory().c_str() : startup().start_dir.c_str());
    // Both ending results go through exit_program. last_key is set to Ctrl-X for -9, so the
    // extract directory rule applies, and to Alt-Q for -10.
    if (r == -10 || r == -9) {
        w.last_key = r == -9 ? key_ctrl_x : key_alt_q;
        return exit_program();
    }
    // A result of -2 creates an archive, and its result is mapped like any other operation's.
    if (r == -2) return window_result(create_archive());  // F7 there
    return hr_keep;
}

int extract_highlighted_command() { return window_result(extract_highlighted()); }
int extract_tagged_command() { return window_result(extract_tagged()); }
int extract_all_command() { return window_result(extract_all()); }
int extract_newer_command() { return window_result(extract_newer()); }
int delete_highlighted_command() { return window_result(delete_highlighted()); }
int delete_tagged_command() { return window_result(delete_tagged()); }
int delete_key_command() { return window_result(delete_key()); }
int extract_by_spec_command() { return window_result(extract_by_spec()); }
int output_dir_command() { return window_result(output_dir()); }
int add_command() { return window_result(add_by_spec(add_add)); }
int move_command() { return window_result(add_by_spec(add_move)); }
int update_command() { return window_result(add_by_spec(add_update)); }
int freshen_command() { return window_result(add_by_spec(add_freshen)); }
int add_list_command() { return window_result(add_tagged_files(add_add)); }
int move_list_command() { return window_result(add_tagged_files(add_move)); }
int update_list_command() { return window_result(add_tagged_files(add_update)); }
int freshen_list_command() { return window_result(add_tagged_files(add_freshen)); }
int test_command() { return window_result(test_archive()); }
int optimize_command() { return window_result(optimize_archive()); }
int archive_comment_command() { return window_result(archive_comment()); }
int member_comment_command() { return window_result(member_comment()); }
int all_comments_command() { return window_result(all_member_comments()); }
int view_comments_command() { return window_result(view_comments()); }
int password_command() { return window_result(set_password()); }
int volume_label_command() { return window_result(add_volume_label()); }
int strip_comments_command() { return window_result(strip_comments()); }
// The check never changes the archive: nothing to read again.
int virus_check_command() {
    virus_check_archive(archive_window().archive_path.c_str(), nullptr, scr_window_paged);
    return hr_none;
}
int delete_extracted_command() { return window_result(delete_extracted()); }
int execute_command() { return window_result(execute_member()); }
int copy_command() { return window_result(copy_tagged()); }
int rename_command() { return window_result(rename_member()); }
// The totals are recomputed whatever smart_extract returned, before its mapped result is passed
// on.
int smart_extract_command() {
    int r = window_result(smart_extract());
    recompute_totals();
    return r;
}
int create_command() { return window_result(create_archive()); }
int format_command() {
    format_dialog();
    return hr_none;  // the dialog puts back the screen it covered
}

// find_command takes the first entry whose key matches, so the order decides between duplicates. A
// null help keeps the current topic; a spanned value of 1 makes run_command refuse the entry on a
// spanned ZIP. The zero entry ends the table.
constexpr command_entry commands[] = {
    {'A', add_command, "a", 1, "Add files"},
    {'D', delete_highlighted_command, "d", 1, "Delete the highlighted file"},
    {'E', extract_highlighted_command, "e", 0, "Extract the highlighted file"},
    {'F', freshen_command, "f", 1, "Freshen files"},
    {'G', password_command, "g", 0, "Password for the compressed file"},
    {'I', statistics, "i", 0, "Statistics window"},
    {'M', move_command, "m", 1, "Move files"},
    {'O', overwrite_switch, "o", 0, "Toggle overwrite mode"},
    {'P', path_options, "p", 0, "Set path options"},
    {'R', execute_command, nullptr, 1, "Execute the highlighted file"},
    {'S', all_comments_command, "sfts", 1, "File comments, all files"},
    {'s', member_comment_command, "s", 1, "File comment of the highlighted file"},
    {'T', test_command, "t", 1, "Test the compressed file"},
    {'U', update_command, "u", 1, "Update files"},
    {'V', view_pager, "v", 0, "View a file"},
    {'Z', set_member_mask, "z", 0, "Specify file mask"},
    {'$', volume_label_command, "avol", 0, "Add a volume label"},
    {key_alt_a, add_list_command, "alta", 1, "Add files from a list"},
    {key_alt_b, browse_file, "altb", 0, "Browse any file"},
    {key_alt_c, archive_comment_command, "altc", 1, "Archive comment"},
    {key_alt_d, delete_extracted_command, "altd", 0, "Delete extracted files"},
    {key_alt_e, extract_by_spec_command, "alte", 0, "Prompt for files to extract"},
    {key_alt_f, freshen_list_command, "altf", 1, "Freshen files from a list"},
    {key_alt_g, text_search_command, "altg", 0, "Search for a string in files"},
    {key_alt_i, optimize_command, "alti", 1, "Optimize a UC2 archive"},
    {key_alt_m, move_list_command, "altm", 1, "Move files from a list"},
    {key_alt_n, extract_newer_command, "altn", 0, "Extract all/tagged newer files"},
    {key_alt_o, format_command, "alto", 1, "Format a floppy disk"},
    {key_alt_u, update_list_command, "altu", 1, "Update files from a list"},
    {key_alt_p, output_dir_command, "altp", 0, "Enter the extract path"},
    {key_alt_q, exit_program, "q", 0, "Exit the program"},
    {key_alt_s, speed_search, "alts", 0, "Speed search"},
    {key_alt_r, rename_command, "altr", 1, "Rename the highlighted file"},
    {key_alt_v, view_comments_command, "altv", 1, "View archive comment records"},
    {key_alt_x, extract_all_command, "altx", 0, "Extract all files"},
    {key_alt_y, run_against_tagged_command, "alty", 1, "Run a program against tagged files"},
    {key_alt_z, virus_check_command, "altz", 1, "Check for viruses"},
    {key_alt_1, authenticity_switch, "alt1", 0, "Toggle authenticity mode"},
    {key_alt_4, volume_label_switch, "vol", 0, "Toggle volume label processing"},
    {key_mouse_both, quick_command_list, "main", 0, "Quick command list"},
    {key_ctrl_a, quick_command_list, "main", 0, "Quick command list"},
    {key_ctrl_d, delete_tagged_command, "ctld", 1, "Delete tagged files"},
    {key_ctrl_e, extract_tagged_command, "ctle", 0, "Extract tagged files"},
    {key_ctrl_f, disk_information, "mcf", 0, "Disk information"},
    {key_ctrl_p, print_members, "print", 0, "Setup and print the current file"},
    {key_ctrl_q, view_internal, "v", 0, "QuickView a file"},
    {key_ctrl_s, strip_comments_command, "ctls", 1, "Strip comments from ZIP/ARJ"},
    {key_ctrl_t, time_stamp, "ctlt", 1, "Set the archive's time and date"},
    {key_ctrl_u, untag_every_member, "ctlu", 0, "Untag all files"},
    {key_ctrl_v, sfx_back_to_normal, "ctlv", 1, "Convert SFX back to normal"},
    {key_ctrl_y, copy_command, "ctly", 0, "Copy tagged files to another archive"},
    {key_ctrl_x, exit_program, "ctlx", 0, "Exit to the extract directory"},
    {key_ctrl_space, tag_every_member, "ctlsp", 0, "Tag all files"},
    {key_del, delete_key_command, "d", 1, "Delete the highlighted or tagged files"},
    {key_enter, view_enter, "v", 0, "View a file"},
    {key_ctrl_enter, view_alternate, "v", 0, "Alternate file viewer"},
    {key_f10, shell_here, "f10", 0, "Temporary exit to DOS"},
    {key_alt_f10, shell_in_extract_dir, "f10", 0, "Temporary exit to DOS in the extract directory"},
    {key_f7, create_command, "c", 0, "Create a new compressed file"},
    {key_f8, edit_highlighted, "f8", 1, "Edit the highlighted file"},
    {key_f9, sort_command, "f9", 1, "Sort"},
    {key_alt_f9, sort_order_command, "af9", 1, "Sort order"},
    {key_tab, second_file_window, nullptr, 0, "Second file window"},
    {key_alt_f2, smart_extract_command, nullptr, 1, "Smart extract of tagged files"},
    {key_alt_f8, uuencode_members, "uue", 1, "UUENCODE the highlighted file"},
    {key_ctrl_f8, uudecode_members, "uue", 1, "UUDECODE the highlighted file"},
    {0, nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The array itself is returned; callers walk it until key 0.
const command_entry* command_table() { return commands; }

// The search is linear and stops at the terminating entry, so key 0 is never found and gives
// nullptr like any key the table lacks.
const command_entry* find_command(int key) {
    for (const command_entry* c = commands; c->key != 0; ++c)
        if (c->key == key) return c;
    return nullptr;
}

// The result is non-null only while run_command is calling a handler.
const command_entry* running_command() { return archive_window().running; }

// The box uses the running entry's text and falls back to "This command" when nothing is running
// or the entry has no text.
int not_available() {
    const command_entry* running = archive_window().running;
    const char* what = running && running->what ? running->what : "This command";
    info_box(what, "is not available yet.", "Press any key to continue", 0);
    return hr_none;
}

namespace {
// A null entry, an entry without the flag, or a catalogue that is not spanned all pass.
bool refused_on_spanned(const command_entry* c) {
    if (!c || !c->spanned || !catalogue().spanned) return false;
    error_box("Not supported for spanned ZIP files.", "");
    return true;
}
}  // namespace

// A refused command returns hr_none before anything is saved or changed.
int run_command(const command_entry* c, int (*call)(const command_entry*, const void*), const void* arg) {
    archive_window_state& w = archive_window();
    if (refused_on_spanned(c)) return hr_none;
    // The whole screen, rows() rows by 80 columns, is saved before the handler draws over it.
    saved_area whole(0, 0, rows() - 1, 79);
    if (c && c->help) ui().input.help_topic = c->help;
    // Handlers see the highlighted member through current; with no members, current keeps its
    // previous value and the operations index becomes -1.
    if (member_count() > 0) w.current = &member_at(w.hl_index);
    // The viewer and tools are pointed at the open archive before every handler.
    sync_tools_context();
    operations_state& ops = operations();
    ops.archive_path = w.archive_path;
    ops.current = member_count() > 0 ? w.hl_index : -1;
    // The outer command is saved and put back, so a command run from within another, as from a
    // menu, unwinds to the one that called it.
    const command_entry* outer = w.running;
    w.running = c;
    int r = call(c, arg);
    w.running = outer;
    // After end_program was asked for, the screen is kept as the handler left it and no directory
    // or help topic is changed.
    if (w.ended) {
        whole.keep();
        return hr_none;
    }
    const startup_state& su = startup();
    // Each handler ends back in the start directory, falling back to start_directory() when none
    // was recorded at start-up.
    change_dir(su.start_dir.empty() ? start_directory().c_str() : su.start_dir.c_str());
    // The help topic returns to "main" even when the entry named none.
    ui().input.help_topic = "main";
    // What a re-read or a new start draws again needs no restoring.
    if (r == hr_reread || r == hr_restart) whole.keep();
    else whole.restore();
    return r;
}

int dispatch_command(int key) {
    const command_entry* c = find_command(key);
    if (!c) return hr_none;
    // The lambda adapts a plain table handler to run_command's call form and ignores the argument.
    return run_command(c, [](const command_entry* e, const void*) { return e->handler(); }, nullptr);
}

int exit_program() {
    // While a macro is being recorded, the exit keys do nothing.
    if (macro_state() == 1) return hr_none;
    archive_window_state& w = archive_window();
    // Only Ctrl-X marks the exit as leaving the user in the extract directory, and the mark is set
    // before end_program runs.
    if (w.last_key == key_ctrl_x) startup().exit_to_extract = true;
    // The exit code is 0. hr_none is returned only when end_program comes back.
    end_program(0);
    return hr_none;
}

}  // namespace velm
