// Host names as DOS shows them: valid 8.3 names upper-cased, every other
// name under a VFAT-style alias (LONGFI~1.TXT) that depends only on the
// directory's contents, so it stays the same while the directory does.
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "platform/dos_internal.h"

namespace velm {

namespace {

constexpr std::size_t dir_cache_limit = 128;

// Characters DOS accepts in names besides letters and digits.
constexpr std::string_view dos_specials = "!#$%&'()-@^_`{}~";

bool split_83(std::string_view name, std::string_view* base, std::string_view* ext) {
    auto dot = name.find('.');
    if (dot == std::string_view::npos) {
        *base = name;
        *ext = {};
        return true;
    }
    *base = name.substr(0, dot);
    *ext = name.substr(dot + 1);
    return ext->find('.') == std::string_view::npos;
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = dos_upper(c);
    return r;
}

// The basis of an alias: DOS characters only, upper case, invalid ones as "_".
std::string alias_chars(std::string_view s) {
    std::string r;
    for (char c : s) {
        if (c == ' ' || c == '.') continue;
        unsigned char u = static_cast<unsigned char>(c);
        r.push_back(dos_name_char(u) && u < 0x80 ? dos_upper(c) : '_');
    }
    return r;
}

// DOS names given once stay with their files for the life of the process,
// also when other names come and go, so a DOS name a caller holds never
// comes to mean another file. A directory seen for the first time is named
// in sorted order, so the same contents give the same names in every process.
void make_aliases(std::vector<dos_dir_entry>& entries, std::map<std::string, std::string>& memory) {
    std::set<std::string> present;
    for (const auto& e : entries) present.insert(e.host);
    // Names of files still here are taken; so are aliases of files gone (a
    // caller may still hold one). A plain name of a file gone is free: any
    // file that now has that name is, for DOS, the same file.
    std::set<std::string> used;
    for (auto it = memory.begin(); it != memory.end();) {
        std::string self;
        bool plain = valid_83(it->first, &self) && self == it->second;
        if (!present.count(it->first) && plain) {
            it = memory.erase(it);
            continue;
        }
        used.insert(it->second);
        ++it;
    }
    std::vector<bool> done(entries.size(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto it = memory.find(entries[i].host);
        if (it != memory.end()) {
            entries[i].dos = it->second;
            done[i] = true;
        }
    }
    std::vector<std::size_t> need;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (done[i]) continue;
        std::string dos;
        if (valid_83(entries[i].host, &dos) && used.insert(dos).second) {
            entries[i].dos = dos;
            memory[entries[i].host] = dos;
        } else {
            need.push_back(i);
        }
    }
    for (std::size_t i : need) {
        const std::string& host = entries[i].host;
        std::string_view hv = host;
        // Leading dots are dropped; the extension is what follows the last dot.
        while (!hv.empty() && hv.front() == '.') hv.remove_prefix(1);
        auto dot = hv.rfind('.');
        std::string base = alias_chars(dot == std::string_view::npos ? hv : hv.substr(0, dot));
        std::string ext = dot == std::string_view::npos ? std::string() : alias_chars(hv.substr(dot + 1));
        if (ext.size() > 3) ext.resize(3);
        if (base.empty()) base.assign(1, '_');
        for (int n = 1; n < 1000000; ++n) {
            std::string tail(1, '~');
            tail += std::to_string(n);
            std::string cand = base.substr(0, 8 - tail.size()) + tail;
            if (!ext.empty()) {
                cand.push_back('.');
                cand += ext;
            }
            if (used.insert(cand).second) {
                entries[i].dos = cand;
                memory[host] = cand;
                break;
            }
        }
    }
}

}  // namespace

char dos_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool dos_name_char(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return dos_specials.find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_83(std::string_view name, std::string* out) {
    std::string_view base, ext;
    if (name.empty() || !split_83(name, &base, &ext)) return false;
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (name.back() == '.') return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // Host names in UTF-8 would show as code page 437 garbage: alias them.
        if (c != '.' && (!dos_name_char(u) || u >= 0x80)) return false;
    }
    if (out) *out = upper(name);
    return true;
}

bool has_wildcards(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

void to_fcb_name(std::string_view name, char out[11]) {
    std::memset(out, ' ', 11);
    if (name == "." || name == "..") {
        std::memcpy(out, name.data(), name.size());
        return;
    }
    auto dot = name.rfind('.');
    std::string_view base = dot == std::string_view::npos ? name : name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    auto fill = [](std::string_view part, char* dst, std::size_t width) {
        for (std::size_t i = 0, o = 0; i < part.size() && o < width; ++i) {
            if (part[i] == '*') {
                while (o < width) dst[o++] = '?';
                return;
            }
            dst[o++] = dos_upper(part[i]);
        }
    };
    fill(base, out, 8);
    fill(ext, out + 8, 3);
}

bool fcb_match(const char pattern[11], const char name[11]) {
    for (int i = 0; i < 11; ++i) {
        if (pattern[i] == '?') continue;
        if (dos_upper(pattern[i]) != dos_upper(name[i])) return false;
    }
    return true;
}

std::string host_join(const std::string& dir, std::string_view name) {
    if (dir.empty() || dir.back() == '/') return dir + std::string(name);
    return dir + "/" + std::string(name);
}

bool host_read_whole(const std::string& path, std::string* out) {
    out->clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[16384];
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ::close(fd);
            return got == 0;
        }
        out->append(buf, static_cast<std::size_t>(got));
    }
}

