// The internal viewer on the headless PC: keys are typed, rows of video
// memory are read back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/memory.h"
#include "tui/keys.h"
#include "viewer/viewer.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

using test::screen_row;
using test::velm_env;

constexpr int normal = 0x07, high = 0x70;

// Full-screen on 25 rows: frame rows 0 and 22, text on rows 1-21, status row 23.
int view_full(const char* path) { return view_file(path, normal, high, 22, 0, 0, nullptr, nullptr); }

std::string numbered_lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

// Rows 1-21 and the status row after each step.
struct shots {
    std::vector<std::vector<std::string>> at;
    std::vector<std::vector<int>> attr;  // of column 5 on each row
    std::function<void()> take() {
        return [this] {
            std::vector<std::string> rows;
            std::vector<int> attrs;
            for (int r = 0; r < 25; ++r) {
                rows.push_back(screen_row(r));
                attrs.push_back(test::attr_at(r, 5));
            }
            at.push_back(rows);
            attr.push_back(attrs);
        };
    }
};

TEST(Viewer, ResultsWithoutAFileToShow) {
    velm_env env;
    std::filesystem::create_directory(env.host("sub"));
    EXPECT_EQ(view_full(""), view_no_path);
    EXPECT_EQ(view_full("C:\\MISSING.TXT"), view_no_file);
    EXPECT_EQ(view_full("C:\\SUB"), view_no_file);
}

TEST(Viewer, TextWithTabsLongLinesAndTheStatusLine) {
    velm_env env;
    std::string longline(1200, 'x');
    longline[0] = 'L';
    longline[50] = 'M';
    test::write_file(env.host("t.txt"), std::string("a\tb\r\nab\tc\r\n\bback\rx\ta\bb\r\nbell\x07here\0rest\n", 39) + longline + "\n");
    shots s;
    env.steps({{{}, s.take()}, {{key_right}, s.take()}, {{key_left}, s.take()}, {{key_esc}, nullptr}});
    EXPECT_EQ(view_full("C:\\T.TXT"), 0);
    ASSERT_EQ(s.at.size(), 3u);
    const auto& p = s.at[0];
    EXPECT_NE(p[0].find("T.TXT"), std::string::npos) << p[0];
    EXPECT_EQ(p[1].substr(0, 10), "\xB3" "a   b    ");
    EXPECT_EQ(p[2].substr(0, 10), "\xB3" "ab  c    ");
    // LF ends lines, so CR is dropped; a leading backspace goes, a later one stays.
    EXPECT_EQ(p[3].substr(0, 10), "\xB3" "backx   a");
    EXPECT_EQ(p[3][10], '\x08');
    // BEL is a blank; NUL ends the line and what follows is the next one.
    EXPECT_EQ(p[4].substr(0, 10), "\xB3" "bell here");
    EXPECT_EQ(p[5].substr(0, 6), "\xB3rest ");
    // 999 characters make a record; the rest of the line is the next record.
    EXPECT_EQ(p[6].substr(0, 3), "\xB3Lx");
    EXPECT_EQ(p[7].substr(0, 3), "\xB3xx");
    EXPECT_EQ(p[8].substr(0, 3), "\xB3  ");
    EXPECT_EQ(p[23].substr(0, 29), " Line:     1  Col:    1      ") << p[23];
    EXPECT_NE(p[23].find("     1240 bytes"), std::string::npos) << p[23];
    EXPECT_NE(p[23].find("(F1=help)"), std::string::npos);
    EXPECT_TRUE(test::attrs_are(23, 0, 79, high));
    // Right moves the text 5 columns; the column shows in the status line.
    EXPECT_EQ(p[6][51], 'M');
    EXPECT_EQ(s.at[1][6][46], 'M') << s.at[1][6];
    EXPECT_EQ(s.at[1][23].substr(14, 9), "Col:    6");
    for (int r = 1; r < 10; ++r) EXPECT_EQ(s.at[2][r], p[r]) << r;
}

TEST(Viewer, CarriageReturnEndsLinesWhenTheFirstBlockHasNoLineFeed) {
    velm_env env;
    test::write_file(env.host("mac.txt"), "one\rtwo\rthree");
    shots s;
    env.steps({{{}, s.take()}, {{key_esc}, nullptr}});
    view_full("C:\\MAC.TXT");
    ASSERT_EQ(s.at.size(), 1u);
    EXPECT_EQ(s.at[0][1].substr(0, 6), "\xB3one  ");
    EXPECT_EQ(s.at[0][3].substr(0, 6), "\xB3three");
}

