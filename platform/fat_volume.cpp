// FAT12/FAT16 on a diskette image.
#include "platform/fat_volume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/bytes.h"
#include "platform/dos_internal.h"

namespace velm {

namespace {

// Boot sector (BIOS parameter block) offsets.
constexpr std::size_t bpb_bytes_per_sector = 11;
// The numbers are byte offsets into the boot sector; mount reads only its first 64 bytes, which
// covers all of them.
constexpr std::size_t bpb_sectors_per_cluster = 13;
constexpr std::size_t bpb_reserved = 14;
constexpr std::size_t bpb_fats = 16;
constexpr std::size_t bpb_root_entries = 17;
constexpr std::size_t bpb_total16 = 19;
constexpr std::size_t bpb_sectors_per_fat = 22;
// Read only when the 16-bit total at bpb_total16 is zero, which is how a volume of more than 65535
// sectors gives its size.
constexpr std::size_t bpb_total32 = 32;
constexpr std::size_t bpb_ext_signature = 38;  // 29h: serial, label and type follow
constexpr std::size_t bpb_label = 43;

// Directory entry offsets.
constexpr std::size_t de_attr = 11;
constexpr std::size_t de_time = 22;
constexpr std::size_t de_date = 24;
constexpr std::size_t de_cluster = 26;
constexpr std::size_t de_size = 28;
// In the first name byte this marks a freed slot; list and add_entry both treat it as empty.
constexpr std::uint8_t de_deleted = 0xE5;
// This attribute value marks a long-name slot: list skips it, and remove_entry clears the ones
// just before a removed entry.
constexpr std::uint8_t attr_long_name = 0x0F;

// v & (v - 1) clears the lowest set bit, so only a single set bit leaves zero (512 & 511 == 0).
// Zero is refused on its own, since it would also pass that test.
bool power_of_two(std::uint32_t v) { return v && (v & (v - 1)) == 0; }

}  // namespace

// ---- Storage ----------------------------------------------------------------

bool fat_memory_storage::read(std::uint64_t at, void* buf, std::size_t n) {
    // Testing at first and then n against size - at keeps at + n from overflowing.
    if (at > bytes_.size() || n > bytes_.size() - at) return false;
    std::memcpy(buf, bytes_.data() + at, n);
    return true;
}

bool fat_memory_storage::write(std::uint64_t at, const void* buf, std::size_t n) {
    if (at > bytes_.size() || n > bytes_.size() - at) return false;
    std::memcpy(bytes_.data() + at, buf, n);
    return true;
}

fat_file_storage::~fat_file_storage() {
    if (fd_ >= 0) ::close(fd_);
}

int fat_file_storage::open(const std::string& path, bool writable) {
    // A failure returns the raw errno, not a DOS error code; O_NOCTTY keeps a terminal path from
    // becoming the controlling terminal.
    fd_ = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return errno;
    struct stat st {};
    // Only a regular file is a diskette: never a device or a pipe.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return ENODEV;
    }
    // The size is taken once here, and transfer bounds every access against it, so writes never
    // reach past the end of the image.
    size_ = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

// Whole transfers: a short one is repeated until done or failed.
bool fat_file_storage::transfer(std::uint64_t at, void* buf, std::size_t n, bool write) {
    if (fd_ < 0 || at > size_ || n > size_ - at) return false;
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = write ? ::pwrite(fd_, p, n, static_cast<off_t>(at)) : ::pread(fd_, p, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) continue;
        // A zero from pread or pwrite (the file shrank after open) ends the transfer as a failure
        // rather than looping for ever.
        if (r <= 0) return false;
        p += r;
        at += static_cast<std::uint64_t>(r);
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool fat_file_storage::read(std::uint64_t at, void* buf, std::size_t n) { return transfer(at, buf, n, false); }

// The image never grows: a disk has the size it has.
bool fat_file_storage::write(std::uint64_t at, const void* buf, std::size_t n) {
    // transfer takes one non-const pointer for both directions; with write true it only hands it
    // to pwrite.
    return transfer(at, const_cast<void*>(buf), n, true);
}

// ---- Entries and names --------------------------------------------------------

std::uint32_t fat_dirent::size() const { return get_u32le(raw + de_size); }

void fat_dirent::name(char out[11]) const {
    std::memcpy(out, raw, 11);
    // This undoes the step in fat_name_of that stores a leading E5h as 05h, so callers compare and
    // show the real first character.
    if (raw[0] == 0x05) out[0] = static_cast<char>(0xE5);
}

// The 8-byte base and 3-byte extension lose their padding and are joined: "README  TXT" gives
// "README.TXT", and "SUB        " gives "SUB".
std::string fat_dirent::display_name() const {
    char n[11];
    name(n);
    std::string base(n, 8), ext(n + 8, 3);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}

// Only the low 16 bits are stored; FAT12 and FAT16 cluster numbers always fit.
void fat_dirent::set_cluster(std::uint32_t c) { put_u16le(raw + de_cluster, static_cast<std::uint16_t>(c)); }
void fat_dirent::set_size(std::uint32_t s) { put_u32le(raw + de_size, s); }
void fat_dirent::set_stamp(std::uint16_t date, std::uint16_t time) {
    put_u16le(raw + de_date, date);
    put_u16le(raw + de_time, time);
}

bool fat_name_of(std::string_view c, char out[11]) {
    std::memset(out, ' ', 11);
    // The dot entries are copied as they are, because the dot rule below would turn them into an
    // empty base.
    if (c == "." || c == "..") {
        std::memcpy(out, c.data(), c.size());
        return true;
    }
    // "NAME." is "NAME".
    while (!c.empty() && c.back() == '.') c.remove_suffix(1);
    auto dot = c.find('.');
    std::string_view base = c.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : c.substr(dot + 1);
    // After trailing dots are dropped, a second dot inside the name makes it no DOS name: "A.B.C"
    // fails, and ".PROFILE" fails for its empty base.
    if (ext.find('.') != std::string_view::npos) return false;
    if (base.empty()) return false;
    // DOS cuts an over-long name to 8.3 without a word.
    base = base.substr(0, 8);
    ext = ext.substr(0, 3);
    // i runs over base and extension as one string; positions from base.size() on land at offset
    // 8. Example: "letter.docx" is cut and stored as "LETTER  DOC".
    for (std::size_t i = 0; i < base.size() + ext.size(); ++i) {
        char ch = i < base.size() ? base[i] : ext[i - base.size()];
        auto u = static_cast<unsigned char>(ch);
        if (!dos_name_char(u) || ch == '*' || ch == '?' || ch == ' ' || ch == '.') return false;
        out[i < base.size() ? i : 8 + i - base.size()] = dos_upper(ch);
    }
    // E5h would read as a deleted entry: DOS stores it as 05h.
    if (static_cast<unsigned char>(out[0]) == 0xE5) out[0] = 0x05;
    return true;
}

// ---- Mounting -----------------------------------------------------------------

int fat_volume::mount(fat_storage& storage) {
    // The order matters: geometry is read and checked first, then the layout is derived from it,
    // then the FAT is loaded, and only then is max_cluster_ known.
    st_ = &storage;
    std::uint8_t bs[64];
    if (!st_->read(0, bs, sizeof bs)) return dos_general_failure;
    bps_ = get_u16le(bs + bpb_bytes_per_sector);
    spc_ = bs[bpb_sectors_per_cluster];
    reserved_ = get_u16le(bs + bpb_reserved);
    fats_ = bs[bpb_fats];
    root_entries_ = get_u16le(bs + bpb_root_entries);
    sectors_per_fat_ = get_u16le(bs + bpb_sectors_per_fat);
    total_sectors_ = get_u16le(bs + bpb_total16);
    if (total_sectors_ == 0) total_sectors_ = get_u32le(bs + bpb_total32);
    // FAT32 (no sectors per FAT here) and nonsense both end here.
    if (bps_ < 128 || bps_ > 4096 || !power_of_two(bps_) || !power_of_two(spc_) || reserved_ == 0 ||
        fats_ == 0 || fats_ > 4 || root_entries_ == 0 || sectors_per_fat_ == 0)
        return dos_general_failure;
    // Worked for a 1.44 MB diskette: 224 root entries * 32 / 512 gives 14 root sectors;
    // root_sector_ is 1 + 2 * 9 = 19 and first_data_ is 33, so (2880 - 33) / 1 gives 2847
    // clusters.
    std::uint32_t root_sectors = (root_entries_ * 32 + bps_ - 1) / bps_;
    root_sector_ = reserved_ + fats_ * sectors_per_fat_;
    first_data_ = root_sector_ + root_sectors;
    if (total_sectors_ <= first_data_) return dos_general_failure;
    std::uint32_t clusters = (total_sectors_ - first_data_) / spc_;
    // 4085 and 65525 are the cluster counts that divide FAT12, FAT16 and FAT32; a count at or
    // above 65525 would be FAT32 and is refused.
    if (clusters == 0 || clusters >= 65525) return dos_general_failure;
    fat16_ = clusters >= 4085;
    // This is the lowest value that marks the end of a chain for the FAT type chosen here.
    eoc_min_ = fat16_ ? 0xFFF8 : 0xFF8;
    bytes_per_cluster_ = bps_ * spc_;
    // An image too short for its own FAT cannot be read (nor is a FAT the
    // boot sector makes up allocated).
    if ((static_cast<std::uint64_t>(reserved_) + sectors_per_fat_) * bps_ > st_->size()) return dos_read_fault;
    fat_.assign(static_cast<std::size_t>(sectors_per_fat_) * bps_, 0);
    if (!st_->read(static_cast<std::uint64_t>(reserved_) * bps_, fat_.data(), fat_.size())) return dos_read_fault;
    // A FAT too small for the disk indexes only what it can hold.
    std::uint32_t indexable = fat16_ ? static_cast<std::uint32_t>(fat_.size() / 2)
                                     : static_cast<std::uint32_t>(fat_.size() * 2 / 3);
    // The data clusters are numbered from 2 to clusters + 1. The extra - 1 keeps fat_get's
    // two-byte FAT12 read at c + c / 2 inside the buffer. Example: min(2848, 3071) gives 2848.
    max_cluster_ = std::min(clusters + 1, indexable - 1);
    if (max_cluster_ < 2) return dos_general_failure;
    return 0;
}

std::uint32_t fat_volume::fat_get(std::uint32_t c) const {
    if (fat16_) return get_u16le(fat_.data() + 2 * c);
    // Two FAT12 entries share three bytes: for c = 2 the word at byte 3 gives its low 12 bits; for
    // c = 3 the word at byte 4 gives its high 12 bits.
    std::size_t at = c + c / 2;
    unsigned v = get_u16le(fat_.data() + at);
    return (c & 1) ? v >> 4 : v & 0xFFF;
}

void fat_volume::fat_set(std::uint32_t c, std::uint32_t v) {
    if (fat16_) {
        put_u16le(fat_.data() + 2 * c, static_cast<std::uint16_t>(v));
        return;
    }
    std::size_t at = c + c / 2;
    unsigned old = get_u16le(fat_.data() + at);
    // Only this entry's 12 bits change; the other nibble of the shared word belongs to the
    // neighbouring cluster and is kept.
    unsigned nv = (c & 1) ? (old & 0x000F) | ((v & 0xFFF) << 4) : (old & 0xF000) | (v & 0xFFF);
    put_u16le(fat_.data() + at, static_cast<std::uint16_t>(nv));
}

// FAT changes live only in fat_ until this writes the same bytes over every FAT copy; callers
// flush after each change that must reach the disk.
int fat_volume::flush_fat() {
    for (std::uint32_t i = 0; i < fats_; ++i) {
        std::uint64_t at = (static_cast<std::uint64_t>(reserved_) + i * sectors_per_fat_) * bps_;
        if (!st_->write(at, fat_.data(), fat_.size())) return dos_write_fault;
    }
    return 0;
}

// Entries 0 and 1 are reserved, so counting starts at 2; a zero entry is a free cluster.
std::uint32_t fat_volume::free_clusters() const {
    std::uint32_t n = 0;
    for (std::uint32_t c = 2; c <= max_cluster_; ++c)
        if (fat_get(c) == 0) ++n;
    return n;
}

std::uint64_t fat_volume::cluster_offset(std::uint32_t c) const {
    // Cluster 2 is the first data cluster: on the 1.44 MB disk it starts at sector 33, that is
    // byte 16896.
    return (static_cast<std::uint64_t>(first_data_) + static_cast<std::uint64_t>(c - 2) * spc_) * bps_;
}

// The clusters of a chain in order. A chain that loops, leaves the disk or
// runs into a free or bad cluster is a damaged disk.
int fat_volume::chain(std::uint32_t first, std::vector<std::uint32_t>* out) const {
    out->clear();
    // An entry with cluster 0 (an empty file) has no chain, so an empty list is a success.
    if (first == 0) return 0;
    std::vector<bool> seen(max_cluster_ + 1, false);
    std::uint32_t c = first;
    for (;;) {
        // valid_cluster is tested before seen[c] is indexed, so the vector is only reached once
        // that test has passed; a cluster seen twice means a loop.
        if (!valid_cluster(c) || seen[c]) return dos_general_failure;
        seen[c] = true;
        out->push_back(c);
        std::uint32_t next = fat_get(c);
        if (end_of_chain(next)) return 0;
        c = next;
    }
}

int fat_volume::zero_cluster(std::uint32_t c) {
    // A new directory cluster must read as end-of-directory slots, and a grown file must read
    // zeros, so every cluster taken is zeroed first.
    std::vector<std::uint8_t> zero(bytes_per_cluster_, 0);
    return st_->write(cluster_offset(c), zero.data(), zero.size()) ? 0 : dos_write_fault;
}

// Takes up to count free clusters, lowest first (not linked yet).
int fat_volume::allocate(std::uint32_t count, std::vector<std::uint32_t>* got) {
    // Clusters are not marked here, so a second call before fat_set returns the same ones. A short
    // list means the disk is short, and callers check its size.
    got->clear();
    for (std::uint32_t c = 2; c <= max_cluster_ && got->size() < count; ++c)
        if (fat_get(c) == 0) got->push_back(c);
    return 0;
}

// ---- Directories --------------------------------------------------------------

fat_dirent fat_volume::root() const {
    // The root has no slot of its own: it is marked by the root flag and the directory attribute,
    // and its cluster stays zero.
    fat_dirent r;
    r.root = true;
    r.raw[de_attr] = 0x10;
    return r;
}

// Byte offsets of every slot of a directory.
int fat_volume::dir_slots(const fat_dirent& dir, std::vector<std::uint64_t>* at) {
    at->clear();
    if (dir.root) {
        // The root is the fixed run of slots after the FATs, so its slot count is root_entries_
        // whatever their contents.
        std::uint64_t base = static_cast<std::uint64_t>(root_sector_) * bps_;
        for (std::uint32_t i = 0; i < root_entries_; ++i) at->push_back(base + 32ull * i);
        return 0;
    }
    std::vector<std::uint32_t> cl;
    if (int rc = chain(dir.cluster(), &cl)) return rc;
    if (cl.empty()) return dos_general_failure;  // a directory always has a cluster
    for (std::uint32_t c : cl)
        for (std::uint32_t i = 0; i < bytes_per_cluster_ / 32; ++i) at->push_back(cluster_offset(c) + 32ull * i);
    return 0;
}

int fat_volume::list(const fat_dirent& dir, std::vector<fat_dirent>* out) {
    out->clear();
    if (!dir.is_dir()) return dos_path_not_found;
    std::vector<std::uint64_t> slots;
    if (int rc = dir_slots(dir, &slots)) return rc;
    // Each listed entry records its parent (0 for the root) and its index among all slots, deleted
    // ones included, so entry_offset can find it again.
    std::uint32_t self = dir.root ? 0 : dir.cluster();
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
        fat_dirent e;
        if (!st_->read(slots[i], e.raw, 32)) return dos_read_fault;
        // A first byte of zero marks the end of the directory: no later slot is read.
        if (e.raw[0] == 0) break;
        if (e.raw[0] == de_deleted || e.raw[de_attr] == attr_long_name) continue;
        e.dir = self;
        e.slot = i;
        out->push_back(e);
    }
    return 0;
}

// The directory an entry sits in, as an entry of its own.
fat_dirent fat_volume::holder(const fat_dirent& e) const {
    // The parent is rebuilt from its cluster alone, with only the directory attribute set; dir 0
    // means the root.
    if (!e.dir) return root();
    fat_dirent d;
    d.raw[de_attr] = 0x10;
    d.set_cluster(e.dir);
    return d;
}

int fat_volume::entry_offset(const fat_dirent& e, std::uint64_t* at) {
    // The root has no slot, so storing or locating it is refused.
    if (e.root) return dos_access_denied;
    std::vector<std::uint64_t> slots;
    if (int rc = dir_slots(holder(e), &slots)) return rc;
    if (e.slot >= slots.size()) return dos_general_failure;
    *at = slots[e.slot];
    return 0;
}

// This refreshes raw from the slot recorded at listing time, so it assumes the entry has not moved
// since.
int fat_volume::reread(fat_dirent* e) {
    if (e->root) return 0;
    std::uint64_t at = 0;
    if (int rc = entry_offset(*e, &at)) return rc;
    return st_->read(at, e->raw, 32) ? 0 : dos_read_fault;
}

int fat_volume::store(const fat_dirent& e) {
    std::uint64_t at = 0;
    if (int rc = entry_offset(e, &at)) return rc;
    return st_->write(at, e.raw, 32) ? 0 : dos_write_fault;
}

// The names must be 11-byte FAT forms such as fat_name_of makes; a name of any other length never
// matches. A missing last name is file-not-found, a missing middle one path-not-found.
int fat_volume::lookup(const std::vector<std::string>& names, fat_dirent* out) {
    fat_dirent cur = root();
    std::vector<fat_dirent> entries;
    for (std::size_t i = 0; i < names.size(); ++i) {
        bool last = i + 1 == names.size();
        if (!cur.is_dir()) return dos_path_not_found;
        int rc = list(cur, &entries);
        if (rc) return rc;
        const fat_dirent* hit = nullptr;
        for (const auto& e : entries) {
            char n[11];
            e.name(n);
            if (!e.is_label() && names[i].size() == 11 && std::memcmp(n, names[i].data(), 11) == 0) {
                hit = &e;
                break;
            }
        }
        if (!hit) return last ? dos_file_not_found : dos_path_not_found;
        // A directory with cluster zero can only be the root; other than "..", such an entry
        // cannot be entered, so it is accepted only as the last name.
        if (hit->is_dir() && hit->cluster() == 0) {
            // ".." of a first-level directory points at the root.
            if (std::memcmp(hit->raw, "..", 2) == 0) {
                cur = root();
                continue;
            }
            if (!last) return dos_general_failure;
        }
        cur = *hit;
    }
    *out = cur;
    return 0;
}

// The first slot whose first byte is 0 or E5h is reused. The slot index stays valid because
// dir_slots lists every slot.
int fat_volume::add_entry(const fat_dirent& dir, const std::uint8_t raw[32], fat_dirent* out) {
    if (!dir.is_dir()) return dos_path_not_found;
    std::vector<std::uint64_t> slots;
    if (int rc = dir_slots(dir, &slots)) return rc;
    std::uint32_t self = dir.root ? 0 : dir.cluster();
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
        std::uint8_t first = 0;
        if (!st_->read(slots[i], &first, 1)) return dos_read_fault;
        if (first != 0 && first != de_deleted) continue;
        if (!st_->write(slots[i], raw, 32)) return dos_write_fault;
        out->dir = self;
        out->slot = i;
        out->root = false;
        std::memcpy(out->raw, raw, 32);
        return 0;
    }
    // The root has a fixed size; a subdirectory grows by one cluster.
    if (dir.root) return dos_access_denied;
    std::vector<std::uint32_t> cl, got;
    if (int rc = chain(dir.cluster(), &cl)) return rc;
    // Growing: the new cluster is zeroed, so all its slots after the first read as the end; it is
    // linked after the last cluster and ended with 0xFFFF (FAT12 keeps 0xFFF). Its first slot has
    // index slots.size().
    allocate(1, &got);
    if (got.empty()) return dos_access_denied;
    if (int rc = zero_cluster(got[0])) return rc;
    if (!st_->write(cluster_offset(got[0]), raw, 32)) return dos_write_fault;
    fat_set(cl.back(), got[0]);
    fat_set(got[0], 0xFFFF);
    if (int rc = flush_fat()) return rc;
    out->dir = self;
    out->slot = static_cast<std::uint32_t>(slots.size());
    out->root = false;
    std::memcpy(out->raw, raw, 32);
    return 0;
}

