// Emptying a directory tree. DOS has no symbolic links, but the host has,
// and archives extracted into the work directory can carry them: a link is
// removed as a link, never followed, and nothing outside the directory given
// is read, changed or removed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "platform/dos_internal.h"

namespace velm {

namespace {

struct fd_guard {
    int fd;
    ~fd_guard() {
        if (fd >= 0) ::close(fd);
    }
};

std::vector<std::string> entry_names(int dfd) {
    std::vector<std::string> names;
    int copy = ::dup(dfd);
    if (copy < 0) return names;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return names;
    }
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    return names;
}

// Removes everything below the open directory dfd; host is its path, for the
// name cache only. Returns the last errno, 0 when all went.
// spared: full host paths to leave, with the directories above them.
int empty_below(int dfd, const std::string& host, const std::set<std::string>* keep,
                const std::set<std::string>& spared) {
    int failure = 0;
    for (const std::string& n : entry_names(dfd)) {
        if (keep && keep->count(n)) continue;
        std::string full = host + "/" + n;
        if (spared.count(full)) continue;
        auto below = spared.lower_bound(full + "/");
        bool holds_spared = below != spared.end() && below->compare(0, full.size() + 1, full + "/") == 0;
        struct stat st {};
        if (::fstatat(dfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            failure = errno;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // Only a real directory is entered, and opening refuses a link
            // put in its place meanwhile. A directory we may not read or
            // change is ours (it lies in our tree): it is opened up first.
            int sub = ::openat(dfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 && errno == EACCES && ::fchmodat(dfd, n.c_str(), 0700, 0) == 0)
                sub = ::openat(dfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                failure = errno;
                continue;
            }
            fd_guard g{sub};
            if ((st.st_mode & 0700) != 0700) ::fchmod(sub, st.st_mode | 0700);
            if (int rc = empty_below(sub, full, nullptr, spared)) failure = rc;
            if (!holds_spared && ::unlinkat(dfd, n.c_str(), AT_REMOVEDIR) != 0) failure = errno;
        } else if (::unlinkat(dfd, n.c_str(), 0) != 0) {
            // Files and links alike: unlinking never touches a link's target,
            // and a read-only file goes without its mode being changed.
            failure = errno;
        }
    }
    dos_forget_dir(host);
    return failure;
}

// Unlinks every symbolic link below the open directory dfd, entering real
// directories only. Returns the number removed.
int links_below(int dfd, const std::string& host) {
    int removed = 0;
    for (const std::string& n : entry_names(dfd)) {
        struct stat st {};
        if (::fstatat(dfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            if (::unlinkat(dfd, n.c_str(), 0) == 0) ++removed;
        } else if (S_ISDIR(st.st_mode)) {
            int sub = ::openat(dfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            fd_guard g{sub};
            removed += links_below(sub, host + "/" + n);
        }
    }
    if (removed) dos_forget_dir(host);
    return removed;
}

int open_tree(std::string_view dos_dir, std::string* host) {
    dos_resolved r;
    if (int rc = dos_resolve(dos_dir, &r)) return -rc;
    if (!r.device.empty() || !r.exists || !r.is_dir) return -dos_path_not_found;
    *host = r.host;
    // The directory itself must not be a link either.
    int fd = ::open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -dos_error_from_errno(errno);
    return fd;
}

}  // namespace

int dos_empty_tree(std::string_view dos_dir, const std::vector<std::string>* keep,
                   const std::vector<std::string>* spared) {
    std::string host;
    int fd = open_tree(dos_dir, &host);
    if (fd < 0) return dos_fail(-fd);
    fd_guard g{fd};
    std::set<std::string> kept;
    if (keep) kept.insert(keep->begin(), keep->end());
    std::set<std::string> spared_hosts;
    if (spared)
        for (const std::string& p : *spared) {
            dos_resolved r;
            if (dos_resolve(p, &r) == 0 && r.device.empty()) spared_hosts.insert(r.host);
        }
    int rc = empty_below(fd, host, keep ? &kept : nullptr, spared_hosts);
    return rc == 0 ? 0 : dos_fail(dos_error_from_errno(rc));
}

int dos_remove_links(std::string_view dos_dir) {
    std::string host;
    int fd = open_tree(dos_dir, &host);
    if (fd < 0) return 0;
    fd_guard g{fd};
    return links_below(fd, host);
}

int dos_tree_entries(std::string_view dos_dir, std::vector<std::string>* names) {
    names->clear();
    std::string host;
    int fd = open_tree(dos_dir, &host);
    if (fd < 0) return dos_fail(-fd);
    fd_guard g{fd};
    *names = entry_names(fd);
    return 0;
}

}  // namespace velm
