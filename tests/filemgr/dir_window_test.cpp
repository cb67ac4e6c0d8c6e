// The directory window on the headless PC: VELM started on a folder of real
// files (C: mapped to a throw-away folder), keys typed, video memory read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "filemgr/dir_window.h"
#include "filemgr/file_ops.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tui/keys.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

// The list rows of the main window (rows 2 to the last list row), cut to
// the window's inside.
std::vector<std::string> list_rows() {
    std::vector<std::string> r;
    // Column 0 of each row is the window's left frame, so substr(1, 37) keeps the 37 columns
    // inside it; the loop reads the 19 rows from 2 to 20.
    for (int i = 2; i <= 20; ++i) r.push_back(screen_row(i).substr(1, 37));
    return r;
}

// True when any row holds text as a substring anywhere in it, whatever else the row holds beside
// it; an empty row list gives false.
bool listed(const std::vector<std::string>& rows, const std::string& text) {
    for (const auto& r : rows)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

// Builds the archive with the host's zip from the env folder, so its one member is m.txt; -q keeps
// zip quiet and -X leaves out extra file attributes. The member file is removed afterwards so only
// the archive remains for the listing.
void make_zip(velm_env& env, const std::string& name) {
    test::write_file(env.host("m.txt"), "member text\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", name, "m.txt"}, env.dir().path()), 0);
    fs::remove(env.host("m.txt"));
}

config_record base_config() {
    config_record rec = default_config();
    rec.velm_ver = config_version;
    return rec;
}

// Start-up on "$.$" lists archives only: a whole item of wild_ext, never a
// file without an extension or one whose extension merely begins with ZIP.
TEST(DirectoryWindow, ListsArchivesOnlyForTheArchivePattern) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    make_zip(env, "alpha.zip");
    // The other files show the pattern's rule: BETA.SDN holds just "x" yet is listed, so the
    // choice goes by extension alone. GAMMA.ZI, whose extension is a prefix of ZIP, and README,
    // which has none, must stay out.
    test::write_file(env.host("beta.sdn"), "x");
    test::write_file(env.host("gamma.zi"), "x");
    test::write_file(env.host("readme"), "x");
    test::write_file(env.host("notes.txt"), "x");
    // A directory is listed although "$.$" matches no plain name, and it sorts ahead of the files.
    fs::create_directory(env.host("sub"));
    env.write_config(base_config());
    env.put_help_file();
    std::vector<std::string> list;
    std::string frame, bottom, totals, keys;
    // A step with no keys runs its callback at the first wait for input, before anything is typed,
    // so the rows are those of the start-up screen.
    env.steps({{{}, [&] {
                    list = list_rows();
                    frame = screen_row(1);
                    bottom = screen_row(21);
                    totals = screen_row(22);
                    keys = screen_row(24);
                }}});
    env.run({});
    EXPECT_TRUE(listed(list, "<SUB>")) << list[0];
    EXPECT_TRUE(listed(list, "ALPHA    ZIP"));
    EXPECT_TRUE(listed(list, "BETA     SDN"));
    EXPECT_FALSE(listed(list, "GAMMA"));
    EXPECT_FALSE(listed(list, "README"));
    EXPECT_FALSE(listed(list, "NOTES"));
    // The first character inside the frame is the tag column, blank here; a tagged entry shows
    // \xFB there, as KeysOfTheListing checks.
    EXPECT_EQ(list[0].substr(0, 6), " <SUB>");  // directories first
    EXPECT_NE(frame.find("C:\\$.$"), std::string::npos) << frame;
    EXPECT_EQ(frame[1], 'E');  // the configured sort key
    EXPECT_NE(bottom.find("[ESC=EXIT]"), std::string::npos) << bottom;
    // The entry counter pads the current position to four columns, giving "[   1 of " for the
    // first entry.
    EXPECT_NE(bottom.find("[   1 of "), std::string::npos) << bottom;
    EXPECT_EQ(totals.substr(0, 39), "[FILES TAGGED=    0 TOT-SIZE=        0]");
    EXPECT_EQ(keys.substr(0, 20), "F1=HLP F2=CD F3=VIEW");
}

