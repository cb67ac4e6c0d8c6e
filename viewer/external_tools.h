// Handing a file or an archive member to a program: the configured pager or
// the internal viewer, external viewers chosen by extension, the editor (an
// edited member goes back into its archive), and the user menu's program
// lines. Members are first extracted into the work directory and the copy is
// deleted afterwards. Every command line reaches the program as words; none
// passes through a host shell.
#pragma once

#include "catalogue/catalogue.h"
#include "base/fixed_str.h"

namespace velm {

// What the operations need to know of the window that calls them. The
// directory window sets the marker to 'F' while it runs; the archive window
// keeps the archive fields and the current member up to date.
struct tools_context {
    char window_marker = ' ';
    fixed_str<81> chosen_path;      // the directory window's highlighted file
    fixed_str<81> extracted_path;   // where extract_for_view left the member
    const char* archive_path = nullptr;  // the open archive
    const char* file_spec = nullptr;     // the archive window's specification
    member_record* current = nullptr;
    int nesting_depth = -1;
    int last_result = 0;            // exit code of the last extraction
    fixed_str<81> user_program;     // program line of the uSer item chosen last
    // Opens an extracted member as a nested archive (the archive window's
    // stack): true when it did.
    bool (*push_nesting)(const char* extracted) = nullptr;
    // Tags of the directory window (context 'F'): called for each tagged
    // plain file with its full path; returns the number of tagged entries
    // when fn is null.
    int (*for_each_tagged_file)(void (*fn)(const char* path)) = nullptr;
    // Where an edited copy goes when it cannot be put back; the start
    // directory when empty.
    fixed_str<81> rescue_dir;
};

tools_context& tools();

// Copies a file byte for byte with its date and time; 0 or a DOS error. The
// target must not exist.
int tools_copy_file(const char* from, const char* to);
void tools_reset();

int ask_highlighted_or_tagged();
int extract_for_view(int index);
int show_with_viewer(const char* path, int key);
// Alt-B: asks for any file and shows it with the viewer; false when nothing
// was shown (Escape, an empty answer, a drive not ready, no such file).
bool browse_any_file();
// The viewer template for the file, empty when there is none.
fixed_str<120> find_external_viewer(const char* path);
int view_member(int key);
int edit_member();
int edit_file(const char* path);
int run_user_program();
// item: the number of the uSer entry (0-based in the start-up list).
int user_menu_handler(int item);

}  // namespace velm
