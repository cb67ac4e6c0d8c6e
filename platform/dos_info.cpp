// Drive facts (free space, volume labels through extended FCBs), country
// information and the set-up from the host's settings and environment.
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/dos_internal.h"
#include "platform/fat_dos.h"
#include "platform/host_entry.h"
#include "platform/program_start.h"

extern char** environ;

namespace velm {

namespace {

std::string label_path(int drive) {
    return host_join(dos_st().drives[drive].root, label_file_name);
}

std::string fcb_label(const std::uint8_t* fcb) {
    std::string s(reinterpret_cast<const char*>(fcb + 8), 11);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (auto& c : s) c = dos_upper(c);
    return s;
}

int fcb_drive(const std::uint8_t* fcb) {
    int d = fcb[7];
    return d == 0 ? dos_get_current_drive() : d - 1;
}

bool label_matches(const std::uint8_t* fcb, std::string_view label) {
    char have[11];
    std::memset(have, ' ', 11);
    for (std::size_t i = 0; i < label.size() && i < 11; ++i) have[i] = label[i];
    return fcb_match(reinterpret_cast<const char*>(fcb + 8), have);
}

}  // namespace

int label_read(int drive, std::string* label) {
    label->clear();
    const auto& d = dos_st().drives[drive];
    if (d.kind == drive_kind::floppy) return image_label_read(drive, label);
    std::string s;
    if (!host_read_whole(label_path(drive), &s)) return 0;
    if (auto nl = s.find('\n'); nl != std::string::npos) s.resize(nl);
    if (s.size() > 11) s.resize(11);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    *label = s;
    return 0;
}

int label_write(int drive, std::string_view label) {
    const auto& d = dos_st().drives[drive];
    if (d.kind == drive_kind::floppy) return image_label_write(drive, label);
    std::string p = label_path(drive);
    if (label.empty()) {
        if (::unlink(p.c_str()) != 0 && errno != ENOENT) return dos_fail(dos_error_from_errno(errno));
        return 0;
    }
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return dos_fail(dos_error_from_errno(errno));
    std::fwrite(label.data(), 1, label.size() < 11 ? label.size() : 11, f);
    std::fputc('\n', f);
    if (std::fclose(f) != 0) return dos_fail(dos_write_fault);
    return 0;
}

// ---- Extended FCB calls for the volume label -----------------------------

std::uint8_t dos_fcb_find_first(void* fcb_area) {
    auto* fcb = static_cast<std::uint8_t*>(fcb_area);
    if (fcb[0] != 0xFF || !(fcb[6] & dos_attr_volume)) return 0xFF;
    int drive = fcb_drive(fcb);
    if (dos_check_drive(drive, true)) return 0xFF;
    std::string label;
    if (label_read(drive, &label) || label.empty() || !label_matches(fcb, label)) return 0xFF;
    // The result is an extended FCB at the transfer address.
    if (auto* dta = static_cast<std::uint8_t*>(dos_get_dta())) {
        std::memset(dta, 0, 44);
        dta[0] = 0xFF;
        dta[6] = dos_attr_volume;
        dta[7] = static_cast<std::uint8_t>(drive + 1);
        std::memset(dta + 8, ' ', 11);
        std::memcpy(dta + 8, label.data(), label.size() < 11 ? label.size() : 11);
    }
    return 0;
}

std::uint8_t dos_fcb_delete(void* fcb_area) {
    auto* fcb = static_cast<std::uint8_t*>(fcb_area);
    if (fcb[0] != 0xFF || !(fcb[6] & dos_attr_volume)) return 0xFF;
    int drive = fcb_drive(fcb);
    if (dos_check_drive(drive, true)) return 0xFF;
    std::string label;
    if (label_read(drive, &label) || label.empty() || !label_matches(fcb, label)) return 0xFF;
    return label_write(drive, {}) ? 0xFF : 0;
}

std::uint8_t dos_fcb_create(void* fcb_area) {
    auto* fcb = static_cast<std::uint8_t*>(fcb_area);
    if (fcb[0] != 0xFF || !(fcb[6] & dos_attr_volume)) return 0xFF;
    int drive = fcb_drive(fcb);
    if (dos_check_drive(drive, true)) return 0xFF;
    std::string label = fcb_label(fcb);
    if (label.empty()) return 0xFF;
    // A drive holds one label: creating over an existing one fails, as on DOS.
    std::string old;
    if (label_read(drive, &old) || !old.empty()) return 0xFF;
    return label_write(drive, label) ? 0xFF : 0;
}

int dos_get_volume_label(int drive, std::string* label) {
    int d = drive == 0 ? dos_get_current_drive() : drive - 1;
    if (d < 0 || d >= 26) return dos_fail(dos_invalid_drive);
    if (int rc = dos_check_drive(d, true)) return rc;
    return label_read(d, label);
}

// ---- Free space -----------------------------------------------------------

int dos_get_free_space(int drive, dos_disk_space* out) {
    int d = drive == 0 ? dos_get_current_drive() : drive - 1;
    if (d < 0 || d >= 26) return dos_fail(dos_invalid_drive);
    if (int rc = dos_check_drive(d, true)) return rc;
    const auto& drv = dos_st().drives[d];
    std::uint64_t total = 0, avail = 0;
    if (drv.kind == drive_kind::floppy) {
        return image_free_space(d, out);
    } else {
        struct statvfs sv {};
        if (::statvfs(drv.root.c_str(), &sv) != 0) return dos_fail(dos_error_from_errno(errno));
        total = static_cast<std::uint64_t>(sv.f_blocks) * sv.f_frsize;
        avail = static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
        if (drv.space_limit) {
            // What the files under the root take, links not followed.
            std::uint64_t used = 0;
            std::error_code ec;
            for (std::filesystem::recursive_directory_iterator it(drv.root, ec), end; !ec && it != end;
                 it.increment(ec)) {
                if (it->is_regular_file(ec) && !it->is_symlink(ec)) used += it->file_size(ec);
            }
            total = drv.space_limit;
            std::uint64_t left = used < total ? total - used : 0;
            avail = std::min(avail, left);
        }
    }
    // DOS reports at most 65535 clusters of at most 32 KB: just under 2 GB.
    std::uint32_t spc = 1;
    while (spc < 64 && total / (512ull * spc) > 65535) spc *= 2;
    std::uint64_t cl = 512ull * spc;
    out->bytes_per_sector = 512;
    out->sectors_per_cluster = static_cast<std::uint16_t>(spc);
    std::uint64_t tc = total / cl, ac = avail / cl;
    out->total_clusters = static_cast<std::uint16_t>(tc > 65535 ? 65535 : tc);
    out->available_clusters = static_cast<std::uint16_t>(ac > 65535 ? 65535 : ac);
    return 0;
}

// ---- Country --------------------------------------------------------------

int date_order_from_format(std::string_view f) {
    auto pos = [&](std::string_view keys) {
        for (std::size_t i = 0; i + 1 < f.size(); ++i)
            if (f[i] == '%' && keys.find(f[i + 1]) != std::string_view::npos) return i;
        return std::string_view::npos;
    };
    std::size_t d = pos("de"), m = pos("mbB"), y = pos("yYCG");
    if (f.find("%D") != std::string_view::npos) return 0;  // %m/%d/%y
    if (f.find("%F") != std::string_view::npos) return 2;  // %Y-%m-%d
    if (d == std::string_view::npos || m == std::string_view::npos || y == std::string_view::npos) return 0;
    if (y < m && m < d) return 2;
    if (d < m) return 1;
    return 0;
}

int dos_get_country(dos_country_info* out) {
    std::memset(out, 0, sizeof *out);
    auto& st = dos_st();
    int order = st.date_order;
    char date_sep = '/';
    if (order < 0) {
        order = 0;
        if (locale_t loc = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0))) {
            const char* fmt = ::nl_langinfo_l(D_FMT, loc);
            if (fmt) {
                order = date_order_from_format(fmt);
                // The first character between two fields is the separator.
                std::string_view f = fmt;
                for (std::size_t i = 0; i + 2 < f.size(); ++i)
                    if (f[i] == '%' && f[i + 2] != '%') {
                        date_sep = f[i + 2];
                        break;
                    }
                if (f == "%D") date_sep = '/';
                if (f == "%F") date_sep = '-';
            }
            ::freelocale(loc);
        }
    }
    if (date_sep != '/' && date_sep != '-' && date_sep != '.') date_sep = '/';
    put_u16le(&out->date_format, static_cast<std::uint16_t>(order));
    std::memcpy(out->currency, "$", 1);
    out->thousands[0] = ',';
    out->decimal[0] = '.';
    out->date_sep[0] = date_sep;
    out->time_sep[0] = ':';
    out->currency_digits = 2;
    out->time_format = 1;
    out->list_sep[0] = ',';
    return 0;
}