int fat_volume::remove_entry(const fat_dirent& e, bool free_data) {
    // Clusters are freed only when free_data is set; moves and label removal keep them, since a
    // moved entry's data now belongs to its new slot.
    if (e.root) return dos_access_denied;
    std::vector<std::uint64_t> slots;
    if (int rc = dir_slots(holder(e), &slots)) return rc;
    if (e.slot >= slots.size()) return dos_general_failure;
    std::vector<std::uint32_t> cl;
    // The chain is checked before anything changes: a damaged one stays as it is.
    if (free_data)
        if (int rc = chain(e.cluster(), &cl)) return rc;
    const std::uint8_t gone = de_deleted;
    if (!st_->write(slots[e.slot], &gone, 1)) return dos_write_fault;
    // The long name that belonged to it goes too, or it would be left over.
    for (std::uint32_t i = e.slot; i-- > 0;) {
        std::uint8_t ent[32];
        if (!st_->read(slots[i], ent, 32)) return dos_read_fault;
        if (ent[de_attr] != attr_long_name || ent[0] == de_deleted || ent[0] == 0) break;
        if (!st_->write(slots[i], &gone, 1)) return dos_write_fault;
        // The 0x40 bit on a long-name slot's ordinal marks the part stored farthest from the
        // entry, so the walk stops there.
        if (ent[0] & 0x40) break;  // the first part of the long name
    }
    if (cl.empty()) return 0;
    for (std::uint32_t c : cl) fat_set(c, 0);
    return flush_fat();
}

