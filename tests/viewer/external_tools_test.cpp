// Templates of configured programs, external viewers, editing a member and
// putting it back, and the user menu: with the host's zip/unzip and small
// stand-in programs that record what they were given.
#include <gtest/gtest.h>

#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "tests/support/host_archivers.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/ini.h"
#include "config/startup_state.h"
#include "exec/param_template.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "tui/keys.h"
#include "viewer/external_tools.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

TEST(Templates, ProgramSettingsSplitAtTheHash) {
    struct row {
        const char* setting;
        const char* command;
    } rows[] = {
        {"Q#-X", "Q C:\\W\\A.TXT -X"},
        {"Q", "Q C:\\W\\A.TXT "},
        {"Q#", "Q# C:\\W\\A.TXT "},  // a last "#" starts no field
        {"VI -R#+10#IGNORED", "VI -R C:\\W\\A.TXT +10"},
        {"", " C:\\W\\A.TXT "},
    };
    for (const auto& r : rows) {
        char out[command_buffer_size];
        program_command(r.setting, "C:\\W\\A.TXT", out, sizeof out);
        EXPECT_STREQ(out, r.command) << "setting " << r.setting;
    }
}

TEST(Templates, PlaceholdersFirstOccurrenceInTableOrder) {
    placeholder_values archive_ctx{"C:\\Z#\\A.TXT", "D:\\ARC\\X.ZIP", "A.TXT", "D:", "\\ARC\\", "E:", "\\OUT\\"};
    placeholder_values dir_ctx{"C:\\DOCS\\A.TXT", " ", " ", "C:", "\\DOCS\\", "", ""};
    struct row {
        const char* line;
        const placeholder_values* v;
        const char* result;
    } rows[] = {
        {"V $F $A $M $CD$CP $ED$EP", &archive_ctx, "V C:\\Z#\\A.TXT D:\\ARC\\X.ZIP A.TXT D:\\ARC\\ E:\\OUT\\"},
        {"V $F $A $M", &dir_ctx, "V C:\\DOCS\\A.TXT    "},
        {"V $F $F", &archive_ctx, "V C:\\Z#\\A.TXT $F"},
        // A value that holds a later placeholder gets it replaced too: the
        // replacements run one after the other on the text.
        {"V $M", &dir_ctx, "V  "},
        {"V $EP$?", &archive_ctx, "V \\OUT\\$?"},
    };
    for (const auto& r : rows) {
        char cmd[command_buffer_size];
        std::snprintf(cmd, sizeof cmd, "%s", r.line);
        replace_placeholders(cmd, sizeof cmd, *r.v);
        EXPECT_STREQ(cmd, r.result) << "line " << r.line;
    }
    // 256 characters behind "$F": left as it is.
    char cmd[command_buffer_size];
    std::string tail(256, 'x');
    std::snprintf(cmd, sizeof cmd, "V $F %s", tail.c_str());
    replace_placeholders(cmd, sizeof cmd, archive_ctx);
    EXPECT_EQ(std::string(cmd).substr(0, 5), "V $F ");
}

TEST(Templates, DrivesDirectoriesAndRunMarkers) {
    struct row {
        const char* path;
        const char* drive;
        const char* dir;
    } rows[] = {{"C:\\DOCS\\*.ZIP", "C:", "\\DOCS\\"}, {"D:\\OUT", "D:", "\\"}, {"NAME.ZIP", "", ""}, {"E:", "E:", ""}};
    for (const auto& r : rows) {
        char d[4], p[81];
        path_drive(r.path, d, sizeof d);
        path_directory(r.path, p, sizeof p);
        EXPECT_STREQ(d, r.drive) << r.path;
        EXPECT_STREQ(p, r.dir) << r.path;
    }
    char cmd[command_buffer_size] = "~VIEW C:\\A.TXT|C:\\TMP\\";
    run_markers m = take_run_markers(cmd);
    EXPECT_TRUE(m.pause);
    EXPECT_STREQ(cmd, "VIEW C:\\A.TXT");
    EXPECT_STREQ(m.directory, "C:\\TMP");
    char plain[command_buffer_size] = "VIEW A|B";
    m = take_run_markers(plain);
    EXPECT_FALSE(m.pause);
    EXPECT_STREQ(plain, "VIEW A");
    EXPECT_STREQ(m.directory, "B");
}