// ---- Set-up from the host -------------------------------------------------

namespace {

const char* host_env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

std::string host_cwd() {
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return "/";
    return buf;
}

// Maps the first free letter from D: on to a host directory.
int map_free_letter(const std::string& host) {
    for (int i = 3; i < 26; ++i)
        if (dos_st().drives[i].kind == drive_kind::none) {
            dos_map_drive(i, host);
            return i;
        }
    return -1;
}

bool dos_form_fits(const std::string& dos) {
    // "C:\" + directory of at most 64 characters, whole path at most 80.
    return dos.size() <= static_cast<std::size_t>(dos_max_path) &&
           dos.size() <= 3 + static_cast<std::size_t>(dos_max_directory);
}

bool executable(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111);
}

// A program path with its folder made canonical (no "..", no links on the
// way), so that a drive can be mapped to the folder and the path found on
// it; the program's own name stays.
std::string canonical_folder(const std::string& program) {
    auto slash = program.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return program;
    char real[4096];
    if (!::realpath(program.substr(0, slash).c_str(), real)) return program;
    return std::string(real) + program.substr(slash);
}

// Our COMMAND.COM: the setting, beside the running program, or where the
// build put it.
std::string find_command_processor_host() {
    if (const char* v = host_env("VELM_COMSPEC")) return canonical_folder(v);
    std::string self = host_self_path();
    if (!self.empty()) {
        std::string dir = host_parent(self);
        for (const char* rel : {"/command", "/../platform/command/command", "/../lib/velm/command"})
            if (executable(dir + rel)) return canonical_folder(dir + rel);
    }
#ifdef VELM_COMMAND_HOST
    if (executable(VELM_COMMAND_HOST)) return VELM_COMMAND_HOST;
#endif
    return {};
}

