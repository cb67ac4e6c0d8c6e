// Method-name tables: 12 entries per format, indexed by the member's method.
// An unlisted entry is a single blank; the last one is absent except for ARC.
#include <cstdio>

#include "catalogue/catalogue.h"

namespace velm {

namespace {

using method_table = const char* const[12];

// Indexed directly by the member's method number, so position matters: ARC is the only table whose
// index 11 holds a name, and several codes share a name (0 to 2 all STORED, 5 to 8 all CRUNCH).
constexpr method_table arc_methods = {"STORED", "STORED", "STORED", "PACKED", "SQUEEZ", "CRUNCH",
                                      "CRUNCH", "CRUNCH", "CRUNCH", "SQUASH", "CRUSH",  "DISTIL"};
// Index 8 is the only entry that method_display extends, with a suffix taken from the member's
// flags.
constexpr method_table zip_methods = {"STORED", "SHRUNK", "RED-1", "RED-2", "RED-3",  "RED-4",
                                      "IMPLOD", " ",      "DEFLAT", " ",    " ",      nullptr};
constexpr method_table lzh_methods = {"STORED", "LH1", "LH2", "LH3", "LH4", "LH5",
                                      " ",      " ",   " ",   " ",   " ",   nullptr};
constexpr method_table zoo_methods = {"STORED", "COMPRE", " ", " ", " ", " ", " ", " ", " ", " ", " ", nullptr};
constexpr method_table arj_methods = {"STORED", "COMP1", "COMP2", "COMP3", "COMP4", "COMP5",
                                      "COMP6",  " ",     " ",     " ",     " ",     nullptr};
constexpr method_table sqz_methods = {"METH0", "METH1", "METH2", "METH3", "METH4", " ",
                                      " ",     " ",     " ",     " ",     " ",     nullptr};
constexpr method_table uc2_methods = {" ", "OS/2-EA", " ", " ", " ", " ", " ", " ", " ", " ", " ", nullptr};
constexpr method_table hap_methods = {"UNKNOWN", "STORED", "LEARN", " ", " ", " ",
                                      " ",       " ",      " ",     " ", " ", nullptr};
constexpr method_table win_methods = {"UNKNOWN", "WIN3.1", "WIN/WG", " ", " ", " ",
                                      " ",       " ",      " ",      " ", " ", nullptr};
constexpr method_table rar_methods = {"STORED", "FASTEST", "FAST", "NORMAL", "GOOD", "BEST",
                                      " ",      " ",       " ",    " ",      " ",    nullptr};

// Upper-case codes are those type_letter returns, so either form finds the same table; both 'x'
// and 'Z' lead to the ZIP table.
const char* const* table_of(char type) {
    switch (type) {
    case 'z': case 'x': case 'Z': return zip_methods;
    case 'a': case 'k': case 'A': case 'K': return arc_methods;
    case 'l': case 'L': return lzh_methods;
    case 'o': case 'O': return zoo_methods;
    case 'r': case 'R': return arj_methods;
    case 's': case 'S': return sqz_methods;
    case 'u': case 'U': return uc2_methods;
    case 'h': case 'H': return hap_methods;
    case 'q': case 'Q': return rar_methods;
    case 'w': case 'W': return win_methods;
    default: return nullptr;
    }
}

}  // namespace

// Gives null for an unknown type and also for index 11 of every table but ARC's; a method outside
// 0 to 11, such as 12 or -1, gives a single blank.
const char* method_name(char type, int method) {
    const char* const* t = table_of(type);
    if (!t) return nullptr;
    if (method < 0 || method >= 12) return " ";  // past the table: shown blank
    return t[method];
}

// For ZIP method 8 the suffix comes from flag bits 1 and 2: flags 0x04 gives (4 >> 1) & 3 = 2, so
// "DEFLAT-f". A null name from method_name is shown as a blank.
fixed_str<10> method_display(char type, const member_record& m) {
    const char* name = method_name(type, m.method);
    fixed_str<10> out(name ? name : " ");
    if ((type == 'z' || type == 'x' || type == 'Z') && m.method == 8) {
        static constexpr const char* level[] = {"-n", "-x", "-f", "-s"};
        out.append(level[(m.flags >> 1) & 3]);
    }
    return out;
}

// Upper-cases each known detection code; the spanned-ZIP code 'x' becomes 'Z' like plain ZIP. Any
// other code gives 0.
char type_letter(char code) {
    switch (code) {
    case 'x': return 'Z';
    case 'z': case 'a': case 'k': case 'l': case 'o': case 'r':
    case 's': case 'u': case 'h': case 'q': case 'w':
        return static_cast<char>(code - 'a' + 'A');
    default: return 0;
    }
}

}  // namespace velm
