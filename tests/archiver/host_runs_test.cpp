// Real runs of the host's archivers with the tabled commands, under the host
// profile: unzip/zip for ZIP, arj for ARJ.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "archiver/host_profile.h"
#include "tests/archiver/archiver_fixture.h"
#include "tests/support/test_support.h"

// posix_spawnp below hands this environment to each child, so the archivers run with the test's
// own environment variables.
extern char** environ;

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// Runs a command line as its words, never through a shell, in dir, with no
// terminal to ask questions on.
int run_words(const std::string& line, const fs::path& dir) {
    // Splits on whitespace with no quoting. "unzip -C -j /t/x.zip A.TXT " becomes five words and
    // the trailing blank is dropped; a path holding a space would become two words.
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    // A blank line starts nothing and gives -1, the same value as a failed start or a child ended
    // by a signal.
    if (words.empty()) return -1;
    std::vector<char*> argv;
    // The pointers refer into the strings in words, which stay alive until the spawn returns.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // With standard input on /dev/null, a program that asks a question reads end of file instead
    // of waiting; its output and error text are discarded.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // The child changes into dir before it starts, and the test process's own working directory is
    // left alone.
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid;
    // The p variant looks argv[0] up along PATH. A non-zero result means no child started, and -1
    // is returned once the file actions are freed.
    int err = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit gives its code, e.g. 11 from unzip when no member matched; an end by signal
    // gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the archiver code under the host profile with two services replaced. Directory changes are
// only remembered, and each program line is logged and then really run in the remembered
// directory.
struct host_runs_test : archiver_fixture {
    temp_dir tmp;
    fs::path cwd;

    void SetUp() override {
        archiver_fixture::SetUp();
        apply_host_profile(config());
        // Runs happen in the temporary folder until the code under test changes directory.
        cwd = tmp.path();
        auto& sv = archiver().services;
        // Accepts any path, even one that does not exist, and reports success; the next spawn runs
        // there.
        sv.change_directory = [this](const char* d) {
            cwd = d;
            return 0;
        };
        sv.run_program = [this](const char* line, int mode, int screen) {
            // Logged as mode|screen|line, e.g. "3|11|unzip -C -j <zip> A.TXT ".
            runs.push_back(std::to_string(mode) + "|" + std::to_string(screen) + "|" + line);
            return run_words(line, cwd);
        };
        write_file(tmp / "A.TXT", "alpha\n");
        write_file(tmp / "B.TXT", "beta\n");
        fs::create_directory(tmp / "out");
    }

    // Rebuilds the table and selects the format by letter. It then copies the command picked by
    // the member pointer (extract, test or delete_) into the options, with the method, work option
    // and work directory. A failed ASSERT returns only from fill.
    void fill(char type, const char* archiver_record::*op) {
        init_archiver_table();
        ASSERT_EQ(select_archiver(type), 0);
        auto& s = archiver();
        s.options.command = s.current.*op;
        s.options.method = s.current.method_option;
        s.options.work_option = s.current.work_option;
        s.options.work_dir = s.current.work_dir;
    }

    // unzip -Z1 prints one bare name per line, so a zip holding only A.TXT gives "A.TXT\n".
    std::string listing_zip(const fs::path& a) {
        std::string out;
        run({"unzip", "-Z1", a.string()}, {}, &out);
        return out;
    }
};

TEST_F(host_runs_test, unzip_extracts_tests_and_zip_deletes) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    ASSERT_EQ(run({"zip", "-q", "x.zip", "A.TXT", "B.TXT"}, tmp.path()), 0);
    const std::string zip = (tmp / "x.zip").string();
    const std::string out = (tmp / "out").string();

    fill('Z', &archiver_record::extract);
    build_command(zip.c_str(), out.c_str(), "A.TXT", "", side_extract);
    EXPECT_EQ(run_extract_program(0), 0);
    // ZIP extraction is logged with mode 3 and screen 11, and the member list ends in a blank.
    EXPECT_EQ(runs.back(), "3|11|unzip -C -j " + zip + " A.TXT ");
    EXPECT_EQ(read_file(tmp / "out" / "A.TXT"), "alpha\n");
    EXPECT_FALSE(fs::exists(tmp / "out" / "B.TXT"));

    fill('Z', &archiver_record::test);
    build_command(zip.c_str(), nullptr, nullptr, nullptr, side_read);
    EXPECT_EQ(run_extract_program(10), 0);

    fill('Z', &archiver_record::delete_);
    build_command(zip.c_str(), nullptr, "B.TXT", "", side_change);
    EXPECT_EQ(run_compress_program(0), 0);
    EXPECT_EQ(listing_zip(tmp / "x.zip"), "A.TXT\n");
    // A run that exits with 0 adds nothing to prog_boxes.
    EXPECT_TRUE(prog_boxes.empty());
}

