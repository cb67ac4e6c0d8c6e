/*
 * Tests of velmcfg through the Cfgprog fixture, with the temp folder as drive C:. Each test writes
 * host files, then builds a script of keystrokes (k) and screen checks (look) and gives it to run.
 * It then checks the exit code, the screen, or the record saved, read back through saved_record.
 * The look callbacks capture nothing, so values that change per case reach them through static
 * variables set before run.
 */
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "cfg_fixture.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "tui/screen.h"

namespace velm {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Reads a saved record and expects exactly config_record_size bytes. A short file leaves the
// remaining fields zero after the memset, and a longer one is cut to sizeof r, so the field checks
// that follow still run on a predictable record.
config_record saved_record(const fs::path& p) {
    config_record r;
    std::string bytes = read_file(p);
    EXPECT_EQ(bytes.size(), config_record_size) << p;
    std::memset(&r, 0, sizeof r);
    std::memcpy(&r, bytes.data(), bytes.size() < sizeof r ? bytes.size() : sizeof r);
    return r;
}

TEST_F(Cfgprog, NewUserSavesTheDefaultRecordAndGetsTheScreenBack) {
    fill_pattern();
    cursor_put(7, 9);
    // Pattern and cursor at row 7, column 9 are recorded so that the screen and cursor restored
    // after exit can be compared with them.
    auto before = snapshot();
    int code = run({
        look([] {
            EXPECT_EQ(trimmed(5, 20), "\xD5\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD[VELM 10.6 CONFIG MENU]"
                                      "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB8");
            EXPECT_EQ(trimmed(7, 21, 59), "  1) Default color set");
            EXPECT_EQ(trimmed(16, 21, 59), "*) Create file VELMCFG.LST");
            EXPECT_EQ(trimmed(17, 21, 59), "   (ASCII DUMP OF CONFIG INFO.");
            EXPECT_EQ(attr_at(7, 23), cfg_field);   // the option letters
            EXPECT_EQ(attr_at(12, 21), cfg_field);
            EXPECT_EQ(attr_at(12, 22), cfg_normal);
            EXPECT_NE(row_text(18).find("Press Option letter or ESC=EXIT"), std::string::npos);
        }),
        k('8'),  // reserved: nothing happens
        k('a'),
        look([] {
            EXPECT_EQ(trimmed(0), "Config file velm.cfg");
            EXPECT_EQ(attr_at(0, 0), cfg_field);
            EXPECT_EQ(trimmed(12), "     I.E. SET VELMCFG=C:DATAVELM.CFG");
            EXPECT_EQ(trimmed(15), "Press any key to continue....");
        }),
        k(' '),
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(read_file(host("VELM.CFG")), image(default_config()));
    EXPECT_EQ(snapshot(), before);
    int r, c;
    cursor_get(&r, &c);
    // Row and column are packed as r*100+c, so 7 and 9 give 709.
    EXPECT_EQ(r * 100 + c, 709);
}

// What velmcfg makes of the file it finds: the messages it shows, the record
// it goes on with, and where SAVE writes.
TEST_F(Cfgprog, LoadsByLengthAndMarkerAndSavesWhereTheRulesSay) {
    config_record mine = default_config();
    mine.attr = 0x2A;
    mine.velm_ver = 104;
    copy_field(mine.mark2, config_mark);
    // good is a complete current record. Its velm_ver of 104 is older than the 106 every save is
    // expected to write.
    const std::string good = image(mine);
    std::string bad_mark = good;
    // bad_mark differs from good only in its third byte. That is enough for the bad-marker cases
    // to get the not-valid message.
    bad_mark[2] = 'X';

    struct load_case {
        const char* name;
        std::string bytes;        // of C:\SUB\MY.CFG, named by VELMCFG
        std::vector<step> keys;   // up to the main menu
        int row;                  // a line shown on the way
        const char* shown;
        const char* saved_to;     // host file SAVE writes
        int attr;                 // attr of the record saved
    };
    const char* incompatible = "compatable with this version of VELM.  Please configure";
    // The defaults carry attr 0x1F and the file holds 0x2A. So a saved 0x1F shows that velmcfg
    // went on with the defaults, and 0x2A shows that it kept the file found.
    const load_case cases[] = {
        {"accepted", good, {k(key_enter), k(' ')}, 11, "C:\\SUB\\MY.CFG being used.", "sub/my.cfg", 0x2A},
        {"old layout converted", good.substr(0, old_config_record_size), {k(key_enter), k(' ')}, 8,
         "Converting old VELM configuration file to new format..", "sub/my.cfg", 0x2A},
        {"incompatible size", good.substr(0, 1500), {k(key_enter), k(' ')}, 5, incompatible, "VELM.CFG", 0x1F},
        {"bad marker asks again, blank name: defaults", bad_mark, {k(key_enter), k(' '), k(key_enter)}, 8,
         "C:\\SUB\\MY.CFG is not a valid configuration file.", "VELM.CFG", 0x1F},
        {"no: a missing name, then a blank one", bad_mark,
         {k('n'), k('x'), k(key_enter), k(' '), k(key_home), k(key_ctrl_end), k(key_enter)}, 1, "FILE NOT FOUND",
         "VELM.CFG", 0x1F},
        {"not found: the named file is made", "", {k(key_enter), k(' ')}, 0, "File C:\\SUB\\MY.CFG could not be found.",
         "sub/MY.CFG", 0x1F},
    };
    // Each case starts from a fresh sub folder, no VELM.CFG and a reset screen, so one case's save
    // cannot be read as the next case's input.
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_.path() / "sub");
        fs::remove(host("VELM.CFG"));
        fs::create_directory(dir_.path() / "sub");
        // Empty bytes means no file is written, which gives the not-found case. That case saves to
        // sub/MY.CFG, the case of the name in VELMCFG, because no lower-case file exists there.
        if (!c.bytes.empty()) write_file(dir_.path() / "sub" / "my.cfg", c.bytes);
        reset_screen();
        dos_putenv("VELMCFG=C:\\SUB\\MY.CFG");
        static int row;
        static std::string shown;
        row = c.row;
        shown = c.shown;
        std::vector<step> steps;
        steps.push_back(look([] {
            EXPECT_EQ(trimmed(1), "found at C:\\SUB\\MY.CFG");
            EXPECT_EQ(trimmed(2), "Is this correct? Y or N->Y");
        }));
        bool shown_seen = false;
        // seen points at this iteration's local flag, so the capture-free spot check can set it.
        static bool* seen;
        seen = &shown_seen;
        auto spot = look([] {
            if (trimmed(row).find(shown) != std::string::npos) *seen = true;
        });
        // spot runs before every key, so the expected message counts if it shows at any step, not
        // only at the last one.
        for (const step& s : c.keys) {
            steps.push_back(spot);
            steps.push_back(s);
        }
        // A saves and Space dismisses the update notice. Every case ends in a save that can be
        // checked.
        steps.push_back(k('A'));
        steps.push_back(k(' '));
        run(steps);
        EXPECT_TRUE(shown_seen) << "row " << c.row << " never showed: " << c.shown;
        config_record saved = saved_record(dir_.path() / c.saved_to);
        // Unary plus promotes the byte field to int, so a failure prints a number rather than a
        // character.
        EXPECT_EQ(+saved.attr, c.attr);
        EXPECT_STREQ(saved.mark1, "ZZVELZZ");
        EXPECT_STREQ(saved.mark2, "ZZVELZL");
        EXPECT_EQ(+saved.velm_ver, 106);
        // When the save falls back to VELM.CFG, the file that was found and rejected must keep its
        // bytes.
        if (std::string(c.saved_to) == "VELM.CFG" && !c.bytes.empty()) {
            EXPECT_EQ(read_file(dir_.path() / "sub" / "my.cfg"), c.bytes) << "the file found stays as it was";
        }
    }
}

TEST_F(Cfgprog, NoAnswerTakesATypedFileName) {
    config_record mine = default_config();
    mine.hattr = 0x4E;
    fs::create_directory(dir_.path() / "etc");
    write_file(dir_.path() / "etc" / "alt.cfg", image(mine));
    write_file(host("velm.cfg"), image(default_config()));
    std::string typed = "C:\\ETC\\ALT.CFG";
    // N rejects the file found and opens the typed-name prompt. The name is then sent one key at a
    // time.
    std::vector<step> steps = {k('N'), look([] {
                                   EXPECT_EQ(trimmed(5), "Enter full path name of the external VELM configuration file.");
                                   EXPECT_EQ(trimmed(7), "CFG FILE->");
                               })};
    for (char ch : typed) steps.push_back(k(ch));
    steps.push_back(k(key_enter));
    steps.push_back(k(' '));
    steps.push_back(k('A'));
    steps.push_back(k(' '));
    run(steps);
    EXPECT_EQ(+saved_record(dir_.path() / "etc" / "alt.cfg").hattr, 0x4E);
    // Saving to the typed file leaves the velm.cfg found first untouched.
    EXPECT_EQ(read_file(host("velm.cfg")), image(default_config()));
}

TEST_F(Cfgprog, ReadOnlyTargetKeepsTheOldFile) {
    config_record mine = default_config();
    mine.attr = 0x2A;
    const std::string old = image(mine);
    write_file(host("velm.cfg"), old);
    fs::permissions(host("velm.cfg"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Enter accepts the file, 1 resets the colours so there is a change to save, and A attempts
    // the save that the permissions block.
    run({k(key_enter), k(' '), k('1'), k(' '), k('A'), look([] {
             EXPECT_EQ(trimmed(10), "open failed for C:\\velm.cfg");
             EXPECT_EQ(attr_at(10, 0), cfg_field);
         }),
         k(' ')});
    EXPECT_EQ(read_file(host("velm.cfg")), old);
}

TEST_F(Cfgprog, DefaultSetShowsTheNoticeAndLeaveDialogueSaves) {
    config_record mine = default_config();
    mine.attr = 0x2A;
    mine.high = 0x39;
    mine.mono_set = 1;
    write_file(host("velm.cfg"), image(mine));
    run({k(key_enter), k(' '), k('1'), look([] {
             EXPECT_NE(row_text(0).find("[Colors have been reset]"), std::string::npos);
             EXPECT_EQ(trimmed(1, 3, 69), "Choose the Custom color set option to modify them");
             EXPECT_EQ(attr_at(1, 3), 0x1F);
         }),
         k(' '), k(key_esc), look([] {
             EXPECT_EQ(trimmed(0), "You have not saved your configuration options.");
             EXPECT_EQ(trimmed(2), "Press S to save->");
         }),
         k('x'), k('s'), k(' ')});
    config_record saved = saved_record(host("velm.cfg"));
    EXPECT_EQ(+saved.attr, 0x1F);
    EXPECT_EQ(+saved.high, 0x31);      // the set, not the default record
    EXPECT_EQ(+saved.menattr2, 0x70);
    EXPECT_EQ(+saved.mono_set, 0);
    EXPECT_EQ(+saved.background_high, 'N');
}

TEST_F(Cfgprog, EscapeTwiceEndsWithoutSaving) {
    // The first Escape brings up the not-saved dialogue and the second leaves it, so no file is
    // made.
    run({k(key_esc), k(key_esc)});
    EXPECT_FALSE(fs::exists(host("VELM.CFG")));
}

// The customiser on the black and white set: extended backgrounds wrap Left
// from 0 to 15, Enter keeps a colour, Esc leaves the item as it was.
TEST_F(Cfgprog, ColourPickerWrapsKeepsAndEscapes) {
    std::vector<step> steps = {k('3'), look([] {
                                   EXPECT_EQ(trimmed(0), "Do you want extended background colors? Y or N->N");
                               }),
                               k('y'),
                               look([] {
                                   EXPECT_NE(row_text(0).find("[MAIN WINDOW]"), std::string::npos);
                                   EXPECT_NE(row_text(5).find("[COLOR TEST WINDOW]"), std::string::npos);
                                   EXPECT_EQ(trimmed(6, 6), "Fore = 15 Back = 0");
                                   // The attribute is back*16+fore: Fore 15, Back 0 gives 0x0F.
                                   EXPECT_EQ(attr_at(20, 40), 0x0F);
                               }),
                               k(key_left), k(key_down),
                               look([] {
                                   // Left wraps the background from 0 to 15 and Down moves the
                                   // foreground from 15 to 0. That gives 15*16+0 = 0xF0.
                                   EXPECT_EQ(trimmed(6, 6), "Fore = 0 Back = 15");
                                   EXPECT_EQ(attr_at(0, 0), 0xF0);
                                   EXPECT_EQ(attr_at(24, 79), 0xF0);  // the whole sample previews it
                               }),
                               k(key_enter),
                               look([] { EXPECT_NE(row_text(0).find("[MAIN WINDOW HEADER]"), std::string::npos); }),
                               k(key_up), k(key_esc)};
    // The other twelve items, the last one the DOS window box.
    for (int i = 0; i < 11; ++i) steps.push_back(k(key_esc));
    // Eleven Escapes step through the following items, which leaves the DOS window box on screen.
    // The Escape after this check leaves that item too.
    steps.push_back(look([] {
        EXPECT_NE(row_text(15).find("[DOS WINDOW]"), std::string::npos);
        EXPECT_NE(row_text(24).find("[DOS WINDOW]"), std::string::npos);
    }));
    steps.push_back(k(key_esc));
    steps.push_back(k('A'));
    steps.push_back(k(' '));
    run(steps);
    config_record saved = saved_record(host("VELM.CFG"));
    EXPECT_EQ(+saved.attr, 0xF0);
    EXPECT_EQ(+saved.hattr, 0x70) << "Esc keeps the set's colour";
    EXPECT_EQ(+saved.high, 0x70);
    EXPECT_EQ(+saved.mono_set, 1);
    EXPECT_EQ(+saved.background_high, 'Y');
}

TEST_F(Cfgprog, MonochromeAdapterGetsMonochromeColours) {
    platform_config pc;
    pc.video.kind = adapter::mda;
    // The platform and DOS layer are reset with a monochrome adapter. Drive 2 is then mapped to
    // the temp folder again and made current, so the save lands where host() looks.
    platform_reset(pc);
    dos_reset();
    dos_map_drive(2, dir_.path().string());
    dos_set_current_drive(2);
    run({k('A'), k(' ')});
    config_record saved = saved_record(host("VELM.CFG"));
    EXPECT_EQ(+saved.attr, 0x0A);
    EXPECT_EQ(+saved.menattr, 0x0A);
    EXPECT_EQ(+saved.high, 0x70);
    EXPECT_EQ(+saved.func_key_attr, 0x70);
    EXPECT_EQ(+saved.highlight_func_attr, 0x70);  // no set touches it
}

TEST_F(Cfgprog, ListingHasEveryFieldInItsFormat) {
    config_record mine = default_config();
    mine.warn_auth = 'Q';
    write_file(host("velm.cfg"), image(mine));
    run({k(key_enter), k(' '), k('*'), look([] {
             EXPECT_EQ(trimmed(0), "velmcfg.lst file has been created");
             EXPECT_EQ(trimmed(1), "Press any key to continue.");
         }),
         k(' '), k(key_esc), k(key_esc)});
    std::string lst = read_file(host("VELMCFG.LST"));
    // Each field is listed as name[value] with CRLF. Attributes are written in hex, counts in
    // decimal, and character fields as the raw character. The last entry also checks that menattr3
    // comes directly before mark2.
    const char* want[] = {"mark1[ZZVELZZ]\r\n", "attr[1f]\r\n", "arc_n[PKZIP.EXE]\r\n", "f_per_arc[200]\r\n",
                          "def_fact_zip[0]\r\n", "background_high[4e]\r\n", "warn_auth[Q]\r\n",
                          "virus_pause[0]\r\n", "npaths[50]\r\n", "scan_mem[400000]\r\n", "dos_attr[2f]\r\n",
                          "menattr3[71]\r\nmark2[ZZVELZL]\r\n"};
    for (const char* w : want) EXPECT_NE(lst.find(w), std::string::npos) << w;
    EXPECT_EQ(lst.find("desc_len"), std::string::npos);
    EXPECT_EQ(lst.find("reserved"), std::string::npos);
    // The explicit length 13 keeps the NUL inside the string: 9 bytes of sort_arc[, the NUL, ],
    // and CRLF.
    EXPECT_NE(lst.find(std::string("sort_arc[\0]\r\n", 13)), std::string::npos) << "a NUL is written as its raw byte";
    // mark2[ZZVELZL] plus CRLF is 16 bytes, so the listing must end with mark2.
    EXPECT_EQ(lst.substr(lst.size() - 16), "mark2[ZZVELZL]\r\n");
}

TEST_F(Cfgprog, CtrlEnterAppendsTheScreenToThePrintFile) {
    run({k(ctrl_enter), k(ctrl_enter), k(key_esc), k(key_esc)});
    std::string prt = read_file(host("VELMCFG.PRT"));
    // Each Ctrl+Enter appends 25 rows. Each row is CRLF followed by 80 characters, which is 82
    // bytes.
    ASSERT_EQ(prt.size(), 2u * 25 * 82);
    EXPECT_EQ(prt.substr(0, 2), "\r\n");
    // Row 6 starts at 6*82 and its text starts 2 bytes later, after the CRLF. Color setup sits at
    // column 21 of that row.
    EXPECT_EQ(prt.substr(6 * 82 + 2, 80).find("Color setup"), 21u);
    // Both dumps hold the same unchanged screen, so the two halves must match.
    EXPECT_EQ(prt.substr(0, 25 * 82), prt.substr(25 * 82));
    EXPECT_FALSE(fs::exists(host("VELM.CFG")));
}

TEST_F(Cfgprog, SlashCNamesTheFileAndSlashHIsNoFile) {
    config_record mine = default_config();
    mine.attr = 0x2A;
    write_file(host("x.cfg"), image(mine));
    // /c names the file to load, so the save goes back to x.cfg with its 0x2A and no VELM.CFG is
    // made.
    run({k(key_enter), k(' '), k('A'), k(' ')}, {"/cC:\\X.CFG"});
    EXPECT_EQ(+saved_record(host("x.cfg")).attr, 0x2A);
    EXPECT_FALSE(fs::exists(host("VELM.CFG")));

    cfgprog_reset();
    // With /h no file is loaded and nothing needs confirming, so A saves straight away and creates
    // VELM.CFG.
    run({k('A'), k(' ')}, {"/h"});
    EXPECT_TRUE(cfgprog().no_help);
    EXPECT_TRUE(fs::exists(host("VELM.CFG")));
}

}  // namespace
}  // namespace velm