// The free-space figures stay inside their boxes: with commas while they
// fit, plain digits for drives of a gigabyte and more.
TEST(DirectoryWindow, FreeSpaceFiguresFitTheirBoxes) {
    struct space_case {
        const char* what;
        std::uint64_t limit;
        bool commas;
    };
    // The figure box is 12 columns wide. 50,000,000 with commas takes 10 of them, while
    // 3,000,000,000 would need 13, so the larger case expects the 10 plain digits 3000000000.
    const space_case cases[] = {
        {"small drive", 50'000'000, true},
        {"drive of 3 GB", 3'000'000'000ull, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        velm_env env;
        env.write_config(base_config());
        env.put_help_file();
        dos_disk_space probe{};
        // dos_set_space_limit counts drives from 0, so 2 caps C: at the case's limit.
        dos_set_space_limit(2, c.limit);
        // dos_get_free_space counts drives from 1 (the diskette test in file_ops_test passes 1 for
        // A:), so 3 asks about the same C: the window will read.
        ASSERT_EQ(dos_get_free_space(3, &probe), 0);
        // When the host disk itself holds less than the limit, the figure stays small enough for
        // commas, so the digits-only case would prove nothing and is skipped.
        if (!c.commas && probe.available_clusters < 65535) GTEST_SKIP() << "the host disk has under 2 GB free";
        std::string panel, below;
        env.steps({{{}, [&] {
                        panel = screen_row(22);
                        below = screen_row(23);
                    }}});
        env.run({});
        // The cap is lifted as soon as the run ends, before any check, so the next case and later
        // tests see the host's own free space.
        dos_set_space_limit(2, 0);
        // Columns 41 to 64 hold the label and 65 to 76 the figure; column 77 must still be the
        // frame's vertical bar, which a figure one column too wide would overwrite.
        std::string figure = panel.substr(65, 12);
        EXPECT_EQ(panel.substr(41, 24), "AVAILABLE SPACE ON C:  =") << panel;
        EXPECT_EQ(panel[77], '\xB3') << panel;  // the frame is whole
        EXPECT_EQ(figure.find(',') != std::string::npos, c.commas) << figure;
        EXPECT_NE(figure[11], ' ') << figure;  // right-aligned, last digit kept
        EXPECT_EQ(below.substr(0, 6), "[FREE=") << below;
        // The [FREE=...] box on row 23 must close at column 38 whatever the figure's length.
        EXPECT_EQ(below[38], ']') << below;
    }
}

// Enter on an archive opens it in the archive window; Esc there comes back
// to the directory window where it was; Esc at the root asks, N stays.
TEST(DirectoryWindow, EnterOpensAnArchiveAndEscComesBack) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    fs::create_directory(env.host("arcs"));
    make_zip(env, "arcs/one.zip");
    make_zip(env, "arcs/two.zip");
    env.write_config(base_config());
    env.put_help_file();
    std::string archive_frame, back_frame, back_hl, question, after_no;
    env.steps({
        {{key_enter, key_down, key_down, key_enter}, [&] { archive_frame = screen_row(1); }},
        {{key_esc}, [&] {
             back_frame = screen_row(1);
             back_hl = screen_row(4).substr(1, 13);
         }},
        {{key_esc, key_esc}, [&] {
             // The first Esc leaves C:\ARCS for the root and the second asks the question. The box
             // can stand on any row, so all 25 rows are searched and the row holding it is kept.
             for (int r = 0; r < 25; ++r)
                 if (screen_row(r).find("Do you wish to exit VELM ?") != std::string::npos) question = screen_row(r);
         }},
        {{'N'}, [&] { after_no = screen_row(1); }},
    });
    EXPECT_EQ(env.run({}), 0);
    EXPECT_NE(archive_frame.find("[C:\\ARCS\\TWO.ZIP]"), std::string::npos) << archive_frame;
    EXPECT_NE(back_frame.find("C:\\ARCS\\$.$"), std::string::npos) << back_frame;
    EXPECT_EQ(back_hl, " TWO      ZIP");  // ".." then ONE, TWO: the highlight stayed
    EXPECT_FALSE(question.empty());
    EXPECT_NE(after_no.find("C:\\$.$"), std::string::npos) << after_no;
}