std::string host_parent(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

namespace {

// Whether names read now of a directory last changed at mtime could miss a
// change made later in the same clock tick, which would leave the time as it
// is. File times come from the coarse clock (or a finer one), so once that
// clock has passed the time, every later change shows.
bool read_racy(const timespec& mtime) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const long long age_ns =
        (static_cast<long long>(now.tv_sec) - mtime.tv_sec) * 1000000000LL + (now.tv_nsec - mtime.tv_nsec);
    // Whole milliseconds: a file system keeping seconds (or FAT's two) stamps
    // later changes with the same time for that long.
    const long long slack_ns = mtime.tv_nsec % 1000000 == 0 ? 2000000000LL : 0;
    return age_ns <= slack_ns;
}

std::shared_ptr<dos_dir_names> read_names(const std::string& host_dir) {
    DIR* d = ::opendir(host_dir.c_str());
    if (!d) return nullptr;
    auto n = std::make_shared<dos_dir_names>();
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == ".." || name == label_file_name) continue;
        n->names.emplace_back(name);
        n->types.push_back(e->d_type);
    }
    ::closedir(d);
    return n;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A folder read within its change tick is watched until that tick has
// passed: start-up makes its work directory in the start folder, and every
// lookup there in the next moments would otherwise read it again.
constexpr std::uint32_t watched_changes =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Closing a watch instance that has (or just had) watches waits for the
// kernel to let go of them, some milliseconds of idle time. At the end of
// the program that wait is handed to a child of its own that holds nothing
// else, so the program's own end is not held up by it.
void hand_off_watches() {
    auto& st = dos_st();
    const int fd = st.dir_watch_fd;
    if (fd < 0) return;
    // Long after its last watch went the kernel has let go already: the
    // program's own end closes it at no cost.
    bool live = false;
    for (const auto& [key, slot] : st.names_cache) live = live || slot.watch >= 0;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const long long since_ms = (now.tv_sec - st.last_unwatch.tv_sec) * 1000LL + (now.tv_nsec - st.last_unwatch.tv_nsec) / 1000000;
    if (!live && since_ms > 100) return;
    st.dir_watch_fd = -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        // Nothing but the watch instance: no pipe or terminal stays open
        // for whoever waits on them.
        if (fd > 0) ::close_range(0, static_cast<unsigned>(fd) - 1, 0);
        ::close_range(static_cast<unsigned>(fd) + 1, ~0u, 0);
        ::close(fd);
        ::_exit(0);
    }
    ::close(fd);
}

int watch_dir(const std::string& host_dir) {
    auto& st = dos_st();
    if (st.dir_watch_fd < 0) {
        st.dir_watch_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (st.dir_watch_fd >= 0 && !st.watch_hand_off_set) {
            st.watch_hand_off_set = true;
            std::atexit(hand_off_watches);
        }
    }
    if (st.dir_watch_fd < 0) return -1;
    return ::inotify_add_watch(st.dir_watch_fd, host_dir.c_str(), watched_changes);
}

void unwatch(dos_names_slot& slot) {
    if (slot.watch >= 0 && dos_st().dir_watch_fd >= 0) {
        ::inotify_rm_watch(dos_st().dir_watch_fd, slot.watch);
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &dos_st().last_unwatch);
    }
    slot.watch = -1;
}

// Marks the folders whose watch saw a change since the last look.
void collect_changes() {
    auto& st = dos_st();
    if (st.dir_watch_fd < 0) return;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        ssize_t got = ::read(st.dir_watch_fd, buf, sizeof buf);
        if (got <= 0) break;
        for (char* p = buf; p < buf + got;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(p);
            for (auto& [key, slot] : st.names_cache)
                if ((ev->mask & IN_Q_OVERFLOW) || (slot.watch >= 0 && slot.watch == ev->wd)) slot.changed = true;
            p += sizeof(inotify_event) + ev->len;
        }
    }
}

}  // namespace

void dos_forget_names() {
    auto& st = dos_st();
    st.names_cache.clear();
    if (st.dir_watch_fd >= 0) ::close(st.dir_watch_fd);
    st.dir_watch_fd = -1;
}

