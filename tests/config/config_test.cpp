/*
 * Tests the fixed-size configuration record and the routines that read, write, load, save and
 * convert it. A table of field rows checks every member's compiled offset and size against the
 * expected layout, checks that the fields tile the record with no gaps, and checks that the
 * default record holds the listed values. The ConfigFile fixture maps drive D: to a fresh host
 * folder and makes it current. With that in place, DOS-style paths passed to read_config,
 * write_config, load_config_file and save_config_file land in a folder the test can inspect
 * directly.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <variant>

#include "platform/bytes.h"
#include "platform/dos.h"
#include "base/fixed_str.h"
#include "tests/support/test_support.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::temp_dir;
using test::write_file;

// One row of the record's table: where a field sits and what the default
// record holds there. Numbers are little-endian of the field's size; texts
// are NUL-padded to it.
struct field_row {
    // Stringized member name, shown by SCOPED_TRACE so a failing row says which field it is.
    const char* name;
    // Offset and size as the compiler laid them out, taken from offsetof and sizeof so they follow
    // the real struct.
    std::size_t code_offset;
    std::size_t code_size;
    // Offset and size written by hand; each must match the compiled pair above it.
    std::size_t offset;
    std::size_t size;
    // A long is read back as a little-endian number of 1, 2 or 4 bytes; a string is NUL-padded to
    // the field size before comparing.
    std::variant<long, std::string> value;
};
// These two helpers make each row's kind explicit, so num('0') stores the character code as a long
// rather than as text.
long num(long v) { return v; }
std::string txt(const char* s) { return s; }
// Builds a row from the compiled layout of config_record plus the expected offset, size and
// default, so the struct and the table cannot drift apart unnoticed.
#define F(name, off, sz, val) \
    field_row { #name, offsetof(config_record, name), sizeof(config_record::name), off, sz, val }

// Rows must stay in offset order: the test requires each offset to equal the end of the row before
// it, so a reordered, missing or extra row fails.
const field_row fields[] = {
    F(mark1, 0, 8, txt("ZZVELZZ")),
    F(attr, 8, 2, num(0x1F)),
    F(hattr, 10, 2, num(0x70)),
    F(normal, 12, 2, num(0x0B)),
    F(iattr, 14, 2, num(0x30)),
    F(hattr2, 16, 2, num(0x5E)),
    F(gattr, 18, 2, num(0x70)),
    F(fattr, 20, 2, num(0x1F)),
    F(fattr2, 22, 2, num(0x70)),
    F(high, 24, 2, num(0x39)),
    F(menattr, 26, 2, num(0x30)),
    F(menattr2, 28, 2, num(0x71)),
    F(arc_n, 30, 80, txt("PKZIP.EXE")),
    F(xarc_n, 110, 80, txt("PKUNZIP.EXE")),
    F(work_dsk, 190, 3, txt("X")),
    F(f_per_arc, 193, 2, num(200)),
    F(file1_s, 195, 2, num(200)),
    F(sort_yn, 197, 3, txt("E")),
    F(initial_spec, 200, 81, txt("$.$")),
    F(editor, 281, 80, txt("")),
    F(screen_set, 361, 2, num(25)),
    F(list_n, 363, 80, txt("LIST.COM")),
    F(unarc_p, 443, 80, txt("PKunpak.exe")),
    F(doarc_p, 523, 80, txt("PKpak.EXE")),
    F(xwin, 603, 2, num(0)),
    F(cbios, 605, 2, num(0)),
    F(cmono, 607, 2, num(0)),
    F(def_fact_zip, 609, 1, num('0')),
    F(def_fact_arj, 610, 1, num('0')),
    F(enter_qv, 611, 1, num(' ')),
    F(zip_ver, 612, 2, num(110)),
    F(paging, 614, 1, num('N')),
    F(use_mouse, 615, 1, num('N')),
    F(lharc_p, 616, 80, txt("LHA.exe")),
    F(dos_exit, 696, 1, num('Y')),
    F(wild_ext, 697, 80, txt(".ZIP,.ARC,.LZH,.ZOO,.PAK,.SDN,.ARJ,.SQZ,.UC2,.HAP,.RAR")),
    F(func_key_attr, 777, 2, num(0x5F)),
    F(mono_set, 779, 2, num(0)),
    F(awork_dsk, 781, 5, txt("")),
    F(zoo_p, 786, 80, txt("zoo.exe")),
    F(pak_p, 866, 80, txt("pak.exe")),
    F(virus_p, 946, 80, txt("")),
    F(sort_arc, 1026, 1, num(0)),
    F(mouse_sen, 1027, 2, num(50)),
    F(reserved_1029, 1029, 2, txt("")),
    F(reserved_1031, 1031, 1, num('Y')),
    F(background_high, 1032, 1, num(78)),
    F(default_ex_dir, 1033, 80, txt("")),
    F(velm_ver, 1113, 2, num(106)),
    F(highlight_func_attr, 1115, 2, num(0x70)),
    F(lzh_version, 1117, 2, num(211)),
    F(arj_p, 1119, 80, txt("ARJ.EXE")),
    F(arj_version, 1199, 2, num(212)),
    F(swap_zip, 1201, 2, num(0)),
    F(swap_dir, 1203, 41, txt("C:\\")),
    F(save_dos_screen, 1244, 1, num('Y')),
    F(use_ems, 1245, 1, num('N')),
    F(ask_overwrite, 1246, 1, num('Y')),
    F(reserved_1247, 1247, 29, txt("")),
    F(warn_auth, 1276, 1, num(0)),
    F(fast_mouse, 1277, 1, num('N')),
    F(scan_all, 1278, 1, num('E')),
    F(zoo_ver, 1279, 2, num(210)),
    F(xms_ems, 1281, 3, txt("  ")),
    F(use_xms, 1284, 1, num('N')),
    F(virus_pause, 1285, 1, num(0)),
    F(ev_paging_default, 1286, 1, num('Y')),
    F(dos4_show, 1287, 1, num('2')),
    F(retain_date, 1288, 1, num('Y')),
    F(zip_ems, 1289, 1, num('N')),
    F(zip_xms, 1290, 1, num('N')),
    F(zip_dpmi, 1291, 1, num('N')),
    F(zip2exe_p, 1292, 80, txt("zip2exe.exe")),
    F(sqz_p, 1372, 80, txt("sqz.exe")),
    F(sqz_ver, 1452, 2, num(1082)),
    F(npaths, 1454, 1, num(50)),
    F(dos_attr, 1455, 2, num(0x2F)),
    F(unzip_ver, 1457, 2, num(110)),
    F(sfi, 1459, 1, num('N')),
    F(get_break, 1460, 1, num('N')),
    F(init_lpt, 1461, 1, num('1')),
    F(zoom, 1462, 1, num('N')),
    F(list_4dos, 1463, 1, num('N')),
    F(scan_mem, 1464, 4, num(400000)),
    F(time_slice, 1468, 1, num('Y')),
    F(sort_dos_ad, 1469, 1, num('D')),
    F(sort_comp_ad, 1470, 1, num('D')),
    F(uc_pgm, 1471, 80, txt("uc.exe")),
    F(esc_exit, 1551, 1, num('N')),
    F(def_fact_uc2, 1552, 1, num('0')),
    F(def_sort_n, 1553, 1, num('A')),
    F(def_sort_e, 1554, 1, num('A')),
    F(def_sort_d, 1555, 1, num('A')),
    F(def_sort_s, 1556, 1, num('A')),
    F(def_sort_p, 1557, 1, num('A')),
    F(edit_save_ask, 1558, 1, num('Y')),
    F(hap_pgm, 1559, 60, txt("hap.exe")),
    F(pah_pgm, 1619, 60, txt("pah.exe")),
    F(hap_var, 1679, 2, num(300)),
    F(uc_var, 1681, 2, num(100)),
    F(info_zip, 1683, 1, num('N')),
    F(rar_pgm, 1684, 60, txt("rar.exe")),
    F(rar_ver, 1744, 2, num(152)),
    F(def_fact_rar, 1746, 1, num('0')),
    F(f9_dirs, 1747, 2, num(100)),
    F(menattr3, 1749, 2, num(0x71)),
    F(desc_len, 1751, 2, num(20)),
    F(filler, 1753, 1, num(0)),
    F(mark2, 1754, 8, txt("ZZVELZL")),
};
#undef F

// Raw bytes of a record, exactly sizeof r long; tests compare whole records with this and read
// fields at their table offsets.
std::string image(const config_record& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

TEST(ConfigRecord, FieldsSitWhereTheTableSaysAndHoldItsDefaults) {
    const config_record def = default_config();
    const std::string bytes = image(def);
    // End of the previous field; it starts at 0 because the first field must open the record.
    std::size_t next = 0;
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.code_offset, f.offset);
        EXPECT_EQ(f.code_size, f.size);
        EXPECT_EQ(f.offset, next) << "gap or overlap before this field";
        next = f.offset + f.size;
        const char* at = bytes.data() + f.offset;
        if (const long* n = std::get_if<long>(&f.value)) {
            // Size-1 fields are read as unsigned char so a byte above 127 is not sign-extended;
            // 4-byte fields such as scan_mem read 400000 through get_i32le.
            long got = f.size == 1 ? static_cast<unsigned char>(*at)
                     : f.size == 2 ? get_i16le(at)
                                   : get_i32le(at);
            EXPECT_EQ(got, *n);
        } else {
            std::string want = std::get<std::string>(f.value);
            // Pads the expected text to the field width, e.g. work_dsk "X" becomes "X\0\0", so
            // stray bytes after the text also fail.
            want.resize(f.size, '\0');
            EXPECT_EQ(std::string(at, f.size), want);
        }
    }
    // The last row, mark2, ends at 1754 + 8 = 1762, and that end must equal config_record_size.
    EXPECT_EQ(next, config_record_size);
    EXPECT_TRUE(config_markers_valid(def));
}

// Runs the test on drive D:, a fresh folder that is also the current
// directory: write_config always writes velm.cfg there.
class ConfigFile : public ::testing::Test {
protected:
    // Clears drive mappings and environment left by other tests, then maps drive number 3 (D:) to
    // the temp folder and makes it current.
    void SetUp() override {
        dos_reset();
        dos_map_drive(3, dir_.path().string());
        dos_set_current_drive(3);
    }
    // Resets again so this test's mapping cannot leak into tests outside the fixture.
    void TearDown() override { dos_reset(); }
    // path gives the DOS name of a file at the root of D:, and host gives the host name of the
    // same file.
    static std::string path(const char* name) { return std::string("D:\\") + name; }
    std::string host(const char* name) const { return (dir_ / name).string(); }
    temp_dir dir_;
};

TEST_F(ConfigFile, WriteThenReadGivesTheSameRecord) {
    config_record rec = default_config();
    rec.attr = 0x4E;
    rec.f_per_arc = 3500;
    rec.scan_mem = 250000;
    std::strcpy(rec.default_ex_dir, "*");
    EXPECT_EQ(write_config(rec), 0);
    // The file on the host carries the upper-case name VELM.CFG and is exactly one record long,
    // with no header or trailer.
    EXPECT_EQ(read_file(host("VELM.CFG")).size(), config_record_size);

    config_record back;
    // Filling with 0xAA means any byte read_config failed to overwrite would show up in the image
    // comparison.
    std::memset(&back, 0xAA, sizeof back);
    // Read back under the lower-case name, so the DOS-side lookup must match names without regard
    // to case.
    ASSERT_EQ(read_config(path("velm.cfg").c_str(), back), 0);
    EXPECT_EQ(image(back), image(rec));

    // Writing again replaces the file, keeps its attributes and leaves no
    // scratch files behind.
    ASSERT_EQ(dos_set_attributes("D:\\VELM.CFG", dos_attr_hidden), 0);
    rec.attr = 0x1F;
    EXPECT_EQ(write_config(rec), 0);
    std::uint8_t attr = 0;
    // The hidden attribute set before the second write must survive, so the replacement keeps the
    // old file's attributes.
    ASSERT_EQ(dos_get_attributes("D:\\VELM.CFG", &attr), 0);
    EXPECT_TRUE(attr & dos_attr_hidden);
    ASSERT_EQ(read_config(path("velm.cfg").c_str(), back), 0);
    // Unary plus makes gtest print the field as an integer rather than as a character.
    EXPECT_EQ(+back.attr, 0x1F);
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

// read_config returns 1 on a missing or short file and 0 otherwise; it ignores bytes past the
// record and never checks the markers.
TEST_F(ConfigFile, ReadNeedsTheWholeRecordAndChecksNothingElse) {
    const std::string good = image(default_config());
    config_record rec = default_config();
    rec.attr = 0x12;
    const std::string before = image(rec);

    // One byte short of a full record.
    write_file(host("short.cfg"), good.substr(0, config_record_size - 1));
    EXPECT_EQ(read_config(path("short.cfg").c_str(), rec), 1);
    EXPECT_EQ(image(rec), before) << "a short read must leave the record as it was";
    EXPECT_EQ(read_config(path("missing.cfg").c_str(), rec), 1);

    std::string bad = good;
    bad[0] = 'X';  // read_config does not look at the markers
    write_file(host("bad.cfg"), bad + "extra");
    EXPECT_EQ(read_config(path("bad.cfg").c_str(), rec), 0);
    // The file is 5 bytes longer than a record, yet the record equals just its first
    // config_record_size bytes.
    EXPECT_EQ(image(rec), bad);
    EXPECT_FALSE(config_markers_valid(rec));
}

TEST_F(ConfigFile, WriteFailureLeavesTheOldFile) {
    const std::string old_bytes = "the user's old velm.cfg";
    write_file(host("velm.cfg"), old_bytes);
    // A folder where the new record must be made makes the create fail (the
    // tests may run as root, which ignores permissions).
    fs::create_directory(dir_ / "VELMCFG.$$N");
    // The create under the scratch name fails, write_config returns 1, and velm.cfg keeps its old
    // bytes.
    EXPECT_EQ(write_config(default_config()), 1);
    EXPECT_EQ(read_file(host("velm.cfg")), old_bytes);

    // A read-only velm.cfg is refused as a create over it would be.
    fs::remove(dir_ / "VELMCFG.$$N");
    ASSERT_EQ(dos_set_attributes("D:\\VELM.CFG", dos_attr_read_only), 0);
    EXPECT_EQ(write_config(default_config()), 1);
    EXPECT_EQ(read_file(host("velm.cfg")), old_bytes);
    // Counting regular files shows the refused write left no scratch file next to velm.cfg.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

// load_config_file classifies a file first by length and then by its opening marker. The closing
// marker is never checked.
TEST_F(ConfigFile, VelmcfgLoadsByLengthAndMarker) {
    config_record src = default_config();
    src.attr = 0x2A;
    // The source record gets config_mark in mark2 and velm_ver 104; an accepted load must still
    // give "ZZVELZL" and 106, so loading rewrites both.
    copy_field(src.mark2, config_mark);
    src.velm_ver = 104;
    const std::string good = image(src);

    struct load_case {
        const char* name;
        std::string bytes;
        int result;
        int lines;
        const char* first_line;
    };
    std::string wrong_mark = good;
    // Overwrites the first 7 bytes of mark1, the opening marker.
    wrong_mark.replace(0, 7, "ZZVELZX");
    std::string damaged_end = good;
    // Offset 1754 is where mark2 starts in the table; only its first 7 bytes change, so the NUL
    // stays.
    damaged_end.replace(1754, 7, "JUNKJUN");
    // A full-length file with a bad end marker is accepted. Lengths of 1761, 1763 and 0 are
    // incompatible. A wrong opening marker is reported as a bad marker both at full length and in
    // a 1327-byte file.
    const load_case cases[] = {
        {"ok.cfg", good, cfg_load_accepted, 0, nullptr},
        {"endbad.cfg", damaged_end, cfg_load_accepted, 0, nullptr},
        {"short.cfg", good.substr(0, 1761), cfg_load_incompatible, 3, "Configuration information from file %s is not"},
        {"long.cfg", good + "x", cfg_load_incompatible, 3, "Configuration information from file %s is not"},
        {"empty.cfg", "", cfg_load_incompatible, 3, "Configuration information from file %s is not"},
        {"mark.cfg", wrong_mark, cfg_load_bad_marker, 2, "%s is not a valid configuration file."},
        {"oldmark.cfg", wrong_mark.substr(0, 1327), cfg_load_bad_marker, 2, "%s is not a valid configuration file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(host(c.name), c.bytes);
        config_record rec = default_config();
        // Starting from 0x77 makes each outcome visible: acceptance takes the file's 0x2A,
        // incompatibility resets to the defaults, and a refusal leaves 0x77.
        rec.attr = 0x77;
        cfg_messages msg;
        EXPECT_EQ(load_config_file(path(c.name).c_str(), rec, msg), c.result);
        ASSERT_EQ(msg.count, c.lines);
        if (c.first_line) {
            char want[200];
            // The expected first line is the case's pattern with %s filled in by the DOS path of
            // the file.
            std::snprintf(want, sizeof want, c.first_line, path(c.name).c_str());
            EXPECT_STREQ(msg.line[0], want);
        }
        if (c.result == cfg_load_accepted) {
            EXPECT_EQ(+rec.attr, 0x2A);
            EXPECT_EQ(+rec.velm_ver, 106);
            EXPECT_STREQ(rec.mark2, "ZZVELZL");
        } else if (c.result == cfg_load_incompatible) {
            EXPECT_EQ(image(rec), image(default_config()));
            EXPECT_STREQ(msg.line[1], "compatable with this version of VELM.  Please configure");
            EXPECT_STREQ(msg.line[2], "VELM from scratch.");
        } else {
            EXPECT_EQ(+rec.attr, 0x77) << "a refused file must not touch the record";
            EXPECT_STREQ(msg.line[1], "Please re-enter name of VELM configuration file.");
        }
    }

    // rec starts uninitialised: a missing file must fill it with the full defaults, not just some
    // fields.
    config_record rec;
    cfg_messages msg;
    EXPECT_EQ(load_config_file(path("nothere.cfg").c_str(), rec, msg), cfg_load_not_found);
    EXPECT_EQ(image(rec), image(default_config()));
    ASSERT_EQ(msg.count, 3);
    // Unlike the other outcomes, these three message lines end with a newline.
    EXPECT_EQ(std::string(msg.line[0]), "File " + path("nothere.cfg") + " could not be found.\n");
    EXPECT_STREQ(msg.line[1], "The file will be created when you choose the SAVE option.\n");
    EXPECT_STREQ(msg.line[2], "----PRESS ANY KEY TO CONTINUE\n");
}

TEST_F(ConfigFile, DamagedEndMarkerIsRepairedByVelmcfgSave) {
    std::string bytes = image(default_config());
    bytes.replace(1754, 7, "JUNKJUN");
    write_file(host("velm.cfg"), bytes);
    config_record rec;
    ASSERT_EQ(read_config(path("velm.cfg").c_str(), rec), 0);
    EXPECT_FALSE(config_markers_valid(rec)) << "VELM refuses it";

    cfg_messages msg;
    ASSERT_EQ(load_config_file(path("velm.cfg").c_str(), rec, msg), cfg_load_accepted);
    // Zeroing velm_ver shows that save_config_file writes 106 whatever the record holds.
    rec.velm_ver = 0;
    // Saving rewrites mark2, so the file read_config accepted but VELM refused now passes
    // config_markers_valid.
    ASSERT_EQ(save_config_file(path("velm.cfg").c_str(), rec, msg), 0);
    config_record back;
    ASSERT_EQ(read_config(path("velm.cfg").c_str(), back), 0);
    EXPECT_TRUE(config_markers_valid(back)) << "VELM accepts it now";
    EXPECT_STREQ(back.mark2, "ZZVELZL");
    EXPECT_EQ(+back.velm_ver, 106);
}

TEST_F(ConfigFile, VelmcfgSaveFailureReportsAndKeepsTheOldFile) {
    write_file(host("velm.cfg"), "old");
    config_record rec = default_config();
    cfg_messages msg;
    // The folder D:\nodir does not exist, so opening the target fails.
    std::string target = path("nodir") + "\\velm.cfg";
    EXPECT_EQ(save_config_file(target.c_str(), rec, msg), 1);
    ASSERT_EQ(msg.count, 1);
    EXPECT_EQ(std::string(msg.line[0]), "open failed for " + target);
    // The failed save leaves the velm.cfg at the root of D: exactly as it was.
    EXPECT_EQ(read_file(host("velm.cfg")), "old");
}

TEST_F(ConfigFile, OldLayoutIsConverted) {
    config_record old = default_config();
    old.zip_ver = 204;
    old.attr = 0x3C;
    // Keeps only the first old_config_record_size bytes of a default image, the length
    // load_config_file treats as the old layout.
    std::string bytes = image(old).substr(0, old_config_record_size);
    write_file(host("old.cfg"), bytes);

    config_record rec;
    cfg_messages msg;
    // Conversion keeps the old fields (attr, zip_ver) and sets unzip_ver equal to the old zip_ver.
    // It sets npaths 10, sqz_ver 1082, dos_attr 0x70 and velm_ver 106, clears the program names,
    // leaves time_slice 0 and writes valid markers.
    ASSERT_EQ(load_config_file(path("old.cfg").c_str(), rec, msg), cfg_load_converted);
    EXPECT_EQ(+rec.attr, 0x3C);
    EXPECT_EQ(+rec.zip_ver, 204);
    EXPECT_EQ(+rec.unzip_ver, 204);
    EXPECT_EQ(+rec.npaths, 10);
    EXPECT_EQ(+rec.sqz_ver, 1082);
    EXPECT_EQ(+rec.dos_attr, 0x70);
    EXPECT_EQ(+rec.velm_ver, 106);
    EXPECT_STREQ(rec.sqz_p, "");
    EXPECT_STREQ(rec.uc_pgm, "");
    EXPECT_STREQ(rec.zip2exe_p, "");  // not in this folder nor along PATH
    EXPECT_EQ(+rec.time_slice, 0) << "left for start-up to repair";
    EXPECT_STREQ(rec.mark2, "ZZVELZL");
    EXPECT_TRUE(config_markers_valid(rec));
    ASSERT_EQ(msg.count, 4);
    EXPECT_STREQ(msg.line[0], "Converting old VELM configuration file to new format..");
    EXPECT_STREQ(msg.line[1], "Configuration information from file:");
    EXPECT_EQ(std::string(msg.line[2]), path("old.cfg") + " being used.");
    EXPECT_STREQ(msg.line[3], "Press any key to continue begin the VELMCFG program.");

    // zip2exe.exe along PATH on a letter given out for this run only: the
    // name alone, which PATH finds again next time.
    fs::create_directory(dir_ / "bin");
    write_file(dir_ / "bin" / "zip2exe.exe", "MZ");
    // The first PATH entry does not exist, so the search must go on to D:\BIN.
    dos_putenv("PATH=C:\\NOWHERE;D:\\BIN");
    ASSERT_EQ(load_config_file(path("old.cfg").c_str(), rec, msg), cfg_load_converted);
    EXPECT_STREQ(rec.zip2exe_p, "zip2exe.exe");
    // On a drive the user mapped: its full path.
    dos_putenv("VELM_DRIVE_D=" + dir_.path().string());
    ASSERT_EQ(load_config_file(path("old.cfg").c_str(), rec, msg), cfg_load_converted);
    EXPECT_STREQ(rec.zip2exe_p, "D:\\BIN\\zip2exe.exe");
}

TEST_F(ConfigFile, WriteGoesToTheCurrentDirectoryNotToThePathRead) {
    config_record rec = default_config();
    // The first record goes to D:\VELM.CFG with the default attr 0x1F.
    ASSERT_EQ(write_config(rec), 0);
    fs::create_directory(dir_ / "sub");
    ASSERT_EQ(dos_change_dir("D:\\SUB"), 0);
    rec.attr = 0x4F;
    // After the change of directory, the same call writes D:\SUB\VELM.CFG and leaves the root copy
    // untouched.
    ASSERT_EQ(write_config(rec), 0);
    config_record back;
    ASSERT_EQ(read_config("D:\\VELM.CFG", back), 0);
    EXPECT_EQ(+back.attr, 0x1F);
    ASSERT_EQ(read_config("D:\\SUB\\VELM.CFG", back), 0);
    EXPECT_EQ(+back.attr, 0x4F);
}

// config() is the process-wide record; config_reset restores the defaults, where attr is 0x1F per
// the table.
TEST(ConfigProcessRecord, ResetGivesTheDefaults) {
    config().attr = 0x11;
    config_reset();
    EXPECT_EQ(+config().attr, 0x1F);
}

}  // namespace
}  // namespace velm
