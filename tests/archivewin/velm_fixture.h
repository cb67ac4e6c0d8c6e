// VELM on the headless PC with C: mapped to a temporary folder: start-up
// and the windows run for real, keys are typed into the BIOS queue and the
// screen is read back from video memory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "tests/support/test_support.h"

namespace velm::test {

// Thrown by the process ender: the program asked to end with this code.
struct program_ended {
    int code;
};

class velm_env {
public:
    velm_env();
    ~velm_env();

    const temp_dir& dir() const { return dir_; }
    std::string host(const std::string& name) const { return (dir_ / name).string(); }

    // velm.cfg in C:\ from a record (the default with velm_ver set when none given).
    void write_config(const config_record& rec);
    void write_config();
    void put_help_file();
    // COMSPEC as the program sets it at start: the command processor at
    // host_path (our COMMAND.COM), on a drive of its own.
    void use_command_processor(const std::string& host_path);

    // Runs program_startup with the arguments (argument 0 added); returns its
    // result, or the exit code when it ended the program. Standard output is
    // kept in out().
    int startup(std::vector<std::string> args);
    // Runs the whole program (start-up and the window) the same way.
    int run(std::vector<std::string> args);
    const std::string& out() const { return out_; }

    // Each step: keys typed, then a look at the screen when the program next
    // waits for a key with nothing typed. After the last step, Alt-Q ends it.
    struct step {
        std::vector<int> keys;
        std::function<void()> look;
    };
    void steps(std::vector<step> s);

private:
    int capture(const std::function<int()>& body);
    temp_dir dir_;
    std::string out_;
};

// Screen rows as text (code page 437 bytes).
std::string screen_row(int r);

// A screen's text (rows ending in line feeds, from video memory or tmux)
// with the figures that move on their own masked: the clock, the free space
// and free memory, and the archive window's position counter (shown once the
// highlight has moved). Two of them compare equal when nothing else differs.
std::string steady_screen(const std::string& text);

}  // namespace velm::test