// With esc_exit set to 'Y', a single Esc ends the program with code 0; the steps hold no answer
// for a question.
TEST(DirectoryWindow, EscEndsAtOnceUnderEscExit) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    fs::create_directory(env.host("arcs"));
    make_zip(env, "arcs/one.zip");
    config_record rec = base_config();
    rec.esc_exit = 'Y';
    env.write_config(rec);
    env.put_help_file();
    bool shown = false;
    // The first step only proves the window opened on C:\ARCS from the argument; the second types
    // Esc and needs no look.
    env.steps({{{}, [&] { shown = screen_row(1).find("ARCS") != std::string::npos; }}, {{key_esc}, nullptr}});
    EXPECT_EQ(env.run({"C:\\ARCS"}), 0);
    EXPECT_TRUE(shown);
}

// The keys of the listing, each from a fresh start on the same folder: a
// row after the keys. The list is "..", <DOS>, DATA.TXT, DUMP.TXT, Z.ZIP
// on rows 2 to 6.
TEST(DirectoryWindow, KeysOfTheListing) {
    struct key_case {
        const char* what;
        std::vector<int> keys;
        int row;              // screen row to look at
        std::string expect;   // text of the row from column 1
    };
    // The leading -1 is no key: it marks a case whose keys are typed with Shift held. DATA is 10
    // bytes and DUMP 500, so a descending size sort puts DUMP on row 4, the first file row after
    // ".." and <DOS>. Two Rights scroll the line by two columns, so " DATA" shows as "ATA".
    const std::vector<key_case> cases = {
        {"lower-case d skips the directory DOS", {'d'}, 2, " DATA     TXT"},
        {"shifted D finds the directory", {-1, 'D'}, 2, " <DOS>"},
        {"d again finds the next file", {'d', 'd'}, 2, " DUMP     TXT"},
        {"space tags and moves down", {key_down, key_down, ' '}, 4, "\xFB" "DATA     TXT"},
        {"tag all, untag all", {key_ctrl_t, key_ctrl_u}, 4, " DATA     TXT"},
        {"sort by size descending", {key_f9, 'S', key_alt_f9, 'D'}, 4, " DUMP     TXT"},
        {"right scrolls the line", {key_right, key_right}, 4, "ATA     TXT"},
        {"F6 shows archives only", {key_f6}, 4, " Z        ZIP"},
        {"enter goes into a directory", {key_down, key_enter}, 2, " <..>"},
        {"and .. comes back", {key_down, key_enter, key_enter}, 3, " <DOS>"},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.what);
        velm_env env;
        fs::create_directories(env.host("t/dos"));
        test::write_file(env.host("t/data.txt"), std::string(10, 'd'));
        test::write_file(env.host("t/dump.txt"), std::string(500, 'd'));
        test::write_file(env.host("t/z.zip"), std::string(100, 'z'));
        config_record rec = base_config();
        // Sort key N orders by name, which gives the row order the case table counts on.
        rec.sort_yn[0] = 'N';
        env.write_config(rec);
        env.put_help_file();
        std::string got;
        // Each case reads its row from column 1, for exactly as many characters as it expects.
        auto look = [&] { got = screen_row(c.row).substr(1, c.expect.size()); };
        // The first step sets the shift state before any key. The second types the rest, reads the
        // row and clears the state, so the next case starts unshifted.
        if (c.keys[0] == -1)  // the rest typed with Shift held
            env.steps({{{}, [] { test::set_shift(0x02); }},
                       {std::vector<int>(c.keys.begin() + 1, c.keys.end()), [&] {
                            look();
                            test::set_shift(0);
                        }}});
        else
            env.steps({{c.keys, look}});
        // Each case starts fresh on a newly built folder, so no key of one case carries into
        // another.
        env.run({"C:\\T\\*.*"});
        EXPECT_EQ(got, c.expect);
    }
}

