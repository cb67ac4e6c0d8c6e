// Self-extractors written back as plain archives: the corpus SFX files and
// ones made here by the real archivers, each result listed by its format's
// own lister.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "filemgr/file_ops.h"
#include "platform/dos.h"
#include "tui/keys.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

bool screen_shows(const std::string& text) {
    for (int r = 0; r < 25; ++r)
        if (screen_row(r).find(text) != std::string::npos) return true;
    return false;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct sfx_case {
    std::string file;                     // corpus name, or "" when made here
    std::string made;                     // host name of one made here
    std::string new_name;                 // host name of the result
    std::vector<std::string> lister;      // the format's own lister, the file appended
    std::string member;                   // a name the listing shows
};

void check(velm_env& env, const sfx_case& c, const std::string& dos) {
    bool complete = false;
    test::on_first_wait([&] {
        complete = screen_shows("CONVERSION COMPLETE");
        if (!complete)
            for (int r = 0; r < 25; ++r) ADD_FAILURE() << screen_row(r);
    }, {' '});
    ASSERT_EQ(unsfx(dos.c_str()), 0);
    EXPECT_TRUE(complete);
    std::vector<std::string> argv = c.lister;
    argv.push_back(env.host(c.new_name));
    std::string out;
    EXPECT_EQ(test::run(argv, env.dir().path(), &out), 0) << out;
    EXPECT_NE(out.find(c.member), std::string::npos) << out;
    // The self-extractor is left as it was; the new file is the archive part.
    EXPECT_LT(fs::file_size(env.host(c.new_name)), fs::file_size(env.host(c.made)));
}

TEST(Unsfx, CorpusSelfExtractorsBecomePlainArchives) {
    const std::vector<sfx_case> cases = {
        {"lhasa_lha213_sfx.exe", "lha213.exe", "lha213.lzh", {"lhasa", "l"}, ""},
        {"rar_sfx_stub4000.exe", "stub4000.exe", "stub4000.rar", {"unrar", "l"}, "test.txt"},
    };
    for (const sfx_case& c : cases) {
        SCOPED_TRACE(c.file);
        auto src = test::corpus_file(c.file);
        if (src.empty()) GTEST_SKIP() << "corpus not present";
        if (!test::have_program(c.lister[0])) GTEST_SKIP() << c.lister[0] << " not installed";
        velm_env env;
        fs::copy_file(src, env.host(c.made));
        std::string dos = "C:\\" + upper(c.made);
        check(env, c, dos);
        // A second conversion finds the result already there.
        bool refused = false;
        test::on_first_wait([&] { refused = screen_shows("Already exists."); }, {' '});
        EXPECT_EQ(unsfx(dos.c_str()), 1);
        EXPECT_TRUE(refused);
    }
}

// A stub of a known self-extractor length before a ZIP made by zip, whose
// offsets zip -A made count from the stub: the ZIP cut out of it has them
// rebased, so unzip tests it clean.
TEST(Unsfx, ZipSelfExtractorIsRebased) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    test::write_file(env.host("one.txt"), std::string(3000, 'o'));
    test::write_file(env.host("two.txt"), "two\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "pack.zip", "one.txt", "two.txt"}, env.dir().path()), 0);
    std::string stub = "MZ" + std::string(2934 - 2, '\0');  // the "[ZIP110-M ]" stub's length
    test::write_file(env.host("pack.exe"), stub + test::read_file(env.host("pack.zip")));
    ASSERT_EQ(test::run({"zip", "-q", "-A", "pack.exe"}, env.dir().path()), 0);
    fs::remove(env.host("pack.zip"));
    sfx_case c{"", "pack.exe", "PACK.ZIP", {"unzip", "-t"}, "No errors detected"};
    check(env, c, "C:\\PACK.EXE");
    EXPECT_EQ(fs::file_size(env.host("PACK.ZIP")), fs::file_size(env.host("pack.exe")) - stub.size());
}

// An ARJ archive behind a stub is found by the header search; the result
// starts with the ARJ header. A plain archive is no self-extractor.
TEST(Unsfx, ArjSelfExtractorAndAPlainArchive) {
    VELM_REQUIRE_PROGRAM("arj");
    velm_env env;
    test::write_file(env.host("a.txt"), "arj member\n");
    ASSERT_EQ(test::run({"arj", "a", "-2d", "-y", "plain.arj", "a.txt"}, env.dir().path()), 0);
    test::write_file(env.host("selfx.exe"), "MZ" + std::string(5000, 'x') + test::read_file(env.host("plain.arj")));
    sfx_case c{"", "selfx.exe", "SELFX.ARJ", {"arj", "l"}, "a.txt"};
    check(env, c, "C:\\SELFX.EXE");
    EXPECT_EQ(test::read_file(env.host("SELFX.ARJ")), test::read_file(env.host("plain.arj")));
    bool said = false;
    test::on_first_wait([&] { said = screen_shows("Self extracting file"); }, {' '});
    EXPECT_EQ(unsfx("C:\\PLAIN.ARJ"), 1);
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace velm
