// DOS state, drive map, path resolution, errors and critical errors.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/disk_bios.h"
#include "platform/dos_internal.h"
#include "platform/fat_dos.h"

extern char** environ;

namespace velm {

namespace {

// The one DOS state that every function here reads and writes; dos_st hands the same object to the
// other DOS files, so a drive map, current directory or error set anywhere is seen everywhere.
dos_state g_dos;

// Both backslash and slash separate components, so DOS paths and host-style paths split the same
// way.
bool is_sep(char c) { return c == '\\' || c == '/'; }

// Case-insensitive by dos_upper on each character; lengths must match first. Used for environment
// names and for long host names typed as they are.
bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (dos_upper(a[i]) != dos_upper(b[i])) return false;
    return true;
}

// The DOS reading of a name: "NAME." is "NAME", an over-long part is cut to 8.3.
std::string dos_normal_name(std::string_view c) {
    while (c.size() > 1 && c.back() == '.' && c != "..") c.remove_suffix(1);
    // Trailing dots go, except from ".." and a lone ".", so "FILE.." becomes "FILE". The rest is
    // only upper-cased here: no length cut happens in this function.
    std::string r;
    for (char ch : c) r.push_back(dos_upper(ch));
    return r;
}

// Base up to the first dot, extension up to the next dot, then 8 and 3 characters, upper case.
// Example: "archive.tar.gz" gives "ARCHIVE.TAR" and "longfilename.text" gives "LONGFILE.TEX"; a
// name without a dot keeps just its first 8 characters.
std::string truncated_83(std::string_view c) {
    auto dot = c.find('.');
    std::string base(c.substr(0, dot));
    std::string ext = dot == std::string_view::npos ? std::string() : std::string(c.substr(dot + 1));
    if (auto d2 = ext.find('.'); d2 != std::string::npos) ext.resize(d2);
    if (base.size() > 8) base.resize(8);
    if (ext.size() > 3) ext.resize(3);
    std::string r = ext.empty() ? base : base + "." + ext;
    for (auto& ch : r) ch = dos_upper(ch);
    return r;
}

// New names: exactly as DOS writes them (upper case, cut to 8.3), so what
// a host program later stores (an archiver's member names) is the DOS name.
std::string new_host_name(std::string_view c) { return truncated_83(dos_normal_name(c)); }

// Finds the host entry a DOS component names in a listing, or nullptr.
const dos_dir_entry* match_component(const dos_dir_listing& l, std::string_view comp) {
    // Three passes in a fixed order: the exact DOS name (aliases included), then a host name equal
    // without regard to case, then the 8.3 cut of the wanted name. Because the DOS name is tried
    // first, an alias wins over a host file whose own name happens to read the same.
    std::string want = dos_normal_name(comp);
    for (const auto& e : l.entries)
        if (e.dos == want) return &e;
    // A long host name typed as it is still opens its file.
    for (const auto& e : l.entries)
        if (iequal(e.host, comp)) return &e;
    // Example: "longfilename.text" with no entry of that DOS or host name is looked up again as
    // "LONGFILE.TEX"; when the cut changes nothing this pass is skipped.
    std::string cut = truncated_83(want);
    if (cut != want)
        for (const auto& e : l.entries)
            if (e.dos == cut) return &e;
    return nullptr;
}

// missing means the directory could be read but holds no such entry; no_dir means the directory
// itself could not be listed or is not a directory.
enum class lookup { found, missing, no_dir };

// What DOS component comp names in host directory dir, as match_component
// finds it in a full listing. A name that cannot be an alias is found from
// the directory's names alone: no stat of every entry, no aliases made.
lookup find_component(const std::string& dir, std::string_view comp, dos_dir_entry* out) {
    std::string want = dos_normal_name(comp);
    std::string cut = truncated_83(want);
    // Only names that may be aliases pay for a full listing through dos_list_dir; every other name
    // takes the cheaper path below.
    if (may_be_alias(want) || may_be_alias(cut)) {
        const dos_dir_listing* l = dos_list_dir(dir);
        if (!l) return lookup::no_dir;
        const dos_dir_entry* e = match_component(*l, comp);
        if (!e) return lookup::missing;
        *out = *e;
        return lookup::found;
    }
    // The fast path needs the directory's stat so that dos_dir_names_of can be given it; a stat
    // failure or a non-directory reports no_dir, as the listing path does.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return lookup::no_dir;
    auto n = dos_dir_names_of(dir, st);
    if (!n) return lookup::no_dir;
    // dos_plain_owner is asked only for a valid 8.3 name; it yields an index into the names, or a
    // negative value when no entry owns that name.
    int i = valid_83(want, nullptr) ? dos_plain_owner(dir, *n, want) : -1;
    if (i >= 0) {
        *out = dos_names_entry(dir, *n, static_cast<std::uint32_t>(i));
        out->dos = want;
        return lookup::found;
    }
    // A long host name typed as it is.
    std::string typed;
    // Unlike want, typed keeps trailing dots, so it is the component exactly as given, only
    // upper-cased; the first matching name is taken.
    for (char ch : comp) typed.push_back(dos_upper(ch));
    if (auto b = dos_names_matching(*n, typed); !b.empty()) {
        *out = dos_names_entry(dir, *n, b.front());
        return lookup::found;
    }
    if (cut != want && valid_83(cut, nullptr)) i = dos_plain_owner(dir, *n, cut);
    if (i < 0) return lookup::missing;
    *out = dos_names_entry(dir, *n, static_cast<std::uint32_t>(i));
    // The entry is reported under the cut name, so the caller sees the 8.3 form and not what was
    // typed.
    out->dos = cut;
    return lookup::found;
}

}  // namespace