// With 5 entries of room the table holds 4, and the entry after the last
// one has an empty name.
TEST(DirectoryWindow, ReadDirectoryFillsCapacityMinusOne) {
    // Eight files against a table of 5: four entries are filled and the fifth slot holds the empty
    // name that ends the list.
    test::temp_dir dir;
    for (int i = 0; i < 8; ++i) test::write_file(dir / ("f" + std::to_string(i) + ".txt"), "x");
    dos_reset();
    // Drive 3 is D:, mapped to the temporary folder; config_reset gives read_directory the default
    // settings.
    dos_map_drive(3, dir.path().string());
    config_reset();
    std::vector<dir_entry> table(5);
    ASSERT_EQ(read_directory(table.data(), 5, "D:\\*.*", dw_manager), 0);
    int n = 0;
    while (n < 5 && table[n].name[0]) ++n;
    EXPECT_EQ(n, 4);
    // What did not fit is counted: the listing has all eight.
    int held = 0;
    // The optional count reports every matching entry, even those that found no slot: 8 here, and
    // 1 for F1.*.
    ASSERT_EQ(read_directory(table.data(), 5, "D:\\*.*", dw_manager, &held), 0);
    EXPECT_EQ(held, 8);
    ASSERT_EQ(read_directory(table.data(), 5, "D:\\F1.*", dw_manager, &held), 0);
    EXPECT_EQ(held, 1);
    // A directory that does not exist makes read_directory return 1.
    EXPECT_EQ(read_directory(table.data(), 5, "D:\\NONE\\*.*", dw_manager), 1);
    dos_reset();
}

// A folder with more files than the window's table holds says how many it
// shows, once, over the drawn window.
TEST(DirectoryWindow, TellsWhenItShowsFewerFilesThanTheFolderHolds) {
    velm_env env;
    for (int i = 0; i < 30; ++i) test::write_file(env.host("file" + std::to_string(i) + ".txt"), "x");
    config_record rec = base_config();
    // file1_s is the table's size. Since one slot is kept for the end mark, 12 makes room for 11
    // entries, the number the box states.
    rec.file1_s = 12;
    env.write_config(rec);
    env.put_help_file();
    std::vector<std::string> box, after;
    int on_disk = 0;
    // The first step reads rows 0 to 3 while the box is up. It also counts what the folder holds,
    // leaving out .velm-label, as the total the box should give.
    env.steps({{{}, [&] {
                    for (int r = 0; r < 4; ++r) box.push_back(screen_row(r));
                    // The 30 files, velm.cfg, VELM.HLP and what start-up made there.
                    for (const auto& e : fs::directory_iterator(env.dir().path())) on_disk += e.path().filename() != ".velm-label";
                }},
               {{' '}, [&] { after = list_rows(); }}});
    env.run({"*.*"});
    ASSERT_EQ(box.size(), 4u);
    EXPECT_NE(box[1].find("Directory area full."), std::string::npos) << box[1];
    EXPECT_GE(on_disk, 32);
    // Room for 11 of them.
    EXPECT_NE(box[2].find("Showing 11 of " + std::to_string(on_disk) + " entries: raise the files per directory."),
              std::string::npos)
        << box[2];
    // The second step pressed space, which dismisses the box; the rows read after it must show the
    // list again.
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(listed(after, "FILE"));  // the box went away and the list is there
}

