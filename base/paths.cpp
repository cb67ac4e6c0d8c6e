/*
 * Handles the program's DOS-style paths through the platform seam. It splits and completes file
 * specifications, reads and changes the current drive and directory, tests whether a file or
 * directory exists, and searches PATH. keep_current_dir saves the drive and directory when built
 * and restores them when destroyed, so code that changes directory returns to where it started.
 * dir_usable does the same save and return by hand. The existence tests call the seam's find_entry
 * with an attribute mask and check the directory bit of the result.
 */
#include "base/paths.h"

#include <cctype>
#include <cstring>
#include <string>

#include "base/platform_seam.h"
#include "base/text.h"

namespace velm {

spec_parts split_spec(const std::string& s) {
    spec_parts p;
    std::string rest = s;
    // Any text with ':' as its second character counts as having a drive. For example,
    // C:\DOS\ARC.ZIP splits into C:, \DOS\, ARC and .ZIP.
    if (rest.size() >= 2 && rest[1] == ':') {
        p.drive = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    std::size_t slash = rest.rfind('\\');
    if (slash != std::string::npos) {
        p.dir = rest.substr(0, slash + 1);
        rest = rest.substr(slash + 1);
    }
    // The extension starts at the first dot, so A.B.C gives name A and extension .B.C.
    std::size_t dot = rest.find('.');
    if (dot != std::string::npos) {
        p.name = rest.substr(0, dot);
        p.ext = rest.substr(dot);
    } else {
        p.name = rest;
    }
    return p;
}

std::string complete_spec(const std::string& spec, const spec_fill& fill) {
    spec_parts p = split_spec(spec);
    // named records whether the drive came from spec itself, and both directory callbacks receive
    // it.
    bool named = !p.drive.empty();
    if (!named) p.drive = fill.drive;
    if (p.dir.empty()) {
        if (fill.dir) p.dir = fill.dir(p.drive, named);
    } else if (p.dir[0] != '\\' && fill.parent) {
        p.dir = fill.parent(p.drive, named) + p.dir;
    }
    // Name and extension are filled separately: ARC with a fill extension of .ZIP becomes ARC.ZIP,
    // while "ARC." keeps its bare dot, because "." counts as an extension.
    if (p.name.empty()) p.name = fill.name;
    if (p.ext.empty()) p.ext = fill.ext;
    return p.drive + p.dir + p.name + p.ext;
}

void collapse_backslashes(std::string& s) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\\' && out > 0 && s[out - 1] == '\\')) s[out++] = s[i];
    s.resize(out);
}

namespace {

constexpr std::uint8_t attr_read_only = 0x01;
constexpr std::uint8_t attr_hidden = 0x02;
constexpr std::uint8_t attr_system = 0x04;
constexpr std::uint8_t attr_directory = 0x10;
constexpr std::uint8_t attr_archive = 0x20;

bool has_drive(const char* p) { return std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':'; }

bool is_root(const char* p) {
    if (p[0] == '\\' && p[1] == '\0') return true;
    return has_drive(p) && p[2] == '\\' && p[3] == '\0';
}

int drive_number(char letter) { return std::toupper(static_cast<unsigned char>(letter)) - 'A'; }

}  // namespace

int change_dir(const char* path) {
    if (!path || !*path) return 3;
    std::string p(path);
    if (p.size() > 1 && p.back() == '\\' && !is_root(path)) p.pop_back();
    int rc = platform_seam::change_dir(p.c_str());
    // The current drive switches only after the directory change succeeded.
    if (rc == 0 && has_drive(path)) platform_seam::set_current_drive(drive_number(path[0]));
    return rc;
}

void full_path(char* path, std::size_t size) {
    // Only a drive-relative path such as C:ARC.ZIP is rewritten. A path with no drive, or one
    // already starting at the root, is left alone.
    if (!path || !has_drive(path) || path[2] == '\\') return;
    std::string dir;
    if (platform_seam::current_dir(drive_number(path[0]) + 1, &dir) != 0) return;
    std::string out;
    out += path[0];
    out += ":\\";
    out += dir;
    if (!dir.empty()) out += '\\';
    out += path + 2;
    out = text_upper(out);
    // For example, c:arc.zip with DOS as the current directory becomes C:\DOS\ARC.ZIP. A result
    // that does not fit in size leaves path unchanged.
    if (out.size() + 1 > size) return;
    std::memcpy(path, out.c_str(), out.size() + 1);
}

void path_add_slash(std::string& path) {
    // An empty path becomes a lone backslash.
    if (path.empty() || path.back() != '\\') path += '\\';
}

void path_dir_slash(char* path, std::size_t size) {
    // A path containing a dot or a wildcard is treated as a file name and left alone. So is one
    // with no backslash, one already ending in a backslash, and one with no room for another
    // character.
    if (!path || std::strpbrk(path, ".*?")) return;
    const char* last = std::strrchr(path, '\\');
    if (!last || last[1] == '\0') return;
    std::size_t n = std::strlen(path);
    if (n + 2 > size) return;
    path[n] = '\\';
    path[n + 1] = '\0';
}

keep_current_dir::keep_current_dir() : drive_(platform_seam::current_drive()) {
    platform_seam::current_dir(drive_ + 1, &dir_);
}

keep_current_dir::~keep_current_dir() {
    platform_seam::set_current_drive(drive_);
    // The drive is restored first, then the directory from that drive's root, because the saved
    // text has no leading backslash.
    platform_seam::change_dir(("\\" + dir_).c_str());
}

int dir_usable(const char* path) {
    char here[84];
    std::string dir;
    int drive = platform_seam::current_drive();
    if (platform_seam::current_dir(0, &dir) != 0) return 0;
    // The directory to come back to, as the record keeps it: at most 80 characters.
    std::string back;
    back += static_cast<char>('A' + drive);
    back += ":\\";
    back += dir;
    std::size_t n = back.size() < 80 ? back.size() : 80;
    std::memcpy(here, back.data(), n);
    here[n] = '\0';
    // Tries to enter the path, then changes back to here whatever the outcome; only the first
    // change decides the result.
    int ok = change_dir(path) == 0;
    change_dir(here);
    return ok ? 1 : 0;
}

int is_directory(const char* path) {
    if (!path || !*path) return 0;
    // A drive root counts as a directory without asking the platform.
    if (has_drive(path) && path[2] == '\\' && path[3] == '\0') return 1;
    // A wildcard names files to list, even when a directory happens to match it.
    if (std::strpbrk(path, "*?")) return 0;
    std::uint8_t attr = 0;
    // The mask lets hidden and system directories be found as well.
    if (platform_seam::find_entry(path, attr_hidden | attr_system | attr_directory, &attr) != 0) return 0;
    return (attr & attr_directory) ? 1 : 0;
}

int file_exists(const char* path) {
    if (!path || !*path) return 0;
    std::uint8_t attr = 0;
    if (platform_seam::find_entry(path, attr_read_only | attr_hidden | attr_system | attr_archive, &attr) != 0)
        return 0;
    // A directory that the find call still returns is rejected here.
    return (attr & attr_directory) ? 0 : 1;
}

int search_path(const char* name, char* out, std::size_t size) {
    // out is emptied first, so every failure leaves an empty text.
    if (size) out[0] = '\0';
    if (!name || !*name || size == 0) return 0;
    auto found = [&](const std::string& full) {
        if (full.size() + 1 > size) return false;
        std::memcpy(out, full.c_str(), full.size() + 1);
        return true;
    };
    if (file_exists(name)) {
        // The name made full: a drive it names and a directory from the root
        // are its own; the rest comes from that drive's current directory.
        int drive = platform_seam::current_drive();
        const char* rest = name;
        if (name[0] && name[1] == ':') {
            drive = std::toupper(static_cast<unsigned char>(name[0])) - 'A';
            rest = name + 2;
        }
        std::string full;
        full += static_cast<char>('A' + drive);
        full += ':';
        // A name that is not from the root gets its drive's current directory put in front. For
        // example, C:ARC.EXE with TOOLS current on C becomes C:\TOOLS\ARC.EXE.
        if (rest[0] != '\\') {
            std::string cwd;
            if (platform_seam::current_dir(drive + 1, &cwd) != 0) return 0;
            full += '\\';
            full += cwd;
            if (!cwd.empty()) full += '\\';
        }
        full += rest;
        return found(full) ? 1 : 0;
    }
    const char* path = platform_seam::get_env("PATH");
    if (!path) return 0;
    const char* p = path;
    while (*p) {
        const char* end = std::strchr(p, ';');
        std::string dir(p, end ? static_cast<std::size_t>(end - p) : std::strlen(p));
        p = end ? end + 1 : p + std::strlen(p);
        while (!dir.empty() && dir.front() == ' ') dir.erase(dir.begin());
        while (!dir.empty() && dir.back() == ' ') dir.pop_back();
        if (dir.empty()) continue;
        // A backslash is added unless the entry ends in one or in a colon, so the entry C: joins
        // as C:ARC.EXE.
        if (dir.back() != '\\' && dir.back() != ':') dir += '\\';
        std::string full = dir + name;
        // The first PATH entry holding the file ends the search. If its full name does not fit in
        // size, the result is 0 without trying later entries.
        if (file_exists(full.c_str())) return found(full) ? 1 : 0;
    }
    return 0;
}

}  // namespace velm
