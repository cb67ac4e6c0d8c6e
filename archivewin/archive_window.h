// The archive window: the program's home screen and main loop. It turns the
// file specification into an archive, reads its catalogue, draws the member
// list with its header and status lines, and reads keys forever. Drawing is
// in archive_draw.cpp, the window's own dialogs in archive_dialogs.cpp, the
// opening, the key table and the loop in archive_loop.cpp.
#pragma once

#include <cstdint>

#include "catalogue/catalogue.h"
#include "base/fixed_str.h"
#include "tui/keys.h"

namespace velm {

struct command_entry;

// Handler result codes: what the loop does after a command.
enum : int {
    hr_none = 0,      // stay in the key cycle, nothing to redraw
    hr_keep = 1,      // redraw the list, highlight where it was
    hr_reread = 2,    // read the archive again and redraw everything
    hr_restart = 3,   // start over from the file specification
    hr_page_top = 4,  // redraw from the top index, highlight on the first row
    hr_top = 5,       // top index 0, highlight on the first member
};

// One open inner archive of the nesting stack.
struct nest_entry {
    fixed_str<81> parent_path;
    int top = 0, hl_index = 0, hl_row = 0;
    char sort_key = 0;
    std::uint16_t date = 0, time = 0;
    std::uint32_t size = 0;
    fixed_str<81> member_dir;
    fixed_str<13> member_name;  // as stored: the put-back names it so
    char parent_type = 0;
};

constexpr int max_nesting = 5;
constexpr const char* velm_version_text = "VELM 10.6";

struct archive_window_state {
    fixed_str<81> spec;        // what to open next
    fixed_str<81> list_spec;   // the wildcard an archive was chosen from
    fixed_str<81> chosen_archive;  // the archive chosen there
    fixed_str<81> first_spec;  // the first specification ever used
    fixed_str<9> default_name{"*"};
    fixed_str<5> default_ext{".zip"};
    fixed_str<81> archive_path;
    bool wildcard_mode = false;

    int first_row = 4;
    int last_row = 23;
    int fkey_row = 24;
    int page = 20;

    int top = 0;
    int hl_index = 0, hl_row = 4;
    int saved_index = 0, saved_row = 0;
    int first_char = 1;  // 1..72
    char sort_key = 0;   // N E D S P T or 0
    char sort_dir = 'A';

    tag_totals totals;
    bool totals_line = false;  // the function key row shows the tag totals

    fixed_str<13> search;
    int search_pos = -1;
    bool first_draw = false;

    member_record* current = nullptr;
    int depth = -1;
    nest_entry stack[max_nesting];
    bool restore = false;

    int last_key = 0;          // the key being handled
    int prev_key = 0;          // the one before it, for the double Home / End
    bool ended = false;        // end_program was asked for
    int exit_code = 0;
    bool macro_started = false;
    bool warned = false;       // warnings of this opening shown
    bool resume_field = false; // a dialog field goes on editing from its end
    const command_entry* running = nullptr;  // the command whose handler runs now

    // Start date of the run for the title line.
    int start_year = 0, start_month = 1, start_day = 1;

    mouse_zone zones[8] = {};  // the list's click zones, rebuilt before each key
    fixed_str<81> second_path;  // last path of the second file window
    int thumb_row = 0;         // scroll bar thumb row
};

archive_window_state& archive_window();
void archive_window_reset();

// Connections to what lives above or beside the window (the directory
// window, the viewer, putting an inner archive back, the end of the program).
struct archive_window_hooks {
    // Chooses an archive for a wildcard specification; the result codes of
    // the directory window (the chosen path is put into the specification).
    int (*choose_archive)(char* spec, int size) = nullptr;
    // Shows a file that is no archive (or a member) with the file viewer.
    void (*show_file)(const char* path) = nullptr;
    // Extracts a member into the work directory: its path, or empty on failure.
    bool (*extract_member)(const member_record& m, char* out, int size) = nullptr;
    // Puts a changed inner archive back into its parent: exit code.
    int (*put_back)(const nest_entry& e, const char* inner_path) = nullptr;
    // The second file window: the directory window on a completed
    // specification; its result (-10 and -9 end the program).
    int (*second_window)(const char* spec) = nullptr;
    // Ends the program with the exit code (runs the exit routine). When it
    // returns (tests), the loop returns too.
    void (*end_program)(int code) = nullptr;
};
archive_window_hooks& archive_window_hooks_ref();
// The archiver runs the program connects to the nesting hooks: the member
// extracted into the work directory, and a changed inner archive put back.
bool extract_member_to_work(const member_record& m, char* out, int size);
int put_back_inner_archive(const nest_entry& e, const char* inner_path);

// One entry of a key table: a key code and its handler, which returns a
// handler result (hr_none stays in the key cycle). A table ends with key 0.
// The window's own keys are one such table; keys it does not hold go to the
// command table (commands.h).
using key_handler = int (*)();
struct key_command {
    int key;
    key_handler handler;
};
// The keys the window handles itself.
const key_command* window_key_table();
// The entry of key in a table, or nullptr.
const key_command* find_key_command(const key_command* table, int key);

// Geometry from the row count and the mouse.
void archive_window_geometry(int rows, bool mouse);

// The 106-character member line of a record (no terminator past 106).
void build_member_line(const member_record& m, char type, char* line, int size);
void draw_member_line(int row, int index);
void redraw_list(int from_index);
void draw_frame_and_header();
void draw_title_line();
void recompute_totals();
void show_totals_line();
void show_function_key_line();
int show_stat_window();
void sort_catalogue();
int speed_search();
int set_member_mask();
int change_specification();
// The same prompt on a caller's path and file mask (the directory window's F2).
bool prompt_archive_path(char* spec, int size);
int sort_command();
int sort_order_command();
int time_stamp_command();

// Opens the nested archive at the highlighted member (the view command's
// nesting): 1 when it was opened, 0 when the member is no archive, -1 on failure.
int nest_into_member();
// Pushes a nesting level for the current member, already extracted to path
// (the view command's nesting); false at the deepest level or in a spanned ZIP.
bool push_nesting_level(const char* path);
// Points the viewer and tool operations at the open archive and the current
// member; every command handler runs after it.
void sync_tools_context();
// Alt-F8 and Ctrl-F8: the highlighted member, or each tagged one, extracted
// and uuencoded / uudecoded into a directory the user chooses.
int uuencode_members();
int uudecode_members();
// Ctrl-P: the highlighted or tagged members to the printer.
int print_members();
// Pops one nesting level, putting a changed inner archive back.
void pop_nesting();

// The main loop. The program ends inside it; it returns only when the
// end_program hook returns (tests), with the exit code asked for.
int archive_window_loop();

}  // namespace velm
