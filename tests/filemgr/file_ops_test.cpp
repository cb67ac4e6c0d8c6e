// The file operations over real files in throw-away folders mapped as C:
// and D:, with the keys a user types and the screen read back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/host_archivers.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "filemgr/dir_window.h"
#include "filemgr/file_ops.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "tui/keys.h"
#include "tui/ui_state.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

void type_text(const std::string& s) {
    for (char c : s) test::press_key(static_cast<unsigned char>(c));
}

// The destination typed into the prompt over its preset, then Enter.
void type_destination(const std::string& dest) {
    test::press_key(key_home);
    test::press_key(key_ctrl_end);
    type_text(dest);
    test::press_key(key_enter);
}

bool screen_shows(const std::string& text) {
    for (int r = 0; r < 25; ++r)
        if (screen_row(r).find(text) != std::string::npos) return true;
    return false;
}

// A second throw-away folder as D:.
struct two_drives {
    velm_env env;
    test::temp_dir d;
    two_drives() {
        dos_map_drive(3, d.path().string());
        fs::create_directories(env.host("a"));
        fs::create_directories(env.host("b"));
        test::write_file(env.host("a/x.txt"), "source text\n");
        test::run({"touch", "-d", "2001-02-03 04:05:06", env.host("a/x.txt")});
    }
    ~two_drives() { dos_map_drive(3, ""); }
};