// Gives other files the shared state; it is the same object the functions here use.
dos_state& dos_st() { return g_dos; }

// Runs of separators collapse, and leading or trailing ones produce nothing: "\\A\\\\B\\" gives
// {"A", "B"}. The results are views into p, so p must outlive them.
std::vector<std::string_view> split_components(std::string_view p) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && is_sep(p[i])) ++i;
        std::size_t j = i;
        while (j < p.size() && !is_sep(p[j])) ++j;
        if (j > i) out.push_back(p.substr(i, j - i));
        i = j;
    }
    return out;
}

// Several host errors fold into access denied, and so does any errno not listed. ENOENT becomes
// file not found, while ENOTDIR, a path component that is not a directory, becomes path not found.
int dos_error_from_errno(int e) {
    switch (e) {
        case ENOENT: return dos_file_not_found;
        case ENOTDIR: return dos_path_not_found;
        case EACCES: case EPERM: case EISDIR: case EROFS: case ENOTEMPTY: case EEXIST:
        case EBUSY: case ETXTBSY: return dos_access_denied;
        case EMFILE: case ENFILE: return dos_too_many_open_files;
        case EBADF: return dos_invalid_handle;
        case ENOMEM: return dos_insufficient_memory;
        case EXDEV: return dos_not_same_device;
        case ENOSPC: case EDQUOT: case EFBIG: return dos_disk_full;
        case EINVAL: return dos_invalid_function;
        case EIO: return dos_general_failure;
        default: return dos_access_denied;
    }
}

// Records the code with its class, action and locus in last_error, then returns the code
// unchanged, so that callers can write "return dos_fail(...)" in one step. Any code without a case
// here gets class 13, action 4, locus 1.
int dos_fail(int code) {
    auto& e = g_dos.last_error;
    e.code = static_cast<std::uint16_t>(code);
    // Class, suggested action and locus as DOS files them for these codes.
    switch (code) {
        case dos_file_not_found: case dos_path_not_found: case dos_no_more_files:
            e.error_class = 8; e.action = 3; e.locus = 2; break;
        case dos_access_denied: case dos_file_exists: case dos_cannot_make:
            e.error_class = 3; e.action = 3; e.locus = 2; break;
        case dos_invalid_handle: case dos_invalid_function: case dos_invalid_access:
            e.error_class = 7; e.action = 4; e.locus = 1; break;
        case dos_too_many_open_files: case dos_insufficient_memory:
            e.error_class = 1; e.action = 4; e.locus = 1; break;
        case dos_drive_not_ready: case dos_fail_on_int24:
            e.error_class = 2; e.action = 5; e.locus = 2; break;
        case dos_disk_full:
            e.error_class = 1; e.action = 4; e.locus = 2; break;
        case dos_not_same_device: case dos_invalid_drive:
            e.error_class = 8; e.action = 3; e.locus = 2; break;
        default:
            e.error_class = 13; e.action = 4; e.locus = 1; break;
    }
    return code;
}

