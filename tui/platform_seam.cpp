// Interim: until the emulated PC's DOS and BIOS services are in the tree,
// these work directly on the host, with the path given taken as a host path
// and the USA date order. Each body becomes a forward to the PC's service.
#include "tui/platform_seam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace velm::platform_seam {

namespace {
// C: is the host root, as the emulated PC maps it by default.
std::string host(const char* path) {
    // A null path becomes empty, and a leading drive prefix is dropped before backslashes turn
    // into slashes. Example: "C:\DOC\A.TXT" gives "/DOC/A.TXT".
    std::string p(path ? path : "");
    if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// Turns a host errno into the DOS-style error number that every function here returns. Any errno
// not listed gives 31.
int dos_error_of(int err) {
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST: return 5;
    case EMFILE: return 4;
    case ENOSPC: return 39;
    default: return 31;
    }
}
}  // namespace

// On success the host file descriptor itself becomes the handle. On failure *handle is left
// untouched.
int open_read(const char* path, int* handle) {
    int fd = ::open(host(path).c_str(), O_RDONLY);
    if (fd < 0) return dos_error_of(errno);
    *handle = fd;
    return 0;
}

int create(const char* path, int* handle) {
    // An existing file is truncated to zero length, and a new one gets mode 0644.
    int fd = ::open(host(path).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return dos_error_of(errno);
    *handle = fd;
    return 0;
}

int read(int handle, void* buf, std::size_t count, std::size_t* got) {
    ssize_t n = ::read(handle, buf, count);
    // *got is set only on success. Zero bytes read means end of file.
    if (n < 0) return dos_error_of(errno);
    *got = static_cast<std::size_t>(n);
    return 0;
}

int write(int handle, const void* buf, std::size_t count, std::size_t* written) {
    ssize_t n = ::write(handle, buf, count);
    if (n < 0) return dos_error_of(errno);
    *written = static_cast<std::size_t>(n);
    return 0;
}

int file_size(int handle, std::uint32_t* size) {
    off_t end = ::lseek(handle, 0, SEEK_END);
    // Seeking back to the start means the file position is always 0 afterwards. Either seek
    // failing gives 25, and sizes above 32 bits are truncated.
    if (end < 0 || ::lseek(handle, 0, SEEK_SET) < 0) return 25;
    *size = static_cast<std::uint32_t>(end);
    return 0;
}

int close(int handle) { return ::close(handle) == 0 ? 0 : dos_error_of(errno); }

int remove(const char* path) { return ::unlink(host(path).c_str()) == 0 ? 0 : dos_error_of(errno); }

int rename(const char* from, const char* to) {
    struct stat st;
    // An existing target is refused with 5 before the host rename, which would otherwise replace
    // it.
    if (::stat(host(to).c_str(), &st) == 0) return 5;
    return ::rename(host(from).c_str(), host(to).c_str()) == 0 ? 0 : dos_error_of(errno);
}

int find_entry(const char* path, std::uint8_t search_attr, std::uint8_t* found_attr) {
    struct stat st;
    if (::stat(host(path).c_str(), &st) != 0) return 2;
    // Directories report 0x10 and every other entry reports 0x20. A directory is refused with 18
    // unless search_attr includes 0x10, and found_attr may be null.
    std::uint8_t attr = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
    if ((attr & 0x10) && !(search_attr & 0x10)) return 18;
    if (found_attr) *found_attr = attr;
    return 0;
}

// Every chdir failure reports 3, whatever the errno.
int change_dir(const char* path) { return ::chdir(host(path).c_str()) == 0 ? 0 : 3; }

// The drive number is fixed, and set_current_drive ignores its argument.
int current_drive() { return 2; }

void set_current_drive(int) {}

int current_dir(int, char* out, std::size_t size) {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return 15;
    std::string p(cwd[0] == '/' ? cwd + 1 : cwd);
    for (char& c : p)
        if (c == '/') c = '\\';
    std::snprintf(out, size, "%s", p.c_str());
    return 0;
}

const char* get_env(const char* name) { return std::getenv(name); }

int country_date_order() { return 0; }

void clock_now(int* hours, int* minutes, int* seconds, int* hundredths) {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Hundredths come from the millisecond part of the same instant, so 987 ms gives 98.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    *hours = tm.tm_hour;
    *minutes = tm.tm_min;
    *seconds = tm.tm_sec;
    *hundredths = static_cast<int>(ms / 10);
}

void date_now(int* year, int* month, int* day) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    *year = tm.tm_year + 1900;
    *month = tm.tm_mon + 1;
    *day = tm.tm_mday;
}

void flush_bios_keys() {}

void bios_teletype(char c) { std::fputc(static_cast<unsigned char>(c), stdout); }

void dos_char_out(char c) { std::fputc(static_cast<unsigned char>(c), stdout); }

}  // namespace velm::platform_seam
