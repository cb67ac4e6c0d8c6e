// The front end every part of VELM calls to run an external program, the
// DOS window the child's output is shown in, the temporary exit to DOS and
// the two paging switches.
#pragma once

#include <string>

namespace velm {

// Command line: program, a blank, its parameters (at most 259 characters).
// Returns the child's exit code (0-255), -1 when it could not be started, 0
// in trace level "2", or the previous value after a reported swap failure.
int run_program(const char* cmd_line, int run_mode, int screen_mode, int run_flags = 0);
// run_flags: a program that the search cannot find is not handed to the
// command processor (archiver lines carry names from archives, and "|" or
// "<" there would start other programs); the run gives -1 instead.
constexpr int run_no_command_processor = 1;
// A full-screen run ends with a pause on the plain terminal (the text given to
// run_pause_text) before VELM's screen comes back; run_paused() tells whether it
// happened, else the caller pauses on VELM's screen.
constexpr int run_pause_after = 2;
void run_pause_text(const char* text);
// A line shown in the DOS window of the next run, before its program starts.
void run_window_note(const char* text);
// A full-screen run keeps what the program writes to standard error, as a
// DOS-window run keeps its window's text, for the error box of a failure
// (archivers; never the shell, whose standard error must stay a terminal).
constexpr int run_keep_errors = 4;
bool run_paused();

void open_dos_window(int top, int left, int bottom, int right, int screen_mode);
void close_dos_window(int left, int bottom, int right, int screen_mode);
// Last row of the list area, the DOS window's bottom row.
int dos_window_bottom();

// Prints to DOS standard output (the DOS window while one is open).
void exec_print(const std::string& text);

void report_swap_failure(int code, const char* program);
// Error box with the failing EMS status, then the end of the program (exit 1).
void ems_error_exit(int status);

// F10 / Alt-F10 (key_f10, key_alt_f10): the command processor, swapped when paging is on.
// dos_exit and paging are the configuration switches; extract_dir the
// current extract directory ("" when none).
void shell_to_dos(int key, char dos_exit, char paging, const char* extract_dir);

// The two paging switch commands: which 0 for DOS and EDIT ("pagd"), 1 for
// the external viewer ("pagv"). setting is the record's 'Y'/'N' field.
void paging_switch_command(int which, char* setting, int menattr, int menattr2);

}  // namespace velm