TEST(Viewer, PagingKeepsTheLineNumber) {
    velm_env env;
    test::write_file(env.host("n.txt"), numbered_lines(100));
    shots s;
    env.steps({{{}, s.take()},
               {{key_pgdn}, s.take()},
               {{key_down}, s.take()},
               {{key_up, key_up}, s.take()},
               {{key_pgup}, s.take()},
               {{key_up}, s.take()},
               {{key_end}, s.take()},
               {{key_pgdn}, s.take()},
               {{key_pgup, key_pgup, key_pgup, key_pgup, key_pgup, key_pgup}, s.take()},
               {{key_esc}, nullptr}});
    view_full("C:\\N.TXT");
    ASSERT_EQ(s.at.size(), 9u);
    auto first = [&](int i) { return s.at[i][1].substr(1, 9); };
    auto line_no = [&](int i) { return s.at[i][23].substr(7, 5); };
    EXPECT_EQ(first(0), "line 1   ");
    EXPECT_EQ(s.at[0][21].substr(1, 8), "line 21 ");
    EXPECT_EQ(first(1), "line 22  ");
    EXPECT_EQ(line_no(1), "   22");
    EXPECT_EQ(first(2), "line 23  ");
    EXPECT_EQ(s.at[2][21].substr(1, 8), "line 43 ");
    EXPECT_EQ(first(3), "line 21  ");
    EXPECT_EQ(line_no(3), "   21");
    EXPECT_EQ(s.at[3][21].substr(1, 8), "line 41 ");
    EXPECT_EQ(first(4), "line 1   ");
    EXPECT_EQ(line_no(4), "    1");
    EXPECT_EQ(first(5), "line 1   ");  // Up on the first line does nothing
    // End: the last page, its line unknown.
    EXPECT_EQ(s.at[6][20].substr(1, 9), "line 100 ");
    EXPECT_EQ(s.at[6][1].substr(1, 9), "line 81  ");
    EXPECT_EQ(line_no(6), "     ");
    // PgDn at the end does nothing; PgUp walks back to line 1.
    EXPECT_EQ(s.at[7][1], s.at[6][1]);
    EXPECT_EQ(first(8), "line 1   ");
    EXPECT_EQ(line_no(8), "    1");
}

TEST(Viewer, LastPageOfAFileThatIsNoWholeNumberOfPages) {
    velm_env env;
    test::write_file(env.host("n.txt"), numbered_lines(30));
    shots s;
    env.steps({{{}, s.take()}, {{key_pgdn}, s.take()}, {{key_pgdn}, s.take()}, {{key_down}, s.take()},
               {{key_esc}, nullptr}});
    view_full("C:\\N.TXT");
    ASSERT_EQ(s.at.size(), 4u);
    EXPECT_EQ(s.at[1][1].substr(1, 8), "line 22 ");
    EXPECT_EQ(s.at[1][9].substr(1, 8), "line 30 ");
    EXPECT_EQ(s.at[1][10].substr(0, 10), "\xB3         ");
    // Nothing follows: neither PgDn nor Down moves.
    EXPECT_EQ(s.at[2][1], s.at[1][1]);
    EXPECT_EQ(s.at[3][1], s.at[1][1]);
}

TEST(Viewer, EndOnAShortFileShowsAllOfIt) {
    velm_env env;
    test::write_file(env.host("s.txt"), numbered_lines(3));
    shots s;
    env.steps({{{}, nullptr}, {{key_end}, s.take()}, {{key_esc}, nullptr}});
    view_full("C:\\S.TXT");
    ASSERT_EQ(s.at.size(), 1u);
    EXPECT_EQ(s.at[0][1].substr(1, 7), "line 1 ");
    EXPECT_EQ(s.at[0][3].substr(1, 7), "line 3 ");
    EXPECT_EQ(s.at[0][23].substr(7, 5), "    1");
}

