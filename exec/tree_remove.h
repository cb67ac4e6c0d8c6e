// Removing what lies below a directory: the work directory is emptied this
// way at exit and after viewing.
#pragma once

namespace velm {

// Removes every file and directory below path (not path itself), read-only
// files included; symbolic links are removed, never followed.
void remove_tree_below(const char* path);

}  // namespace velm
