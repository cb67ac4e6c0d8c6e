// The archiver's services wired to the modules that provide them.
#include "archiver/services.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/archiver.h"
#include "catalogue/catalogue.h"
#include "exec/program_search.h"
#include "exec/run_program.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "config/config.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "base/format.h"
#include "tui/keys.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

namespace {

// Makes a DOS path ("D:\OUT\" or "D:\OUT") the current drive and directory.
int change_to(const char* path) {
    std::string dir(path);
    if (dir.size() >= 2 && dir[1] == ':') {
        char letter = dir[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') return 15;  // invalid drive
        int drive = letter - 'A';
        if (!dos_drive_mapped(drive)) return 15;
        dos_set_current_drive(drive);
    }
    // DOS refuses a final backslash except on a root.
    if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
    if (dir.size() == 2 && dir[1] == ':') return 0;
    return dos_change_dir(dir);
}

int show_program_error(int code, const char* program) {
    // The box leaves LHA's warning code alone; it needs the type at hand.
    ui().boxes.archive_type = archiver().current.type_letter;
    return program_error_box(code, program, exit_code_meaning(program, code));
}

int show_pick_list(int normal, int highlight, archiver_pick_item* items, int count,
                   const char* prompt1, const char* prompt2, int column, int tag_mode) {
    std::vector<pick_item> list(static_cast<std::size_t>(count) + 1, pick_item{0, nullptr});
    for (int i = 0; i < count; ++i)
        list[static_cast<std::size_t>(i)] = {static_cast<std::int16_t>(items[i].tagged ? 1 : 0),
                                             items[i].text};
    int r = pick_list(normal, highlight, list.data(), prompt1, prompt2, column, tag_mode);
    for (int i = 0; i < count; ++i) items[i].tagged = list[static_cast<std::size_t>(i)].tag != 0;
    return r;
}

// The box of the Windows expander's replacement character.
constexpr int repl_top = 10, repl_left = 10, repl_bottom = 12, repl_right = 69;

char ask_replacement() {
    const int attr = config().hattr2;
    saved_area saved(repl_top, repl_left, repl_bottom, repl_right);
    open_window(repl_top, repl_left, repl_bottom, repl_right, attr, attr, 0,
                "ENTER REPLACEMENT CHARACTER FOR _ IN FILENAME", nullptr);
    char answer[2] = {0, 0};
    int key = edit_line(repl_top + 1, repl_left + 2, 0, "REPLACEMENT CHAR:", answer, 1, attr);
    saved.restore();
    return key == key_esc ? 0 : answer[0];
}

// The program search of the runner: current directory, then the DOS PATH.
std::string search_program(const char* name) {
    fixed_str<81> found(name);
    return find_program(&found) == 1 ? std::string(found.view()) : std::string();
}

// The archiver's output is on the plain terminal while it runs: the pause
// waits there, so the user reads it before VELM's screen comes back.
int run_and_pause(const char* line, int mode, int screen, const char* pause_text) {
    int flags = run_no_command_processor | run_keep_errors;
    if (pause_text) {
        run_pause_text(pause_text);
        flags |= run_pause_after;
    }
    int rc = run_program(line, mode, screen, flags);
    if (pause_text && !run_paused()) {
        print_dos("%s", pause_text);
        get_key(ui().input_rec, 0);
    }
    return rc;
}

std::string resolve(const char* name) {
    fixed_str<81> found(name);
    int kind = find_program(&found);
    return kind == 1 || kind == 2 ? std::string(found.view()) : std::string();
}

}  // namespace

archiver_services default_archiver_services() {
    archiver_services s;
    s.error_box = [](const char* a, const char* b) { error_box(a, b); };
    s.program_error_box = show_program_error;
    s.pick_list = show_pick_list;
    s.ask_replacement_char = ask_replacement;
    s.run_program = run_and_pause;
    s.find_on_path = search_program;
    s.resolve_program = resolve;
    s.change_directory = change_to;
    s.free_memory = []() { return static_cast<long>(mem_largest_free()) * 16; };
    s.cpu_386 = []() { return machine_cpu() >= 386; };
    s.sfx_index = []() { return catalogue().sfx_index; };
    s.detection_letter = []() { return catalogue().type; };
    return s;
}

}  // namespace velm
