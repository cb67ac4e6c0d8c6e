// Program start: real host programs run through DOS EXEC.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/dos.h"
#include "platform/program_start.h"
#include "tests/support/test_support.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Each test gets drive D mapped to a fresh temporary directory and made current, with the test
// child copied in as bin/child, a lowercase host name without extension.
class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        dos_reset();
        fs::create_directories(tmp / "bin");
        fs::create_directories(tmp / "data");
        fs::copy_file(VELM_TEST_CHILD, tmp / "bin" / "child");
        dos_map_drive(3, tmp.path().string());
        dos_set_current_drive(3);
    }
    void TearDown() override { dos_reset(); }

    // Runs the child with its standard output sent to a file, as the
    // handle services redirect it, and returns what it wrote.
    std::string run_to_file(std::string_view tail, int* rc = nullptr) {
        // Handle 1 is saved with a dup and pointed at the file by force_dup. Closing out leaves
        // the file open through handle 1 alone. Restoring the saved handle after the exec puts
        // standard output back before the file is read.
        int out = -1, saved = -1;
        EXPECT_EQ(dos_create("D:\\OUT.TXT", 0, &out), 0);
        EXPECT_EQ(dos_dup(1, &saved), 0);
        EXPECT_EQ(dos_force_dup(out, 1), 0);
        dos_close(out);
        int r = dos_exec("D:\\BIN\\CHILD.EXE", tail);
        dos_force_dup(saved, 1);
        dos_close(saved);
        if (rc) *rc = r;
        EXPECT_EQ(r, 0);
        return read_file(tmp / "OUT.TXT");
    }

    test::temp_dir tmp;
};

TEST_F(ProgramStart, ArgumentsAreWordsWithDosPathsTranslated) {
    write_file(tmp / "data" / "archive", "a");
    const std::string meta = "$(touch${IFS}pwned);`id`|x&&y>z<w*?\"'\\~!#";
    // Each word is handed over on its own. An existing host name keeps its host case and drops the
    // trailing dot, an unknown component is uppercased, and drive C maps to the root. The unmapped
    // drive Q and the option stay as typed.
    std::string out = run_to_file("args  D:\\DATA\\ARCHIVE. d:\\data\\New\\ -x C:\\USR\\*.TXT Q:\\X " + meta);
    const std::string d = (tmp / "data").string();
    EXPECT_EQ(out, "[" + d + "/archive]\n[" + d + "/NEW/]\n[-x]\n[/usr/*.TXT]\n[Q:\\X]\n[" + meta + "]\n");
    // No file named pwned appears, so the shell syntax in the last word was never run.
    EXPECT_FALSE(fs::exists(tmp / "pwned"));
    EXPECT_FALSE(fs::exists(tmp / "bin" / "pwned"));
}

TEST_F(ProgramStart, ListFileIsHandedOverAsATranslatedCopy) {
    write_file(tmp / "data" / "list.lst", "D:\\DATA\\ARCHIVE.\r\nDIR\\MEMBER.TXT\r\n");
    // An @ word is replaced by the path of a translated copy; after a ! the path is translated to
    // a host path.
    std::string copy = run_to_file("args @D:\\DATA\\LIST.LST !D:\\DATA\\LIST.LST");
    ASSERT_EQ(copy.substr(0, 2), "[@");
    std::string first = copy.substr(2, copy.find(']') - 2);
    EXPECT_FALSE(fs::exists(first)) << "the copy is removed after the run";
    EXPECT_NE(copy.find("[!/"), std::string::npos);

    std::string listed = run_to_file("type @D:\\DATA\\LIST.LST");
    // The copy turns CRLF into LF and translates the drive path, uppercasing ARCHIVE since no such
    // host file exists here; the relative line stays as written.
    EXPECT_EQ(listed, (tmp / "data" / "ARCHIVE").string() + "\nDIR\\MEMBER.TXT\n");
    // The original is untouched.
    EXPECT_EQ(read_file(tmp / "data" / "list.lst"), "D:\\DATA\\ARCHIVE.\r\nDIR\\MEMBER.TXT\r\n");
}

