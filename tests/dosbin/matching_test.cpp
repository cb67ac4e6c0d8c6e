// DOS wildcards against stored member names, and the member names a front
// end refuses to write.
#include <string>

#include "dosbin/frontend.h"

#include <gtest/gtest.h>

namespace velm::dosbin {
namespace {

TEST(dosbin_matching, dos_wildcards_against_member_names) {
    struct row {
        const char* spec;
        const char* member;
        bool star_all;
        bool match;
    } rows[] = {
        {"*.*", "README", false, true},             // names without a dot too
        {"*.*", "docs/readme.txt", false, true},    // any folder without a directory
        {"*.TXT", "docs/Readme.txt", false, true},  // without regard to case
        {"*", "README", false, true},
        {"*", "README.TXT", false, false},          // DOS: "*" is a name without extension
        {"*", "README.TXT", true, true},            // ZOO: everything
        {"R?ADME.*", "readme.c", false, true},
        {"READ????.TXT", "READ.TXT", false, true},  // "?" also matches the end
        {"DOCS\\*.TXT", "docs/a.txt", false, true},
        {"DOCS\\*.TXT", "src/a.txt", false, false},
        {"DOCS\\SUB\\A.TXT", "DOCS/SUB/A.TXT", false, true},
        {"A.TXT", "docs/a.txt", false, false},      // a plain name names a member in the root
        {"A.TXT", "a.txt", false, true},
        {"*.T", "a.txt", false, false},
        {"we;ird|$(x).txt", "WE;IRD|$(X).TXT", false, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(member_match(r.spec, r.member, r.star_all), r.match) << r.spec << " ~ " << r.member;
}

TEST(dosbin_matching, unsafe_member_names) {
    for (const char* bad : {"../up.txt", "a/../../up.txt", "..\\up.txt", "/etc/passwd", "\\abs.txt", "C:/drv.txt",
                            "c:evil.txt", ".."})
        EXPECT_NE(unsafe_member(bad), "") << bad;
    for (const char* good : {"a.txt", "docs/a.txt", "...", "..a", "a..b/c", "we;ird|$(x).txt", "`q`'\"x"})
        EXPECT_EQ(unsafe_member(good), "") << good;
}

}  // namespace
}  // namespace velm::dosbin
