#include "exec/run_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/paths.h"
#include "exec/ems_xms.h"
#include "exec/exec_program.h"
#include "exec/exec_state.h"
#include "exec/exec_types.h"
#include "exec/pc_port.h"
#include "exec/program_search.h"
#include "platform/end_signals.h"
#include "platform/terminal.h"
#include "tui/boxes.h"
#include "tui/console.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/mouse_zones.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

namespace {

constexpr std::size_t work_buffer = 260;

const char* mode_name(int mode) {
    switch (mode) {
    case run_system: return "SYSTEM";
    case run_spawn: return "SPAWN";
    case run_spawn_switch: return "SPAWN-SWITCH";
    default: return "SWITCH";
    }
}

bool uses_window(int screen) { return screen != scr_clear && screen != scr_none; }

// A start that failed leaves the runtime's error number, as errno is left
// on DOS, for the error box that names the program ("No such file or
// directory"); -1 is the start's result.
int start_failed(int error_number) {
    ui().boxes.start_error = error_number;
    return -1;
}

// The runtime's error number for a DOS error that EXEC gave.
int errno_of_exec_error(int dos_error) {
    switch (dos_error) {
    case 2: case 3: return 2;  // ENOENT
    case 5: return 13;         // EACCES
    case 8: return 12;         // ENOMEM
    case 11: return 8;         // ENOEXEC
    default: return 22;        // EINVAL
    }
}

// The runtime's spawn: current directory and PATH, .COM and .EXE; the
// parameter string is the single argument. -1 when it cannot start.
int spawn_wait(const std::string& prog, const std::string& params) {
    fixed_str<81> name(prog);
    if (params.size() > dos_tail_max) return start_failed(7);  // E2BIG
    int kind = find_program(&name);
    if (kind != prog_program) return start_failed(2);
    int rc = port().exec(name.c_str(), params.c_str(), nullptr, exec().console);
    return rc < 0 ? start_failed(errno_of_exec_error(-rc)) : (rc & 0xFF);
}

// The runtime's command-processor call.
int system_call(const std::string& line) {
    find_command_processor();
    exec_state& st = exec();
    if (st.comspec.empty()) return start_failed(2);
    std::string tail = std::string(st.comspec_args.view()) + "/c " + line;
    if (tail.size() > dos_tail_max) return start_failed(7);
    int rc = port().exec(st.comspec.c_str(), tail.c_str(), nullptr, st.console);
    return rc < 0 ? start_failed(errno_of_exec_error(-rc)) : (rc & 0xFF);
}

void trace_wait() { bios_key(); }

// A full-screen run's standard error goes to the same ring as a DOS window's
// text, without drawing anything.
void want_errors(child_console& con, bool on) {
    if (on) con.errors = [](const char* data, std::size_t len) { console_keep_text(data, len); };
    else con.errors = nullptr;
}

// Asks the full-screen run on this console for the plain-terminal pause.
void want_pause(child_console& con, bool on) {
    con.pause_text = on ? exec().pause_text.c_str() : nullptr;
    con.paused = on ? &exec().paused : nullptr;
}


}  // namespace

int dos_window_bottom() { return ui().screen.st.rows <= 25 ? 23 : ui().screen.st.rows - 4; }

void exec_print(const std::string& text) {
    // Standard output in text mode: a line end is CR LF on DOS.
    std::string dos;
    for (char c : text) {
        if (c == '\n') dos.push_back('\r');
        dos.push_back(c);
    }
    if (exec().console.output) {
        exec().console.output(dos.data(), dos.size());
        return;
    }
    port().console_out(dos.c_str());
}

void open_dos_window(int top, int left, int bottom, int right, int screen_mode) {
    exec_state& st = exec();
    open_window(top, left, bottom, right, st.dos_attr, st.dos_attr, style_frame, "DOS WINDOW",
                "DOS WINDOW");
    ui().console.top = top + 1;
    ui().console.left = left + 1;
    ui().console.bottom = bottom - 1;
    ui().console.right = right - 1;
    ui().console.attr = st.dos_attr;
    ui().console.row = ui().console.top;
    ui().console.col = ui().console.left;
    cursor_put(ui().console.row, ui().console.col);
    ui().console.line_count = 0;
    console_set_paging(screen_mode == scr_window_paged ? bottom - top - 1 : 0);
    // The child's console output and our own prints land in the window.
    st.console.output = [](const char* data, std::size_t len) { console_write(data, len); };
    // Keys typed meanwhile go to the child (archivers ask questions).
    st.console.input = [](char* buf, std::size_t cap) {
        std::size_t n = 0;
        while (n < cap && key_waiting()) {
            int ch = bios_key() & 0xFF;
            if (ch) buf[n++] = static_cast<char>(ch);
        }
        // Without a terminal nobody types more: the child reads end of file
        // rather than waiting for ever.
        if (n == 0 && !terminal_interactive()) return -1;
        return static_cast<int>(n);
    };
    st.console.rows = bottom - top - 1;
    st.console.cols = right - left - 1;
}