// The DOS front ends' folder (dosbin/): beside the running program, where
// the build puts it, or where make install puts it.
std::string find_front_ends_host() {
    std::string self = host_self_path();
    if (self.empty()) return {};
    std::string dir = host_parent(self);
    for (const char* rel : {"/dosbin", "/../dosbin", "/../lib/velm/dosbin"})
        if (executable(dir + rel + "/PKZIP.EXE")) {
            char real[4096];
            if (::realpath((dir + rel).c_str(), real)) return real;
        }
    return {};
}

}  // namespace

int dos_configure_from_host() {
    auto& st = dos_st();
    // What handles 0-2 are now is the console programs may take over.
    dos_mark_console();
    for (int i = 0; i < 26; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "VELM_DRIVE_%c", 'A' + i);
        if (const char* v = host_env(name)) dos_map_drive(i, v);
    }
    for (int i = 0; i < 26; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "VELM_SPACE_%c", 'A' + i);
        if (const char* v = host_env(name)) dos_set_space_limit(i, std::strtoull(v, nullptr, 10));
    }
    for (int i = 0; i < 2; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "VELM_FLOPPY_%c", 'A' + i);
        if (const char* v = host_env(name)) dos_map_floppy(i, v);
    }
    for (int i = 0; i < 3; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "VELM_LPT%d", i + 1);
        if (const char* v = host_env(name)) st.printers[i] = v;
    }
    if (const char* v = host_env("VELM_DATE_ORDER")) {
        std::string s = v;
        for (auto& c : s) c = dos_upper(c);
        st.date_order = s == "DMY" ? 1 : s == "YMD" ? 2 : s == "MDY" ? 0 : -1;
    }
    if (const char* v = host_env("VELM_DOS_VERSION")) {
        unsigned major = 0, minor = 0;
        if (std::sscanf(v, "%u.%u", &major, &minor) >= 1 && major < 256 && minor < 100)
            st.version = static_cast<std::uint16_t>((minor << 8) | major);
    }

    // The start directory becomes the current drive and directory.
    std::string start = host_cwd();
    std::string dos;
    if (host_to_dos(start, &dos) != 0 || !dos_form_fits(dos)) {
        if (map_free_letter(start) >= 0) host_to_dos(start, &dos);
    }
    if (dos.size() >= 2 && dos[1] == ':') {
        st.current_drive = dos[0] - 'A';
        dos_change_dir(dos);
    }

    // The environment: the host's, with PATH in DOS form and a COMSPEC.
    st.env.clear();
    for (char** e = environ; e && *e; ++e) {
        std::string_view s = *e;
        if (s.compare(0, 5, "PATH=") == 0) continue;
        st.env.emplace_back(s);
    }
    std::string path;
    auto add_dir = [&](const std::string& host) {
        std::string d;
        if (host.empty() || host.front() != '/' || host_to_dos(host, &d) != 0) return;
        if (!path.empty()) path += ";";
        path += d;
    };
    // The front ends come first; a folder no drive holds (C: mapped
    // elsewhere) gets a free letter, so they are found all the same.
    std::string front_ends = host_env("VELM_DOSBIN") ? std::string(host_env("VELM_DOSBIN")) : find_front_ends_host();
    if (!front_ends.empty() && front_ends.front() == '/') {
        std::string d;
        if (host_to_dos(front_ends, &d) != 0 || !dos_form_fits(d)) map_free_letter(front_ends);
        add_dir(front_ends);
    }
    st.host_path = host_env("PATH") ? host_env("PATH") : "";
    if (const char* v = host_env("PATH")) {
        std::string_view p = v;
        while (!p.empty()) {
            auto colon = p.find(':');
            add_dir(std::string(p.substr(0, colon)));
            if (colon == std::string_view::npos) break;
            p.remove_prefix(colon + 1);
        }
    }
    dos_putenv("PATH=" + path);

    // COMSPEC: our command processor unless the user named another.
    std::string command = find_command_processor_host();
    if (!command.empty()) {
        dos_set_command_processor(command);
        if (!dos_getenv("COMSPEC")) {
            std::string dos_cmd;
            // On no drive (C: mapped elsewhere) or too long for the
            // 80-character program buffer: its folder gets a letter, as the
            // front ends' folder does, so F10 and the pipes always have it.
            if (host_to_dos(command, &dos_cmd) != 0 || dos_cmd.size() + 4 > static_cast<std::size_t>(dos_max_path) - 1) {
                dos_cmd.clear();
                auto slash = command.find_last_of('/');
                if (map_free_letter(command.substr(0, slash ? slash : 1)) >= 0 && host_to_dos(command, &dos_cmd) != 0)
                    dos_cmd.clear();
            }
            if (!dos_cmd.empty()) dos_putenv("COMSPEC=" + dos_cmd + ".COM");
        }
    }
    return 0;
}

}  // namespace velm

namespace velm {

void dos_get_date(int* year, int* month, int* day) {
    host_local_time now = host_now();
    *year = now.year;
    *month = now.month;
    *day = now.day;
}

void dos_get_time(int* hours, int* minutes, int* seconds, int* hundredths) {
    host_local_time now = host_now();
    *hours = now.hour;
    *minutes = now.minute;
    *seconds = now.second;
    *hundredths = now.hundredths;
}

}  // namespace velm
