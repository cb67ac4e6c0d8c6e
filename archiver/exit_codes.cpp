// The exit codes of the programs the default record runs, in words, for the
// error box of a run that printed nothing the user could read (a swapped run
// has the whole screen, and its words are gone when VELM comes back).
#include <cstring>
#include <string>

#include "archiver/archiver.h"
#include "base/text.h"

namespace velm {

namespace {

struct code_word {
    int code;
    const char* words;
};

struct program_codes {
    const char* name;  // program name without drive, directory and extension
    const code_word* codes;
};

// Info-ZIP zip, and PKZIP (the front end keeps PKZIP's numbers).
constexpr code_word zip_codes[] = {
    {2, "unexpected end of the ZIP file"},  {3, "the ZIP file is damaged"},
    {4, "out of memory"},                   {5, "the ZIP file is badly damaged"},
    {6, "an entry is too large"},           {7, "invalid comment format"},
    {8, "the test of the new ZIP failed"},  {9, "interrupted"},
    {10, "temporary file error"},           {11, "read or seek error"},
    {12, "nothing to do"},                  {13, "missing or empty ZIP file"},
    {14, "error writing a file (disk full?)"}, {15, "could not create a file"},
    {16, "bad command line parameters"},    {18, "could not read a file"},
    {0, nullptr},
};
// Info-ZIP unzip, and PKUNZIP (the front end keeps PKUNZIP's numbers).
constexpr code_word unzip_codes[] = {
    {1, "warning: some files were skipped"}, {2, "the ZIP file is damaged"},
    {3, "the ZIP file is badly damaged"},    {4, "out of memory"},
    {5, "out of memory"},                    {6, "out of memory"},
    {7, "out of memory"},                    {8, "out of memory"},
    {9, "the ZIP file was not found"},       {10, "bad command line parameters"},
    {11, "no matching files"},               {50, "the disk is full"},
    {51, "unexpected end of the ZIP file"},  {80, "interrupted"},
    {81, "unsupported compression or encryption"}, {82, "wrong password"},
    {0, nullptr},
};
// ARJ's documented codes.
constexpr code_word arj_codes[] = {
    {1, "warning: a file or member was not found"}, {2, "fatal error"},
    {3, "CRC error: the archive is damaged"},       {4, "ARJ-SECURITY error"},
    {5, "the disk is full"},                        {6, "cannot open the archive or a file"},
    {7, "bad command line (user error)"},           {8, "not enough memory"},
    {9, "not an ARJ archive"},                      {10, "XMS memory error"},
    {11, "interrupted"},                            {12, "too many chapters"},
    {0, nullptr},
};
constexpr code_word lha_codes[] = {
    {1, "warning"}, {2, "fatal error"}, {0, nullptr},
};
// PKPAK, PKUNPAK and PAK as the front ends number them.
constexpr code_word pak_codes[] = {
    {1, "a file or member was not found"}, {2, "bad archive or failed check"},
    {3, "the archive cannot be written here"}, {4, "bad command line"},
    {0, nullptr},
};
constexpr code_word rar_codes[] = {
    {1, "warning"}, {2, "fatal error"}, {3, "CRC error or wrong password"},
    {7, "not possible here (bad command line)"}, {0, nullptr},
};
constexpr code_word zoo_codes[] = {{1, "error"}, {0, nullptr}};
constexpr code_word other_codes[] = {{1, "warning"}, {2, "error"}, {0, nullptr}};
constexpr code_word zip2exe_codes[] = {
    {3, "the ZIP file is damaged"}, {16, "bad command line"}, {18, "cannot make the program"}, {0, nullptr},
};
constexpr code_word expand_codes[] = {{1, "the file could not be expanded"}, {0, nullptr}};
constexpr code_word scan_codes[] = {{1, "a virus was found"}, {2, "the scan could not be done"}, {0, nullptr}};

constexpr program_codes programs[] = {
    {"PKZIP", zip_codes},   {"ZIP", zip_codes},      {"PKUNZIP", unzip_codes}, {"UNZIP", unzip_codes},
    {"ARJ", arj_codes},     {"LHA", lha_codes},      {"PKPAK", pak_codes},     {"PKUNPAK", pak_codes},
    {"PAK", pak_codes},     {"RAR", rar_codes},      {"ZOO", zoo_codes},       {"SQZ", other_codes},
    {"HAP", other_codes},   {"PAH", other_codes},    {"UC", other_codes},      {"ZIP2EXE", zip2exe_codes},
    {"EXPAND", expand_codes}, {"SCAN", scan_codes},
};

}  // namespace

const char* exit_code_meaning(const char* program, int code) {
    if (!program || code <= 0) return nullptr;
    std::string name(program);
    std::size_t cut = name.find_last_of("\\:/");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    name = text_upper(name);
    for (const program_codes& p : programs) {
        if (name != p.name) continue;
        for (const code_word* c = p.codes; c->words; ++c)
            if (c->code == code) return c->words;
        return nullptr;
    }
    return nullptr;
}

}  // namespace velm
