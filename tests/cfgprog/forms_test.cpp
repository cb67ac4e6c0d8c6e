/*
 * Drives the configuration program's form engine and its screen sequences with scripted keystrokes
 * on a fresh drive C:, checking what the screen shows at each wait and what reaches the shared
 * config record afterwards. Each time a form waits for a key, script_wait runs the pending looks
 * and then types the next key, and screens() fails if any step is left unused. Field rules are
 * tested directly through check_value with a table of cases, the engine through show_form and
 * run_form, and the program, memory and miscellaneous sequences through cfgprog().rec. Each test
 * edits that record before the run and reads it afterwards.
 */
#include "cfgprog/forms.h"

#include <cstring>
#include <string>

#include "cfg_fixture.h"
#include "tui/editors.h"
#include "tui/screen.h"
#include "tui/ui_state.h"

namespace velm {
namespace {

using namespace test;
namespace fs = std::filesystem;

class Forms : public Cfgprog {
protected:
    // Besides the drive C: setup of Cfgprog, this points the field editors at cfg_get_key for
    // their keys and limits them to ASCII characters.
    void SetUp() override {
        Cfgprog::SetUp();
        ui().editors.key_source = cfg_get_key;
        ui().editors.ascii_only = true;
    }
    // Runs a form-screen sequence through the script.
    void screens(void (*sequence)(), std::vector<step> steps) {
        // The time slice installed by play supplies the keys while the sequence runs; clearing it
        // afterwards keeps a later wait from reading a finished script.
        play(std::move(steps));
        sequence();
        EXPECT_TRUE(script_done()) << "keys left over";
        ui().input.time_slice = nullptr;
    }
};

// Class rules and checks as the program forms use them, on real files.
TEST_F(Forms, ClassesAndChecks) {
    // Three programs in three places: PKZIP only by its full name under UTY, LHA along PATH in
    // BIN, and ARJ in the root, which dos_change_dir makes the current directory of C: so that
    // drive-relative names resolve there.
    fs::create_directories(dir_.path() / "uty");
    fs::create_directories(dir_.path() / "bin");
    write_file(dir_.path() / "uty" / "pkzip.exe", "MZ");
    write_file(dir_.path() / "bin" / "lha.exe", "MZ");
    write_file(dir_.path() / "arj.exe", "MZ");
    dos_putenv("PATH=C:\\BIN");
    dos_change_dir("C:\\");

    // One row per check: the class string, the starting value, the field's error text, the message
    // check_value must return (nullptr when it accepts) and the value expected afterwards; program
    // feeds check_version and bound feeds check_method.
    struct check_case {
        const char* name;
        const char* cls;
        const char* value;
        const char* error;      // the field's error text
        const char* message;    // nullptr: accepted
        const char* rewritten;  // the value afterwards (nullptr: unchanged)
        form_check check = nullptr;
        const char* program = nullptr;  // version checks
        int bound = 0;                  // method checks
    };
    const char* v99 = "MUST BE NUMERIC AND GREATER THAN 99";
    const char* ems = "ONLY E,X OR A SPACE MAY BE ENTERED";
    const char* nf = "FILE NOT FOUND, OR NOT IN DOS PATH";
    // Worked cases: check_method passes 9 with bound 10 but refuses 6 with bound 6, so a method
    // must be below its bound; a refused list character with no error text still returns a
    // message, the empty string; check_version rewrites any version to "0" when the program is
    // empty.
    const check_case cases[] = {
        {"program along PATH", "*", "LHA.EXE", nf, nullptr, nullptr},
        {"program by its full name", "*", "C:\\UTY\\PKZIP.EXE", nf, nullptr, nullptr},
        {"full name in other case", "*", "c:\\uty\\pkzip.exe", nf, nullptr, nullptr},
        {"relative name with a directory", "*", "UTY\\PKZIP.EXE", nf, nf, nullptr},
        {"program nowhere", "*", "PKZIP.EXE", nf, nf, nullptr},
        // A drive and a name: the file in that drive's current directory.
        {"drive-relative name", "*", "C:ARJ.EXE", nf, nullptr, nullptr},
        {"drive-relative name not there", "*", "C:PKZIP.EXE", nf, nf, nullptr},
        {"digits", "#", "0123", nullptr, nullptr, nullptr},
        {"not digits", "#", "12A", nullptr, "ONLY NUMERICS MAY BE ENTERED", nullptr},
        {"letters and blanks", "$", "a B", nullptr, nullptr, "A B"},
        {"letter class refuses a digit", "$", "C1", nullptr, "ONLY THE LETTERS A-Z MAY BE ENTERED", nullptr},
        {"letters only", "@", "A B", nullptr, "ONLY THE LETTERS A-Z MAY BE ENTERED", nullptr},
        {"bare drive gets its root", "%", "C:", nullptr, nullptr, "C:\\"},
        {"trailing backslash dropped", "%", "C:\\UTY\\", nullptr, nullptr, "C:\\UTY"},
        {"missing directory", "%", "C:\\NOPE", nullptr, "DIRECTORY NOT FOUND", nullptr},
        {"list of allowed characters", "YyNn", "N", "ONLY Y OR N", nullptr, nullptr},
        {"outside the list", "YyNn", "X", "ONLY Y OR N", "ONLY Y OR N", nullptr},
        {"outside the list, no error text", "YyNn", "X", nullptr, "", nullptr},
        {"version without a program becomes 0", "#", "99", nullptr, nullptr, "0", check_version, ""},
        {"version 99 with a program", "#", "99", nullptr, v99, nullptr, check_version, "ZIP.EXE"},
        {"version 110 with a program", "#", "110", nullptr, nullptr, nullptr, check_version, "ZIP.EXE"},
        {"method inside the list", "#", "9", nullptr, nullptr, nullptr, check_method, nullptr, 10},
        {"method past the list", "#", "6", nullptr, "Compresssion method number out of range", nullptr,
         check_method, nullptr, 6},
        {"EMS then XMS", "&", "EX", nullptr, nullptr, nullptr, check_ems_xms},
        {"XMS then EMS", "&", "XE", nullptr, nullptr, nullptr, check_ems_xms},
        {"EMS only", "&", "E", nullptr, nullptr, nullptr, check_ems_xms},
        {"XMS only", "&", "X ", nullptr, nullptr, nullptr, check_ems_xms},
        {"neither", "&", "  ", nullptr, nullptr, nullptr, check_ems_xms},
        {"empty is two blanks", "&", "", nullptr, nullptr, "  ", check_ems_xms},
        {"twice EMS", "&", "EE", nullptr, ems, nullptr, check_ems_xms},
        {"twice XMS", "&", "XX", nullptr, ems, nullptr, check_ems_xms},
        {"another letter", "&", "EZ", nullptr, ems, nullptr, check_ems_xms},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        // check_value may rewrite the buffer in place, as "C:" becomes "C:\", so the final
        // comparison reads the buffer rather than the case.
        char value[81] = {};
        std::strcpy(value, c.value);
        // Only the value buffer, class, check and error text vary per case; the other positions
        // stay fixed for every row.
        form_field f{0, 0, "", 0, 0, value, 20, 79, c.cls, c.check, nullptr, nullptr, c.error, true};
        f.program = c.program;
        f.bound = c.bound;
        const char* msg = check_value(f);
        // A refusal must match its text exactly; an acceptance must return nullptr, and streaming
        // msg shows any text that came back.
        if (c.message) {
            ASSERT_NE(msg, nullptr);
            EXPECT_STREQ(msg, c.message);
        } else {
            EXPECT_EQ(msg, nullptr) << msg;
        }
        EXPECT_STREQ(value, c.rewritten ? c.rewritten : c.value);
    }
}

// The edge cases of the field engine on "MISC OPTIONS 6 OF 6" style fields.
TEST_F(Forms, EngineMovesChecksAndComplains) {
    // Each field writes into its own buffer: one letter plus terminator for the two answers, and
    // 81 bytes for the name, whose empty start drives the required-field errors below.
    char yn[2] = "N", ad[2] = "A", name[81] = "";
    form_field fields[] = {
        {2, 3, ":Answer? (Y or N)", 2, 2, yn, 1, 1, "YyNn", nullptr, "ENTER Y or N", "Help of the answer", nullptr, false},
        {3, 3, ":Order (A or D)", 3, 2, ad, 1, 1, "AaDd", nullptr, "ENTER A, or D", nullptr, "Must enter A, or D", false},
        {14, 1, "Name:", 14, 10, name, 20, 40, nullptr, nullptr, "ENTER A NAME", nullptr, nullptr, false},
    };
    // show_form only draws: the title bar, the key line on row 23, and each field's value followed
    // by its prompt. The value cell gets cfg_field and the prompt cfg_normal, checked at columns 2
    // and 3 of row 2.
    show_form("TEST FORM", fields, 3, cfg_normal, cfg_field);
    EXPECT_NE(row_text(0).find("[TEST FORM]"), std::string::npos);
    EXPECT_NE(row_text(23).find("[TAB or ENTER next field BACKTAB or UPCURSOR prev field] F10=Save F1=HELP]"),
              std::string::npos);
    EXPECT_EQ(row_text(2, 2, 19), "N:Answer? (Y or N)");
    EXPECT_EQ(attr_at(2, 2), cfg_field);
    EXPECT_EQ(attr_at(2, 3), cfg_normal);

    // This first look runs before any key, while the cursor is on the first field, so row 24
    // carries that field's prompt and the window at row 16 its help text.
    play({look([] {
              EXPECT_EQ(trimmed(24), "                                  ENTER Y or N");
              EXPECT_NE(row_text(16).find("[HELP SCREEN]"), std::string::npos);
              EXPECT_EQ(trimmed(17, 3, 77), "Help of the answer");
          }),
          k('y'),  // stored as Y, and the next field at once
          look([] {
              EXPECT_EQ(row_text(2, 2, 2), "Y");
              EXPECT_EQ(row_text(16).find("HELP SCREEN"), std::string::npos) << "no help text: no window";
          }),
          k('x'),
          look([] {
              // 'x' is outside AaDd, so the field's own error text fills the box at rows 19 and
              // 20; the space after it dismisses the box.
              EXPECT_NE(row_text(19).find("[ERROR MESSAGE]"), std::string::npos);
              EXPECT_EQ(trimmed(20, 2, 41), "           Must enter A, or D");
          }),
          k(' '), k(key_shift_tab), k(key_shift_tab), k(key_up),  // the first field stays first
          look([] { EXPECT_EQ(trimmed(24), "                                  ENTER Y or N"); }),
          k(key_tab), k('d'), k(key_enter),  // the blank name may not stay blank
          look([] {
              // Enter on the blank name opens the required-field box at rows 1 and 2. The space,
              // F10 and space that follow show that F10 on the still blank field is refused too,
              // and the final F10 saves once the field holds Z.
              EXPECT_NE(row_text(1).find("[ERROR MESSAGE]"), std::string::npos);
              EXPECT_EQ(trimmed(2, 2, 41), "  YOU MUST ENTER INFO INTO THIS FIELD");
          }),
          k(' '), k(key_f10), k(' '), k('z'), k(key_f10)});
    // run_form returns form_saved only after the required name is filled, and the answers are
    // stored upper-cased.
    EXPECT_EQ(run_form(fields, 3, cfg_normal, cfg_field), form_saved);
    EXPECT_TRUE(script_done());
    EXPECT_STREQ(yn, "Y");
    EXPECT_STREQ(ad, "D");
    EXPECT_STREQ(name, "Z");

    // F10 on a good field with another required one blank: the bottom box,
    // then editing goes on at the blank field; Esc ends at once.
    name[0] = 0;
    // F10 is pressed while the cursor is still on the first, valid field; the engine finds the
    // blank name, reports it in the bottom box, and moves editing there, as ENTER A NAME on row 24
    // then shows.
    play({k(key_f10), look([] {
              EXPECT_NE(row_text(19).find("[ERROR MESSAGE]"), std::string::npos);
              EXPECT_EQ(trimmed(20, 2, 41), "   ALL REQUIRED FIELDS NOT FILLED IN");
          }),
          k(' '), look([] { EXPECT_EQ(trimmed(24), "                                  ENTER A NAME"); }), k(key_esc)});
    // Esc returns form_esc at once, even though a required field is still blank.
    EXPECT_EQ(run_form(fields, 3, cfg_normal, cfg_field), form_esc);
    EXPECT_TRUE(script_done());
}

// Program screens: version checks against the program fields, the third
// screen's joined fields, and Esc undoing only the screen it is pressed on.
TEST_F(Forms, ProgramScreens) {
    // Blanking these two program fields sends their versions down the blank-program path of
    // check_version, which turns any typed version into 0.
    config_record& r = cfgprog().rec;
    copy_field(r.arc_n, "");
    copy_field(r.lharc_p, "");
    std::vector<step> steps;
    // Appends one key step for each character of s.
    auto type = [&](const char* s) {
        for (; *s; ++s) steps.push_back(k(*s));
    };
    // 1 of 2: down to the ZIP version (program blank: "0" and accepted).
    steps.push_back(look([] {
        EXPECT_NE(row_text(0).find("[Compression Programs to use 1 of 2]"), std::string::npos);
        EXPECT_EQ(row_text(3, 1, 12), "Zip2exe-PGM:");
    }));
    steps.push_back(k(key_enter));  // Zip-Program (blank)
    steps.push_back(k(key_enter));  // Unzip-Program PKUNZIP.EXE: not found
    steps.push_back(look([] { EXPECT_NE(row_text(20).find("FILE NOT FOUND, OR NOT IN DOS PATH"), std::string::npos); }));
    steps.push_back(k(' '));
    steps.push_back(k(key_ctrl_end));  // blank it
    steps.push_back(k(key_enter));
    steps.push_back(k(key_ctrl_end));  // zip2exe: blank it too
    steps.push_back(k(key_enter));
    type("99");
    steps.push_back(k(key_enter));  // ZIP version, no program: becomes 0
    // The rewrite replaces the whole field, so columns 15 to 18 read "0" and blanks rather than
    // the typed 99.
    steps.push_back(look([] { EXPECT_EQ(row_text(4, 15, 18), "0   "); }));
    // This 9 goes into the unzip version, whose program was blanked above; F10 checks that field
    // before accepting the screen and turns it into 0, as the unzip_ver expectation shows.
    type("9");
    steps.push_back(k(key_f10));  // the whole screen is accepted
    // 2 of 2: a version with its program must be numeric and above 99.
    steps.push_back(look([] { EXPECT_NE(row_text(0).find("[Compression Programs to use 2 of 2]"), std::string::npos); }));
    steps.push_back(k(key_ctrl_end));
    steps.push_back(k(key_tab));  // SQZ blank
    type("99");
    steps.push_back(k(key_tab));  // program blank now: "0" is fine
    steps.push_back(k(key_ctrl_end));
    steps.push_back(k(key_tab));  // UC2 blank
    steps.push_back(k(key_tab));  // uc version
    steps.push_back(k(key_ctrl_end));
    steps.push_back(k(key_tab));  // HAP blank
    steps.push_back(k(key_ctrl_end));
    steps.push_back(k(key_tab));  // PAH blank
    type("99");
    steps.push_back(k(key_tab));  // hap version: no program
    steps.push_back(k(key_tab));  // RAR-PGM rar.exe: not found
    steps.push_back(look([] { EXPECT_NE(row_text(20).find("FILE NOT FOUND, OR NOT IN DOS PATH"), std::string::npos); }));
    steps.push_back(k(' '));
    steps.push_back(k(key_esc));  // undoes this screen only
    screens(program_screens, steps);
    // Screen 1 was accepted with F10, so its blanks and zeros are stored; screen 2 ended with Esc,
    // so its program fields and sqz_ver keep what the record held before the blanking typed there.
    EXPECT_STREQ(r.xarc_n, "");
    EXPECT_STREQ(r.zip2exe_p, "");
    EXPECT_EQ(+r.zip_ver, 0);
    EXPECT_EQ(+r.unzip_ver, 0) << "F10 checks the field it is pressed on";
    EXPECT_STREQ(r.sqz_p, "sqz.exe");
    EXPECT_STREQ(r.hap_pgm, "hap.exe");
    EXPECT_EQ(+r.sqz_ver, 1082);
}

TEST_F(Forms, VersionNeedsThreeDigitsWhenTheProgramIsThere) {
    fs::create_directories(dir_.path() / "bin");
    write_file(dir_.path() / "bin" / "lha.exe", "MZ");
    dos_putenv("PATH=C:\\BIN");
    config_record& r = cfgprog().rec;
    std::vector<step> steps;
    // Straight to the LHA version (field 10) by Tab from the top, blanking
    // the programs on the way that are not on this machine.
    for (int i = 0; i < 3; ++i) steps.push_back(k(key_ctrl_end)), steps.push_back(k(key_tab));
    for (int i = 0; i < 3; ++i) steps.push_back(k(key_tab));  // versions and the Info-ZIP answer
    for (int i = 0; i < 2; ++i) steps.push_back(k(key_ctrl_end)), steps.push_back(k(key_tab));
    steps.push_back(k(key_tab));  // LHA.exe is found along PATH
    steps.push_back(k('9'));
    steps.push_back(k('9'));
    // With LHA.EXE found along PATH, Tab on 99 raises the three-digit rule; after the space
    // dismisses the box, 110 replaces the field.
    steps.push_back(k(key_tab));
    steps.push_back(look([] { EXPECT_NE(row_text(20).find("MUST BE NUMERIC AND GREATER THAN 99"), std::string::npos); }));
    steps.push_back(k(' '));
    for (char c : std::string("110")) steps.push_back(k(c));
    // F10 stores screen 1 with 110 and the program name upper-cased; the Esc on screen 2 leaves
    // those values in place.
    steps.push_back(k(key_f10));
    steps.push_back(k(key_esc));
    screens(program_screens, steps);
    EXPECT_EQ(+r.lzh_version, 110);
    EXPECT_STREQ(r.lharc_p, "LHA.EXE") << "values are upper-cased when accepted";
}

TEST_F(Forms, OtherProgramsJoinProgramAndParameters) {
    config_record& r = cfgprog().rec;
    // The editor field holds a program and its parameters joined by '#'; only the first two parts
    // are shown, and the third part is gone after saving.
    copy_field(r.editor, "ED.EXE#-x#dropped");
    // Every compression program is blanked so that no program field on the first two screens can
    // fail its file check; ed.exe is then written into C:, the current directory.
    for (char* f : {r.arc_n, r.xarc_n, r.zip2exe_p, r.doarc_p, r.unarc_p, r.lharc_p, r.arj_p, r.zoo_p, r.pak_p,
                    r.sqz_p, r.uc_pgm, r.rar_pgm})
        f[0] = 0;
    r.hap_pgm[0] = r.pah_pgm[0] = 0;
    r.scan_mem = 9;
    copy_field(r.list_n, "");
    write_file(host("ed.exe"), "MZ");
    // Two F10s reach the other-programs screen, where the editor appears split into ED.EXE on row
    // 2 and its parameters on row 3, and a scan_mem of 9 appears as 390000, the value that is
    // stored on save.
    std::vector<step> steps = {k(key_f10), k(key_f10),
                               look([] {
                                   EXPECT_EQ(row_text(2, 18, 23), "ED.EXE");
                                   EXPECT_EQ(row_text(3, 18, 20), "-x ");
                                   EXPECT_EQ(row_text(13, 1, 6), "390000");
                               }),
                               k(key_tab), k(key_ctrl_end)};
    // Ctrl+End blanked the parameters; the typed "-y $F" comes back upper-cased after the '#'.
    for (char c : std::string("-y $F")) steps.push_back(k(c));
    // The viewer question has no answer in the default record yet.
    steps.push_back(k(key_f10));
    steps.push_back(look([] { EXPECT_NE(row_text(20).find("ALL REQUIRED FIELDS NOT FILLED IN"), std::string::npos); }));
    steps.push_back(k(' '));
    steps.push_back(k('n'));
    steps.push_back(k(key_f10));
    screens(program_screens, steps);
    EXPECT_EQ(r.enter_qv, 'N');
    EXPECT_STREQ(r.editor, "ED.EXE#-Y $F");
    EXPECT_STREQ(r.list_n, "");
    EXPECT_EQ(r.scan_mem, 390000);
}

TEST_F(Forms, MemoryScreens) {
    config_record& r = cfgprog().rec;
    // An empty xms_ems and an f9_dirs of 7 appear on the second screen as EX and 100; swap_zip 1
    // is expected back unchanged.
    copy_field(r.xms_ems, "");
    r.f9_dirs = 7;
    r.swap_zip = 1;
    struct ems_case {
        const char* typed;
        bool ok;
    };  // the check itself is in the table of ClassesAndChecks
    std::vector<step> steps = {
        look([] {
            EXPECT_NE(row_text(0).find("[MEMORY OPTIONS 1 OF 2]"), std::string::npos);
            EXPECT_EQ(row_text(20, 1, 1), "Y");
            EXPECT_EQ(trimmed(1, 1, 78), "VELM has the ability to page itself out of memory when shelling to DOS or");
        }),
        k(key_f10),
        look([] {
            EXPECT_EQ(row_text(11, 1, 2), "EX");
            EXPECT_EQ(row_text(13, 1, 3), "100");
        }),
    };
    // The three refused pairs each raise the error box and need a space; XE is accepted, and Enter
    // after it moves the cursor on, so the digits below land in the field showing 100.
    const ems_case cases[] = {{"EE", false}, {"XX", false}, {"EZ", false}, {"XE", true}};
    for (const ems_case& c : cases) {
        steps.push_back(k(c.typed[0]));
        steps.push_back(k(c.typed[1]));
        steps.push_back(k(key_enter));
        if (!c.ok) {
            steps.push_back(look([] { EXPECT_NE(row_text(20).find("ONLY E,X OR A SPACE MAY BE ENTERED"), std::string::npos); }));
            steps.push_back(k(' '));
        }
    }
    steps.push_back(k('6'));
    steps.push_back(k('0'));
    steps.push_back(k('0'));
    // 600 is outside 100-500, so F10 raises the range box near the top of the screen; the 250
    // typed after the space is accepted and saved.
    steps.push_back(k(key_f10));
    steps.push_back(look([] { EXPECT_NE(row_text(2).find("Value out of range only 100-500 valid."), std::string::npos); }));
    steps.push_back(k(' '));
    steps.push_back(k('2'));
    steps.push_back(k('5'));
    steps.push_back(k('0'));
    steps.push_back(k(key_f10));
    screens(memory_screens, steps);
    EXPECT_STREQ(r.xms_ems, "XE");
    EXPECT_EQ(+r.f9_dirs, 250);
    EXPECT_EQ(+r.swap_zip, 1);
}

// The miscellaneous sequence end to end: both count sides, all four method
// lists with their bounds, and the sort screen.
TEST_F(Forms, MiscScreens) {
    // info_zip 'Y' gives screen 4 its ten-entry ZIP list. A UC2 method of '7' lies beyond that
    // list's four entries and shows as 0. Work drive Q does not exist and shows blank, and both
    // work-drive fields come back empty.
    config_record& r = cfgprog().rec;
    r.info_zip = 'Y';
    r.def_fact_arj = '7';
    r.def_fact_uc2 = '7';  // four entries: shown as 0
    r.sort_arc = 0;
    copy_field(r.work_dsk, "Q");  // no such drive: blank
    std::vector<step> steps = {
        look([] {
            EXPECT_NE(row_text(0).find("[MISC OPTIONS 1 OF 6]"), std::string::npos);
            EXPECT_EQ(row_text(4, 2, 2), " ");
            EXPECT_EQ(row_text(14, 1, 2), "25");
        }),
        k(key_f10),
        look([] { EXPECT_NE(row_text(0).find("[MISC OPTIONS 2 OF 6]"), std::string::npos); }),
        k(key_f10),
        look([] {
            EXPECT_NE(row_text(0).find("[MISC OPTIONS 3 OF 6]"), std::string::npos);
            EXPECT_EQ(trimmed(5, 1, 78),
                      "file to handle.(MAX=14000) NEW=>200       to handle.  (MAX=2500)    NEW=>200");
        }),
        k('2'), k('0'), k('0'), k('0'), k('0'), k(key_tab),
        look([] { EXPECT_EQ(row_text(5, 33, 37), "20000"); }),  // edited again
        k('1'), k('4'), k('0'), k('0'), k('0'), k(key_tab),
        k(key_f1),
        look([] { EXPECT_NE(row_text(16).find("[HELP SCREEN]"), std::string::npos); }),
        k('9'), k(key_f10),
        // ZIP with Info-ZIP: ten entries, 9 accepted.
        look([] {
            EXPECT_NE(row_text(0).find("[MISC OPTIONS 4 OF 6]"), std::string::npos);
            EXPECT_EQ(trimmed(13, 1, 78), "(9)  -9 [BEST COMPRESSION]");
        }),
        k('9'), k(key_f10),
        look([] { EXPECT_EQ(row_text(3, 2, 2), "7"); }),
        k(key_f10),
        look([] {
            EXPECT_NE(row_text(0).find("[MISC OPTIONS 5A OF 6]"), std::string::npos);
            EXPECT_EQ(row_text(3, 2, 2), "0");
            EXPECT_EQ(trimmed(8, 1, 78), "(4)  -tst [SUPER TIGHT]");
        }),
        k('5'),
        look([] { EXPECT_NE(row_text(20).find("Compresssion method number out of range"), std::string::npos); }),
        k(' '), k('4'), k(key_f10),
        k(key_f10),  // RAR keeps its 0
        look([] {
            EXPECT_NE(row_text(0).find("[MISC OPTIONS 6 OF 6]"), std::string::npos);
            EXPECT_EQ(trimmed(1, 1, 78), "INITIAL SORT OPTIONS:");
        }),
        k(key_f10),
        look([] { EXPECT_NE(row_text(20).find("ALL REQUIRED FIELDS NOT FILLED IN"), std::string::npos); }),
        k(' '), k('p'), k(key_f10)};
    screens(misc_screens, steps);
    EXPECT_EQ(+r.f_per_arc, 14000);
    EXPECT_EQ(+r.file1_s, 9);
    EXPECT_EQ(r.def_fact_zip, '9');
    EXPECT_EQ(r.def_fact_arj, '7');
    EXPECT_EQ(r.def_fact_uc2, '4');
    EXPECT_EQ(r.def_fact_rar, '0');
    EXPECT_EQ(r.sort_arc, 'P');
    EXPECT_STREQ(r.work_dsk, "");
    EXPECT_STREQ(r.awork_dsk, "");
}

TEST_F(Forms, ZipMethodListFollowsTheVersion) {
    struct list_case {
        int zip_ver;
        char stored;
        const char* last_row;  // the last entry shown
        char typed;
        bool ok;
    };
    const list_case cases[] = {
        {204, '0', "(5)  -e0 [ZERO COMPRESSION]", '6', false},
        {110, '7', "(3)  -es [SHRINK ONLY]", '3', true},
    };
    for (const list_case& c : cases) {
        SCOPED_TRACE(c.zip_ver);
        config_record& r = cfgprog().rec;
        // Each case starts from the default record, so the first three screens accept F10
        // unchanged and the third F10 lands on the ZIP method screen.
        r = default_config();
        r.zip_ver = static_cast<std::int16_t>(c.zip_ver);
        r.def_fact_zip = c.stored;
        // The look lambdas capture nothing, so each case hands its expected last entry and row
        // through these statics, which are set before the script runs: row 9 for version 204, row
        // 7 for 110.
        static std::string last;
        static int last_row;
        last = c.last_row;
        last_row = c.zip_ver == 204 ? 9 : 7;
        std::vector<step> steps = {k(key_f10), k(key_f10), k(key_f10),
                                   look([] {
                                       // Both stored methods show as 0: '0' under version 204, and
                                       // '7' under 110 because that list ends at (3).
                                       EXPECT_EQ(row_text(3, 2, 2), "0");
                                       EXPECT_EQ(trimmed(last_row, 1, 78), last);
                                       EXPECT_EQ(trimmed(last_row + 1, 1, 78), "");
                                   }),
                                   k(c.typed)};
        // '6' is beyond the 204 list that ends at (5), so its error box needs a space; '3' lies
        // inside the 110 list and is accepted.
        if (!c.ok) steps.push_back(k(' '));
        steps.push_back(k(key_esc));
        screens(misc_screens, steps);
        // After Esc, def_fact_zip is '0' in both cases: under 110 the typed '3' is dropped and the
        // stored '7' ends as the '0' the screen showed.
        EXPECT_EQ(r.def_fact_zip, '0') << "Esc on the method screen keeps the stored method";
    }
}

// With no_help set, no help window opens, neither for the first field nor for F1 on screen 3; the
// script only walks there and leaves with Esc.
TEST_F(Forms, NoHelpSwitchOpensNoHelpWindow) {
    cfgprog().no_help = true;
    std::vector<step> steps = {
        look([] { EXPECT_EQ(row_text(16).find("HELP SCREEN"), std::string::npos); }),
        k(key_f10), k(key_f10), k(key_f1),
        look([] {
            EXPECT_NE(row_text(0).find("[MISC OPTIONS 3 OF 6]"), std::string::npos);
            EXPECT_EQ(row_text(16).find("HELP SCREEN"), std::string::npos);
        }),
        k(key_f10), k(key_esc)};
    screens(misc_screens, steps);
}

}  // namespace
}  // namespace velm
