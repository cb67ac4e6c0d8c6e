// Process-wide state of the program runner: what start-up tells it once
// (settings taken from the configuration record and the environment) and
// what it finds and keeps itself (the command processor).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "exec/pc_port.h"
#include "exec/swap.h"
#include "base/fixed_str.h"

namespace velm {

struct exec_state {
    // Set by start-up.
    char get_break = 'N';           // 'Y': the break intercept is off during a run
    char trace = 'N';               // TRACE level: '1', '2' or 'N'
    std::uint8_t normal_attr = 0x07;  // whole-screen clear before a full-screen run
    std::uint8_t dos_attr = 0x1F;     // the DOS window
    std::uint16_t swap_flags = 0x0004;  // built from use_ems / use_xms
    int ems_data_handle = -1;        // VELM's own EMS data, -1 when none
    fixed_str<81> swap_dir;          // set_swap_directory
    // VELM's work directory: archives are extracted there, so the program
    // search never takes a program from it or from below it.
    fixed_str<81> work_dir;
    // Hooks to the parts of VELM that own them (break intercept of the
    // keyboard library); unset ones are skipped.
    std::function<void()> break_off;
    std::function<void()> break_on;
    // The end of the program after an EMS failure (exit code 1); tests catch it.
    std::function<void(int code)> exit_program;

    // Found by the runner and kept until VELM ends.
    fixed_str<81> comspec;        // command processor path, empty = none
    fixed_str<81> comspec_args;   // its leading parameters ("/E:1024 ")

    // Where the swap code sits; it must lie above the retained area. The real
    // code segment of this program is far above it.
    std::uint16_t swap_code_seg_offset = 0x1000;  // paragraphs above the prefix

    // Emulation of the child's own memory use during a swapped run: the
    // freed memory is claimed and overwritten as a loaded child would.
    bool child_uses_memory = true;

    swap_runtime swap;
    int ems_found = -1;  // EMS/XMS driver detection: -1 not asked, 0 present, 1 absent
    int xms_found = -1;
    // Where the child's console goes for the current run (the DOS window
    // installs its output here; unset: the real terminal).
    child_console console;
    // The plain-terminal pause after a full-screen run that asks for one:
    // its text, and whether the last run showed it.
    std::string pause_text;
    // Written into the DOS window of the next run before its program starts
    // (a program that waits for input without saying so); one run only.
    std::string window_note;
    bool paused = false;
};

exec_state& exec();
void exec_reset();

// Start-up calls this once; an empty string keeps the previous directory.
void set_swap_directory(const char* dir);

// Builds VELM's swap method flags from the configuration switches.
std::uint16_t swap_flags_from_config(char use_ems, char use_xms);

}  // namespace velm