TEST(ExternalViewers, ChosenByExtensionWithTheGenericFallback) {
    velm_env env;
    test::write_file(env.host("velm.ini"),
                     "[User-menu]\nname=x\nprogram=y\n[External Viewers]\nTXT=TXTVIEW $F\ngeneric=ANYVIEW $F\n"
                     "HTML=NEVER $F\n[Other]\nDOC=NO $F\n");
    ini_reset();
    tools_reset();
    EXPECT_STREQ(find_external_viewer("C:\\README").c_str(), "ANYVIEW $F");
    EXPECT_STREQ(find_external_viewer("C:\\NOTES.txt").c_str(), "TXTVIEW $F");
    EXPECT_STREQ(find_external_viewer("C:\\A.DOC").c_str(), "ANYVIEW $F");  // no entry in the section
    EXPECT_STREQ(find_external_viewer("C:\\PAGE.HTML").c_str(), "");         // too long an extension
    EXPECT_STREQ(find_external_viewer("C:\\NAME.").c_str(), "");
    EXPECT_STREQ(find_external_viewer("C:\\DIR.X\\README").c_str(), "ANYVIEW $F");
}

// velm started on a ZIP made by the real zip, with the host's archivers on
// U: along the DOS PATH and a stand-in editor in C:\.
struct edit_env {
    velm_env env;
    std::vector<std::vector<std::string>> screens;

    explicit edit_env(const std::string& editor_script, char save_ask = 'N') {
        fs::create_directories(env.host("src/sub"));
        test::write_file(env.host("src/sub/gamma.doc"), "original text\n");
        test::write_file(env.host("src/alpha.txt"), "alpha\n");
        EXPECT_EQ(test::run({"touch", "-d", "2024-03-05 12:34:56", "sub/gamma.doc", "alpha.txt"}, env.host("src")), 0);
        EXPECT_EQ(test::run({"zip", "-q", "-X", "../test.zip", "alpha.txt", "sub/gamma.doc"}, env.host("src")), 0);
        test::write_file(env.host("fakeed"), "#!/bin/sh\n" + editor_script);
        fs::permissions(env.host("fakeed"), fs::perms::owner_all);
        config_record rec = default_config();
        rec.velm_ver = config_version;
        test::use_host_archivers(rec);
        copy_field(rec.editor, "FAKEED#--last");
        rec.edit_save_ask = save_ask;
        env.write_config(rec);
        env.put_help_file();
        dos_map_drive('U' - 'A', test::host_tools_dir());
        dos_putenv("PATH=C:\\;U:\\");
        EXPECT_EQ(env.startup({"C:\\TEST.ZIP"}), 0) << env.out();
        EXPECT_EQ(read_catalogue("C:\\TEST.ZIP"), rd_ok);
        tools_reset();
        tools().archive_path = "C:\\TEST.ZIP";
        tools().file_spec = "C:\\TEST.ZIP";
    }

    member_record* member(const char* name) {
        for (int i = 0; i < member_count(); ++i)
            if (strcasecmp(member_at(i).name, name) == 0) return &member_at(i);
        return nullptr;
    }

    // Every key wait: keep the screen, answer with key.
    void answer_all(int key) {
        std::vector<velm_env::step> s;
        for (int i = 0; i < 6; ++i)
            s.push_back({{i == 0 ? std::vector<int>{} : std::vector<int>{key}}, [this] {
                             std::vector<std::string> rows;
                             for (int r = 0; r < 25; ++r) rows.push_back(screen_row(r));
                             screens.push_back(rows);
                         }});
        env.steps(s);
    }

    bool shown(const std::string& text) const {
        for (const auto& rows : screens)
            for (const auto& r : rows)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }

    std::string member_bytes(const std::string& name) {
        std::string out;
        test::run({"unzip", "-p", env.host("test.zip"), name}, {}, &out);
        return out;
    }
};

TEST(EditMember, ChangedMemberGoesBackUnderItsDirectory) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    // The editor appends a line and records the words it was given.
    edit_env e("printf 'edited\\n' >> \"$1\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.log\"\n",
               'Y');
    tools().current = e.member("GAMMA.DOC");
    ASSERT_NE(tools().current, nullptr);
    e.answer_all('Y');
    EXPECT_EQ(edit_member(), 1);
    EXPECT_TRUE(e.shown("File was changed Save it back?"));
    EXPECT_EQ(e.member_bytes("sub/gamma.doc"), "original text\nedited\n");
    EXPECT_EQ(e.member_bytes("alpha.txt"), "alpha\n");
    // The path and the parameter each came as one word.
    std::string args = test::read_file(e.env.host("args.log"));
    EXPECT_EQ(args, e.env.host("Z#/sub/gamma.doc") + "\n--last\n");
    // The copy is gone and the list shows the new stamp at once.
    EXPECT_FALSE(fs::exists(e.env.host("Z#/sub/gamma.doc")));
    int date = tools().current->date;  // a packed field: read it by value
    EXPECT_GT(date, (2024 - 1980) << 9 | 3 << 5 | 5);
    std::string listing;
    test::run({"unzip", "-Z1", e.env.host("test.zip")}, {}, &listing);
    EXPECT_EQ(listing, "alpha.txt\nsub/gamma.doc\n");
}

