// The catalogue's file and memory window (see cat_io.h) over the DOS services.
#include "catalogue/cat_io.h"

#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/memory.h"

namespace velm {

namespace {

// Seeks and reads on a DOS handle; a short count at the end of the file.
std::size_t handle_read(int handle, std::int64_t pos, void* buf, std::size_t n) {
    if (pos < 0 || pos > 0x7FFFFFFF) return 0;
    std::uint32_t at = 0;
    if (dos_seek(handle, static_cast<std::int32_t>(pos), dos_seek_set, &at) != 0) return 0;
    std::size_t done = 0;
    while (done < n) {
        std::size_t got = 0;
        if (dos_read(handle, static_cast<char*>(buf) + done, n - done, &got) != 0 || got == 0) break;
        done += got;
    }
    return done;
}

std::int64_t handle_size(int handle) {
    std::uint32_t end = 0;
    if (dos_seek(handle, 0, dos_seek_end, &end) != 0) return -1;
    return end;
}

}  // namespace

bool byte_source::open(const char* path) {
    close();
    int h = -1;
    if (dos_open(path, dos_open_read, &h) != 0) return false;
    handle_ = h;
    size_ = handle_size(h);
    if (size_ < 0) {
        close();
        return false;
    }
    cache_len_ = 0;
    cache_pos_ = 0;
    return true;
}

void byte_source::close() {
    if (handle_ >= 0) dos_close(handle_);
    handle_ = -1;
    size_ = 0;
    cache_len_ = 0;
}

std::size_t byte_source::read_at(std::int64_t pos, void* buf, std::size_t n) {
    if (handle_ < 0 || pos < 0 || pos >= size_ || n == 0) return 0;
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
            std::size_t got = handle_read(handle_, p, out + done, n - done);
            done += got;
            break;
        }
        cache_len_ = handle_read(handle_, p, cache_, sizeof cache_);
        cache_pos_ = p;
        if (cache_len_ == 0) break;
    }
    return done;
}

bool rw_file::open(const char* path) {
    close();
    int h = -1;
    if (dos_open(path, dos_open_read_write, &h) != 0) return false;
    handle_ = h;
    return true;
}

void rw_file::close() {
    if (handle_ >= 0) dos_close(handle_);
    handle_ = -1;
}

std::size_t rw_file::read_at(std::int64_t pos, void* buf, std::size_t n) {
    return handle_ >= 0 ? handle_read(handle_, pos, buf, n) : 0;
}

bool rw_file::write_at(std::int64_t pos, const void* buf, std::size_t n) {
    if (handle_ < 0 || pos < 0 || pos > 0x7FFFFFFF) return false;
    std::size_t written = 0;
    return dos_seek(handle_, static_cast<std::int32_t>(pos), dos_seek_set, nullptr) == 0 &&
           dos_write(handle_, buf, n, &written) == 0 && written == n;
}

bool cat_file_facts(const char* path, std::uint16_t* date, std::uint16_t* time, std::uint32_t* size) {
    int h = -1;
    if (dos_open(path, dos_open_read, &h) != 0) return false;
    std::int64_t len = handle_size(h);
    bool ok = len >= 0 && dos_get_file_time(h, date, time) == 0;
    dos_close(h);
    *size = static_cast<std::uint32_t>(std::max<std::int64_t>(len, 0));
    return ok;
}

bool cat_file_exists(const char* path) {
    std::uint8_t attr = 0;
    return dos_get_attributes(path, &attr) == 0 && !(attr & (dos_attr_directory | dos_attr_volume));
}

bool cat_find_first(const char* pattern, char* found) {
    dos_find_data dta{};
    bool hit;
    {
        dos_dta_guard own(&dta);
        hit = dos_find_first(pattern, 0) == 0;
    }
    if (hit) std::memcpy(found, dta.name, sizeof dta.name);
    return hit;
}

bool cat_delete_file(const char* path) { return dos_delete(path) == 0; }

std::uint32_t conv_alloc(std::size_t bytes) {
    std::size_t paragraphs = (bytes + 15) / 16;
    std::uint16_t seg = 0;
    if (paragraphs == 0 || paragraphs > 0xFFFF) return 0;
    if (mem_allocate(static_cast<std::uint16_t>(paragraphs), &seg) != k_mem_ok) return 0;
    return far_addr(seg, 0);
}

std::uint8_t* conv_ptr(std::uint32_t addr) { return addr ? mem_ptr(addr, 1) : nullptr; }

void conv_free(std::uint32_t addr) {
    if (addr) mem_free(far_seg(addr));
}

}  // namespace velm