void close_dos_window(int left, int bottom, int right, int screen_mode) {
    (void)left;
    (void)right;
    exec().console = child_console{};
    std::string trace;
    bool traced = port().getenv("TRACE", &trace) && trace == "1";
    if (traced || screen_mode != scr_window) {
        put_repeat(bottom, 1, 0x70, 0xCD, 78);
        put_text(bottom, 1, 0x70, "[PRESS ANY KEY TO RETURN TO VELM]");
        get_key(ui().input_rec, 0);
    }
}

void report_swap_failure(int code, const char* program) {
    char line[64];
    std::snprintf(line, sizeof line, "\nUnable to page out VELM reason code = %d\n", code);
    exec_print(line);
    exec_print("Attempting to execute the following program:\n" + std::string(program ? program : "") +
               "\n");
    exec_print("Please make a note of this error and contact the author\n");
    get_key(ui().input_rec, 0);
}

void ems_error_exit(int status) {
    char line[32];
    std::snprintf(line, sizeof line, "EMS ERROR CODE = %04x", status & 0xFFFF);
    error_box("Expanded memory error has occurred.", line);
    if (exec().exit_program) exec().exit_program(1);
    std::exit(1);
}

void run_pause_text(const char* text) { exec().pause_text = text ? text : ""; }
void run_window_note(const char* text) { exec().window_note = text ? text : ""; }
bool run_paused() { return exec().paused; }

int run_program(const char* cmd_line, int run_mode, int screen_mode, int run_flags) {
    exec_state& st = exec();
    st.paused = false;
    const bool pause_after = (run_flags & run_pause_after) != 0;
    if (st.get_break == 'Y') {
        if (st.break_off) st.break_off(); else break_hook_remove();
    }
    // The work buffer; backslash runs collapse to one.
    bool have_line = cmd_line != nullptr;
    std::string work;
    bool too_long = false;
    if (have_line) {
        work = cmd_line;
        collapse_backslashes(work);
        too_long = work.size() >= work_buffer;
    }
    mouse_pointer_off(ui().input_rec);
    // What this run writes to the DOS window is kept for its error box; an
    // earlier run's words must not be taken for this one's.
    console_keep_reset();

    bool full_screen = run_mode == run_switch || run_mode == run_spawn_switch;
    bool window = false;
    std::optional<saved_area> under;
    if (screen_mode != scr_none) {
        if (full_screen || !uses_window(screen_mode)) {
            clear_screen(st.normal_attr);
        } else {
            // The window goes again with the run: what it covered comes back
            // whole, so no frame is left under a box or a window that does
            // not redraw.
            under.emplace(0, 0, ui().screen.st.rows - 1, 79);
            open_dos_window(2, 0, dos_window_bottom(), 79, screen_mode);
            window = true;
            if (!st.window_note.empty()) exec_print(st.window_note + "\r\n");
        }
        cursor_show(cursor_underline);
    }
    st.window_note.clear();

    int drive = port().current_drive();
    std::string cwd;
    port().get_cwd(drive + 1, &cwd);
    if (cwd.size() > 78) cwd.resize(78);

    if (st.ems_data_handle >= 0) {
        int e = ems_save_map(static_cast<std::uint16_t>(st.ems_data_handle));
        if (e != 0) ems_error_exit(e);
    }

    int rc = 0;
    bool run = true;
    if (st.trace == '1' || st.trace == '2') {
        std::string where = std::string(1, static_cast<char>('A' + drive)) + ":\\" + cwd;
        exec_print("CWD=" + where + "\n");
        exec_print(have_line ? "cmd=" + work + "\n" : std::string("Null passed as cmd_line\n"));
        exec_print(std::string("EXEC type is ") + mode_name(run_mode) + "\n");
        trace_wait();
        if (st.trace == '2') run = false;
    }

    if (run && too_long) {
        rc = start_failed(7);  // E2BIG: the 259-character buffer cannot hold it, nothing runs
        run = false;
    }
    if (run && run_mode == run_system) {
        rc = system_call(work);
        run = false;
    }
    std::string prog, params;
    if (run) {
        std::size_t blank = work.find(' ');
        prog = work.substr(0, blank);
        params = blank == std::string::npos ? "" : work.substr(blank + 1);
        if (run_mode == run_spawn || run_mode == run_spawn_switch) {
            // Only a child on the real terminal (no DOS window) pauses there.
            bool plain = pause_after && !st.console.output;
            bool keep = (run_flags & run_keep_errors) && !st.console.output;
            if (plain) want_pause(st.console, true);
            if (keep) want_errors(st.console, true);
            rc = spawn_wait(prog, params);
            if (plain) want_pause(st.console, false);
            if (keep) want_errors(st.console, false);
            if (!(run_mode == run_spawn_switch && rc == -1)) run = false;
        }
    }
    if (run) {
        if (screen_mode != scr_none) exec_print("Swapping Enabled\n");
        std::vector<std::string> env = port().environment();
        child_console saved = st.console;
        st.console = child_console{};  // swapped runs get the whole screen
        want_pause(st.console, pause_after);
        want_errors(st.console, (run_flags & run_keep_errors) != 0);
        int v = exec_program(prog.c_str(), params.c_str(), st.swap_flags, 0xFFFF, &env);
        bool fallback = !(run_flags & run_no_command_processor);
        if (v == ex_not_found && fallback) {
            std::string again = "/c" + prog + " " + params;
            v = exec_program("", again.c_str(), st.swap_flags, 0xFFFF, &env);
        }
        st.console = saved;
        if (v == ex_not_found && !fallback) {
            rc = start_failed(2);  // not found: reported by the caller like a failed spawn
        } else if (v < 256) {
            rc = v;
        } else {
            report_swap_failure(v, prog.c_str());
            // A tail too long for DOS was refused: nothing ran, and the
            // caller must not take that for success.
            if (v == ex_no_memory) rc = start_failed(12);
        }
    }

    if (st.trace == '1') {
        char line[32];
        std::snprintf(line, sizeof line, "Trace=1 rc1=%d\n", rc);
        exec_print(line);
        trace_wait();
    }
    if (st.ems_data_handle >= 0) {
        auto h = static_cast<std::uint16_t>(st.ems_data_handle);
        int e = ems_restore_map(h);
        if (e == 0) e = ems_map_four(0, 1, 2, 3, h);
        if (e != 0) ems_error_exit(e);
    }
    if (st.get_break == 'Y') {
        if (st.break_on) st.break_on(); else break_hook_install();
    }
    port().set_drive(drive);
    std::string back = std::string(1, static_cast<char>('A' + drive)) + ":\\" + cwd;
    if (back.size() > 3 && back.back() == '\\') back.pop_back();
    port().chdir(back.c_str());

    if (screen_mode != scr_none) {
        if (window) close_dos_window(0, dos_window_bottom(), 79, screen_mode);
        if (under) under->restore();
        cursor_hide();
    }
    // Asked to end while the child ran: the child is ended, VELM follows.
    end_signal_check();
    return rc;
}

