#include <gtest/gtest.h>

#include <filesystem>

#include "archiver/archiver.h"
#include "catalogue/catalogue.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "viewer/viewer.h"
#include "tui/keys.h"
#include "platform/platform.h"
#include "tui/screen.h"
#include "platform/dos.h"
#include "config/config.h"
#include "app/startup.h"
#include "config/startup_state.h"
#include "tui/ui_state.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::velm_env;

// The ways start-up refuses to go on, each with its exit code and text.
TEST(Startup, ConfigurationFailuresStopWithTheirTexts) {
    struct case_ {
        const char* what;
        std::function<void(velm_env&)> prepare;
        std::vector<std::string> args;
        int code;
        std::string text;
    };
    const std::vector<case_> cases = {
        {"no configuration anywhere", [](velm_env&) {}, {}, 1,
         "VELM 10.6\nThe VELM configuration file  could not be found.\n"
         "This release of VELM must have an external config file.\n"
         "Use the VELMCFG program to create the config file.\n"},
        {"1761 bytes",
         [](velm_env& e) { test::write_file(e.host("velm.cfg"), std::string(1761, 'x')); }, {}, 1,
         "Error reading cfg file C:\\velm.cfg\n"},
        {"old version",
         [](velm_env& e) {
             config_record r = default_config();
             r.velm_ver = 100;
             e.write_config(r);
         },
         {}, 1,
         "VELM.CFG has not been updated for this version of VELM.\n"
         "Run the VELMCFG program and go through all the screens\nTo set any new options.\n"},
        {"bad start marker",
         [](velm_env& e) {
             config_record r = default_config();
             r.velm_ver = 106;
             r.mark1[0] = 'X';
             e.write_config(r);
         },
         {}, 1, "Configuration file C:\\velm.cfg is corrupt\n"},
        {"bad end marker",
         [](velm_env& e) {
             config_record r = default_config();
             r.velm_ver = 106;
             r.mark2[6] = 'Q';
             e.write_config(r);
         },
         {}, 1, "Configuration file C:\\velm.cfg is corrupt\n"},
        {"VELMCFG names a missing file although velm.cfg is there",
         [](velm_env& e) {
             e.write_config();
             dos_putenv("VELMCFG=C:\\NONE.CFG");
         },
         {}, 1, "VELM 10.6\nThe VELM configuration file C:\\NONE.CFG could not be found.\n"},
        {"usage", [](velm_env&) {}, {"/?"}, 0,
         "VELM Command line options are:\n\n/E{EXTRACT-DIRECTORY}\n/L running on LCD monitor\n"
         "/PLAY={macro file to play at startup}\n/C{config-file-name}\n/4 activate 4DOS description display\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        velm_env env;
        c.prepare(env);
        int code = env.startup(c.args);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(env.out().substr(0, c.text.size()), c.text);
    }
}

TEST(Startup, RepairsSettingsAndTakesTheExtractDirectory) {
    velm_env env;
    config_record r = default_config();
    r.velm_ver = 106;
    r.f9_dirs = 50;
    r.scan_mem = 100000;
    r.time_slice = 'x';
    r.dos_attr = 0;
    copy_field(r.default_ex_dir, "");
    env.write_config(r);
    env.put_help_file();
    fs::create_directory(env.host("out"));
    ASSERT_EQ(env.startup({"/EC:\\OUT", "/Enodrive"}), 0) << env.out();
    const config_record& c = config();
    EXPECT_EQ(int{c.f9_dirs}, 100);
    EXPECT_EQ(std::int32_t{c.scan_mem}, 4000000);
    EXPECT_EQ(char{c.time_slice}, 'Y');
    EXPECT_EQ(int{c.dos_attr}, 0x70);
    // /E without a drive is ignored; the one with a drive is used.
    EXPECT_EQ(startup().extract_dir, "C:\\OUT\\");
    EXPECT_EQ(startup().work_dir, "C:\\Z#");
    EXPECT_TRUE(fs::is_directory(env.host("Z#")));
    program_exit();
    EXPECT_FALSE(fs::exists(env.host("Z#")));
}

TEST(Startup, PlayFileFoundOnlyInTheProgramDirectory) {
    velm_env env;
    env.write_config();
    env.put_help_file();
    fs::create_directory(env.host("prog"));
    test::write_file(env.host("prog/start.mac"), "xx");
    // Started from C:\PROG, where the macro file is; the current directory has none.
    std::vector<const char*> av = {"C:\\PROG\\VELM.EXE", "/PLAY=START.MAC", "/4"};
    int code = 0;
    try {
        code = program_startup(3, av.data());
    } catch (const test::program_ended& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(startup().macro_file, "C:\\PROG\\START.MAC");
    program_exit();
}

// VELMWORK may name a folder of the user's: the exit takes away what VELM
// put there and leaves what was there before.
TEST(Startup, VelmworkIsEmptiedOfWhatVelmPutThere) {
    velm_env env;
    env.write_config();
    env.put_help_file();
    fs::create_directories(env.host("work/docs"));
    test::write_file(env.host("work/left.txt"), "x");
    test::write_file(env.host("work/docs/a.txt"), "y");
    dos_putenv("VELMWORK=C:\\WORK\\");
    ASSERT_EQ(env.startup({}), 0) << env.out();
    EXPECT_EQ(startup().work_dir, "C:\\WORK");
    fs::create_directories(env.host("work/nest1"));
    test::write_file(env.host("work/nest1/in.zip"), "z");
    test::write_file(env.host("work/$Z.$"), "list");
    program_exit();
    EXPECT_TRUE(fs::is_directory(env.host("work")));
    EXPECT_TRUE(fs::exists(env.host("work/left.txt")));
    EXPECT_TRUE(fs::exists(env.host("work/docs/a.txt")));
    EXPECT_FALSE(fs::exists(env.host("work/nest1")));
    EXPECT_FALSE(fs::exists(env.host("work/$Z.$")));
}

// A VELMWORK that would empty a drive or the user's own folders is refused.
TEST(Startup, VelmworkAtARootOrAboveTheStartIsRefused) {
    struct {
        const char* velmwork;
        bool refused;
    } cases[] = {{"C:\\", true},          {".", true},
                 {"C:\\HOME", true},       {"C:\\HOME\\USER\\", true},
                 {"C:\\HOME\\USER\\W", false}, {"C:\\HOMEX", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.velmwork);
        velm_env env;
        env.write_config();
        env.put_help_file();
        fs::create_directories(env.host("home/user/w"));
        fs::create_directories(env.host("homex"));
        fs::copy_file(env.host("velm.cfg"), env.host("home/user/velm.cfg"),
                      fs::copy_options::overwrite_existing);
        test::write_file(env.host("home/user/doc.txt"), "mine");
        ASSERT_EQ(dos_change_dir("C:\\HOME\\USER"), 0);
        dos_putenv(std::string("VELMWORK=") + k.velmwork);
        if (k.refused) test::press_char(' ');
        int code = env.startup({});
        if (k.refused) {
            EXPECT_EQ(code, 0);
            EXPECT_NE(env.out().find("specified by environment variable VELMWORK, can not be used"),
                      std::string::npos)
                << env.out();
        } else {
            EXPECT_EQ(code, 0) << env.out();
            program_exit();
        }
        EXPECT_TRUE(fs::exists(env.host("home/user/doc.txt")));
    }
}

// VELMWORK given as a host path: one below a drive is taken in its DOS form
// (as VELMLOG is); one outside every drive is refused with the form wanted.
TEST(Startup, VelmworkAsAHostPathIsTranslatedOrToldWhatFormIsWanted) {
    {
        velm_env env;
        env.write_config();
        env.put_help_file();
        fs::create_directories(env.host("hw"));
        dos_putenv("VELMWORK=" + env.host("hw"));
        ASSERT_EQ(env.startup({}), 0) << env.out();
        EXPECT_EQ(std::string(startup().work_dir.view()), "C:\\HW");
        program_exit();
    }
    {
        velm_env env;
        env.write_config();
        env.put_help_file();
        dos_putenv("VELMWORK=/nonexistent-velm-test/col/work");
        test::press_char(' ');
        EXPECT_EQ(env.startup({}), 0);
        EXPECT_NE(env.out().find("specified by environment variable VELMWORK, does not exist."), std::string::npos)
            << env.out();
        EXPECT_NE(env.out().find("VELMWORK takes a DOS path with a drive letter, such as C:\\WORK."),
                  std::string::npos)
            << env.out();
    }
}

// Links extracted into the work directory go as links: their targets, and
// the folders they lead to, stay as they are.
TEST(Startup, ExitRemovesLinksWithoutFollowingThem) {
    velm_env env;
    env.write_config();
    env.put_help_file();
    ASSERT_EQ(env.startup({}), 0) << env.out();
    test::write_file(env.host("target.txt"), "keep me");
    fs::permissions(env.host("target.txt"), fs::perms::owner_read);
    fs::create_directories(env.host("Z#/sub"));
    fs::create_symlink(env.host("target.txt"), env.host("Z#/link"));
    fs::create_symlink("..", env.host("Z#/up"));
    fs::create_symlink(env.dir().path(), env.host("Z#/sub/root"));
    program_exit();
    EXPECT_FALSE(fs::exists(env.host("Z#")));
    EXPECT_EQ(test::read_file(env.host("target.txt")), "keep me");
    EXPECT_EQ(fs::status(env.host("target.txt")).permissions() & fs::perms::all, fs::perms::owner_read);
    EXPECT_TRUE(fs::exists(env.host("velm.cfg")));
}

TEST(Startup, SecondCopyAsksUseOrAbandon) {
    for (char answer : {'A', 'U'}) {
        SCOPED_TRACE(answer);
        velm_env env;
        env.write_config();
        env.put_help_file();
        fs::create_directory(env.host("Z#"));
        test::write_file(env.host("Z#/other.txt"), "first copy's file");
        test::press_char(answer);
        int code = env.startup({});
        EXPECT_NE(env.out().find("The VELM working directory C:\\Z# already exists\n"
                                 "Enter a U to use or an A to terminate VELM (U or A?)->"),
                  std::string::npos)
            << env.out();
        if (answer == 'A') {
            EXPECT_EQ(code, 0);
            EXPECT_TRUE(fs::exists(env.host("Z#/other.txt")));
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_FALSE(fs::exists(env.host("Z#/other.txt")));
            program_exit();
        }
    }
}

TEST(Startup, MissingHelpFileEndsTheProgram) {
    velm_env env;
    env.write_config();
    int code = env.startup({});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(fs::exists(env.host("Z#")));  // the exit routine took the work directory away
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// The screen buffers go to XMS or EMS by xms_ems, VELMUSE and the two opt-outs.
TEST(Startup, ScreenBuffersTakeTheConfiguredMemory) {
    struct case_ {
        const char* xms_ems;
        const char* env;  // extra DOS environment entry, or null
        bool xms, ems;
    };
    const case_ cases[] = {
        {"XE", nullptr, true, false},
        {"EX", nullptr, false, true},
        {"XE", "VELMXMS=1", false, true},
        {"XE", "VELMUSE=E", false, true},
        {"  ", nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xms_ems) + " " + (c.env ? c.env : ""));
        velm_env env;
        config_record r = default_config();
        r.velm_ver = 106;
        copy_field(r.xms_ems, c.xms_ems);
        env.write_config(r);
        env.put_help_file();
        if (c.env) dos_putenv(c.env);
        ASSERT_EQ(env.startup({}), 0) << env.out();
        EXPECT_EQ(startup().xms_in_use, c.xms);
        EXPECT_EQ(startup().ems_in_use, c.ems);
        program_exit();
        EXPECT_FALSE(startup().xms_in_use || startup().ems_in_use);
    }
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Printer names (each only after the one before) and the user menu's
// name/program pairs come from velm.ini.
TEST(Startup, PrintersAndUserMenuFromTheIniFile) {
    velm_env env;
    env.write_config();
    env.put_help_file();
    test::write_file(env.host("velm.ini"),
                     "[Printer1]\nname=LaserJet in the office with a long name\n"
                     "[Printer3]\nname=never read\n"
                     "[User-menu]\nname=Editor\nprogram=C:\\BIN\\ED.EXE $F\n"
                     "name=Lister\nprogram=LIST.COM $F\n"
                     "name=Broken\nnotprogram=x\n");
    ASSERT_EQ(env.startup({}), 0) << env.out();
    const startup_state& su = startup();
    ASSERT_EQ(su.printer_count, 1);
    EXPECT_EQ(su.printer_names[0], "LaserJet in the office wi");  // cut to 25
    ASSERT_EQ(su.user_menu_count, 2);
    EXPECT_EQ(su.user_menu[0].name.view().size(), 6u);
    EXPECT_EQ(su.user_menu[1].program.view().substr(0, 8), "LIST.COM");
    EXPECT_EQ(su.default_printer, "lpt1");
    program_exit();
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Memory and screen rules of start-up: a catalogue capacity below 50 asked
// for is taken as it is; the free memory it measures is counted in bytes;
// rows change unless UltraVision is active (one switched off for a screen
// it cannot keep is no longer active).
TEST(Startup, SmallCatalogueMemoryInBytesAndUltraVisionRows) {
    for (int per_arc : {20, 49, 50, 500}) {
        SCOPED_TRACE(per_arc);
        velm_env env;
        config_record r = default_config();
        r.velm_ver = config_version;
        r.f_per_arc = static_cast<std::int16_t>(per_arc);
        env.write_config(r);
        env.put_help_file();
        ASSERT_EQ(env.startup({}), 0) << env.out();
        EXPECT_EQ(env.out().find("Insufficient memory"), std::string::npos) << env.out();
        EXPECT_EQ(catalogue().capacity, per_arc);
        EXPECT_EQ(startup().initial_memory, mem_total_free() * 16u);
        program_exit();
    }
    struct {
        const char* what;
        int uv_columns, uv_rows;
        int rows;
        bool active;
    } cases[] = {{"active at 80x25: rows stay", 80, 25, 25, true},
                 {"switched off at 132x44: rows change", 132, 44, 43, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        velm_env env;
        platform_config pc;
        pc.video.ultravision = true;
        pc.video.uv_columns = k.uv_columns;
        pc.video.uv_rows = k.uv_rows;
        ASSERT_EQ(platform_reset(pc), 0);
        ui().screen = screen_globals{};
        video_detect();
        config_record r = default_config();
        r.velm_ver = config_version;
        r.screen_set = 43;
        env.write_config(r);
        env.put_help_file();
        ASSERT_EQ(env.startup({}), 0) << env.out();
        EXPECT_EQ(ui().screen.st.rows, k.rows);
        EXPECT_EQ(ui().screen.ultra_active, k.active);
        program_exit();
    }
}

// A capacity that does not fit is lowered, said once and stored in velm.cfg
// (that field alone), so the next start neither adjusts nor pauses; one above
// what velmcfg offers is first brought down to that.
TEST(Startup, LoweredCapacityIsStoredAndTheNoticeComesOnce) {
    velm_env env;
    platform_config pc;
    pc.memory.conv_kb = 256;
    ASSERT_EQ(platform_reset(pc), 0);
    config_record r = default_config();
    r.velm_ver = config_version;
    r.f_per_arc = 14000;
    copy_field(r.awork_dsk, "Q");  // repaired in memory at start, never written back
    env.write_config(r);
    env.put_help_file();
    ASSERT_EQ(env.startup({}), 0) << env.out();
    const int cap = catalogue().capacity;
    EXPECT_LT(cap, 14000);
    EXPECT_GE(cap, 50);
    // Said on the screen start-up has taken.
    auto screen_text = [] {
        std::string all;
        for (int row = 0; row < 25; ++row) all += test::screen_row(row) + "\n";
        return all;
    };
    EXPECT_NE(screen_text().find("Files per compressed file adjusted to " + std::to_string(cap) + "."),
              std::string::npos)
        << screen_text();
    // Room is left for the viewer's buffer.
    EXPECT_GE(mem_largest_free() * 16u, static_cast<unsigned>(viewer_buffer_size));
    program_exit();
    config_record stored{};
    ASSERT_EQ(read_config("C:\\VELM.CFG", stored), 0);
    EXPECT_EQ(+stored.f_per_arc, cap);
    EXPECT_STREQ(stored.awork_dsk, "Q");

    velm_env again;
    ASSERT_EQ(platform_reset(pc), 0);
    again.write_config(stored);
    again.put_help_file();
    ASSERT_EQ(again.startup({}), 0) << again.out();
    EXPECT_EQ(catalogue().capacity, cap);
    EXPECT_EQ(screen_text().find("adjusted"), std::string::npos) << screen_text();
    program_exit();

    // Above the most velmcfg offers: taken as that most.
    velm_env big;
    r.f_per_arc = 30000;
    big.write_config(r);
    big.put_help_file();
    ASSERT_EQ(big.startup({}), 0) << big.out();
    EXPECT_LE(catalogue().capacity, f_per_arc_max);
    program_exit();
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// The mouse at start-up: looked for, reset, and given the rows the screen has
// after its change (50 here), so the function key and help lines can be
// clicked; with no driver use_mouse becomes "N".
TEST(Startup, MouseDetectedAndRangedForTheRows) {
    for (bool driver : {true, false}) {
        SCOPED_TRACE(driver);
        velm_env env;
        mouse_config mc;
        mc.setting = driver ? mouse_setting::on : mouse_setting::off;
        mouse_reset(mc, false);
        config_record r = default_config();
        r.velm_ver = config_version;
        r.use_mouse = 'Y';
        r.screen_set = 50;
        env.write_config(r);
        env.put_help_file();
        ASSERT_EQ(env.startup({}), 0) << env.out();
        EXPECT_EQ(ui().screen.st.rows, 50);
        EXPECT_EQ(ui().input_rec.mouse_present != 0, driver);
        EXPECT_EQ(config().use_mouse, driver ? 'Y' : 'N');
        if (driver) {
            EXPECT_EQ(mouse().max_y, 50 * 8 - 1);
            EXPECT_EQ(mouse().mickey_x, 7);
            EXPECT_EQ(ui().input.mouse_help_row, 49);
        }
        program_exit();
    }
}

}  // namespace
}  // namespace velm