TEST(DirectoryWindow, SortKeysPutDirectoriesFirst) {
    test::temp_dir dir;
    fs::create_directories(dir / "s" / "aaa");
    fs::create_directory(dir / "s" / "zzz");
    test::write_file(dir / "s" / "b.txt", std::string(30, 'x'));
    test::write_file(dir / "s" / "c.doc", std::string(10, 'x'));
    test::write_file(dir / "s" / "a.zip", std::string(20, 'x'));
    // The dates give the order C.DOC 2020, A.ZIP 2021, B.TXT 2022. The sizes give C.DOC 10, A.ZIP
    // 20, B.TXT 30 bytes, so date and size sort alike here.
    ASSERT_EQ(test::run({"touch", "-d", "2020-01-01", (dir / "s" / "c.doc").string()}), 0);
    ASSERT_EQ(test::run({"touch", "-d", "2021-01-01", (dir / "s" / "a.zip").string()}), 0);
    ASSERT_EQ(test::run({"touch", "-d", "2022-01-01", (dir / "s" / "b.txt").string()}), 0);
    dos_reset();
    dos_map_drive(3, dir.path().string());
    struct sort_case {
        char key, order;
        std::vector<std::string> names;
    };
    // Directories come before files in every case. Only a descending name sort reverses them too,
    // giving ZZZ, AAA, "..". For the other keys the directories stay in ascending name order and
    // only the files follow the key; an ascending extension sort, for example, gives DOC, TXT,
    // ZIP.
    const std::vector<sort_case> cases = {
        {'N', 'A', {"..", "AAA", "ZZZ", "A.ZIP", "B.TXT", "C.DOC"}},
        {'N', 'D', {"ZZZ", "AAA", "..", "C.DOC", "B.TXT", "A.ZIP"}},
        {'E', 'A', {"..", "AAA", "ZZZ", "C.DOC", "B.TXT", "A.ZIP"}},
        {'D', 'A', {"..", "AAA", "ZZZ", "C.DOC", "A.ZIP", "B.TXT"}},
        {'D', 'D', {"..", "AAA", "ZZZ", "B.TXT", "A.ZIP", "C.DOC"}},
        {'S', 'A', {"..", "AAA", "ZZZ", "C.DOC", "A.ZIP", "B.TXT"}},
        {'S', 'D', {"..", "AAA", "ZZZ", "B.TXT", "A.ZIP", "C.DOC"}},
    };
    for (const sort_case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + c.order);
        config_reset();
        config_record& cfg = config();
        cfg.sort_yn[0] = c.key;
        // All four per-key orders are set, so c.order applies whichever key is chosen.
        cfg.def_sort_n = cfg.def_sort_e = cfg.def_sort_d = cfg.def_sort_s = c.order;
        std::vector<dir_entry> table(20);
        ASSERT_EQ(read_directory(table.data(), 20, "D:\\S\\*.*", dw_manager), 0);
        std::vector<std::string> got;
        // Names are taken up to the first empty one, the end mark.
        for (int i = 0; i < 20 && table[i].name[0]; ++i) got.push_back(table[i].name);
        EXPECT_EQ(got, c.names);
    }
    // The tag sort: tagged first, then larger first.
    std::vector<dir_entry> table(20);
    // An ascending name sort leaves "..", AAA, ZZZ, A.ZIP, B.TXT, C.DOC in slots 0 to 5, so slot 5
    // is C.DOC.
    config().sort_yn[0] = 'N';
    config().def_sort_n = 'A';
    ASSERT_EQ(read_directory(table.data(), 20, "D:\\S\\*.*", dw_manager), 0);
    table[5].status = entry_tagged;  // C.DOC
    config().sort_yn[0] = 'T';
    // Under key T the files in slots 3 to 5 become the tagged C.DOC first, then B.TXT (30 bytes)
    // ahead of A.ZIP (20).
    sort_entries(table.data(), 6);
    EXPECT_STREQ(table[3].name, "C.DOC");
    EXPECT_STREQ(table[4].name, "B.TXT");
    EXPECT_STREQ(table[5].name, "A.ZIP");
    dos_reset();
}

