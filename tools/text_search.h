// Searching tagged members for a text with sgrep.com, and running any
// program against tagged members: each member is extracted into the work
// directory in turn, the command runs with the copy's path for "$F", and
// the copy is deleted.
#pragma once

#include "base/fixed_str.h"

namespace velm {

struct text_search_state {
    fixed_str<80> pattern;      // kept between uses for the whole run
    fixed_str<80> program;
    fixed_str<80> parameters;
    bool searched = false;      // the pattern was asked for before
    bool ran = false;           // the program and parameters were asked for before
    // Connections the program makes: the open archive's path, showing a
    // file with the configured viewer (the key chooses how), and copying a
    // file to where the user says.
    const char* (*archive_path)() = nullptr;
    int (*show_file)(const char* path, int key) = nullptr;
    void (*copy_file)(const char* path) = nullptr;
};

text_search_state& text_search();
void text_search_reset();

// Alt-G and Alt-Y of the archive window; both return 0.
int string_search();
int run_against_tagged();
// 0 done or stopped (Esc from the program, 27), -1 when the program could
// not be started.
// by_name: "$F" is the member's name alone, the program running in the
// folder of the copies, so that what it reports names the member rather
// than the work folder (a name that could read as a switch keeps its path).
int run_on_tagged_members(const char* program, const char* parameters, bool swap, bool pause, int screen_mode,
                          bool by_name = false);

}  // namespace velm
