// A failed run says why: the error box holds the exit code and the
// program's own last words, F3 shows everything it wrote in the internal
// viewer, and Esc gives back the window as it was. Through the real program
// on the headless PC with the default record (the DOS front ends over the
// host's tools), C: a throw-away folder. Standard error stays the console,
// as on a terminal, so what the front ends say lands in the DOS window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/dos.h"
#include "platform/program_start.h"
#include "tests/support/host_archivers.h"
#include "tui/keys.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

// The screen as text, the figures that move on their own masked.
std::string whole_screen() {
    std::string s;
    for (int r = 0; r < 25; ++r) s += screen_row(r) + "\n";
    return test::steady_screen(s);
}

std::vector<int> typed(const std::vector<int>& before, const std::string& text) {
    std::vector<int> k = before;
    k.push_back(key_home);
    k.push_back(key_ctrl_end);
    for (char c : text) k.push_back(static_cast<unsigned char>(c));
    k.push_back(key_enter);
    return k;
}

// The default record with the front ends on E: and the host's tools on U:;
// TEST.ZIP in C:\ARCS.
void default_record_with(velm_env& env, bool console = true) {
    fs::create_directories(env.host("src"));
    fs::create_directories(env.host("arcs"));
    test::write_file(env.host("src/alpha.txt"), std::string(500, 'a'));
    test::write_file(env.host("src/beta.txt"), "beta\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../arcs/test.zip", "alpha.txt", "beta.txt"}, env.host("src")), 0);
    // H.ZIP in C:\HOSTILE: a good member and one named "../evil.txt" (made
    // under a name of the same length, then renamed in both headers).
    fs::create_directories(env.host("hostile"));
    test::write_file(env.host("src/abcevil.txt"), "evil\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../hostile/h.zip", "beta.txt", "abcevil.txt"}, env.host("src")), 0);
    std::string bytes = test::read_file(env.host("hostile/h.zip"));
    for (std::size_t at = bytes.find("abcevil.txt"); at != std::string::npos; at = bytes.find("abcevil.txt"))
        bytes.replace(at, 11, "../evil.txt");
    test::write_file(env.host("hostile/h.zip"), bytes);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    env.write_config(rec);
    env.put_help_file();
    dos_map_drive('U' - 'A', test::host_tools_dir());
    dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
    dos_putenv("PATH=C:\\;E:\\;U:\\");
    // Handles 0-2 as they are now are the console (the headless run keeps
    // standard output for itself afterwards).
    if (console) dos_mark_console();
}

struct failure_case {
    const char* name;
    const char* start;            // VELM's file specification
    std::vector<int> before;      // keys that reach the window the failure starts from
    std::vector<int> fail;        // keys that make the program fail
    const char* code;             // "ERROR CODE=n"
    std::vector<const char*> words;  // what the box must say besides the code
    const char* next;             // what the operation shows after the box ("" nothing)
};

TEST(FailureWords, each_box_holds_the_code_and_the_reason_f3_shows_the_output_and_esc_gives_the_window_back) {
    for (const char* p : {"zip", "unzip"}) VELM_REQUIRE_PROGRAM(p);
    const failure_case cases[] = {
        {"add of a missing file", "C:\\ARCS\\TEST.ZIP", {}, typed({'A'}, "C:\\NOSUCH.TXT"), "ERROR CODE=12",
         {"PKZIP: no files found"}, ""},
        {"a pattern that matches nothing", "C:\\ARCS\\TEST.ZIP", {}, typed({key_alt_e}, "NOSUCH.*"),
         "ERROR CODE=11", {"PKUNZIP: no matching members found"}, ""},
        // PKUNZIP's warning code alone shows no box; its refusal does, and the
        // batch (Alt-X) ends with its summary.
        {"a refused hostile member", "C:\\HOSTILE\\*.*", {key_down}, {key_alt_x}, "ERROR CODE=1",
         {"PKUNZIP: member ../evil.txt refused", "FILE: C:\\HOSTILE\\H.ZIP"},
         "Extracted 0 of 1 archive(s) without errors; 1 failed or incomplete"},
        // The RAR writer is not here: the front end says so (swapped run on the
        // whole screen, its standard error kept); the box names the step.
        {"conversion to RAR", "C:\\ARCS\\*.*", {key_down}, {key_alt_v, key_end, key_enter, 'N', 'N'},
         "ERROR CODE=7", {"RAR:", "Conversion failed while packing the new RAR file", "FILE: C:\\ARCS\\TEST.ZIP"},
         "deleted the unfinished file"},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        velm_env env;
        default_record_with(env);
        std::string before, box, viewer, next, after;
        std::vector<velm_env::step> steps{{c.before, [&] { before = whole_screen(); }},
                                          {c.fail, [&] { box = whole_screen(); }},
                                          {{key_f3}, [&] { viewer = whole_screen(); }},
                                          {{key_esc}, [&] { next = after = whole_screen(); }}};
        if (*c.next) steps.push_back({{key_esc}, [&] { after = whole_screen(); }});
        env.steps(steps);
        env.run({c.start});
        EXPECT_NE(box.find(c.code), std::string::npos) << box << env.out();
        for (const char* w : c.words) EXPECT_NE(box.find(w), std::string::npos) << w << "\n" << box;
        EXPECT_NE(box.find("F3=SHOW OUTPUT"), std::string::npos) << box;
        // The viewer holds the program's whole output, the reason among it.
        EXPECT_NE(viewer.find("PROGRAM OUTPUT"), std::string::npos) << viewer;
        EXPECT_NE(viewer.find(c.words[0]), std::string::npos) << viewer;
        if (*c.next) {
            EXPECT_NE(next.find(c.next), std::string::npos) << next;
        }
        // No DOS window frame left behind: the window is back as it was.
        EXPECT_EQ(after.find("DOS WINDOW"), std::string::npos) << after;
        EXPECT_EQ(after, before);
    }
}

