// Path analysis, the program search, the command processor, redirections
// and the swap directory, against real host folders behind the DOS services.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "exec/exec_types.h"
#include "exec/program_search.h"
#include "tests/exec/exec_fixture.h"

namespace velm::test {
namespace {

class search : public exec_fixture {};

TEST_F(search, analyse_path_cases) {
    std::filesystem::create_directories(host("work/sub/deep"));
    touch("work/file.txt", "x");
    struct row {
        const char* path;
        bool expect_file;
        int flags;  // low byte, and the directory bit of the high byte
        const char* full;
    };
    const row rows[] = {
        {"FILE.TXT", false, pa_name | pa_ext | pa_exists, "C:\\WORK\\FILE.TXT"},
        {"  c:\\work\\file.txt", false, pa_drive | pa_dir | pa_name | pa_ext | pa_exists,
         "C:\\WORK\\FILE.TXT"},
        {"sub\\..\\file.txt", false, pa_dir | pa_name | pa_ext | pa_exists, "C:\\WORK\\FILE.TXT"},
        {"C:/WORK/SUB", false, pa_drive | pa_dir | pa_directory, "C:\\WORK\\SUB\\"},
        {"C:\\WORK\\SUB", true, pa_drive | pa_dir | pa_name, "C:\\WORK\\SUB"},
        {"*.TX?", false, pa_wild | pa_name | pa_ext, "C:\\WORK\\*.TX?"},
        {"LONGNAMEXYZ.TEXT", false, pa_name | pa_ext, "C:\\WORK\\LONGNAME.TEX"},
        {"C:", false, pa_drive | pa_directory, "C:\\WORK\\"},
        {"\\", false, pa_dir | pa_directory, "C:\\"},
        {".", false, pa_dir | pa_directory, "C:\\WORK\\"},
        {"sub\\deep\\...", false, pa_dir | pa_directory, "C:\\WORK\\"},
        {"NEW.DAT", false, pa_name | pa_ext, "C:\\WORK\\NEW.DAT"},
    };
    for (const row& r : rows) {
        path_parts p;
        int f = analyse_path(r.path, r.expect_file, &p);
        EXPECT_EQ(f & (0xFF | pa_directory), r.flags) << r.path;
        EXPECT_EQ(p.full.view(), r.full) << r.path;
    }
    path_parts p;
    ASSERT_GT(analyse_path("C:\\WORK\\SUB\\X.Y", false, &p), 0);
    EXPECT_EQ(p.drive.view(), "C:");
    EXPECT_EQ(p.dir.view(), "\\WORK\\SUB\\");
    EXPECT_EQ(p.name.view(), "X");
    EXPECT_EQ(p.ext.view(), ".Y");
}

TEST_F(search, analyse_path_errors) {
    const std::string long_dir = "C:\\" + std::string(70, 'A') + "\\X";
    struct row {
        std::string path;
        int result;
    } rows[] = {
        {"1:\\X", -4},
        {"C:\\NOPE\\X.TXT", -2},
        {"..x", -3},
        {long_dir, -5},
    };
    for (const row& r : rows) {
        path_parts p;
        EXPECT_EQ(analyse_path(r.path, false, &p), r.result) << r.path;
        EXPECT_TRUE(p.full.empty()) << r.path;
    }
    // A drive with nothing behind it: the drive's directory cannot be read,
    // or the probe raises a critical error; never the DOS prompt.
    path_parts p;
    int r = analyse_path("Q:\\X.TXT", false, &p);
    EXPECT_TRUE(r == -1 || r == -6) << r;
}

TEST_F(search, program_search_order) {
    std::filesystem::create_directories(host("other"));
    touch("bin/tool.com");
    touch("bin/tool.exe");
    touch("work/prog.exe");
    touch("bin/prog.com");
    touch("bin/go.bat");
    touch("bin/data.txt");
    struct row {
        const char* name;
        int kind;
        const char* found;
    } rows[] = {
        {"TOOL", prog_program, "C:\\BIN\\TOOL.COM"},    // .COM before .EXE in one directory
        {"prog", prog_program, "C:\\WORK\\PROG.EXE"},   // current directory before PATH
        {"GO", prog_batch, "C:\\BIN\\GO.BAT"},
        {"go.Bat", prog_batch, "C:\\BIN\\GO.BAT"},
        {"DATA.TXT", prog_program, "C:\\BIN\\DATA.TXT"},
        {"CHILD.EXE", prog_program, "C:\\BIN\\CHILD.EXE"},  // host program without extension
        {"C:\\OTHER\\TOOL", prog_none, "C:\\OTHER\\TOOL"},  // a directory part: no PATH search
        {"..\\BIN\\TOOL.EXE", prog_program, "C:\\BIN\\TOOL.EXE"},
        {"MISSING", prog_none, "MISSING"},
        {"T*.COM", -3, "T*.COM"},
    };
    for (const row& r : rows) {
        fixed_str<81> name(r.name);
        EXPECT_EQ(find_program(&name), r.kind) << r.name;
        if (r.kind > 0) {
            EXPECT_EQ(name.view(), r.found) << r.name;
        }
    }
    fixed_str<81> empty;
    EXPECT_EQ(find_program(&empty), -7);  // no command processor known
}

// A program planted in the work directory (an extracted inner archive named
// UNZIP.BAT) is never found: not as the current directory, not through a PATH
// element that leads there, not by its full path.
TEST_F(search, nothing_is_found_in_the_work_directory) {
    std::filesystem::create_directories(host("work/z#/nest1"));
    touch("work/z#/unzip.bat", "@echo planted");
    touch("work/z#/nest1/arj.exe");
    touch("bin/unzip.exe");
    exec().work_dir.assign("C:\\work\\Z#");
    dos_putenv("PATH=C:\\WORK\\Z#\\NEST1;.;C:\\BIN");
    ASSERT_EQ(dos_change_dir("C:\\WORK\\Z#"), 0);
    struct row {
        const char* name;
        int kind;
        const char* found;
    } rows[] = {
        {"UNZIP", prog_program, "C:\\BIN\\UNZIP.EXE"},  // the current directory is passed over
        {"ARJ", prog_none, ""},                          // PATH into the work directory too
        {"C:\\WORK\\Z#\\UNZIP.BAT", prog_none, ""},
        {"NEST1\\ARJ.EXE", prog_none, ""},
    };
    for (const row& r : rows) {
        fixed_str<81> name(r.name);
        EXPECT_EQ(find_program(&name), r.kind) << r.name;
        if (r.kind > 0) {
            EXPECT_EQ(name.view(), r.found) << r.name;
        }
    }
    // Outside it the usual order holds.
    exec().work_dir.assign("C:\\ELSEWHR");
    fixed_str<81> name("UNZIP");
    EXPECT_EQ(find_program(&name), prog_batch);
    EXPECT_EQ(name.view(), "C:\\WORK\\Z#\\UNZIP.BAT");
}

TEST_F(search, command_processor_from_comspec_or_path) {
    touch("bin/command.com");
    dos_putenv("COMSPEC=C:\\BIN\\CHILD.EXE /E:512 /P");
    find_command_processor();
    EXPECT_EQ(exec().comspec.view(), "C:\\BIN\\CHILD.EXE");
    EXPECT_EQ(exec().comspec_args.view(), "/E:512 /P ");

    exec_reset();
    dos_putenv("COMSPEC=");
    find_command_processor();
    EXPECT_EQ(exec().comspec.view(), "C:\\BIN\\COMMAND.COM");
    EXPECT_EQ(exec().comspec_args.view(), "");

    exec_reset();
    dos_putenv("COMSPEC=C:\\NOWHERE\\SHELL.EXE");  // not there: COMMAND.COM along PATH
    find_command_processor();
    EXPECT_EQ(exec().comspec.view(), "C:\\BIN\\COMMAND.COM");

    exec_reset();
    std::filesystem::remove(host("bin/command.com"));
    find_command_processor();
    EXPECT_TRUE(exec().comspec.empty());
}

TEST_F(search, redirections_taken_out) {
    struct row {
        const char* tail;
        int result;
        const char* left, *in, *out, *err;
    } rows[] = {
        {"a >out.txt b", 0, "a  b", "", "out.txt", ""},
        {"a > C:\\X\\OUT.TXT", 0, "a ", "", "C:\\X\\OUT.TXT", ""},
        {"a >>log <in.txt", 0, "a  ", "in.txt", ">log", ""},
        {">&err.txt x", 0, " x", "", "", "err.txt"},
        {"x >>&err.txt", 0, "x ", "", "", ">err.txt"},
        {"a>o1;b", 0, "a;b", "", "o1", ""},
        {"a > o1 > o2", -1, nullptr, nullptr, nullptr, nullptr},
        {"a >", -1, nullptr, nullptr, nullptr, nullptr},
        {"a < |b", -1, nullptr, nullptr, nullptr, nullptr},
    };
    for (const row& r : rows) {
        std::string tail = r.tail;
        redirections red;
        EXPECT_EQ(split_redirection(&tail, &red), r.result) << r.tail;
        if (r.result != 0) continue;
        EXPECT_EQ(tail, r.left) << r.tail;
        EXPECT_EQ(red.in, r.in) << r.tail;
        EXPECT_EQ(red.out, r.out) << r.tail;
        EXPECT_EQ(red.err, r.err) << r.tail;
    }
}

// A user other than root may not write into the default swap directory
// "C:\" (the host root, or here a folder of root's): it is passed over for
// TMP, so swapped runs work for everyone. The swap file is private.
TEST_F(search, swap_directory_for_an_unprivileged_user) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    namespace fs = std::filesystem;
    fs::create_directories(host("rootonly"));
    fs::create_directories(host("tmpx"));
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(host("rootonly"), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(host("tmpx"), fs::perms::all);
    set_swap_directory("C:\\ROOTONLY");
    dos_putenv("TMP=C:\\TMPX");
    std::string name;
    ASSERT_EQ(find_swap_directory(&name), 1);
    EXPECT_EQ(name, "C:\\ROOTONLY\\");  // root may write there
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        std::string n;
        ::_exit(find_swap_directory(&n) == 1 && n == "C:\\TMPX\\" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::string path = "C:\\TMPX\\";
    int h = -1;
    ASSERT_EQ(port().create_unique(&path, 0, &h), 0);
    port().close(h);
    std::string hostp;
    ASSERT_EQ(dos_to_host(path, &hostp), 0);
    EXPECT_EQ(fs::status(hostp).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(search, swap_directory_candidates) {
    std::filesystem::create_directories(host("temp"));
    touch("work/plain.txt");
    std::string name;
    dos_putenv("TMP=C:\\MISSING");
    dos_putenv("TEMP=C:\\TEMP");
    EXPECT_EQ(find_swap_directory(&name), 1);
    EXPECT_EQ(name, "C:\\TEMP\\");  // a missing TMP falls through to TEMP

    dos_putenv("TMP=C:\\WORK\\PLAIN.TXT");  // a file is no directory
    dos_putenv("TEMP=C:\\MISSING");
    EXPECT_EQ(find_swap_directory(&name), 1);
    EXPECT_EQ(name, "C:\\WORK\\");  // then the current directory

    set_swap_directory("C:\\TEMP");
    EXPECT_EQ(find_swap_directory(&name), 1);
    EXPECT_EQ(name, "C:\\TEMP\\");  // the configured directory comes first

    // A read-only directory is passed over, where the host can say so.
    std::filesystem::create_directories(host("ro"));
    std::filesystem::permissions(host("ro"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    std::uint16_t a = 0;
    if (port().get_attr("C:\\RO", &a) == 0 && (a & dos_attr_read_only)) {
        set_swap_directory("C:\\RO");
        EXPECT_EQ(find_swap_directory(&name), 1);
        EXPECT_EQ(name, "C:\\WORK\\");
    }
}

}  // namespace
}  // namespace velm::test
