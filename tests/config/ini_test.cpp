/*
 * Tests the INI lookup ini_get against files on drive D:, which the fixture maps to a fresh folder
 * and makes current. ini_reset runs before and after each test, since the module keeps its file
 * open between lookups. The tests show how lookups behave: section names match without regard to
 * case, blanks are dropped from keys, comments are cut, and an empty key walks a section. They
 * also cover long lines read in 118-character pieces, the velm.ev fallback with its notice, and
 * the search along PATH.
 */
#include "config/ini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/support/test_support.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::temp_dir;
using test::write_file;

// Each test runs on drive D:, a fresh folder that holds the INI file under
// test and is the current directory.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        dos_reset();
        dos_map_drive(3, dir_.path().string());
        dos_set_current_drive(3);
        // Drops any file or position a previous test left open, so each test begins with no INI
        // file chosen.
        ini_reset();
    }
    void TearDown() override {
        ini_reset();
        dos_reset();
    }
    void put(const std::string& text, const char* name = "velm.ini") { write_file(dir_ / name, text); }
    // One lookup; returns the result and the value.
    int get(const char* section, const char* key, std::string* value) {
        // Copies into writable buffers because ini_get upper-cases its arguments in place; v
        // starts zeroed so a lookup that writes nothing yields "".
        char s[64], k[64], v[ini_value_size] = {};
        std::snprintf(s, sizeof s, "%s", section);
        std::snprintf(k, sizeof k, "%s", key);
        int rc = ini_get(s, k, v);
        *value = v;
        return rc;
    }
    temp_dir dir_;
};

// Uses CRLF lines, a section header with leading blanks and trailing text, and a byte above 127 in
// one key. It also holds a section whose name extends another one's and a section where keys
// repeat.
const std::string sample =
    "; printers\r\n"
    "   [printer1]   the office one\r\n"
    "name = Office laser ; the big one\r\n"
    "setup = $1BE\r\n"
    "Chars Per Line = 80\r\n"
    "lines-per-page = 60;;x\r\n"
    "   ; port = LPT2\r\n"
    "port =\r\n"
    "path = a=b;c;comment\r\n"
    "no equals sign here\r\n"
    "bad \xCD= x\r\n"
    "ThisKeyIsLongerThanNineteen = long\r\n"
    "[Printer10]\r\n"
    "name = Wrong one\r\n"
    "[User-menu]\r\n"
    "name = Edit notes\r\n"
    "program = EDIT NOTES.TXT\r\n"
    "name = List\r\n"
    "program = LIST *.*\r\n"
    "[External Viewers]\r\n"
    "generic = LIST $F\r\n"
    "gif = SHOWPIC $F\r\n";

TEST_F(IniFile, LookupsFollowTheLineRules) {
    put(sample);
    struct lookup {
        const char* section;
        const char* key;
        int result;
        const char* value;
    } cases[] = {
        {"[Printer1]", "name", ini_found, "Office laser"},           // comment and blanks cut
        {"[PRINTER1]", "SETUP", ini_found, "$1BE"},
        {"[Printer1]", "chars-per-line", ini_no_section, ""},         // blanks go, hyphens stay
        {"[Printer1]", "CHARSPERLINE", ini_found, "80"},
        {"[Printer1]", "lines-per-page", ini_found, "60;"},           // cut at the last ";"
        {"[Printer1]", "port", ini_no_section, ""},                   // empty value and comment line
        {"[Printer1]", "path", ini_found, "a=b;c"},                   // value keeps later "="
        {"[Printer1]", "bad", ini_no_section, ""},                    // byte 205 makes it invalid
        {"[Printer1]", "ThisKeyIsLongerThanNineteenXYZ", ini_found, "long"},  // 19 characters compared
        {"[Printer10]", "name", ini_found, "Wrong one"},
        {"[Printer2]", "name", ini_no_section, ""},
        {"[External Viewers]", "gif", ini_found, "SHOWPIC $F"},
        {"[External Viewers]", "bmp", ini_end_in_section, ""},       // last section: end of file
        {"[User-menu]", "missing", ini_no_section, ""},              // next section began
    };
    for (const auto& c : cases) {
        std::string value;
        // Each case runs as a fresh keyed lookup on the same open file, so the order of the cases
        // does not matter.
        EXPECT_EQ(get(c.section, c.key, &value), c.result) << c.section << " " << c.key;
        if (c.result == ini_found) {
            EXPECT_EQ(value, c.value) << c.section << " " << c.key;
        }
    }
}

