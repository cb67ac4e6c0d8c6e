// Find first / find next over host directories, with the DOS attribute
// rules and the 43-byte transfer area.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>

#include "platform/bytes.h"
#include "platform/dos_internal.h"
#include "platform/fat_dos.h"

namespace velm {

namespace {

}  // namespace

host_dir_handle::host_dir_handle(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

host_dir_handle::~host_dir_handle() {
    if (fd_ >= 0) ::close(fd_);
}

bool host_dir_handle::stat_entry(const std::string& name, const std::string& host_path, struct stat* st) const {
    if (fd_ >= 0) return ::fstatat(fd_, name.c_str(), st, 0) == 0;
    return ::stat(host_path.c_str(), st) == 0;
}

namespace {

// getxattrat (Linux 6.13): a user attribute of a name relative to an open
// folder. -1 with ENOSYS where the kernel is older.
struct xattr_args_at {
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};
constexpr long sys_getxattrat = 464;  // the same number on every architecture

long getxattr_at(int dfd, const char* name, const char* attr, void* buf, std::size_t n) {
    xattr_args_at args{reinterpret_cast<std::uintptr_t>(buf), static_cast<std::uint32_t>(n), 0};
    return ::syscall(sys_getxattrat, dfd, name, 0, attr, &args, sizeof args);
}

}  // namespace

std::uint8_t host_dir_handle::attributes_of(const std::string& name, const std::string& host_path,
                                            const struct stat& st) const {
    if (keeps_ < 0) {
        char v = 0;
        keeps_ = fd_ < 0 || ::fgetxattr(fd_, keeps_attr_xattr, &v, 1) == 1 ? 1 : 0;
    }
    if (keeps_ == 0) return host_attributes_from(host_path, st, -1);
    if (fd_ < 0 || dos_st().no_getxattrat) return host_attributes_of(host_path, st);
    unsigned char stored = 0;
    long got = getxattr_at(fd_, name.c_str(), attr_xattr_name, &stored, 1);
    if (got < 0 && errno == ENOSYS) {
        dos_st().no_getxattrat = true;
        return host_attributes_of(host_path, st);
    }
    // A file system without user attributes has none for the rest either.
    if (got < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) keeps_ = 0;
    return host_attributes_from(host_path, st, got == 1 ? stored : -1);
}

namespace {

// Searches are kept in a small ring; the transfer area holds the slot and a
// generation, so a search that was pushed out ends with "no more files".
constexpr std::size_t max_searches = 32;

// Layout of our part of the reserved 21 bytes.
constexpr std::size_t res_slot = 0;     // 1 byte
constexpr std::size_t res_gen = 1;      // 4 bytes
constexpr std::size_t res_index = 5;    // 4 bytes: next listing index (0, 1 for "." and "..")
constexpr std::size_t res_magic = 9;    // 2 bytes
constexpr std::uint16_t search_magic = 0x5346;

void fill_entry(dos_find_data* dta, std::uint8_t attr, std::time_t mtime, std::uint64_t size,
                std::string_view name) {
    dta->attr = attr;
    std::uint16_t d = 0, t = 0;
    dos_time_from_host(mtime, &d, &t);
    put_u16le(&dta->time, t);
    put_u16le(&dta->date, d);
    put_u32le(&dta->size, size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size));
    std::memset(dta->name, 0, sizeof dta->name);
    std::memcpy(dta->name, name.data(), name.size() < 12 ? name.size() : 12);
}

// DOS shows a label of more than 8 characters with a dot after the eighth.
std::string label_as_name(std::string_view label) {
    std::string s(label);
    if (s.size() > 8) s.insert(s.begin() + 8, '.');
    return s;
}

// Whether an entry's attributes pass the search attribute.
bool attr_passes(std::uint8_t entry, std::uint8_t search) {
    std::uint8_t special = entry & (dos_attr_hidden | dos_attr_system | dos_attr_directory);
    return (special & ~search) == 0;
}

// "NAME    EXT" to "NAME.EXT".
std::string name_from_fcb(const char* n) {
    std::string base(n, 8), ext(n + 8, 3);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}

int continue_image_search(dos_find_data* dta, dos_search& s, std::uint32_t index) {
    std::vector<image_entry> entries;
    if (int rc = image_dir_entries(s.host_dir, &entries)) return rc;
    // The place in the directory, not in the listing, says where to go on:
    // a file deleted between two calls (the usual find-and-delete loop)
    // moves no other entry.
    for (const auto& e : entries) {
        if (e.slot < index) continue;
        if (!fcb_match(s.pattern, e.name) || !attr_passes(e.attr, s.attr)) continue;
        dta->attr = e.attr;
        put_u16le(&dta->time, e.time);
        put_u16le(&dta->date, e.date);
        put_u32le(&dta->size, e.size);
        std::string name = name_from_fcb(e.name);
        std::memset(dta->name, 0, sizeof dta->name);
        std::memcpy(dta->name, name.data(), name.size() < 12 ? name.size() : 12);
        put_u32le(dta->reserved + res_index, e.slot + 1);
        return 0;
    }
    return dos_fail(dos_no_more_files);
}

int continue_search(dos_find_data* dta, dos_search& s, std::uint32_t index) {
    if (s.image) return continue_image_search(dta, s, index);
    std::uint32_t i = index;
    // "." and ".." first in a subdirectory, as DOS keeps them there.
    if (!s.root) {
        for (; i < 2; ++i) {
            char fcb[11];
            to_fcb_name(i == 0 ? "." : "..", fcb);
            if (!fcb_match(s.pattern, fcb) || !(s.attr & dos_attr_directory)) continue;
            std::string host = i == 0 ? s.host_dir : host_parent(s.host_dir);
            struct stat st {};
            if (::stat(host.c_str(), &st) != 0) continue;
            fill_entry(dta, dos_attr_directory, st.st_mtime, 0, i == 0 ? "." : "..");
            put_u32le(dta->reserved + res_index, i + 1);
            return 0;
        }
    } else if (i < 2) {
        i = 2;
    }
    if (!s.listing) return dos_fail(dos_no_more_files);
    const dos_dir_listing* l = s.listing.get();
    for (; i - 2 < l->entries.size(); ++i) {
        const auto& e = l->entries[i - 2];
        char fcb[11];
        to_fcb_name(e.dos, fcb);
        if (!fcb_match(s.pattern, fcb)) continue;
        std::string host = host_join(s.host_dir, e.host);
        struct stat st {};
        bool found = s.dir ? s.dir->stat_entry(e.host, host, &st) : ::stat(host.c_str(), &st) == 0;
        if (!found) continue;  // a dangling link
        // The stat just made serves the attributes too: a listing is one
        // stat per entry.
        std::uint8_t a = s.dir ? s.dir->attributes_of(e.host, host, st) : host_attributes_of(host, st);
        if (!attr_passes(a, s.attr)) continue;
        fill_entry(dta, a, st.st_mtime, S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size),
                   e.dos);
        put_u32le(dta->reserved + res_index, i + 1);
        return 0;
    }
    put_u32le(dta->reserved + res_index, i);
    return dos_fail(dos_no_more_files);
}

// What a search walks: the whole listing, or for one plain name (no
// wildcard, not an alias) just the entry holding it, found without naming
// the rest of the directory.
std::shared_ptr<const dos_dir_listing> search_listing(const std::string& host_dir, std::string_view name_part,
                                                      const char pattern[11]) {
    std::string want = name_from_fcb(pattern);
    if (has_wildcards(name_part) || name_part == "." || name_part == ".." || may_be_alias(want))
        return dos_list_dir_shared(host_dir);
    struct stat st {};
    if (::stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    auto n = dos_dir_names_of(host_dir, st);
    if (!n) return nullptr;
    auto one = std::make_shared<dos_dir_listing>();
    int i = valid_83(want, nullptr) ? dos_plain_owner(host_dir, *n, want) : -1;
    if (i >= 0) {
        one->entries.push_back(dos_names_entry(host_dir, *n, static_cast<std::uint32_t>(i)));
        one->entries.back().dos = want;
    }
    return one;
}

}  // namespace

void dos_set_dta(void* dta) { dos_st().dta = dta; }
void* dos_get_dta() { return dos_st().dta; }

int dos_find_first(std::string_view pattern, std::uint8_t attr) {
    auto* dta = static_cast<dos_find_data*>(dos_st().dta);
    if (!dta) return dos_fail(dos_invalid_function);
    std::memset(dta->reserved, 0, sizeof dta->reserved);
    dos_resolved r;
    // The directory part must exist; the last part is the pattern.
    std::string_view p = pattern;
    while (!p.empty() && (p.back() == ' ')) p.remove_suffix(1);
    std::size_t cut = p.find_last_of("\\/");
    std::string dir_part;
    std::string_view name_part;
    if (cut == std::string_view::npos) {
        if (p.size() >= 2 && p[1] == ':') {
            dir_part = std::string{p[0], ':', '.'};
            name_part = p.substr(2);
        } else {
            dir_part.assign(1, '.');
            name_part = p;
        }
    } else {
        dir_part.assign(p.substr(0, cut + 1));
        dir_part.push_back('.');
        name_part = p.substr(cut + 1);
    }
    if (name_part.empty()) name_part = "*.*";
    int drive = drive_of(p);
    if (drive < 0) return dos_fail(dos_invalid_drive);

    if (attr & dos_attr_volume) {
        // Only the drive matters for the volume label.
        if (int rc = dos_check_drive(drive, true)) return rc;
        std::string label;
        if (int rc = label_read(drive, &label)) return rc;
        if (label.empty()) return dos_fail(dos_no_more_files);
        char want[11], have[11];
        to_fcb_name(name_part, want);
        std::string as_name = label_as_name(label);
        to_fcb_name(as_name, have);
        if (!fcb_match(want, have)) return dos_fail(dos_no_more_files);
        fill_entry(dta, dos_attr_volume, std::time(nullptr), 0, as_name);
        return 0;
    }

    auto& st = dos_st();
    dos_search s;
    if (st.drives[drive].kind == drive_kind::floppy) {
        std::string canonical;
        if (int rc = image_find_dir(dir_part, &canonical)) return rc;
        s.image = true;
        r.drive = drive;
        r.host = canonical;
    } else {
        if (int rc = dos_resolve(dir_part, &r)) return rc;
        if (!r.device.empty() || !r.exists || !r.is_dir) return dos_fail(dos_path_not_found);
    }
    s.host_dir = r.host;
    s.drive = r.drive;
    s.attr = attr;
    s.root = r.parts.empty();
    // "NAME." searches for NAME without extension.
    std::string np(name_part);
    to_fcb_name(np, s.pattern);
    if (!s.image) s.listing = search_listing(r.host, name_part, s.pattern);
    // Worth holding open only for a listing of more than one entry.
    if (s.listing && s.listing->entries.size() > 1) s.dir = std::make_shared<const host_dir_handle>(r.host);
    s.generation = ++st.search_generation;
    std::size_t slot;
    if (st.searches.size() < max_searches) {
        st.searches.push_back(s);
        slot = st.searches.size() - 1;
    } else {
        slot = s.generation % max_searches;
        st.searches[slot] = s;
    }
    dta->reserved[res_slot] = static_cast<std::uint8_t>(slot);
    put_u32le(dta->reserved + res_gen, s.generation);
    put_u16le(dta->reserved + res_magic, search_magic);
    int rc = continue_search(dta, st.searches[slot], 0);
    if (rc == dos_no_more_files && !has_wildcards(name_part) && s.image) return dos_fail(dos_file_not_found);
    if (rc == dos_no_more_files && !has_wildcards(name_part)) {
        // A long host name typed as it is: found as opening it finds it
        // (ABCDEFGHIJ.C from an archive), under its DOS name.
        dos_resolved f;
        struct stat fs {};
        if (dos_resolve(p, &f) == 0 && f.exists && f.device.empty() && !f.parts.empty() &&
            ::stat(f.host.c_str(), &fs) == 0) {
            bool ok = false;
            std::uint8_t a = host_attributes(f.host, &ok);
            std::string shown = dos_name_in(f.dir_host, f.parts.back());
            if (ok && attr_passes(a, attr) && !shown.empty()) {
                fill_entry(dta, a, fs.st_mtime, static_cast<std::uint64_t>(fs.st_size), shown);
                put_u32le(dta->reserved + res_index, 0xFFFFFFF0u);  // nothing follows
                return 0;
            }
        }
        // NAME.EXE / NAME.COM answer for a host executable NAME, so the
        // program search finds host programs.
        dos_dir_entry e;
        bool found = find_program_alias(r.host, name_part, &e);
        struct stat hs {};
        std::string host = found ? host_join(r.host, e.host) : std::string();
        if (found && ::stat(host.c_str(), &hs) == 0) {
            bool ok = false;
            std::uint8_t a = host_attributes(host, &ok);
            if (ok && attr_passes(a, attr)) {
                std::string shown = e.dos + std::string(name_part.substr(name_part.rfind('.')));
                for (auto& c : shown) c = dos_upper(c);
                fill_entry(dta, a, hs.st_mtime, static_cast<std::uint64_t>(hs.st_size), shown);
                put_u32le(dta->reserved + res_index, 0xFFFFFFF0u);  // nothing follows
                return 0;
            }
        }
        return dos_fail(dos_file_not_found);
    }
    return rc;
}

int dos_find_next() {
    auto* dta = static_cast<dos_find_data*>(dos_st().dta);
    if (!dta) return dos_fail(dos_invalid_function);
    if (get_u16le(dta->reserved + res_magic) != search_magic) return dos_fail(dos_no_more_files);
    auto& st = dos_st();
    std::size_t slot = dta->reserved[res_slot];
    std::uint32_t gen = get_u32le(dta->reserved + res_gen);
    if (slot >= st.searches.size() || st.searches[slot].generation != gen) return dos_fail(dos_no_more_files);
    return continue_search(dta, st.searches[slot], get_u32le(dta->reserved + res_index));
}

}  // namespace velm