TEST(Viewer, HexModeOfBinaryData) {
    velm_env env;
    std::string data;
    for (int i = 0; i < 20; ++i) data += static_cast<char>(i == 16 ? 'A' : i * 13);
    test::write_file(env.host("b.bin"), data);
    shots s;
    env.steps({{{}, nullptr}, {{'h'}, s.take()}, {{key_right}, s.take()}, {{'H'}, s.take()}, {{key_esc}, nullptr}});
    view_full("C:\\B.BIN");
    ASSERT_EQ(s.at.size(), 3u);
    const auto& p = s.at[0];
    EXPECT_EQ(p[1].substr(0, 60),
              "\xB3 000000  00 0D 1A 27 34 41 4E 5B - 68 75 82 8F 9C A9 B6 C3 ") << p[1];
    EXPECT_EQ(p[1].substr(61, 17), "..\x1A'4AN[hu\x82\x8F\x9C\xA9\xB6\xC3 ");
    // The last row has 4 bytes and no separator.
    EXPECT_EQ(p[2].substr(0, 62), "\xB3 000010  41 DD EA F7                                        A") << p[2];
    EXPECT_EQ(p[23].substr(7, 5), "     ");
    EXPECT_EQ(p[23].substr(18, 5), "     ");
    EXPECT_EQ(s.at[1][1], p[1]);  // Right does nothing in hex
    EXPECT_EQ(s.at[2][1].substr(0, 3), "\xB3  ");  // text again: the NUL at 0 ends the first line
}

TEST(Viewer, SearchIgnoringCaseAndExactly) {
    velm_env env;
    std::string text = numbered_lines(60);
    text += "The WORD in capitals\r\n" + numbered_lines(40) + "another word here\r\n" + numbered_lines(40);
    test::write_file(env.host("f.txt"), text);
    shots s;
    auto type = [](const char* t) {
        std::vector<int> k;
        for (const char* p = t; *p; ++p) k.push_back(*p);
        k.push_back(key_enter);
        return k;
    };
    std::vector<int> find_word = {'f'};
    for (int k : type("word")) find_word.push_back(k);
    std::vector<int> exact_word = {'s', 8, 8, 8, 8};
    for (int k : type("word")) exact_word.push_back(k);
    std::vector<int> exact_zzz = {'S', 8, 8, 8, 8};
    for (int k : type("zzz")) exact_zzz.push_back(k);
    env.steps({{{}, nullptr},
               {{'f'}, s.take()},          // 0: the find panel
               {type("word"), s.take()},   // 1: found WORD
               {{'a'}, s.take()},          // 2: again: the lower-case one
               {{key_home}, nullptr},
               {exact_word, s.take()},     // 3: exact: only "word"
               {{key_home}, nullptr},
               {exact_zzz, s.take()},      // 4: not found
               {{'x'}, s.take()},          // 5: after the key
               {{key_esc}, nullptr}});
    view_full("C:\\F.TXT");
    ASSERT_EQ(s.at.size(), 6u);
    EXPECT_NE(s.at[0][1].find("FIND PANEL"), std::string::npos) << s.at[0][1];
    EXPECT_EQ(s.at[0][2].substr(2, 6), "Find: ");
    auto row_of = [&](int i, const std::string& what) {
        for (int r = 1; r <= 21; ++r)
            if (s.at[i][r].find(what) != std::string::npos) return r;
        return -1;
    };
    int r = row_of(1, "The WORD");
    EXPECT_GE(r, 9);
    EXPECT_LE(r, 12);
    EXPECT_EQ(s.attr[1][r], high);
    EXPECT_EQ(s.attr[1][r - 1], normal);
    EXPECT_EQ(s.at[1][23].substr(6, 6), "      ");  // line unknown after a search
    int r2 = row_of(2, "another word");
    EXPECT_GE(r2, 9);
    EXPECT_EQ(s.attr[2][r2], high);
    EXPECT_EQ(row_of(2, "The WORD"), -1);
    EXPECT_EQ(row_of(3, "The WORD"), -1);
    EXPECT_GE(row_of(3, "another word"), 9);
    EXPECT_NE(s.at[4][23].find("Not Found. (press any key)"), std::string::npos) << s.at[4][23];
    EXPECT_EQ(s.at[5][1].substr(1, 8), "line 1  ");
    EXPECT_EQ(s.at[5][23].substr(1, 5), "Line:");
}

TEST(Viewer, SearchAgainFindsTheNextMatchOnTheSamePage) {
    velm_env env;
    test::write_file(env.host("w.txt"), "one\r\na word\r\nthree\r\nfour\r\nword again\r\nsix\r\n");
    shots s;
    std::vector<int> find = {'f', 'w', 'o', 'r', 'd', key_enter};
    env.steps({{{}, nullptr},
               {find, s.take()},   // 0: the first match
               {{'a'}, s.take()},  // 1: the second, on the same page
               {{'a'}, s.take()},  // 2: no third
               {{'x'}, nullptr},
               {{key_esc}, nullptr}});
    view_full("C:\\W.TXT");
    ASSERT_EQ(s.at.size(), 3u);
    EXPECT_EQ(s.attr[0][2], high);
    EXPECT_EQ(s.attr[0][5], high);
    EXPECT_EQ(s.at[1][23].find("Not Found"), std::string::npos) << s.at[1][23];
    EXPECT_NE(s.at[2][23].find("Not Found. (press any key)"), std::string::npos) << s.at[2][23];
}