TEST(EditMember, UnchangedOrDeclinedLeavesTheArchiveAlone) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    {
        edit_env e("exit 0\n", 'Y');
        tools().current = e.member("ALPHA.TXT");
        e.answer_all('Y');
        EXPECT_EQ(edit_member(), 0);
        EXPECT_FALSE(e.shown("File was changed"));  // no question for an unchanged copy
        EXPECT_FALSE(fs::exists(e.env.host("Z#/alpha.txt")));
    }
    {
        edit_env e("printf 'x' >> \"$1\"\n", 'Y');
        tools().current = e.member("ALPHA.TXT");
        e.answer_all('N');
        EXPECT_EQ(edit_member(), 0);
        EXPECT_TRUE(e.shown("File was changed Save it back?"));
        EXPECT_EQ(e.member_bytes("alpha.txt"), "alpha\n");
    }
}

TEST(EditMember, FailedPutBackKeepsTheEditedCopy) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    // The editor changes the file, and meanwhile the archive is damaged, so
    // the archiver cannot take the member back.
    edit_env e("printf 'precious edit\\n' >> \"$1\"\nprintf 'garbage' > \"$(dirname \"$0\")/test.zip\"\n");
    tools().current = e.member("ALPHA.TXT");
    e.answer_all(key_enter);
    EXPECT_EQ(edit_member(), 0);
    EXPECT_TRUE(e.shown("Could not put the edited file back. It is saved as")) << e.env.out();
    EXPECT_TRUE(e.shown("C:\\ALPHA.TXT"));
    EXPECT_EQ(test::read_file(e.env.host("ALPHA.TXT")), "alpha\nprecious edit\n");
}

