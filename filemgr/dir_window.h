// The directory window: VELM's file manager and file chooser. It lists one
// DOS directory (archives only for the "$.$" pattern, or any DOS wildcard)
// from a table of 23-byte entries in conventional memory, and dispatches its
// keys to the file operations, the viewers and the archive operations on
// whole archive files. Enter on a file hands it back to the caller in the
// chosen file path buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/fixed_str.h"
#include "tui/keys.h"

namespace velm {

// One listed file or subdirectory, as it lies in the entry table.
#pragma pack(push, 1)
struct dir_entry {
    std::uint8_t status;   // entry_plain ... entry_moved
    std::uint8_t attr;     // DOS attribute bits
    std::uint16_t date;    // DOS date; every directory has dir_entry_date
    std::uint16_t time;    // DOS time (0 for directories)
    std::int32_t size;     // bytes (0 for directories)
    char name[13];         // "NAME.EXT", upper case for files
};
#pragma pack(pop)
static_assert(sizeof(dir_entry) == 23);
static_assert(offsetof(dir_entry, attr) == 1);
static_assert(offsetof(dir_entry, date) == 2);
static_assert(offsetof(dir_entry, time) == 4);
static_assert(offsetof(dir_entry, size) == 6);
static_assert(offsetof(dir_entry, name) == 10);

enum : std::uint8_t { entry_plain = 0, entry_tagged = 1, entry_deleted = 2, entry_moved = 3 };
constexpr std::uint16_t dir_entry_date = 0x423F;

// Window modes.
enum : int {
    dw_given_table = 0,  // file manager over a table the caller filled
    dw_manager = 1,      // file manager, the archive window's main use
    dw_chooser = 2,      // file chooser without directories
    dw_copy_target = 3,  // chooser of the archive that receives copied members
    dw_path = 4,         // path chooser
};

// Results of directory_window besides 1 (chosen) and 0.
enum : int {
    dw_respec = -1,      // F2 in the main window: open again on the new specification
    dw_create = -2,      // F7: create a new archive
    dw_empty = -3,       // nothing listed
    dw_no_dir = -4,      // the directory cannot be read
    dw_exit_extract = -9,  // leave VELM into the extract directory (Ctrl-X)
    dw_exit = -10,       // leave VELM (Esc under esc_exit, Alt-Q)
};

// What lives above the file manager, connected by the program.
struct file_manager_hooks {
    // Leaves VELM; extract_dir: Ctrl-X (end in the extract directory).
    void (*end_program)(int code, bool extract_dir) = nullptr;
    // True while a keystroke macro is being recorded (the exit keys wait).
    bool (*macro_recording)() = nullptr;
    // The change-of-specification prompt (F2): true with the new text in spec.
    bool (*ask_file_pattern)(char* spec, int size) = nullptr;
    // "Set Macro Playback Speed" of the menu.
    int (*macro_speed)() = nullptr;
};

// Process-wide state of the file manager: what survives between calls.
struct file_manager_state {
    std::uint32_t table_addr[2] = {0, 0};  // the two entry tables (far addresses)
    int capacity = 0;                       // entries per table (file1_s)
    char chosen[81] = {};                   // the chosen file path buffer
    // The main window between calls.
    fixed_str<81> main_spec;   // drive, directory and pattern last shown
    fixed_str<81> given_spec;  // what the archive window asked to list last
    int main_first = 0, main_row = 0;
    bool zoom = false;
    bool show_desc = false;    // 4DOS descriptions shown
    bool authenticity = false; // '!' in the frame
    bool volume_label = false; // '$' in the frame
    fixed_str<81> second_path; // last path of the second window
    int level = 0;             // 1 inside the main window, 2 inside the second
    file_manager_hooks hooks;
};

file_manager_state& file_manager();
void file_manager_reset();

// The entry tables start-up allocated (far addresses into conventional memory).
void file_manager_set_tables(std::uint32_t main_table, std::uint32_t second_table, int capacity);
dir_entry* entry_table(int which);  // 0 main, 1 second; null when not allocated

// Lists spec in a window; result as above (1: path in the chosen buffer).
int directory_window(dir_entry* table, int capacity, int mode, const char* spec, int colour, int top,
                     int left, int bottom);
// Reads the directory into the table and sorts it: 0, or 1 when the
// directory does not exist. held (when given) receives how many entries the
// listing has, counting those the table had no room for.
int read_directory(dir_entry* table, int capacity, const char* spec, int mode, int* held = nullptr);
// Sorts the first n entries by the configured key and order.
void sort_entries(dir_entry* table, int n);
// The text of one entry line (before horizontal scrolling), as drawn.
void entry_line_text(const dir_entry& e, char* out, std::size_t size, bool panel_shows_desc);
void format_entry_line(const dir_entry& e, int colour, int row, int col, int first_col, int width,
                       bool panel_shows_desc);
void show_tag_totals(const dir_entry* table, int capacity, int colour, int row, int col);
void show_free_space(const char* path, int row, int col, int colour);
// Draws the scroll bar in column col: the thumb row, or -1 when the window
// is shorter than 7 rows.
int draw_scroll_bar(int top, int bottom, int col, int colour, int current, int total);

// The archive window's hand-over: lists spec (a wildcard or "$.$" pattern)
// in the main window and returns its result. For 1 spec receives the chosen
// file's path, for -1 the new specification. Given the same specification
// again, the window opens where it was left.
int choose_archive_file(char* spec, int size);
// The second file window on a completed path: the directory window's result.
int second_file_window(const char* spec);
// F9 from a prompt: a file chosen (mode 2) or a path (mode 4) under spec;
// true with the choice in out.
bool choose_file(const char* spec, int mode, char* out, int size);
// The directory window on spec for tagging files to add: Enter ends with the
// tagged files (or the highlighted one), Esc cancels.
bool tag_files_in_window(const char* spec, std::vector<std::string>* files);

}  // namespace velm