// A copy of the last recorded failure; in this file only dos_fail writes it and only dos_reset
// clears it, so a later successful call leaves it in place.
dos_extended_error dos_get_extended_error() { return g_dos.last_error; }

// Drive index 2 is C:. The version 0x1606 reads, by the layout of function 30h, as major 6 and
// minor 22 (0x16). disk_bios_reset also puts the floppy drive types and BIOS settings back.
void dos_reset() {
    for (auto& d : g_dos.drives) d = dos_drive{};
    g_dos.drives[2] = {drive_kind::host_dir, "/", {}};
    g_dos.current_drive = 2;
    g_dos.dir_cache.clear();
    dos_forget_names();
    g_dos.alias_memory.clear();
    g_dos.dta = nullptr;
    g_dos.searches.clear();
    g_dos.env.clear();
    g_dos.last_error = {};
    g_dos.hook = {};
    for (auto& p : g_dos.printers) p.clear();
    g_dos.date_order = -1;
    g_dos.version = 0x1606;
    for (auto& c : g_dos.console) c = {};
    g_dos.return_code = 0;
    g_dos.command_host.clear();
    g_dos.host_path.clear();
    disk_bios_reset();
}

// An out-of-range drive is ignored. The whole entry is replaced, so its current directory and
// space limit are dropped as well.
void dos_map_drive(int drive, const std::string& host_root) {
    if (drive < 0 || drive >= 26) return;
    auto& d = g_dos.drives[drive];
    d = dos_drive{};
    if (host_root.empty()) return;
    std::string root = host_root;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    d.kind = drive_kind::host_dir;
    d.root = root;
}

void dos_set_space_limit(int drive, std::uint64_t bytes) {
    // Applies only to host directories; a floppy or unmapped drive is left as it is without an
    // error.
    if (drive < 0 || drive >= 26 || g_dos.drives[drive].kind != drive_kind::host_dir) return;
    g_dos.drives[drive].space_limit = bytes;
}

void dos_map_floppy(int drive, const std::string& image_path) {
    if (drive < 0 || drive >= 26) return;
    auto& d = g_dos.drives[drive];
    d = dos_drive{};
    // An empty image path still makes the drive a floppy, which dos_drive_mapped then reports as
    // unmapped and dos_check_drive answers with a not-ready critical error.
    d.kind = drive_kind::floppy;
    d.root = image_path;
}

bool dos_drive_mapped(int drive) {
    if (drive < 0 || drive >= 26) return false;
    const auto& d = g_dos.drives[drive];
    // A floppy drive counts as mapped only while it has an image.
    return d.kind == drive_kind::host_dir || (d.kind == drive_kind::floppy && !d.root.empty());
}

std::string dos_drive_root(int drive) {
    if (drive < 0 || drive >= 26 || g_dos.drives[drive].kind != drive_kind::host_dir) return {};
    return g_dos.drives[drive].root;
}

// Does no range check on drive, so callers must pass a drive they have already checked. Host
// components are joined onto the root one by one.
std::string dos_drive_host_dir(int drive, const std::vector<std::string>& parts) {
    std::string p = g_dos.drives[drive].root;
    for (const auto& c : parts) p = host_join(p, c);
    return p;
}

critical_hook dos_set_critical_hook(critical_hook hook) {
    // Swaps the hooks and returns the previous one, so a caller can install its own handler for a
    // while and put the old one back.
    critical_hook old = g_dos.hook;
    g_dos.hook = hook;
    return old;
}

critical_hook dos_get_critical_hook() { return g_dos.hook; }

int dos_raise_critical(const critical_error& err) {
    std::uint8_t answer = critical_fail;
    if (g_dos.hook.handler) answer = g_dos.hook.handler(err, g_dos.hook.ctx);
    // Retry returns 0, which callers take as a request to look again, as dos_check_drive's loop
    // does. Ignore gives drive not ready; Abort, Fail and any other value give fail on INT 24h.
    if (answer == critical_retry) return 0;
    // There is no DOS process to abort here: Abort ends the call like Fail.
    if (answer == critical_ignore) return dos_fail(dos_drive_not_ready);
    return dos_fail(dos_fail_on_int24);
}

int raise_not_ready(int drive) {
    critical_error err{};
    err.code = 2;  // drive not ready
    // AH: disk error, read, directory area, Fail/Retry/Ignore allowed; AL: drive.
    err.ax = static_cast<std::uint16_t>((0x38 | 0x04) << 8 | (drive & 0xFF));
    err.device_header[10] = 1;  // a block device with one unit
    return dos_raise_critical(err);
}