// The FAT is marked and flushed before add_entry, so if the parent must grow, allocate cannot hand
// out this same cluster again. If the add fails the cluster is freed once more.
int fat_volume::make_dir(const fat_dirent& parent, const char name[11], std::uint16_t date, std::uint16_t time) {
    std::vector<std::uint32_t> got;
    allocate(1, &got);
    if (got.empty()) return dos_access_denied;
    std::uint32_t c = got[0];
    if (int rc = zero_cluster(c)) return rc;
    fat_dirent dot, dotdot;
    std::memset(dot.raw, ' ', 11);
    dot.raw[0] = '.';
    dot.raw[de_attr] = 0x10;
    dot.set_cluster(c);
    dot.set_stamp(date, time);
    std::memcpy(dotdot.raw, dot.raw, 32);
    dotdot.raw[1] = '.';
    // ".." of a first-level directory holds 0, which lookup reads as the root.
    dotdot.set_cluster(parent.root ? 0 : parent.cluster());
    std::uint8_t two[64];
    std::memcpy(two, dot.raw, 32);
    std::memcpy(two + 32, dotdot.raw, 32);
    if (!st_->write(cluster_offset(c), two, sizeof two)) return dos_write_fault;
    fat_set(c, 0xFFFF);
    if (int rc = flush_fat()) return rc;
    fat_dirent e;
    std::memcpy(e.raw, name, 11);
    e.raw[de_attr] = 0x10;
    e.set_cluster(c);
    e.set_stamp(date, time);
    fat_dirent made;
    if (int rc = add_entry(parent, e.raw, &made)) {
        fat_set(c, 0);
        flush_fat();
        return rc;
    }
    return 0;
}

