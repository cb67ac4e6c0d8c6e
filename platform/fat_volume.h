// A FAT12/FAT16 file system on a diskette image: boot sector, FAT, root
// directory and subdirectories, file data. The DOS services of floppy drives
// sit on top of it (fat_dos.cpp); it knows nothing of drives or handles.
//
// An image can be damaged in any way: every cluster number is checked
// against the disk, every chain is walked with a guard against loops, and
// nothing is ever read or written outside the image's bytes. Failures are
// DOS error codes (general failure for a damaged structure).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velm {

// Where a volume's bytes are: an image file or, for the fuzzer, memory.
// Transfers are whole or fail; nothing reaches past size().
class fat_storage {
public:
    virtual ~fat_storage() = default;
    virtual std::uint64_t size() const = 0;
    virtual bool read(std::uint64_t at, void* buf, std::size_t n) = 0;
    virtual bool write(std::uint64_t at, const void* buf, std::size_t n) = 0;
};

class fat_memory_storage : public fat_storage {
public:
    explicit fat_memory_storage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t at, void* buf, std::size_t n) override;
    bool write(std::uint64_t at, const void* buf, std::size_t n) override;
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// An open image file (pread/pwrite on a descriptor it owns).
class fat_file_storage : public fat_storage {
public:
    fat_file_storage() = default;
    ~fat_file_storage() override;
    fat_file_storage(const fat_file_storage&) = delete;
    fat_file_storage& operator=(const fat_file_storage&) = delete;
    // errno of the failure, 0 when open.
    int open(const std::string& path, bool writable);
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t at, void* buf, std::size_t n) override;
    bool write(std::uint64_t at, const void* buf, std::size_t n) override;

private:
    bool transfer(std::uint64_t at, void* buf, std::size_t n, bool write);
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// One 32-byte directory entry as on disk, with where it sits.
struct fat_dirent {
    std::uint8_t raw[32] = {};
    std::uint32_t dir = 0;   // first cluster of the directory holding it, 0: the root
    std::uint32_t slot = 0;  // index of the entry in that directory
    bool root = false;       // stands for the root directory itself (no entry)

    std::uint8_t attr() const { return raw[11]; }
    std::uint32_t cluster() const { return static_cast<std::uint32_t>(raw[26] | (raw[27] << 8)); }
    std::uint32_t size() const;
    std::uint16_t time() const { return static_cast<std::uint16_t>(raw[22] | (raw[23] << 8)); }
    std::uint16_t date() const { return static_cast<std::uint16_t>(raw[24] | (raw[25] << 8)); }
    bool is_dir() const { return root || (raw[11] & 0x10); }
    bool is_label() const { return (raw[11] & 0x08) && raw[11] != 0x0F; }
    // The 11-character name as DOS compares it (a leading 05h is E5h).
    void name(char out[11]) const;
    // "NAME.EXT".
    std::string display_name() const;
    void set_cluster(std::uint32_t c);
    void set_size(std::uint32_t s);
    void set_stamp(std::uint16_t date, std::uint16_t time);
};

// A DOS name component to the 11-character directory form, cut to 8.3 as DOS
// cuts it. False for a name DOS cannot store (empty, bad characters,
// wildcards). "." and ".." give their directory entry names.
bool fat_name_of(std::string_view component, char out[11]);

class fat_volume {
public:
    // Reads the boot sector and the first FAT. 0, dos_general_failure for a
    // disk that holds no FAT12/FAT16 file system, dos_read_fault when the
    // image is too short for its own FAT.
    int mount(fat_storage& storage);

    std::uint32_t bytes_per_cluster() const { return bytes_per_cluster_; }
    std::uint32_t cluster_count() const { return max_cluster_ - 1; }
    std::uint16_t bytes_per_sector() const { return static_cast<std::uint16_t>(bps_); }
    std::uint16_t sectors_per_cluster() const { return static_cast<std::uint16_t>(spc_); }
    std::uint32_t free_clusters() const;

    // The root directory as an entry.
    fat_dirent root() const;
    // Entry by 11-character names from the root. Errors: file not found for
    // a missing last part, path not found for a missing directory on the way.
    int lookup(const std::vector<std::string>& names, fat_dirent* out);
    // Entries in use of a directory (no deleted ones, no long-name parts),
    // labels and "."/".." included, in disk order.
    int list(const fat_dirent& dir, std::vector<fat_dirent>* out);
    // Re-reads an entry from where it sits.
    int reread(fat_dirent* e);

    int read(const fat_dirent& f, std::uint32_t offset, void* buf, std::size_t n, std::size_t* got);
    // Writes and grows the file, allocating clusters; a full disk gives a
    // short count, as DOS does. The entry's size and first cluster follow.
    int write(fat_dirent* f, std::uint32_t offset, const void* buf, std::size_t n, std::size_t* done);
    // Cuts or (with zeros) extends the file to size.
    int resize(fat_dirent* f, std::uint32_t size);
    // Writes the entry's 32 bytes back where it sits.
    int store(const fat_dirent& e);

    // A new entry in a directory (a subdirectory grows by a cluster when it
    // is full). dos_access_denied when the root or the disk is full.
    int add_entry(const fat_dirent& dir, const std::uint8_t raw[32], fat_dirent* out);
    // Marks an entry (and the long-name parts before it) deleted; its
    // clusters are freed when free_data.
    int remove_entry(const fat_dirent& e, bool free_data);
    int make_dir(const fat_dirent& parent, const char name[11], std::uint16_t date, std::uint16_t time);
    // Moves a directory entry under a new name, perhaps into another directory.
    int move_entry(const fat_dirent& e, const fat_dirent& to_dir, const char name[11]);

    // Volume label from the root directory, "" when none.
    int label(std::string* out);
    // Replaces or (empty) removes the label, and the boot sector's copy.
    int set_label(std::string_view label, std::uint16_t date, std::uint16_t time);

private:
    std::uint32_t fat_get(std::uint32_t c) const;
    void fat_set(std::uint32_t c, std::uint32_t v);
    bool valid_cluster(std::uint32_t c) const { return c >= 2 && c <= max_cluster_; }
    bool end_of_chain(std::uint32_t v) const { return v >= eoc_min_; }
    int chain(std::uint32_t first, std::vector<std::uint32_t>* out) const;
    int flush_fat();
    std::uint64_t cluster_offset(std::uint32_t c) const;
    int dir_slots(const fat_dirent& dir, std::vector<std::uint64_t>* at);
    fat_dirent holder(const fat_dirent& e) const;
    int entry_offset(const fat_dirent& e, std::uint64_t* at);
    int allocate(std::uint32_t count, std::vector<std::uint32_t>* got);
    int zero_cluster(std::uint32_t c);

    fat_storage* st_ = nullptr;
    std::uint32_t bps_ = 0, spc_ = 0, reserved_ = 0, fats_ = 0, root_entries_ = 0;
    std::uint32_t sectors_per_fat_ = 0, total_sectors_ = 0, first_data_ = 0, root_sector_ = 0;
    std::uint32_t bytes_per_cluster_ = 0, max_cluster_ = 0, eoc_min_ = 0;
    bool fat16_ = false;
    std::vector<std::uint8_t> fat_;
};

}  // namespace velm
