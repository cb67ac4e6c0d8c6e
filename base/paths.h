// Path helpers on DOS paths, and the one search along PATH for a file.
#pragma once

#include <cstddef>
#include <string>

namespace velm {

// Changes directory. A trailing backslash is dropped for the call unless the
// path is a root ("X:\" or "\"); on success a path with a drive letter makes
// that drive current too. Returns 0 or the DOS error.
int change_dir(const char* path);

// A path of the form "X:rest" (drive, colon, no backslash) becomes, upper
// case, "X:\" + the current directory of X + "\" (unless that is the root)
// + rest. Other paths are left as they are. size is the buffer's size; a
// result that would not fit leaves the path unchanged.
void full_path(char* path, std::size_t size);
template <std::size_t N>
void full_path(char (&path)[N]) { full_path(path, N); }

// Appends "\" when the path has no ".", "*" or "?", contains "\" and
// something follows its last "\".
void path_dir_slash(char* path, std::size_t size);
template <std::size_t N>
void path_dir_slash(char (&path)[N]) { path_dir_slash(path, N); }

// Appends "\" unless the path ends in one: afterwards it always does (an
// empty path becomes the root's "\"; callers for whom empty means the
// current directory test for it first).
void path_add_slash(std::string& path);

// DOS path pieces of a file specification: "C:", "\DIR\", "NAME", ".EXT"
// (the extension from the first dot of the last part on).
struct spec_parts {
    std::string drive, dir, name, ext;
};
spec_parts split_spec(const std::string& s);

// Each run of backslashes becomes one: pieces joined with a backslash of
// their own at both ends, or a command line built from such pieces.
void collapse_backslashes(std::string& s);

// Back in the drive and directory that were current when it was made,
// whichever way the caller leaves (programs are started in other folders).
class keep_current_dir {
public:
    keep_current_dir();
    ~keep_current_dir();
    keep_current_dir(const keep_current_dir&) = delete;
    keep_current_dir& operator=(const keep_current_dir&) = delete;

private:
    int drive_;
    std::string dir_;
};

// 1 when change_dir(path) succeeds; the current directory is restored.
int dir_usable(const char* path);
// 1 for a root "X:\" or an existing directory entry of that name.
int is_directory(const char* path);
// 1 when a file (read-only, hidden, system or archive) of that name exists.
int file_exists(const char* path);

// Looks for name in the current directory, then in each directory of PATH.
// Found: its full path goes to out (size bytes) and the result is 1; not
// found, or the full path does not fit: 0 and out is empty.
int search_path(const char* name, char* out, std::size_t size);

}  // namespace velm
