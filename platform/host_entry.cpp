/*
 * Host-side helpers for POSIX: they tell whether standard input and output are terminals, read
 * bytes or single keys, turn host paths in command-line arguments into DOS form, find the running
 * executable, sleep, and give local time as fields. Path conversion goes through host_to_dos.
 * Every time value passes through fields(), and host_now() keeps a per-thread cache of the last
 * second.
 */
#include "platform/host_entry.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/dos.h"

namespace velm {

bool host_stdin_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }
bool host_stdout_is_terminal() { return ::isatty(STDOUT_FILENO) != 0; }

// Retries a read that a signal interrupted. Returns the byte as 0..255, or -1 at end of input or
// on error.
int host_read_stdin_byte() {
    unsigned char c = 0;
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? c : -1;
}

// Turns off canonical mode and echo for one byte, so a key arrives without Enter, then restores
// the saved settings. A stdin that is not a terminal falls back to a plain byte read.
int host_read_terminal_key() {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return host_read_stdin_byte();
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    int c = host_read_stdin_byte();
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return c;
}

namespace {

// A path that exists is converted whole. Otherwise its parent directory is converted and the last
// component is appended upper-cased, so a file not yet created still gets a DOS path. An argument
// with only a leading slash is returned as is.
std::string path_dos_form(const std::string& arg) {
    std::string dos;
    if (host_path_exists(arg)) return host_to_dos(arg, &dos) == 0 ? dos : arg;
    if (!arg.empty() && arg[0] == '/' && arg.find('/', 1) == std::string::npos) return arg;
    std::size_t slash = arg.rfind('/');
    if (slash == std::string::npos) return arg;
    std::string dir = arg.substr(0, slash == 0 ? 1 : slash);
    if (host_to_dos(dir, &dos) != 0) return arg;
    if (dos.back() != '\\') dos += '\\';
    for (char c : arg.substr(slash + 1)) dos += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return dos;
}

}  // namespace

// The prefixes "/PLAY=", "/C" and "/E" match in any case, only when the argument is not an
// existing host path and a slash follows the prefix. The prefix is kept as typed, so "/c/tmp/x"
// gives "/c" plus the converted "/tmp/x".
std::string host_argument_dos_form(const std::string& arg) {
    if (!host_path_exists(arg)) {
        for (const char* opt : {"/PLAY=", "/C", "/E"}) {
            std::size_t n = std::strlen(opt);
            if (arg.size() <= n || arg.find('/', n) == std::string::npos) continue;
            bool same = true;
            for (std::size_t i = 0; i < n; ++i)
                same = same && std::toupper(static_cast<unsigned char>(arg[i])) == opt[i];
            if (same) return arg.substr(0, n) + path_dos_form(arg.substr(n));
        }
    }
    return path_dos_form(arg);
}

std::string host_self_path() {
    char self[4096];
    // One byte is held back, since readlink adds no terminator. A failed readlink gives an empty
    // string.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
}

bool host_path_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

namespace {

// Converts tm's offsets to calendar values: tm_year counts from 1900 and tm_mon from 0.
host_local_time fields(std::time_t t, int hundredths) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    host_local_time out;
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.hundredths = hundredths;
    return out;
}

}  // namespace

void host_sleep_ms(int ms) {
    if (ms <= 0) return;
    // For example, 1500 ms splits into 1 s and 500000000 ns.
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    ::nanosleep(&t, nullptr);  // a signal cuts it short; callers look at the clock again
}

host_local_time host_now() {
    // A program waiting for a key reads the clock at every poll: the local
    // time is worked out once per second and only the hundredths change.
    struct last_second {
        std::time_t t = -1;
        host_local_time fields;
    };
    thread_local last_second last;
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    if (t != last.t) {
        last.fields = fields(t, 0);
        last.t = t;
    }
    host_local_time out = last.fields;
    // For example, 987 ms past the second gives 98 hundredths.
    out.hundredths = static_cast<int>(ms / 10);
    return out;
}

host_local_time host_local_from_unix(std::int64_t seconds) { return fields(static_cast<std::time_t>(seconds), 0); }

}  // namespace velm
