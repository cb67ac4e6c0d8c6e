// Printing on the headless PC: the printer port is a host file, so every
// layout is checked byte for byte; the prompts are read from video memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/host_archivers.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/ini.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tui/keys.h"
#include "viewer/external_tools.h"
#include "viewer/printing.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

using test::screen_row;
using test::velm_env;

const std::string esc = "\x1B";
const std::string laser_start = esc + "E" + esc + "&l1O" + esc + "(s17H" + esc + "&l5.00C" + esc + "&l72F" + esc + "&l5E";
// The closing bytes of every laser job; they follow the last form feed, or follow laser_start
// directly when nothing was printed.
const std::string laser_end = "\r" + esc + "E";

// Concatenates n copies of s; an n of zero or less gives the empty string.
std::string times(int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Right-pads with spaces up to n characters and leaves longer strings as they are, e.g.
// "C:\IN.TXT" (9 characters) padded to 40 gets 31 spaces.
std::string padded(const std::string& s, std::size_t n) { return s + std::string(n > s.size() ? n - s.size() : 0, ' '); }

// Zero-pads the page number to at least three digits: 1 gives "001", 12 gives "012".
std::string page_no(int page) {
    char b[8];
    std::snprintf(b, sizeof b, "%03d", page);
    return b;
}

// The page headers at the fixed clock of the fixture.
std::string plain_header(const std::string& file, int page) {
    // The date and time come from the clock installed in SetUp (2026-03-07 09:05). The two CR LF
    // pairs make the header count as two lines in page_lines: the header line and a blank one.
    return "File:" + padded(file, 40) + "03/07/2026 09:05 -- Page: " + page_no(page) + "\r\n\r\n";
}
// The laser header is wrapped in two escape sequences, is spaced wider than the plain one, and
// also ends in two CR LF pairs.
std::string laser_header(const std::string& file, int page) {
    return esc + "&d0D" + "File: " + padded(file, 40) + "03/07/2026   09:05  --  Page: " + page_no(page) +
           "       \r\n\r\n" + esc + "&d@";
}
// One '|' plus 71 more after CR LF, giving 72 bar lines. The expected output draws them once for
// each two-up sheet, before the left column.
const std::string separator = esc + "&a0r0c90m88L\r|" + times(71, "\r\n|");
// Emitted before the left column of each two-up sheet.
const std::string left_margins = esc + "&a0r0c85m0L\r";
// Emitted only when the input reaches the right column; input that ends in the left column never
// shows it.
const std::string right_margins = esc + "&a0r0c175m90L\r";
// The shading block: 36 repeated steps framed by two escape sequences. The expected output puts it
// before the left column of 2UPS sheets and before every 1UP page.
const std::string bars = esc + "&f0S" + esc + "*p0x0Y" + esc + "*c3300a32b10G" + times(36, esc + "*c2P" + esc + "&a+2R") +
                         esc + "&f1S";

// The result always has at least one element, and a trailing separator adds a final empty piece:
// "a\fb\f" gives {"a", "b", ""}. That is why the page tests check that the piece after the last
// form feed is empty.
std::vector<std::string> split(const std::string& s, char at) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == at) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// Printed lines of one page (CR LF ends a line; a header is two of them).
std::vector<std::string> page_lines(const std::string& page) {
    std::vector<std::string> lines;
    std::size_t at = 0, cr;
    while ((cr = page.find("\r\n", at)) != std::string::npos) {
        lines.push_back(page.substr(at, cr - at));
        at = cr + 2;
    }
    return lines;
}

// SetUp resets the printing state, fixes the clock so that headers are byte-predictable, and
// points LPT1 and LPT2 at host files. TearDown resets the ini state so that printer sections
// written by one test do not leak into the next.
class Printing : public ::testing::Test {
protected:
    void SetUp() override {
        printing_reset();
        printing().clock = [] { return print_clock{2026, 3, 7, 9, 5}; };
        dos_set_printer(1, env.host("lpt1.out"));
        dos_set_printer(2, env.host("lpt2.out"));
    }
    void TearDown() override { ini_reset(); }

    // Prints the text as C:\IN.TXT to LPT1 and returns what the printer got.
    std::string job(const std::string& text, const char* layout, bool header) {
        // The host file in.txt is what the program sees as C:\IN.TXT; the header flag is set
        // directly instead of through the prompt.
        test::write_file(env.host("in.txt"), text);
        printing().header = header;
        // The job is expected to report print_done even for empty input.
        EXPECT_EQ(print_job("C:\\IN.TXT", layout, "LPT1", {}, {}, 0, 0), print_done);
        std::string out = test::read_file(env.host("lpt1.out"));
        // Printer files are appended to (see AnExistingPrinterFileIsAppendedTo), so without this
        // removal each call would return the output of earlier jobs as well.
        std::filesystem::remove(env.host("lpt1.out"));
        return out;
    }
    velm_env env;
};

