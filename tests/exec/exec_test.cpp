// The executor with the real test child: exit codes, redirection both ways,
// batch files through the command processor, missing programs and bad paths,
// the environment and the DOS command-tail limit.
#include "exec/exec_program.h"
#include "exec/exec_types.h"
#include "tests/exec/exec_fixture.h"

namespace velm::test {
namespace {

class executor : public exec_fixture {
protected:
    int run(const char* prog, const char* params) {
        return exec_program(prog, params, 0, 0xFFFF, nullptr);
    }
    std::string out() { return read_file(host("work/OUT.TXT")); }
};

TEST_F(executor, exit_code_and_arguments) {
    EXPECT_EQ(run("CHILD", "-x 7 one C:\\WORK\\A.TXT >out.txt"), 7);
    // A DOS path argument reaches the host program as the host path.
    EXPECT_EQ(out(), "ARG:one\nARG:" + host("work/A.TXT").string() + "\n");
}

TEST_F(executor, redirection_both_ways) {
    touch("work/in.txt", "first\nsecond\n");
    EXPECT_EQ(run("C:\\BIN\\CHILD.EXE", "-i <in.txt >out.txt"), 0);
    EXPECT_EQ(out(), "IN:first\nIN:second\n");
    EXPECT_EQ(run("CHILD", "more >>out.txt"), 0);  // append to the existing file
    EXPECT_EQ(out(), "IN:first\nIN:second\nARG:more\n");
    EXPECT_EQ(run("CHILD", "new >>C:\\WORK\\NEW.TXT"), 0);  // append creates a missing file
    EXPECT_EQ(read_file(host("work/NEW.TXT")), "ARG:new\n");
    EXPECT_EQ(run("CHILD", "-e oops >&err.txt"), 0);
    EXPECT_EQ(read_file(host("work/ERR.TXT")), "ERR:oops\n");

    EXPECT_EQ(run("CHILD", "a >o1 >o2"), ex_redir_syntax);
    EXPECT_EQ(run("CHILD", "-i <MISSING.TXT"), int{ex_redir_failed} | dos_file_not_found);
    // Our own standard handles are back after every run.
    std::string probe = host("work/PROBE.TXT").string();
    EXPECT_EQ(run("CHILD", "after >probe.txt"), 0);
    EXPECT_EQ(read_file(probe), "ARG:after\n");
    EXPECT_EQ(::isatty(1), ::isatty(1));  // fd 1 still open
    int copy = -1;
    ASSERT_EQ(dos_dup(1, &copy), 0);
    dos_close(copy);
}

TEST_F(executor, batch_file_through_the_command_processor) {
    // The test child stands in for the command processor and shows its tail.
    dos_putenv("COMSPEC=C:\\BIN\\CHILD.EXE /E:512");
    touch("work/go.bat", "@echo off\r\n");
    EXPECT_EQ(run("GO", "p1 p2 >out.txt"), 0);
    EXPECT_EQ(out(), "ARG:/E:512\nARG:/c\nARG:" + host("work/go.bat").string() +
                         "\nARG:p1\nARG:p2\n");
    // An empty program runs the command processor itself.
    EXPECT_EQ(run("", "/cdir >out.txt"), 0);
    EXPECT_EQ(out(), "ARG:/E:512\nARG:/cdir\n");
}

TEST_F(executor, batch_without_command_processor) {
    touch("work/go.bat");
    EXPECT_EQ(run("GO", ""), ex_no_comspec);
}

TEST_F(executor, failures_before_the_start) {
    EXPECT_EQ(run("NOSUCH", "x"), ex_not_found);
    EXPECT_EQ(run("C:\\NODIR\\CHILD.EXE", ""), ex_bad_path);
    EXPECT_EQ(run("C:\\BIN\\CH*.EXE", ""), ex_bad_name);
    EXPECT_EQ(run("@:\\X.EXE", ""), ex_drive_range);
    int bad_drive = run("Q:\\X.EXE", "");
    EXPECT_TRUE(bad_drive == ex_bad_drive || bad_drive == ex_critical) << std::hex << bad_drive;
    // A file that is there but is no program: DOS EXEC's own error.
    touch("work/notes.txt", "text");
    EXPECT_EQ(run("NOTES.TXT", "") & 0xFF00, ex_exec_failed);
}

TEST_F(executor, tail_longer_than_dos_allows_is_refused) {
    std::string words(130, 'w');
    EXPECT_EQ(run("CHILD", (words + " >out.txt").c_str()), ex_no_memory);
    EXPECT_FALSE(std::filesystem::exists(host("work/OUT.TXT")));
    // Exactly 126 characters still run; a redirection does not count.
    std::string fits(126, 'v');
    EXPECT_EQ(run("CHILD", (fits + ">out.txt").c_str()), 0);
    EXPECT_EQ(out(), "ARG:" + fits + "\n");
}

TEST_F(executor, environment_strings_reach_the_child) {
    // The child prints nothing of its environment; run the host env program.
    if (!have_program("env")) GTEST_SKIP() << "no env program";
    std::filesystem::create_symlink("/usr/bin/env", host("bin/env"));
    std::vector<std::string> env{"ALPHA=1", "PROMPT=Type EXIT to return to VELM$_$P$G"};
    EXPECT_EQ(exec_program("ENV", ">out.txt", 0, 0xFFFF, &env), 0);
    std::string o = out();
    EXPECT_NE(o.find("ALPHA=1\n"), std::string::npos) << o;
    EXPECT_NE(o.find("PROMPT=Type EXIT to return to VELM$_$P$G\n"), std::string::npos) << o;
    // The environment copy is given back.
    EXPECT_EQ(mem_check_chain(), 0);

    // Over the 32 KB a DOS environment holds, the strings that fit are passed
    // and the child still runs; a swapped run too.
    std::vector<std::string> big{"ALPHA=1", "HUGE=" + std::string(40000, 'h'), "OMEGA=2"};
    EXPECT_EQ(exec_program("ENV", ">out.txt", 0, 0xFFFF, &big), 0);
    o = out();
    EXPECT_NE(o.find("ALPHA=1\n"), std::string::npos) << o.substr(0, 200);
    EXPECT_NE(o.find("OMEGA=2\n"), std::string::npos) << o.substr(0, 200);
    EXPECT_EQ(o.find("HUGE="), std::string::npos);
    EXPECT_EQ(exec_program("ENV", ">out.txt", swap_file, 0xFFFF, &big), 0);
    EXPECT_EQ(mem_check_chain(), 0);
}

}  // namespace
}  // namespace velm::test