// Root writes anywhere, so as root this test runs itself again as the user
// nobody: an archive in a folder that user cannot write to takes no member
// back, and the edited copy is saved beside the user's files.
TEST(EditMember, ReadOnlyArchiveFolderForAnUnprivilegedUser) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    if (geteuid() == 0) {
        VELM_REQUIRE_PROGRAM("setpriv");
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string out;
        int rc = test::run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", self,
                            "--gtest_filter=EditMember.ReadOnlyArchiveFolderForAnUnprivilegedUser"},
                           "/tmp", &out);
        if (out.find("cannot") != std::string::npos && rc != 0 && out.find("[ RUN") == std::string::npos)
            GTEST_SKIP() << "the user nobody cannot run this test: " << out;
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        return;
    }
    edit_env e("printf 'kept edit\\n' >> \"$1\"\n");
    // The archive moves into a folder of its own that cannot be written.
    fs::create_directory(e.env.host("ro"));
    fs::rename(e.env.host("test.zip"), e.env.host("ro/test.zip"));
    fs::permissions(e.env.host("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    ASSERT_EQ(read_catalogue("C:\\RO\\TEST.ZIP"), rd_ok);
    tools().archive_path = "C:\\RO\\TEST.ZIP";
    tools().current = e.member("ALPHA.TXT");
    // A file of that name is there already: it is not overwritten.
    test::write_file(e.env.host("alpha.txt"), "the user's own file\n");
    e.answer_all(key_enter);
    EXPECT_EQ(edit_member(), 0);
    fs::permissions(e.env.host("ro"), fs::perms::owner_all);
    EXPECT_TRUE(e.shown("Could not put the edited file back. It is saved as"));
    EXPECT_EQ(test::read_file(e.env.host("alpha.txt")), "the user's own file\n");
    bool found = false;
    for (const auto& entry : fs::directory_iterator(e.env.dir().path()))
        if (entry.is_regular_file() && test::read_file(entry.path()) == "alpha\nkept edit\n") found = true;
    EXPECT_TRUE(found);
    std::string in_archive;
    test::run({"unzip", "-p", e.env.host("ro/test.zip"), "alpha.txt"}, {}, &in_archive);
    EXPECT_EQ(in_archive, "alpha\n");
}

TEST(EditMember, NoEditorConfiguredDoesNothing) {
    velm_env env;
    config().editor[0] = '\0';
    member_record m{};
    tools().current = &m;
    EXPECT_EQ(edit_member(), 0);
    EXPECT_EQ(edit_file("C:\\X.TXT"), 0);
}

TEST(UserMenu, ProgramLineRunsWithItsWordsInItsDirectory) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    edit_env e("exit 0\n");
    test::write_file(e.env.host("echoargs"),
                     "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$(dirname \"$0\")/args.log\"\n");
    fs::permissions(e.env.host("echoargs"), fs::perms::owner_all);
    fs::create_directory(e.env.host("docs"));
    startup().extract_dir.assign("C:\\DOCS\\");
    // Archive window: the member is extracted, $M is its name.
    tools().current = e.member("ALPHA.TXT");
    tools().user_program.assign("ECHOARGS $F $M $A $CD$CP $EP|C:\\DOCS\\");
    e.answer_all(key_enter);
    EXPECT_EQ(run_user_program(), 1);
    std::string log = test::read_file(e.env.host("args.log"));
    fs::path docs = fs::canonical(e.env.host("docs"));
    EXPECT_EQ(log, docs.string() + "\n[" + e.env.host("Z#/alpha.txt") + "]\n[alpha.txt]\n[" + e.env.host("test.zip") +
                       "]\n[" + e.env.host("") + "]\n[\\DOCS\\]\n")
        << log;
    EXPECT_FALSE(fs::exists(e.env.host("Z#/alpha.txt")));
    // Directory window: $A and $M are blanks, the file is used where it lies.
    tools().window_marker = 'F';
    tools().chosen_path.assign("C:\\DOCS\\A.TXT");
    test::write_file(e.env.host("docs/a.txt"), "a");
    tools().user_program.assign("ECHOARGS $F$A$M.");
    EXPECT_EQ(run_user_program(), 1);
    EXPECT_EQ(test::read_file(e.env.host("args.log")), fs::canonical(e.env.host("")).string() + "\n[" +
                                                           e.env.host("docs/a.txt") + "]\n[.]\n");
}

// With tags the handler asks; H runs the highlighted member only, T and Esc
// every tagged one, and the one chosen last stays current afterwards.
TEST(UserMenu, HighlightedOrTaggedMembers) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    edit_env e("exit 0\n");
    test::write_file(e.env.host("echoargs"), "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/args.log\"\n");
    fs::permissions(e.env.host("echoargs"), fs::perms::owner_all);
    startup_state& su = startup();
    su.user_menu[0].program.assign("ECHOARGS $M");
    su.user_menu_count = 1;
    struct row {
        int answer;
        const char* runs;
    } rows[] = {{'h', "alpha.txt\n"}, {'t', "alpha.txt\ngamma.doc\n"}, {key_esc, "alpha.txt\ngamma.doc\n"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.answer);
        fs::remove(e.env.host("args.log"));
        for (int i = 0; i < member_count(); ++i) member_at(i).tag = 1;
        tools().current = e.member("ALPHA.TXT");
        e.screens.clear();
        e.answer_all(r.answer);
        EXPECT_EQ(user_menu_handler(0), 1);
        EXPECT_TRUE(e.shown("Process against highlighted or all tagged?"));
        EXPECT_EQ(test::read_file(e.env.host("args.log")), r.runs);
        EXPECT_EQ(tools().current, e.member("ALPHA.TXT"));
    }
    // No tags: no question, one run.
    fs::remove(e.env.host("args.log"));
    for (int i = 0; i < member_count(); ++i) member_at(i).tag = 0;
    e.screens.clear();
    e.answer_all('t');
    EXPECT_EQ(user_menu_handler(0), 1);
    EXPECT_FALSE(e.shown("Process against highlighted or all tagged?"));
    EXPECT_EQ(test::read_file(e.env.host("args.log")), "alpha.txt\n");
}

