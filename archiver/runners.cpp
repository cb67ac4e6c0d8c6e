// The two runners: prefix the right program, choose the run mode, run the
// command built by build_command and report a failing exit code.
#include <optional>
#include <string>

#include "archiver/archiver.h"
#include "config/config.h"
#include "exec/exec_types.h"
#include "tui/boxes.h"
#include "tui/console.h"
#include "tui/screen.h"
#include "tui/ui_state.h"

namespace velm {

namespace {

constexpr long swap_threshold = 325000;  // below this an ARJ or RAR run swaps

const char* const no_function_1 = "Function not supported";
const char* const no_function_2 = "by this compression PGM";

void show_error(archiver_state& s, const char* l1, const char* l2) {
    if (s.services.error_box) s.services.error_box(l1, l2);
}

bool has_text(const char* p) { return p != nullptr && p[0] != '\0'; }

bool memory_is_short(archiver_state& s) {
    return s.services.free_memory && s.services.free_memory() < swap_threshold;
}

// A DOS front end says why it refused a request in a line "NAME: text" (its
// program name); such a line makes even a warning code worth the box.
bool front_end_refused(const char* program) {
    std::string name(program ? program : "");
    std::size_t cut = name.find_last_of("\\:/");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    if (name.empty()) return false;
    for (char& ch : name)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    name += ": ";
    for (const std::string& line : console_kept())
        if (line.compare(0, name.size(), name) == 0) return true;
    return false;
}

// The three memory options of the PKZIP 2.04 programs, which older ones refuse.
void remove_memory_options(fixed_str<260>& cmd) {
    remove_option_text(cmd, "-+ ");
    remove_option_text(cmd, "-- ");
    remove_option_text(cmd, "-) ");
}

int run(archiver_state& s, const std::string& line, int run_mode, int screen_mode,
        const char* pause_text = nullptr) {
    if (!s.services.run_program) return -1;
    // The program was not found before the change of directory: whatever
    // the search would find now is not it. Reported as a program that
    // could not be started.
    if (line.empty() || line[0] == ' ') {
        ui().boxes.start_error = 2;  // ENOENT, for the box that names the program
        return -1;
    }
    // A run on the whole screen clears it: when it fails, VELM's screen comes
    // back before the box, which would otherwise stand on an empty screen
    // (a run that went well leaves the screen to its caller, as ever).
    std::optional<saved_area> screen;
    if (run_mode == run_switch || screen_mode == scr_clear) {
        const int rows = ui().screen.st.rows ? ui().screen.st.rows : 25;
        screen.emplace(0, 0, rows - 1, 79);
    }
    int rc = s.services.run_program(line.c_str(), run_mode, screen_mode, pause_text);
    if (screen && rc == 0) screen->keep();
    return rc;
}

// The program to start: as found before the command changed directory.
// Empty when the search found nothing then.
std::string program_to_run(const archiver_state& s, const char* configured,
                           const fixed_str<81>& resolved) {
    if (!s.programs_resolved) return configured;
    return std::string(resolved.view());
}

// Checks shared by both runners; false when nothing may run.
bool command_is_runnable(archiver_state& s) {
    if (s.command_too_long) {
        show_error(s, "Command line too long", "for the compression PGM");
        return false;
    }
    if (s.command_unsafe) {
        show_error(s, "VELM can not pass this name", "to the compression PGM");
        return false;
    }
    if (s.target_failed) {
        show_error(s, "Could not change to the", "target directory");
        return false;
    }
    return true;
}

}  // namespace

namespace {

// The extract program and its command as they may run; empty (the reason
// shown) when they may not.
std::string extract_line(archiver_state& s) {
    const archiver_record& r = s.current;
    if (!has_text(s.options.command)) {
        show_error(s, no_function_1, no_function_2);
        return {};
    }
    if (r.type_letter == 'Z' && config().unzip_ver < 204) remove_memory_options(s.command);
    if (!has_text(r.extract_program)) {
        show_error(s, "Program to process compressed", "file not found or defined.");
        return {};
    }
    if (!command_is_runnable(s)) return {};
    return program_to_run(s, r.extract_program, s.extract_resolved) + " " + s.command.c_str();
}

}  // namespace

int run_extract_program(int screen_mode) {
    option_set_guard clear_after;  // every way out leaves the next operation a clean set
    auto& s = archiver();
    auto& c = config();
    const archiver_record& r = s.current;
    fixed_str<260>& cmd = s.command;

    if (cmd.size() >= 2 && cmd[1] == '!') cmd[0] = cmd[1] = ' ';

    if (r.type_letter == 'W') {
        int rc = 1;
        if (cmd.empty()) {
            // The replacement character was not given: nothing to run.
        } else if (!has_text(r.extract_program)) {
            show_error(s, "Program to process compressed", "file not found or defined.");
        } else if (command_is_runnable(s)) {
            std::string line =
                program_to_run(s, r.extract_program, s.extract_resolved) + " " + cmd.c_str();
            rc = run(s, line, run_spawn, screen_mode);
            if (rc != 0 && s.services.program_error_box)
                s.services.program_error_box(rc, r.extract_program);
        }
        return rc;
    }

    std::string line = extract_line(s);
    if (line.empty()) return 1;

    const char t = r.type_letter;
    bool swap = (t == 'Z' && s.info_zip) || (t == 'R' && memory_is_short(s)) || t == 'U' ||
                t == 'H' || t == 'S' || c.swap_zip != 0;
    int run_mode = swap ? run_switch : run_spawn;
    // A swapped run has no DOS window to pause in.
    const char* pause = screen_mode == 10 && run_mode == run_switch
                            ? "Pausing to view results - Press any key to continue"
                            : nullptr;
    int rc = run(s, line, run_mode, swap ? 11 : screen_mode, pause);

    if (rc != 0) {
        if (t == 'Z' && c.zip_ver > 192 && rc == 1 && !front_end_refused(r.extract_program)) {
            // PKUNZIP's warning code: returned, not shown (unless the front
            // end said it refused something).
        } else if (t == 'L' && rc == 1) {
            rc = 0;  // LHA's 1 is a warning
        } else if (s.services.program_error_box) {
            s.services.program_error_box(rc, r.extract_program);
        }
    }
    return rc;
}

std::string extract_command_line() {
    option_set_guard clear_after;
    auto& s = archiver();
    fixed_str<260>& cmd = s.command;
    if (cmd.size() >= 2 && cmd[1] == '!') cmd[0] = cmd[1] = ' ';
    return extract_line(s);
}

int run_compress_program(int screen_mode) {
    option_set_guard clear_after;  // every way out leaves the next operation a clean set
    auto& s = archiver();
    auto& c = config();
    const archiver_record& r = s.current;
    fixed_str<260>& cmd = s.command;

    int sfx = s.services.sfx_index ? s.services.sfx_index() : 0;
    char letter = s.services.detection_letter ? s.services.detection_letter() : 0;
    if (sfx != 0 && letter != 'z' && letter != 'r') {
        show_error(s, no_function_1, "for this type SFX file");
        return 1;
    }
    if (!has_text(s.options.command)) {
        show_error(s, no_function_1, no_function_2);
        return 1;
    }
    if (r.type_letter == 'Z' && c.zip_ver < 204) {
        remove_memory_options(cmd);
        std::string v(cmd.view());
        auto m = v.find("-m- ");
        if (m != std::string::npos) {
            v.replace(m, 4, "-m ");
            cmd.assign(v);
        }
    }
    // Without a program the line would start with a blank and the command
    // itself would be taken for the program.
    if (!has_text(r.compress_program)) {
        show_error(s, "Program to process compressed", "file not found or defined.");
        return 1;
    }
    if (!command_is_runnable(s)) return 1;
    std::string line =
        program_to_run(s, r.compress_program, s.compress_resolved) + " " + cmd.c_str();

    const char t = r.type_letter;
    bool swap = (t == 'Z' && s.info_zip) || (t == 'R' && memory_is_short(s)) || t == 'U' ||
                t == 'H' || t == 'S' || t == 'Q' || c.swap_zip != 0;
    int run_mode = swap ? run_switch : run_spawn;
    int run_screen = swap ? 11 : screen_mode;
    if (screen_mode == 9) {
        // Listing into a pager.
        run_mode = (t == 'Z' && s.info_zip) ? run_switch : run_system;
        run_screen = 20;
    }
    int rc = run(s, line, run_mode, run_screen);
    if (rc != 0 && !(t == 'L' && rc == 1) && s.services.program_error_box)
        s.services.program_error_box(rc, r.compress_program);
    return rc;
}

}  // namespace velm
