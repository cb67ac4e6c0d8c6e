// A diskette for a host program. A host program (an archiver writing to A:)
// cannot write into an image, so for the time it runs the drive becomes a
// host folder holding a copy of the diskette's tree; when it ends, what
// changed there is written back to the image, and the drive is the
// diskette again.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/fat_dos.h"

namespace velm {

namespace {

constexpr int max_depth = 32;  // a damaged disk's directories cannot lead us on for ever
// What a look without apply answers at the first change it would make.
constexpr int would_change = -1;

std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool read_host_file(const std::string& path, std::string* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    out->clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out->append(buf, static_cast<std::size_t>(n));
        // Nothing bigger than a diskette can go back onto one.
        if (out->size() > 0xFFFFFFFFu) break;
    }
    ::close(fd);
    return true;
}

bool read_whole(fat_volume& vol, const fat_dirent& e, std::string* out) {
    out->assign(e.size(), '\0');
    std::size_t got = 0;
    if (vol.read(e, 0, out->data(), out->size(), &got) != 0 || got != out->size()) return false;
    return true;
}

int copy_out(fat_volume& vol, const fat_dirent& dir, const std::string& host, int depth) {
    if (depth > max_depth) return dos_general_failure;
    std::vector<fat_dirent> entries;
    if (int rc = vol.list(dir, &entries)) return rc;
    for (const auto& e : entries) {
        if (e.is_label() || e.raw[0] == '.') continue;
        // A damaged entry's name could hold a slash or worse; a name that
        // is not a DOS name stops the copy (leaving it out would delete it
        // from the diskette when the program's work is written back).
        char again[11];
        if (!fat_name_of(e.display_name(), again) || std::memcmp(e.raw, again, 11) != 0) return dos_general_failure;
        std::string path = host + "/" + lower(e.display_name());
        if (e.is_dir()) {
            if (::mkdir(path.c_str(), 0700) != 0) return dos_error_from_errno(errno);
            if (int rc = copy_out(vol, e, path, depth + 1)) return rc;
            continue;
        }
        std::string data;
        if (!read_whole(vol, e, &data)) return dos_read_fault;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return dos_error_from_errno(errno);
        bool ok = data.empty() || ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
        // The file's DOS date and read-only bit, as the program would see them on DOS.
        timespec ts[2];
        ts[0].tv_sec = ts[1].tv_sec = host_time_from_dos(e.date(), e.time());
        ts[0].tv_nsec = ts[1].tv_nsec = 0;
        ::futimens(fd, ts);
        if (e.attr() & dos_attr_read_only) ::fchmod(fd, 0400);
        ::close(fd);
        if (!ok) return dos_write_fault;
    }
    return 0;
}

int remove_tree(fat_volume& vol, const fat_dirent& e, int depth) {
    if (depth > max_depth) return dos_general_failure;
    if (e.is_dir()) {
        std::vector<fat_dirent> inside;
        if (int rc = vol.list(e, &inside)) return rc;
        for (const auto& i : inside)
            if (i.raw[0] != '.')
                if (int rc = remove_tree(vol, i, depth + 1)) return rc;
    }
    return vol.remove_entry(e, true);
}

// Makes the directory dir on the disk hold what the host folder holds.
// The first failure is kept; the rest goes on, so as much as fits is saved.
// Without apply nothing is written: the answer is would_change at the first
// difference, 0 when the disk already holds it all.
int copy_in(fat_volume& vol, const fat_dirent& dir, const std::string& host, int depth, bool apply) {
    if (depth > max_depth) return dos_general_failure;
    struct host_item {
        std::string name;
        std::string name11;
        bool is_dir;
        struct stat st;
    };
    std::vector<host_item> items;
    int failure = 0;
    if (DIR* d = ::opendir(host.c_str())) {
        while (dirent* de = ::readdir(d)) {
            std::string n = de->d_name;
            if (n == "." || n == "..") continue;
            host_item it{n, {}, false, {}};
            if (::lstat((host + "/" + n).c_str(), &it.st) != 0) continue;
            // Links and devices have no place on a diskette.
            if (!S_ISREG(it.st.st_mode) && !S_ISDIR(it.st.st_mode)) continue;
            char n11[11];
            if (!fat_name_of(n, n11)) {
                if (!apply) {
                    ::closedir(d);
                    return would_change;
                }
                failure = failure ? failure : dos_access_denied;
                continue;
            }
            it.name11.assign(n11, 11);
            it.is_dir = S_ISDIR(it.st.st_mode);
            items.push_back(it);
        }
        ::closedir(d);
    } else {
        return dos_error_from_errno(errno);
    }
    std::sort(items.begin(), items.end(), [](const host_item& a, const host_item& b) { return a.name < b.name; });
    std::set<std::string> wanted;
    for (auto it = items.begin(); it != items.end();) {
        // Two host names that cut to one 8.3 name: the first one wins.
        if (!wanted.insert(it->name11).second) {
            if (!apply) return would_change;
            failure = failure ? failure : dos_access_denied;
            it = items.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<fat_dirent> entries;
    if (int rc = vol.list(dir, &entries)) return rc;
    auto find = [&](const std::string& n11, fat_dirent* out) {
        std::vector<fat_dirent> now;
        if (vol.list(dir, &now) != 0) return false;
        for (const auto& e : now) {
            char n[11];
            e.name(n);
            if (!e.is_label() && std::memcmp(n, n11.data(), 11) == 0) {
                *out = e;
                return true;
            }
        }
        return false;
    };
    // What the program deleted goes first: its room serves what it wrote.
    for (const auto& e : entries) {
        if (e.is_label() || e.raw[0] == '.') continue;
        char n[11];
        e.name(n);
        if (!wanted.count(std::string(n, 11))) {
            if (!apply) return would_change;
            if (int rc = remove_tree(vol, e, depth + 1)) return rc;
        }
    }
    for (const auto& it : items) {
        std::string path = host + "/" + it.name;
        fat_dirent e;
        bool have = find(it.name11, &e);
        if (have && e.is_dir() != it.is_dir) {
            if (!apply) return would_change;
            if (int rc = remove_tree(vol, e, depth + 1)) return rc;
            have = false;
        }
        std::uint16_t date, time;
        dos_time_from_host(it.st.st_mtime, &date, &time);
        if (it.is_dir) {
            if (!have) {
                if (!apply) return would_change;
                if (int rc = vol.make_dir(dir, it.name11.data(), date, time)) return rc;
                if (!find(it.name11, &e)) return dos_general_failure;
            }
            if (int rc = copy_in(vol, e, path, depth + 1, apply)) {
                if (rc == would_change) return rc;
                failure = failure ? failure : rc;
            }
            continue;
        }
        std::string data;
        if (!read_host_file(path, &data)) {
            if (!apply) return would_change;
            failure = failure ? failure : dos_read_fault;
            continue;
        }
        // A file that cannot fit whole is not begun: the old one (an archive
        // the program meant to update) stays as it was.
        std::uint64_t bpc = vol.bytes_per_cluster();
        std::uint64_t room = vol.free_clusters() + (have ? (std::uint64_t{e.size()} + bpc - 1) / bpc : 0);
        if ((data.size() + bpc - 1) / bpc > room) {
            if (!apply) return would_change;
            failure = failure ? failure : dos_disk_full;
            continue;
        }
        std::uint8_t attr = static_cast<std::uint8_t>(
            (it.st.st_mode & S_IWUSR) ? 0 : dos_attr_read_only);
        if (have) {
            std::string old;
            if (read_whole(vol, e, &old) && old == data) {
                // Unchanged: only the read-only bit may have moved.
                std::uint8_t a = static_cast<std::uint8_t>((e.attr() & ~dos_attr_read_only) | attr);
                if (a != e.attr()) {
                    if (!apply) return would_change;
                    e.raw[11] = a;
                    if (int rc = vol.store(e)) return rc;
                }
                continue;
            }
            if (!apply) return would_change;
            if (int rc = vol.resize(&e, 0)) return rc;
        } else {
            if (!apply) return would_change;
            fat_dirent fresh;
            std::memcpy(fresh.raw, it.name11.data(), 11);
            if (int rc = vol.add_entry(dir, fresh.raw, &e)) {
                failure = failure ? failure : rc;
                continue;
            }
        }
        std::size_t done = 0;
        int rc = vol.write(&e, 0, data.data(), data.size(), &done);
        if (rc == 0 && done < data.size()) rc = dos_disk_full;
        if (rc) failure = failure ? failure : rc;
        e.raw[11] = static_cast<std::uint8_t>((e.attr() & (dos_attr_hidden | dos_attr_system)) | dos_attr_archive | attr);
        e.set_stamp(date, time);
        if (int src = vol.store(e)) return src;
    }
    return failure;
}

}  // namespace

int image_stage_out(int drive, std::string* folder) {
    folder->clear();
    image_mount m;
    if (int rc = image_mount_drive(drive, false, &m)) return rc;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velm-diskette-XXXXXX";
    if (!::mkdtemp(pattern.data())) return dos_fail(dos_error_from_errno(errno));
    int rc = copy_out(m.vol, m.vol.root(), pattern, 0);
    if (rc) {
        std::error_code ec;
        std::filesystem::remove_all(pattern, ec);
        return dos_fail(rc);
    }
    *folder = pattern;
    return 0;
}

int image_stage_in(int drive, const std::string& folder) {
    {
        // A program that only read the diskette leaves nothing to write: a
        // write-protected one is then no error.
        image_mount m;
        if (int rc = image_mount_drive(drive, false, &m)) return rc;
        int rc = copy_in(m.vol, m.vol.root(), folder, 0, false);
        if (rc == 0) return 0;
        if (rc != would_change) return dos_fail(rc);
    }
    image_mount m;
    if (int rc = image_mount_drive(drive, true, &m)) return rc;
    int rc = copy_in(m.vol, m.vol.root(), folder, 0, true);
    return rc ? dos_fail(rc) : 0;
}

}  // namespace velm