TEST_F(ProgramStart, ReturnWordsAndStartErrors) {
    for (int code : {0, 1, 3, 255}) {
        ASSERT_EQ(dos_exec("D:\\BIN\\CHILD.EXE", "exit " + std::to_string(code)), 0);
        // dos_exec returns 0 once the program started; the exit status is read separately.
        EXPECT_EQ(dos_get_return_code(), code);
    }
    // Also found without extension and as .COM.
    ASSERT_EQ(dos_exec("D:\\BIN\\CHILD.COM", "exit 7"), 0);
    EXPECT_EQ(dos_get_return_code(), 7);
    ASSERT_EQ(dos_exec("D:\\BIN\\CHILD", "exit 8"), 0);
    EXPECT_EQ(dos_get_return_code(), 8);

    // The program search sees the host program under its DOS names too.
    dos_find_data dta{};
    dos_set_dta(&dta);
    // Attribute 06h lets the search also match hidden and system files; the name comes back
    // uppercased with the EXE extension.
    ASSERT_EQ(dos_find_first("D:\\BIN\\CHILD.EXE", 0x06), 0);
    EXPECT_STREQ(dta.name, "CHILD.EXE");
    std::uint8_t attr = 0;
    EXPECT_EQ(dos_get_attributes("D:\\BIN\\CHILD.COM", &attr), 0);
    EXPECT_EQ(dos_find_first("D:\\BIN\\CHILD.BAT", 0x06), dos_file_not_found);
    // ...but creating NAME.EXE makes a new file, never writes over the program.
    int h;
    ASSERT_EQ(dos_create("D:\\BIN\\CHILD.EXE", 0, &h), 0);
    dos_close(h);
    // The new CHILD.EXE is a separate host file beside child, which keeps its contents.
    EXPECT_TRUE(fs::exists(tmp / "bin" / "CHILD.EXE"));
    EXPECT_GT(fs::file_size(tmp / "bin" / "child"), 0u);
    fs::remove(tmp / "bin" / "CHILD.EXE");

    write_file(tmp / "bin" / "readme.txt", "not a program");
    EXPECT_EQ(dos_exec("D:\\BIN\\NOPE.EXE", ""), dos_file_not_found);
    EXPECT_EQ(dos_exec("D:\\NODIR\\CHILD.EXE", ""), dos_path_not_found);
    // An existing file that is not a program gives dos_bad_format, and a directory gives
    // dos_access_denied.
    EXPECT_EQ(dos_exec("D:\\BIN\\README.TXT", ""), dos_bad_format);
    EXPECT_EQ(dos_exec("D:\\BIN", ""), dos_access_denied);
}

TEST_F(ProgramStart, ChildGetsDosDirectoryAndEnvironment) {
    ASSERT_EQ(dos_change_dir("D:\\DATA"), 0);
    // The child starts in the host directory of the DOS current directory.
    EXPECT_EQ(run_to_file("pwd"), (tmp / "data").string() + "\n");
    dos_putenv("PATH=D:\\BIN;C:\\USR\\BIN");
    dos_putenv("GREETING=hello");
    // PATH entries are translated and joined with colons; a mapped drive's root is passed as
    // VELM_DRIVE_ followed by its letter.
    EXPECT_EQ(run_to_file("env PATH"), (tmp / "bin").string() + ":/usr/bin\n");
    EXPECT_EQ(run_to_file("env GREETING"), "hello\n");
    EXPECT_EQ(run_to_file("env VELM_DRIVE_D"), tmp.path().string() + "\n");
    EXPECT_EQ(run_to_file("env VELM_DRIVE_C"), "/\n");
}

// Shared by both pseudo terminal callbacks through io.ctx.
struct pty_session {
    std::string output;
    std::string keys;     // typed once output shows the question
    bool end_of_input = false;
};

TEST_F(ProgramStart, PseudoTerminalShowsOutputAndTakesKeys) {
    dos_mark_console();
    pty_session s;
    s.keys = "y\r";
    exec_io io;
    io.console = exec_console::pseudo_terminal;
    io.ctx = &s;
    io.output = [](const char* b, std::size_t n, void* ctx) {
        static_cast<pty_session*>(ctx)->output.append(b, n);
    };
    // Returns 0 while there is nothing to type: until the prompt shows, or once keys run out
    // without end of input. It returns -1 for end of input; otherwise it copies up to cap keys and
    // takes them off the front.
    io.input = [](char* buf, std::size_t cap, void* ctx) -> int {
        auto* s = static_cast<pty_session*>(ctx);
        if (s->output.find("(y/n)?") == std::string::npos) return 0;
        if (s->keys.empty()) return s->end_of_input ? -1 : 0;
        std::size_t n = std::min(cap, s->keys.size());
        s->keys.copy(buf, n);
        s->keys.erase(0, n);
        return static_cast<int>(n);
    };
    ASSERT_EQ(dos_exec("D:\\BIN\\CHILD.EXE", "ask", nullptr, io), 0);
    EXPECT_EQ(dos_get_return_code(), 0);
    EXPECT_NE(s.output.find("Overwrite (y/n)? "), std::string::npos) << s.output;
    EXPECT_NE(s.output.find("answer=y"), std::string::npos) << s.output;

    // Nobody answers: the program reads end of file instead of hanging.
    pty_session quiet;
    quiet.end_of_input = true;
    io.ctx = &quiet;
    ASSERT_EQ(dos_exec("D:\\BIN\\CHILD.EXE", "ask", nullptr, io), 0);
    // Reading end of file, the child prints no answer and exits with 1.
    EXPECT_EQ(dos_get_return_code(), 1);
    EXPECT_NE(quiet.output.find("no answer"), std::string::npos) << quiet.output;

    // Redirected output stays redirected; only the console goes to the terminal.
    int out, saved;
    ASSERT_EQ(dos_create("D:\\OUT.TXT", 0, &out), 0);
    dos_dup(1, &saved);
    dos_force_dup(out, 1);
    dos_close(out);
    pty_session third;
    io.ctx = &third;
    int rc = dos_exec("D:\\BIN\\CHILD.EXE", "args one", nullptr, io);
    dos_force_dup(saved, 1);
    dos_close(saved);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(read_file(tmp / "OUT.TXT"), "[one]\n");
    // The pseudo terminal saw none of it, since handle 1 pointed at the file.
    EXPECT_EQ(third.output.find("[one]"), std::string::npos);
}

}  // namespace
}  // namespace velm
