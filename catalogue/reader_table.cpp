// The one table from detection code to directory reader, in the order of the
// type table. read_catalogue dispatches through it.
#include "catalogue/reader_table.h"

namespace velm {

const reader_entry reader_table[] = {
    {'z', "ZIP", read_zip},
    {'x', "ZIP (spanned)", read_zip_spanned},
    {'a', "ARC", read_arc},
    {'k', "PAK", read_arc},
    {'l', "LZH", read_lzh},
    {'o', "ZOO", read_zoo},
    {'r', "ARJ", read_arj},
    {'s', "SQZ", read_sqz},
    {'u', "UC2", read_uc2},
    {'h', "HAP", read_hap},
    {'q', "RAR", read_rar},
    {'w', "WINDOWS", read_compressed_file},
};
const int reader_count = sizeof reader_table / sizeof reader_table[0];

const reader_entry* find_reader(char code) {
    for (const reader_entry& e : reader_table)
        if (e.code == code) return &e;
    return nullptr;
}

}  // namespace velm