TEST_F(host_runs_test, unzip_failures_show_the_real_exit_code) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    ASSERT_EQ(run({"zip", "-q", "x.zip", "A.TXT"}, tmp.path()), 0);
    const std::string zip = (tmp / "x.zip").string();
    std::string bytes = read_file(tmp / "x.zip");
    // The first 40 bytes of a valid zip make a file the test expects unzip to reject with code 9.
    write_file(tmp / "bad.zip", bytes.substr(0, 40));
    const std::string bad = (tmp / "bad.zip").string();

    fill('Z', &archiver_record::extract);
    build_command(zip.c_str(), (tmp / "out").string().c_str(), "NOPE.TXT", "", side_extract);
    EXPECT_EQ(run_extract_program(0), 11);  // no member matched

    fill('Z', &archiver_record::test);
    build_command(bad.c_str(), nullptr, nullptr, nullptr, side_read);
    EXPECT_EQ(run_extract_program(10), 9);  // not a zip file
    // Each failing run adds one code|program entry, in run order.
    EXPECT_EQ(prog_boxes, (std::vector<std::string>{"11|unzip", "9|unzip"}));
}

TEST_F(host_runs_test, arj_extracts_tests_and_deletes) {
    VELM_REQUIRE_PROGRAM("arj");
    std::string made;
    ASSERT_EQ(run({"arj", "a", "-2d", "y.arj", "A.TXT", "B.TXT"}, tmp.path(), &made), 0);
    const std::string arj = (tmp / "y.arj").string();
    const std::string out = (tmp / "out").string();

    fill('R', &archiver_record::extract);
    build_command(arj.c_str(), out.c_str(), "B.TXT", "", side_extract);
    EXPECT_EQ(run_extract_program(0), 0);
    // ARJ extraction is logged with mode 1 and screen 0.
    EXPECT_EQ(runs.back(), "1|0|arj e " + arj + " B.TXT ");
    EXPECT_EQ(read_file(tmp / "out" / "B.TXT"), "beta\n");
    EXPECT_FALSE(fs::exists(tmp / "out" / "A.TXT"));

    fill('R', &archiver_record::test);
    build_command(arj.c_str(), nullptr, nullptr, nullptr, side_read);
    EXPECT_EQ(run_extract_program(10), 0);

    fill('R', &archiver_record::delete_);
    build_command(arj.c_str(), nullptr, "A.TXT", "", side_change);
    EXPECT_EQ(run_compress_program(0), 0);
    std::string listing;
    run({"arj", "l", arj}, {}, &listing);
    // arj l prints headers around the names, so only whether each name appears is checked.
    EXPECT_EQ(listing.find("A.TXT"), std::string::npos) << listing;
    EXPECT_NE(listing.find("B.TXT"), std::string::npos) << listing;
    EXPECT_TRUE(prog_boxes.empty());
}

TEST_F(host_runs_test, arj_failures_show_the_real_exit_code) {
    VELM_REQUIRE_PROGRAM("arj");
    std::string made;
    ASSERT_EQ(run({"arj", "a", "-2d", "y.arj", "A.TXT"}, tmp.path(), &made), 0);
    const std::string arj = (tmp / "y.arj").string();
    write_file(tmp / "junk.arj", "this is no archive at all\n");
    const std::string junk = (tmp / "junk.arj").string();

    fill('R', &archiver_record::extract);
    build_command(arj.c_str(), (tmp / "out").string().c_str(), "NOPE.TXT", "", side_extract);
    EXPECT_EQ(run_extract_program(0), 1);  // member missing

    fill('R', &archiver_record::test);
    build_command(junk.c_str(), nullptr, nullptr, nullptr, side_read);
    EXPECT_EQ(run_extract_program(10), 9);  // not an ARJ archive
    EXPECT_EQ(prog_boxes, (std::vector<std::string>{"1|arj", "9|arj"}));
}

}  // namespace
}  // namespace velm::test
