// The catalogue's file and memory window (see cat_io.h) over the DOS services.
#include "catalogue/cat_io.h"

#include <algorithm>
#include <cstring>

#include "platform/dos.h"
#include "platform/memory.h"

namespace velm {

namespace {

// Reads at an offset on a DOS handle; a short count at the end of the file.
std::size_t handle_read(int handle, std::int64_t pos, void* buf, std::size_t n) {
    if (pos < 0) return 0;
    std::size_t done = 0;
    while (done < n) {
        std::size_t got = 0;
        if (dos_read_at(handle, static_cast<std::uint64_t>(pos) + done, static_cast<char*>(buf) + done, n - done,
                        &got) != 0 ||
            got == 0)
            break;
        done += got;
    }
    return done;
}

// ZIP64 archives reach past 4 GB: the whole length counts.
std::int64_t handle_size(int handle) {
    std::uint64_t end = 0;
    if (dos_file_length(handle, &end) != 0) return -1;
    return static_cast<std::int64_t>(end);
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
    return true;
}

void byte_source::close() {
    if (handle_ >= 0) dos_close(handle_);
    handle_ = -1;
    size_ = 0;
    cache_pos_ = 0;
    cache_len_ = 0;
    last_block_ = 0;
}

// The cache becomes the file's bytes [pos, pos + n), cut at the end of the
// file, so that no read asks for bytes that are not there.
bool byte_source::fill(std::int64_t pos, std::size_t n) {
    n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - pos));
    if (cache_.size() < n) cache_.resize(n);
    cache_pos_ = pos;
    cache_len_ = handle_read(handle_, pos, cache_.data(), n);
    return cache_len_ > 0;
}

std::size_t byte_source::read_at(std::int64_t pos, void* buf, std::size_t n) {
    if (handle_ < 0 || pos < 0 || pos >= size_ || n == 0) return 0;
    auto* out = static_cast<unsigned char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        std::int64_t p = pos + static_cast<std::int64_t>(done);
        std::int64_t cache_end = cache_pos_ + static_cast<std::int64_t>(cache_len_);
        if (p >= cache_pos_ && p < cache_end) {
            std::size_t off = static_cast<std::size_t>(p - cache_pos_);
            std::size_t take = std::min(n - done, cache_len_ - off);
            std::memcpy(out + done, cache_.data() + off, take);
            done += take;
            continue;
        }
        // Going on close behind the cached bytes is a walk through packed
        // headers (or a central directory): take more each time. Anything
        // else is a jump over a member's data, where a small block holds the
        // next header.
        std::int64_t near = static_cast<std::int64_t>(std::max(jump_block, last_block_ / 4));
        bool onward = cache_len_ > 0 && p >= cache_end && p - cache_end < near;
        std::size_t block = onward ? std::min(max_block, std::max(jump_block, 2 * last_block_)) : jump_block;
        if (n - done >= block) {  // large reads go straight to the caller
            done += handle_read(handle_, p, out + done, n - done);
            break;
        }
        if (!fill(p, block)) break;
        last_block_ = block;
    }
    return done;
}

std::size_t byte_source::view(std::int64_t pos, std::size_t n, const unsigned char** bytes) {
    *bytes = nullptr;
    if (handle_ < 0 || pos < 0 || pos >= size_) return 0;
    std::size_t have = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - pos));
    std::int64_t cache_end = cache_pos_ + static_cast<std::int64_t>(cache_len_);
    if (!(pos >= cache_pos_ && pos + static_cast<std::int64_t>(have) <= cache_end)) {
        if (!fill(pos, have)) return 0;
        last_block_ = have;
        have = std::min(have, cache_len_);
    }
    *bytes = cache_.data() + (pos - cache_pos_);
    return have;
}

bool byte_source::file_time(std::uint16_t* date, std::uint16_t* time) const {
    return handle_ >= 0 && dos_get_file_time(handle_, date, time) == 0;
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

std::uint32_t conv_alloc(std::size_t bytes, std::size_t* largest) {
    std::size_t paragraphs = (bytes + 15) / 16;
    std::uint16_t seg = 0, most = 0;
    if (largest) *largest = 0;
    if (paragraphs == 0) return 0;
    if (paragraphs > 0xFFFF) {
        // More than DOS can give in one block: the largest is what is free.
        if (largest) *largest = std::size_t{mem_largest_free()} * 16;
        return 0;
    }
    if (mem_allocate(static_cast<std::uint16_t>(paragraphs), &seg, &most) != k_mem_ok) {
        if (largest) *largest = std::size_t{most} * 16;
        return 0;
    }
    return far_addr(seg, 0);
}

std::uint8_t* conv_ptr(std::uint32_t addr) { return addr ? mem_ptr(addr, 1) : nullptr; }

void conv_free(std::uint32_t addr) {
    if (addr) mem_free(far_seg(addr));
}

}  // namespace velm