int fat_volume::move_entry(const fat_dirent& e, const fat_dirent& to_dir, const char name[11]) {
    fat_dirent moved = e;
    std::memcpy(moved.raw, name, 11);
    fat_dirent placed;
    // The new slot is added before the old one is removed, so a failed add leaves the entry where
    // it was.
    if (int rc = add_entry(to_dir, moved.raw, &placed)) return rc;
    if (int rc = remove_entry(e, false)) return rc;
    std::uint32_t new_parent = to_dir.root ? 0 : to_dir.cluster();
    if (e.is_dir() && e.dir != new_parent) {
        // The moved directory's ".." follows it.
        std::vector<fat_dirent> inside;
        if (int rc = list(placed, &inside)) return rc;
        for (auto& d : inside)
            if (std::memcmp(d.raw, "..         ", 11) == 0) {
                d.set_cluster(new_parent);
                return store(d);
            }
    }
    return 0;
}

// ---- File data ------------------------------------------------------------------

int fat_volume::read(const fat_dirent& f, std::uint32_t offset, void* buf, std::size_t n, std::size_t* got) {
    *got = 0;
    // Reads stop at the file's size: with size 1000, offset 900 and n 512, only 100 bytes come
    // back.
    std::uint32_t size = f.size();
    if (offset >= size || n == 0) return 0;
    n = std::min<std::size_t>(n, size - offset);
    std::vector<std::uint32_t> cl;
    if (int rc = chain(f.cluster(), &cl)) return rc;
    // A size that claims more than the chain holds is a damaged entry.
    if (static_cast<std::uint64_t>(cl.size()) * bytes_per_cluster_ < size) return dos_general_failure;
    auto* p = static_cast<std::uint8_t*>(buf);
    while (n > 0) {
        // Each pass stays inside one cluster: with 512-byte clusters, offset 700 gives idx 1 and
        // in 188, so at most 324 bytes are read.
        std::uint32_t idx = offset / bytes_per_cluster_, in = offset % bytes_per_cluster_;
        std::size_t part = std::min<std::size_t>(n, bytes_per_cluster_ - in);
        if (!st_->read(cluster_offset(cl[idx]) + in, p, part)) return dos_read_fault;
        p += part;
        offset += static_cast<std::uint32_t>(part);
        n -= part;
        *got += part;
    }
    return 0;
}

