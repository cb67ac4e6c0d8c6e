// Program start (DOS EXEC, function 4B00h) over host programs.
//
// A DOS program path names a host executable (a host executable without
// extension also answers for NAME.COM and NAME.EXE in its directory). The
// command tail is split into argument words at blanks and never seen by a
// host shell; words that are DOS paths with a drive letter, alone or behind
// "@" or "!", become host paths, and a list file named that way is handed
// over as a translated copy with LF line ends. The child inherits handles
// 0-2, the DOS current directory, and the DOS environment with PATH in host
// form plus the drive map as VELM_DRIVE_x.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velm {

enum class exec_console : std::uint8_t {
    terminal,         // the real terminal, full screen
    pseudo_terminal,  // a pseudo-terminal read into a callback (the DOS window)
};

struct exec_io {
    exec_console console = exec_console::terminal;
    // Pseudo-terminal: every piece of output the program writes to it.
    void (*output)(const char* bytes, std::size_t n, void* ctx) = nullptr;
    // Pseudo-terminal: bytes typed meanwhile. Returns how many it put in buf,
    // 0 when nothing is waiting, -1 when no more input will come (the program
    // then reads end of file instead of waiting for ever).
    int (*input)(char* buf, std::size_t cap, void* ctx) = nullptr;
    // Terminal: around the run, so the screen can hand the terminal over.
    void (*leave_screen)(void* ctx) = nullptr;
    void (*enter_screen)(void* ctx) = nullptr;
    // Terminal: when set, the program's standard error comes through a pipe
    // and is handed here as well as written on to the terminal, so that what
    // a program said before it failed can still be shown afterwards.
    void (*errors)(const char* bytes, std::size_t n, void* ctx) = nullptr;
    void* ctx = nullptr;
    std::uint16_t rows = 25;  // size of the pseudo-terminal
    std::uint16_t cols = 80;
};

// DOS EXEC: runs program (a DOS path) with the command tail (the text after
// the program name, without length byte and carriage return) and waits for
// it. env: "NAME=value" strings for the child, nullptr for the DOS
// environment. Returns 0 when the program ran (its return word then comes
// from dos_get_return_code) or the DOS error EXEC gives: file not found,
// path not found, access denied, bad format, insufficient memory.
int dos_exec(std::string_view program, std::string_view tail, const std::vector<std::string>* env,
             const exec_io& io);
int dos_exec(std::string_view program, std::string_view tail);

// A program run in the background while VELM goes on (a member unpacked to
// standard output while the viewer shows what has come). Its standard output
// is the DOS handle out, its input is empty and its messages are dropped; it
// runs in a process group of its own, so that cancelling it ends the tools
// it started too. Returns 0 with *id set, or the DOS error EXEC gives.
int dos_exec_background(std::string_view program, std::string_view tail, int out, int* id);
// 1 while it runs; 0 once it ended, with its return word in *code (the id is
// then gone); -1 for an unknown id.
int dos_background_poll(int id, std::uint16_t* code);
// Ends it and what it started, and waits for them.
void dos_background_cancel(int id);
// Ends every one still running (the program's end does this too).
void dos_background_cancel_all();

// Function 4Dh: exit code in the low byte, termination kind in the high byte
// (0 normal, 1 Ctrl-C).
std::uint16_t dos_get_return_code();

// Records what handles 0-2 are now as the console (start-up does this once).
void dos_mark_console();

// Our command processor (host executable). It gets its command line as the
// words were typed, untranslated, since it reads DOS paths itself.
void dos_set_command_processor(const std::string& host_path);
std::string dos_command_processor();

// ---- Pieces, also used by our command processor ---------------------------

// Host file that a DOS program path starts.
int resolve_program(std::string_view program, std::string* host);
// The command tail's words, split at blanks and tabs.
std::vector<std::string> split_tail(std::string_view tail);
// One argument word as the host program receives it. A list file gets a
// translated copy whose host path is added to temp_files (the caller removes
// them after the run).
std::string translate_argument(std::string_view word, std::vector<std::string>* temp_files);
// The environment a child gets: PATH in host form followed by the host's own
// PATH folders it lacks (host programs run host commands), the drive map added.
std::vector<std::string> child_environment(const std::vector<std::string>& dos_env);

}  // namespace velm
