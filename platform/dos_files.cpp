// File handles, attributes, dates, rename and delete over host files.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <cstdio>
#include <cstring>

#include "platform/dos_internal.h"
#include "platform/fat_dos.h"

namespace velm {

namespace {

// Hidden, system and archive live here where the file system keeps user
// extended attributes; elsewhere they are derived from the name and type.
constexpr const char* attr_xattr = attr_xattr_name;

// A handle is valid when the shared handle table holds it, or when it is one of the standard
// descriptors 0 to 2 and is still open in the process (F_GETFD succeeds). Negative numbers, and
// open descriptors above 2 that were never registered, are refused.
bool valid_handle(int h) {
    if (h < 0) return false;
    if (dos_st().handles.count(h)) return true;
    return h <= 2 && ::fcntl(h, F_GETFD) != -1;
}

// The DOS handle number is the host descriptor itself, so the table is keyed by fd. An existing
// entry for the same fd is overwritten. The function always returns 0.
int register_handle(int fd, dos_handle_info info, int* handle) {
    dos_st().handles[fd] = info;
    *handle = fd;
    return 0;
}

// Maps reserved device names onto host objects. NUL opens /dev/null as a null_device. CON
// duplicates stdout for writing or stdin for reading. PRN is port 1, and LPTn takes its port from
// the fourth character, so "LPT3" gives 3. Any other device name is refused with access denied.
int open_device(const std::string& dev, bool write, int* handle) {
    if (dev == "NUL") {
        int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd < 0) return dos_fail(dos_error_from_errno(errno));
        return register_handle(fd, {handle_kind::null_device, 0, -1}, handle);
    }
    if (dev == "CON") {
        // With a minimum of 3, the copy never lands on a standard slot. Closing the CON handle
        // later therefore leaves the process's own stdin or stdout open.
        int fd = ::fcntl(write ? 1 : 0, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) return dos_fail(dos_error_from_errno(errno));
        return register_handle(fd, {}, handle);
    }
    if (dev == "PRN") return printer_open(1, handle);
    if (dev.size() == 4 && dev.compare(0, 3, "LPT") == 0) return printer_open(dev[3] - '0', handle);
    return dos_fail(dos_access_denied);
}

// Only the owner write bit decides read-only. Group and other bits play no part: mode 0466 counts
// as read-only, 0644 does not.
bool read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Device nodes, pipes and sockets of the host are no DOS files: with C: on
// the host root, writing, deleting or renaming one (C:\DEV\NULL, a disk)
// would damage the machine, so those services refuse them.
bool host_special(const struct stat& st) {
    // Regular files, directories and symbolic links are not special. Callers using stat judge a
    // link by its target; callers using lstat judge the link itself.
    return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// Checks a new host name is one DOS could have made.
int check_new_name(const dos_resolved& r) {
    // A wildcard in the last component gives path-not-found. Otherwise the final host component
    // must pass valid_83, or access is denied. The form valid_83 writes into up is discarded here;
    // only the yes or no counts.
    if (has_wildcards(r.last)) return dos_fail(dos_path_not_found);
    std::string up;
    if (r.parts.empty() || !valid_83(r.parts.back(), &up)) return dos_fail(dos_access_denied);
    return 0;
}

// Copies between handles of which one is on a diskette image (no host
// descriptor to hand to the kernel).
int copy_through_buffer(int from, int to, std::uint32_t count, std::uint32_t* copied) {
    // Goes through dos_read and dos_write, so image handles use their own code. The copy runs in
    // 32 KiB steps: a count of 70000 reads 32768, 32768, then 4464 bytes. *copied counts only
    // bytes actually written.
    std::vector<char> buf(32768);
    while (*copied < count) {
        std::size_t got = 0, put = 0;
        if (int rc = dos_read(from, buf.data(), std::min<std::size_t>(buf.size(), count - *copied), &got)) return rc;
        // The end of the source ends the copy with success, even when *copied is below count.
        if (got == 0) return 0;
        if (int rc = dos_write(to, buf.data(), got, &put)) return rc;
        *copied += static_cast<std::uint32_t>(put);
        if (put < got) return 0;  // a full disk: a short count
    }
    return 0;
}

// Shared by create, create-new and create-unique. An image path is handed off whole. A device name
// opens that device for writing, and create-new refuses it because the device always exists. Root,
// "." and ".." are refused. An existing target must be a writable, non-special, non-directory
// file. A new name must be one DOS could make. Volume and directory attributes are refused only
// after these checks.
int do_create(std::string_view path, std::uint8_t attr, int* handle, bool must_be_new,
              mode_t mode = 0666) {
    if (image_path(path)) return image_create(path, attr, handle, must_be_new);
    dos_resolved r;
    if (int rc = dos_resolve(path, &r)) return rc;
    if (!r.device.empty()) {
        if (must_be_new) return dos_fail(dos_file_exists);
        return open_device(r.device, true, handle);
    }
    if (r.root || r.last == "." || r.last == "..") return dos_fail(dos_access_denied);
    if (r.exists) {
        if (must_be_new) return dos_fail(dos_file_exists);
        struct stat st {};
        if (r.is_dir || ::stat(r.host.c_str(), &st) != 0 || read_only(st) || host_special(st))
            return dos_fail(dos_access_denied);
    } else if (int rc = check_new_name(r)) {
        return rc;
    }
    if (attr & (dos_attr_volume | dos_attr_directory)) return dos_fail(dos_access_denied);
    // O_EXCL with O_CREAT makes the existence test and the creation one atomic step. A name taken
    // in the meantime still ends as dos_file_exists, which dos_create_unique uses to try another
    // name. Without must_be_new, O_TRUNC empties an existing file.
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (must_be_new ? O_EXCL : O_TRUNC);
    int fd = ::open(r.host.c_str(), flags, mode);
    if (fd < 0) {
        if (errno == EEXIST) return dos_fail(dos_file_exists);
        return dos_fail(dos_error_from_errno(errno));
    }
    // Each service here that changes a directory's names calls dos_forget_dir on that directory
    // after success; for a create, that is the new file's parent.
    dos_forget_dir(r.dir_host);
    // Hidden or system are stored together with archive. The result of store_extra_attributes is
    // not checked, so failing to store does not fail the create. With neither bit set, nothing is
    // stored and the derived values apply.
    if (attr & (dos_attr_hidden | dos_attr_system)) store_extra_attributes(r.host, attr | dos_attr_archive);
    // Read-only is applied after the open, on the descriptor. The handle just returned stays
    // writable, because permission is checked only at open time. All three write bits are removed;
    // if fstat fails, the mode is left as created.
    if (attr & dos_attr_read_only) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    }
    return register_handle(fd, {}, handle);
}

}  // namespace

