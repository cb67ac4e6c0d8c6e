#include "app/wiring.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "archiver/archiver.h"
#include "archiver/convert.h"
#include "archiver/operations.h"
#include "archiver/services.h"
#include "archiver/virus.h"
#include "archivewin/archive_window.h"
#include "archivewin/commands.h"
#include "base/paths.h"
#include "base/timetext.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/ini.h"
#include "config/startup_state.h"
#include "exec/ems_xms.h"
#include "exec/exec_state.h"
#include "exec/pc_port.h"
#include "exec/uc2_run.h"
#include "filemgr/dir_window.h"
#include "filemgr/file_ops.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "tools/formatter.h"
#include "tools/help_viewer.h"
#include "tools/text_search.h"
#include "tools/uuencode.h"
#include "tui/boxes.h"
#include "tui/keys.h"
#include "tui/ui_state.h"
#include "viewer/external_tools.h"
#include "viewer/printing.h"
#include "viewer/viewer.h"

namespace velm {

namespace {

// F3 in the program error box: the failed run's kept output in the internal
// viewer, through a file in the work directory that goes when it closes.
void show_kept_output(const std::vector<std::string>& lines, long dropped) {
    std::string path(startup().work_dir.view());
    path_add_slash(path);
    path += "$OUTPUT.$";
    std::string text;
    if (dropped > 0) text += "(" + std::to_string(dropped) + " earlier lines were not kept)\r\n";
    for (const std::string& l : lines) text += l + "\r\n";
    int h = -1;
    if (dos_create(path, 0, &h) != 0) {
        error_box("Can not write the program's output to", path.c_str());
        return;
    }
    std::size_t wrote = 0;
    dos_write(h, text.data(), text.size(), &wrote);
    dos_close(h);
    // The viewer's own keys only: the window's hot keys must not act behind it.
    input_record saved = ui().input_rec;
    input_record& rec = ui().input_rec;
    rec.ctrl_keys = rec.plain_keys = rec.alt_keys = rec.shift_keys = nullptr;
    const config_record& cfg = config();
    view_file(path.c_str(), cfg.menattr & 0xFF, cfg.menattr2 & 0xFF, ui().screen.st.rows - 3, 0, 0, nullptr,
              "PROGRAM OUTPUT");
    ui().input_rec = saved;
    dos_delete(path);
}

}  // namespace

void connect_program() {
    // The program error box shows a failed run's whole output on F3.
    ui().boxes.show_output = show_kept_output;

    // The archiver: boxes, pick lists, the runner, the PATH search, machine facts.
    archiver().services = default_archiver_services();

    // The catalogue: which types are configured, the UC2 listing run, the
    // prompts of backup sets.
    catalogue_hooks& cat = catalogue().hooks;
    cat.archiver_configured = select_archiver_for_catalogue;
    cat.run_uc2 = run_uc2_listing;
    cat.prompt = [](const char* a, const char* b, const char* c) { info_box(a, b, c, 0); };

    // The archive window: the end of the program, the viewer for a file that
    // reads as no archive (shown as Enter shows a member), the nesting runs.
    archive_window_hooks& win = archive_window_hooks_ref();
    win.end_program = [](int code) { program_end(code); };
    win.show_file = [](const char* path) { show_with_viewer(path, key_enter); };
    win.extract_member = extract_member_to_work;
    win.put_back = put_back_inner_archive;
    // The directory window chooses archives for wildcard specifications and
    // is the second file window; its exit keys end the program.
    win.choose_archive = choose_archive_file;
    win.second_window = second_file_window;
    file_manager_hooks& fm = file_manager().hooks;
    fm.ask_file_pattern = prompt_archive_path;
    fm.end_program = [](int code, bool extract_dir) {
        if (extract_dir) startup().exit_to_extract = true;
        program_end(code);
    };
    fm.macro_recording = [] { return macro_state() == 1; };
    fm.macro_speed = macro_speed_command;
    // The archive operations' F9 lists are the directory window's choosers:
    // a file list, the copy target's list, the directory tree, and the window
    // for tagging files to add.
    operations_hooks& ops = operations().hooks;
    ops.pick_file = [](const char* spec, char* out, int size) { return choose_file(spec, dw_chooser, out, size); };
    ops.pick_copy_target = [](const char* spec, char* out, int size) {
        return choose_file(spec, dw_copy_target, out, size);
    };
    ops.pick_directory = [](const char* start, char* out, int size) {
        fixed_str<81> chosen;
        if (!choose_directory(start, config().gattr & 0xFF, &chosen)) return false;
        std::strncpy(out, chosen.c_str(), static_cast<std::size_t>(size - 1));
        out[size - 1] = '\0';
        return true;
    };
    ops.tag_files = tag_files_in_window;

    // The virus check of an archive opened from inside another goes no
    // deeper than its first scan.
    virus().hooks.nested_view = [] { return archive_window().depth >= 0; };

    // The text search: the open archive, and the viewer for what it found.
    text_search().archive_path = [] { return archive_window().archive_path.c_str(); };
    text_search().show_file = show_with_viewer;
    // Its results are kept with the file copy, which asks where to.
    text_search().copy_file = [](const char* path) { copy_move_file(path, 'C', nullptr, 0); };

    // UUENCODE and UUDECODE ask for their target with the OUTPUT DIR prompt;
    // Escape there leaves no target, so nothing is written.
    // An existing output file is replaced only when the user says so.
    uu().may_replace = uu_ask_replace;
    uu().ask_output_dir = [] {
        int r = output_dir();
        if (r == op_nothing) startup().extract_dir.clear();
        return r;
    };

    // Key waits: Ctrl-C answered Y ends the program; the clock and the time
    // slices run while the program waits.
    ui().input.exit_program = [](int code) { program_end(code); };
    ui().input.idle2 = clock_routine;
    ui().input_rec.idle = clock_routine;
    ui().input.time_slice = release_time_slice;
    // Keystroke macros see every key read and feed their own back.
    install_macro_hooks();

    // The runner ends the program after an EMS failure.
    exec().exit_program = [](int code) { program_end(code); };

    // velm.ev in place of velm.ini is announced in a box.
    ini_set_ev_notice(info_notice, nullptr);
}

void reset_program_state() {
    // Top down, and the machine last: some parts close files, free memory or
    // put an interrupt hook back on the machine they were given.
    startup_exit_reset();
    archive_window_reset();
    file_manager_reset();
    file_ops_engine_reset();
    help_reset();
    formatter_reset();
    uu_reset();
    text_search_reset();
    tools_reset();
    viewer_reset();
    printing_reset();
    virus_reset();
    conversion_reset();
    operations_reset();
    reset_archiver_state();
    ems_xms_reset();
    exec_reset();
    port_reset();
    catalogue_reset();
    ui_reset();
    ini_reset();
    startup_state_reset();
    config_reset();
    timetext_reset();
    platform_reset();
    dos_reset();
}

}  // namespace velm
