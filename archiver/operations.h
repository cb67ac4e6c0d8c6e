// The archive operations: extracting, adding, moving, updating, freshening,
// deleting, copying into another archive, renaming, testing, comments,
// passwords, volume labels, creating a new archive, executing a member and
// deleting extracted files. Each asks what the user wants, fills the option
// set, builds the command and runs the archiver, and tells the archive window
// whether the archive must be read again.
#pragma once

#include <string>
#include <vector>

#include "base/fixed_str.h"
#include "catalogue/catalogue.h"

namespace velm {

// What an operation tells the window.
enum : int {
    op_nothing = 0,  // nothing to do
    op_failed = 1,   // it failed (the box has been shown)
    op_reread = 2,   // the archive changed: read it again
    op_redraw = 5,   // tags changed: draw again
};

// The four ways of putting files into an archive, by their letters.
enum add_kind : char { add_add = 'a', add_move = 'm', add_update = 'u', add_freshen = 'f' };

// What the operations need from the windows above them.
struct operations_hooks {
    // F9 in a file specification box: a file list of the specification;
    // the chosen file's full path into out, false on Escape.
    bool (*pick_file)(const char* spec, char* out, int size) = nullptr;
    // F9 for the archive that receives copied members: the same, with
    // directories listed so the user can walk to it.
    bool (*pick_copy_target)(const char* spec, char* out, int size) = nullptr;
    // F9 in OUTPUT DIR and the new-archive box: a directory tree; the chosen
    // directory into out, false on Escape.
    bool (*pick_directory)(const char* start, char* out, int size) = nullptr;
    // The directory window showing spec, in which the user tags files:
    // their full paths, false on Escape.
    bool (*tag_files)(const char* spec, std::vector<std::string>* files) = nullptr;
    // Free bytes of a drive (1 = A); unset: what DOS reports.
    long long (*free_space)(int drive) = nullptr;
};

struct operations_state {
    fixed_str<81> archive_path;   // the open archive
    int current = -1;             // index of the highlighted member, -1 none
    // While set, extraction goes here instead of the extract directory.
    fixed_str<81> extract_override;
    fixed_str<256> filespecs;     // the prompted specifications, blank-separated
    bool last_failed = false;     // the last tagged extraction stopped on a failure
    // While a new archive is made: the multi-volume option, which takes
    // slot 4 and leaves out the work slots; or another slot 4 text.
    fixed_str<16> span_option;
    fixed_str<16> extra_override;
    operations_hooks hooks;
};

operations_state& operations();
void operations_reset();

// ---- extraction ----
int extract_highlighted();
int extract_tagged();          // Ctrl-E
int extract_all();             // Alt-X
int extract_newer();           // Alt-N: the tagged ones when some are tagged
int extract_by_spec();         // Alt-E
int smart_extract();           // Alt-F2
// Extract tagged (mode 'E') or delete tagged (mode 'D'); newer picks the
// extract-newer command.
int tagged_members(char mode, bool newer);

// ---- changing the archive ----
int add_by_spec(add_kind kind);     // A M U F
int add_tagged_files(add_kind kind); // Alt-A Alt-M Alt-U Alt-F
// Adds files (full paths) to the open archive with the current record: one
// run through the list file, or one run per file. 0 or the exit code.
int add_files(add_kind kind, const std::vector<std::string>& files);
int delete_highlighted();      // D
int delete_key();              // Del: the tagged ones when some are tagged
int delete_tagged();           // Ctrl-D
int copy_tagged();             // Ctrl-Y
int rename_member();           // Alt-R

// ---- other operations ----
int test_archive();            // T
int optimize_archive();        // Alt-I
int archive_comment();         // Alt-C
int member_comment();          // s
int all_member_comments();     // S
int view_comments();           // Alt-V
int set_password();            // G
int add_volume_label();        // $
int strip_comments();          // Ctrl-S
int delete_extracted();        // Alt-D
int execute_member();          // R
int create_archive();          // F7
int output_dir();              // Alt-P

// For the directory window, on an archive file chosen there (its type read
// from the file): extract all of it (path mode 2, overwriting), and give it
// the archive comment held in a text file, keeping its date and time.
int extract_whole_archive(const char* archive);
int archive_comment_from_file(const char* archive, const char* comment_file);

// Strips the comment of a ZIP file in place, keeping its date and time:
// 0, or 1 when the end record is not within the last 2,048 bytes or the
// file cannot be changed.
int strip_zip_comment(const char* path);
// Strips the archive and file comments of an ARJ file with the current
// (ARJ) record: the exit code.
int strip_arj_comment(const char* path);

// The prompted file specifications: the box titled with the operation
// ("ADD", "EXTRACT", ...), one (single) or several specifications into the
// specification buffer. false on Escape or an empty answer.
bool ask_filespecs(const char* title, bool single);

// The list file "$z.$" of the work directory.
std::string list_file_path();

}  // namespace velm