int fat_volume::write(fat_dirent* f, std::uint32_t offset, const void* buf, std::size_t n, std::size_t* done) {
    *done = 0;
    if (n == 0) return 0;
    // File sizes are 32 bits, so a write is cut at 4 GiB - 1.
    std::uint64_t end = std::min<std::uint64_t>(static_cast<std::uint64_t>(offset) + n, 0xFFFFFFFFull);
    std::vector<std::uint32_t> cl;
    if (int rc = chain(f->cluster(), &cl)) return rc;
    std::uint32_t old_size = f->size();
    if (static_cast<std::uint64_t>(cl.size()) * bytes_per_cluster_ < old_size) return dos_general_failure;
    // need is whole clusters: an end of 1500 with 512-byte clusters needs 3. allocate may give
    // fewer, and capacity then cuts the write short.
    std::uint64_t need = (end + bytes_per_cluster_ - 1) / bytes_per_cluster_;
    std::size_t had = cl.size();
    if (need > cl.size()) {
        std::vector<std::uint32_t> got;
        allocate(static_cast<std::uint32_t>(need - cl.size()), &got);
        for (std::uint32_t c : got) {
            if (int rc = zero_cluster(c)) return rc;
            cl.push_back(c);
        }
    }
    // Between the old end and a write beyond it the file reads as zeros.
    std::uint64_t capacity = static_cast<std::uint64_t>(cl.size()) * bytes_per_cluster_;
    // Only the old clusters need the gap zeroed; new ones were zeroed when taken.
    if (offset > old_size && had > 0) {
        std::uint64_t stop = std::min<std::uint64_t>({offset, static_cast<std::uint64_t>(had) * bytes_per_cluster_,
                                                      capacity});
        std::vector<std::uint8_t> zero(bytes_per_cluster_, 0);
        for (std::uint64_t at = old_size; at < stop;) {
            std::uint32_t idx = static_cast<std::uint32_t>(at / bytes_per_cluster_), in = at % bytes_per_cluster_;
            std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(stop - at, bytes_per_cluster_ - in));
            if (!st_->write(cluster_offset(cl[idx]) + in, zero.data(), part)) return dos_write_fault;
            at += part;
        }
    }
    std::uint64_t stop = std::min(end, capacity);
    const auto* p = static_cast<const std::uint8_t*>(buf);
    int rc = 0;
    for (std::uint64_t at = offset; at < stop;) {
        std::uint32_t idx = static_cast<std::uint32_t>(at / bytes_per_cluster_), in = at % bytes_per_cluster_;
        std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(stop - at, bytes_per_cluster_ - in));
        if (!st_->write(cluster_offset(cl[idx]) + in, p, part)) {
            rc = dos_write_fault;
            break;
        }
        p += part;
        at += part;
        *done += part;
    }
    // Only the clusters the data reached stay with the file.
    std::uint64_t new_size = std::max<std::uint64_t>(old_size, *done ? offset + *done : old_size);
    // Clusters taken but not reached stay unlinked and so remain free. Example: from size 0 with
    // 512-byte clusters, a 1500-byte write that gets 2 of 3 clusters writes 1024 bytes and keeps
    // 2.
    std::size_t keep = std::max<std::size_t>(had, static_cast<std::size_t>((new_size + bytes_per_cluster_ - 1) /
                                                                           bytes_per_cluster_));
    keep = std::min(keep, cl.size());
    for (std::size_t i = had; i < keep; ++i) {
        // Each new cluster is chained from the one before; i is 0 only for a file that had none,
        // whose first cluster goes into the entry below.
        if (i > 0) fat_set(cl[i - 1], cl[i]);
        fat_set(cl[i], 0xFFFF);
    }
    if (keep > had) {
        if (int frc = flush_fat()) return frc;
    }
    if (had == 0 && keep > 0) f->set_cluster(cl[0]);
    f->set_size(static_cast<std::uint32_t>(new_size));
    // 0x20 is the archive bit, set on every write that reaches here.
    f->raw[de_attr] |= 0x20;
    // A failed store is returned over rc; otherwise a write fault is still reported after the
    // entry holds what did get written.
    if (int src = store(*f)) return src;
    return rc;
}

