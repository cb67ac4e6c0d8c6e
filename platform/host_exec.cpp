// Host programs for the DOS front ends: fork and execve with argument words.
#include "platform/host_exec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    pid_t pid = ::fork();
    if (pid < 0) {
        if (opt.capture) {
            ::close(pipefd[0]);
            ::close(pipefd[1]);
        }
        return -1;
    }
    if (pid == 0) {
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
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void host_exec_replace(const std::vector<std::string>& argv) {
    if (argv.empty()) return;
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
        if (dir.empty()) dir = ".";
        i = j + 1;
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
