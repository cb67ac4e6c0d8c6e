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

// ---- the engine ----

// Copies (C), moves (D) or renames (R) one file, asks for a destination only
// (O), copies raw from a byte offset to the destination given as title (X),
// or re-arms the batch prompt (Z). A lower-case letter is a batch call: only
// the first asks for the destination. 0 success, 1 failure or cancelled.
int copy_move_file(const char* source, char op, const char* title, std::uint32_t offset);
// The destination given last ("D:\DIR\"), empty when none.
fixed_str<81> remembered_destination();
void file_ops_engine_reset();

// ---- directories and disks ----

// Removes a directory with everything under it, never following a link
// out of it: 0 removed, 1 failure.
int remove_tree(const char* path, bool show_progress);
// The "DIR->" prompt; every level of the path is made: 0 made or
// cancelled, 1 failure.
int make_directory();
void edit_attributes(const char* path, dir_entry* entry);
void disk_info();
// The directory tree of a drive (f9_dirs entries at most): true with the
// chosen full path.
bool choose_directory(const char* start, int colour, fixed_str<81>* out);

// ---- self-extractors ----

// Writes the archive inside a self-extracting file beside it as a plain
// archive of its type's extension: 0, or 1 after the message.
int unsfx(const char* path);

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
// Extracts FILE_ID.DIZ (or DESC.SDI) of an archive into the work directory;
// Alt-F1 shows it (the key that ended the viewer, or 13 when there is none),
// Ctrl-F1 makes it the archive's 4DOS description (0).
int file_id_diz(const char* archive_path, const char* archive_name, int key);

}  // namespace velm