int fat_volume::resize(fat_dirent* f, std::uint32_t size) {
    std::uint32_t old_size = f->size();
    // Growing goes through write in pieces of one cluster; a piece that writes nothing (a full
    // disk) ends with success, so the caller reads the reached size back from the entry.
    if (size > old_size) {
        // Growing writes zeros; a full disk stops it where it stops.
        std::vector<std::uint8_t> zero(bytes_per_cluster_, 0);
        for (std::uint32_t at = old_size; at < size;) {
            std::size_t part = std::min<std::size_t>(zero.size(), size - at);
            std::size_t done = 0;
            if (int rc = write(f, at, zero.data(), part, &done)) return rc;
            if (done == 0) return 0;
            at += static_cast<std::uint32_t>(done);
        }
        return 0;
    }
    std::vector<std::uint32_t> cl;
    if (int rc = chain(f->cluster(), &cl)) return rc;
    // keep is whole clusters: size 0 keeps none, frees the whole chain and clears the entry's
    // cluster.
    std::size_t keep = (static_cast<std::uint64_t>(size) + bytes_per_cluster_ - 1) / bytes_per_cluster_;
    if (keep < cl.size()) {
        for (std::size_t i = keep; i < cl.size(); ++i) fat_set(cl[i], 0);
        if (keep > 0) fat_set(cl[keep - 1], 0xFFFF);
        if (int rc = flush_fat()) return rc;
    }
    if (keep == 0) f->set_cluster(0);
    f->set_size(size);
    f->raw[de_attr] |= 0x20;
    return store(*f);
}

