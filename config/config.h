// The configuration record: every setting of both programs in one record of
// 1762 bytes whose memory image is exactly the file velm.cfg (no header, no
// framing). Fields keep the names of the record's listing; integers are
// little-endian, char[n] fields are NUL-terminated texts padded with NULs,
// switches hold "Y" or "N", colours hold a text attribute in the low byte,
// versions are stored without their point (1.10 is 110).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace velm {

constexpr std::size_t config_record_size = 1762;
// velmcfg converts records of the layout before this one.
constexpr std::size_t old_config_record_size = 1327;
constexpr std::int16_t config_version = 106;
// The most members per archive that start-up takes and velmcfg offers: about
// what 640 KB holds beside the program's other tables (start-up lowers it
// further where memory is shorter).
constexpr int f_per_arc_max = 14000;

inline constexpr char config_mark[] = "ZZVELZZ";       // start marker; VELM's built-in end marker
inline constexpr char config_mark_cfg[] = "ZZVELZL";   // end marker velmcfg writes

#pragma pack(push, 1)
struct config_record {
    char mark1[8];                     // 0
    std::int16_t attr;                 // 8
    std::int16_t hattr;                // 10
    std::int16_t normal;               // 12
    std::int16_t iattr;                // 14
    std::int16_t hattr2;               // 16
    std::int16_t gattr;                // 18
    std::int16_t fattr;                // 20
    std::int16_t fattr2;               // 22
    std::int16_t high;                 // 24
    std::int16_t menattr;              // 26
    std::int16_t menattr2;             // 28
    char arc_n[80];                    // 30
    char xarc_n[80];                   // 110
    char work_dsk[3];                  // 190
    std::int16_t f_per_arc;            // 193
    std::int16_t file1_s;              // 195
    char sort_yn[3];                   // 197
    char initial_spec[81];             // 200
    char editor[80];                   // 281
    std::int16_t screen_set;           // 361
    char list_n[80];                   // 363
    char unarc_p[80];                  // 443
    char doarc_p[80];                  // 523
    std::int16_t xwin;                 // 603
    std::int16_t cbios;                // 605
    std::int16_t cmono;                // 607
    char def_fact_zip;                 // 609
    char def_fact_arj;                 // 610
    char enter_qv;                     // 611
    std::int16_t zip_ver;              // 612
    char paging;                       // 614
    char use_mouse;                    // 615
    char lharc_p[80];                  // 616
    char dos_exit;                     // 696
    char wild_ext[80];                 // 697
    std::int16_t func_key_attr;        // 777
    std::int16_t mono_set;             // 779
    char awork_dsk[5];                 // 781
    char zoo_p[80];                    // 786
    char pak_p[80];                    // 866
    char virus_p[80];                  // 946
    char sort_arc;                     // 1026
    std::int16_t mouse_sen;            // 1027
    std::uint8_t reserved_1029[2];     // 1029
    std::uint8_t reserved_1031;        // 1031
    std::uint8_t background_high;      // 1032
    char default_ex_dir[80];           // 1033
    std::int16_t velm_ver;             // 1113
    std::int16_t highlight_func_attr;  // 1115
    std::int16_t lzh_version;          // 1117
    char arj_p[80];                    // 1119
    std::int16_t arj_version;          // 1199
    std::int16_t swap_zip;             // 1201
    char swap_dir[41];                 // 1203
    char save_dos_screen;              // 1244
    char use_ems;                      // 1245
    char ask_overwrite;                // 1246
    std::uint8_t reserved_1247[29];    // 1247
    char warn_auth;                    // 1276
    char fast_mouse;                   // 1277
    char scan_all;                     // 1278
    std::int16_t zoo_ver;              // 1279
    char xms_ems[3];                   // 1281
    char use_xms;                      // 1284
    std::uint8_t virus_pause;          // 1285
    char ev_paging_default;            // 1286
    char dos4_show;                    // 1287
    char retain_date;                  // 1288
    char zip_ems;                      // 1289
    char zip_xms;                      // 1290
    char zip_dpmi;                     // 1291
    char zip2exe_p[80];                // 1292
    char sqz_p[80];                    // 1372
    std::int16_t sqz_ver;              // 1452
    std::uint8_t npaths;               // 1454
    std::int16_t dos_attr;             // 1455
    std::int16_t unzip_ver;            // 1457
    char sfi;                          // 1459
    char get_break;                    // 1460
    char init_lpt;                     // 1461
    char zoom;                         // 1462
    char list_4dos;                    // 1463
    std::int32_t scan_mem;             // 1464
    char time_slice;                   // 1468
    char sort_dos_ad;                  // 1469
    char sort_comp_ad;                 // 1470
    char uc_pgm[80];                   // 1471
    char esc_exit;                     // 1551
    char def_fact_uc2;                 // 1552
    char def_sort_n;                   // 1553
    char def_sort_e;                   // 1554
    char def_sort_d;                   // 1555
    char def_sort_s;                   // 1556
    char def_sort_p;                   // 1557
    char edit_save_ask;                // 1558
    char hap_pgm[60];                  // 1559
    char pah_pgm[60];                  // 1619
    std::int16_t hap_var;              // 1679
    std::int16_t uc_var;               // 1681
    char info_zip;                     // 1683
    char rar_pgm[60];                  // 1684
    std::int16_t rar_ver;              // 1744
    char def_fact_rar;                 // 1746
    std::int16_t f9_dirs;              // 1747
    std::int16_t menattr3;             // 1749
    std::int16_t desc_len;             // 1751
    std::uint8_t filler;               // 1753
    char mark2[8];                     // 1754
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "the record is read and written as its memory image");
static_assert(std::is_trivially_copyable_v<config_record>);
static_assert(sizeof(config_record) == config_record_size);