std::shared_ptr<const dos_dir_names> dos_dir_names_of(const std::string& host_dir, const struct stat& st) {
    auto& cache = dos_st().names_cache;
    auto key = std::make_pair(st.st_dev, st.st_ino);
    auto it = cache.find(key);
    const bool known = it != cache.end() && same_time(it->second.mtime, st.st_mtim);
    if (known) {
        dos_names_slot& slot = it->second;
        if (!slot.racy) return slot.names;
        if (slot.watch >= 0) {
            collect_changes();
            if (!slot.changed) {
                // Past the tick nothing can change unseen: the watch can go.
                if (!read_racy(st.st_mtim)) {
                    unwatch(slot);
                    slot.racy = false;
                }
                return slot.names;
            }
        }
    }
    const bool racy = read_racy(st.st_mtim);
    if (it == cache.end() && cache.size() >= dir_cache_limit) dos_forget_names();
    dos_names_slot& slot = cache[key];
    // The watch starts before the read, so that nothing made between the two
    // goes unseen.
    if (racy && slot.watch < 0) slot.watch = watch_dir(host_dir);
    if (!racy) unwatch(slot);
    collect_changes();
    slot.changed = false;
    auto fresh = read_names(host_dir);
    if (!fresh) {
        unwatch(slot);
        cache.erase(key);
        return nullptr;
    }
    // Read again within the tick and found unchanged: the names (and what
    // was built from them) stay valid.
    const bool same = known && slot.names && fresh->names == slot.names->names && fresh->types == slot.names->types;
    if (!same) slot.names = fresh;
    slot.mtime = st.st_mtim;
    slot.racy = racy;
    return slot.names;
}

std::vector<std::uint32_t> dos_names_matching(const dos_dir_names& n, std::string_view key) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < n.names.size(); ++i) {
        const std::string& name = n.names[i];
        if (name.size() != key.size()) continue;
        std::size_t k = 0;
        while (k < key.size() && dos_upper(name[k]) == key[k]) ++k;
        if (k == key.size()) out.push_back(i);
    }
    if (out.size() > 1)
        std::sort(out.begin(), out.end(), [&](std::uint32_t a, std::uint32_t b) { return n.names[a] < n.names[b]; });
    return out;
}

int dos_plain_owner(const std::string& host_dir, const dos_dir_names& n, const std::string& dos) {
    std::vector<std::uint32_t> b = dos_names_matching(n, dos);
    if (b.empty()) return -1;
    auto& memory = dos_st().alias_memory[host_dir];
    // A name handed out before stays with its file; the others of this form
    // that got aliases keep them; else the first in byte order gets it.
    for (std::uint32_t i : b) {
        auto m = memory.find(n.names[i]);
        if (m != memory.end() && m->second == dos) return static_cast<int>(i);
    }
    for (std::uint32_t i : b) {
        if (memory.count(n.names[i])) continue;
        memory[n.names[i]] = dos;
        return static_cast<int>(i);
    }
    return -1;
}

dos_dir_entry dos_names_entry(const std::string& host_dir, const dos_dir_names& n, std::uint32_t i) {
    dos_dir_entry e;
    e.host = n.names[i];
    unsigned char t = n.types[i];
    if (t == DT_DIR) {
        e.is_dir = true;
    } else if (t == DT_UNKNOWN || t == DT_LNK) {
        struct stat es {};
        e.is_dir = ::stat(host_join(host_dir, e.host).c_str(), &es) == 0 && S_ISDIR(es.st_mode);
    }
    return e;
}

std::shared_ptr<const dos_dir_listing> dos_list_dir_shared(const std::string& host_dir) {
    struct stat st {};
    if (::stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    auto names = dos_dir_names_of(host_dir, st);
    if (!names) return nullptr;
    auto& cache = dos_st().dir_cache;
    auto it = cache.find(host_dir);
    if (it != cache.end()) {
        const dos_dir_listing& c = *it->second;
        if (c.source == names && c.dev == st.st_dev && c.ino == st.st_ino && same_time(c.mtime, st.st_mtim))
            return it->second;
    }

    auto listing = std::make_shared<dos_dir_listing>();
    listing->dev = st.st_dev;
    listing->ino = st.st_ino;
    listing->mtime = st.st_mtim;
    listing->source = names;
    listing->entries.reserve(names->names.size());
    for (std::uint32_t i = 0; i < names->names.size(); ++i)
        listing->entries.push_back(dos_names_entry(host_dir, *names, i));
    std::sort(listing->entries.begin(), listing->entries.end(),
              [](const dos_dir_entry& a, const dos_dir_entry& b) { return a.host < b.host; });
    make_aliases(listing->entries, dos_st().alias_memory[host_dir]);
    if (cache.size() >= dir_cache_limit) cache.clear();
    cache[host_dir] = listing;
    return listing;
}

const dos_dir_listing* dos_list_dir(const std::string& host_dir) {
    // The cache keeps the listing alive until the directory changes.
    return dos_list_dir_shared(host_dir).get();
}

void dos_forget_dir(const std::string& host_dir) { dos_st().dir_cache.erase(host_dir); }

}  // namespace velm