TEST_F(Printing, PlainTextWithAndWithoutTheHeader) {
    // A bare LF becomes CR LF, CR LF passes through once, a tab is kept as is, a last line without
    // an ending gets CR LF, and the job ends in one form feed.
    EXPECT_EQ(job("one\r\ntwo\n\n\tthree", "DOS80", true), plain_header("C:\\IN.TXT", 1) + "one\r\ntwo\r\n\r\n\tthree\r\n\f");
    EXPECT_EQ(job("one\r\ntwo", "DOS132", false), "one\r\ntwo\r\n\f");
    // Empty input prints no header, only the form feed.
    EXPECT_EQ(job("", "DOS80", true), "\f");
}

// 130 input lines. Without the header, pages of 60 give 60+60+10. With it, each page holds its 2
// header lines plus 57 text lines: 59+59, and the remaining 130-114=16 lines plus 2 header lines
// make 18.
TEST_F(Printing, PlainPagesHoldSixtyLinesOrFiftySevenUnderTheHeader) {
    std::string text;
    for (int i = 1; i <= 130; ++i) text += "L" + std::to_string(i) + "\r\n";
    struct {
        bool header;
        std::vector<std::size_t> per_page;
    } cases[] = {{false, {60, 60, 10}}, {true, {59, 59, 18}}};  // with the header: its 2 lines + 57
    for (const auto& c : cases) {
        std::vector<std::string> pages = split(job(text, "DOS80", c.header), '\f');
        ASSERT_EQ(pages.size(), 4u) << c.header;
        EXPECT_EQ(pages[3], "");
        // next runs across pages, so a line lost or repeated at a page break fails the comparison.
        int next = 1;
        for (int p = 0; p < 3; ++p) {
            std::vector<std::string> lines = page_lines(pages[p]);
            EXPECT_EQ(lines.size(), c.per_page[p]) << "page " << p + 1 << " header " << c.header;
            std::size_t from = 0;
            if (c.header) {
                ASSERT_GE(lines.size(), 2u);
                EXPECT_EQ(lines[0] + "\r\n\r\n", plain_header("C:\\IN.TXT", p + 1));
                from = 2;
            }
            for (std::size_t i = from; i < lines.size(); ++i) EXPECT_EQ(lines[i], "L" + std::to_string(next++));
        }
    }
}

// DOS80 splits at 81 characters: 200 = 81+81+38. DOS132 splits at 133: 300 = 133+133+34. A line of
// exactly 81 characters fills one printer line and leaves an empty continuation line.
TEST_F(Printing, LongLinesContinueOnTheNextPrinterLine) {
    // min(width, 500) + 1 characters make a printer line.
    struct {
        const char* layout;
        int length;
        std::vector<std::size_t> parts;
    } cases[] = {{"DOS80", 200, {81, 81, 38}}, {"DOS132", 300, {133, 133, 34}}, {"DOS80", 81, {81, 0}}};
    for (const auto& c : cases) {
        std::string line(static_cast<std::size_t>(c.length), 'x');
        std::vector<std::string> lines = page_lines(job(line + "\r\n", c.layout, false));
        ASSERT_EQ(lines.size(), c.parts.size()) << c.layout << " " << c.length;
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].size(), c.parts[i]) << c.length;
    }
}

// The destination already holds text; the job's output must follow it unchanged.
TEST_F(Printing, AnExistingPrinterFileIsAppendedTo) {
    test::write_file(env.host("OUT.PRN"), "kept\r\n");
    test::write_file(env.host("in.txt"), "new");
    printing().header = false;
    EXPECT_EQ(print_job("C:\\IN.TXT", "DOS80", "C:\\OUT.PRN", {}, {}, 0, 0), print_done);
    EXPECT_EQ(test::read_file(env.host("OUT.PRN")), "kept\r\nnew\r\n\f");
}

// Sixteen bytes per line: a six-digit hex offset, the bytes with a dash after the eighth, then the
// characters between bars. In the text column NUL and 0x80 show as '.', while 0x7F and 'z' show as
// themselves. The short second line (4 bytes) is filled out with 00 and '.'.
TEST_F(Printing, HexDump) {
    std::string bytes = std::string("0123456789ABCDEF") + std::string("\x00\x7F\x80z", 4);
    EXPECT_EQ(job(bytes, "HEX", true),
              plain_header("C:\\IN.TXT", 1) +
                  "000000  30 31 32 33 34 35 36 37 - 38 39 41 42 43 44 45 46 |0123456789ABCDEF|\r\n"
                  "000010  00 7F 80 7A 00 00 00 00 - 00 00 00 00 00 00 00 00 |.\x7F.z............|\r\n\f");
    // Exactly 32 bytes are two lines, not three.
    EXPECT_EQ(page_lines(job(std::string(32, 'a'), "HEX", false)).size(), 2u);
    // 58 lines a page, 57 under the header.
    std::string big(16 * 116, 'b');
    std::vector<std::string> pages = split(job(big, "HEX", false), '\f');
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(page_lines(pages[0]).size(), 58u);
    EXPECT_EQ(page_lines(pages[1]).size(), 58u);
    EXPECT_EQ(page_lines(pages[1])[0].substr(0, 8), "0003A0  ");
    // With the header, 57 dump lines per page: 57+57 = 114, so the last 2 dump lines go on a third
    // page under its 2 header lines, giving 4 lines.
    pages = split(job(big, "HEX", true), '\f');
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(page_lines(pages[0]).size(), 59u);  // header, blank line, 57 dump lines
    EXPECT_EQ(pages[1].substr(0, 5 + 40), "File:" + padded("C:\\IN.TXT", 40));
    EXPECT_EQ(page_lines(pages[2]).size(), 2u + 2u);
}