TEST(UserMenu, ParameterPromptTakesTextAsItIsAndEscCancels) {
    VELM_REQUIRE_PROGRAM("zip");
    edit_env e("exit 0\n");
    test::write_file(e.env.host("echoargs"),
                     "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$(dirname \"$0\")/args.log\"\n");
    fs::permissions(e.env.host("echoargs"), fs::perms::owner_all);
    tools().window_marker = 'F';
    tools().chosen_path.assign("C:\\ECHOARGS");
    tools().user_program.assign("ECHOARGS $? X");
    test::set_shift(0x40);  // Caps Lock: the typed letters are capitals
    std::vector<int> typed = {'-', 'a', ' ', '$', 'f', key_enter};
    e.env.steps({{{}, nullptr}, {typed, nullptr}});
    EXPECT_EQ(run_user_program(), 1);
    EXPECT_EQ(test::read_file(e.env.host("args.log")), "[-A]\n[$F]\n[X]\n");
    fs::remove(e.env.host("args.log"));
    e.env.steps({{{}, nullptr}, {{key_esc}, nullptr}});
    EXPECT_EQ(run_user_program(), 0);
    EXPECT_FALSE(fs::exists(e.env.host("args.log")));
}


TEST(ViewMember, InternalViewerExternalViewerAndAMissingOne) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    edit_env e("exit 0\n");
    test::write_file(e.env.host("echoargs"),
                     "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$(dirname \"$0\")/args.log\"\n");
    fs::permissions(e.env.host("echoargs"), fs::perms::owner_all);
    fs::create_directory(e.env.host("docs"));
    test::write_file(e.env.host("velm.ini"), "[External Viewers]\nTXT=~ECHOARGS $F|C:\\DOCS\\\nDOC=NOSUCH $F\n");
    ini_reset();
    tools().current = e.member("ALPHA.TXT");
    // Enter: the internal viewer shows the extracted copy.
    e.answer_all(key_esc);
    EXPECT_EQ(view_member(key_enter), 0);
    ASSERT_FALSE(e.screens.empty());
    EXPECT_EQ(e.screens[0][1].substr(1, 5), "alpha");
    EXPECT_NE(e.screens[0][0].find("alpha.txt"), std::string::npos) << e.screens[0][0];
    EXPECT_TRUE(fs::is_empty(e.env.host("Z#")));
    // Ctrl-Enter: the viewer of the extension, run in its directory, then a pause.
    e.screens.clear();
    e.answer_all(key_enter);
    EXPECT_EQ(view_member(key_ctrl_enter), 0);
    EXPECT_EQ(test::read_file(e.env.host("args.log")),
              fs::canonical(e.env.host("docs")).string() + "\n[" + e.env.host("Z#/alpha.txt") + "]\n");
    EXPECT_EQ(e.screens.size(), 1u);  // the pause waited for its key
    EXPECT_TRUE(fs::is_empty(e.env.host("Z#")));
    // A viewer that cannot be started directly is named in a box.
    config().ev_paging_default = 'N';
    e.screens.clear();
    tools().current = e.member("GAMMA.DOC");
    e.answer_all(key_enter);
    EXPECT_EQ(view_member(key_ctrl_enter), 0);
    EXPECT_TRUE(e.shown("EXTERNAL FILE VIEWER SHOWN BELOW WAS NOT FOUND"));
    EXPECT_TRUE(e.shown("NOSUCH C:\\Z#\\sub\\gamma.doc"));  // the names as the archive stores them
}

TEST(ViewMember, MemberWithoutADosNameNeverReachesAnArchiver) {
    velm_env env;
    member_record m{};
    std::strcpy(m.name, "NOTDOS.$$$");
    tools_reset();
    tools().current = &m;
    tools().archive_path = "C:\\X.ZIP";
    std::string box;
    env.steps({{{}, [&] { for (int r = 0; r < 25; ++r) box += screen_row(r); }}, {{key_enter}, nullptr}});
    EXPECT_EQ(view_member(key_enter), 0);
    EXPECT_NE(box.find("VELM can not process this member:"), std::string::npos) << box;
    EXPECT_EQ(archiver().command.size(), 0u);
}

// The archive window hands a plain member to the viewer on Enter, and a
// file that reads as no archive at start to the viewer before it ends.
TEST(ViewMember, EnterInTheArchiveWindowAndAnUnreadableFileAtStart) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    test::write_file(env.host("alpha.txt"), "alpha\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "test.zip", "alpha.txt"}, env.dir().path()), 0);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    test::use_host_archivers(rec);
    env.write_config(rec);
    env.put_help_file();
    dos_map_drive('U' - 'A', test::host_tools_dir());
    dos_putenv("PATH=C:\\;U:\\");
    std::vector<std::string> viewer_rows, list_rows;
    env.steps({{{key_enter}, [&] { for (int r = 0; r < 25; ++r) viewer_rows.push_back(screen_row(r)); }},
                 {{key_esc}, [&] { for (int r = 0; r < 25; ++r) list_rows.push_back(screen_row(r)); }}});
    env.run({"C:\\TEST.ZIP"});
    ASSERT_EQ(viewer_rows.size(), 25u) << env.out();
    EXPECT_EQ(viewer_rows[1].substr(0, 7), "\xB3" "alpha ");
    EXPECT_NE(viewer_rows[23].find("6 bytes"), std::string::npos) << viewer_rows[23];
    ASSERT_EQ(list_rows.size(), 25u);
    EXPECT_NE(list_rows[1].find("TEST.ZIP"), std::string::npos) << list_rows[1];
}