#define VELM_CFG_FIELD(name, offset, size) \
    static_assert(offsetof(config_record, name) == (offset) && sizeof(config_record::name) == (size), #name)
VELM_CFG_FIELD(mark1, 0, 8);
VELM_CFG_FIELD(attr, 8, 2);
VELM_CFG_FIELD(hattr, 10, 2);
VELM_CFG_FIELD(normal, 12, 2);
VELM_CFG_FIELD(iattr, 14, 2);
VELM_CFG_FIELD(hattr2, 16, 2);
VELM_CFG_FIELD(gattr, 18, 2);
VELM_CFG_FIELD(fattr, 20, 2);
VELM_CFG_FIELD(fattr2, 22, 2);
VELM_CFG_FIELD(high, 24, 2);
VELM_CFG_FIELD(menattr, 26, 2);
VELM_CFG_FIELD(menattr2, 28, 2);
VELM_CFG_FIELD(arc_n, 30, 80);
VELM_CFG_FIELD(xarc_n, 110, 80);
VELM_CFG_FIELD(work_dsk, 190, 3);
VELM_CFG_FIELD(f_per_arc, 193, 2);
VELM_CFG_FIELD(file1_s, 195, 2);
VELM_CFG_FIELD(sort_yn, 197, 3);
VELM_CFG_FIELD(initial_spec, 200, 81);
VELM_CFG_FIELD(editor, 281, 80);
VELM_CFG_FIELD(screen_set, 361, 2);
VELM_CFG_FIELD(list_n, 363, 80);
VELM_CFG_FIELD(unarc_p, 443, 80);
VELM_CFG_FIELD(doarc_p, 523, 80);
VELM_CFG_FIELD(xwin, 603, 2);
VELM_CFG_FIELD(cbios, 605, 2);
VELM_CFG_FIELD(cmono, 607, 2);
VELM_CFG_FIELD(def_fact_zip, 609, 1);
VELM_CFG_FIELD(def_fact_arj, 610, 1);
VELM_CFG_FIELD(enter_qv, 611, 1);
VELM_CFG_FIELD(zip_ver, 612, 2);
VELM_CFG_FIELD(paging, 614, 1);
VELM_CFG_FIELD(use_mouse, 615, 1);
VELM_CFG_FIELD(lharc_p, 616, 80);
VELM_CFG_FIELD(dos_exit, 696, 1);
VELM_CFG_FIELD(wild_ext, 697, 80);
VELM_CFG_FIELD(func_key_attr, 777, 2);
VELM_CFG_FIELD(mono_set, 779, 2);
VELM_CFG_FIELD(awork_dsk, 781, 5);
VELM_CFG_FIELD(zoo_p, 786, 80);
VELM_CFG_FIELD(pak_p, 866, 80);
VELM_CFG_FIELD(virus_p, 946, 80);
VELM_CFG_FIELD(sort_arc, 1026, 1);
VELM_CFG_FIELD(mouse_sen, 1027, 2);
VELM_CFG_FIELD(reserved_1029, 1029, 2);
VELM_CFG_FIELD(reserved_1031, 1031, 1);
VELM_CFG_FIELD(background_high, 1032, 1);
VELM_CFG_FIELD(default_ex_dir, 1033, 80);
VELM_CFG_FIELD(velm_ver, 1113, 2);
VELM_CFG_FIELD(highlight_func_attr, 1115, 2);
VELM_CFG_FIELD(lzh_version, 1117, 2);
VELM_CFG_FIELD(arj_p, 1119, 80);
VELM_CFG_FIELD(arj_version, 1199, 2);
VELM_CFG_FIELD(swap_zip, 1201, 2);
VELM_CFG_FIELD(swap_dir, 1203, 41);
VELM_CFG_FIELD(save_dos_screen, 1244, 1);
VELM_CFG_FIELD(use_ems, 1245, 1);
VELM_CFG_FIELD(ask_overwrite, 1246, 1);
VELM_CFG_FIELD(reserved_1247, 1247, 29);
VELM_CFG_FIELD(warn_auth, 1276, 1);
VELM_CFG_FIELD(fast_mouse, 1277, 1);
VELM_CFG_FIELD(scan_all, 1278, 1);
VELM_CFG_FIELD(zoo_ver, 1279, 2);
VELM_CFG_FIELD(xms_ems, 1281, 3);
VELM_CFG_FIELD(use_xms, 1284, 1);
VELM_CFG_FIELD(virus_pause, 1285, 1);
VELM_CFG_FIELD(ev_paging_default, 1286, 1);
VELM_CFG_FIELD(dos4_show, 1287, 1);
VELM_CFG_FIELD(retain_date, 1288, 1);
VELM_CFG_FIELD(zip_ems, 1289, 1);
VELM_CFG_FIELD(zip_xms, 1290, 1);
VELM_CFG_FIELD(zip_dpmi, 1291, 1);
VELM_CFG_FIELD(zip2exe_p, 1292, 80);
VELM_CFG_FIELD(sqz_p, 1372, 80);
VELM_CFG_FIELD(sqz_ver, 1452, 2);
VELM_CFG_FIELD(npaths, 1454, 1);
VELM_CFG_FIELD(dos_attr, 1455, 2);
VELM_CFG_FIELD(unzip_ver, 1457, 2);
VELM_CFG_FIELD(sfi, 1459, 1);
VELM_CFG_FIELD(get_break, 1460, 1);
VELM_CFG_FIELD(init_lpt, 1461, 1);
VELM_CFG_FIELD(zoom, 1462, 1);
VELM_CFG_FIELD(list_4dos, 1463, 1);
VELM_CFG_FIELD(scan_mem, 1464, 4);
VELM_CFG_FIELD(time_slice, 1468, 1);
VELM_CFG_FIELD(sort_dos_ad, 1469, 1);
VELM_CFG_FIELD(sort_comp_ad, 1470, 1);
VELM_CFG_FIELD(uc_pgm, 1471, 80);
VELM_CFG_FIELD(esc_exit, 1551, 1);
VELM_CFG_FIELD(def_fact_uc2, 1552, 1);
VELM_CFG_FIELD(def_sort_n, 1553, 1);
VELM_CFG_FIELD(def_sort_e, 1554, 1);
VELM_CFG_FIELD(def_sort_d, 1555, 1);
VELM_CFG_FIELD(def_sort_s, 1556, 1);
VELM_CFG_FIELD(def_sort_p, 1557, 1);
VELM_CFG_FIELD(edit_save_ask, 1558, 1);
VELM_CFG_FIELD(hap_pgm, 1559, 60);
VELM_CFG_FIELD(pah_pgm, 1619, 60);
VELM_CFG_FIELD(hap_var, 1679, 2);
VELM_CFG_FIELD(uc_var, 1681, 2);
VELM_CFG_FIELD(info_zip, 1683, 1);
VELM_CFG_FIELD(rar_pgm, 1684, 60);
VELM_CFG_FIELD(rar_ver, 1744, 2);
VELM_CFG_FIELD(def_fact_rar, 1746, 1);
VELM_CFG_FIELD(f9_dirs, 1747, 2);
VELM_CFG_FIELD(menattr3, 1749, 2);
VELM_CFG_FIELD(desc_len, 1751, 2);
VELM_CFG_FIELD(filler, 1753, 1);
VELM_CFG_FIELD(mark2, 1754, 8);
#undef VELM_CFG_FIELD

// The record velmcfg starts from when there is no file.
config_record default_config();

// True when the markers are the ones a reader accepts: start "ZZVELZZ", end
// "ZZVELZZ" or "ZZVELZL".
bool config_markers_valid(const config_record& rec);

// Reads 1762 bytes of the file at path into rec. 0 when exactly that many
// were read, 1 when the file cannot be opened or is shorter (rec is then
// left as it was). Neither markers nor version are checked here.
int read_config(const char* path, config_record& rec);

// Writes rec to path ("velm.cfg" in the current directory unless another DOS
// path is given). 1 when the file cannot be made (the old file is then
// untouched), else the result of closing it.
int write_config(const config_record& rec, const char* path = "velm.cfg");

// ---- velmcfg's loading and saving -----------------------------------------

// The lines velmcfg shows about a load or a save, in order.
struct cfg_messages {
    static constexpr int max_lines = 5;
    int count = 0;
    char line[max_lines][120] = {};
};

enum : int {
    cfg_load_accepted = 0,      // 1762 bytes, right start marker
    cfg_load_converted = 1,     // 1327 bytes of the previous layout, converted
    cfg_load_incompatible = 2,  // any other length: default record, save to "velm.cfg" here
    cfg_load_bad_marker = 3,    // right length, wrong start marker: ask for another name
    cfg_load_not_found = 4,     // cannot be opened: default record, made at SAVE
};

// Loads path by velmcfg's rules into rec and fills msg with what velmcfg
// shows. rec holds a usable record for every result except bad_marker, where
// it is left as it was.
int load_config_file(const char* path, config_record& rec, cfg_messages& msg);

// velmcfg's save: velm_ver becomes 106 and the whole record is written to
// path. The new record is written beside the old file and only then takes its
// place, so a failure never leaves the user without the old file. 0 when
// saved, 1 when not ("open failed for %s" in msg).
int save_config_file(const char* path, config_record& rec, cfg_messages& msg);

// The process-wide record that the rest of the program reads by field.
config_record& config();
// Tests: back to the default record.
void config_reset();

}  // namespace velm
