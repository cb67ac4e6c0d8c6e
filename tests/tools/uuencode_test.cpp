// Uuencoding against the host's sharutils both ways, the exact text of the
// small cases, damaged input, and the command with its prompt and notices.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/host_archivers.h"
#include "archivewin/archive_window.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "viewer/external_tools.h"
#include "tools/uuencode.h"
#include "tui/keys.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

std::string binary(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + seed * 11 + (i >> 3)) & 0xFF);
    return s;
}

// Encodes C:\<name> into C:\OUT\; the output path.
std::string encode(const std::string& name) {
    // The target starts as a directory with its trailing backslash. After the call it holds the
    // full output path, which encode returns.
    fixed_str<81> target("C:\\OUT\\");
    EXPECT_EQ(uu_encode_file(("C:\\" + name).c_str(), target), uu_done) << name;
    return target.c_str();
}

// velm_env maps the host folder to C:, so "out" here is C:\OUT for the code under test.
struct uu_env {
    velm_env env;
    uu_env() {
        fs::create_directory(env.host("out"));
        // Each test starts from uu_reset's state, so hooks such as may_replace or ask_output_dir
        // set by an earlier test do not carry over.
        uu_reset();
    }
    // A host path inside out/, for reading what was written to C:\OUT\.
    std::string out(const std::string& name) const { return env.host("out/" + name); }
};

// The name VELM gives a file it makes: as DOS writes it.
std::string dos_name(std::string n) {
    // Host paths compare case-sensitively, so expected names must match the capitals VELM writes,
    // for example "a" becomes "A".
    for (auto& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n;
}

TEST(Uuencode, TextOfTheSmallCases) {
    uu_env e;
    test::write_file(e.env.host("empty.bin"), "");
    test::write_file(e.env.host("one"), "A");
    test::write_file(e.env.host("report.txt"), std::string(45, 'x') + "ab");
    EXPECT_EQ(encode("EMPTY.BIN"), "C:\\OUT\\EMPTY.UUE");
    // Output lines end in CRLF and the text opens with an empty line. An empty input gives only
    // the begin line, the zero-length line "`" and end.
    EXPECT_EQ(test::read_file(e.out("EMPTY.UUE")), "\r\nbegin 644 EMPTY.BIN\r\n`\r\nend\r\n");
    // No extension: ".UUE" is appended to the name.
    EXPECT_EQ(encode("ONE"), "C:\\OUT\\ONE.UUE");
    // One input byte gives one short data line and then the zero-length line.
    EXPECT_EQ(test::read_file(e.out("ONE.UUE")), "\r\nbegin 644 ONE\r\n!00``\r\n`\r\nend\r\n");
    // 45 bytes fill a line ("M"); 2 more end in a whole group of four.
    EXPECT_EQ(encode("REPORT.TXT"), "C:\\OUT\\REPORT.UUE");
    std::string t = test::read_file(e.out("REPORT.UUE"));
    std::vector<std::string> lines;
    // Splits on CRLF. The text starts with CRLF, so lines[0] is empty and the begin line is
    // lines[1].
    for (std::size_t a = 0, b; (b = t.find("\r\n", a)) != std::string::npos; a = b + 2) lines.push_back(t.substr(a, b - a));
    // Six lines: empty, begin, the full 45-byte line, the 2-byte line, "`" and end.
    ASSERT_EQ(lines.size(), 6u) << t;
    // 45 bytes are 15 groups of 3, giving 60 characters plus the length character, so 61.
    EXPECT_EQ(lines[2].size(), 61u);
    EXPECT_EQ(lines[2][0], 'M');
    // The 2 leftover bytes are padded to one group of 3, giving 4 characters plus the length
    // character, so 5 characters.
    EXPECT_EQ(lines[3], "\"86(`");
    EXPECT_EQ(lines[4], "`");
    EXPECT_EQ(lines[5], "end");
}

// Every length 0..200 and a 10 MB file, through sharutils both ways.
TEST(Uuencode, InteroperatesWithSharutils) {
    VELM_REQUIRE_PROGRAM("uuencode");
    VELM_REQUIRE_PROGRAM("uudecode");
    uu_env e;
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 200; ++n) sizes.push_back(n);
    // 10u << 20 is 10 MiB. The lengths 0..200 cover every remainder modulo 3 and modulo 45 across
    // several full lines.
    sizes.push_back(10u << 20);
    for (std::size_t n : sizes) {
        SCOPED_TRACE("length " + std::to_string(n));
        std::string data = binary(n, static_cast<unsigned>(n));
        test::write_file(e.env.host("data.bin"), data);
        // Ours, decoded by sharutils.
        encode("DATA.BIN");
        // Removed first, so the comparison below sees this length's decode and not a file left
        // from the previous length.
        fs::remove(e.out("data.bin"));
        ASSERT_EQ(test::run({"uudecode", "-o", e.out("data.bin"), e.out("DATA.UUE")}), 0);
        EXPECT_TRUE(test::read_file(e.out("data.bin")) == data);
        // Sharutils', decoded by ours.
        std::string theirs;
        // The third argument to uuencode is the name written on its begin line. The decoder uses
        // that name, not the input file's, which is why FROM.BIN appears below.
        ASSERT_EQ(test::run({"uuencode", e.env.host("data.bin"), "FROM.BIN"}, {}, &theirs), 0);
        test::write_file(e.env.host("from.uue"), theirs);
        fixed_str<81> target("C:\\OUT\\");
        ASSERT_EQ(uu_decode_file("C:\\FROM.UUE", target), uu_done);
        // The decoder, too, rewrites the target from a directory into the full path of the file it
        // made.
        EXPECT_EQ(std::string(target.c_str()), "C:\\OUT\\FROM.BIN");
        EXPECT_TRUE(test::read_file(e.out("FROM.BIN")) == data);
    }
}

