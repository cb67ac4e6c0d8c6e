// The catalogue's narrow window on files and memory. Readers see a file as
// bytes at an offset (a short count means the file ended there) and the
// member array as bytes at a linear address. Files go through the DOS
// services (DOS paths everywhere), the tables live in blocks of the emulated
// conventional memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velm {

// A read-only file read at offsets, with a cache so that walking a
// directory of thousands of small headers costs few system calls. A read
// that jumps away from the cached bytes (over a member's data to its next
// header) fetches a small block; reads that keep going forward fetch blocks
// that double up to a limit, as a central directory is read.
class byte_source {
public:
    byte_source() = default;
    ~byte_source() { close(); }
    byte_source(const byte_source&) = delete;
    byte_source& operator=(const byte_source&) = delete;

    bool open(const char* path);
    void close();
    bool is_open() const { return handle_ >= 0; }
    std::int64_t size() const { return size_; }
    // Copies up to n bytes from pos; fewer means the file ended (or failed) there.
    std::size_t read_at(std::int64_t pos, void* buf, std::size_t n);
    // Points *bytes at the file's bytes from pos, read in one call unless the
    // cache holds them all already; returns how many there are (fewer than n
    // where the file ends). Valid until the next read.
    std::size_t view(std::int64_t pos, std::size_t n, const unsigned char** bytes);
    // The file's DOS date and time.
    bool file_time(std::uint16_t* date, std::uint16_t* time) const;

    static constexpr std::size_t jump_block = 1024;
    static constexpr std::size_t max_block = 65536;

private:
    bool fill(std::int64_t pos, std::size_t n);

    int handle_ = -1;
    std::int64_t size_ = 0;
    std::int64_t cache_pos_ = 0;
    std::size_t cache_len_ = 0;
    std::size_t last_block_ = 0;
    std::vector<unsigned char> cache_;
};

// Sequential reading over a byte_source, as the readers walk headers. A seek
// lands anywhere at or after 0 (as a DOS seek does); reading there gives what
// the file has.
struct cursor {
    byte_source& src;
    std::int64_t pos = 0;

    bool read(void* buf, std::size_t n) {
        std::size_t got = src.read_at(pos, buf, n);
        pos += static_cast<std::int64_t>(got);
        return got == n;
    }
    std::size_t read_some(void* buf, std::size_t n) {
        std::size_t got = src.read_at(pos, buf, n);
        pos += static_cast<std::int64_t>(got);
        return got;
    }
    bool seek(std::int64_t p) {
        if (p < 0) return false;
        pos = p;
        return true;
    }
    bool skip(std::int64_t d) { return seek(pos + d); }
    bool at_end() const { return pos >= src.size(); }
};

// A file opened for reading and writing at offsets (changing ZIP offsets in place).
class rw_file {
public:
    rw_file() = default;
    ~rw_file() { close(); }
    rw_file(const rw_file&) = delete;
    rw_file& operator=(const rw_file&) = delete;
    bool open(const char* path);
    void close();
    std::size_t read_at(std::int64_t pos, void* buf, std::size_t n);
    bool write_at(std::int64_t pos, const void* buf, std::size_t n);

private:
    int handle_ = -1;
};

// Facts about a file by path: its DOS date and time and its length.
bool cat_file_facts(const char* path, std::uint16_t* date, std::uint16_t* time, std::uint32_t* size);
bool cat_file_exists(const char* path);
// True when a file matching the DOS wildcard pattern (drive and directory
// given, wildcards in the name only) exists; its name goes to found (13 bytes).
bool cat_find_first(const char* pattern, char* found);
bool cat_delete_file(const char* path);

// Conventional memory for the catalogue's tables: DOS memory blocks of the
// running program, named by linear address (0 = none).
std::uint32_t conv_alloc(std::size_t bytes, std::size_t* largest = nullptr);
std::uint8_t* conv_ptr(std::uint32_t addr);
void conv_free(std::uint32_t addr);

}  // namespace velm