// ---- Label ----------------------------------------------------------------------

int fat_volume::label(std::string* out) {
    out->clear();
    std::vector<fat_dirent> entries;
    if (int rc = list(root(), &entries)) return rc;
    for (const auto& e : entries)
        if (e.is_label()) {
            // A label's 11 bytes are one string, not a base and an extension, so only trailing
            // spaces are trimmed.
            std::string s(reinterpret_cast<const char*>(e.raw), 11);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            *out = s;
            return 0;
        }
    return 0;
}

int fat_volume::set_label(std::string_view label, std::uint16_t date, std::uint16_t time) {
    std::vector<fat_dirent> entries;
    if (int rc = list(root(), &entries)) return rc;
    for (const auto& e : entries)
        if (e.is_label())
            if (int rc = remove_entry(e, false)) return rc;
    if (!label.empty()) {
        fat_dirent e;
        std::memset(e.raw, ' ', 11);
        for (std::size_t i = 0; i < label.size() && i < 11; ++i) e.raw[i] = static_cast<std::uint8_t>(label[i]);
        e.raw[de_attr] = 0x08;
        e.set_stamp(date, time);
        fat_dirent made;
        // A full root answers access denied; for a label this becomes dos_cannot_make.
        if (int rc = add_entry(root(), e.raw, &made)) return rc == dos_access_denied ? dos_cannot_make : rc;
    }
    // A boot sector with the extended signature keeps a copy of the label.
    std::uint8_t sig = 0;
    if (st_->read(bpb_ext_signature, &sig, 1) && sig == 0x29) {
        char copy[11];
        std::memset(copy, ' ', 11);
        // An empty label writes "NO NAME" to the boot sector copy; other labels are copied, cut to
        // 11 characters.
        if (label.empty()) std::memcpy(copy, "NO NAME", 7);
        for (std::size_t i = 0; i < label.size() && i < 11; ++i) copy[i] = label[i];
        if (!st_->write(bpb_label, copy, 11)) return dos_write_fault;
    }
    return 0;
}

}  // namespace velm