// The conversion's second box goes too, and the directory window is back whole.
TEST(FailureWords, a_failed_conversion_gives_the_directory_window_back) {
    for (const char* p : {"zip", "unzip"}) VELM_REQUIRE_PROGRAM(p);
    velm_env env;
    default_record_with(env);
    std::string before, after;
    env.steps({{{key_down}, [&] { before = whole_screen(); }},
               {{key_alt_v, key_end, key_enter, 'N', 'N'}, nullptr},
               {{key_esc}, nullptr},
               {{key_esc}, [&] { after = whole_screen(); }}});
    env.run({"C:\\ARCS\\*.*"});
    EXPECT_EQ(after, before);
    // The original stays, and nothing of the failed attempt is left beside it.
    EXPECT_TRUE(fs::exists(env.host("arcs/test.zip")));
    for (auto& e : fs::directory_iterator(env.host("arcs")))
        EXPECT_EQ(e.path().filename().string().find("VELMCV"), std::string::npos) << e.path();
}

// Ctrl-V over two tagged archives to a format the host cannot write: each
// box names its file, and the batch ends with one line that counts them.
TEST(FailureWords, a_conversion_batch_names_each_file_and_ends_with_a_summary) {
    for (const char* p : {"zip", "unzip"}) VELM_REQUIRE_PROGRAM(p);
    velm_env env;
    default_record_with(env);
    fs::copy_file(env.host("arcs/test.zip"), env.host("arcs/two.zip"));
    std::string first, second, summary;
    env.steps({{{key_ctrl_space, key_ctrl_v, key_end, key_enter, 'N', 'N'}, [&] { first = whole_screen(); }},
               {{key_esc}, nullptr},
               {{key_esc}, [&] { second = whole_screen(); }},
               {{key_esc}, nullptr},
               {{key_esc}, [&] { summary = whole_screen(); }},
               {{key_enter}, nullptr}});
    env.run({"C:\\ARCS\\*.*"});
    EXPECT_NE(first.find("FILE: C:\\ARCS\\TEST.ZIP"), std::string::npos) << first;
    EXPECT_NE(second.find("FILE: C:\\ARCS\\TWO.ZIP"), std::string::npos) << second;
    EXPECT_NE(summary.find("Converted 0 of 2 file(s) to RAR, 2 failed"), std::string::npos) << summary;
    EXPECT_TRUE(fs::exists(env.host("arcs/test.zip")));
    EXPECT_TRUE(fs::exists(env.host("arcs/two.zip")));
}

// A format whose program said it cannot write here is marked in the target
// list for the rest of the session; the other formats are not.
TEST(FailureWords, a_format_that_cannot_be_written_here_is_marked_in_the_list) {
    for (const char* p : {"zip", "unzip"}) VELM_REQUIRE_PROGRAM(p);
    velm_env env;
    default_record_with(env);
    std::string list_before, list_after;
    env.steps({{{key_down, key_alt_v}, [&] { list_before = whole_screen(); }},
               {{key_end, key_enter, 'N', 'N'}, nullptr},
               {{key_esc}, nullptr},
               {{key_esc}, nullptr},
               {{key_alt_v}, [&] { list_after = whole_screen(); }},
               {{key_esc}, nullptr}});
    env.run({"C:\\ARCS\\*.*"});
    EXPECT_EQ(list_before.find("CANNOT WRITE"), std::string::npos) << list_before;
    EXPECT_NE(list_after.find("RAR (CANNOT WRITE)"), std::string::npos) << list_after << env.out();
    EXPECT_NE(list_after.find("ZIP"), std::string::npos);
    EXPECT_EQ(list_after.find("ZIP (CANNOT WRITE)"), std::string::npos);
}

// A program that said nothing in the window: the code is named in words.
TEST(FailureWords, a_code_without_words_is_named_in_words) {
    for (const char* p : {"zip", "unzip"}) VELM_REQUIRE_PROGRAM(p);
    velm_env env;
    // Standard error not the console: the front end's line goes there, and
    // the window keeps nothing.
    default_record_with(env, false);
    std::fflush(stderr);
    int saved = ::dup(2);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
    std::string box;
    env.steps({{typed({key_alt_e}, "NOSUCH.*"), [&] { box = whole_screen(); }}});
    env.run({"C:\\ARCS\\TEST.ZIP"});
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_NE(box.find("ERROR CODE=11 (no matching files)"), std::string::npos) << box;
    EXPECT_EQ(box.find("F3=SHOW OUTPUT"), std::string::npos) << box;
}

}  // namespace
}  // namespace velm