TEST_F(IniFile, ArgumentsAreUpperCasedAndAnEmptyKeyWalksTheSection) {
    put(sample);
    char section[20] = "[user-menu]";
    char key[ini_key_size] = "";
    char value[ini_value_size];
    std::vector<std::pair<std::string, std::string>> got;
    for (;;) {
        // Cleared before each call because the previous call wrote the key it found back into this
        // buffer, and a non-empty key would make a keyed lookup.
        key[0] = '\0';
        int rc = ini_get(section, key, value);
        if (rc != ini_found) {
            EXPECT_EQ(rc, ini_no_section);  // "[External Viewers]" follows
            EXPECT_STREQ(key, "");
            break;
        }
        got.emplace_back(key, value);
    }
    // The section buffer itself was upper-cased by the walk.
    EXPECT_STREQ(section, "[USER-MENU]");
    const std::vector<std::pair<std::string, std::string>> want = {
        {"NAME", "Edit notes"}, {"PROGRAM", "EDIT NOTES.TXT"}, {"NAME", "List"}, {"PROGRAM", "LIST *.*"}};
    EXPECT_EQ(got, want);

    // A keyed lookup starts again from the top; a walk after it begins anew.
    char k2[ini_key_size] = "generic";
    char s2[24] = "[External Viewers]";
    ASSERT_EQ(ini_get(s2, k2, value), ini_found);
    EXPECT_STREQ(k2, "GENERIC");
    std::string v;
    key[0] = '\0';
    // The keyed lookup reset the position, so the walk starts over at the first entry, NAME = Edit
    // notes.
    ASSERT_EQ(ini_get(section, key, value), ini_found);
    EXPECT_STREQ(key, "NAME");
    EXPECT_STREQ(value, "Edit notes");
}

TEST_F(IniFile, LongLinesArriveInPiecesOf118) {
    // 118 characters fill one piece; what follows is a line of its own.
    std::string long_line = "x = " + std::string(114, 'v') + "next = piece";
    // "x = " plus 114 v's fills one 118-character piece, so x gets exactly the 114 v's, and "next
    // = piece" is read as a line of its own.
    put("[S]\n" + long_line + "\n");
    std::string value;
    ASSERT_EQ(get("[S]", "x", &value), ini_found);
    EXPECT_EQ(value, std::string(114, 'v'));
    ASSERT_EQ(get("[S]", "next", &value), ini_found);
    EXPECT_EQ(value, "piece");
}

TEST_F(IniFile, NoFileAndTheVelmEvFallback) {
    std::string value;
    // With neither velm.ini nor velm.ev present, both a lookup and ini_open report ini_no_file.
    EXPECT_EQ(get("[Printer1]", "name", &value), ini_no_file);
    EXPECT_EQ(ini_open(), ini_no_file);

    put("[Printer1]\nname = From EV\n", "velm.ev");
    int shown = 0;
    std::vector<std::string> texts;
    struct ctx_t {
        int* shown;
        std::vector<std::string>* texts;
    } ctx{&shown, &texts};
    // The notice receives two lines, a footer and the context pointer; here it counts the calls
    // and keeps the last texts shown.
    ini_set_ev_notice(
        [](const char* l1, const char* l2, const char* footer, void* c) {
            auto* x = static_cast<ctx_t*>(c);
            ++*x->shown;
            *x->texts = {l1, l2, footer};
        },
        &ctx);
    ASSERT_EQ(get("[Printer1]", "name", &value), ini_found);
    EXPECT_EQ(value, "From EV");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(texts, (std::vector<std::string>{"Using VELM.EV instead of VELM.INI",
                                                "PLEASE READ DOCS ABOUT VELM.EV CHANGES!!",
                                                "NEXT RELEASE WILL NOT SUPPORT VELM.EV"}));
    ASSERT_EQ(get("[Printer1]", "name", &value), ini_found);
    EXPECT_EQ(shown, 1) << "the file stays open between lookups";
    ini_close();
    ASSERT_EQ(get("[Printer1]", "name", &value), ini_found);
    EXPECT_EQ(shown, 2) << "shown again after each close";

    // velm.ini, once there, wins without a box.
    ini_close();
    put("[Printer1]\nname = From INI\n");
    ASSERT_EQ(get("[Printer1]", "name", &value), ini_found);
    EXPECT_EQ(value, "From INI");
    EXPECT_EQ(shown, 2);
    // ini_path gives the current directory joined with the lower-case name.
    EXPECT_STREQ(ini_path(), "D:\\velm.ini");
}

TEST_F(IniFile, FoundAlongPathWhenNotInTheCurrentDirectory) {
    fs::create_directory(dir_ / "etc");
    fs::create_directory(dir_ / "work");
    write_file(dir_ / "etc" / "VELM.INI", "[Printer1]\nname = Along PATH\n");
    ASSERT_EQ(dos_change_dir("D:\\WORK"), 0);
    dos_putenv("PATH=D:\\NOWHERE;D:\\ETC\\");
    std::string value;
    ASSERT_EQ(get("[Printer1]", "name", &value), ini_found);
    EXPECT_EQ(value, "Along PATH");
    // The file on disk is VELM.INI, yet the reported path ends in the lower-case name.
    EXPECT_STREQ(ini_path(), "D:\\ETC\\velm.ini");
}

}  // namespace
}  // namespace velm