// ---- Attributes and times -------------------------------------------------

std::uint8_t host_attributes(const std::string& host, bool* ok) {
    // stat follows symbolic links. On failure *ok is set false (when given) and 0 is returned.
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) {
        if (ok) *ok = false;
        return 0;
    }
    if (ok) *ok = true;
    return host_attributes_of(host, st);
}

// The stored byte counts only when getxattr returns exactly one byte. Absence, an error or any
// other size passes -1, which makes host_attributes_from derive the bits instead.
std::uint8_t host_attributes_of(const std::string& host, const struct stat& st) {
    unsigned char stored = 0;
    return host_attributes_from(host, st, ::getxattr(host.c_str(), attr_xattr, &stored, 1) == 1 ? stored : -1);
}

// A directory gets the directory bit and never read-only. Any other object gets read-only from its
// owner write bit. A stored byte supplies only hidden, system and archive. Without one, a leading
// dot means hidden and a regular file means archive. Example: "/x/.profile", mode 0444, nothing
// stored, gives read-only, hidden and archive.
std::uint8_t host_attributes_from(const std::string& host, const struct stat& st, int stored) {
    std::uint8_t a = 0;
    if (S_ISDIR(st.st_mode)) {
        a |= dos_attr_directory;
    } else if (read_only(st)) {
        a |= dos_attr_read_only;
    }
    if (stored >= 0) {
        a |= stored & (dos_attr_hidden | dos_attr_system | dos_attr_archive);
    } else {
        // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
        // the base name.
        std::string base = host.substr(host.find_last_of('/') + 1);
        if (!base.empty() && base.front() == '.') a |= dos_attr_hidden;
        if (S_ISREG(st.st_mode)) a |= dos_attr_archive;
    }
    return a;
}

// Only hidden, system and archive are kept in the byte. A file system without user attributes
// reports success, leaving the derived values in place. Other errors return a DOS error code
// without dos_fail; dos_set_attributes wraps it. After a successful store, the parent directory is
// marked.
int store_extra_attributes(const std::string& host, std::uint8_t attr) {
    unsigned char v = attr & (dos_attr_hidden | dos_attr_system | dos_attr_archive);
    if (::setxattr(host.c_str(), attr_xattr, &v, 1, 0) != 0) {
        // Without user attributes the derived values stand.
        if (errno == ENOTSUP || errno == EOPNOTSUPP) return 0;
        return dos_error_from_errno(errno);
    }
    mark_keeps_attributes(host_parent(host));
    return 0;
}

// Marks a directory once: if any one-byte marker already exists, nothing is written. The result of
// setxattr is not checked.
void mark_keeps_attributes(const std::string& host_dir) {
    char v = 0;
    if (::getxattr(host_dir.c_str(), keeps_attr_xattr, &v, 1) == 1) return;
    const char one = '1';
    ::setxattr(host_dir.c_str(), keeps_attr_xattr, &one, 1, 0);
}

