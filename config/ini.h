// The INI reader: velm.ini (or the older velm.ev) holds the user printers,
// the user menu and the external viewers as "key = value" lines in bracketed
// sections. One reader serves the whole program; it keeps its place between
// calls so that a caller can walk a section entry by entry.
#pragma once

#include <cstddef>

namespace velm {

constexpr std::size_t ini_value_size = 120;  // 119 characters and the terminator
constexpr std::size_t ini_key_size = 20;     // 19 characters and the terminator

enum : int {
    ini_found = 0,
    ini_no_file = 1,
    ini_cannot_open = 2,
    ini_no_section = 3,       // section missing, or the next section began first
    ini_end_in_section = 4,   // end of file inside the section
};

// 0 opened, 1 no velm.ini or velm.ev in the current directory or along
// PATH, 2 the file found could not be opened.
int ini_open();
void ini_close();

// Looks key up in section. Both arguments are upper-cased in place; value
// must hold ini_value_size characters. An empty key takes the next entry of
// the section (continuing a walk when the reader is already in it) and the
// entry's key is copied into key, which must then hold ini_key_size.
int ini_get(char* section, char* key, char* value);

// Shown every time velm.ev is opened in place of velm.ini: the box's two
// lines and its footer. The UI library connects an info box here that waits
// for its key; without one nothing is shown.
using ini_ev_notice = void (*)(const char* line1, const char* line2, const char* footer, void* ctx);
void ini_set_ev_notice(ini_ev_notice notice, void* ctx);

// Full path of the file in use ("" when none).
const char* ini_path();

// Tests: closed, no notice connected.
void ini_reset();

}  // namespace velm
