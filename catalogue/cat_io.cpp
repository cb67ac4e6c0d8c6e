// Host side of the catalogue's file and memory window (see cat_io.h).
#include "catalogue/cat_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace velm {

namespace {

struct io_state {
    std::string drives[26];
    std::vector<std::uint8_t> arena;  // conventional memory seen by the catalogue
    std::size_t used = 0;
};
io_state g_io;

// Linear addresses start above the DOS low memory, so 0 never names a block.
constexpr std::uint32_t arena_base = 0x1000;
constexpr std::size_t arena_size = 640 * 1024 - arena_base;

// A DOS path with a drive letter goes through the drive map; others are host paths.
bool host_path(const char* path, std::string& out) {
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        const std::string& root = g_io.drives[std::toupper(static_cast<unsigned char>(path[0])) - 'A'];
        if (root.empty()) return false;
        out = root;
        const char* rest = path + 2;
        if (*rest != '\\' && *rest != '/') out += '/';
        for (; *rest; ++rest) out += (*rest == '\\') ? '/' : *rest;
        return true;
    }
    out = path;
    return true;
}

}  // namespace

bool byte_source::open(const char* path) {
    close();
    std::string hp;
    if (!host_path(path, hp)) return false;
    fd_ = ::open(hp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return false;
    }
    size_ = st.st_size;
    cache_len_ = 0;
    cache_pos_ = 0;
    return true;
}

void byte_source::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
    cache_len_ = 0;
}

std::size_t byte_source::read_at(std::int64_t pos, void* buf, std::size_t n) {
    if (fd_ < 0 || pos < 0 || pos >= size_ || n == 0) return 0;
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        std::int64_t p = pos + static_cast<std::int64_t>(done);
        if (p >= cache_pos_ && p < cache_pos_ + static_cast<std::int64_t>(cache_len_)) {
            std::size_t off = static_cast<std::size_t>(p - cache_pos_);
            std::size_t take = std::min(n - done, cache_len_ - off);
            std::memcpy(out + done, cache_ + off, take);
            done += take;
            continue;
        }
        if (n - done >= sizeof cache_) {  // large reads bypass the cache
            ssize_t got = pread(fd_, out + done, n - done, p);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
            continue;
        }
        ssize_t got = pread(fd_, cache_, sizeof cache_, p);
        if (got <= 0) {
            cache_len_ = 0;
            break;
        }
        cache_pos_ = p;
        cache_len_ = static_cast<std::size_t>(got);
    }
    return done;
}

bool rw_file::open(const char* path) {
    close();
    std::string hp;
    if (!host_path(path, hp)) return false;
    fd_ = ::open(hp.c_str(), O_RDWR | O_CLOEXEC);
    return fd_ >= 0;
}

void rw_file::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::size_t rw_file::read_at(std::int64_t pos, void* buf, std::size_t n) {
    std::size_t done = 0;
    while (fd_ >= 0 && pos >= 0 && done < n) {
        ssize_t got = pread(fd_, static_cast<char*>(buf) + done, n - done, pos + static_cast<std::int64_t>(done));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool rw_file::write_at(std::int64_t pos, const void* buf, std::size_t n) {
    if (fd_ < 0 || pos < 0) return false;
    return pwrite(fd_, buf, n, pos) == static_cast<ssize_t>(n);
}

bool file_facts(const char* path, std::uint16_t* date, std::uint16_t* time, std::uint32_t* size) {
    std::string hp;
    struct stat st;
    if (!host_path(path, hp) || stat(hp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::tm tm{};
    time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) year = 1980;
    if (year > 2107) year = 2107;
    *date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    *size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
    return true;
}

bool file_exists(const char* path) {
    std::string hp;
    struct stat st;
    return host_path(path, hp) && stat(hp.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool find_first(const char* pattern, char* found) {
    std::string hp;
    if (!host_path(pattern, hp)) return false;
    std::size_t slash = hp.rfind('/');
    std::string dir = slash == std::string::npos ? "." : hp.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? hp : hp.substr(slash + 1);
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    // Directory order on a host is arbitrary; the smallest name stands in
    // for the first entry of a DOS directory written in order.
    std::string best;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 12 || name[0] == '.') continue;
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (!mask_match(name, mask)) continue;
        struct stat st;
        if (stat((dir + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (best.empty() || name < best) best = name;
    }
    closedir(d);
    if (best.empty()) return false;
    std::memcpy(found, best.c_str(), best.size() + 1);
    return true;
}

bool delete_file(const char* path) {
    std::string hp;
    return host_path(path, hp) && ::unlink(hp.c_str()) == 0;
}

std::uint32_t conv_alloc(std::size_t bytes) {
    if (g_io.arena.empty()) g_io.arena.assign(arena_size, 0);
    bytes = (bytes + 15) & ~std::size_t{15};  // whole paragraphs, as DOS hands them out
    if (bytes == 0 || bytes > arena_size - g_io.used) return 0;
    std::uint32_t addr = arena_base + static_cast<std::uint32_t>(g_io.used);
    g_io.used += bytes;
    return addr;
}

std::uint8_t* conv_ptr(std::uint32_t addr) {
    if (addr < arena_base || g_io.arena.empty()) return nullptr;
    return g_io.arena.data() + (addr - arena_base);
}

void conv_reset() {
    g_io.used = 0;
    g_io.arena.clear();
}

void io_map_drive(char letter, const char* host_dir) {
    g_io.drives[std::toupper(static_cast<unsigned char>(letter)) - 'A'] = host_dir ? host_dir : "";
}

void io_reset() {
    for (auto& d : g_io.drives) d.clear();
    conv_reset();
}

}  // namespace velm
