// The archive window's vocabulary: the command table that maps keys to
// handlers, the menu bar and the quick command list that end up in the same
// handlers, the function key lines, the exit commands, the one-key switches
// and the keystroke macro engine.
#pragma once

#include <cstdint>

#include "archivewin/archive_window.h"
#include "tui/menu.h"

namespace velm {

// One command of the archive window. The table ends with key 0.
struct command_entry {
    int key;
    key_handler handler;  // returns a handler result (hr_...)
    const char* help;     // help topic while the handler runs; null keeps "main"
    std::uint8_t spanned; // 1: refused on a spanned ZIP archive
    const char* what;     // what the command does, for the "not available yet" box
};

// The table in its order; ends with key 0.
const command_entry* command_table();
const command_entry* find_command(int key);

// Runs the command of a key: the spanned-ZIP refusal, the help topic, the
// screen kept around the handler. Returns the handler's result, hr_none for
// a key without a command.
int dispatch_command(int key);
// Runs call(c, arg) as the table runs a handler: the spanned refusal when c
// says so, then the screen, help topic and directory kept around it.
int run_command(const command_entry* c, int (*call)(const command_entry*, const void*), const void* arg);
// The command being run by dispatch_command or the menu (null outside).
const command_entry* running_command();

// The handler of a command whose work is not built yet: a box naming it,
// never silence.
int not_available();

// "/" and "\": the menu bar.
int run_menu();
// Ctrl-A and both mouse buttons.
int quick_command_list();
// Alt-Q and Ctrl-X (Ctrl-X also leaves the user in the extract directory);
// nothing while a macro is being recorded.
int exit_program();

// The three function key lines with their mouse zones, installed as the
// plain, Alt and Ctrl callbacks of the input record.
void install_function_key_lines();
void plain_key_line();
void alt_key_line();
void ctrl_key_line();
extern const fkey_zone plain_key_zones[];
extern const fkey_zone alt_key_zones[];
extern const fkey_zone ctrl_key_zones[];

// The archive menu bar (the uSer menu is filled from the start-up list by
// build_archive_menus, which run_menu calls).
menu_bar_entry* archive_menu_bar();
void build_archive_menus();
void archive_menus_reset();

// ---- keystroke macros ----

constexpr int macro_capacity = 500;
constexpr int macro_file_bytes = macro_capacity * 2;

struct macro_store {
    std::uint16_t keys[macro_capacity] = {};
    int count = 0;
    int index = 0;            // next key to play
    bool recording = false;
    bool playing = false;
    bool play_paused = false; // playback waits for the user's Esc, Enter or extended key
    bool rec_paused = false;  // recording skips keys after a pause mark
    int delay = 0;            // hundredths of a second between played keys
    bool in_box = false;      // a macro box is reading a file name
};

macro_store& macros();
void macros_reset();

// Hooks of the key routines.
int macro_filter(int key);  // the key, or -1 when swallowed
bool macro_key_due();
int macro_next_key();
int macro_state();          // 1 recording, 2 playing, 0 idle
void play_macro_file(const char* path);
// Connects the hooks to the key routines.
void install_macro_hooks();
// "Set Macro Playback Speed".
int macro_speed_command();
// The file image of the store (16-bit little-endian words) and back.
int save_macro_keys(const char* path);  // 0 or a DOS error
int load_macro_keys(const char* path);  // number of keys, or -1 when it cannot be opened

}  // namespace velm