TEST(Viewer, EmptyFileSaysSoAndIgnoresNavigation) {
    velm_env env;
    test::write_file(env.host("e.txt"), "");
    shots s;
    env.steps({{{}, s.take()}, {{key_pgdn, key_end, 'f'}, s.take()}, {{key_esc}, nullptr}});
    EXPECT_EQ(view_full("C:\\E.TXT"), 0);
    ASSERT_EQ(s.at.size(), 2u);
    EXPECT_EQ(s.at[0][1].substr(1, 13), "File is Empty");
    EXPECT_EQ(test::attr_at(1, 1), high);
    EXPECT_EQ(s.at[1][1], s.at[0][1]);
    EXPECT_EQ(s.at[1][2], s.at[0][2]);
}

TEST(Viewer, EmbeddedViewerEndsWithEnterAndHasNoHexMode) {
    velm_env env;
    test::write_file(env.host("e.txt"), "hello\r\n");
    shots s;
    env.steps({{{'h'}, s.take()}, {{key_enter}, nullptr}});
    test::press_key('h');
    EXPECT_EQ(view_file("C:\\E.TXT", normal, high, 20, 3, 32, "FOOT", "TITLE"), key_enter);
    ASSERT_EQ(s.at.size(), 1u);
    EXPECT_EQ(s.at[0][4].substr(32, 8), "\xB3hello  ");
    EXPECT_NE(s.at[0][3].find("TITLE"), std::string::npos);
    EXPECT_NE(s.at[0][20].find("FOOT"), std::string::npos);
    EXPECT_EQ(s.at[0][21].find("Line:"), std::string::npos);
}

// Past 2 GB the block offsets no longer fit a signed 32-bit seek: DOS
// takes the offset of a seek from the start as unsigned.
TEST(Viewer, GigabyteFilesOpenAndShowTheirEnd) {
    for (long size : {(1L << 30) - 3, (3L << 30) - 3}) {
        SCOPED_TRACE(size);
        velm_env env;
        std::string host = env.host("big.dat");
        int fd = ::open(host.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ASSERT_EQ(::pwrite(fd, "tail\r\nend", 9, size - 9), 9);
        ::close(fd);
        shots s;
        env.steps({{{}, s.take()}, {{key_end}, s.take()}, {{'h', key_end}, s.take()}, {{key_esc}, nullptr}});
        view_full("C:\\BIG.DAT");
        ASSERT_EQ(s.at.size(), 3u);
        EXPECT_NE(s.at[0][23].find(std::to_string(size) + " bytes"), std::string::npos) << s.at[0][23];
        int found = -1;
        for (int r = 1; r <= 21; ++r)
            if (s.at[1][r].substr(0, 5) == "\xB3" "end ") found = r;
        EXPECT_GT(found, 0);
        // In hex the eight-digit offset of the last record stays clear of its bytes.
        char last[32];
        std::snprintf(last, sizeof last, "\xB3%08lX 00 00 00 00 74 61", static_cast<unsigned long>((size - 1) & ~15L));
        found = -1;
        for (int r = 1; r <= 21; ++r)
            if (s.at[2][r].rfind(last, 0) == 0) found = r;
        EXPECT_GT(found, 0) << last;
        // The viewer gave its buffer back.
        EXPECT_EQ(viewer().buffer_seg, 0);
    }
}

// Past 4 GB the size is not shown wrapped round: the status line says it is
// more, and the first page is the file's own.
TEST(Viewer, FilePastFourGigabytesSaysSo) {
    velm_env env;
    std::string host = env.host("huge.dat");
    int fd = ::open(host.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "first line\r\n", 12, 0), 12);
    ASSERT_EQ(::ftruncate(fd, (5L << 30) + 318767842L), 0);
    ::close(fd);
    shots s;
    env.steps({{{}, s.take()}, {{key_esc}, nullptr}});
    view_full("C:\\HUGE.DAT");
    ASSERT_EQ(s.at.size(), 1u);
    EXPECT_EQ(s.at[0][23].substr(29, 15), "    >4 GB bytes") << s.at[0][23];
    EXPECT_EQ(s.at[0][23].find("318767842"), std::string::npos);
    EXPECT_EQ(s.at[0][1].substr(0, 11), "\xB3" "first line");
}

}  // namespace
}  // namespace velm
