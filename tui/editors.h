// The two line editors: edit_field edits a fixed-length blank-padded field in
// place; edit_line edits a NUL-terminated text behind a prompt.
#pragma once

namespace velm {

struct editor_globals {
    // The configuration program's variant: keys from its own routine and only
    // printable ASCII (32-126) as characters.
    int (*key_source)() = nullptr;
    bool ascii_only = false;
};

int edit_field(int row, int col, char* buffer, int length, int attr, int width);
int edit_line(int row, int col, int width, const char* prompt, char* buffer, int length, int attr);
constexpr int edit_at_cursor = 99;  // edit_line's row meaning "where the cursor is"

}  // namespace velm