// The leading form feed sits on the column's first line and is ignored; the later one after "c"
// ends the left column, so "d" opens the right one. The tab after "a" pads to column 4, and CR
// disappears.
TEST_F(Printing, LaserTwoUpColumnsTabsAndFormFeeds) {
    // A form feed on a column's first line is passed over; on a later line it
    // ends the column. Tabs go to the next multiple of 4; CR is dropped.
    EXPECT_EQ(job("\fa\tb\r\nc\fd", "2UP", false),
              laser_start + separator + left_margins + "a   b\r\nc" + right_margins + "d" + "\f" + laser_end);
    // Shading puts the bars behind the left column only; each column has its page header.
    EXPECT_EQ(job("L\n\fR", "2UPS", true), laser_start + separator + left_margins + bars +
                                                laser_header("C:\\IN.TXT", 1) + "L\r\n" + right_margins +
                                                laser_header("C:\\IN.TXT", 2) + "R" + "\f" + laser_end);
    // Input that ends in the left column starts no right one.
    EXPECT_EQ(job("only", "2UP", false), laser_start + separator + left_margins + "only\f" + laser_end);
    // Empty input gives only the job's start and end bytes: no separator, margins or form feed.
    EXPECT_EQ(job("", "2UP", false), laser_start + laser_end);
}

// Laser two-up lines break at 86 characters; each continuation starts with the five-character
// marker and holds 81 more, so 200 = 86 + 81 + 33.
TEST_F(Printing, LaserLongLinesAndTheMarkerAcrossColumns) {
    std::string x = std::string(200, 'x');
    EXPECT_EQ(job(x + "\n", "2UP", false), laser_start + separator + left_margins + std::string(86, 'x') +
                                               "\r\n---->" + std::string(81, 'x') + "\r\n---->" +
                                               std::string(33, 'x') + "\r\n" + "\f" + laser_end);
    // A long line at the column's 70th line goes on in the next column behind the marker.
    std::string text = std::string(69, '\n') + std::string(100, 'y') + "\nEND";
    EXPECT_EQ(job(text, "2UP", false), laser_start + separator + left_margins + times(69, "\r\n") +
                                           std::string(86, 'y') + right_margins + "---->" + std::string(14, 'y') +
                                           "\r\nEND" + "\f" + laser_end);
    // 70 lines fill a column; the 71st line opens the right one.
    text = times(71, "z\n");
    EXPECT_EQ(job(text, "2UP", false), laser_start + separator + left_margins + times(69, "z\r\n") + "z" +
                                           right_margins + "z\r\n" + "\f" + laser_end);
}

// Every page gets the bars and its own form feed. After the form feed of each odd-numbered page
// (1, 3, …) comes the corner sequence, so a single page also ends with it. Ctrl-Z ends the input,
// and nothing after it is printed.
TEST_F(Printing, LaserLandscapePagesComeInPairsAndCtrlZEnds) {
    const std::string corner = esc + "&a0r0C\r";
    EXPECT_EQ(job("p1\n\fp2\n\fp3\x1Aignored", "1UP", false),
              laser_start + bars + "p1\r\n" + "\f" + corner + bars + "p2\r\n" + "\f" + bars + "p3" + "\f" + corner +
                  laser_end);
    // With the header, the laser header follows the bars on each page.
    EXPECT_EQ(job("w", "1UP", true), laser_start + bars + laser_header("C:\\IN.TXT", 1) + "w\f" + corner + laser_end);
    // One-up lines hold 167 characters.
    std::string out = job(std::string(170, 'q'), "1UP", false);
    // One-up lines break at 167 characters; the last 3 of 170 follow the marker.
    EXPECT_NE(out.find(std::string(167, 'q') + "\r\n---->qqq\f"), std::string::npos);
    // This input yields no page at all, only the start and end bytes.
    EXPECT_EQ(job("\xFFgone", "1UP", false), laser_start + laser_end);
}

