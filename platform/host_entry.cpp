#include "platform/host_entry.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace velm {

bool host_stdin_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }
bool host_stdout_is_terminal() { return ::isatty(STDOUT_FILENO) != 0; }

int host_read_stdin_byte() {
    unsigned char c = 0;
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? c : -1;
}

std::string host_self_path() {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
}

bool host_path_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

namespace {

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

host_local_time host_now() {
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return fields(std::chrono::system_clock::to_time_t(now), static_cast<int>(ms / 10));
}

host_local_time host_local_from_unix(std::int64_t seconds) { return fields(static_cast<std::time_t>(seconds), 0); }

}  // namespace velm
