// The directory window's own state and what its drawing, keys and loop
// share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filemgr/dir_window.h"
#include "tui/keys.h"

namespace velm {

// One directory window while it runs.
struct dwin {
    dir_entry* table = nullptr;
    int capacity = 0;
    int mode = dw_manager;
    int level = 1;  // 1 main, 2 second, 3 a chooser from a prompt
    int colour = 0x1F;
    int top = 1, left = 0, bottom = 21;
    std::string drive, dir, pattern;  // "C:", "\DIR\", "$.$"
    int count = 0;
    int held = 0;            // entries the listing has, shown or not
    std::string cut_told;    // the listing whose cut was last told
    int first = 0;   // index of the first shown entry
    int row = 0;     // highlighted row, 0 = first list row
    int hoff = 1;    // horizontal offset, 1..80
    struct position {
        int first, row;
    } stack[9] = {};
    int depth = 0;
    char last_search = 0;
    int key = 0, prev_key = 0;
    bool read_once = false;
    bool done = false;
    bool ended = false;  // the program is ending: the screen stays
    int result = 0;
    mouse_zone zones[6] = {};
    int thumb = -1;
    std::vector<std::uint8_t> under;  // the whole screen as the window found it
};

// What a key handler asks the loop to do.
enum : int { act_none = 0, act_list = 1, act_redraw = 2, act_reread = 3 };

struct dw_command {
    int key;
    int (*handler)(dwin& w);
    const char* help;  // help topic while it runs; null keeps "file"
};

namespace dw {

int run_window(dir_entry* table, int capacity, int mode, const char* spec, int colour, int top, int left,
               int bottom, int level);
int page(const dwin& w);
int right(const dwin& w);
int width(const dwin& w);
int index(const dwin& w);
dir_entry* current(dwin& w);
std::string listed_dir(const dwin& w);
std::string spec_of(const dwin& w);
std::string path_of(const dwin& w, const dir_entry& e);
bool is_directory_entry(const dir_entry& e);
bool is_plain_file(const dir_entry& e);
bool panel_shown(const dwin& w);
void draw_line(dwin& w, int i);
void draw_list(dwin& w);
void draw_below(dwin& w);
void draw_all(dwin& w);
void draw_position(dwin& w);
void clamp(dwin& w);
bool read(dwin& w);

// Keys (dw_keys.cpp).
int dispatch_key(dwin& w, int key);
void install_key_lines(dwin& w);
void show_key_line(dwin& w);
int for_each_tagged(void (*fn)(const char* path));
const dw_command* command_for(int key);
dwin* active_window();
// Puts back the screen the window found (before drawing it again narrower).
void whole_screen_restore(dwin& w);
// The change-of-specification prompt: true with the new text in spec.
bool ask_file_pattern(char* spec, int size);

// Handlers that live beside the file operations (dw_ops.cpp).
int not_built(dwin& w);
int menu_key(dwin& w);
int delete_key(dwin& w);
int execute_key(dwin& w);
int pkzipfix_key(dwin& w);
int describe_key(dwin& w);
int copy_one(dwin& w);
int move_one(dwin& w);
int rename_one(dwin& w);
int copy_tagged(dwin& w);
int move_tagged(dwin& w);
int rename_tagged(dwin& w);
int delete_tagged(dwin& w);
int smart_copy(dwin& w);
int smart_move(dwin& w);
int make_directory_key(dwin& w);
int remove_tree_key(dwin& w);
int diz_import_key(dwin& w);
int diz_view_key(dwin& w);
int attributes_key(dwin& w);
int disk_info_key(dwin& w);
int extract_path_key(dwin& w);
int extract_whole_key(dwin& w);
int comment_from_file_key(dwin& w);
int strip_comments_key(dwin& w);
int virus_check_key(dwin& w);
int scan_directory_key(dwin& w);
int convert_one_key(dwin& w);
int convert_tagged_key(dwin& w);
int make_sfx_key(dwin& w);
int print_key(dwin& w);

}  // namespace dw

// The file operations' state between calls (file_ops.cpp).
void file_ops_reset();
void dir_menus_reset();
void dir_keys_reset();  // dw_keys.cpp

}  // namespace velm