TEST(ViewMember, FileThatIsNoArchiveAtStartIsShownBeforeTheEnd) {
    velm_env env;
    env.write_config();
    env.put_help_file();
    test::write_file(env.host("junk.zip"), "no archive here\r\n");
    std::vector<std::string> junk_rows;
    env.steps({{{}, [&] { for (int r = 0; r < 25; ++r) junk_rows.push_back(screen_row(r)); }},
                 {{key_esc}, nullptr}});
    EXPECT_EQ(env.run({"C:\\JUNK.ZIP"}), 1);
    ASSERT_EQ(junk_rows.size(), 25u);
    EXPECT_EQ(junk_rows[1].substr(0, 16), "\xB3no archive here");
}

// What extract_for_view asks of the archiver: UC2 members by their version
// with -F, and a COMPRESS member's path with the character the user typed
// for its last "_". The runs are recorded, not made.
TEST(ExtractForView, Uc2VersionAndCompressReplacementCharacter) {
    velm_env env;
    ASSERT_GT(catalogue_allocate(60, 10), 0);
    copy_field(config().uc_pgm, "UC.EXE");
    startup().work_dir.assign("C:\\Z#");
    std::vector<std::string> runs;
    reset_archiver_state();
    auto& sv = archiver().services;
    sv.run_program = [&](const char* line, int, int, const char*) {
        runs.push_back(line);
        return 0;
    };
    sv.find_on_path = [](const char* n) { return std::string("C:\\BIN\\") + n; };
    sv.resolve_program = [](const char* n) { return std::string(n); };
    sv.change_directory = [](const char*) { return 0; };
    sv.ask_replacement_char = [] { return 'T'; };
    init_archiver_table();
    tools_reset();
    tools().archive_path = "C:\\A.UC2";
    catalogue().type = 'u';
    member_record& m = member_at(0);
    std::strcpy(m.name, "README.TXT");
    m.packed_size = 3;  // UC2 keeps the member's version here
    EXPECT_EQ(extract_for_view(0), 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0].find("README.TXT;3"), std::string::npos) << runs[0];
    EXPECT_NE(runs[0].find("-F"), std::string::npos) << runs[0];
    EXPECT_STREQ(tools().extracted_path.c_str(), "C:\\Z#\\README.TXT");
    EXPECT_FALSE(archiver().uc2_version_pending);

    runs.clear();
    archiver().expander.assign("C:\\BIN\\EXPAND.EXE");
    init_archiver_table();
    tools().archive_path = "C:\\SETUP.EX_";
    catalogue().type = 'w';
    std::strcpy(m.name, "SETUP.EX_");
    EXPECT_EQ(extract_for_view(0), 0);
    ASSERT_EQ(runs.size(), 1u) << "no expander run";
    EXPECT_STREQ(tools().extracted_path.c_str(), "C:\\Z#\\SETUP.EXT") << runs[0];
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// A viewer that cannot get its buffer says so instead of doing nothing.
TEST(ViewMember, NoMemoryForTheViewerIsTold) {
    velm_env env;
    env.write_config();
    env.put_help_file();
    test::write_file(env.host("note.txt"), "a note\n");
    // Every byte of conventional memory taken.
    std::uint16_t seg = 0, largest = 0;
    mem_allocate(0xFFFF, &seg, &largest);
    ASSERT_EQ(mem_allocate(largest, &seg, &largest), 0);
    std::string box;
    env.steps({{{}, [&] { for (int r = 0; r < 4; ++r) box += screen_row(r); }}, {{key_esc}, nullptr}});
    show_with_viewer("C:\\NOTE.TXT", key_ctrl_q);
    mem_free(seg);
    EXPECT_NE(box.find("Not enough memory to view the file."), std::string::npos) << box;
}

}  // namespace
}  // namespace velm
