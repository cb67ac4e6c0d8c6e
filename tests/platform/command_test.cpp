// Our COMMAND.COM, run as the real program through DOS EXEC.
#include <gtest/gtest.h>

#include <filesystem>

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
    EXPECT_EQ(read_file(tmp / "out.txt"), "[one]\n[two]\n");
    write_file(tmp / "in.txt", "typed\n");
    EXPECT_EQ(command("child cat < IN.TXT >> OUT.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "out.txt"), "[one]\n[two]\ntyped\n");
    // A DOS path word still reaches the program as its host path.
    EXPECT_EQ(command("child args D:\\SRC\\NEW.TXT >OUT.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "out.txt"), "[" + (tmp / "src" / "new.txt").string() + "]\n");
    // No host shell sees the words.
    EXPECT_EQ(command("child args $(touch${IFS}pwned);`id`&&x*?'\" > OUT.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "out.txt"), "[$(touch${IFS}pwned);`id`&&x*?'\"]\n");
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
    EXPECT_EQ(read_file(tmp / "dst" / "renamed.doc"), "gamma");
    EXPECT_EQ(command("DEL D:\\DST\\*.TXT"), 0);
    EXPECT_FALSE(fs::exists(tmp / "dst" / "a.txt"));
    EXPECT_TRUE(fs::exists(tmp / "dst" / "renamed.doc"));
    EXPECT_EQ(command("DEL D:\\DST\\NONE.TXT"), 1);
    EXPECT_EQ(command("CD SRC > NUL"), 0);  // ends with the program: changes nothing after
    EXPECT_EQ(command("CD\\SRC"), 0);
    EXPECT_EQ(command("CD NOWHERE"), 1);
    EXPECT_EQ(command("TYPE D:\\SRC\\A.TXT > D:\\OUT.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "out.txt"), "alpha");
    EXPECT_EQ(command("CD D:\\SRC > D:\\OUT.TXT"), 0);
    EXPECT_EQ(command("CD > D:\\OUT.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "out.txt"), "D:\\\n");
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
    EXPECT_EQ(read_file(tmp / "out.txt"), "first alpha\n\n[beta]\n[100%]\n");
    // Found on its own, as RUN, too.
    EXPECT_EQ(command("run x y > NUL"), 4);
}

}  // namespace
}  // namespace velm
