#include "config/config.h"

#include <cstring>
#include <string>

#include "base/fixed_str.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/platform_seam.h"

namespace velm {

namespace ps = platform_seam;

namespace {

struct config_state {
    config_record record = default_config();
};

config_state& state() {
    static config_state s;
    return s;
}

bool mark_is(const char (&field)[8], const char* mark) { return std::memcmp(field, mark, 8) == 0; }

// Reads up to count bytes; returns how many came (short only at the end of
// the file or on an error).
std::size_t read_all(int handle, void* buf, std::size_t count) {
    std::size_t total = 0;
    auto* p = static_cast<unsigned char*>(buf);
    while (total < count) {
        std::size_t got = 0;
        if (ps::read(handle, p + total, count - total, &got) != 0 || got == 0) break;
        total += got;
    }
    return total;
}

// Directory part of a path, with its separator ("" for a bare name).
std::string dir_part(const char* path) {
    const char* cut = nullptr;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') cut = p;
    return cut ? std::string(path, static_cast<std::size_t>(cut - path + 1)) : std::string();
}

// Writes the record to path without ever leaving the user with neither the
// old file nor the new one: the new record goes to a scratch file beside it,
// the old file steps aside, the new one takes its name (and the old one's
// attributes), the old one goes. A read-only file is refused, as creating
// over it would be.
int write_record_safely(const char* path, const config_record& rec) {
    std::uint8_t old_attr = 0;
    const bool had_old = ps::get_attributes(path, &old_attr) == 0;
    if (had_old && (old_attr & 0x19)) return 1;  // read-only, a label or a directory
    std::string dir = dir_part(path);
    std::string fresh = dir + "VELMCFG.$$N";
    std::string old = dir + "VELMCFG.$$O";
    ps::remove(fresh.c_str());
    int handle = -1;
    if (ps::create(fresh.c_str(), &handle) != 0) return 1;
    std::size_t written = 0;
    int rc = ps::write(handle, &rec, sizeof rec, &written);
    int close_rc = ps::close(handle);
    if (rc != 0 || written != sizeof rec || close_rc != 0) {
        ps::remove(fresh.c_str());
        return 1;
    }
    // In one step where the host allows it: the old file keeps its host
    // name (velm.cfg stays velm.cfg) and is never missing.
    if (had_old && ps::replace(fresh.c_str(), path) == 0) {
        ps::set_attributes(path, old_attr);
        return 0;
    }
    if (had_old) {
        ps::remove(old.c_str());
        if (ps::rename(path, old.c_str()) != 0) {
            ps::remove(fresh.c_str());
            return 1;
        }
    }
    if (ps::rename(fresh.c_str(), path) != 0) {
        if (had_old) ps::rename(old.c_str(), path);
        ps::remove(fresh.c_str());
        return 1;
    }
    if (had_old) {
        ps::set_attributes(path, old_attr);
        ps::remove(old.c_str());
    }
    return 0;
}

template <class... A>
void add_line(cfg_messages& msg, const char* fmt, const A&... a) {
    if (msg.count >= cfg_messages::max_lines) return;
    format_string(msg.line[msg.count++], fmt, a...);
}

void convert_old_record(config_record& rec) {
    // The old layout ends after zip_dpmi; everything after it starts at zero.
    std::memset(reinterpret_cast<unsigned char*>(&rec) + old_config_record_size, 0,
                sizeof rec - old_config_record_size);
    std::memset(rec.zip2exe_p, 0, sizeof rec.zip2exe_p);
    search_path("zip2exe.exe", rec.zip2exe_p, sizeof rec.zip2exe_p);
    // Found on a letter given out for this run only (a folder no mapped
    // drive holds gets the first free one): that letter may name another
    // folder next time, while PATH finds it by its name every time.
    char letter = text_upper_char(rec.zip2exe_p[0]);
    if (rec.zip2exe_p[1] == ':' && letter >= 'D' && letter <= 'Z') {
        char mapped[] = "VELM_DRIVE_?";
        mapped[sizeof mapped - 2] = letter;
        if (!ps::get_env(mapped)) copy_field(rec.zip2exe_p, "zip2exe.exe");
    }
    std::memset(rec.sqz_p, 0, sizeof rec.sqz_p);
    rec.sqz_ver = 1082;
    rec.npaths = 10;
    rec.dos_attr = 0x70;
    rec.unzip_ver = rec.zip_ver;
    rec.filler = 0;
    copy_field(rec.mark2, config_mark_cfg);
    rec.velm_ver = config_version;
}

}  // namespace

config_record default_config() {
    config_record r;
    std::memset(&r, 0, sizeof r);
    copy_field(r.mark1, "ZZVELZZ");
    r.attr = 0x1F;
    r.hattr = 0x70;
    r.normal = 0x0B;
    r.iattr = 0x30;
    r.hattr2 = 0x5E;
    r.gattr = 0x70;
    r.fattr = 0x1F;
    r.fattr2 = 0x70;
    r.high = 0x39;
    r.menattr = 0x30;
    r.menattr2 = 0x71;
    copy_field(r.arc_n, "PKZIP.EXE");
    copy_field(r.xarc_n, "PKUNZIP.EXE");
    copy_field(r.work_dsk, "X");
    r.f_per_arc = 200;
    r.file1_s = 200;
    copy_field(r.sort_yn, "E");
    copy_field(r.initial_spec, "$.$");
    r.screen_set = 25;
    copy_field(r.list_n, "LIST.COM");
    copy_field(r.unarc_p, "PKunpak.exe");
    copy_field(r.doarc_p, "PKpak.EXE");
    r.xwin = 0;
    r.cbios = 0;
    r.cmono = 0;
    r.def_fact_zip = '0';
    r.def_fact_arj = '0';
    r.enter_qv = ' ';
    r.zip_ver = 110;
    r.paging = 'N';
    r.use_mouse = 'N';
    copy_field(r.lharc_p, "LHA.exe");
    r.dos_exit = 'Y';
    copy_field(r.wild_ext, ".ZIP,.ARC,.LZH,.ZOO,.PAK,.SDN,.ARJ,.SQZ,.UC2,.HAP,.RAR");
    r.func_key_attr = 0x5F;
    r.mono_set = 0;
    copy_field(r.zoo_p, "zoo.exe");
    copy_field(r.pak_p, "pak.exe");
    r.mouse_sen = 50;
    r.reserved_1031 = 'Y';
    r.background_high = 78;
    r.velm_ver = 106;
    r.highlight_func_attr = 0x70;
    r.lzh_version = 211;
    copy_field(r.arj_p, "ARJ.EXE");
    r.arj_version = 212;
    r.swap_zip = 0;
    copy_field(r.swap_dir, "C:\\");
    r.save_dos_screen = 'Y';
    r.use_ems = 'N';
    r.ask_overwrite = 'Y';
    r.fast_mouse = 'N';
    r.scan_all = 'E';
    r.zoo_ver = 210;
    copy_field(r.xms_ems, "  ");
    r.use_xms = 'N';
    r.ev_paging_default = 'Y';
    r.dos4_show = '2';
    r.retain_date = 'Y';
    r.zip_ems = 'N';
    r.zip_xms = 'N';
    r.zip_dpmi = 'N';
    copy_field(r.zip2exe_p, "zip2exe.exe");
    copy_field(r.sqz_p, "sqz.exe");
    r.sqz_ver = 1082;
    r.npaths = 50;
    r.dos_attr = 0x2F;
    r.unzip_ver = 110;
    r.sfi = 'N';
    r.get_break = 'N';
    r.init_lpt = '1';
    r.zoom = 'N';
    r.list_4dos = 'N';
    r.scan_mem = 400000;
    r.time_slice = 'Y';
    r.sort_dos_ad = 'D';
    r.sort_comp_ad = 'D';
    copy_field(r.uc_pgm, "uc.exe");
    r.esc_exit = 'N';
    r.def_fact_uc2 = '0';
    r.def_sort_n = 'A';
    r.def_sort_e = 'A';
    r.def_sort_d = 'A';
    r.def_sort_s = 'A';
    r.def_sort_p = 'A';
    r.edit_save_ask = 'Y';
    copy_field(r.hap_pgm, "hap.exe");
    copy_field(r.pah_pgm, "pah.exe");
    r.hap_var = 300;
    r.uc_var = 100;
    r.info_zip = 'N';
    copy_field(r.rar_pgm, "rar.exe");
    r.rar_ver = 152;
    r.def_fact_rar = '0';
    r.f9_dirs = 100;
    r.menattr3 = 0x71;
    r.desc_len = 20;
    copy_field(r.mark2, "ZZVELZL");
    return r;
}

bool config_markers_valid(const config_record& rec) {
    return mark_is(rec.mark1, config_mark) && (mark_is(rec.mark2, config_mark) || mark_is(rec.mark2, config_mark_cfg));
}

int read_config(const char* path, config_record& rec) {
    int handle = -1;
    if (!path || ps::open_read(path, &handle) != 0) return 1;
    config_record tmp;
    std::size_t got = read_all(handle, &tmp, sizeof tmp);
    ps::close(handle);
    if (got != sizeof tmp) return 1;
    rec = tmp;
    return 0;
}

int write_config(const config_record& rec, const char* path) { return write_record_safely(path, rec); }

int load_config_file(const char* path, config_record& rec, cfg_messages& msg) {
    msg = cfg_messages{};
    int handle = -1;
    if (!path || ps::open_read(path, &handle) != 0) {
        add_line(msg, "File %s could not be found.\n", path ? path : "");
        add_line(msg, "The file will be created when you choose the SAVE option.\n");
        add_line(msg, "----PRESS ANY KEY TO CONTINUE\n");
        rec = default_config();
        return cfg_load_not_found;
    }
    std::uint32_t size = 0;
    config_record tmp;
    std::memset(&tmp, 0, sizeof tmp);
    bool known = ps::file_size(handle, &size) == 0 &&
                 (size == config_record_size || size == old_config_record_size);
    if (known) known = read_all(handle, &tmp, size) == size;
    ps::close(handle);
    if (!known) {
        add_line(msg, "Configuration information from file %s is not", path);
        add_line(msg, "compatable with this version of VELM.  Please configure");
        add_line(msg, "VELM from scratch.");
        rec = default_config();
        return cfg_load_incompatible;
    }
    if (!mark_is(tmp.mark1, config_mark)) {
        add_line(msg, "%s is not a valid configuration file.", path);
        add_line(msg, "Please re-enter name of VELM configuration file.");
        return cfg_load_bad_marker;
    }
    if (size == config_record_size) {
        tmp.velm_ver = config_version;
        copy_field(tmp.mark2, config_mark_cfg);
        rec = tmp;
        return cfg_load_accepted;
    }
    convert_old_record(tmp);
    rec = tmp;
    add_line(msg, "Converting old VELM configuration file to new format..");
    add_line(msg, "Configuration information from file:");
    add_line(msg, "%s being used.", path);
    add_line(msg, "Press any key to continue begin the VELMCFG program.");
    return cfg_load_converted;
}

int save_config_file(const char* path, config_record& rec, cfg_messages& msg) {
    msg = cfg_messages{};
    rec.velm_ver = config_version;
    copy_field(rec.mark2, config_mark_cfg);  // velmcfg always writes its own end marker
    if (path && write_record_safely(path, rec) == 0) return 0;
    add_line(msg, "open failed for %s", path ? path : "");
    return 1;
}

config_record& config() { return state().record; }

void config_reset() { state().record = default_config(); }

}  // namespace velm
