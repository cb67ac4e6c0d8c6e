// The archiver table, the option set, the command templates and the two
// runners: how VELM speaks to every external archiver.
#pragma once

#include <cstdint>
#include <string>

#include "archiver/services.h"
#include "exec/exec_types.h"
#include "base/fixed_str.h"

namespace velm {

// One format's programs, option texts and command template. Text fields point
// at fixed texts of the table, at fields of the configuration record or at
// buffers of the archiver state; nullptr means the function does not exist
// for the format.
struct archiver_record {
    const char* sfx_program;
    const char* sfx_command;
    const char* extract_dirs;
    const char* add_dirs;
    const char* add_recurse;
    const char* add_no_dirs;
    const char* file_comment;
    const char* view_comments;
    const char* add;
    const char* move;
    const char* freshen;
    const char* update;
    const char* delete_;  // "delete" is a word of the language
    const char* archive_comment;
    const char* print;
    const char* extract;
    const char* extract_overwrite;
    const char* extract_newer;
    const char* password_option;
    const char* test;
    const char* work_option;
    const char* work_dir;
    const char* template_;  // likewise
    const char* compress_program;
    const char* extract_program;
    const char* method_option;
    const char* extra_option;
    std::uint8_t list_extract;
    std::uint8_t list_delete;
    std::uint8_t list_add;
    const char* optimize;
    char type_letter;
};

// Rows of the table: eleven base rows, then the four alternates.
enum archiver_row : int {
    row_zip, row_arc, row_lzh, row_zoo, row_pak, row_arj, row_sqz, row_uc2, row_hap,
    row_windows, row_rar,
    row_zip_info, row_lzh_alt, row_zoo_alt, row_sqz_alt,
    archiver_row_count
};

// Slots of the option set (letters C, E/F, 1, 2, 3, 3).
struct option_set {
    const char* command;
    const char* password;
    const char* method;
    const char* extra;
    const char* work_option;
    const char* work_dir;
};

// Path modes.
enum : int { path_no_dirs = 0, path_dirs = 1, path_recurse = 2 };

// Sides of build_command.
enum : int { side_change = 0, side_extract = 1, side_read = 2, side_sfx = 3 };

// Formats that have a method list.
enum method_format : int { method_zip, method_arj, method_uc2, method_rar, method_format_count };

// A method list: its items and their number.
struct method_list {
    const char* const* items;
    int count;
};

struct archiver_state {
    archiver_record table[archiver_row_count];
    archiver_record current;
    option_set options;
    char password[65];
    fixed_str<80> method_buffer[method_format_count];
    method_list zip_methods;  // the ZIP list the configured program speaks
    int path_mode;
    bool overwrite;
    bool authenticity;
    bool restore_label;
    fixed_str<8> volume_label_request;
    bool info_zip;
    fixed_str<81> expander;  // full path of expand.exe when found
    bool uc2_version_pending;  // a UC2 member version waits for letter Z
    int uc2_member_version;
    bool command_too_long;  // the last build_command did not fit the buffer
    // The last build_command was given text that must not reach a command
    // line (a redirection or pipe character, a control code, or a member word
    // that a program would take for a switch or a list): nothing may run.
    bool command_unsafe;
    // The change into the target directory (letter P) failed: running the
    // archiver now would write into whatever directory is current.
    bool target_failed;
    // The record's two programs as the search found them when the command
    // was built, before letter P changed into the target directory, so that
    // a program lying in the target (an extracted UNZIP.BAT) is never the
    // one run. programs_resolved is false when no search service is set.
    bool programs_resolved;
    fixed_str<81> extract_resolved;
    fixed_str<81> compress_resolved;
    fixed_str<260> command;  // the command buffer (259 characters)
    archiver_services services;
};

archiver_state& archiver();

// Back to the start-up state: table as defined, switches off, option set empty,
// no services (the program connects them; default_archiver_services has them).
// The first use of the state does this by itself.
void reset_archiver_state();

// Start-up: the eleven adjustments of the table to the configuration.
void init_archiver_table();

// Copies the base row of that upper-case type letter into the current record.
// Returns 0, or 1 for a letter no row carries.
int select_archiver(char type_letter);

// The catalogue's choice of the record for an archive it opens: selects the
// row of the type; true when a program to change such archives is configured.
bool select_archiver_for_catalogue(char type_letter);

// Empties the option set and points slot 2 back at the password buffer.
void reset_option_set();
// Empties the option set when it goes out of scope, however the operation
// that filled it ends.
class option_set_guard {
public:
    option_set_guard() = default;
    ~option_set_guard() { reset_option_set(); }
    option_set_guard(const option_set_guard&) = delete;
    option_set_guard& operator=(const option_set_guard&) = delete;
};

// The path mode one archiver run needs; the user's own choice comes back
// when it goes out of scope.
class path_mode_for_run {
public:
    explicit path_mode_for_run(int mode) : kept_(archiver().path_mode) { archiver().path_mode = mode; }
    ~path_mode_for_run() { archiver().path_mode = kept_; }
    path_mode_for_run(const path_mode_for_run&) = delete;
    path_mode_for_run& operator=(const path_mode_for_run&) = delete;

private:
    int kept_;
};

// The method lists; the ZIP list is the one init_archiver_table chose.
method_list method_items(method_format f);
// The option of an item: the text before "[" without trailing blanks.
fixed_str<80> method_item_option(const char* item);
// The method pick list of a format; returns 0 when a choice was made,
// -1 when it was cancelled.
int select_method(method_format f);

// The span options of multi-volume ZIP creation.
extern const char* const span_option_items[6];
constexpr int span_option_count = 6;
// The option of a span item: its text up to the first blank run.
fixed_str<16> span_item_option(const char* item);

// Run-time switches.
void choose_path_mode();  // the path-mode pick list
void toggle_overwrite();
void toggle_authenticity();  // only when zip_ver is at least 110
void toggle_restore_label();
void request_volume_label(char drive);  // "-$" and the drive letter, used once

// The member text that hands a list file to the current record's program:
// "!" and the path for type R, "-@ < " and the path for ZIP with the Info-ZIP
// switch, "@" and the path otherwise.
fixed_str<90> list_reference(const char* list_path);

// Builds the command of the current record into the command buffer.
// target_dir, member and extra may be nullptr (absent). Texts with "<", ">",
// "|" or control codes are refused (command_unsafe), so that nothing a name
// holds is ever read as a redirection; a member word (extra text and member
// text together) starting with "-", "@" or "!" gets "?" in its place when
// extracting and is refused otherwise. A list reference is exempt.
const char* build_command(const char* archive_path, const char* target_dir,
                          const char* member, const char* extra, int side);

// The extract command for a member VELM opens itself (viewing, nesting): the
// record's extract, except that Info-ZIP's unzip is run without its "-C", so
// that a.zip does not also bring A.ZIP along.
const char* exact_extract_command();

// The command that unpacks a member to standard output, for viewing it
// while it unpacks: PKUNZIP's "-c" and Info-ZIP unzip's "-p"; nullptr for
// the records that have none VELM can rely on.
const char* console_extract_command();

// The two runners; they return the exit code (0 success).
int run_extract_program(int screen_mode);
// The line run_extract_program would run (program, blank, command), for a
// program started in the background; empty when nothing may run (the
// reason was shown, as the runner shows it).
std::string extract_command_line();
int run_compress_program(int screen_mode);

// The exit code of a program the default record runs, in words (PKZIP's 12
// "nothing to do"); null when the program or the code is not known.
const char* exit_code_meaning(const char* program, int code);

// Runs uc_pgm without parameters so that it shows its own configuration.
void configure_uc2();

// Removes every occurrence of text (with its trailing blank) from the command.
void remove_option_text(fixed_str<260>& cmd, const char* text);

}  // namespace velm
