// UUENCODE and UUDECODE of files: a file becomes its uuencoded text (the
// file's name with ".UUE"), or such a text becomes the file it holds, in a
// target directory the user chooses with the extract-directory prompt.
#pragma once

#include "base/fixed_str.h"

namespace velm {

struct uu_state {
    // The target: the chosen directory (ending in "\") while a command runs;
    // after a file, that directory and the output file's name.
    fixed_str<81> target;
    fixed_str<81> directory;  // the directory chosen at a command's first file
    // The extract-directory prompt: leaves the choice in the extract
    // directory, empties it on Escape. Connected by the program.
    int (*ask_output_dir)() = nullptr;
    // Whether a decoded file may replace the existing file path; unset:
    // it may. Connected by the program to the overwrite question.
    bool (*may_replace)(const char* path) = nullptr;
};

uu_state& uu();
void uu_reset();

// Results.
// uu_kept: the user kept an existing file; nothing was written.
enum : int { uu_done = 0, uu_cannot_open = 1, uu_cannot_create = 2, uu_invalid = 3, uu_kept = 4 };

// mode: 'E' / 'D' one file (the notice waits for a key, the target is
// forgotten afterwards); 'e' / 'd' one file of a batch (a one-second notice,
// the target kept); 'Z' forgets the target after a batch.
int uu_command(const char* path, char mode);
// Appends the output name to target (a directory ending in "\").
int uu_encode_file(const char* input, fixed_str<81>& target);
// Decodes into a file of its own beside the output and puts it in place
// only when the whole text proved valid: an existing file is replaced only
// then (and only when may_replace allows), and never deleted otherwise.
int uu_decode_file(const char* input, fixed_str<81>& target);
// The copy engine's question for an existing output, asked when the
// configuration says to ask before over-writing.
bool uu_ask_replace(const char* path);

}  // namespace velm
