// Program entry and exit: the command line and environment, the
// configuration file, the setting repairs, the work directory, the screen,
// memory and tables, and the exit routine that puts the machine back.
#pragma once

namespace velm {

// 0 = go on, 1 = stop with exit code 1. Some failures end the process with
// exit code 0 themselves (through program_end), as the user chose.
int program_startup(int argc, const char* const* argv);

// The exit routine; runs once, whatever ended the process after start-up
// registered it.
void program_exit();

// Ends the process with the exit code, running program_exit when it is
// registered. Tests replace the final step so that the process survives.
[[noreturn]] void program_end(int code);
using process_ender = void (*)(int code);
void set_process_ender(process_ender ender);

// Called once when start-up takes over the screen (after that, failures are
// shown in boxes): the program's entry opens the real terminal there.
using screen_takeover = void (*)();
void set_screen_takeover(screen_takeover fn);
// Forgets what start-up kept for the exit steps, hooks included.
void startup_exit_reset();

void report_memory_shortage();
void set_lcd_colours();
bool drive_exists(char letter);
void detect_multitasker();
void release_time_slice();

// The whole program: start-up, the break intercept, the archive window.
int velm_main(int argc, const char* const* argv);

}  // namespace velm
