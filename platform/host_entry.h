// What a program's entry needs to know from the host before the emulated PC
// takes over: whether it has a terminal, where its own executable lives,
// the keys piped to it, and the host's clock in local time.
#pragma once

#include <cstdint>
#include <string>

namespace velm {

// Standard input and output each a terminal.
bool host_stdin_is_terminal();
bool host_stdout_is_terminal();

// The next byte of standard input, or -1 when it has no more to give (an
// interrupted read is retried).
int host_read_stdin_byte();

// One key typed on the terminal of standard input, taken at once and not
// shown (the terminal's line editing is off while it waits); -1 when the
// terminal has no more to give. Standard input that is no terminal gives its
// next byte.
int host_read_terminal_key();

// A command-line argument in DOS form: a host path (the file specification,
// or the path after /C, /E or /PLAY=) becomes the DOS path naming it, a
// wildcard keeping its last part; other options and DOS paths stay as given.
std::string host_argument_dos_form(const std::string& arg);

// Full host path of the running executable ("" when unknown).
std::string host_self_path();

// Whether a host path names something that exists.
bool host_path_exists(const std::string& path);

// A moment as the host's local time: year (e.g. 1994), month 1-12, day 1-31,
// hour, minute, second, hundredths.
struct host_local_time {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};
// Now, in the host's local time.
host_local_time host_now();
// Gives the processor away for about ms milliseconds.
void host_sleep_ms(int ms);
// Seconds since 1970 (UTC) in the host's local time.
host_local_time host_local_from_unix(std::int64_t seconds);

}  // namespace velm
