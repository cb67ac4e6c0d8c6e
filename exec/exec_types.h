// The small numbers every caller of the program runner speaks: run modes,
// screen modes, swap method flags, executor return codes and the flags of
// path analysis.
#pragma once

#include <cstdint>

namespace velm {

// Run modes; the trace prints their names.
enum : int {
    run_spawn = 1,         // direct start with wait, no swapping
    run_system = 2,        // whole line to the command processor
    run_switch = 3,        // exec_program with swapping
    run_spawn_switch = 4,  // spawn, and swapped only when the spawn cannot start
};

// Screen modes.
enum : int {
    scr_window = 0,         // DOS window, closed without a pause
    scr_window_pause = 10,  // DOS window, "[PRESS ANY KEY ...]" at the end
    scr_clear = 11,         // clear the whole screen, nothing after
    scr_none = 20,          // leave the screen alone (and no "Swapping Enabled")
    scr_window_paged = 100, // DOS window that pauses at each window-full
};

// Swap method flags.
enum : std::uint16_t {
    swap_ems = 0x0001,
    swap_xms = 0x0002,
    swap_file = 0x0004,
    swap_xms_first = 0x0010,
    swap_hidden = 0x0040,
    swap_create_unique = 0x0080,
    swap_no_extend = 0x0100,
    swap_no_extend_remote = 0x0200,
    swap_keep_env = 0x4000,
};

// Executor return codes (besides the child's return word, 0000h-00FFh for a
// normal end).
enum : std::uint16_t {
    ex_no_medium = 0x0101,
    ex_code_too_low = 0x0102,
    ex_not_found = 0x0200,
    ex_bad_drive = 0x0201,
    ex_bad_path = 0x0202,
    ex_bad_name = 0x0203,
    ex_drive_range = 0x0204,
    ex_dir_too_long = 0x0205,
    ex_critical = 0x0206,
    ex_no_comspec = 0x0207,
    ex_no_memory = 0x0208,  // also: parameters longer than the DOS command tail
    ex_exec_failed = 0x0300,  // | DOS error
    ex_env_memory = 0x0400,
    ex_not_prepared = 0x0500,
    ex_chain_broken = 0x0501,
    ex_swap_write = 0x0502,
    ex_redir_syntax = 0x0600,
    ex_redir_failed = 0x0600,  // | DOS error (nn != 0)
};

// Path analysis flags; negative results -1..-8 match 0201h..0208h.
enum : int {
    pa_wild = 0x0001,
    pa_ext = 0x0002,
    pa_name = 0x0004,
    pa_dir = 0x0008,
    pa_drive = 0x0010,
    pa_exists = 0x0020,
    pa_readonly = 0x0100,  // DOS attributes shifted left 8
    pa_directory = 0x1000,
};

// find_program kinds.
enum : int {
    prog_none = 0,
    prog_program = 1,
    prog_batch = 2,
    prog_comspec = 3,
};

// The longest command tail DOS passes to a child (length byte and CR aside).
constexpr int dos_tail_max = 126;

}  // namespace velm