TEST(Descriptions, LookUpStartsALineAndFlattenJoinsLines) {
    // A name matches only at the start of a line, in any case, so XFOO.TXT does not answer for
    // FOO.TXT, and the blanks after the name are skipped. BAR.ZIP has no text before the \x1a, so
    // it yields null just like a name that is absent.
    std::string buf = "\nXFOO.TXT wrong\nFOO.TXT  the right one\r\nBAR.ZIP\x1a";
    const char* d = find_description("foo.txt", buf.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d, "the right one");
    EXPECT_EQ(find_description("BAR.ZIP", buf.c_str()), nullptr);
    EXPECT_EQ(find_description("OOPS.TXT", buf.c_str()), nullptr);

    test::temp_dir dir;
    // Runs of blanks shrink to one and each line end becomes a blank, so the two lines flatten to
    // "A fine tool for everyone ", with the trailing blank kept; nothing from the \x1a on is
    // written.
    test::write_file(dir / "file_id.diz", "A  fine   tool  \r\nfor   everyone  \r\n\x1a");
    dos_reset();
    dos_map_drive(3, dir.path().string());
    EXPECT_EQ(flatten_description("D:\\FILE_ID.DIZ", "D:\\XYZ.DIZ", 100), 0);
    EXPECT_EQ(test::read_file(dir / "XYZ.DIZ"), "A fine tool for everyone ");
    // The last argument caps the length: 6 cuts the line to "A fine". The result file is named in
    // capitals on the host, XYZ.DIZ.
    EXPECT_EQ(flatten_description("D:\\FILE_ID.DIZ", "D:\\XYZ.DIZ", 6), 0);
    EXPECT_EQ(test::read_file(dir / "XYZ.DIZ"), "A fine");
    // A missing source file makes flatten_description return 1.
    EXPECT_EQ(flatten_description("D:\\NONE.DIZ", "D:\\XYZ.DIZ", 6), 1);
    dos_reset();
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Commands of the window on a folder "..", <DOS>, DATA.TXT, DUMP.TXT, Z.ZIP
// (rows 2 to 6): what the screen shows and what the disk holds afterwards.
TEST(DirectoryWindow, CommandsOnFiles) {
    struct command_case {
        const char* what;
        std::vector<int> keys;
        std::string shown;               // text somewhere on the screen after the keys
        std::vector<std::string> exist;  // host paths under C: afterwards
        std::vector<std::string> gone;
    };
    // Builds a key list from the given keys, then each character of text as an unsigned key code,
    // then the keys that follow.
    auto typed = [](std::vector<int> keys, const std::string& text, std::vector<int> after) {
        for (char c : text) keys.push_back(static_cast<unsigned char>(c));
        keys.insert(keys.end(), after.begin(), after.end());
        return keys;
    };
    // Home then Ctrl-End clear the prompt's preset before the path is typed. Space tags and moves
    // down, so two spaces from DATA.TXT tag DATA and DUMP; the totals still count 2 after the
    // copy, and DATA.TXT stays.
    const std::vector<command_case> cases = {
        {"the menu bar", {'/'}, "Cnvt", {}, {}},
        {"disk information", {key_ctrl_f}, "DISK-INFO", {}, {}},
        {"delete a file", {key_down, key_down, key_f4, 'Y'}, "<--DELETED-->", {}, {"t/data.txt"}},
        {"make a directory", typed({key_ctrl_f4}, "C:\\T\\NEW\\SUB", {key_enter}), "<NEW>", {"t/NEW/SUB"}, {}},
        {"remove a tree", {key_down, key_ctrl_f5, 'Y'}, "<DOS>", {}, {"t/dos"}},
        {"copy the tagged files", typed({key_down, key_down, ' ', ' ', key_shift_f2, key_home, key_ctrl_end},
                                        "C:\\T\\DOS", {key_enter}),
         "[FILES TAGGED=    2", {"t/dos/data.txt", "t/dos/dump.txt", "t/data.txt"}, {}},
        {"move the highlighted file", typed({key_down, key_down, key_ctrl_f3, key_home, key_ctrl_end}, "C:\\T\\DOS",
                                            {key_enter, ' '}),
         "<--MOVED-->", {"t/dos/data.txt"}, {"t/data.txt"}},
        {"Tab opens the second window", typed({key_tab, key_home, key_ctrl_end}, "C:\\T\\DOS", {key_enter}),
         "INNER    TXT", {}, {}},
        // F2 is the archive window's prompt: a directory takes the default
        // name and extension, F10 the first specification.
        {"F2 lists another directory", typed({key_f2, key_home, key_ctrl_end}, "C:\\T\\DOS", {key_enter}),
         "C:\\T\\DOS\\$.$", {}, {}},
        {"F2 shows the prompt's keys", {key_f2}, "PRESS F10 for original, F9 for list, ESC to cancel", {}, {}},
        {"F10 in F2 goes back to the first specification", {key_down, key_enter, key_f2, key_f10}, "C:\\T\\*.*",
         {}, {}},
    };
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.what);
        velm_env env;
        fs::create_directories(env.host("t/dos"));
        test::write_file(env.host("t/dos/inner.txt"), "inner");
        test::write_file(env.host("t/data.txt"), std::string(10, 'd'));
        test::write_file(env.host("t/dump.txt"), std::string(500, 'd'));
        test::write_file(env.host("t/z.zip"), std::string(100, 'z'));
        config_record rec = base_config();
        rec.sort_yn[0] = 'N';
        env.write_config(rec);
        env.put_help_file();
        bool shown = false;
        // The text may appear on any row. When it is missing, the whole screen is logged line by
        // line to show what stood there instead.
        env.steps({{c.keys, [&] {
                        for (int r = 0; r < 25; ++r)
                            if (screen_row(r).find(c.shown) != std::string::npos) shown = true;
                        if (!shown)
                            for (int r = 0; r < 25; ++r) ADD_FAILURE() << screen_row(r);
                    }},
                   {{key_esc}, nullptr}});
        // Each case ends with an Esc after its look, and the file checks below run on the host
        // folder once the program has ended.
        env.run({"C:\\T\\*.*"});
        EXPECT_TRUE(shown) << c.shown;
        for (const auto& p : c.exist) EXPECT_TRUE(fs::exists(env.host(p))) << p;
        for (const auto& p : c.gone) EXPECT_FALSE(fs::exists(env.host(p))) << p;
    }
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Under 4DOS, Alt-D shows the descriptions of descript.ion: the panel holds
// the highlighted file's one.
TEST(DirectoryWindow, DescriptionsUnder4Dos) {
    velm_env env;
    fs::create_directories(env.host("t"));
    test::write_file(env.host("t/data.txt"), "d");
    test::write_file(env.host("t/other.txt"), "o");
    test::write_file(env.host("t/descript.ion"), "OTHER.TXT something else\r\nDATA.TXT  the data file\r\n");
    env.write_config(base_config());
    env.put_help_file();
    // Setting the machine's shell to 4DOS is what makes detect_4dos report true; "/4" is passed on
    // the command line as well.
    machine().cfg.shell = dos_shell::four_dos;
    EXPECT_TRUE(detect_4dos());
    bool panel = false, desc = false;
    env.steps({{{key_down, key_down, key_alt_d}, [&] {
                    for (int r = 0; r < 25; ++r) {
                        if (screen_row(r).find("4DOS Description") != std::string::npos) panel = true;
                        if (screen_row(r).find("the data file") != std::string::npos) desc = true;
                    }
                }}});
    env.run({"/4", "C:\\T\\*.*"});
    EXPECT_TRUE(panel);
    EXPECT_TRUE(desc);
    // The shell is reset and checked so that later tests start without 4DOS.
    machine().cfg.shell = dos_shell::none;
    EXPECT_FALSE(detect_4dos());
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Ctrl-S strips the comment of a ZIP file in place; a file that is no
// archive says so.
TEST(DirectoryWindow, StripsZipComments) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    fs::create_directories(env.host("t"));
    test::write_file(env.host("t/m.txt"), "member\n");
    test::write_file(env.host("t/note"), "a comment to strip\n");
    // zip -z reads the archive comment from standard input, hence the shell redirect from note.
    ASSERT_EQ(test::run({"sh", "-c", "zip -q -X -z c.zip m.txt < note"}, env.host("t")), 0);
    fs::remove(env.host("t/m.txt"));
    // Removing the helper files leaves "..", C.ZIP and PLAIN.TXT, in name order.
    fs::remove(env.host("t/note"));
    test::write_file(env.host("t/plain.txt"), "no archive");
    config_record rec = base_config();
    rec.sort_yn[0] = 'N';
    env.write_config(rec);
    env.put_help_file();
    bool removed = false, refused = false;
    // "..", C.ZIP, PLAIN.TXT
    env.steps({{{key_down, key_ctrl_s}, [&] {
                    // Space dismisses each message before the next keys, and the second Ctrl-S
                    // lands on PLAIN.TXT, which is refused.
                    for (int r = 0; r < 25; ++r)
                        if (screen_row(r).find("Comments have been removed from:") != std::string::npos) removed = true;
                }},
               {{' ', key_down, key_ctrl_s}, [&] {
                    for (int r = 0; r < 25; ++r)
                        if (screen_row(r).find("is not a ZIP/ARJ file") != std::string::npos) refused = true;
                }},
               {{' '}, nullptr}});
    env.run({"C:\\T\\*.*"});
    EXPECT_TRUE(removed);
    EXPECT_TRUE(refused);
    std::string out;
    // unzip -z prints the archive's comment. Exit code 0 shows the stripped archive still reads,
    // and the comment's text must be gone.
    EXPECT_EQ(test::run({"unzip", "-z", env.host("t/c.zip")}, {}, &out), 0);
    EXPECT_EQ(out.find("a comment to strip"), std::string::npos) << out;
}

}  // namespace
}  // namespace velm
