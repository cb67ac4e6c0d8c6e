// Host programs for the DOS front ends: fork and execve with argument words.
#include "platform/host_exec.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host_entry.h"

extern char** environ;

namespace velm {

namespace {

bool is_executable_file(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111);
}

bool same_dir(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// What the interruption handler reads: fixed storage, written before the
// count that makes it visible, so the handler never sees half a path.
constexpr int cleanup_slots = 16;
constexpr std::size_t cleanup_path_max = 4096;
char g_cleanup[cleanup_slots][cleanup_path_max];
volatile sig_atomic_t g_cleanup_used = 0;
volatile pid_t g_child = 0;
volatile sig_atomic_t g_guarded = 0;

// Removes a file or a whole folder with system calls only (the handler may
// not allocate). Links are removed, never followed.
void remove_tree_raw(int at, const char* name, int depth) {
    if (::unlinkat(at, name, 0) == 0 || depth > 64) return;
    int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) char buf[4096];
    // Passes over the folder until one finds nothing more to remove.
    for (bool again = true; again;) {
        again = false;
        ::lseek(fd, 0, SEEK_SET);
        for (;;) {
            long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0) break;
            for (long off = 0; off < n;) {
                auto* d = reinterpret_cast<struct dirent64*>(buf + off);
                off += d->d_reclen;
                const char* e = d->d_name;
                if (e[0] == '.' && (e[1] == 0 || (e[1] == '.' && e[2] == 0))) continue;
                remove_tree_raw(fd, e, depth + 1);
                struct stat st {};
                if (::fstatat(fd, e, &st, AT_SYMLINK_NOFOLLOW) != 0) again = true;
            }
        }
    }
    ::close(fd);
    ::unlinkat(at, name, AT_REMOVEDIR);
}

void on_interrupt(int sig) {
    pid_t child = g_child;
    if (child > 0) {
        ::kill(child, SIGTERM);
        // A tool that ignores the request is ended after two seconds.
        int status = 0;
        for (int i = 0; i < 200 && ::waitpid(child, &status, WNOHANG) == 0; ++i) {
            timespec t{0, 10 * 1000 * 1000};
            ::nanosleep(&t, nullptr);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    for (int i = 0; i < g_cleanup_used; ++i)
        if (g_cleanup[i][0]) remove_tree_raw(AT_FDCWD, g_cleanup[i], 0);
    // Ended by the signal itself, as without the handler: it is blocked
    // while the handler runs, so it is let through first.
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

int redirect(const std::string& path, int flags, int target) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    int rc = ::dup2(fd, target);
    ::close(fd);
    return rc < 0 ? -1 : 0;
}

}  // namespace

int host_run(const std::vector<std::string>& argv, const host_run_options& opt) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipefd[2] = {-1, -1};
    if (opt.capture && ::pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        if (opt.capture) {
            ::close(pipefd[0]);
            ::close(pipefd[1]);
        }
        return -1;
    }
    if (pid == 0) {
        // Ended with its starter, however the starter ends; the check after
        // it closes the gap where the starter died before the call.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        bool ok = true;
        if (!opt.cwd.empty() && ::chdir(opt.cwd.c_str()) != 0) ok = false;
        if (ok && opt.stdin_closed) ok = redirect("/dev/null", O_RDONLY, 0) == 0;
        if (ok && !opt.stdin_file.empty()) ok = redirect(opt.stdin_file, O_RDONLY, 0) == 0;
        if (ok && opt.capture) ok = ::dup2(pipefd[1], 1) >= 0;
        if (ok && opt.stdout_null) ok = redirect("/dev/null", O_WRONLY, 1) == 0;
        if (ok && !opt.stdout_file.empty()) ok = redirect(opt.stdout_file, O_WRONLY | O_CREAT | O_TRUNC, 1) == 0;
        if (ok && opt.stderr_null) ok = redirect("/dev/null", O_WRONLY, 2) == 0;
        if (ok) ::execve(args[0], args.data(), environ);
        ::_exit(127);
    }
    g_child = pid;
    if (opt.capture) {
        ::close(pipefd[1]);
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(pipefd[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            opt.capture->append(buf, static_cast<std::size_t>(n));
        }
        ::close(pipefd[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            g_child = 0;
            return -1;
        }
    }
    g_child = 0;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void host_exec_replace(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    if (argv.empty()) return;
    for (const auto& e : env) {
        auto eq = e.find('=');
        if (eq == std::string::npos) ::unsetenv(e.c_str());
        else ::setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execve(args[0], args.data(), environ);
}

std::string host_find_program(const std::string& name, const std::string& skip_dir) {
    if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : std::string();
    // The host's own folders come last: a DOS PATH that maps no drive to
    // them still leaves the host's tools in reach.
    const char* path = std::getenv("PATH");
    std::string p = path && *path ? std::string(path) + ":" : std::string();
    p += "/usr/local/bin:/usr/bin:/bin";
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t j = p.find(':', i);
        if (j == std::string::npos) j = p.size();
        std::string dir = p.substr(i, j - i);
        i = j + 1;
        // An empty or relative entry means the current folder, which holds
        // the user's files and archives: a tool is never taken from there.
        if (dir.empty() || dir[0] != '/') continue;
        if (same_dir(dir, skip_dir)) continue;
        std::string cand = dir + "/" + name;
        if (is_executable_file(cand)) return cand;
    }
    return {};
}

std::string host_self_dir() {
    std::string s = host_self_path();
    if (s.empty()) return {};
    auto cut = s.find_last_of('/');
    return cut == std::string::npos ? std::string() : s.substr(0, cut ? cut : 1);
}

int host_read_answer() {
    termios saved;
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios raw = saved;
        raw.c_lflag &= ~(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        unsigned char c = 0;
        ssize_t n;
        do n = ::read(STDIN_FILENO, &c, 1);
        while (n < 0 && errno == EINTR);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        return n == 1 ? c : -1;
    }
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (line.empty() && c == EOF) return -1;
    return line.empty() ? '\n' : static_cast<unsigned char>(line[0]);
}

void host_guard_interrupts() {
    if (g_guarded) return;
    g_guarded = 1;
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigfillset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

int host_register_cleanup(const std::string& path) {
    if (path.size() >= cleanup_path_max) return -1;
    for (int i = 0; i < g_cleanup_used; ++i)
        if (!g_cleanup[i][0]) {
            std::memcpy(g_cleanup[i], path.c_str(), path.size() + 1);
            return i;
        }
    if (g_cleanup_used >= cleanup_slots) return -1;
    int i = g_cleanup_used;
    std::memcpy(g_cleanup[i], path.c_str(), path.size() + 1);
    g_cleanup_used = i + 1;
    return i;
}

void host_unregister_cleanup(int slot) {
    if (slot >= 0 && slot < g_cleanup_used) g_cleanup[slot][0] = 0;
}

int host_pid() { return static_cast<int>(::getpid()); }

bool host_process_alive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

int host_replace_file(const std::string& from, const std::string& to) {
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        // from now names the old file.
        return ::unlink(from.c_str()) == 0 ? 0 : errno;
    }
    // No file there yet, or a file system without the exchange.
#endif
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace velm