// "$" plus two hex digits in either case becomes one byte. A "$" not followed by two hex digits
// stays as text: in "a$$41" the first "$" is kept because "$4" is not a full pair, and "$41" then
// gives 'A'. "$00" yields a NUL byte, so the result must be compared as a std::string.
TEST(PrinterCodes, DollarAndTwoHexDigitsAreOneByte) {
    struct {
        const char* coded;
        std::string bytes;
    } cases[] = {
        {"$1BE", "\x1B" "E"},         {"$1b&l1O", "\x1B&l1O"}, {"$00x", std::string("\0x", 2)},
        {"$", "$"},                   {"$1", "$1"},            {"$G1", "$G1"},
        {"a$$41", "a$A"},             {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_printer_codes(c.coded), c.bytes) << c.coded;
}

// ---- through the prompts ----

struct seen {
    // Screen rows captured at the moment the callback from take() runs.
    std::vector<std::string> rows;
    // The lambda captures this, so the seen object must outlive the env.steps script that holds
    // the callback.
    std::function<void()> take() {
        return [this] {
            rows.clear();
            for (int r = 0; r < 25; ++r) rows.push_back(screen_row(r));
        };
    }
    bool has(const std::string& text) const {
        for (const auto& r : rows)
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
    // Searches the rows from the top and returns the column of the first match in that row, or -1
    // if no row holds the text.
    int column_of(const std::string& text) const {
        for (const auto& r : rows)
            if (auto c = r.find(text); c != std::string::npos) return static_cast<int>(c);
        return -1;
    }
    std::string dump() const {
        std::string s;
        for (const auto& r : rows) s += r + "\n";
        return s;
    }
};

// index presses of Down then Enter: selects the entry index places below where the highlight
// starts in a list.
std::vector<int> pick(int index) {
    std::vector<int> keys(static_cast<std::size_t>(index), key_down);
    keys.push_back(key_enter);
    return keys;
}

// List entries in order: 0 port, 1 DOS80, 2 DOS132, 3 HEX, 4 2up, 5 land/bar. pick(0) changes the
// port to c:\out.pn… typed as c:\out.prn, the list returns, pick(4) picks 2up, 'y' answers the
// header question, and 'Y' the shading question, which together give the 2UPS layout.
TEST_F(Printing, PromptsChangeThePortAndPrintTwoUpShaded) {
    test::write_file(env.host("in.txt"), "L\n\fR");
    seen list, port, list2, header_q, shade_q;
    env.steps({{{}, list.take()},
               {pick(0), port.take()},
               {{'c', ':', '\\', 'o', 'u', 't', '.', 'p', 'r', 'n', key_enter}, list2.take()},
               {pick(4), header_q.take()},
               {{'y'}, shade_q.take()},
               {{'Y'}, nullptr}});
    EXPECT_EQ(print_files(1, "C:\\IN.TXT"), print_next);
    EXPECT_TRUE(list.has("Highlight your selection and")) << list.dump();
    EXPECT_TRUE(list.has("press ENTER to select."));
    const char* names[] = {"Change printer port", "DOS printer 80col", "DOS printer 132col", "DOS printer HEX print",
                           "HPLASER II-IV 2up print", "HPLASER II-IV land/bar"};
    for (const char* n : names) EXPECT_TRUE(list.has(n)) << n;
    // The list is expected to be indented by at least 10 columns.
    EXPECT_GE(list.column_of("Change printer port"), 10);
    EXPECT_TRUE(port.has("Enter new printer port to print to")) << port.dump();
    EXPECT_TRUE(port.has("CURRENT=lpt1 "));
    EXPECT_TRUE(port.has("Press ENTER to process -- ESC to cancel"));
    EXPECT_TRUE(list2.has("HPLASER II-IV land/bar")) << list2.dump();
    EXPECT_TRUE(header_q.has("Print Filename as Header?")) << header_q.dump();
    EXPECT_TRUE(header_q.has("(Y or N)->"));
    EXPECT_TRUE(shade_q.has("Shade every other line?")) << shade_q.dump();
    // The new port is stored exactly as typed, in lower case.
    EXPECT_EQ(startup().default_printer, "c:\\out.prn");
    EXPECT_EQ(test::read_file(env.host("OUT.PRN")),
              laser_start + separator + left_margins + bars + laser_header("C:\\IN.TXT", 1) + "L\r\n" +
                  right_margins + laser_header("C:\\IN.TXT", 2) + "R\f" + laser_end);
    // The "Printing in progress" box went with the job.
    EXPECT_TRUE(test::screen_row(1).find("Printing in progress") == std::string::npos) << test::screen_row(1);
    // The next file of the batch asks nothing and keeps the shading.
    test::write_file(env.host("in2.txt"), "S");
    EXPECT_EQ(print_files(0, "C:\\IN2.TXT"), print_next);
    std::string out = test::read_file(env.host("OUT.PRN"));
    // rfind locates the second file's output after the first file's appended output in the same
    // printer file.
    EXPECT_NE(out.rfind(left_margins + bars + laser_header("C:\\IN2.TXT", 1) + "S\f"), std::string::npos);
}

// At the port prompt, 'X' is typed and then cancelled with Esc, which returns to the list; Esc
// there ends the whole batch, and the stored port stays lpt1.
TEST_F(Printing, EscapeLeavesThePortAndTheBatch) {
    seen port;
    env.steps({{{}, nullptr}, {pick(0), port.take()}, {{'X', key_esc}, nullptr}, {{key_esc}, nullptr}});
    EXPECT_EQ(print_files(1, "C:\\IN.TXT"), print_batch_end);
    EXPECT_EQ(startup().default_printer, "lpt1");
}

// Each case picks DOS80, answers 'N' to the header question, photographs the error box and
// dismisses it with Enter; every error ends the batch.
TEST_F(Printing, ErrorBoxesEndTheBatch) {
    test::write_file(env.host("in.txt"), "text");
    struct {
        const char* destination;
        const char* file;
        const char* line1;
        const char* line2;
    } cases[] = {
        {"", "C:\\IN.TXT", "Printer destination not set", "Set destination first."},
        {"C:\\NODIR\\OUT.PRN", "C:\\IN.TXT", "Unable to open printer destination.", "C:\\NODIR\\OUT.PRN"},
        {"C:\\OUT.PRN", "C:\\MISSING.TXT", "Unable to open input file.", "C:\\MISSING.TXT"},
        // Appended to itself the file would grow for ever.
        {"c:\\in.txt", "C:\\IN.TXT", "Unable to open printer destination.", "c:\\in.txt"},
    };
    for (const auto& c : cases) {
        startup().default_printer.assign(c.destination);
        seen box;
        env.steps({{{}, nullptr}, {pick(1), nullptr}, {{'N'}, box.take()}, {{key_enter}, nullptr}});
        // An empty destination gets a different script, one that takes the snapshot right after
        // the layout is picked.
        if (c.destination[0] == '\0') env.steps({{{}, nullptr}, {pick(1), box.take()}, {{key_enter}, nullptr}});
        EXPECT_EQ(print_files(1, c.file), print_batch_end) << c.line1;
        EXPECT_TRUE(box.has("ERROR MESSAGE")) << box.dump();
        EXPECT_TRUE(box.has(c.line1)) << box.dump();
        EXPECT_TRUE(box.has(c.line2)) << c.line2;
    }
    // The destination c:\in.txt names the input file in another case; the input must come out
    // untouched.
    EXPECT_EQ(test::read_file(env.host("in.txt")), "text");
}

TEST_F(Printing, UserPrintersFromTheIniFile) {
    test::write_file(env.host("in.txt"), "abcdefghijklmnop\n2\n3\n4\n5\n6\n");
    const std::string common = "[Printer1]\nname = Office\nsetup = $1BE$1b(s12H\nendup = $0C$1BE\n";
    struct {
        const char* rest;
        const char* out_file;  // where the job lands, null: nowhere
        const char* line1;     // error box, null: none
        const char* line2;
    } cases[] = {
        // The port, in lower case, overrides the destination LPT1.
        {"chars-per-line = 10\nlines-per-page = 5\nport = lpt2\n", "lpt2.out", nullptr, nullptr},
        {"chars-per-line = 10\nlines-per-page = 5\n", "lpt1.out", nullptr, nullptr},
        {"chars-per-line = 10\nlines-per-page = 5\nport = COM1\n", nullptr, "Printer port invalid.", "COM1"},
        {"lines-per-page = 5\n", nullptr, "Chars-per-line not set.", "Modify VELM.INI file"},
        {"chars-per-line = 10\n", nullptr, "Lines-per-page not set.", "Modify VELM.INI file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        test::write_file(env.host("velm.ini"), common + c.rest + "[User-menu]\n");
        std::filesystem::remove(env.host("lpt1.out"));
        std::filesystem::remove(env.host("lpt2.out"));
        // With one user printer the list gains a seventh entry, so pick(6) selects "Office".
        startup().printer_names[0].assign("Office");
        startup().printer_count = 1;
        seen list, box;
        if (c.line1)
            env.steps({{{}, list.take()}, {pick(6), nullptr}, {{'N'}, box.take()}, {{key_enter}, nullptr}});
        else
            env.steps({{{}, list.take()}, {pick(6), nullptr}, {{'N'}, nullptr}});
        // Only the error cases end the batch; a successful job moves on to the next file.
        EXPECT_EQ(print_files(1, "C:\\IN.TXT"), c.line1 ? print_batch_end : print_next);
        EXPECT_TRUE(list.has("Office")) << list.dump();
        if (c.out_file) {
            // Without the header a page holds lines-per-page lines.
            EXPECT_EQ(test::read_file(env.host(c.out_file)),
                      "\x1B" "E\x1B(s12H" "abcdefghijk\r\nlmnop\r\n2\r\n3\r\n4\r\n\f5\r\n6\r\n\f" "\f\x1B" "E");
        } else {
            EXPECT_FALSE(std::filesystem::exists(env.host("lpt1.out")));
            EXPECT_FALSE(std::filesystem::exists(env.host("lpt2.out")));
            EXPECT_TRUE(box.has(c.line1)) << box.dump();
            EXPECT_TRUE(box.has(c.line2)) << box.dump();
        }
    }
    // No velm.ini: nothing printed, nothing said.
    std::filesystem::remove(env.host("velm.ini"));
    // Without the reset, the ini contents read in the loop above would still be used.
    ini_reset();
    env.steps({{{}, nullptr}, {pick(6), nullptr}, {{'N'}, nullptr}});
    // The batch ends without any error box and without output.
    EXPECT_EQ(print_files(1, "C:\\IN.TXT"), print_batch_end);
    EXPECT_FALSE(std::filesystem::exists(env.host("lpt1.out")));
}

// ---- an offline printer ----

TEST_F(Printing, AnOfflinePrinterIsReportedOnceAfterTheJob) {
    test::write_file(env.host("in.txt"), times(200, "line\n"));
    // LPT3 unset; LPT2 a file in a folder that does not exist: both offline.
    dos_set_printer(2, env.host("nodir/lpt2.out"));
    // The device name is padded to a fixed width before the comma.
    const std::string lpt2 = "Critical Error=2 on device LPT2    , Function cancelled.";
    const std::string lpt3 = "Critical Error=2 on device LPT3    , Function cancelled.";
    struct {
        const char* destination;
        const char* layout;
        std::string line1;
    } cases[] = {{"LPT3", "DOS80", lpt3},
                 {"lpt3", "HEX", lpt3},
                 {"LPT2", "1UP", lpt2},
                 {"LPT2", "2UPS", lpt2},
                 // A diskette drive without a diskette fails at the open already.
                 {"A:\\OUT.PRN", "DOS80", "Critical Error=2 on drive A: Function cancelled."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.destination) + " " + c.layout);
        seen box;
        int second_box = 0;
        // second_box counts runs of the step that follows the Enter; it must stay 0, which shows
        // that only one box appears per job.
        env.steps({{{}, box.take()}, {{key_enter}, [&] { ++second_box; }}});
        EXPECT_EQ(print_job("C:\\IN.TXT", c.layout, c.destination, {}, {}, 0, 0), print_done);
        EXPECT_TRUE(box.has(c.line1)) << box.dump();
        EXPECT_TRUE(box.has("Drive Not Ready")) << box.dump();
        EXPECT_EQ(second_box, 0);
    }
    // The failed opens must not have created the missing folder.
    EXPECT_FALSE(std::filesystem::exists(env.host("nodir")));
}

// A printer file on a full disk takes part of the output: the user is told
// the printout is not complete instead of nothing.
TEST_F(Printing, AFullDiskSaysThePrintoutIsIncomplete) {
    // A 360 KB diskette image made by mformat is mapped as the first floppy, which
    // dos_get_free_space addresses as drive 1 (A:).
    VELM_REQUIRE_PROGRAM("mformat");
    const std::string image = env.host("a.img");
    ASSERT_EQ(test::run({"mformat", "-C", "-f", "360", "-i", image, "::"}), 0);
    dos_map_floppy(0, image);
    dos_disk_space sp{};
    ASSERT_EQ(dos_get_free_space(1, &sp), 0);
    // Free space in bytes is available clusters × sectors per cluster × bytes per sector.
    const std::size_t free_bytes = std::size_t{sp.available_clusters} * sp.sectors_per_cluster * sp.bytes_per_sector;
    // Leave two clusters' room for the printout.
    const std::size_t room = 2u * sp.sectors_per_cluster * sp.bytes_per_sector;
    int h = -1;
    ASSERT_EQ(dos_create("A:\\FILL.BIN", 0, &h), 0);
    // Filling all but two clusters leaves less room than the job's output needs: 400 lines of 27
    // characters plus CR LF come to 11,600 bytes.
    std::string fill(free_bytes - room, 'f');
    std::size_t n = 0;
    ASSERT_EQ(dos_write(h, fill.data(), fill.size(), &n), 0);
    ASSERT_EQ(n, fill.size());
    dos_close(h);
    test::write_file(env.host("in.txt"), times(400, "a line of the file to print\n"));
    printing().header = false;
    struct {
        const char* destination;
        bool told;
    } cases[] = {{"A:\\OUT.PRN", true}, {"C:\\OUT.PRN", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        seen box;
        env.steps({{{}, box.take()}});
        EXPECT_EQ(print_job("C:\\IN.TXT", "DOS80", c.destination, {}, {}, 0, 0), print_done);
        EXPECT_EQ(box.has("Disk full: the printout is not complete."), c.told) << box.dump();
    }
    // Unmaps the image so later tests see no A: drive.
    dos_map_floppy(0, "");
}

// ---- the archive's directory ----

class PrintingDirectory : public Printing {
protected:
    void SetUp() override {
        Printing::SetUp();
        // The allocation must report at least 100.
        ASSERT_GE(catalogue_allocate(200, 20), 100);
    }
    std::string print_to(int port) {
        env.steps({{{}, ports.take()}, {pick(port - 1), nullptr}});
        EXPECT_EQ(print_archive_directory(), 0);
        return test::read_file(env.host("lpt" + std::to_string(port) + ".out"));
    }
    seen ports;
};

// Reads the catalogue of a real zip and checks the printed directory line by line: title, file
// line, blank, totals, blank, heading, rule, and one line per member.
TEST_F(PrintingDirectory, ARealZipArchive) {
    VELM_REQUIRE_PROGRAM("zip");
    test::write_file(env.host("readme.txt"), std::string(1000, 'r'));
    std::filesystem::create_directory(env.host("sub"));
    test::write_file(env.host("sub/data.bin"), "0123456789");
    ASSERT_EQ(test::run({"zip", "-q", "-r", "t.zip", "readme.txt", "sub/data.bin"}, env.dir().path()), 0);
    ASSERT_EQ(read_catalogue("C:\\T.ZIP"), rd_ok);
    ASSERT_EQ(member_count(), 2);
    tools().archive_path = "C:\\T.ZIP";
    std::string out = print_to(2);
    EXPECT_TRUE(ports.has("Highlight the LPT to print to")) << ports.dump();
    EXPECT_TRUE(ports.has("and press the Enter key."));
    EXPECT_TRUE(ports.has("LPT3"));
    std::vector<std::string> lines = page_lines(out);
    ASSERT_EQ(lines.size(), 9u) << out;
    EXPECT_EQ(lines[0], "Directory of " + padded("C:\\T.ZIP", 65));
    std::string size = std::to_string(std::filesystem::file_size(env.host("t.zip")));
    // Inserts commas every three digits from the right, e.g. "1234567" becomes "1234,567" at
    // position 4 and then "1,234,567" at position 1.
    for (int at = static_cast<int>(size.size()) - 3; at > 0; at -= 3) size.insert(static_cast<std::size_t>(at), ",");
    EXPECT_NE(lines[1].find(" Size=" + size + " Last update made on "), std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[1].substr(0, 10), "File Time=");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3].substr(0, 19), "Compressed files = ");
    // 1000 + 10 bytes uncompressed.
    EXPECT_NE(lines[3].find("UNCOMPRESSED = 1,010"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "NAME     EXT     SIZE DATE     TIME      LENG  METHOD PATH");
    EXPECT_EQ(lines[6], std::string(58, '-'));
    // The name column is upper-cased before comparing, so the test does not depend on the case in
    // which the archive stores names.
    std::string name = lines[7].substr(0, 13);
    for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(name, "README   TXT ");
    EXPECT_EQ(lines[7].size(), 79u);
    // Columns 38-45 (1-based) hold the right-aligned uncompressed size.
    EXPECT_EQ(lines[7].substr(37, 8), "    1000");
    EXPECT_EQ(lines[8].substr(37, 8), "      10");
    // Only the member in sub/ shows a path, starting at column 55 (1-based).
    EXPECT_EQ(lines[8].substr(54, 4), "sub/");
    EXPECT_EQ(out.substr(out.size() - 3), "\r\n\f");
}

// Builds the catalogue by hand: seven members with varied methods and flags, then 53 plain ones,
// for 60 in all. Totals: 7×50 + 53×1000 = 53,350 compressed and 7×100 + 53×1000 = 53,700
// uncompressed.
TEST_F(PrintingDirectory, FlagColumnsCommentAndPageBreaks) {
    test::write_file(env.host("x.zip"), std::string(1234567, 'z'));
    catalogue().type = 'z';
    catalogue().comment.assign("Hello there");
    struct {
        const char* name;
        std::uint16_t method, flags;
        const char* marks;  // columns 46-47 (1-based) and 52-53
    } rows[] = {
        {"PLAIN.TXT", 8, 0x0000, "  -n"}, {"MAX.TXT", 8, 0x0002, "  -x"}, {"FAST.TXT", 8, 0x0004, "  -f"},
        {"SUPER.TXT", 8, 0x0006, "  -s"}, {"SECRET", 0, 0x0001, " #ED"}, {"LABEL", 0, 0x0008, "  ED"},
        {"AUTH.DOC", 0, 0x2000, "A ED"},
    };
    int n = 0;
    for (const auto& r : rows) {
        member_record& m = member_at(n++);
        m = member_record{};
        std::snprintf(m.name, sizeof m.name, "%s", r.name);
        m.method = r.method;
        m.flags = r.flags;
        m.size = 100;
        m.packed_size = 50;
        // n has already been incremented, so the seven members get days 1 to 7 of May 2020.
        m.date = dos_pack_date(2020, 5, n);
    }
    // Enough members for a second page.
    for (; n < 60; ++n) {
        member_record& m = member_at(n);
        m = member_record{};
        std::string name = "F" + std::to_string(n) + ".DAT";
        std::memcpy(m.name, name.c_str(), name.size() + 1);
        m.size = 1000;
        m.packed_size = 1000;
        m.date = dos_pack_date(2019, 1, 1);
    }
    // last is the index of the final member, 59.
    catalogue().last = n - 1;
    tools().archive_path = "C:\\X.ZIP";
    std::vector<std::string> pages = split(print_to(1), '\f');
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2], "");
    std::vector<std::string> lines = page_lines(pages[0]);
    // Seven heading lines (indexes 0-6) plus 53 members fill the first page's 60 lines.
    ASSERT_EQ(lines.size(), 60u);
    // 05/07/20 is the newest member date (AUTH.DOC, day 7), not the date of the host file written
    // moments ago.
    EXPECT_NE(lines[1].find("Size=1,234,567 Last update made on 05/07/20"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "Comment=" + padded("Hello there", 70));
    EXPECT_EQ(lines[3], "Compressed files = 60 Size COMPRESSED = 53,350  UNCOMPRESSED = 53,700");
    EXPECT_EQ(lines[7], padded("PLAIN    TXT       50 05/01/20 00:00      100  DEFL-n", 79));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const std::string& l = lines[7 + i];
        // Zero-based indexes 45, 46, 51 and 52. For method 8 the last mark follows flag bits 1-2
        // (0 n, 2 x, 4 f, 6 s); flag 0x0001 puts '#' and flag 0x2000 puts 'A' before it.
        EXPECT_EQ(std::string({l[45], l[46], l[51], l[52]}), rows[i].marks) << l;
    }
    // LABEL carries flag 0x0008.
    EXPECT_EQ(lines[12][12], 'v');  // the volume label
    // 53 members on the first page; the heading again on the second.
    std::vector<std::string> second = page_lines(pages[1]);
    // Two heading lines plus the remaining seven members, F53 to F59.
    ASSERT_EQ(second.size(), 2u + 7u);
    EXPECT_EQ(second[0], "NAME     EXT     SIZE DATE     TIME      LENG  METHOD PATH");
    EXPECT_EQ(second[2].substr(0, 9), "F53      ");
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

namespace fs = std::filesystem;

// The keys of both windows, through the whole program.
class PrintingKeys : public ::testing::Test {
protected:
    void SetUp() override {
        printing_reset();
        printing().clock = [] { return print_clock{2026, 3, 7, 9, 5}; };
        dos_set_printer(1, env.host("lpt1.out"));
    }
    velm_env env;
};

TEST_F(PrintingKeys, CtrlPInTheArchiveWindowPrintsAnExtractedCopy) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    fs::create_directory(env.host("src"));
    test::write_file(env.host("src/note.txt"), "first\nsecond\n");
    test::write_file(env.host("src/other.txt"), "other\n");
    // -X keeps extra attributes out of the archive.
    ASSERT_EQ(test::run({"zip", "-q", "-X", "../t.zip", "note.txt", "other.txt"}, env.host("src")), 0);
    config_record rec = default_config();
    rec.velm_ver = config_version;
    test::use_host_archivers(rec);
    env.write_config(rec);
    env.put_help_file();
    // The host's unzip, reached through a drive of our own.
    std::string unzip;
    // The shell's command -v gives unzip's host path with a trailing newline, which the next line
    // strips.
    ASSERT_EQ(test::run({"sh", "-c", "command -v unzip"}, {}, &unzip), 0);
    while (!unzip.empty() && (unzip.back() == '\n' || unzip.back() == '\r')) unzip.pop_back();
    fs::create_directory(env.host("bin"));
    fs::create_symlink(unzip, env.host("bin/unzip"));
    // Maps drive U: to the bin folder that holds the symlink, and PATH lets the program find unzip
    // there.
    dos_map_drive('U' - 'A', env.host("bin"));
    dos_putenv("PATH=C:\\;U:\\");
    seen list;
    bool work_empty = false;
    env.steps({{{}, nullptr},
               {{key_ctrl_p}, list.take()},
               {pick(1), nullptr},
               {{'N'}, [&] { work_empty = fs::is_empty(env.host("Z#")); }}});
    env.run({"T.ZIP"});
    EXPECT_TRUE(list.has("DOS printer 80col")) << list.dump();
    // Only note.txt, the highlighted member, is printed.
    EXPECT_EQ(test::read_file(env.host("lpt1.out")), "first\r\nsecond\r\n\f");
    EXPECT_TRUE(work_empty);
}

TEST_F(PrintingKeys, CtrlPInTheDirectoryWindowPrintsTaggedFilesInPlace) {
    env.write_config();
    env.put_help_file();
    test::write_file(env.host("a.txt"), "A");
    test::write_file(env.host("b.txt"), "B");
    seen question;
    // After the tagging key and Ctrl-P the program asks whether to use the highlighted or the
    // tagged files; 'T' chooses the tagged ones, DOS80 is picked, and 'N' declines the header.
    env.steps({{{}, nullptr},
               {{key_ctrl_space, key_ctrl_p}, question.take()},
               {{'T'}, nullptr},
               {pick(1), nullptr},
               {{'N'}, nullptr},
               {{key_esc}, nullptr}});
    // The layout and header are asked once for the batch; each file still ends with its own form
    // feed.
    env.run({"C:\\*.TXT"});
    EXPECT_TRUE(question.has("Process against highlighted or all tagged?")) << question.dump();
    // Only the first asks; both land on the printer.
    EXPECT_EQ(test::read_file(env.host("lpt1.out")), "A\r\n\fB\r\n\f");
}

}  // namespace
}  // namespace velm
