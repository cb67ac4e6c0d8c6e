// Host programs started with an argument vector, for the DOS front ends
// (dosbin/), which hand their work to the host's own tools. No host shell is
// ever involved: every word reaches the program as it is.
#pragma once

#include <string>
#include <vector>

namespace velm {

struct host_run_options {
    std::string cwd;          // "" = the current directory
    std::string stdin_file;   // "" = inherited
    bool stdin_closed = false;  // /dev/null, so no prompt can wait for ever
    std::string stdout_file;  // "" = inherited; written anew
    bool stdout_null = false;
    bool stderr_null = false;
    std::string* capture = nullptr;  // standard output collected here instead
};

// Runs argv[0] (a host path) with argv and waits. Returns its exit code, 128
// plus the signal number when a signal ended it, or -1 when it could not be
// started.
// The program is ended with this process (even by SIGKILL), so a host tool
// never outlives the front end that started it.
int host_run(const std::vector<std::string>& argv, const host_run_options& opt = {});

// ---- Interruption ---------------------------------------------------------
// A front end's private folders and files are registered while they exist.
// SIGTERM, SIGINT and SIGHUP then end the running host program, remove every
// registered path and end this process with the signal; host_guard_interrupts
// installs that once.
void host_guard_interrupts();
// A slot for the path (a folder is removed with all it holds); -1 when full.
int host_register_cleanup(const std::string& path);
void host_unregister_cleanup(int slot);

// This process's id, and whether a process of that id still exists.
int host_pid();
bool host_process_alive(int pid);

// Replaces this process with argv[0]; returns only when that failed. env
// changes the environment first: NAME=VALUE sets, NAME alone removes.
void host_exec_replace(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// The host program name found along the host PATH, skipping the folder
// skip_dir (a front end must not find itself under the tool's name); "" when
// there is none.
std::string host_find_program(const std::string& name, const std::string& skip_dir);

// Folder of the running executable ("" when unknown).
std::string host_self_dir();

// Puts the file from in the place of to. An existing to is exchanged with
// it in one step and then removed, so the name always holds one whole file
// and the file system is not made to write the new data out at once, as a
// rename over a file would. 0, or the errno of the failure.
int host_replace_file(const std::string& from, const std::string& to);

// One answer to a question, as DOS programs read it: from a terminal a
// single key, taken at once and not echoed; otherwise the first character of
// the next line. -1 at the end of the input.
int host_read_answer();

}  // namespace velm