// Each row gives a text, the result it must yield and the output bytes when one is made. A null
// bytes field means no output file may exist afterwards.
TEST(Uudecode, MailAroundTheTextAndDamagedTexts) {
    uu_env e;
    struct row {
        const char* label;
        std::string text;
        int result;
        const char* bytes;  // of the output, when made
    } rows[] = {
        {"headers before, text after", "From: a@b\nSubject: x\n\nbegin 600 HI.TXT\n\":&D`\n`\nend\nsignature\n", uu_done, "hi"},
        {"blank for zero", "begin 644 HI.TXT\n\":&D \n \nend\n", uu_done, "hi"},
        {"mailer cut the trailing blanks", "begin 644 HI.TXT\n#86*\n`\nend", uu_done, "ab\x80"},
        {"no begin line", "\":&D`\n`\nend\n", uu_invalid, nullptr},
        {"ends before the zero line", "begin 644 HI.TXT\n\":&D`\n", uu_invalid, nullptr},
        {"something else than end", "begin 644 HI.TXT\n\":&D`\n`\nthe end\n", uu_invalid, nullptr},
        {"no name", "begin 644\n`\nend\n", uu_invalid, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Cleared per row, so a file made by an earlier row cannot mask a row that must leave
        // nothing.
        fs::remove(e.out("HI.TXT"));
        test::write_file(e.env.host("in.uue"), r.text);
        fixed_str<81> target("C:\\OUT\\");
        EXPECT_EQ(uu_decode_file("C:\\IN.UUE", target), r.result);
        if (r.bytes) EXPECT_EQ(test::read_file(e.out("HI.TXT")), r.bytes);
        else EXPECT_FALSE(fs::exists(e.out("HI.TXT")));  // nothing left behind
    }
}

TEST(Uudecode, NameFromTheTextCannotLeaveTheTarget) {
    uu_env e;
    fs::create_directory(e.env.host("out/sub"));
    // The begin line's name carries directory steps upward. The expectations show only the last
    // component is used, inside the given target.
    test::write_file(e.env.host("in.uue"), "begin 644 ..\\..\\EVIL.TXT\n\":&D`\n`\nend\n");
    fixed_str<81> target("C:\\OUT\\SUB\\");
    EXPECT_EQ(uu_decode_file("C:\\IN.UUE", target), uu_done);
    // The name lands directly in the target directory, and neither the host root nor out/ receives
    // a file.
    EXPECT_STREQ(target.c_str(), "C:\\OUT\\SUB\\EVIL.TXT");
    EXPECT_TRUE(fs::exists(e.env.host("out/sub/EVIL.TXT")));
    EXPECT_FALSE(fs::exists(e.env.host("evil.txt")));
    EXPECT_FALSE(fs::exists(e.env.host("out/evil.txt")));
}

// The output's name is an existing file: it is replaced only by a whole,
// valid text and only when allowed; otherwise it stays byte for byte, and
// nothing of the decode is left beside it.
int g_asked = 0;
// Hook for may_replace: it counts how often the question is asked and answers with g_allow.
bool g_allow = false;
bool answer_replace(const char*) {
    ++g_asked;
    return g_allow;
}

// The host file is lower case while the text names README.TXT. The expectations show the decode
// treats that file as the existing output and writes to it when allowed.
TEST(Uudecode, AnExistingOutputIsAskedForAndNeverLost) {
    uu_env e;
    const std::string valid = "begin 644 README.TXT\n\":&D`\n`\nend\n";
    const std::string invalid = "begin 644 README.TXT\n\":&D`\n";
    struct row {
        const char* label;
        const std::string* text;
        bool hook, allow;
        int result, asked;
        const char* after;
    } rows[] = {
        {"invalid text, no question asked", &invalid, false, false, uu_invalid, 0, "mine"},
        {"invalid text after yes", &invalid, true, true, uu_invalid, 1, "mine"},
        {"valid text, answer no", &valid, true, false, uu_kept, 1, "mine"},
        {"valid text, answer yes", &valid, true, true, uu_done, 1, "hi"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        // Rebuilt per row so the count of files at the end is exact.
        fs::remove_all(e.out(""));
        fs::create_directory(e.out(""));
        test::write_file(e.out("readme.txt"), "mine");
        test::write_file(e.env.host("in.uue"), *r.text);
        // A null hook means no question can be asked. In the first row the invalid text must still
        // leave the file untouched.
        uu().may_replace = r.hook ? answer_replace : nullptr;
        g_asked = 0;
        g_allow = r.allow;
        fixed_str<81> target("C:\\OUT\\");
        EXPECT_EQ(uu_decode_file("C:\\IN.UUE", target), r.result);
        EXPECT_EQ(g_asked, r.asked);
        EXPECT_EQ(test::read_file(e.out("readme.txt")), r.after);
        // A count of one shows no second file, temporary or partial, stays beside readme.txt in
        // any row, including "invalid text after yes".
        int files = 0;
        for ([[maybe_unused]] const auto& f : fs::directory_iterator(e.out(""))) ++files;
        EXPECT_EQ(files, 1);  // no temporary left beside it
    }
    // A new name needs no question.
    fs::remove(e.out("readme.txt"));
    // Reset so the check below shows the hook is not called when the output name is new.
    g_asked = 0;
    uu().may_replace = answer_replace;
    test::write_file(e.env.host("in.uue"), valid);
    fixed_str<81> target("C:\\OUT\\");
    EXPECT_EQ(uu_decode_file("C:\\IN.UUE", target), uu_done);
    EXPECT_EQ(g_asked, 0);
    EXPECT_EQ(test::read_file(e.out("readme.txt")), "hi");
}

// The question itself, from the command: N keeps the file with no error box.
TEST(UuCommand, OverwriteQuestionFollowsTheConfiguration) {
    uu_env e;
    test::write_file(e.out("readme.txt"), "mine");
    test::write_file(e.env.host("in.uue"), "begin 644 README.TXT\n\":&D`\n`\nend\n");
    // The directory a command's prompt starts from. Here the prompt hook returns 0 without
    // changing it, so output goes to C:\OUT\.
    startup().extract_dir.assign("C:\\OUT\\");
    uu().ask_output_dir = [] { return 0; };
    // uu_ask_replace draws the question on screen, so the answers come as keys through the steps.
    uu().may_replace = uu_ask_replace;
    std::string shown;
    auto look = [&] {
        shown.clear();
        for (int r = 0; r < 25; ++r) shown += screen_row(r);
    };
    // The first step records the screen while the question waits. 'N' then keeps the file, and no
    // further key is needed because no error box follows.
    e.env.steps({{{}, look}, {{'N'}, nullptr}});
    EXPECT_EQ(uu_command("C:\\IN.UUE", 'D'), uu_kept);
    EXPECT_NE(shown.find("OUTPUT FILE EXISTS. OVER-WRITE THE FILE? Y OR N->"), std::string::npos);
    EXPECT_EQ(test::read_file(e.out("readme.txt")), "mine");
    // After 'Y' the Enter closes the notice that the file was made.
    e.env.steps({{{}, nullptr}, {{'Y'}, nullptr}, {{key_enter}, nullptr}});
    EXPECT_EQ(uu_command("C:\\IN.UUE", 'D'), uu_done);
    EXPECT_EQ(test::read_file(e.out("readme.txt")), "hi");
    // Not asking: configured so, the file is replaced at once.
    config().ask_overwrite = 'N';
    test::write_file(e.out("readme.txt"), "mine");
    e.env.steps({{{}, nullptr}, {{key_enter}, nullptr}});
    EXPECT_EQ(uu_command("C:\\IN.UUE", 'D'), uu_done);
    EXPECT_EQ(test::read_file(e.out("readme.txt")), "hi");
}

int g_prompts = 0;
// Hook for ask_output_dir. It counts calls and chooses C:\OUT without a trailing backslash, and
// the output path still comes out as C:\OUT\A.UUE.
int choose_out() {
    ++g_prompts;
    startup().extract_dir.assign("C:\\OUT");
    return 0;
}
// Answers as Escape (27) with an empty directory. The command must then give up without showing a
// box.
int escape_prompt() {
    ++g_prompts;
    startup().extract_dir.assign("");
    return 27;
}

TEST(UuCommand, PromptOncePerBatchNoticesAndErrors) {
    uu_env e;
    test::write_file(e.env.host("a.txt"), "alpha");
    test::write_file(e.env.host("b.txt"), "beta");
    startup().extract_dir.assign("D:\\KEPT\\");
    uu().ask_output_dir = choose_out;
    g_prompts = 0;
    std::vector<std::string> boxes;
    auto look = [&] {
        std::string s;
        for (int r = 0; r < 25; ++r) s += screen_row(r);
        boxes.push_back(s);
    };
    // One file: the notice waits for its key.
    e.env.steps({{{}, look}, {{key_enter}, nullptr}});
    // Upper-case 'E' is a single encode: it prompts, and its notice waits for a key.
    EXPECT_EQ(uu_command("C:\\A.TXT", 'E'), uu_done);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("C:\\OUT\\A.UUE"), std::string::npos);
    EXPECT_NE(boxes[0].find("Created"), std::string::npos);
    EXPECT_STREQ(startup().extract_dir.c_str(), "D:\\KEPT\\");  // the prompt only borrowed it
    EXPECT_TRUE(uu().target.empty());
    // A batch: one prompt, notices that close by themselves, then Z.
    boxes.clear();
    // Lower-case 'e' runs within a batch. Only the first call prompts, and the notices need no
    // key, so no steps are set.
    EXPECT_EQ(uu_command("C:\\A.TXT", 'e'), uu_done);
    EXPECT_EQ(uu_command("C:\\B.TXT", 'e'), uu_done);
    // Two prompts in total: one for the 'E' above and one for the whole batch.
    EXPECT_EQ(g_prompts, 2);
    EXPECT_STREQ(uu().target.c_str(), "C:\\OUT\\B.UUE");
    // 'Z' ends the batch and clears the remembered target.
    EXPECT_EQ(uu_command(nullptr, 'Z'), uu_done);
    EXPECT_TRUE(uu().target.empty());
    EXPECT_TRUE(fs::exists(e.out("B.UUE")));
    // Decoding it back.
    fs::remove(e.env.host("b.txt"));
    e.env.steps({{{}, nullptr}, {{key_enter}, nullptr}});
    EXPECT_EQ(uu_command("C:\\OUT\\B.UUE", 'D'), uu_done);
    EXPECT_EQ(test::read_file(e.out("B.TXT")), "beta");
    // Errors name the file in a box; Escape at the prompt ends quietly.
    e.env.steps({{{}, look}, {{key_enter}, nullptr}});
    boxes.clear();
    // A file that does not exist yields uu_cannot_open, and its box names the file.
    EXPECT_EQ(uu_command("C:\\MISSING.TXT", 'E'), uu_cannot_open);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("C:\\MISSING.TXT"), std::string::npos);
    EXPECT_NE(boxes[0].find("Could not open"), std::string::npos);
    e.env.steps({{{}, look}, {{key_enter}, nullptr}});
    boxes.clear();
    // Decoding plain text with no begin line yields uu_invalid and a box.
    EXPECT_EQ(uu_command("C:\\A.TXT", 'D'), uu_invalid);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Invalid encoded file"), std::string::npos);
    uu().ask_output_dir = escape_prompt;
    boxes.clear();
    e.env.steps({{{}, look}, {{key_enter}, nullptr}});
    // Escape at the prompt yields uu_cannot_open, but no box is recorded.
    EXPECT_EQ(uu_command("C:\\A.TXT", 'E'), uu_cannot_open);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Tagged members of a real ZIP: extracted one by one, encoded into the
// chosen directory, the copies gone afterwards.
TEST(UuMembers, TaggedMembersAreEncodedFromTheirCopies) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    VELM_REQUIRE_PROGRAM("uudecode");
    velm_env env;
    fs::create_directories(env.host("src"));
    fs::create_directory(env.host("out"));
    test::write_file(env.host("src/a.bin"), binary(100, 1));
    test::write_file(env.host("src/b.bin"), binary(7, 2));
    test::write_file(env.host("src/c.bin"), "c");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../t.zip", "a.bin", "b.bin", "c.bin"}, env.host("src")), 0);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    test::use_host_archivers(rec);
    env.write_config(rec);
    env.put_help_file();
    dos_map_drive('U' - 'A', test::host_tools_dir());
    dos_putenv("PATH=C:\\;U:\\");
    ASSERT_EQ(env.startup({"C:\\T.ZIP"}), 0) << env.out();
    ASSERT_EQ(read_catalogue("C:\\T.ZIP"), rd_ok);
    uu_reset();
    uu().ask_output_dir = choose_out;
    g_prompts = 0;
    tools_reset();
    tools().archive_path = "C:\\T.ZIP";
    // Tags members 0 and 1, a.bin and b.bin in the order zip stored them. c.bin stays untagged.
    member_at(0).tag = 1;
    member_at(1).tag = 1;
    // One prompt for the whole set of members, as in a batch.
    EXPECT_EQ(uuencode_members(), hr_none);
    EXPECT_EQ(g_prompts, 1);
    for (const char* n : {"a", "b"}) {
        ASSERT_TRUE(fs::exists(env.host("out/" + dos_name(n) + ".UUE"))) << n;
        // Removed each round so the comparison sees this member's decode.
        fs::remove(env.host("out/x.bin"));
        ASSERT_EQ(test::run({"uudecode", "-o", env.host("out/x.bin"), env.host("out/" + dos_name(n) + ".UUE")}), 0);
        EXPECT_EQ(test::read_file(env.host("out/x.bin")), test::read_file(env.host(std::string("src/") + n + ".bin")));
    }
    EXPECT_FALSE(fs::exists(env.host("out/C.UUE")));
    // Each member's extracted copy in the work folder Z# is gone afterwards.
    EXPECT_TRUE(fs::is_empty(env.host("Z#")));
    EXPECT_TRUE(uu().target.empty());
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// The program itself: Alt-F8 asks for the target with the OUTPUT DIR
// prompt and encodes there; Escape at the prompt writes nothing.
TEST(UuMembers, AltF8AsksForTheTargetAndEscapeWritesNothing) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    fs::create_directories(env.host("src"));
    fs::create_directory(env.host("out"));
    test::write_file(env.host("src/A.TXT"), "uuencode me\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../t.zip", "A.TXT"}, env.host("src")), 0);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    test::use_host_archivers(rec);
    env.write_config(rec);
    env.put_help_file();
    std::vector<std::string> shots;
    auto take = [&] {
        std::string all;
        for (int r = 0; r < 25; ++r) all += screen_row(r) + "\n";
        shots.push_back(all);
    };
    // Twenty backspaces clear whatever the OUTPUT DIR field is preset with before C:\OUT is typed.
    std::vector<int> typed(20, key_backspace);
    for (char c : std::string("C:\\OUT")) typed.push_back(c);
    typed.push_back(key_enter);
    // The first step maps U: to the host tools and sets PATH before any key, so the archivers can
    // be found.
    env.steps({{{}, [] {
                    dos_map_drive('U' - 'A', test::host_tools_dir());
                    dos_putenv("PATH=C:\\;U:\\");
                }},
               {{key_alt_f8}, take},
               {typed, take},
               {{' ', key_alt_f8}, take},
               {{key_esc}, take}});
    env.run({"C:\\T.ZIP"});
    // Four shots: the prompt, the Created notice, the prompt again after ' ' closes the notice and
    // Alt-F8 is pressed, and the screen after Escape.
    ASSERT_EQ(shots.size(), 4u) << env.out();
    EXPECT_NE(shots[0].find("OUTPUT DIR"), std::string::npos) << shots[0];
    EXPECT_NE(shots[1].find("C:\\OUT\\A.UUE"), std::string::npos) << shots[1];
    EXPECT_NE(shots[1].find("Created"), std::string::npos) << shots[1];
    std::vector<fs::path> made;
    for (const auto& e : fs::directory_iterator(env.host("out"))) made.push_back(e.path());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(test::read_file(made[0]).find("begin 644 A.TXT"), std::string::npos);
    EXPECT_NE(shots[2].find("OUTPUT DIR"), std::string::npos) << shots[2];
    // After Escape neither the prompt nor an error box is showing.
    EXPECT_EQ(shots[3].find("OUTPUT DIR"), std::string::npos) << shots[3];
    EXPECT_EQ(shots[3].find("Could not open"), std::string::npos) << shots[3];
    // Escape wrote nothing more.
    std::size_t files = 0;
    // Still one file: Escape added none.
    for (const auto& e : fs::directory_iterator(env.host("out"))) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    // Any .uue file anywhere under the host root must be in out/, so nothing was written
    // elsewhere.
    for (const auto& e : fs::recursive_directory_iterator(env.host("")))
        if (e.path().extension() == ".uue" || e.path().extension() == ".UUE")
            EXPECT_EQ(e.path().parent_path().filename(), "out") << e.path();
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// The directory window: Alt-F8 encodes the tagged files into the directory
// asked once, Ctrl-F8 decodes the highlighted file; both through sharutils'
// uudecode and uuencode to the same bytes.
TEST(UuFiles, DirectoryWindowEncodesTaggedFilesAndDecodesTheHighlightedOne) {
    VELM_REQUIRE_PROGRAM("uudecode");
    VELM_REQUIRE_PROGRAM("uuencode");
    velm_env env;
    fs::create_directory(env.host("out"));
    test::write_file(env.host("a.bin"), binary(100, 3));
    // 46 bytes are one full 45-byte line plus 1 byte; a.bin's 100 bytes are two full lines plus
    // 10.
    test::write_file(env.host("b.bin"), binary(46, 4));
    test::write_file(env.host("c.bin"), "not tagged");
    config_record rec = default_config();
    rec.velm_ver = config_version;
    env.write_config(rec);
    env.put_help_file();
    std::vector<std::string> shots;
    auto take = [&] {
        std::string all;
        for (int r = 0; r < 25; ++r) all += screen_row(r) + "\n";
        shots.push_back(all);
    };
    std::vector<int> to_out(20, key_backspace);
    for (char c : std::string("C:\\OUT")) to_out.push_back(c);
    to_out.push_back(key_enter);
    // Directories come first: Down twice to A, then tag A and B.
    env.steps({{{}, nullptr}, {{key_down, key_down, ' ', ' ', key_alt_f8}, take}, {to_out, nullptr}});
    // Opens a directory window over C:\*.BIN rather than an archive.
    env.run({"C:\\*.BIN"});
    ASSERT_EQ(shots.size(), 1u) << env.out();
    EXPECT_NE(shots[0].find("OUTPUT DIR"), std::string::npos) << shots[0];
    // The prompt shows while both tags are counted.
    EXPECT_NE(shots[0].find("FILES TAGGED=    2"), std::string::npos) << shots[0];
    for (const char* n : {"a", "b"}) {
        const std::string uue = env.host("out/" + dos_name(n) + ".UUE");
        ASSERT_TRUE(fs::exists(uue)) << n;
        ASSERT_EQ(test::run({"uudecode", "-o", env.host("out/x.bin"), uue}), 0);
        EXPECT_EQ(test::read_file(env.host("out/x.bin")), test::read_file(env.host(std::string(n) + ".bin"))) << n;
        fs::remove(env.host("out/x.bin"));
    }
    EXPECT_FALSE(fs::exists(env.host("out/C.UUE")));

    // Ctrl-F8 on a text made by sharutils.
    fs::create_directory(env.host("in"));
    std::string text;
    // The begin line names D.BIN, so the decode below must make OUT\D.BIN, whatever the .uue file
    // is called.
    ASSERT_EQ(test::run({"uuencode", env.host("a.bin"), "D.BIN"}, {}, &text), 0);
    test::write_file(env.host("in/d.uue"), text);
    shots.clear();
    // Down twice skips the directories to reach d.uue. The shot is taken at the Created notice,
    // and ' ' closes it.
    env.steps({{{}, nullptr}, {{key_down, key_down, key_ctrl_f8}, nullptr}, {to_out, take}, {{' '}, nullptr}});
    env.run({"C:\\IN\\*.UUE"});
    ASSERT_FALSE(shots.empty()) << env.out();
    EXPECT_NE(shots[0].find("Created"), std::string::npos) << shots[0];
    EXPECT_EQ(test::read_file(env.host("out/D.BIN")), test::read_file(env.host("a.bin")));
}

}  // namespace
}  // namespace velm