// The operation letters: source, letter, what is typed, an existing target,
// and the files afterwards.
TEST(CopyEngine, OperationLetters) {
    struct op_case {
        const char* what;
        char op;
        std::string typed;            // destination typed ("" none)
        std::vector<int> more_keys;   // keys after the destination (answers)
        char ask_overwrite;
        std::string existing;         // host path of an existing target, "" none
        int result;
        std::map<std::string, std::string> files;  // host path (C: folder "c/", D: "d/") -> content
        std::vector<std::string> absent;
    };
    const std::string src = "source text\n";
    const std::vector<op_case> cases = {
        {"copy into a directory", 'C', "C:\\B", {' '}, 'Y', "", 0, {{"c/a/x.txt", src}, {"c/b/x.txt", src}}, {}},
        {"copy under a new name", 'C', "C:\\B\\Y.TXT", {' '}, 'Y', "", 0, {{"c/b/Y.TXT", src}}, {"c/b/x.txt"}},
        {"copy keeping the name by *.*", 'C', "C:\\B\\*.*", {' '}, 'Y', "", 0, {{"c/b/x.txt", src}}, {}},
        {"copy to D: only: its current directory", 'C', "D:", {' '}, 'Y', "", 0, {{"d/x.txt", src}}, {}},
        {"copy over a file without a question", 'C', "C:\\B", {' '}, 'N', "c/b/x.txt", 0, {{"c/b/x.txt", src}}, {}},
        {"copy over a file answered N", 'C', "C:\\B", {'N'}, 'Y', "c/b/x.txt", 1, {{"c/b/x.txt", "old"}}, {}},
        {"copy over a file answered Y", 'C', "C:\\B", {'Y', ' '}, 'Y', "c/b/x.txt", 0, {{"c/b/x.txt", src}}, {}},
        {"move still asks with ask_overwrite N", 'D', "C:\\B", {'N'}, 'N', "c/b/x.txt", 1,
         {{"c/b/x.txt", "old"}, {"c/a/x.txt", src}}, {}},
        {"move inside a drive", 'D', "C:\\B", {' '}, 'Y', "", 0, {{"c/b/x.txt", src}}, {"c/a/x.txt"}},
        {"move across drives", 'D', "D:\\", {' '}, 'Y', "", 0, {{"d/x.txt", src}}, {"c/a/x.txt"}},
        {"rename", 'R', "C:\\A\\Z.TXT", {' '}, 'Y', "", 0, {{"c/a/Z.TXT", src}}, {"c/a/x.txt"}},
        {"rename across drives copies and deletes", 'R', "D:\\Z.TXT", {' '}, 'Y', "", 0, {{"d/Z.TXT", src}},
         {"c/a/x.txt"}},
        // C:'s current directory is its root: a bare new name stays beside the source.
        {"rename to a bare name", 'R', "Z.TXT", {' '}, 'Y', "", 0, {{"c/a/z.txt", src}}, {"c/a/x.txt", "c/z.txt"}},
        {"Esc cancels", 'C', "", {key_esc}, 'Y', "", 1, {{"c/a/x.txt", src}}, {"c/b/x.txt"}},
        {"ask only remembers", 'O', "C:\\B", {}, 'Y', "", 0, {{"c/a/x.txt", src}}, {"c/b/x.txt"}},
    };
    for (const op_case& c : cases) {
        SCOPED_TRACE(c.what);
        two_drives t;
        config().ask_overwrite = c.ask_overwrite;
        auto host = [&](const std::string& p) {
            return p.rfind("c/", 0) == 0 ? t.env.host(p.substr(2)) : (t.d / p.substr(2)).string();
        };
        if (!c.existing.empty()) test::write_file(host(c.existing), "old");
        ::chmod(t.env.host("a/x.txt").c_str(), 0644);
        const mode_t old_mask = ::umask(022);
        const auto stamp = fs::last_write_time(t.env.host("a/x.txt"));
        if (!c.typed.empty()) type_destination(c.typed);
        for (int k : c.more_keys) test::press_key(k);
        EXPECT_EQ(copy_move_file("C:\\A\\X.TXT", c.op, nullptr, 0), c.result);
        ::umask(old_mask);
        for (const auto& [path, content] : c.files) {
            EXPECT_TRUE(fs::exists(host(path))) << path;
            if (fs::exists(host(path))) {
                EXPECT_EQ(test::read_file(host(path)), content) << path;
            }
        }
        for (const auto& path : c.absent) EXPECT_FALSE(fs::exists(host(path))) << path;
        // A copy keeps the source's date and time and its mode (as cp
        // gives it: never the private mode of the temporary file); nothing
        // is left under a temporary name.
        for (const auto& [path, content] : c.files) {
            if (content == src && fs::exists(host(path))) {
                EXPECT_EQ(fs::last_write_time(host(path)), stamp) << path;
                struct stat st {};
                ASSERT_EQ(::stat(host(path).c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0644u) << path;
            }
        }
        auto text_file = [](const fs::path& p) { return p.extension() == ".txt" || p.extension() == ".TXT"; };
        for (const auto& e : fs::directory_iterator(t.env.host("b"))) EXPECT_TRUE(text_file(e.path())) << e.path();
        for (const auto& e : fs::directory_iterator(t.d.path())) EXPECT_TRUE(text_file(e.path())) << e.path();
    }
}

// A copy or move that cannot finish leaves the source whole and nothing
// under the final name (nor a stray temporary file).
TEST(CopyEngine, FailuresLoseNothing) {
    struct fail_case {
        const char* what;
        char op;
        void (*setup)(two_drives&);
        std::vector<int> answers;  // typed after the destination
        std::string message;
    };
    const std::vector<fail_case> cases = {
        {"a full disk", 'C', [](two_drives&) { dos_set_space_limit(3, 5); }, {}, "No room to copy D:\\X.TXT"},
        {"a move onto a full disk", 'D', [](two_drives&) { dos_set_space_limit(3, 5); }, {}, "No room to copy"},
        {"Ctrl-C in the middle", 'D', [](two_drives&) { ui().input.break_flag = 1; }, {}, "Copy cancelled:"},
        {"a read-only target", 'C',
         [](two_drives& t) {
             test::write_file(t.d / "x.txt", "old");
             chmod((t.d / "x.txt").c_str(), 0444);
         },
         {'Y'},
         "D:\\X.TXT"},
    };
    for (const fail_case& c : cases) {
        SCOPED_TRACE(c.what);
        two_drives t;
        c.setup(t);
        type_destination("D:\\");
        for (int k : c.answers) test::press_key(k);
        bool shown = false;
        test::on_first_wait([&] { shown = screen_shows(c.message); }, {' '});
        EXPECT_EQ(copy_move_file("C:\\A\\X.TXT", c.op, nullptr, 0), 1);
        EXPECT_TRUE(shown) << c.message;
        EXPECT_EQ(test::read_file(t.env.host("a/x.txt")), "source text\n");
        int stray = 0;
        for (const auto& e : fs::directory_iterator(t.d.path()))
            if (e.path().filename() != "x.txt") ++stray;
        EXPECT_EQ(stray, 0);
        if (fs::exists(t.d / "x.txt")) {
            EXPECT_EQ(test::read_file(t.d / "x.txt"), "old");
        }
        ui().input.break_flag = 0;
        dos_set_space_limit(3, 0);
    }
}

// What the second wait of a copy shows, and the key that answers it.
struct second_wait {
    std::string expect;
    int answer = ' ';
    bool shown = false;
};
second_wait g_second;

void look_at_second_wait() {
    ui().input.time_slice = nullptr;
    g_second.shown = screen_shows(g_second.expect);
    test::press_key(g_second.answer);
}

// The source changes while the destination prompt waits (after the engine
// has taken its size), or the target name is taken and the user answers N:
// the source keeps every byte it still has, and the destination drive holds
// neither a half-written file under the final name nor a temporary one.
TEST(CopyEngine, ChangedSourceOrRefusedCollisionLosesNothing) {
    // Several copy blocks, so a shrunk source runs dry in the middle.
    std::string big(5u << 19, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string shrunk = big.substr(0, 3u << 19);
    struct change_case {
        const char* what;
        char op;
        void (*change)(const fs::path& source);
        bool collision;
        std::string second_look;  // what the error box or the question shows
        int answer;
        bool source_left;
        std::string source_after;
    };
    const std::vector<change_case> cases = {
        {"a source that vanishes from a copy", 'C', [](const fs::path& p) { fs::remove(p); }, false,
         "File not found", ' ', false, ""},
        {"a source that vanishes from a move", 'D', [](const fs::path& p) { fs::remove(p); }, false,
         "File not found", ' ', false, ""},
        {"a source that shrinks under a copy", 'C', [](const fs::path& p) { fs::resize_file(p, 3u << 19); }, false,
         "INSUFFICIENT DISK SPACE", ' ', true, shrunk},
        {"a source that shrinks under a move", 'D', [](const fs::path& p) { fs::resize_file(p, 3u << 19); }, false,
         "INSUFFICIENT DISK SPACE", ' ', true, shrunk},
        {"a copy onto a name answered N", 'C', nullptr, true, "OUTPUT FILE EXISTS", 'N', true, big},
        {"a move onto a name answered N", 'D', nullptr, true, "OUTPUT FILE EXISTS", 'N', true, big},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.what);
        two_drives t;
        config().ask_overwrite = 'Y';
        const fs::path source = t.env.host("a/x.txt");
        test::write_file(source, big);
        if (c.collision) test::write_file(t.d / "x.txt", "old");
        g_second = {c.second_look, c.answer, false};
        std::vector<int> dest{key_home, key_ctrl_end};
        for (char ch : std::string("D:\\")) dest.push_back(static_cast<unsigned char>(ch));
        dest.push_back(key_enter);
        // At the destination prompt: change the source, then look at the next wait.
        static void (*change)(const fs::path&);
        static const fs::path* changed;
        change = c.change;
        changed = &source;
        test::on_first_wait(
            [] {
                if (change) change(*changed);
                ui().input.time_slice = look_at_second_wait;
            },
            dest);
        EXPECT_EQ(copy_move_file("C:\\A\\X.TXT", c.op, nullptr, 0), 1);
        ui().input.time_slice = nullptr;
        EXPECT_TRUE(g_second.shown) << c.second_look;
        EXPECT_EQ(fs::exists(source), c.source_left);
        if (c.source_left) {
            EXPECT_TRUE(test::read_file(source) == c.source_after) << "source bytes changed";
        }
        for (const auto& e : fs::directory_iterator(t.d.path())) {
            EXPECT_TRUE(c.collision && e.path().filename() == "x.txt") << e.path();
            if (e.path().filename() == "x.txt") {
                EXPECT_TRUE(test::read_file(e.path()) == "old") << "the existing target changed";
            }
        }
    }
}

// Copy and move onto a diskette image in A:: the file arrives byte for byte
// with its date (as mtools reads it), the disk stays clean, and a diskette
// too full for the file gets the message with nothing left behind on it.
TEST(CopyEngine, ToDisketteInA) {
    for (const char* p : {"mformat", "mcopy", "mdir", "fsck.fat"})
        if (!test::have_program(p)) GTEST_SKIP() << "host program " << p << " not installed";
    velm_env env;
    test::temp_dir disks;
    const std::string image = (disks / "a.img").string();
    ASSERT_EQ(test::run({"mformat", "-C", "-f", "360", "-i", image, "::"}), 0);
    dos_map_floppy(0, image);
    fs::create_directories(env.host("a"));
    const std::string text = "source text\n";
    test::write_file(env.host("a/x.txt"), text);
    test::run({"touch", "-d", "2001-02-03 04:05:06", env.host("a/x.txt")});
    auto on_disk = [&](const std::string& name) {
        fs::path out = disks / "out";
        fs::remove(out);
        if (test::run({"mcopy", "-n", "-i", image, "::/" + name, out.string()}) != 0) return std::string("<none>");
        return test::read_file(out);
    };
    auto fsck_clean = [&] { return test::run({"fsck.fat", "-n", image}) == 0; };

    type_destination("A:\\");
    EXPECT_EQ(copy_move_file("C:\\A\\X.TXT", 'C', nullptr, 0), 0);
    EXPECT_EQ(on_disk("X.TXT"), text);
    std::string dir;
    test::run({"mdir", "-i", image, "::/X.TXT"}, {}, &dir);
    EXPECT_NE(dir.find("2001-02-03   4:05"), std::string::npos) << dir;
    EXPECT_TRUE(fsck_clean());

    type_destination("A:\\MOVED.TXT");
    EXPECT_EQ(copy_move_file("C:\\A\\X.TXT", 'D', nullptr, 0), 0);
    EXPECT_EQ(on_disk("MOVED.TXT"), text);
    EXPECT_FALSE(fs::exists(env.host("a/x.txt")));
    EXPECT_TRUE(fsck_clean());

    // Fill the diskette, then copy a file bigger than what is left.
    dos_disk_space sp{};
    ASSERT_EQ(dos_get_free_space(1, &sp), 0);
    std::uint32_t left = std::uint32_t{sp.available_clusters} * sp.sectors_per_cluster * sp.bytes_per_sector;
    test::write_file(disks / "fill", std::string(left - 2048, 'f'));
    ASSERT_EQ(test::run({"mcopy", "-i", image, (disks / "fill").string(), "::/FILL.BIN"}), 0);
    test::write_file(env.host("a/big.txt"), std::string(10000, 'b'));
    type_destination("A:\\");
    bool shown = false;
    test::on_first_wait([&] { shown = screen_shows("No room to copy A:\\BIG.TXT"); }, {' '});
    EXPECT_EQ(copy_move_file("C:\\A\\BIG.TXT", 'C', nullptr, 0), 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(on_disk("BIG.TXT"), "<none>");
    EXPECT_TRUE(fsck_clean());
    dos_map_floppy(0, "");
}

// Long host names show under their 8.3 aliases; a copy or move keeps the
// long name, never the alias, as the new host name.
TEST(CopyEngine, LongNamesAreKept) {
    two_drives t;
    test::write_file(t.env.host("a/Long File Name.txt"), "long\n");
    dos_find_data dta{};
    dos_set_dta(&dta);
    ASSERT_EQ(dos_find_first("C:\\A\\LONG*.*", 0), 0);
    std::string alias = std::string("C:\\A\\") + dta.name;
    type_destination("D:\\");
    test::press_key(' ');
    ASSERT_EQ(copy_move_file(alias.c_str(), 'C', nullptr, 0), 0);
    EXPECT_EQ(test::read_file(t.d / "Long File Name.txt"), "long\n");
    type_destination("C:\\B");
    test::press_key(' ');
    ASSERT_EQ(copy_move_file(alias.c_str(), 'D', nullptr, 0), 0);
    EXPECT_TRUE(fs::exists(t.env.host("b/Long File Name.txt")));
    EXPECT_FALSE(fs::exists(t.env.host("a/Long File Name.txt")));
    // A new name typed by the user is the name as DOS writes it.
    type_destination("D:\\newname.txt");
    test::press_key(' ');
    ASSERT_EQ(copy_move_file("C:\\B\\LONGFI~1.TXT", 'C', nullptr, 0), 0);
    EXPECT_TRUE(fs::exists(t.d / "NEWNAME.TXT"));
}

// A file keeps its host name, whatever its case, when it is copied or
// moved under its own name; a name the user types is written as DOS writes
// it; an overwritten target keeps its own host name.
TEST(CopyEngine, HostNamesStayAndNewNamesAreDosNames) {
    struct name_case {
        const char* what;
        std::string source;   // host name in C:\A
        char op;
        std::string typed;
        std::string existing;  // host path of an existing target ("c/..", "d/.."), "" none
        std::string result;    // host path of the result
    };
    const std::vector<name_case> cases = {
        {"move inside a drive keeps upper case", "FMBIG.BIN", 'D', "C:\\B", "", "c/b/FMBIG.BIN"},
        {"move inside a drive keeps lower case", "fmbig.bin", 'D', "C:\\B", "", "c/b/fmbig.bin"},
        {"copy keeps mixed case", "Mixed.Bin", 'C', "D:\\", "", "d/Mixed.Bin"},
        {"move across drives keeps lower case", "fmbig.bin", 'D', "D:\\", "", "d/fmbig.bin"},
        {"a typed new name is the DOS name", "fmbig.bin", 'C', "D:\\new.bin", "", "d/NEW.BIN"},
        {"rename in place to a new name", "fmbig.bin", 'R', "C:\\A\\b.txt", "", "c/a/B.TXT"},
        {"an overwritten target keeps its name", "FMBIG.BIN", 'C', "D:\\", "d/fmbig.bin", "d/fmbig.bin"},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        two_drives t;
        config().ask_overwrite = 'Y';
        auto host = [&](const std::string& p) {
            return p.rfind("c/", 0) == 0 ? t.env.host(p.substr(2)) : (t.d / p.substr(2)).string();
        };
        test::write_file(t.env.host("a/" + c.source), "bytes\n");
        if (!c.existing.empty()) test::write_file(host(c.existing), "old");
        type_destination(c.typed);
        if (!c.existing.empty()) test::press_key('Y');
        test::press_key(' ');
        EXPECT_EQ(copy_move_file(("C:\\A\\" + c.source).c_str(), c.op, nullptr, 0), 0);
        fs::path want = host(c.result);
        std::set<std::string> there;
        for (const auto& e : fs::directory_iterator(want.parent_path())) there.insert(e.path().filename());
        EXPECT_TRUE(there.count(want.filename().string())) << want;
        if (fs::exists(want)) {
            EXPECT_EQ(test::read_file(want), "bytes\n");
        }
    }
}

// Under 4DOS (/4 with VELM_4DOS) a single copy, move or rename goes through
// the command processor (ours: COPY, MOVE, RENAME as 4DOS has them); an
// existing target is replaced only by the complete new file, so a shell that
// fails leaves it whole.
TEST(CopyEngine, Under4DosTheShellDoesItAndNeverLosesTheTarget) {
    struct shell_case {
        const char* what;
        char op;
        std::string typed;
        std::string existing;  // "" or a host path given "old"
        bool shell_works;
        int result;
        std::map<std::string, std::string> files;
        std::vector<std::string> absent;
    };
    const std::string src = "source text\n";
    const std::vector<shell_case> cases = {
        {"copy onto a file answered Y", 'C', "D:\\", "d/x.txt", true, 0, {{"d/x.txt", src}, {"c/a/x.txt", src}}, {}},
        {"move inside the drive onto a file", 'D', "C:\\B", "c/b/x.txt", true, 0, {{"c/b/x.txt", src}}, {"c/a/x.txt"}},
        {"move across drives", 'D', "D:\\", "", true, 0, {{"d/x.txt", src}}, {"c/a/x.txt"}},
        {"rename", 'R', "C:\\A\\Z.TXT", "", true, 0, {{"c/a/Z.TXT", src}}, {"c/a/x.txt"}},
        {"rename onto a file answered Y", 'R', "C:\\A\\Z.TXT", "c/a/z.txt", true, 0, {{"c/a/z.txt", src}},
         {"c/a/x.txt"}},
        {"copy whose shell fails", 'C', "D:\\", "d/x.txt", false, 1, {{"d/x.txt", "old"}, {"c/a/x.txt", src}}, {}},
        {"move whose shell fails", 'D', "C:\\B", "c/b/x.txt", false, 1, {{"c/b/x.txt", "old"}, {"c/a/x.txt", src}},
         {}},
    };
    for (const shell_case& c : cases) {
        SCOPED_TRACE(c.what);
        two_drives t;
        config().ask_overwrite = 'Y';
        startup().four_dos = true;
        if (c.shell_works) {
            t.env.use_command_processor(VELM_COMMAND);
        } else {
            dos_putenv("COMSPEC=K:\\NOSUCH.COM");
        }
        auto host = [&](const std::string& p) {
            return p.rfind("c/", 0) == 0 ? t.env.host(p.substr(2)) : (t.d / p.substr(2)).string();
        };
        if (!c.existing.empty()) test::write_file(host(c.existing), "old");
        type_destination(c.typed);
        if (!c.existing.empty()) test::press_key('Y');
        bool failure_shown = false;
        test::on_first_wait([&] { failure_shown = screen_shows("4DOS-COPY/MOVE/RENAME UNSUCCESSFUL"); }, {' '});
        EXPECT_EQ(copy_move_file("C:\\A\\X.TXT", c.op, nullptr, 0), c.result);
        startup().four_dos = false;
        EXPECT_EQ(failure_shown, c.result != 0);
        for (const auto& [path, content] : c.files) {
            EXPECT_TRUE(fs::exists(host(path))) << path;
            if (fs::exists(host(path))) {
                EXPECT_EQ(test::read_file(host(path)), content) << path;
            }
        }
        for (const auto& path : c.absent) EXPECT_FALSE(fs::exists(host(path))) << path;
    }
}

// The tree goes, with read-only, hidden and system files; a link to a
// folder outside is removed as a link and what it points at stays.
TEST(DirectoryOps, RemoveTreeStaysInside) {
    velm_env env;
    test::temp_dir outside;
    test::write_file(outside / "keep.txt", "keep");
    fs::create_directories(env.host("t/deep/er"));
    test::write_file(env.host("t/deep/er/ro.txt"), "x");
    chmod(env.host("t/deep/er/ro.txt").c_str(), 0444);
    test::write_file(env.host("t/a.txt"), "x");
    dos_set_attributes("C:\\T\\A.TXT", dos_attr_hidden | dos_attr_system);
    fs::create_directory_symlink(outside.path(), env.host("t/link"));
    fs::create_symlink(outside / "keep.txt", env.host("t/deep/filelink"));
    EXPECT_EQ(remove_tree("C:\\T", false), 0);
    EXPECT_FALSE(fs::exists(env.host("t")));
    EXPECT_EQ(test::read_file(outside / "keep.txt"), "keep");
    EXPECT_EQ(remove_tree("C:\\NONE", false), 1);
}

TEST(DirectoryOps, MakeDirectoryPaths) {
    velm_env env;
    type_text("C:\\N1\\N2\\N3");
    test::press_key(key_enter);
    EXPECT_EQ(make_directory(), 0);
    EXPECT_TRUE(fs::is_directory(env.host("N1/N2/N3")));
    // No drive: refused with the two lines, and the prompt comes back.
    type_text("TEMP");
    test::press_key(key_enter);
    bool refused = false;
    test::on_first_wait([&] { refused = screen_shows("DIR name must include DRIVE LETTER and colon"); },
                        {' ', key_esc});
    EXPECT_EQ(make_directory(), 0);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(fs::exists(env.host("temp")));
}

// The directory tree of a drive: depth first in find order, with its line
// characters; Enter gives the full path of the highlighted directory.
TEST(DirectoryOps, TreeChooserGivesTheFullPath) {
    velm_env env;
    fs::create_directories(env.host("aa/bb"));
    test::press_key(key_down);  // the root line is first
    test::press_key(key_down);
    bool branch = false;
    test::on_first_wait([&] {
        for (int r = 0; r < 25; ++r)
            if (screen_row(r).find("BB") != std::string::npos && screen_row(r).find('\xC0') != std::string::npos)
                branch = true;
    }, {key_down, key_enter});
    fixed_str<81> chosen;
    ASSERT_TRUE(choose_directory("C:\\", 0x1F, &chosen));
    EXPECT_TRUE(branch);
    EXPECT_STREQ(chosen.c_str(), "C:\\AA\\BB");
    test::press_key(key_esc);
    EXPECT_FALSE(choose_directory("C:\\", 0x1F, &chosen));
}

// Smart copy of 700 KB, 500 KB and 300 KB onto 1,000 KB free (whole
// clusters, as DOS counts them) copies the
// 700 KB and 300 KB files and leaves the 500 KB one tagged.
TEST(DirectoryOps, SmartCopyAndMoveByFreeSpace) {
    struct smart_case {
        const char* what;
        int key;
        bool sources_stay;
    };
    const smart_case cases[] = {{"smart copy", key_alt_f2, true}, {"smart move", key_alt_f3, false}};
    for (const smart_case& c : cases) {
        SCOPED_TRACE(c.what);
        velm_env env;
        test::temp_dir d;
        fs::create_directories(env.host("s"));
        test::write_file(env.host("s/big.dat"), std::string(700 * 1024, 'b'));
        test::write_file(env.host("s/mid.dat"), std::string(500 * 1024, 'm'));
        test::write_file(env.host("s/small.dat"), std::string(300 * 1024, 's'));
        env.write_config();
        env.put_help_file();
        std::string message, tagged_row;
        env.steps({{{}, [&] {
                        dos_map_drive(3, d.path().string());
                        dos_set_space_limit(3, 1000 * 1024);
                    }},
                   {{key_ctrl_t, c.key, key_home, key_ctrl_end, 'D', ':', '\\', key_enter}, [&] {
                        message = screen_shows("Some files still tagged") ? "shown" : "";
                    }},
                   {{' '}, [&] {
                        for (int r = 2; r < 8; ++r)
                            if (screen_row(r).find("MID") != std::string::npos) tagged_row = screen_row(r);
                    }}});
        env.run({"C:\\S\\*.*"});
        EXPECT_EQ(message, "shown");
        EXPECT_EQ(test::read_file(d / "big.dat"), std::string(700 * 1024, 'b'));
        EXPECT_EQ(test::read_file(d / "small.dat"), std::string(300 * 1024, 's'));
        EXPECT_FALSE(fs::exists(d / "mid.dat"));
        EXPECT_EQ(tagged_row.substr(1, 1), "\xFB") << tagged_row;
        // A move deletes what it copied, never what did not fit.
        EXPECT_EQ(fs::exists(env.host("s/big.dat")), c.sources_stay);
        EXPECT_EQ(fs::exists(env.host("s/small.dat")), c.sources_stay);
        EXPECT_TRUE(fs::exists(env.host("s/mid.dat")));
        dos_map_drive(3, "");
    }
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Archives in C:\T, the host's archivers on U:, the extract directory C:\OUT.
struct archive_folder {
    velm_env env;
    archive_folder() {
        fs::create_directories(env.host("t"));
        fs::create_directories(env.host("out"));
        fs::create_directories(env.host("src/docs"));
        test::write_file(env.host("src/alpha.txt"), std::string(1000, 'a'));
        test::write_file(env.host("src/docs/gamma.txt"), std::string(300, 'g'));
        test::write_file(env.host("src/FILE_ID.DIZ"), "VELM demo files\r\nline two of it\r\n");
        test::run({"zip", "-q", "-X", "../t/a.zip", "alpha.txt", "docs/gamma.txt", "FILE_ID.DIZ"}, env.host("src"));
        test::run({"touch", "-d", "2001-02-03 04:05:06", env.host("t/a.zip")});
        config_record rec = default_config();
        rec.velm_ver = config_version;
        test::use_host_archivers(rec);
        copy_field(rec.default_ex_dir, "C:\\OUT");
        rec.sort_yn[0] = 'N';
        env.write_config(rec);
        env.put_help_file();
        dos_map_drive('U' - 'A', "/usr/bin");
        dos_putenv("PATH=C:\\;U:\\");
    }
};

// Alt-X on the highlighted archive extracts all of it, directories kept,
// into the extract directory; the archive stays.
TEST(DirectoryWindowArchives, AltXExtractsTheWholeArchive) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    archive_folder f;
    std::string before = test::read_file(f.env.host("t/a.zip"));
    f.env.steps({{{key_down, key_alt_x}, nullptr}, {{key_esc}, nullptr}});
    f.env.run({"C:\\T\\*.*"});
    EXPECT_EQ(test::read_file(f.env.host("out/alpha.txt")), std::string(1000, 'a')) << f.env.out();
    EXPECT_EQ(test::read_file(f.env.host("out/docs/gamma.txt")), std::string(300, 'g'));
    EXPECT_EQ(test::read_file(f.env.host("t/a.zip")), before);
}

// Alt-C gives the archive the comment held in a file and keeps its date.
TEST(DirectoryWindowArchives, AltCSetsTheCommentFromAFile) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    archive_folder f;
    test::write_file(f.env.host("note.txt"), "Comment from a file\n");
    auto stamp = fs::last_write_time(f.env.host("t/a.zip"));
    bool asked = false;
    f.env.steps({{{key_down, key_alt_c}, [&] {
                      asked = screen_shows("Enter Filespec that contains comment information");
                      type_text("C:\\NOTE.TXT");
                      test::press_key(key_enter);
                  }},
                 {{key_esc}, nullptr}});
    f.env.run({"C:\\T\\*.*"});
    EXPECT_TRUE(asked);
    std::string out;
    test::run({"unzip", "-z", f.env.host("t/a.zip")}, {}, &out);
    EXPECT_NE(out.find("Comment from a file"), std::string::npos) << out << f.env.out();
    EXPECT_EQ(fs::last_write_time(f.env.host("t/a.zip")), stamp);
}

// Ctrl-F1 under 4DOS: FILE_ID.DIZ (stored in capitals) comes out of the
// archive, flattened to one line, and goes to "describe" with the archive's
// name; nothing stays in the work directory.
TEST(DirectoryWindowArchives, CtrlF1HandsFileIdDizToDescribe) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    archive_folder f;
    std::string log = f.env.host("describe.log");
    test::write_file(f.env.host("describe"), "#!/bin/sh\necho \"$*\" > '" + log + "'\ncat >> '" + log + "'\n");
    fs::permissions(f.env.host("describe"), fs::perms::owner_all);
    machine().cfg.shell = dos_shell::four_dos;
    f.env.use_command_processor(VELM_COMMAND);
    // unzip's code 11 for the absent DESC.SDI is shown; Esc goes on.
    f.env.steps({{{key_down, key_ctrl_f1}, nullptr}, {{key_esc}, nullptr}, {{key_esc}, nullptr}});
    f.env.run({"/4", "C:\\T\\*.*"});
    machine().cfg.shell = dos_shell::none;
    ASSERT_TRUE(fs::exists(log)) << f.env.out();
    std::string said = test::read_file(log);
    EXPECT_NE(said.find("t/a.zip"), std::string::npos) << said;  // the archive, as the host names it
    // One line, cut at the description length (20 when not configured).
    EXPECT_NE(said.find("\nVELM demo files line"), std::string::npos) << said;
    EXPECT_EQ(said.find("two"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(f.env.host("Z#/xyz.diz")));
    EXPECT_FALSE(fs::exists(f.env.host("Z#/file_id.diz")));
}

// Under 4DOS a tagged copy is one command batch run by the shell: the
// files arrive, the batch does not stay behind.
TEST(DirectoryWindowBatch, TaggedCopyUnder4DosRunsOneBatch) {
    two_drives t;
    test::write_file(t.env.host("a/y.txt"), "second\n");
    t.env.write_config();
    t.env.put_help_file();
    machine().cfg.shell = dos_shell::four_dos;
    t.env.use_command_processor(VELM_COMMAND);
    t.env.steps({{{key_down, ' ', ' ', key_shift_f2}, [&] { type_destination("D:\\"); }}, {{key_esc}, nullptr}});
    t.env.run({"/4", "C:\\A\\*.*"});
    machine().cfg.shell = dos_shell::none;
    EXPECT_EQ(test::read_file(t.d / "x.txt"), "source text\n") << t.env.out();
    EXPECT_EQ(test::read_file(t.d / "y.txt"), "second\n");
    EXPECT_TRUE(fs::exists(t.env.host("a/x.txt")));
    EXPECT_FALSE(fs::exists(t.env.host("Z#/dos4copy.bat")));
}

// A tagged move and a tagged delete under 4DOS mark their entries (#) only
// after the batch ran, and only the files that went: a move refused by a
// read-only target leaves its entry and its file as they were.
TEST(DirectoryWindowBatch, TaggedMoveAndDeleteUnder4DosMarkOnlyWhatWent) {
    two_drives t;
    test::write_file(t.env.host("a/y.txt"), "second\n");
    test::write_file(t.d / "y.txt", "read-only target\n");
    ::chmod((t.d / "y.txt").c_str(), 0444);
    t.env.write_config();
    t.env.put_help_file();
    machine().cfg.shell = dos_shell::four_dos;
    t.env.use_command_processor(VELM_COMMAND);
    // The entry's line: its name, padded to eight, and its extension.
    auto row_of = [](const char* name) {
        for (int r = 0; r < 25; ++r)
            if (screen_row(r).find(std::string(name) + "        TXT") != std::string::npos) return screen_row(r);
        return std::string();
    };
    std::string x_row, y_row;
    t.env.steps({{{key_down, ' ', ' ', key_shift_f3}, [&] { type_destination("D:\\"); }},
                 {{}, [&] {
                      x_row = row_of("X");
                      y_row = row_of("Y");
                  }},
                 {{key_esc}, nullptr}});
    t.env.run({"/4", "C:\\A\\*.*"});
    machine().cfg.shell = dos_shell::none;
    EXPECT_EQ(test::read_file(t.d / "x.txt"), "source text\n") << t.env.out();
    EXPECT_FALSE(fs::exists(t.env.host("a/x.txt")));
    EXPECT_EQ(test::read_file(t.env.host("a/y.txt")), "second\n");
    EXPECT_EQ(test::read_file(t.d / "y.txt"), "read-only target\n");
    ASSERT_FALSE(x_row.empty());
    ASSERT_FALSE(y_row.empty());
    EXPECT_NE(x_row.find('#'), std::string::npos) << x_row;
    EXPECT_EQ(y_row.find('#'), std::string::npos) << y_row;
    ::chmod((t.d / "y.txt").c_str(), 0644);
}

// Shift-F6 asks a new name for every tagged file in turn.
TEST(DirectoryWindowBatch, TaggedRenameAsksForEachFile) {
    velm_env env;
    fs::create_directories(env.host("a"));
    test::write_file(env.host("a/one.txt"), "1");
    test::write_file(env.host("a/two.txt"), "2");
    test::write_file(env.host("a/three.txt"), "3");
    config_record rec = default_config();
    rec.velm_ver = config_version;
    rec.sort_yn[0] = 'N';
    env.write_config(rec);
    env.put_help_file();
    std::vector<std::string> asked;
    // Each prompt: the name it shows (FROM:) gets "2" added to its stem.
    auto answer = [&] {
        if (screen_shows("PRESS ANY KEY")) {
            test::press_key(' ');  // the message after a rename
            return;
        }
        for (int r = 0; r < 6; ++r) {
            std::string row = screen_row(r);
            std::size_t p = row.find("FROM:");
            if (p == std::string::npos) continue;
            std::string from = row.substr(p + 5);
            from = from.substr(0, from.find(' '));
            asked.push_back(from);
            std::size_t dot = from.rfind('.');
            type_destination(from.substr(0, dot) + "2" + from.substr(dot));
            return;
        }
    };
    // ".." ONE THREE TWO: tag ONE and TWO.
    env.steps({{{key_down, ' ', key_down, key_down, ' ', key_shift_f6}, answer},
               {{}, answer}, {{}, answer}, {{}, answer}, {{key_esc}, nullptr}});
    env.run({"C:\\A\\*.*"});
    EXPECT_EQ(asked, (std::vector<std::string>{"C:\\A\\ONE.TXT", "C:\\A\\TWO.TXT"}));
    EXPECT_EQ(test::read_file(env.host("a/ONE2.TXT")), "1");
    EXPECT_EQ(test::read_file(env.host("a/TWO2.TXT")), "2");
    EXPECT_TRUE(fs::exists(env.host("a/three.txt")));
    EXPECT_FALSE(fs::exists(env.host("a/one.txt")));
}

}  // namespace
}  // namespace velm
