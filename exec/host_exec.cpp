/*
 * Starts a host executable for a DOS program and returns its DOS-style result. The program path is
 * mapped to a host file, and a .COM or .EXE name may also stand for a file without extension. The
 * command tail is split at blanks and tabs into argument words, with drive-letter paths
 * translated; these go to execve directly, with no shell, in the host directory of the current DOS
 * drive and directory. When an output callback is given and the standard streams are terminals,
 * the child's output comes back through a pipe. A second close-on-exec pipe carries the errno of a
 * failed execve, so "could not start" can be told apart from an exit code.
 */
#include "exec/host_exec.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos.h"

namespace velm {

namespace {

// True only for a regular file the process may execute; a directory fails S_ISREG even when it has
// the execute bit.
bool is_executable(const std::string& host) {
    struct stat sb;
    return ::stat(host.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

// NAME.COM / NAME.EXE also answer for a host executable without extension.
int resolve_program(const char* program, std::string* host) {
    std::string dos(program);
    if (dos_to_host(dos, host) == 0 && is_executable(*host)) return 0;
    std::size_t dot = dos.rfind('.');
    // The dot counts as an extension only after the last backslash or colon, so "C:\A.B\TOOL" is
    // not cut at "A.B".
    std::size_t sep = dos.find_last_of("\\:");
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
        std::string ext = dos.substr(dot);
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (ext == ".COM" || ext == ".EXE") {
            // Second try without the extension: "C:\BIN\TOOL.EXE" becomes "C:\BIN\TOOL".
            if (dos_to_host(dos.substr(0, dot), host) == 0 && is_executable(*host)) return 0;
        }
    }
    // A positive DOS error; host_exec negates it.
    return dos_file_not_found;
}

// A word that is a DOS path with a drive letter, alone or behind "@" or "!".
std::string translate_word(const std::string& w) {
    std::size_t lead = (!w.empty() && (w[0] == '@' || w[0] == '!')) ? 1 : 0;
    // Needs a letter and then a colon after the optional prefix: "@C:\X" qualifies, while "1:" or
    // "C" come back unchanged.
    if (w.size() < lead + 2 || w[lead + 1] != ':' || !std::isalpha(static_cast<unsigned char>(w[lead])))
        return w;
    std::string dos = w.substr(lead);
    if (dos.size() > 2 && dos.back() == '.') dos.pop_back();  // "NAME." is a name without extension
    std::string host;
    // A path that cannot be mapped passes through as typed.
    if (dos_to_host(dos, &host) != 0) return w;
    return w.substr(0, lead) + host;
}

// Only blank and tab separate words, and there is no quoting, so a run of blanks yields no empty
// word.
std::vector<std::string> split_words(const char* tail) {
    std::vector<std::string> words;
    std::string cur;
    for (const char* p = tail; *p; ++p) {
        if (*p == ' ' || *p == '\t') {
            if (!cur.empty()) words.push_back(translate_word(cur));
            cur.clear();
        } else {
            cur.push_back(*p);
        }
    }
    if (!cur.empty()) words.push_back(translate_word(cur));
    return words;
}

}  // namespace

int host_exec(const char* program, const char* tail, const std::vector<std::string>* env,
              const child_console& con) {
    std::string host;
    // e is a positive DOS error and goes back negated.
    if (int e = resolve_program(program, &host); e != 0) return -e;
    // argv[0] is the resolved host path, not the DOS name.
    std::vector<std::string> args{host};
    for (std::string& w : split_words(tail ? tail : "")) args.push_back(std::move(w));
    std::vector<std::string> envs = env ? *env : dos_environment();

    std::string cwd_dos, cwd_host;
    dos_get_current_dir(0, &cwd_dos);
    // The directory comes back without drive or leading backslash, and drive 0 is A: drive 2 with
    // "WORK" gives "C:\WORK".
    cwd_dos = std::string(1, static_cast<char>('A' + dos_get_current_drive())) + ":\\" + cwd_dos;
    // With an empty cwd_host the child keeps the parent's directory.
    if (dos_to_host(cwd_dos, &cwd_host) != 0) cwd_host.clear();

    // In the DOS window, what the child prints to the terminal is caught and
    // drawn there; output redirected to files stays where it was sent.
    bool catch_out = con.output && ::isatty(1);
    bool catch_err = con.output && ::isatty(2);
    // Standard input becomes /dev/null only when output is caught and stdin is a terminal, so the
    // child does not read the terminal.
    bool null_in = con.output && ::isatty(0);
    int out_pipe[2] = {-1, -1};
    // out_pipe stays {-1, -1} when nothing is caught; the later ">= 0" tests rely on that.
    if ((catch_out || catch_err) && ::pipe2(out_pipe, O_CLOEXEC) != 0) return -dos_too_many_open_files;
    int err_pipe[2];
    // Because of O_CLOEXEC, a successful execve closes the write end and the parent reads 0 bytes;
    // a failed one writes errno.
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return -dos_too_many_open_files;

    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(err_pipe[0]);
        ::close(err_pipe[1]);
        if (out_pipe[0] >= 0) { ::close(out_pipe[0]); ::close(out_pipe[1]); }
        // A failed fork is reported as insufficient memory.
        return -dos_insufficient_memory;
    }
    if (pid == 0) {
        if (!cwd_host.empty() && ::chdir(cwd_host.c_str()) != 0) {}
        if (catch_out) ::dup2(out_pipe[1], 1);
        // Both streams share one pipe when both are caught; the dup2 copies lack O_CLOEXEC and so
        // survive execve.
        if (catch_err) ::dup2(out_pipe[1], 2);
        if (null_in) {
            int n = ::open("/dev/null", O_RDONLY);
            if (n >= 0) ::dup2(n, 0);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(host.c_str(), argv.data(), envp.data());
        // errno is saved before write can change it.
        int e = errno;
        if (::write(err_pipe[1], &e, sizeof e) < 0) {}
        ::_exit(127);
    }
    ::close(err_pipe[1]);
    // The parent's write end is closed so that read reaches end of file once the child side
    // closes.
    if (out_pipe[1] >= 0) ::close(out_pipe[1]);
    if (out_pipe[0] >= 0) {
        char buf[4096];
        for (;;) {
            // The pipe is drained before waitpid so a child filling the pipe is not left blocked;
            // EINTR is retried.
            ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            con.output(buf, static_cast<std::size_t>(n));
        }
        ::close(out_pipe[0]);
    }
    int exec_errno = 0;
    ssize_t got = ::read(err_pipe[0], &exec_errno, sizeof exec_errno);
    ::close(err_pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // Only a failed execve sends the full errno; EACCES maps to access denied, and any other value
    // to file not found.
    if (got == static_cast<ssize_t>(sizeof exec_errno))
        return exec_errno == EACCES ? -dos_access_denied : -dos_file_not_found;
    if (WIFEXITED(status)) return WEXITSTATUS(status) & 0xFF;
    // A child ended by a signal gives 0x100 plus the signal number, e.g. SIGINT (2) gives 0x102.
    if (WIFSIGNALED(status)) return 0x100 | (WTERMSIG(status) & 0xFF);  // ended by a break
    return 0;
}

}  // namespace velm