int dos_check_drive(int drive, bool allow_floppy) {
    if (drive < 0 || drive >= 26) return dos_fail(dos_invalid_drive);
    // Retry means the handler wants us to look again (a diskette put in).
    for (int tries = 0; tries < 1000; ++tries) {
        // A host directory always passes. A floppy with an image passes only when the caller can
        // work on an image, since host file calls cannot reach inside one. An unmapped drive or an
        // empty floppy raises the critical error.
        const auto& d = g_dos.drives[drive];
        if (d.kind == drive_kind::host_dir) return 0;
        if (d.kind == drive_kind::floppy && !d.root.empty()) {
            if (allow_floppy) return 0;
            return dos_fail(dos_access_denied);
        }
        int rc = raise_not_ready(drive);
        if (rc != 0) return rc;
    }
    // The cap of 1000 tries stops a handler that always answers Retry from looping forever; the
    // call then fails as if the handler had answered Fail.
    return dos_fail(dos_fail_on_int24);
}

// Trims spaces and tabs at both ends and drops a "X:" prefix, shortening the caller's view in
// place. An empty path gives path not found, and a letter outside A-Z (as in "1:") gives invalid
// drive.
int take_drive(std::string_view* path, int* drive) {
    std::string_view& p = *path;
    while (!p.empty() && (p.front() == ' ' || p.front() == '\t')) p.remove_prefix(1);
    while (!p.empty() && (p.back() == ' ' || p.back() == '\t')) p.remove_suffix(1);
    if (p.empty()) return dos_fail(dos_path_not_found);
    *drive = drive_of(p);
    if (*drive < 0) return dos_fail(dos_invalid_drive);
    if (p.size() >= 2 && p[1] == ':') p.remove_prefix(2);
    return 0;
}

int drive_of(std::string_view path) {
    // Example: "b:x" gives 1. Without a colon in the second place, the path is on the current
    // drive.
    if (path.size() >= 2 && path[1] == ':') {
        char c = dos_upper(path[0]);
        if (c >= 'A' && c <= 'Z') return c - 'A';
        return -1;
    }
    return g_dos.current_drive;
}

// A ".COM" or ".EXE" name may stand for an executable host file with the bare base name:
// "TOOL.EXE" can find a host file "tool". The base found is returned as the DOS name, without the
// extension.
bool find_program_alias(const std::string& dir, std::string_view comp, dos_dir_entry* out) {
    std::string want = dos_normal_name(comp);
    auto dot = want.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = want.substr(dot);
    if (ext != ".COM" && ext != ".EXE") return false;
    std::string base = want.substr(0, dot);
    if (may_be_alias(base)) {
        const dos_dir_listing* l = dos_list_dir(dir);
        const dos_dir_entry* e = l ? program_alias(dir, *l, comp) : nullptr;
        if (e) *out = *e;
        return e != nullptr;
    }
    if (!valid_83(base, nullptr)) return false;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    auto n = dos_dir_names_of(dir, st);
    int i = n ? dos_plain_owner(dir, *n, base) : -1;
    if (i < 0 || n->types[i] == DT_DIR) return false;
    std::string host = host_join(dir, n->names[i]);
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 0111)) return false;
    out->host = n->names[i];
    out->dos = base;
    out->is_dir = false;
    return true;
}

// Returns the DOS name under which a host entry shows in dir, or empty when dir is not a directory
// or the entry is not there. A valid 8.3 name that cannot be an alias is its own upper-case form
// only while it owns that plain name.
std::string dos_name_in(const std::string& dir, const std::string& host) {
    std::string up;
    if (valid_83(host, &up) && !may_be_alias(up)) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
        auto n = dos_dir_names_of(dir, st);
        if (!n) return {};
        int i = dos_plain_owner(dir, *n, up);
        if (i >= 0 && n->names[i] == host) return up;
        bool present = false;
        for (std::uint32_t j : dos_names_matching(*n, up)) present = present || n->names[j] == host;
        // Present, but another entry owns the plain name, so the full listing below is needed to
        // learn its alias.
        if (!present) return {};
        // There, under an alias.
    }
    const dos_dir_listing* l = dos_list_dir(dir);
    if (l)
        for (const auto& e : l->entries)
            if (e.host == host) return e.dos;
    return {};
}

