// Finding what to run: path analysis, the program search along PATH, the
// command processor, redirections in a parameter string and the swap
// directory.
#pragma once

#include <string>
#include <string_view>

#include "base/fixed_str.h"

namespace velm {

struct path_parts {
    fixed_str<3> drive;   // "C:"
    fixed_str<67> dir;    // "\DIR\SUB\" (leading and trailing backslash)
    fixed_str<9> name;    // up to 8 characters
    fixed_str<5> ext;     // ".EXT" or empty
    fixed_str<81> full;   // drive + dir + name + ext; empty on error
};

// Path analysis flags (pa_*) or -1..-6; see exec_types.h.
int analyse_path(std::string_view path, bool expect_file, path_parts* out);

// True when DOS gives attributes for the path and it is no directory.
bool path_is_file(std::string_view path);

// 0 not found, 1 program, 2 batch file, 3 the command processor (empty
// name), or a negative path error. On success *name holds the full path.
int find_program(fixed_str<81>* name);

// Fills the cached command processor path and its leading parameters (both
// empty when none is found).
void find_command_processor();

// Takes "<name", ">name", ">>name", ">&name", ">>&name" out of tail. An
// append name is stored with a leading '>'. 0, or -1 for malformed text.
struct redirections {
    std::string in, out, err;
};
int split_redirection(std::string* tail, redirections* r);

// Fills *name with the directory for the swap file (full path ending in "\")
// and returns 1, or 0 when no candidate is a writable directory.
int find_swap_directory(std::string* name);

}  // namespace velm
