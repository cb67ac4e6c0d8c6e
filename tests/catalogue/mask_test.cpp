/*
 * Checks mask_match on DOS-style wildcards: '*' spans any run, '?' needs exactly one character,
 * case does not matter, and a mask ending "*." matches only names without an extension.
 */
#include <gtest/gtest.h>

#include "catalogue/catalogue.h"

namespace velm {
namespace {

TEST(mask_match, cases) {
    struct c { const char* name; const char* mask; bool match; };
    const c cases[] = {
        {"README.TXT", "*.TXT", true},
        {"README", "*.TXT", false},
        {"README", "*", true},
        {"README.TXT", "*", true},
        {"ANY.THING", "*.*", true},
        {"readme.txt", "R?ADME.t*", true},
        {"README.TXT", "READ", false},
        {"READ", "READ*", true},
        {"ABC", "*C", true},
        {"ABC", "*Z", false},          // our choice for a character that never comes
        {"ABC.DOC", "*.D*", true},
        {"ABC.DOC", "A*C.DOC", true},
        {"AB", "A?", true},
        {"A", "A?", false},
        {"README", "*.", true},
        {"README.TXT", "*.", false},
    };
    for (const c& k : cases) EXPECT_EQ(mask_match(k.name, k.mask), k.match) << k.name << " ~ " << k.mask;
}

}  // namespace
}  // namespace velm
