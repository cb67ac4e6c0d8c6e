// Our COMMAND.COM, run as the real program through DOS EXEC.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "platform/dos.h"
#include "platform/program_start.h"
#include "tests/support/test_support.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class CommandCom : public ::testing::Test {
protected:
    void SetUp() override {
        dos_reset();
        fs::create_directories(tmp / "bin");
        fs::create_directories(tmp / "src");
        fs::create_directories(tmp / "dst");
        fs::copy_file(VELM_TEST_CHILD, tmp / "bin" / "child");
        dos_map_drive(3, tmp.path().string());
        dos_set_current_drive(3);
        dos_set_command_processor(VELM_COMMAND);
        ASSERT_EQ(host_to_dos(VELM_COMMAND, &comspec), 0);
        comspec += ".COM";
        dos_putenv("PATH=D:\\BIN");
    }
    void TearDown() override { dos_reset(); }

    // Runs "COMMAND /C line" and returns its exit code.
    int command(const std::string& line) {
        EXPECT_EQ(dos_exec(comspec, "/C " + line), 0);
        return dos_get_return_code();
    }

    test::temp_dir tmp;
    std::string comspec;
};

TEST_F(CommandCom, PipesAndRedirectionsBetweenRealPrograms) {
    EXPECT_EQ(command("D:\\BIN\\CHILD.EXE args one two | child cat > D:\\OUT.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "OUT.TXT"), "[one]\n[two]\n");
    write_file(tmp / "in.txt", "typed\n");
    EXPECT_EQ(command("child cat < IN.TXT >> OUT.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "OUT.TXT"), "[one]\n[two]\ntyped\n");
    // A DOS path word still reaches the program as its host path.
    EXPECT_EQ(command("child args D:\\SRC\\NEW.TXT >OUT.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "OUT.TXT"), "[" + (tmp / "src" / "NEW.TXT").string() + "]\n");
    // No host shell sees the words.
    EXPECT_EQ(command("child args $(touch${IFS}pwned);`id`&&x*?'\" > OUT.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "OUT.TXT"), "[$(touch${IFS}pwned);`id`&&x*?'\"]\n");
    EXPECT_FALSE(fs::exists(tmp / "pwned"));
}

TEST_F(CommandCom, ExitCodesOfProgramsAndFailures) {
    EXPECT_EQ(command("child exit 9"), 9);
    EXPECT_EQ(command("nosuch"), 1);
    EXPECT_EQ(command("EXIT 3"), 3);
    // The form VELM builds for a program its search did not find: "/c" glued on.
    ASSERT_EQ(dos_exec(comspec, "/cchild exit 5"), 0);
    EXPECT_EQ(dos_get_return_code(), 5);
}

TEST_F(CommandCom, BuiltInCommands) {
    write_file(tmp / "src" / "a.txt", "alpha");
    write_file(tmp / "src" / "b.txt", "beta");
    write_file(tmp / "src" / "c.doc", "gamma");
    EXPECT_EQ(command("COPY D:\\SRC\\*.TXT D:\\DST > NUL"), 0);
    EXPECT_EQ(read_file(tmp / "dst" / "a.txt"), "alpha");
    EXPECT_EQ(read_file(tmp / "dst" / "b.txt"), "beta");
    EXPECT_FALSE(fs::exists(tmp / "dst" / "c.doc"));
    EXPECT_EQ(command("copy src\\c.doc dst\\renamed.doc >nul"), 0);
    EXPECT_EQ(read_file(tmp / "dst" / "RENAMED.DOC"), "gamma");
    EXPECT_EQ(command("DEL D:\\DST\\*.TXT"), 0);
    EXPECT_FALSE(fs::exists(tmp / "dst" / "a.txt"));
    EXPECT_TRUE(fs::exists(tmp / "dst" / "RENAMED.DOC"));
    EXPECT_EQ(command("DEL D:\\DST\\NONE.TXT"), 1);
    EXPECT_EQ(command("CD SRC > NUL"), 0);  // ends with the program: changes nothing after
    EXPECT_EQ(command("CD\\SRC"), 0);
    EXPECT_EQ(command("CD NOWHERE"), 1);
    EXPECT_EQ(command("TYPE D:\\SRC\\A.TXT > D:\\OUT.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "OUT.TXT"), "alpha");
    EXPECT_EQ(command("CD D:\\SRC > D:\\OUT.TXT"), 0);
    EXPECT_EQ(command("CD > D:\\OUT.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "OUT.TXT"), "D:\\\n");
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename());
    return out;
}

// A disk that fills up: files this process and its children write stop at
// limit bytes (the write fails as on a full disk) until the object goes.
struct full_disk {
    rlimit old{};
    struct sigaction old_action {};
    explicit full_disk(rlim_t limit) {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ign, &old_action);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit l = old;
        l.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~full_disk() {
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::sigaction(SIGXFSZ, &old_action, nullptr);
    }
};

// COPY, MOVE and RENAME as the directory window runs them under 4DOS: a
// target is replaced only by a complete file and keeps its host name, a new
// one of the source's name keeps the source's host name, a new name is the
// DOS name; copies keep the source's permissions.
TEST_F(CommandCom, CopyMoveRenameLoseNothingAndKeepNamesAndModes) {
    mode_t old_mask = ::umask(022);
    test::temp_dir e_drive;
    dos_map_drive(4, e_drive.path().string());
    const std::string big(64 * 1024, 'b');
    write_file(tmp / "src" / "a.txt", "alpha");
    ::chmod((tmp / "src" / "a.txt").c_str(), 0644);
    write_file(tmp / "src" / "Mixed.Txt", "mixed");
    ::chmod((tmp / "src" / "Mixed.Txt").c_str(), 0640);
    write_file(tmp / "src" / "BIG.BIN", big);
    write_file(tmp / "dst" / "old.txt", "old");

    // COPY into a folder, under a new name, onto an existing file.
    EXPECT_EQ(command("copy D:\\SRC\\A.TXT D:\\DST > NUL"), 0);
    EXPECT_EQ(command("copy D:\\SRC\\MIXED.TXT D:\\DST\\new.txt > NUL"), 0);
    EXPECT_EQ(command("copy D:\\SRC\\MIXED.TXT D:\\DST\\OLD.TXT > NUL"), 0);
    EXPECT_EQ(names_in(tmp / "dst"), (std::set<std::string>{"a.txt", "NEW.TXT", "old.txt"}));
    EXPECT_EQ(read_file(tmp / "dst" / "a.txt"), "alpha");
    EXPECT_EQ(mode_of(tmp / "dst" / "a.txt"), 0644u);
    EXPECT_EQ(mode_of(tmp / "dst" / "NEW.TXT"), 0640u);
    EXPECT_EQ(read_file(tmp / "dst" / "old.txt"), "mixed");

    // A copy that fills the disk: the old target stays whole, nothing else is left.
    write_file(tmp / "dst" / "old.txt", "old");
    {
        full_disk full(4096);
        EXPECT_EQ(command("copy D:\\SRC\\BIG.BIN D:\\DST\\OLD.TXT > NUL"), 1);
        EXPECT_EQ(command("move D:\\SRC\\BIG.BIN E:\\ > NUL"), 1);
    }
    EXPECT_EQ(read_file(tmp / "dst" / "old.txt"), "old");
    EXPECT_EQ(names_in(tmp / "dst"), (std::set<std::string>{"a.txt", "NEW.TXT", "old.txt"}));
    EXPECT_EQ(read_file(tmp / "src" / "BIG.BIN"), big);
    EXPECT_TRUE(names_in(e_drive.path()).empty());

    // MOVE inside the drive (the entry moves: name and mode stay), onto an
    // existing file, and across drives (copied, then the source goes).
    EXPECT_EQ(command("move D:\\SRC\\MIXED.TXT D:\\DST\\ > NUL"), 0);
    EXPECT_EQ(read_file(tmp / "dst" / "Mixed.Txt"), "mixed");
    EXPECT_EQ(mode_of(tmp / "dst" / "Mixed.Txt"), 0640u);
    EXPECT_FALSE(fs::exists(tmp / "src" / "Mixed.Txt"));
    EXPECT_EQ(command("move D:\\DST\\A.TXT D:\\DST\\OLD.TXT > NUL"), 0);
    EXPECT_EQ(read_file(tmp / "dst" / "old.txt"), "alpha");
    EXPECT_FALSE(fs::exists(tmp / "dst" / "a.txt"));
    EXPECT_EQ(command("move D:\\DST\\MIXED.TXT E:\\ > NUL"), 0);
    EXPECT_EQ(read_file(e_drive / "Mixed.Txt"), "mixed");
    EXPECT_EQ(mode_of(e_drive / "Mixed.Txt"), 0640u);
    EXPECT_FALSE(fs::exists(tmp / "dst" / "Mixed.Txt"));
    EXPECT_EQ(command("move D:\\NONE.TXT E:\\ > NUL"), 1);

    // RENAME: a new name in the file's folder; an existing one is refused
    // and both files stay; wildcards as REN has them.
    EXPECT_EQ(command("rename D:\\DST\\OLD.TXT D:\\DST\\b.txt"), 0);
    EXPECT_EQ(read_file(tmp / "dst" / "B.TXT"), "alpha");
    EXPECT_EQ(command("ren D:\\DST\\NEW.TXT B.TXT"), 1);
    EXPECT_EQ(read_file(tmp / "dst" / "B.TXT"), "alpha");
    EXPECT_EQ(read_file(tmp / "dst" / "NEW.TXT"), "mixed");
    EXPECT_EQ(command("REN D:\\DST\\*.TXT *.BAK"), 0);
    EXPECT_EQ(names_in(tmp / "dst"), (std::set<std::string>{"B.BAK", "NEW.BAK"}));

    // DEL as the directory window words it (a blank after the name).
    EXPECT_EQ(command("del D:\\DST\\B.BAK "), 0);
    EXPECT_EQ(names_in(tmp / "dst"), (std::set<std::string>{"NEW.BAK"}));
    ::umask(old_mask);
}

TEST_F(CommandCom, BatchFilesRunLineByLine) {
    write_file(tmp / "run.bat",
               "@ECHO OFF\r\n"
               "REM a comment\r\n"
               "ECHO first %1\r\n"
               "ECHO.\r\n"
               "child args %2 100%%\r\n"
               "CD SRC\r\n"
               "child exit 4\r\n");
    EXPECT_EQ(command("D:\\RUN.BAT alpha beta > D:\\OUT.TXT"), 4);
    EXPECT_EQ(read_file(tmp / "OUT.TXT"), "first alpha\n\n[beta]\n[100%]\n");
    // Found on its own, as RUN, too.
    EXPECT_EQ(command("run x y > NUL"), 4);
}

}  // namespace
}  // namespace velm
