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
#include <fstream>
#include <vector>

#include "platform/bytes.h"
#include "platform/dos_internal.h"
#include "platform/host_entry.h"
#include "platform/program_start.h"

extern char** environ;

namespace velm {

namespace {

// ---- Volume labels of floppy images (FAT12 root directory) ---------------

struct fat_root {
    long offset = 0;
    int entries = 0;
};

bool image_root(std::FILE* f, fat_root* root) {
    std::uint8_t bs[64];
    if (std::fseek(f, 0, SEEK_SET) != 0 || std::fread(bs, 1, sizeof bs, f) != sizeof bs) return false;
    unsigned bps = get_u16le(bs + 11), reserved = get_u16le(bs + 14), fats = bs[16];
    unsigned entries = get_u16le(bs + 17), spf = get_u16le(bs + 22);
    if (bps < 128 || bps > 4096 || fats == 0 || entries == 0 || spf == 0) return false;
    root->offset = static_cast<long>((reserved + fats * spf) * bps);
    root->entries = static_cast<int>(entries);
    return true;
}

int image_label(const std::string& image, std::string* label, std::string_view new_label, bool write) {
    std::FILE* f = std::fopen(image.c_str(), write ? "r+b" : "rb");
    if (!f) return write && errno == EACCES ? dos_write_protect : dos_drive_not_ready;
    fat_root root;
    if (!image_root(f, &root)) {
        std::fclose(f);
        return dos_general_failure;  // not formatted
    }
    int rc = 0;
    long free_slot = -1;
    for (int i = 0; i < root.entries; ++i) {
        std::uint8_t e[32];
        long at = root.offset + 32L * i;
        if (std::fseek(f, at, SEEK_SET) != 0 || std::fread(e, 1, 32, f) != 32) break;
        if (e[0] == 0x00 || e[0] == 0xE5) {
            if (free_slot < 0) free_slot = at;
            if (e[0] == 0x00) break;
            continue;
        }
        if ((e[11] & dos_attr_volume) && e[11] != 0x0F) {
            if (!write) {
                std::string s(reinterpret_cast<char*>(e), 11);
                while (!s.empty() && s.back() == ' ') s.pop_back();
                *label = s;
                std::fclose(f);
                return 0;
            }
            // Writing replaces (or removes) the old label.
            std::uint8_t gone = 0xE5;
            std::fseek(f, at, SEEK_SET);
            std::fwrite(&gone, 1, 1, f);
            if (free_slot < 0) free_slot = at;
        }
    }
    if (write && !new_label.empty()) {
        if (free_slot < 0) {
            rc = dos_cannot_make;
        } else {
            std::uint8_t e[32] = {};
            std::memset(e, ' ', 11);
            for (std::size_t i = 0; i < new_label.size() && i < 11; ++i) e[i] = static_cast<std::uint8_t>(new_label[i]);
            e[11] = dos_attr_volume;
            std::uint16_t d, t;
            dos_time_from_host(std::time(nullptr), &d, &t);
            put_u16le(e + 22, t);
            put_u16le(e + 24, d);
            std::fseek(f, free_slot, SEEK_SET);
            if (std::fwrite(e, 1, 32, f) != 32) rc = dos_write_fault;
        }
    }
    if (write && rc == 0) {
        // A boot sector with the extended signature keeps a copy of the label.
        std::uint8_t sig = 0;
        if (std::fseek(f, 38, SEEK_SET) == 0 && std::fread(&sig, 1, 1, f) == 1 && sig == 0x29) {
            char copy[11];
            std::memset(copy, ' ', 11);
            if (new_label.empty()) std::memcpy(copy, "NO NAME", 7);
            for (std::size_t i = 0; i < new_label.size() && i < 11; ++i) copy[i] = new_label[i];
            std::fseek(f, 43, SEEK_SET);
            std::fwrite(copy, 1, 11, f);
        }
    }
    if (std::fclose(f) != 0 && rc == 0) rc = dos_write_fault;
    if (!write) label->clear();
    return rc;
}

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

// Free space of a FAT12 image from its boot sector and first FAT.
int image_free_space(const std::string& image, dos_disk_space* out) {
    std::FILE* f = std::fopen(image.c_str(), "rb");
    if (!f) return dos_drive_not_ready;
    std::uint8_t bs[64];
    if (std::fread(bs, 1, sizeof bs, f) != sizeof bs) {
        std::fclose(f);
        return dos_general_failure;
    }
    unsigned bps = get_u16le(bs + 11), spc = bs[13], reserved = get_u16le(bs + 14), fats = bs[16];
    unsigned root_entries = get_u16le(bs + 17), total = get_u16le(bs + 19), spf = get_u16le(bs + 22);
    unsigned root_sectors = bps ? (root_entries * 32 + bps - 1) / bps : 0;
    unsigned first_data = reserved + fats * spf + root_sectors;
    if (bps < 128 || bps > 4096 || spc == 0 || fats == 0 || spf == 0 || total <= first_data) {
        std::fclose(f);
        return dos_general_failure;
    }
    unsigned clusters = (total - first_data) / spc;
    std::vector<std::uint8_t> fat(static_cast<std::size_t>(spf) * bps);
    std::fseek(f, static_cast<long>(reserved) * bps, SEEK_SET);
    bool ok = std::fread(fat.data(), 1, fat.size(), f) == fat.size();
    std::fclose(f);
    if (!ok) return dos_general_failure;
    unsigned free_clusters = 0;
    for (unsigned c = 2; c < clusters + 2; ++c) {
        std::size_t at = c + c / 2;
        if (at + 1 >= fat.size()) break;
        unsigned v = get_u16le(fat.data() + at);
        v = (c & 1) ? v >> 4 : v & 0xFFF;
        if (v == 0) ++free_clusters;
    }
    out->bytes_per_sector = static_cast<std::uint16_t>(bps);
    out->sectors_per_cluster = static_cast<std::uint16_t>(spc);
    out->total_clusters = static_cast<std::uint16_t>(clusters);
    out->available_clusters = static_cast<std::uint16_t>(free_clusters);
    return 0;
}

}  // namespace

int image_root_entries(const std::string& image, std::vector<image_entry>* out) {
    out->clear();
    std::FILE* f = std::fopen(image.c_str(), "rb");
    if (!f) return dos_fail(dos_drive_not_ready);
    fat_root root;
    if (!image_root(f, &root)) {
        std::fclose(f);
        return dos_fail(dos_general_failure);
    }
    std::fseek(f, root.offset, SEEK_SET);
    for (int i = 0; i < root.entries; ++i) {
        std::uint8_t e[32];
        if (std::fread(e, 1, 32, f) != 32 || e[0] == 0x00) break;
        if (e[0] == 0xE5 || e[11] == 0x0F || (e[11] & dos_attr_volume)) continue;
        image_entry ie{};
        std::memcpy(ie.name, e, 11);
        if (static_cast<std::uint8_t>(ie.name[0]) == 0x05) ie.name[0] = static_cast<char>(0xE5);
        ie.attr = e[11];
        ie.time = get_u16le(e + 22);
        ie.date = get_u16le(e + 24);
        ie.size = get_u32le(e + 28);
        out->push_back(ie);
    }
    std::fclose(f);
    return 0;
}

int label_read(int drive, std::string* label) {
    label->clear();
    const auto& d = dos_st().drives[drive];
    if (d.kind == drive_kind::floppy) {
        int rc = image_label(d.root, label, {}, false);
        return rc ? dos_fail(rc) : 0;
    }
    std::ifstream in(label_path(drive), std::ios::binary);
    if (!in) return 0;
    std::string s;
    std::getline(in, s);
    if (s.size() > 11) s.resize(11);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    *label = s;
    return 0;
}

int label_write(int drive, std::string_view label) {
    const auto& d = dos_st().drives[drive];
    if (d.kind == drive_kind::floppy) {
        std::string unused;
        int rc = image_label(d.root, &unused, label, true);
        return rc ? dos_fail(rc) : 0;
    }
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
        if (int rc = image_free_space(drv.root, out)) return dos_fail(rc);
        return 0;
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

// Our COMMAND.COM: the setting, beside the running program, or where the
// build put it.
std::string find_command_processor_host() {
    if (const char* v = host_env("VELM_COMSPEC")) return v;
    std::string self = host_self_path();
    if (!self.empty()) {
        std::string dir = host_parent(self);
        for (const char* rel : {"/command", "/../platform/command/command", "/../lib/velm/command"})
            if (executable(dir + rel)) return dir + rel;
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
            if (host_to_dos(command, &dos_cmd) == 0 && dos_cmd.size() + 4 > static_cast<std::size_t>(dos_max_path) - 1) {
                // Too long for the 80-character program buffer: give its folder a letter.
                auto slash = command.find_last_of('/');
                if (map_free_letter(command.substr(0, slash ? slash : 1)) >= 0) host_to_dos(command, &dos_cmd);
            }
            if (!dos_cmd.empty()) dos_putenv("COMSPEC=" + dos_cmd + ".COM");
        }
    }
    return 0;
}

}  // namespace velm
