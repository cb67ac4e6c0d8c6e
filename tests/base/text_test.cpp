/*
 * Checks the DOS-style text helpers against fixed inputs. Upper-casing and case-blind comparison
 * touch ASCII letters only. Fields are counted and picked from comma lists. Cut, insert, prepend,
 * pad and join all keep within each array's capacity. The remove functions return 1 when they took
 * something away, while the replace functions return 0 on success and 1 when they refuse or find
 * nothing.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace velm {
namespace {

TEST(TextUpper, FoldsAsciiLettersOnly) {
    // Code page 437 letters (0x81 u-umlaut, 0xA4 n-tilde) are names' bytes, not
    // letters to fold: DOS upper-cases a-z only.
    EXPECT_EQ(text_upper("pkzip.exe -A {x}\x81\xA4"), "PKZIP.EXE -A {X}\x81\xA4");
    char buf[] = "c:\\velm\\velm.cfg";
    text_upper_in_place(buf);
    EXPECT_STREQ(buf, "C:\\VELM\\VELM.CFG");
    // A null buffer must be taken without a crash.
    text_upper_in_place(nullptr);
    EXPECT_EQ(text_upper_char('z'), 'Z');
    // '`' (0x60) and '{' (0x7B) lie just below and just above a-z, so these two lines check both
    // ends of the folded range.
    EXPECT_EQ(text_upper_char('`'), '`');
    EXPECT_EQ(text_upper_char('{'), '{');
}

TEST(TextUpper, CaseInsensitiveEqualAndPrefix) {
    // Each row gives the expected results of the whole-string comparison and of the prefix test,
    // with b as the prefix looked for in a; an empty prefix matches any string.
    struct {
        const char* a;
        const char* b;
        bool equal, starts;
    } cases[] = {
        {"pkzip.exe", "PKZIP.EXE", true, true},
        {"PKZIP.EXE", "pkzip", false, true},
        {"pk", "PKZIP", false, false},  // shorter than the prefix
        {"", "", true, true},
        {"abc", "", false, true},
        {"@", "`", false, false},          // 0x40 and 0x60 are not a letter pair
        {"", "", false, false},    // code page 437 letters are not folded
        {"[x", "{X", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_iequal(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(text_istarts_with(c.a, c.b), c.starts) << c.a << " / " << c.b;
    }
}

TEST(TextFields, CountAndPick) {
    // Fields split at the separator. A trailing separator adds no field, but a leading or doubled
    // one does, so ",a" has 2, "a,,b" has 3 and "," only 1.
    struct {
        const char* s;
        int count;
    } counts[] = {{"", 0}, {"abc", 1}, {"a,b", 2}, {"a,b,", 2}, {",a", 2}, {"a,,b", 3}, {",", 1}};
    for (const auto& c : counts) EXPECT_EQ(text_field_count(c.s, ','), c.count) << '"' << c.s << '"';

    char out[8];
    // Fields are numbered from 1, and the last argument is the most characters copied. out[8]
    // takes up to 7 plus the terminator, and with a limit of 4 "abcdefghij" comes back as "abcd".
    EXPECT_STREQ(text_field(".ZIP,.ARC,.LZH", 2, out, ',', 7), ".ARC");
    EXPECT_STREQ(text_field(".ZIP,.ARC,.LZH", 3, out, ',', 7), ".LZH");
    EXPECT_STREQ(text_field("abcdefghij", 1, out, ',', 4), "abcd");
    // An empty field gives nullptr and still leaves out empty. A field number past the last field
    // also gives nullptr.
    EXPECT_EQ(text_field("a,,b", 2, out, ',', 7), nullptr);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(text_field("a,b", 5, out, ',', 7), nullptr);
    // text_count counts each occurrence of the character; text_has only reports 1 or 0.
    EXPECT_EQ(text_count("a.b.c", '.'), 2);
    EXPECT_EQ(text_has("abc", 'b'), 1);
    EXPECT_EQ(text_has("abc", 'z'), 0);
}

TEST(TextEdit, CutInsertPrependStayInsideTheBuffer) {
    char s[12] = "abcdef";
    // Cut takes a 0-based position and a length: removing 2 from position 1 of "abcdef" leaves
    // "adef". A length running past the end stops at the end.
    text_cut(s, 1, 2);
    EXPECT_STREQ(s, "adef");
    text_cut(s, 2, 99);
    EXPECT_STREQ(s, "ad");
    text_cut(s, 5, 1);  // past the end: nothing
    EXPECT_STREQ(s, "ad");

    // Insertion goes before the given position, which must lie inside the string; on "aXYd"
    // (length 4), position 4 is refused.
    text_insert(s, 1, "XY");
    EXPECT_STREQ(s, "aXYd");
    text_insert(s, 4, "Z");  // pos not inside s: nothing
    EXPECT_STREQ(s, "aXYd");
    text_insert(s, 0, "");
    EXPECT_STREQ(s, "aXYd");
    text_prepend(s, "C:\\");
    EXPECT_STREQ(s, "C:\\aXYd");
    // "0123456789" plus the 7 characters already there would make 17, so only the first 11 are
    // kept.
    text_prepend(s, "0123456789");  // cut at the capacity of 11
    EXPECT_STREQ(s, "0123456789C");
}

TEST(TextEdit, FindRemoveReplaceIgnoringCase) {
    char s[40] = "Archive.ZIP and more";
    EXPECT_EQ(text_find_nocase(s, ".zip"), s + 7);
    EXPECT_EQ(text_find_nocase(s, "rar"), nullptr);
    // Removal returns 1 when it took a match away and 0 when nothing matched, the opposite sense
    // of the replace calls below.
    EXPECT_EQ(text_remove_nocase("AND ", s), 1);
    EXPECT_STREQ(s, "Archive.ZIP more");
    EXPECT_EQ(text_remove_nocase("xyz", s), 0);

    EXPECT_EQ(text_replace(s, ".zip", ".ARJ"), 1);  // case-sensitive: not found
    EXPECT_EQ(text_replace_nocase(s, ".zip", ".ARJ"), 0);
    EXPECT_STREQ(s, "Archive.ARJ more");
    EXPECT_EQ(text_replace(s, "more", "and much more"), 0);
    EXPECT_STREQ(s, "Archive.ARJ and much more");

    char tiny[10] = "$F here";
    EXPECT_EQ(text_replace(tiny, "$F", "LONGNAME.TXT"), 1);  // would not fit: unchanged
    EXPECT_STREQ(tiny, "$F here");

    // The text after the match must stay under 256 characters.
    char big[600];
    std::string tail(255, 't');
    std::snprintf(big, sizeof big, "$F%s", tail.c_str());
    // 255 characters after the match are accepted (0). With 256 the call returns 1 and the buffer
    // keeps its "$F".
    EXPECT_EQ(text_replace(big, "$F", "X"), 0);
    std::string longer(256, 't');
    std::snprintf(big, sizeof big, "$F%s", longer.c_str());
    EXPECT_EQ(text_replace(big, "$F", "X"), 1);
    EXPECT_EQ(big[0], '$');
}

TEST(TextEdit, StripSubstPadTrim) {
    char s[16] = " a b c ";
    // Every occurrence of the character goes, not only those at the ends.
    text_strip(s, ' ');
    EXPECT_STREQ(s, "abc");
    char p[16] = "C:/DOS/X";
    text_subst(p, '/', '\\');
    EXPECT_STREQ(p, "C:\\DOS\\X");
    char pad[8] = "ab";
    text_pad(pad, 5);
    EXPECT_STREQ(pad, "ab   ");
    text_pad(pad, 20);  // up to the capacity of 7
    EXPECT_STREQ(pad, "ab     ");
    char t[16] = "   mid  ";
    text_trim_left(t);
    EXPECT_STREQ(t, "mid  ");
    // Right trimming returns the new length: 3 for "mid" and 0 for an all-blank string.
    EXPECT_EQ(text_trim_right(t), 3);
    EXPECT_STREQ(t, "mid");
    char blank[4] = "   ";
    EXPECT_EQ(text_trim_right(blank), 0);
}

TEST(TextEdit, CatAndCopyLists) {
    char d[16] = "C:";
    text_cat_list(d, "\\DIR", "\\", "NAME.EXT");
    EXPECT_STREQ(d, "C:\\DIR\\NAME.EXT");
    // Copying starts from an empty destination and stops at the first null part, so "ignored"
    // never arrives.
    text_copy_list(d, "A", "B", nullptr, "ignored");
    EXPECT_STREQ(d, "AB");
    text_copy_list(d, "x", d);  // dest among its own parts
    EXPECT_STREQ(d, "xAB");
    // d[16] holds 15 characters: "xAB" plus the first 12 of the 16 new ones.
    text_cat_list(d, "0123456789abcdef");
    EXPECT_STREQ(d, "xAB0123456789ab");
}

}  // namespace
}  // namespace velm