void shell_to_dos(int key, char dos_exit, char paging, const char* extract_dir) {
    if (dos_exit == 'N') return;
    int drive = port().current_drive();
    std::string cwd;
    port().get_cwd(drive + 1, &cwd);
    if (key == key_alt_f10 && extract_dir && *extract_dir) {
        if (extract_dir[1] == ':') port().set_drive((extract_dir[0] & ~0x20) - 'A');
        port().chdir(extract_dir);
    }
    if (paging == 'Y') {
        run_program(nullptr, run_switch, scr_clear);
    } else {
        std::string cs;
        if (!port().getenv("COMSPEC", &cs) || cs.empty()) cs = "COMMAND.COM";
        run_program(cs.c_str(), run_spawn, scr_clear);
    }
    if (key == key_alt_f10) {
        port().set_drive(drive);
        std::string back = std::string(1, static_cast<char>('A' + drive)) + ":\\" + cwd;
        port().chdir(back.c_str());
    }
    video_restore();
    cursor_hide();
}

void paging_switch_command(int which, char* setting, int menattr, int menattr2) {
    pick_item items[3] = {{0, "Paging will NOT be used"}, {0, "Paging WILL be used"},
                          {0, nullptr}};
    items[*setting == 'Y' ? 1 : 0].tag = 1;
    const char* p1 = which == 0 ? "Activate/Deactivate paging for DOS" : "Activate/Deactivate paging when";
    const char* p2 = which == 0 ? "SHELL, running programs." : "running an EXTERNAL VIEWER.";
    const char* saved_topic = ui().input.help_topic;
    ui().input.help_topic = which == 0 ? "pagd" : "pagv";
    int r = pick_list(menattr, menattr2, items, p1, p2, 5, pick_tag_one);
    ui().input.help_topic = saved_topic;
    if (r < 0) return;
    if (items[0].tag) *setting = 'N';
    else if (items[1].tag) *setting = 'Y';
}

}  // namespace velm