// The same executable test as find_program_alias, run over a ready listing; the first matching
// entry in listing order wins.
const dos_dir_entry* program_alias(const std::string& dir, const dos_dir_listing& l, std::string_view comp) {
    std::string want = dos_normal_name(comp);
    auto dot = want.rfind('.');
    if (dot == std::string::npos) return nullptr;
    std::string ext = want.substr(dot);
    if (ext != ".COM" && ext != ".EXE") return nullptr;
    std::string base = want.substr(0, dot);
    for (const auto& e : l.entries) {
        if (e.dos != base || e.is_dir) continue;
        struct stat st {};
        std::string host = host_join(dir, e.host);
        if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111)) return &e;
    }
    return nullptr;
}

// Walks the path one component at a time from the root or from the current directory, keeping host
// component names in parts. "." and ".." are handled by name alone, without asking the host. With
// resolve_missing_dirs, directories that do not exist get the host names DOS would create for
// them.
int dos_resolve(std::string_view path, dos_resolved* out, unsigned flags) {
    const bool missing_dirs_ok = flags & resolve_missing_dirs;
    *out = dos_resolved{};
    int drive = 0;
    if (int rc = take_drive(&path, &drive)) return rc;
    out->drive = drive;

    auto comps = split_components(path);
    // A bare device name answers in every directory, as PRN does on DOS.
    if (comps.size() == 1 && comps[0].find('.') == std::string_view::npos) {
        std::string dev = dos_device_name(comps[0]);
        if (!dev.empty()) {
            out->device = dev;
            out->last = std::string(comps[0]);
            return 0;
        }
    }
    if (int rc = dos_check_drive(drive, false)) return rc;
    const auto& d = g_dos.drives[drive];

    std::vector<std::string> parts;
    // A relative path starts from the stored current directory; a leading separator starts from
    // the root.
    if (path.empty() || !is_sep(path.front())) parts = d.cwd;
    // The current directory may have gone; then only absolute paths work.
    for (std::size_t i = 0; i < comps.size(); ++i) {
        std::string_view c = comps[i];
        bool last = i + 1 == comps.size();
        if (c == ".") {
            if (last) out->last.assign(1, '.');
            continue;
        }
        if (c == "..") {
            // ".." at the root stays at the root. Example: current directory {"WORK"} and
            // "..\\B.TXT" pops WORK, so B.TXT is looked up in the root.
            if (!parts.empty()) parts.pop_back();
            if (last) out->last.assign(2, '.');
            continue;
        }
        std::string dir = dos_drive_host_dir(drive, parts);
        dos_dir_entry found;
        lookup how = find_component(dir, c, &found);
        if (how == lookup::no_dir && !missing_dirs_ok) return dos_fail(dos_path_not_found);
        const dos_dir_entry* e = how == lookup::found ? &found : nullptr;
        if (!last) {
            if (!e || !e->is_dir) {
                if (!missing_dirs_ok) return dos_fail(dos_path_not_found);
                parts.push_back(new_host_name(c));
                continue;
            }
            parts.push_back(e->host);
            continue;
        }
        out->last = std::string(c);
        out->dir_host = dir;
        // Device names answer in every existing directory; a host file that
        // happens to be called "aux.c" stays reachable.
        if (std::string dev = dos_device_name(c); !dev.empty() && (!e || c.find('.') == std::string_view::npos)) {
            out->device = dev;
            return 0;
        }
        // A program alias is tried only when the directory exists and the caller asked for it.
        if (!e && how != lookup::no_dir && (flags & resolve_program_alias) && find_program_alias(dir, c, &found))
            e = &found;
        if (e) {
            parts.push_back(e->host);
            out->exists = true;
            out->is_dir = e->is_dir;
        } else {
            // A last component that is missing gets the name DOS would create, and exists stays
            // false.
            parts.push_back(new_host_name(c));
        }
    }
    out->parts = parts;
    out->host = dos_drive_host_dir(drive, parts);
    // A path ending at the root or at "." or ".." has no file name, so the directory itself must
    // exist and is what the path names.
    if (out->last.empty() || out->last == "." || out->last == "..") {
        // The path names a directory reached by "." / ".." or the root itself.
        struct stat st {};
        if (::stat(out->host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return dos_fail(dos_path_not_found);
        out->exists = true;
        out->is_dir = true;
        out->root = parts.empty();
        out->dir_host = parts.empty() ? out->host : host_parent(out->host);
    }
    return 0;
}

int dos_to_host(std::string_view dos_path, std::string* host) {
    dos_resolved r;
    if (int rc = dos_resolve(dos_path, &r)) return rc;
    // A device has no host path, so asking for one gives access denied.
    if (!r.device.empty()) return dos_fail(dos_access_denied);
    *host = r.host;
    return 0;
}

// Only absolute host paths are accepted. ".." is removed by name, without following links. Drive
// roots match by whole components, so "/srv/dos" does not hold "/srv/dosx".
int host_to_dos(const std::string& host_path, std::string* dos_path) {
    if (host_path.empty() || host_path.front() != '/') return dos_fail(dos_path_not_found);
    // Normalise: no ".", "..", doubled or trailing slashes.
    std::vector<std::string> comps;
    for (auto c : split_components(host_path)) {
        if (c == ".") continue;
        if (c == "..") {
            if (!comps.empty()) comps.pop_back();
            continue;
        }
        comps.emplace_back(c);
    }
    int best = -1;
    std::size_t best_depth = 0;
    for (int i = 0; i < 26; ++i) {
        const auto& d = g_dos.drives[i];
        if (d.kind != drive_kind::host_dir) continue;
        std::vector<std::string> rc;
        for (auto c : split_components(d.root)) rc.emplace_back(c);
        // A root of "/" splits into no components, so it holds every path. Example: with C: at "/"
        // and D: at "/home/u", "/home/u/a.txt" goes to D:, which is deeper, and becomes
        // "D:\A.TXT".
        if (rc.size() > comps.size()) continue;
        if (!std::equal(rc.begin(), rc.end(), comps.begin())) continue;
        // The deepest root wins; between equals, C: and later before A:/B:.
        if (best < 0 || rc.size() > best_depth || (rc.size() == best_depth && best < 2 && i >= 2)) {
            best = i;
            best_depth = rc.size();
        }
    }
    if (best < 0) return dos_fail(dos_path_not_found);
    std::string out;
    out.push_back(static_cast<char>('A' + best));
    out += ":\\";
    std::string dir = g_dos.drives[best].root;
    for (std::size_t i = best_depth; i < comps.size(); ++i) {
        std::string name = dos_name_in(dir, comps[i]);
        if (name.empty()) {
            // Not there (yet): the name as DOS would make it.
            name = truncated_83(comps[i]);
        }
        // No backslash goes before the first name, so a path equal to a drive root gives just
        // "X:\".
        if (i > best_depth) out += "\\";
        out += name;
        dir = host_join(dir, comps[i]);
    }
    *dos_path = out;
    return 0;
}

int dos_full_path(std::string_view dos_path, std::string* full) {
    if (image_path(dos_path)) return image_full_path(dos_path, full);
    dos_resolved r;
    if (int rc = dos_resolve(dos_path, &r)) return rc;
    // A device gives its bare name, with no drive or directory.
    if (!r.device.empty()) {
        *full = r.device;
        return 0;
    }
    std::string out;
    out.push_back(static_cast<char>('A' + r.drive));
    out += ":\\";
    // The same naming walk as host_to_dos, here over the host components the resolution produced.
    std::string dir = g_dos.drives[r.drive].root;
    for (std::size_t i = 0; i < r.parts.size(); ++i) {
        std::string name = dos_name_in(dir, r.parts[i]);
        if (name.empty()) name = truncated_83(r.parts[i]);
        if (i) out += "\\";
        out += name;
        dir = host_join(dir, r.parts[i]);
    }
    *full = out;
    return 0;
}

// ---- Drives and directories ----------------------------------------------

int dos_get_current_drive() { return g_dos.current_drive; }

int dos_set_current_drive(int drive) {
    // An out-of-range drive is ignored, and the count 26 is returned either way.
    if (drive >= 0 && drive < 26) g_dos.current_drive = drive;
    return 26;
}

int dos_get_current_dir(int drive, std::string* dir) {
    // Drive 0 means the current drive, and 1 means A:.
    int d = drive == 0 ? g_dos.current_drive : drive - 1;
    if (d < 0 || d >= 26) return dos_fail(dos_invalid_drive);
    if (image_drive(d)) return image_get_current_dir(d, dir);
    if (int rc = dos_check_drive(d, true)) return rc;
    const auto& drv = g_dos.drives[d];
    std::string out;
    std::string host = drv.root;
    for (std::size_t i = 0; i < drv.cwd.size(); ++i) {
        std::string name = dos_name_in(host, drv.cwd[i]);
        // A directory gone from the host still shows, under the 8.3 cut of its host name.
        if (name.empty()) name = truncated_83(drv.cwd[i]);
        if (i) out += "\\";
        out += name;
        host = host_join(host, drv.cwd[i]);
    }
    *dir = out;
    return 0;
}

int dos_change_dir(std::string_view path) {
    if (image_path(path)) return image_change_dir(path);
    dos_resolved r;
    // DOS reports a missing directory here as path not found, never as file not found.
    if (int rc = dos_resolve(path, &r)) return rc == dos_file_not_found ? dos_fail(dos_path_not_found) : rc;
    if (!r.device.empty() || !r.exists || !r.is_dir) return dos_fail(dos_path_not_found);
    // Stores host component names; the DOS form is rebuilt each time by dos_get_current_dir.
    g_dos.drives[r.drive].cwd = r.parts;
    return 0;
}

int dos_make_dir(std::string_view path) {
    if (image_path(path)) return image_make_dir(path);
    dos_resolved r;
    if (int rc = dos_resolve(path, &r)) return rc;
    // An existing entry, the root or a device name cannot be created as a directory.
    if (!r.device.empty() || r.exists || r.root) return dos_fail(dos_access_denied);
    if (has_wildcards(r.last)) return dos_fail(dos_path_not_found);
    std::string check;
    if (!valid_83(r.parts.back(), &check)) return dos_fail(dos_access_denied);
    // Mode 0777 is reduced by the process umask. The parent's cached names are dropped afterwards
    // so that the new entry is seen.
    if (::mkdir(r.host.c_str(), 0777) != 0) return dos_fail(dos_error_from_errno(errno));
    dos_forget_dir(r.dir_host);
    return 0;
}

int dos_remove_dir(std::string_view path) {
    if (image_path(path)) return image_remove_dir(path);
    dos_resolved r;
    if (int rc = dos_resolve(path, &r)) return rc;
    if (!r.device.empty() || !r.exists || !r.is_dir) return dos_fail(dos_path_not_found);
    if (r.root) return dos_fail(dos_access_denied);
    for (int i = 0; i < 26; ++i) {
        const auto& d = g_dos.drives[i];
        // The comparison is between host component lists, and only the current directory of the
        // same drive is checked.
        if (i == r.drive && d.kind == drive_kind::host_dir && d.cwd == r.parts)
            return dos_fail(dos_remove_current_dir);
    }
    if (::rmdir(r.host.c_str()) != 0) return dos_fail(dos_error_from_errno(errno));
    dos_forget_dir(r.dir_host);
    return 0;
}

// ---- Environment ----------------------------------------------------------

const std::vector<std::string>& dos_environment() { return g_dos.env; }

// The first entry whose name matches wins. The pointer goes into the stored string, so a later
// dos_putenv or dos_reset may invalidate it.
const char* dos_getenv(std::string_view name) {
    for (const auto& e : g_dos.env) {
        auto eq = e.find('=');
        if (eq != std::string::npos && iequal(std::string_view(e).substr(0, eq), name))
            return e.c_str() + eq + 1;
    }
    return nullptr;
}

void dos_putenv(std::string_view entry) {
    auto eq = entry.find('=');
    // An entry without "=" or with an empty name is ignored.
    if (eq == std::string_view::npos || eq == 0) return;
    std::string name(entry.substr(0, eq));
    std::string value(entry.substr(eq + 1));
    auto& env = g_dos.env;
    for (auto it = env.begin(); it != env.end(); ++it) {
        auto e_eq = it->find('=');
        // Replacing also rewrites the name as given: "path=C:\\DOS" replaces "PATH=..." and leaves
        // the name in lower case. Removing a name that is not set does nothing.
        if (e_eq != std::string::npos && iequal(std::string_view(*it).substr(0, e_eq), name)) {
            if (value.empty()) {
                env.erase(it);
            } else {
                *it = name + "=" + value;
            }
            return;
        }
    }
    if (!value.empty()) env.push_back(name + "=" + value);
}

// 0x1606 after dos_reset unless something sets another value in the state.
std::uint16_t dos_version() { return g_dos.version; }

}  // namespace velm