// Only a moved name that carries a stored attribute byte marks its destination directory.
void carry_keeps_attributes(const std::string& moved, const std::string& to_dir) {
    unsigned char v = 0;
    if (::getxattr(moved.c_str(), attr_xattr, &v, 1) == 1) mark_keeps_attributes(to_dir);
}

// Converts through local time. DOS dates reach only from 1980 to 2107, so earlier times become
// 1980-01-01 00:00:00 and later ones the last moment DOS can hold. A 1975 timestamp therefore
// reads as 1 January 1980.
void dos_time_from_host(std::time_t t, std::uint16_t* date, std::uint16_t* time) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    if (year < 1980) {
        *date = dos_pack_date(1980, 1, 1);
        *time = 0;
        return;
    }
    // DOS time keeps seconds in two-second steps, so 23:59:58 is the last time of day it can
    // express.
    if (year > 2107) {
        *date = dos_pack_date(2107, 12, 31);
        *time = dos_pack_time(23, 59, 58);
        return;
    }
    *date = dos_pack_date(year, tm.tm_mon + 1, tm.tm_mday);
    *time = dos_pack_time(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Builds local time from the packed fields and lets mktime turn it into host seconds.
std::time_t host_time_from_dos(std::uint16_t date, std::uint16_t time) {
    dos_date_fields d = dos_unpack_date(date);
    dos_time_fields t = dos_unpack_time(time);
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // A value of -1 lets mktime decide whether daylight saving applies. mktime also normalises
    // out-of-range fields, so a stored 30 February in a non-leap year becomes 2 March.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// ---- Handles --------------------------------------------------------------

int dos_open(std::string_view path, std::uint8_t mode, int* handle) {
    // The low three bits select access: 0 read, 1 write, 2 both; 3 to 7 are refused. The upper
    // bits reach image_open but play no part in host opens.
    int access = mode & 7;
    if (access > 2) return dos_fail(dos_invalid_access);
    if (image_path(path)) return image_open(path, mode, handle);
    dos_resolved r;
    // Only read-only opens pass resolve_program_alias to dos_resolve; opens for writing resolve
    // without it.
    if (int rc = dos_resolve(path, &r, access == dos_open_read ? unsigned{resolve_program_alias} : 0u)) return rc;
    // Any access other than read opens the device for writing, so CON opened read-write duplicates
    // stdout.
    if (!r.device.empty()) return open_device(r.device, access != dos_open_read, handle);
    if (has_wildcards(r.last)) return dos_fail(dos_file_not_found);
    if (!r.exists) return dos_fail(dos_file_not_found);
    if (r.is_dir) return dos_fail(dos_access_denied);
    struct stat st {};
    if (::stat(r.host.c_str(), &st) != 0) return dos_fail(dos_error_from_errno(errno));
    // Root ignores the permission bits; DOS never does.
    if (access != dos_open_read && (read_only(st) || host_special(st))) return dos_fail(dos_access_denied);
    int flags = (access == dos_open_read ? O_RDONLY : access == dos_open_write ? O_WRONLY : O_RDWR);
    int fd = ::open(r.host.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return dos_fail(dos_error_from_errno(errno));
    return register_handle(fd, {}, handle);
}

int dos_create(std::string_view path, std::uint8_t attr, int* handle) {
    return do_create(path, attr, handle, false);
}

int dos_create_new(std::string_view path, std::uint8_t attr, int* handle) {
    return do_create(path, attr, handle, true);
}

int dos_create_unique(std::string_view dir, std::uint8_t attr, int* handle, std::string* path) {
    std::string base(dir);
    // A trailing separator or colon is kept as given. "C:" stays "C:" and names a file in that
    // drive's current directory, while "C:\TMP" becomes "C:\TMP\".
    if (base.empty() || (base.back() != '\\' && base.back() != '/' && base.back() != ':')) base += "\\";
    auto& st = dos_st();
    for (int tries = 0; tries < 1000; ++tries) {
        char name[16];
        // The counter is incremented before each try, so two names made in the same second by the
        // same process still differ. Multiplication wraps modulo 2^32.
        std::uint32_t v = static_cast<std::uint32_t>(std::time(nullptr)) * 2654435761u ^
                          (++st.unique_counter * 40503u) ^ static_cast<std::uint32_t>(::getpid());
        // %08X yields exactly eight uppercase hex digits with no extension, which always form a
        // valid 8.3 name and fit in 16 bytes with the terminator.
        std::snprintf(name, sizeof name, "%08X", v);
        // Unique files are temporary ones (the swap file holds VELM's whole
        // memory and environment): nobody else may read them.
        int rc = do_create(base + name, attr, handle, true, 0600);
        // Only a name already taken moves on to the next try. Any other failure ends the search
        // with that error; 1000 collisions give dos_cannot_make.
        if (rc == dos_file_exists) continue;
        if (rc) return rc;
        std::string full;
        // The full path is reported when dos_full_path succeeds; otherwise the path as joined here
        // is reported.
        if (dos_full_path(base + name, &full) == 0) {
            *path = full;
        } else {
            *path = base + name;
        }
        return 0;
    }
    return dos_fail(dos_cannot_make);
}

// Image handles are checked first, then the host read retries on EINTR. Reading a directory
// descriptor reports access denied.
int dos_read(int handle, void* buf, std::size_t count, std::size_t* got) {
    *got = 0;
    if (image_handle(handle)) return image_read(handle, buf, count, got);
    if (!valid_handle(handle)) return dos_fail(dos_invalid_handle);
    ssize_t n;
    do {
        n = ::read(handle, buf, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return dos_fail(errno == EISDIR ? dos_access_denied : dos_error_from_errno(errno));
    *got = static_cast<std::size_t>(n);
    return 0;
}

// pread leaves the file position where it was. Past 32 bits, an image read returns success with no
// bytes.
int dos_read_at(int handle, std::uint64_t offset, void* buf, std::size_t count, std::size_t* got) {
    *got = 0;
    if (image_handle(handle)) {
        if (offset > 0xFFFFFFFFu) return 0;  // past any diskette's end
        return image_read_at(handle, static_cast<std::uint32_t>(offset), buf, count, got);
    }
    if (!valid_handle(handle)) return dos_fail(dos_invalid_handle);
    ssize_t n;
    do {
        n = ::pread(handle, buf, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    // Pipes and terminals cannot take an offset. They fall back to a plain read at the current
    // position, ignoring offset.
    if (n < 0 && errno == ESPIPE) return dos_read(handle, buf, count, got);
    if (n < 0) return dos_fail(errno == EISDIR ? dos_access_denied : dos_error_from_errno(errno));
    *got = static_cast<std::size_t>(n);
    return 0;
}

// For an image, the current position is saved, the end is found, and the position is put back, so
// asking the length does not move the file pointer. For a host file, fstat gives the size, and
// anything but a regular file reports 0.
int dos_file_length(int handle, std::uint64_t* length) {
    *length = 0;
    if (image_handle(handle)) {
        std::uint32_t cur = 0, end = 0;
        if (int rc = image_seek(handle, 0, dos_seek_cur, &cur)) return rc;
        if (int rc = image_seek(handle, 0, dos_seek_end, &end)) return rc;
        image_seek(handle, static_cast<std::int32_t>(cur), dos_seek_set, &cur);
        *length = end;
        return 0;
    }
    if (!valid_handle(handle)) return dos_fail(dos_invalid_handle);
    struct stat st {};
    if (::fstat(handle, &st) != 0) return dos_fail(dos_error_from_errno(errno));
    *length = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    return 0;
}

// Copies up to count bytes from the current position of one handle to the other. A registered
// handle of any kind other than a plain file, such as NUL or a printer, is refused. Unregistered
// standard handles are allowed.
int dos_copy_data(int from, int to, std::uint32_t count, std::uint32_t* copied) {
    *copied = 0;
    if (image_handle(from) || image_handle(to)) return copy_through_buffer(from, to, count, copied);
    if (!valid_handle(from) || !valid_handle(to)) return dos_fail(dos_invalid_handle);
    auto& handles = dos_st().handles;
    for (int h : {from, to}) {
        auto it = handles.find(h);
        if (it != handles.end() && it->second.kind != handle_kind::file) return dos_fail(dos_invalid_handle);
    }
    bool in_kernel = true;
    std::vector<char> buf;
    while (*copied < count) {
        std::size_t want = count - *copied;
        ssize_t n = -1;
        if (in_kernel) {
            n = ::copy_file_range(from, nullptr, to, nullptr, want, 0);
            // These errors mean the kernel cannot copy between these two descriptors. The call
            // switches to a 1 MiB buffer for the rest of the copy and retries the same chunk, with
            // nothing counted yet.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                          errno == EBADF)) {
                in_kernel = false;
                continue;
            }
        } else {
            if (buf.empty()) buf.resize(1 << 20);
            n = ::read(from, buf.data(), std::min(want, buf.size()));
            if (n > 0) {
                std::size_t done = 0;
                while (done < static_cast<std::size_t>(n)) {
                    ssize_t w = ::write(to, buf.data() + done, static_cast<std::size_t>(n) - done);
                    if (w < 0 && errno == EINTR) continue;
                    if (w <= 0) {
                        *copied += static_cast<std::uint32_t>(done);
                        // Bytes written from this chunk before the failure are still added to
                        // *copied. Only a full disk or an over-large file counts as success with a
                        // short count.
                        if (w < 0 && errno != ENOSPC && errno != EDQUOT && errno != EFBIG)
                            return dos_fail(dos_error_from_errno(errno));
                        return 0;  // a full disk: a short count
                    }
                    done += static_cast<std::size_t>(w);
                }
            }
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return 0;
            return dos_fail(dos_error_from_errno(errno));
        }
        if (n == 0) break;  // the end of the source
        *copied += static_cast<std::uint32_t>(n);
    }
    return 0;
}

// Registered handles that are neither plain files nor NUL go to printer_write. Everything else is
// written to the host descriptor.
int dos_write(int handle, const void* buf, std::size_t count, std::size_t* written) {
    *written = 0;
    if (image_handle(handle)) return image_write(handle, buf, count, written);
    if (!valid_handle(handle)) return dos_fail(dos_invalid_handle);
    auto& handles = dos_st().handles;
    auto it = handles.find(handle);
    if (it != handles.end() && it->second.kind != handle_kind::file &&
        it->second.kind != handle_kind::null_device)
        return printer_write(handle, it->second, buf, count, written);
    // A write of zero bytes sets the file length to the current position. At offset 100 in a
    // 500-byte file, the file becomes 100 bytes long. If lseek fails, as on a pipe, nothing
    // happens and the call succeeds.
    if (count == 0) {
        off_t pos = ::lseek(handle, 0, SEEK_CUR);
        if (pos >= 0 && ::ftruncate(handle, pos) != 0) return dos_fail(dos_error_from_errno(errno));
        return 0;
    }
    const char* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(handle, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full disk shows as a short count, as on DOS.
            if ((errno == ENOSPC || errno == EDQUOT || errno == EFBIG) && done > 0) break;
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
            // Any other error fails the whole call, and *written stays 0 even if earlier passes
            // wrote bytes.
            return dos_fail(dos_error_from_errno(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    *written = done;
    return 0;
}

int dos_seek(int handle, std::int32_t offset, int method, std::uint32_t* position) {
    if (image_handle(handle)) return image_seek(handle, offset, method, position);
    if (!valid_handle(handle)) return dos_fail(dos_invalid_handle);
    // DOS methods map to SEEK_SET, SEEK_CUR and SEEK_END; any other value gives invalid function.
    int whence = method == dos_seek_set ? SEEK_SET : method == dos_seek_cur ? SEEK_CUR
               : method == dos_seek_end ? SEEK_END : -1;
    if (whence < 0) return dos_fail(dos_invalid_function);
    // CX:DX of a move from the start is unsigned: files up to 4 GB are reachable.
    off_t to = method == dos_seek_set ? static_cast<off_t>(static_cast<std::uint32_t>(offset)) : offset;
    // An offset of 0xFFFFFFFF moves to 4294967295 from the start, but one byte back from the
    // current position or end. Any failure other than ESPIPE, such as a negative result, reports a
    // seek error.
    off_t pos = ::lseek(handle, to, whence);
    if (pos < 0) {
        if (errno == ESPIPE) {
            if (position) *position = 0;
            return 0;  // devices and pipes: DOS ignores the move
        }
        return dos_fail(dos_seek_error);
    }
    // Past 4 GB the answer is the most DOS can say, never a wrapped-round
    // small number.
    if (position) *position = pos > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(pos);
    return 0;
}

// Image handles close through their own code. For others, the table entry is removed before the
// descriptor is closed. A printer pipe is closed only when no other registered handle shares its
// pid, so duplicates keep the printer open until the last one goes. The result of close is not
// checked: a valid handle always gives 0.
int dos_close(int handle) {
    if (image_handle(handle)) return image_close(handle);
    if (!valid_handle(handle)) return dos_fail(dos_invalid_handle);
    auto& handles = dos_st().handles;
    auto it = handles.find(handle);
    dos_handle_info info;
    bool known = it != handles.end();
    if (known) {
        info = it->second;
        handles.erase(it);
    }
    ::close(handle);
    if (known && info.kind == handle_kind::printer_pipe) {
        bool shared = false;
        for (const auto& [h, other] : handles)
            if (other.kind == handle_kind::printer_pipe && other.pid == info.pid) shared = true;
        if (!shared) printer_close(info);
    }
    return 0;
}

int dos_dup(int handle, int* new_handle) {
    if (image_handle(handle)) return image_dup(handle, new_handle);
    if (!valid_handle(handle)) return dos_fail(dos_invalid_handle);
    // The copy is placed at 3 or above and closes on exec. It inherits the source's table entry,
    // so a duplicate of a printer pipe is also a printer pipe with the same pid.
    int fd = ::fcntl(handle, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return dos_fail(dos_error_from_errno(errno));
    dos_handle_info info;
    auto it = dos_st().handles.find(handle);
    if (it != dos_st().handles.end()) info = it->second;
    return register_handle(fd, info, new_handle);
}

// A registered target is first closed through dos_close, so printer bookkeeping runs. An
// unregistered open target is closed by dup2 itself. Handles 0 to 2 stay without close-on-exec,
// since dup2 clears that flag on the new descriptor.
int dos_force_dup(int handle, int target) {
    if (!valid_handle(handle) || target < 0) return dos_fail(dos_invalid_handle);
    if (handle == target) return 0;
    if (image_handle(handle)) {
        if (dos_st().handles.count(target)) dos_close(target);
        return image_force_dup(handle, target);
    }
    dos_handle_info info;
    auto& handles = dos_st().handles;
    if (auto it = handles.find(handle); it != handles.end()) info = it->second;
    if (handles.count(target)) dos_close(target);
    if (::dup2(handle, target) < 0) return dos_fail(dos_error_from_errno(errno));
    // Only the standard handles pass to programs started later.
    if (target > 2) ::fcntl(target, F_SETFD, FD_CLOEXEC);
    // A plain file redirected onto 0 to 2 needs no table entry, because valid_handle accepts open
    // standard descriptors anyway. Other kinds keep their entry there, so writes still route to
    // the printer.
    if (target > 2 || info.kind != handle_kind::file) {
        handles[target] = info;
    } else {
        handles.erase(target);
    }
    return 0;
}

// ---- Names in directories -------------------------------------------------

int dos_delete(std::string_view path) {
    if (image_path(path)) return image_delete(path);
    dos_resolved r;
    if (int rc = dos_resolve(path, &r)) return rc;
    if (!r.device.empty()) return dos_fail(dos_access_denied);
    if (has_wildcards(r.last) || !r.exists) return dos_fail(dos_file_not_found);
    if (r.is_dir) return dos_fail(dos_access_denied);
    struct stat st {};
    if (::lstat(r.host.c_str(), &st) != 0) return dos_fail(dos_error_from_errno(errno));
    if (host_special(st) || (!S_ISLNK(st.st_mode) && read_only(st))) return dos_fail(dos_access_denied);
    if (::unlink(r.host.c_str()) != 0) return dos_fail(dos_error_from_errno(errno));
    dos_forget_dir(r.dir_host);
    return 0;
}

// An image source is handed to image_rename whole, while a host source with an image target is on
// another device. Source and target must resolve to the same drive. An existing target is refused
// unless it is the same host path.
int dos_rename(std::string_view from, std::string_view to) {
    if (image_path(from)) return image_rename(from, to);
    if (image_path(to)) return dos_fail(dos_not_same_device);
    dos_resolved a, b;
    if (int rc = dos_resolve(from, &a)) return rc;
    if (!a.device.empty()) return dos_fail(dos_access_denied);
    if (has_wildcards(a.last) || !a.exists) return dos_fail(dos_file_not_found);
    if (a.root) return dos_fail(dos_access_denied);
    struct stat from_st {};
    if (::lstat(a.host.c_str(), &from_st) == 0 && host_special(from_st)) return dos_fail(dos_access_denied);
    if (int rc = dos_resolve(to, &b)) return rc;
    if (!b.device.empty()) return dos_fail(dos_access_denied);
    if (a.drive != b.drive) return dos_fail(dos_not_same_device);
    if (b.exists) {
        // A change of case only names the same file: nothing to do.
        if (b.host == a.host) return 0;
        return dos_fail(dos_access_denied);
    }
    if (int rc = check_new_name(b)) return rc;
    // Refuses moving a directory into itself. "/c/DOS" into "/c/DOS/OLD" is refused, but "/c/DOSX"
    // passes, because the prefix must end in a slash.
    if (a.is_dir && b.host.compare(0, a.host.size() + 1, a.host + "/") == 0)
        return dos_fail(dos_access_denied);
    // RENAME_NOREPLACE makes the target test and the move one step, and EEXIST becomes access
    // denied. Where the kernel or file system lacks it, an access check and a plain rename are
    // used instead.
    if (::renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, b.host.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EINVAL || errno == ENOSYS) {
            if (::access(b.host.c_str(), F_OK) == 0) return dos_fail(dos_access_denied);
            if (::rename(a.host.c_str(), b.host.c_str()) != 0) return dos_fail(dos_error_from_errno(errno));
        } else {
            return dos_fail(errno == EEXIST ? dos_access_denied : dos_error_from_errno(errno));
        }
    }
    // The attributes kept with the file go along: its new folder's listings must read them.
    if (a.dir_host != b.dir_host) carry_keeps_attributes(b.host, b.dir_host);
    dos_forget_dir(a.dir_host);
    dos_forget_dir(b.dir_host);
    return 0;
}

// Returns the final host component that the DOS path resolved to. Devices, missing names and the
// root give file-not-found.
int dos_host_name(std::string_view path, std::string* name) {
    if (image_path(path)) return image_host_name(path, name);
    dos_resolved r;
    if (int rc = dos_resolve(path, &r)) return rc;
    if (!r.device.empty() || !r.exists || r.root || r.parts.empty()) return dos_fail(dos_file_not_found);
    *name = r.parts.back();
    return 0;
}

// host_name becomes the new host component as given, after rejecting empty, ".", "..", and names
// containing a slash or NUL.
int dos_rename_as(std::string_view from, std::string_view to, const std::string& host_name) {
    if (host_name.empty() || host_name == "." || host_name == ".." || host_name.find('/') != std::string::npos ||
        host_name.find('\0') != std::string::npos)
        return dos_fail(dos_access_denied);
    if (image_path(from) || image_path(to)) {
        // A diskette knows only 8.3 names: a long one gives way to the target's.
        std::string up;
        // On an image, a name that fails valid_83 renames to to unchanged. Otherwise the form
        // valid_83 gives replaces to's final component: with to "A:\DIR\X.TXT" and "readme.txt",
        // the directory part "A:\DIR\" is kept.
        if (!valid_83(host_name, &up)) return dos_rename(from, to);
        std::string_view t = to;
        std::size_t cut = t.find_last_of("\\/");
        // With no separator, a drive prefix such as "A:" is kept, and a bare name leaves an empty
        // directory part.
        std::string dir(cut == std::string_view::npos ? (t.size() >= 2 && t[1] == ':' ? t.substr(0, 2) : "")
                                                      : t.substr(0, cut + 1));
        return dos_rename(from, dir + up);
    }
    dos_resolved a, b;
    if (int rc = dos_resolve(from, &a)) return rc;
    if (!a.device.empty() || a.root) return dos_fail(dos_access_denied);
    if (has_wildcards(a.last) || !a.exists) return dos_fail(dos_file_not_found);
    if (int rc = dos_resolve(to, &b)) return rc;
    if (!b.device.empty()) return dos_fail(dos_access_denied);
    if (a.drive != b.drive) return dos_fail(dos_not_same_device);
    // The target goes into b's directory under host_name. The final name in to is used only to
    // find that directory, and host_name is not checked for 8.3 form here.
    std::string target = b.dir_host + "/" + host_name;
    if (target == a.host) return 0;
    if (::renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EINVAL || errno == ENOSYS) {
            if (::access(target.c_str(), F_OK) == 0) return dos_fail(dos_access_denied);
            if (::rename(a.host.c_str(), target.c_str()) != 0) return dos_fail(dos_error_from_errno(errno));
        } else {
            return dos_fail(errno == EEXIST ? dos_access_denied : dos_error_from_errno(errno));
        }
    }
    dos_forget_dir(a.dir_host);
    dos_forget_dir(b.dir_host);
    return 0;
}

// Both names must exist, and the source takes the target's place. On the host, rename replaces it
// in one step; a diskette has to delete and then rename. The same host path on both sides succeeds
// with nothing done.
int dos_replace(std::string_view from, std::string_view to) {
    if (image_path(from) || image_path(to)) {
        // A diskette has no single step for it: the old file goes first.
        if (!image_path(from) || !image_path(to)) return dos_fail(dos_not_same_device);
        if (int rc = image_delete(to)) return rc;
        return image_rename(from, to);
    }
    dos_resolved a, b;
    if (int rc = dos_resolve(from, &a)) return rc;
    if (!a.device.empty() || a.root || a.is_dir) return dos_fail(dos_access_denied);
    if (has_wildcards(a.last) || !a.exists) return dos_fail(dos_file_not_found);
    if (int rc = dos_resolve(to, &b)) return rc;
    if (!b.device.empty() || b.root || b.is_dir) return dos_fail(dos_access_denied);
    if (has_wildcards(b.last) || !b.exists) return dos_fail(dos_file_not_found);
    if (a.drive != b.drive) return dos_fail(dos_not_same_device);
    if (a.host == b.host) return 0;
    struct stat st {};
    if (::lstat(a.host.c_str(), &st) != 0) return dos_fail(dos_error_from_errno(errno));
    if (host_special(st)) return dos_fail(dos_access_denied);
    if (::lstat(b.host.c_str(), &st) != 0) return dos_fail(dos_error_from_errno(errno));
    // The target must not be special or a directory. Unless it is a symbolic link, it must also be
    // writable.
    if (host_special(st) || S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && read_only(st)))
        return dos_fail(dos_access_denied);
    if (::rename(a.host.c_str(), b.host.c_str()) != 0) return dos_fail(dos_error_from_errno(errno));
    dos_forget_dir(a.dir_host);
    dos_forget_dir(b.dir_host);
    return 0;
}

// Gives to the source's permission bits, limited by the umask. Source 0755 with umask 022 gives
// 0755; with umask 077 it gives 0700. Image handles are left alone and report success.
int dos_copy_access(int from, int to) {
    if (image_handle(from) || image_handle(to)) return 0;
    if (!valid_handle(from) || !valid_handle(to)) return dos_fail(dos_invalid_handle);
    struct stat st {};
    if (::fstat(from, &st) != 0) return dos_fail(dos_error_from_errno(errno));
    // umask can be read only by setting it, so it is set to 0 and immediately restored.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(to, st.st_mode & 0777 & ~mask) != 0) return dos_fail(dos_error_from_errno(errno));
    return 0;
}

int dos_get_file_time(int handle, std::uint16_t* date, std::uint16_t* time) {
    if (image_handle(handle)) return image_get_file_time(handle, date, time);
    if (!valid_handle(handle)) return dos_fail(dos_invalid_handle);
    struct stat st {};
    if (::fstat(handle, &st) != 0) return dos_fail(dos_error_from_errno(errno));
    // The modification time is reported, clamped into the DOS date range.
    dos_time_from_host(st.st_mtime, date, time);
    return 0;
}

int dos_set_file_time(int handle, std::uint16_t date, std::uint16_t time) {
    if (image_handle(handle)) return image_set_file_time(handle, date, time);
    if (!valid_handle(handle)) return dos_fail(dos_invalid_handle);
    timespec ts[2];
    // UTIME_OMIT leaves the access time untouched. Only the modification time is set, in whole
    // seconds.
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = host_time_from_dos(date, time);
    ts[1].tv_nsec = 0;
    if (::futimens(handle, ts) != 0) return dos_fail(dos_error_from_errno(errno));
    return 0;
}

int dos_get_attributes(std::string_view path, std::uint8_t* attr) {
    if (image_path(path)) return image_get_attributes(path, attr);
    dos_resolved r;
    // Like read-only opens, attribute queries resolve with resolve_program_alias. Devices and
    // missing names give file-not-found; the root gives path-not-found.
    if (int rc = dos_resolve(path, &r, resolve_program_alias)) return rc;
    if (!r.device.empty()) return dos_fail(dos_file_not_found);
    if (has_wildcards(r.last) || !r.exists) return dos_fail(dos_file_not_found);
    if (r.root) return dos_fail(dos_path_not_found);
    bool ok = false;
    *attr = host_attributes(r.host, &ok);
    if (!ok) return dos_fail(dos_file_not_found);
    return 0;
}

int dos_set_attributes(std::string_view path, std::uint8_t attr) {
    if (image_path(path)) return image_set_attributes(path, attr);
    dos_resolved r;
    if (int rc = dos_resolve(path, &r)) return rc;
    if (!r.device.empty()) return dos_fail(dos_access_denied);
    if (has_wildcards(r.last) || !r.exists) return dos_fail(dos_file_not_found);
    if (r.root) return dos_fail(dos_path_not_found);
    if (attr & (dos_attr_volume | dos_attr_directory)) return dos_fail(dos_access_denied);
    struct stat st {};
    if (::stat(r.host.c_str(), &st) != 0) return dos_fail(dos_error_from_errno(errno));
    // Read-only is kept in permission bits only for non-directories; a directory's mode is never
    // changed here. Setting read-only clears all write bits. Clearing it restores the write bits
    // the umask allows, plus owner write: 0444 with umask 002 becomes 0664, and with umask 022
    // becomes 0644.
    if (!S_ISDIR(st.st_mode)) {
        mode_t m = st.st_mode & 07777;
        if (attr & dos_attr_read_only) {
            m &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
        } else if (read_only(st)) {
            // Give back write permission as the umask would have it.
            mode_t mask = ::umask(0);
            ::umask(mask);
            m |= (S_IWUSR | S_IWGRP | S_IWOTH) & ~mask;
            m |= S_IWUSR;
        }
        // chmod runs only when the mode actually changes.
        if (m != (st.st_mode & 07777) && ::chmod(r.host.c_str(), m) != 0)
            return dos_fail(dos_error_from_errno(errno));
    }
    // The stored byte is written even when hidden, system and archive are all clear. A stored 0
    // then overrides derivation: a dot file stops being hidden, and a regular file loses archive.
    if (int rc = store_extra_attributes(r.host, attr)) return dos_fail(rc);
    return 0;
}

}  // namespace velm
