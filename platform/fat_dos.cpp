// DOS file services on diskette images (FAT12), with the DOS rules for
// names, attributes, error codes and the critical errors of a floppy drive.
#include "platform/fat_dos.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

namespace velm {

namespace {

// Either slash separates path parts.
bool is_sep(char c) { return c == '\\' || c == '/'; }

// Wraps an 11-byte packed name in an entry so its display form can be reused.
std::string shown_name(const char n[11]) {
    fat_dirent e;
    std::memcpy(e.raw, n, 11);
    return e.display_name();
}

// A DOS path on a floppy drive, taken apart.
struct image_where {
    int drive = 0;
    std::vector<std::string> names;  // 11-character names from the root, the last part included
    std::string last;                // the last part as given; "" when the path ends at a directory
    bool last_valid = true;          // the last part is a name DOS can store
};

// Resets w first. A relative path starts from the drive's current directory, converted to
// 11-character names. A ".." drops one level but never goes above the root; with current directory
// GAMES, "..\X" names X in the root. A middle part that cannot be stored fails as path not found.
// A pattern or bad last part is kept only in last, so names then ends at its directory. "A:\" and
// a final "." or ".." leave last empty.
int parse(std::string_view path, image_where* w) {
    *w = image_where{};
    int drive = 0;
    if (int rc = take_drive(&path, &drive)) return rc;
    w->drive = drive;
    if (path.empty() || !is_sep(path.front())) {
        for (const auto& c : dos_st().drives[drive].cwd) {
            char n[11];
            if (!fat_name_of(c, n)) return dos_fail(dos_path_not_found);
            w->names.emplace_back(n, 11);
        }
    }
    auto comps = split_components(path);
    for (std::size_t i = 0; i < comps.size(); ++i) {
        std::string_view c = comps[i];
        bool last = i + 1 == comps.size();
        if (c == "." || c == "..") {
            if (c == ".." && !w->names.empty()) w->names.pop_back();
            continue;
        }
        char n[11];
        bool ok = fat_name_of(c, n);
        if (!last) {
            if (!ok) return dos_fail(dos_path_not_found);
            w->names.emplace_back(n, 11);
            continue;
        }
        w->last = std::string(c);
        w->last_valid = ok && !has_wildcards(c);
        if (w->last_valid) w->names.emplace_back(n, 11);
    }
    return 0;
}

// Returns what the critical error handler chose: nonzero ends the call, and 0 sends the caller
// round for another look.
int raise_write_protect(int drive) {
    critical_error err{};
    err.code = 0;  // write-protected
    // AH: disk error while writing the data area, Fail/Retry/Ignore allowed; AL: drive.
    err.ax = static_cast<std::uint16_t>((0x38 | 0x06 | 0x01) << 8 | (drive & 0xFF));
    err.device_header[10] = 1;
    return dos_raise_critical(err);
}

}  // namespace

// Each pass checks the drive, requires the image to be a regular file, treats a missing owner
// write bit as the write-protect tab, opens the storage and mounts the FAT volume. The first three
// failures raise critical errors, and a 0 answer loops again. A mount error fails at once. The
// permission check comes before the open because root could open the file anyway. After 1000
// retries the call fails as if Fail had been chosen.
int image_mount_drive(int drive, bool write, image_mount* m) {
    // Retry means the handler wants us to look again (a diskette put in, the
    // write-protect tab moved).
    for (int tries = 0; tries < 1000; ++tries) {
        if (int rc = dos_check_drive(drive, true)) return rc;
        const std::string& image = dos_st().drives[drive].root;
        struct stat st {};
        if (::stat(image.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            if (int rc = raise_not_ready(drive)) return rc;
            continue;
        }
        // The write-protect tab is the image's write permission (root too).
        if (write && (st.st_mode & S_IWUSR) == 0) {
            if (int rc = raise_write_protect(drive)) return rc;
            continue;
        }
        int e = m->storage.open(image, write);
        if (e == EACCES || e == EROFS || e == EPERM) {
            if (int rc = raise_write_protect(drive)) return rc;
            continue;
        }
        if (e != 0) {
            if (int rc = raise_not_ready(drive)) return rc;
            continue;
        }
        if (int rc = m->vol.mount(m->storage)) return dos_fail(rc);
        return 0;
    }
    return dos_fail(dos_fail_on_int24);
}

namespace {

// The host's current time, packed for DOS.
void now_stamp(std::uint16_t* date, std::uint16_t* time) { dos_time_from_host(std::time(nullptr), date, time); }

// Entry a path names (the root for "A:\"). Wildcards and bad names find nothing.
int locate(image_mount& m, const image_where& w, fat_dirent* e) {
    // This fails before any lookup.
    if (!w.last_valid) return dos_fail(dos_file_not_found);
    if (int rc = m.vol.lookup(w.names, e)) return dos_fail(rc);
    return 0;
}

// The directory that holds (or would hold) the last part.
int locate_parent(image_mount& m, const image_where& w, fat_dirent* dir) {
    // The last part is dropped only when parse added it. Otherwise names already ends at the
    // holding directory: "A:\DIR\NEW.TXT" gives DIR. A missing part on the way, or a
    // non-directory, reads as path not found.
    std::vector<std::string> up = w.names;
    if (w.last_valid && !w.last.empty()) up.pop_back();
    int rc = m.vol.lookup(up, dir);
    if (rc == dos_file_not_found) rc = dos_path_not_found;
    if (rc) return dos_fail(rc);
    if (!dir->is_dir()) return dos_fail(dos_path_not_found);
    return 0;
}

// A path that must name an existing directory, its drive mounted.
int existing_dir(std::string_view path, bool write, image_where* w, image_mount* m, fat_dirent* dir) {
    if (int rc = parse(path, w)) return rc;
    if (int rc = image_mount_drive(w->drive, write, m)) return rc;
    if (!w->last_valid) return dos_fail(dos_path_not_found);
    if (m->vol.lookup(w->names, dir) != 0 || !dir->is_dir()) return dos_fail(dos_path_not_found);
    return 0;
}

// "A:\DIR\NAME.EXT" of the names of a parsed path.
std::string canonical(const image_where& w) {
    // The root alone comes out as the drive letter and ":\".
    std::string out;
    out.push_back(static_cast<char>('A' + w.drive));
    out += ":\\";
    for (std::size_t i = 0; i < w.names.size(); ++i) {
        if (i) out += "\\";
        out += shown_name(w.names[i].data());
    }
    return out;
}

// Null for an unknown handle. The shared pointer keeps the file alive for the caller even if the
// handle closes meanwhile.
std::shared_ptr<image_file> file_of(int handle) {
    auto& files = dos_st().image_files;
    auto it = files.find(handle);
    return it == files.end() ? nullptr : it->second;
}

// A handle number of our own: a real descriptor (an empty memory file) so
// it never collides with host handles and means nothing to a child.
int new_handle(std::shared_ptr<image_file> f, int* handle) {
    // The descriptor number is the DOS handle, recorded in both tables; if none can be had, it is
    // reported as too many open files.
    int fd = ::memfd_create("velm-diskette-file", MFD_CLOEXEC);
    if (fd < 0) return dos_fail(dos_too_many_open_files);
    dos_st().handles[fd] = dos_handle_info{handle_kind::image_file, 0, -1};
    dos_st().image_files[fd] = std::move(f);
    *handle = fd;
    return 0;
}

// The open file's entry as it is on the disk now. Another diskette in the
// drive (or the entry gone) ends the call.
int current_entry(image_mount& m, image_file& f) {
    // Rereads the entry at its place and compares the 11-byte name before and after. A free slot
    // (0 or E5h), another name, or a directory there fails as general failure. On success f.entry
    // carries the disk's current size and stamp.
    char want[11];
    f.entry.name(want);
    if (int rc = m.vol.reread(&f.entry)) return dos_fail(rc);
    char have[11];
    f.entry.name(have);
    if (f.entry.raw[0] == 0 || f.entry.raw[0] == 0xE5 || std::memcmp(want, have, 11) != 0 || f.entry.is_dir())
        return dos_fail(dos_general_failure);
    return 0;
}

}  // namespace

bool image_drive(int drive) {
    // Only drives 0 to 25 of floppy kind.
    return drive >= 0 && drive < 26 && dos_st().drives[drive].kind == drive_kind::floppy;
}

bool image_path(std::string_view path) {
    int drive = drive_of(path);
    if (!image_drive(drive)) return false;
    // Drops the "X:" and trailing blanks or tabs. A path whose last part names a DOS device is not
    // sent to the image, while "A:" alone counts.
    std::string_view rest = path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    auto comps = split_components(rest);
    return comps.empty() || dos_device_name(comps.back()).empty();
}

bool image_handle(int handle) { return dos_st().image_files.count(handle) != 0; }

// ---- Files ----------------------------------------------------------------

int image_open(std::string_view path, std::uint8_t mode, int* handle) {
    // Access is the low three bits: read, write or read/write; anything above 2 is invalid. Only a
    // non-read open mounts for writing, so a protected image can still be read.
    int access = mode & 7;
    if (access > 2) return dos_fail(dos_invalid_access);
    image_where w;
    if (int rc = parse(path, &w)) return rc;
    image_mount m;
    if (int rc = image_mount_drive(w.drive, access != dos_open_read, &m)) return rc;
    // A path ending at a directory opens nothing.
    if (w.last.empty()) return dos_fail(dos_access_denied);
    fat_dirent e;
    if (int rc = locate(m, w, &e)) return rc;
    if (e.is_dir() || e.is_label()) return dos_fail(dos_access_denied);
    // A read-only file opens only for reading.
    if (access != dos_open_read && (e.attr() & dos_attr_read_only)) return dos_fail(dos_access_denied);
    auto f = std::make_shared<image_file>();
    f->drive = w.drive;
    f->entry = e;
    f->access = static_cast<std::uint8_t>(access);
    return new_handle(std::move(f), handle);
}

// An existing file is cut to 0 bytes and gets attr plus archive and the current stamp; a missing
// one is added to its directory. must_be_new turns an existing name into file exists. A pattern
// fails as path not found, and a bad name or a volume or directory attribute as access denied. The
// handle is always read/write.
int image_create(std::string_view path, std::uint8_t attr, int* handle, bool must_be_new) {
    image_where w;
    if (int rc = parse(path, &w)) return rc;
    if (w.last.empty()) return dos_fail(dos_access_denied);
    if (has_wildcards(w.last)) return dos_fail(dos_path_not_found);
    if (!w.last_valid) return dos_fail(dos_access_denied);
    if (attr & (dos_attr_volume | dos_attr_directory)) return dos_fail(dos_access_denied);
    image_mount m;
    if (int rc = image_mount_drive(w.drive, true, &m)) return rc;
    fat_dirent dir;
    if (int rc = locate_parent(m, w, &dir)) return rc;
    std::uint16_t d, t;
    now_stamp(&d, &t);
    fat_dirent e;
    int rc = m.vol.lookup(w.names, &e);
    if (rc == 0) {
        if (must_be_new) return dos_fail(dos_file_exists);
        if (e.is_dir() || e.is_label() || (e.attr() & dos_attr_read_only)) return dos_fail(dos_access_denied);
        if (int r2 = m.vol.resize(&e, 0)) return dos_fail(r2);
        e.raw[11] = static_cast<std::uint8_t>(attr | dos_attr_archive);
        e.set_stamp(d, t);
        if (int r2 = m.vol.store(e)) return dos_fail(r2);
    } else if (rc == dos_file_not_found) {
        fat_dirent fresh;
        std::memcpy(fresh.raw, w.names.back().data(), 11);
        fresh.raw[11] = static_cast<std::uint8_t>(attr | dos_attr_archive);
        fresh.set_stamp(d, t);
        if (int r2 = m.vol.add_entry(dir, fresh.raw, &e)) return dos_fail(r2);
    } else {
        return dos_fail(rc);
    }
    auto f = std::make_shared<image_file>();
    f->drive = w.drive;
    f->entry = e;
    f->access = dos_open_read_write;
    return new_handle(std::move(f), handle);
}

// Leaves the position alone. Rereading the entry first means reads stop at the size now on disk.
int image_read_at(int handle, std::uint32_t offset, void* buf, std::size_t count, std::size_t* got) {
    *got = 0;
    auto f = file_of(handle);
    if (!f) return dos_fail(dos_invalid_handle);
    if (f->access == dos_open_write) return dos_fail(dos_access_denied);
    image_mount m;
    if (int rc = image_mount_drive(f->drive, false, &m)) return rc;
    if (int rc = current_entry(m, *f)) return rc;
    if (int rc = m.vol.read(f->entry, offset, buf, count, got)) return dos_fail(rc);
    return 0;
}

int image_read(int handle, void* buf, std::size_t count, std::size_t* got) {
    *got = 0;
    auto f = file_of(handle);
    if (!f) return dos_fail(dos_invalid_handle);
    if (int rc = image_read_at(handle, f->position, buf, count, got)) return rc;
    // Advances only by the bytes actually read.
    f->position += static_cast<std::uint32_t>(*got);
    return 0;
}

int image_write(int handle, const void* buf, std::size_t count, std::size_t* written) {
    *written = 0;
    auto f = file_of(handle);
    if (!f) return dos_fail(dos_invalid_handle);
    if (f->access == dos_open_read) return dos_fail(dos_access_denied);
    image_mount m;
    if (int rc = image_mount_drive(f->drive, true, &m)) return rc;
    if (int rc = current_entry(m, *f)) return rc;
    // A write of nothing cuts (or stretches) the file at the pointer.
    int rc = count == 0 ? m.vol.resize(&f->entry, f->position)
                        : m.vol.write(&f->entry, f->position, buf, count, written);
    // Advances by whatever was written, even when the write failed partway; a resize writes 0
    // bytes and leaves the position as it is.
    f->position += static_cast<std::uint32_t>(*written);
    f->written = true;
    return rc ? dos_fail(rc) : 0;
}

// From the start the offset counts as unsigned, so -1 gives FFFFFFFFh. From the current place or
// the end the signed offset is added, and a result below 0 fails: size 100 with -200 from the end
// is a seek error. Only a seek from the end mounts the drive. Positions past the end are allowed.
int image_seek(int handle, std::int32_t offset, int method, std::uint32_t* position) {
    auto f = file_of(handle);
    if (!f) return dos_fail(dos_invalid_handle);
    std::int64_t base = 0;
    if (method == dos_seek_cur) {
        base = f->position;
    } else if (method == dos_seek_end) {
        image_mount m;
        if (int rc = image_mount_drive(f->drive, false, &m)) return rc;
        if (int rc = current_entry(m, *f)) return rc;
        base = f->entry.size();
    } else if (method != dos_seek_set) {
        return dos_fail(dos_invalid_function);
    }
    std::int64_t to = method == dos_seek_set ? static_cast<std::int64_t>(static_cast<std::uint32_t>(offset))
                                             : base + offset;
    if (to < 0 || to > 0xFFFFFFFFll) return dos_fail(dos_seek_error);
    f->position = static_cast<std::uint32_t>(to);
    if (position) *position = f->position;
    return 0;
}

int image_close(int handle) {
    auto& st = dos_st();
    auto it = st.image_files.find(handle);
    if (it == st.image_files.end()) return dos_fail(dos_invalid_handle);
    std::shared_ptr<image_file> f = it->second;
    // Both tables drop the handle before the descriptor closes, so its number can be reused at
    // once.
    st.image_files.erase(it);
    st.handles.erase(handle);
    ::close(handle);
    // The last handle of a file written to stamps it with the time, as DOS
    // does when it closes the file.
    if (f.use_count() == 1 && f->written && !f->time_set) {
        image_mount m;
        if (int rc = image_mount_drive(f->drive, true, &m)) return rc;
        if (int rc = current_entry(m, *f)) return rc;
        std::uint16_t d, t;
        now_stamp(&d, &t);
        f->entry.set_stamp(d, t);
        if (int rc = m.vol.store(f->entry)) return dos_fail(rc);
    }
    return 0;
}

// The new number shares the same image_file, so both move one position.
int image_dup(int handle, int* new_handle_out) {
    auto f = file_of(handle);
    if (!f) return dos_fail(dos_invalid_handle);
    return new_handle(f, new_handle_out);
}

int image_force_dup(int handle, int target) {
    auto f = file_of(handle);
    if (!f) return dos_fail(dos_invalid_handle);
    // A program started later gets the standard handles as host descriptors,
    // which cannot reach into the image.
    if (target <= 2) return dos_fail(dos_access_denied);
    // An empty memory file is put in target's place with dup2, so target is a real descriptor
    // again and no longer reaches its old host file.
    int fd = ::memfd_create("velm-diskette-file", MFD_CLOEXEC);
    if (fd < 0) return dos_fail(dos_too_many_open_files);
    if (::dup2(fd, target) < 0) {
        ::close(fd);
        return dos_fail(dos_error_from_errno(errno));
    }
    ::close(fd);
    ::fcntl(target, F_SETFD, FD_CLOEXEC);
    dos_st().handles[target] = dos_handle_info{handle_kind::image_file, 0, -1};
    dos_st().image_files[target] = f;
    return 0;
}

int image_get_file_time(int handle, std::uint16_t* date, std::uint16_t* time) {
    auto f = file_of(handle);
    if (!f) return dos_fail(dos_invalid_handle);
    image_mount m;
    if (int rc = image_mount_drive(f->drive, false, &m)) return rc;
    // Reports the stamp now on disk, not the one cached when the file opened.
    if (int rc = current_entry(m, *f)) return rc;
    *date = f->entry.date();
    *time = f->entry.time();
    return 0;
}

int image_set_file_time(int handle, std::uint16_t date, std::uint16_t time) {
    auto f = file_of(handle);
    if (!f) return dos_fail(dos_invalid_handle);
    image_mount m;
    if (int rc = image_mount_drive(f->drive, true, &m)) return rc;
    if (int rc = current_entry(m, *f)) return rc;
    f->entry.set_stamp(date, time);
    if (int rc = m.vol.store(f->entry)) return dos_fail(rc);
    // Stops close from stamping over this time.
    f->time_set = true;
    return 0;
}

// ---- Names in directories -------------------------------------------------

int image_delete(std::string_view path) {
    image_where w;
    if (int rc = parse(path, &w)) return rc;
    if (w.last.empty()) return dos_fail(dos_access_denied);
    image_mount m;
    if (int rc = image_mount_drive(w.drive, true, &m)) return rc;
    fat_dirent e;
    if (int rc = locate(m, w, &e)) return rc;
    // Only plain files that are not read-only are deleted.
    if (e.is_dir() || e.is_label() || (e.attr() & dos_attr_read_only)) return dos_fail(dos_access_denied);
    if (int rc = m.vol.remove_entry(e, true)) return dos_fail(rc);
    return 0;
}

int image_rename(std::string_view from, std::string_view to) {
    image_where a, b;
    if (int rc = parse(from, &a)) return rc;
    // A target on another device, or naming a device, fails before any disk access.
    if (!image_path(to)) return dos_fail(dos_not_same_device);
    if (int rc = parse(to, &b)) return rc;
    // Both sides must name the same floppy drive.
    if (a.drive != b.drive) return dos_fail(dos_not_same_device);
    if (a.last.empty()) return dos_fail(dos_access_denied);
    image_mount m;
    if (int rc = image_mount_drive(a.drive, true, &m)) return rc;
    fat_dirent e;
    if (int rc = locate(m, a, &e)) return rc;
    if (e.is_label()) return dos_fail(dos_access_denied);
    if (b.last.empty()) return dos_fail(dos_access_denied);
    if (has_wildcards(b.last)) return dos_fail(dos_path_not_found);
    if (!b.last_valid) return dos_fail(dos_access_denied);
    fat_dirent dir;
    if (int rc = locate_parent(m, b, &dir)) return rc;
    fat_dirent there;
    if (m.vol.lookup(b.names, &there) == 0) {
        // The same name again (another spelling of it) changes nothing.
        if (there.dir == e.dir && there.slot == e.slot) return 0;
        return dos_fail(dos_access_denied);
    }
    // A directory cannot move into itself or below.
    if (e.is_dir() && b.names.size() > a.names.size() &&
        std::equal(a.names.begin(), a.names.end(), b.names.begin()))
        return dos_fail(dos_access_denied);
    if (int rc = m.vol.move_entry(e, dir, b.names.back().data())) return dos_fail(rc);
    return 0;
}

int image_host_name(std::string_view path, std::string* name) {
    image_where w;
    if (int rc = parse(path, &w)) return rc;
    image_mount m;
    if (int rc = image_mount_drive(w.drive, false, &m)) return rc;
    fat_dirent e;
    if (w.last.empty()) return dos_fail(dos_file_not_found);
    if (int rc = locate(m, w, &e)) return rc;
    *name = e.display_name();
    return 0;
}

int image_get_attributes(std::string_view path, std::uint8_t* attr) {
    image_where w;
    if (int rc = parse(path, &w)) return rc;
    image_mount m;
    if (int rc = image_mount_drive(w.drive, false, &m)) return rc;
    fat_dirent e;
    if (int rc = locate(m, w, &e)) return rc;
    // The root has no entry and no attributes.
    if (e.root) return dos_fail(dos_path_not_found);
    *attr = e.attr();
    return 0;
}

int image_set_attributes(std::string_view path, std::uint8_t attr) {
    // A volume or directory bit in the request is refused before the disk is touched.
    if (attr & (dos_attr_volume | dos_attr_directory)) return dos_fail(dos_access_denied);
    image_where w;
    if (int rc = parse(path, &w)) return rc;
    image_mount m;
    if (int rc = image_mount_drive(w.drive, true, &m)) return rc;
    fat_dirent e;
    if (int rc = locate(m, w, &e)) return rc;
    if (e.root) return dos_fail(dos_path_not_found);
    if (e.is_label()) return dos_fail(dos_access_denied);
    // Keeps the entry's directory bit and takes only the read-only, hidden, system and archive
    // bits from the request.
    e.raw[11] = static_cast<std::uint8_t>((e.attr() & dos_attr_directory) | (attr & 0x27));
    if (int rc = m.vol.store(e)) return dos_fail(rc);
    return 0;
}

// ---- Directories ----------------------------------------------------------

int image_full_path(std::string_view path, std::string* full) {
    image_where w;
    if (int rc = parse(path, &w)) return rc;
    image_mount m;
    if (int rc = image_mount_drive(w.drive, false, &m)) return rc;
    fat_dirent dir;
    // The directory that would hold the last part must exist, though the part itself need not.
    if (int rc = locate_parent(m, w, &dir)) return rc;
    std::string out = canonical(w);
    if (!w.last_valid) {
        // A pattern stays a pattern, in capitals.
        if (!w.names.empty()) out += "\\";
        // Any last part parse could not store, a bad name as well as a pattern, is added this way.
        for (char c : w.last) out.push_back(dos_upper(c));
    }
    *full = out;
    return 0;
}

int image_get_current_dir(int drive, std::string* dir) {
    if (int rc = dos_check_drive(drive, true)) return rc;
    std::string out;
    // Joined with backslashes, with no drive or leading backslash; the root gives "".
    for (const auto& c : dos_st().drives[drive].cwd) {
        if (!out.empty()) out += "\\";
        out += c;
    }
    *dir = out;
    return 0;
}

int image_change_dir(std::string_view path) {
    image_where w;
    image_mount m;
    fat_dirent e;
    if (int rc = existing_dir(path, false, &w, &m, &e)) return rc;
    std::vector<std::string> cwd;
    // Kept as display names, which parse turns back into 11-character names.
    for (const auto& n : w.names) cwd.push_back(shown_name(n.data()));
    dos_st().drives[w.drive].cwd = cwd;
    return 0;
}

int image_make_dir(std::string_view path) {
    image_where w;
    if (int rc = parse(path, &w)) return rc;
    if (w.last.empty()) return dos_fail(dos_access_denied);
    if (has_wildcards(w.last)) return dos_fail(dos_path_not_found);
    if (!w.last_valid) return dos_fail(dos_access_denied);
    image_mount m;
    if (int rc = image_mount_drive(w.drive, true, &m)) return rc;
    fat_dirent parent;
    if (int rc = locate_parent(m, w, &parent)) return rc;
    fat_dirent e;
    // Any existing entry of that name, file or directory, is refused.
    if (m.vol.lookup(w.names, &e) == 0) return dos_fail(dos_access_denied);
    std::uint16_t d, t;
    now_stamp(&d, &t);
    if (int rc = m.vol.make_dir(parent, w.names.back().data(), d, t)) return dos_fail(rc);
    return 0;
}

int image_remove_dir(std::string_view path) {
    image_where w;
    image_mount m;
    fat_dirent e;
    if (int rc = existing_dir(path, true, &w, &m, &e)) return rc;
    // The root is never removed.
    if (e.root) return dos_fail(dos_access_denied);
    std::vector<std::string> cwd;
    for (const auto& c : dos_st().drives[w.drive].cwd) {
        char n[11];
        if (fat_name_of(c, n)) cwd.emplace_back(n, 11);
    }
    // The drive's current directory is compared in 11-character form, so another spelling of it is
    // still refused.
    if (cwd == w.names) return dos_fail(dos_remove_current_dir);
    std::vector<fat_dirent> inside;
    if (int rc = m.vol.list(e, &inside)) return dos_fail(rc);
    for (const auto& i : inside)
        if (i.raw[0] != '.') return dos_fail(dos_access_denied);
    if (int rc = m.vol.remove_entry(e, true)) return dos_fail(rc);
    return 0;
}

int image_find_dir(std::string_view dir_path, std::string* canonical_path) {
    image_where w;
    image_mount m;
    fat_dirent dir;
    if (int rc = existing_dir(dir_path, false, &w, &m, &dir)) return rc;
    *canonical_path = canonical(w);
    return 0;
}

int image_dir_entries(const std::string& canonical_path, std::vector<image_entry>* out) {
    out->clear();
    image_where w;
    image_mount m;
    fat_dirent dir;
    if (int rc = existing_dir(canonical_path, false, &w, &m, &dir)) return rc;
    std::vector<fat_dirent> entries;
    if (int rc = m.vol.list(dir, &entries)) return dos_fail(rc);
    for (const auto& e : entries) {
        // Volume labels are skipped and directories report size 0; the slot is kept for each
        // entry.
        if (e.is_label()) continue;
        image_entry ie{};
        e.name(ie.name);
        ie.attr = e.attr();
        ie.time = e.time();
        ie.date = e.date();
        ie.size = e.is_dir() ? 0 : e.size();
        ie.slot = e.slot;
        out->push_back(ie);
    }
    return 0;
}

// ---- Drive facts ----------------------------------------------------------

int image_free_space(int drive, dos_disk_space* out) {
    image_mount m;
    if (int rc = image_mount_drive(drive, false, &m)) return rc;
    out->bytes_per_sector = m.vol.bytes_per_sector();
    out->sectors_per_cluster = m.vol.sectors_per_cluster();
    // The cluster counts are cut to 16 bits.
    out->total_clusters = static_cast<std::uint16_t>(m.vol.cluster_count());
    out->available_clusters = static_cast<std::uint16_t>(m.vol.free_clusters());
    return 0;
}

int image_label_read(int drive, std::string* label) {
    label->clear();
    image_mount m;
    if (int rc = image_mount_drive(drive, false, &m)) return rc;
    if (int rc = m.vol.label(label)) return dos_fail(rc);
    return 0;
}

int image_label_write(int drive, std::string_view label) {
    image_mount m;
    if (int rc = image_mount_drive(drive, true, &m)) return rc;
    std::uint16_t d, t;
    // The label entry gets the current time as its stamp.
    now_stamp(&d, &t);
    if (int rc = m.vol.set_label(label, d, t)) return dos_fail(rc);
    return 0;
}

}  // namespace velm
