// The file operations of the directory window: the copy, move and rename
// engine with its batch uses, deletion, removing a directory tree, making
// directory paths, the attribute editor, the disk information box, the
// directory tree chooser, and the 4DOS/NDOS descriptions with the import of
// an archive's FILE_ID.DIZ.
#pragma once

#include <cstdint>

#include "base/fixed_str.h"
#include "filemgr/dir_window.h"

namespace velm {

// ---- descriptions ----

// True under 4DOS or NDOS (INT 2Fh D44Dh / E44Dh).
bool detect_4dos();
// Reads descript.ion of the directory of path into the description buffer
// (a line feed first, NUL at the end); null path releases it. Returns the
// buffer, or null when there is none.
const char* load_descriptions(const char* path);
const char* description_buffer();
// The description of name in buf (at most 201 characters), or null.
const char* find_description(const char* name, const char* buf);
// Joins the lines of a FILE_ID.DIZ into one line of at most max_len
// characters: 0, or 1 when a file cannot be opened.
int flatten_description(const char* in_path, const char* out_path, int max_len);

}  // namespace velm
