// Waiting for and reading keys: get_key is the one place where the programs
// wait for the user. It polls the keyboard and the mouse, runs idle work (the
// clock), notices Ctrl-C/Break, feeds keystroke macros and opens context help.
#pragma once

#include <cstdint>

namespace velm {

// Key codes: characters 1-255, 256 + scan code for keys without a character.
enum key_code : int {
    key_ctrl_a = 1,
    key_ctrl_d = 4,
    key_ctrl_e = 5,
    key_ctrl_f = 6,
    key_backspace = 8,
    key_tab = 9,
    key_enter = 13,
    key_ctrl_p = 16,
    key_ctrl_q = 17,
    key_ctrl_s = 19,
    key_ctrl_t = 20,
    key_ctrl_u = 21,
    key_ctrl_v = 22,
    key_ctrl_x = 24,
    key_ctrl_y = 25,
    key_ctrl_z = 26,
    key_esc = 27,
    key_space = 32,
    key_ctrl_enter = 266,
    key_shift_tab = 271,
    key_alt_q = 272,
    key_alt_w = 273,
    key_alt_e = 274,
    key_alt_r = 275,
    key_alt_t = 276,
    key_alt_y = 277,
    key_alt_u = 278,
    key_alt_i = 279,
    key_alt_o = 280,
    key_alt_p = 281,
    key_alt_a = 286,
    key_alt_s = 287,
    key_alt_d = 288,
    key_alt_f = 289,
    key_alt_g = 290,
    key_alt_z = 300,
    key_alt_x = 301,
    key_alt_c = 302,
    key_alt_v = 303,
    key_alt_b = 304,
    key_alt_n = 305,
    key_alt_m = 306,
    key_ctrl_space = 313,
    key_f1 = 315,
    key_f2 = 316,
    key_f3 = 317,
    key_f4 = 318,
    key_f5 = 319,
    key_f6 = 320,
    key_f7 = 321,
    key_f8 = 322,
    key_f9 = 323,
    key_f10 = 324,
    key_home = 327,
    key_up = 328,
    key_pgup = 329,
    key_left = 331,
    key_right = 333,
    key_end = 335,
    key_down = 336,
    key_pgdn = 337,
    key_ins = 338,
    key_del = 339,
    key_shift_f1 = 340,
    key_shift_f2 = 341,
    key_shift_f3 = 342,
    key_shift_f4 = 343,
    key_shift_f6 = 345,
    key_shift_f8 = 347,
    key_ctrl_f1 = 350,
    key_ctrl_f2 = 351,
    key_ctrl_f3 = 352,
    key_ctrl_f4 = 353,
    key_ctrl_f5 = 354,
    key_ctrl_f6 = 355,
    key_ctrl_f8 = 357,
    key_alt_f1 = 360,
    key_alt_f2 = 361,
    key_alt_f3 = 362,
    key_alt_f8 = 367,
    key_alt_f9 = 368,
    key_alt_f10 = 369,
    key_ctrl_left = 371,
    key_ctrl_right = 372,
    key_ctrl_end = 373,
    key_ctrl_home = 375,
    key_alt_1 = 376,
    key_alt_4 = 379,
    key_alt_5 = 380,  // the pause mark of a recorded macro
    key_alt_6 = 381,
    key_alt_7 = 382,
    key_alt_8 = 383,
    key_alt_9 = 384,
    key_alt_0 = 385,
    key_alt_minus = 386,
    key_alt_equals = 387,
    key_mouse = 500,       // left click no zone claimed
    key_mouse_right = 505, // right button: tags in the directory window
    key_mouse_both = 506,  // both buttons, or the middle one
};

using ui_callback = void (*)();

// The input state record shared by the whole program.
struct input_record {
    std::uint16_t mouse_present = 0;
    std::uint16_t buttons = 0;
    std::uint16_t button_state = 0;  // bit 0 left, 1 right, 2 middle
    std::uint16_t mouse_col = 0;
    std::uint16_t mouse_row = 0;
    std::uint16_t refresh = 0;  // force the next shift-state callback
    ui_callback idle = nullptr;
    ui_callback ctrl_keys = nullptr;   // function key line for Ctrl
    ui_callback plain_keys = nullptr;  // ... without modifiers
    ui_callback alt_keys = nullptr;
    ui_callback shift_keys = nullptr;
};

// Function key line zone: a click on that row inside [first, last] gives key.
struct fkey_zone {
    std::int16_t first, last, type, key;  // type 0 ends the list
};

// Mouse zone of a list window.
struct mouse_zone {
    std::int16_t top, left, bottom, right, type, key;  // type 0 ends the table
};

enum zone_type : int {
    zone_list = 1,     // list body: Enter on the current row, moves elsewhere
    zone_cell = 2,     // one cell: its key
    zone_scroll = 3,   // scroll bar column: PgUp/PgDn around the position
    zone_rect = 4,     // rectangle: its key after release
    zone_title = 5,    // row segment: returns its left column
    zone_list_key = 6, // list body applying the zone's key to the row clicked
};

// Keystroke macros plug in here (the macro engine lives with the commands).
struct macro_hooks {
    bool (*due)() = nullptr;          // a played-back key is waiting
    int (*next)() = nullptr;          // the next played-back key
    int (*record)(int key) = nullptr; // sees every key read; 0 swallows it
};

// Copy of what DOS tells a critical-error handler.
#pragma pack(push, 1)
struct critical_error_record {
    std::uint8_t occurred;
    std::uint8_t error_code;   // 0-12
    std::uint16_t ax;          // AH bit 7 clear: disk error, AL the drive
    std::uint8_t drive;        // 'A' + AL, disk errors only
    std::uint8_t write;        // AH bit 0
    std::uint8_t area;         // AH bits 1-2
    std::uint8_t responses;    // AH bits 3-5
    std::uint8_t ext_error;
    std::uint8_t error_class;
    std::uint8_t action;
    std::uint8_t locus;
    std::uint8_t header[18];   // device driver header; name at byte 10
};
#pragma pack(pop)
static_assert(sizeof(critical_error_record) == 30);

struct pushed_key {
    std::int16_t key;
    std::uint8_t count;
};

struct input_globals {
    std::uint16_t button_mask = 3;
    std::uint16_t last_shift = 0;
    bool reading = false;            // inside get_key's read
    int help_key = 0;
    void (*help_callback)(int, int) = nullptr;
    bool help_running = false;
    bool help_from_mouse = false;
    bool help_viewer_open = false;
    ui_callback idle2 = nullptr;     // called while read_key waits
    ui_callback time_slice = nullptr;  // gives the processor to a multitasker
    volatile std::uint16_t break_flag = 0;
    int fkey_row = 24;
    int mouse_help_row = 24;
    const fkey_zone* fkey_zones = nullptr;
    pushed_key stack[9] = {};
    int depth = 0;
    bool started = false;            // stopwatch started by the first get_key
    macro_hooks macro;
    void (*exit_program)(int) = nullptr;  // ends the program (Ctrl-C answered Y)
    // Break intercept.
    bool break_installed = false;
    bool (*old_key_hook)(std::uint8_t, std::uint8_t) = nullptr;
    void (*old_break_hook)() = nullptr;
    // Critical errors.
    bool critical_installed = false;
    std::uint8_t (*old_critical)(std::uint16_t, std::uint16_t, const std::uint8_t*) = nullptr;
    critical_error_record crit = {};
    // A one-cell zone's key came while the button is still down: the
    // next one repeats without the first pause.
    bool cell_held = false;
    // Last remembered mouse position (restored after a child program).
    int mouse_last_row = 0, mouse_last_col = 0;
    const char* help_topic = nullptr;  // topic the help key opens
};

constexpr int key_mode_raw = 2;  // no macro playback or recording

int get_key(input_record& rec, int mode);
int read_key(int mode);
void wait_key_in(char* out, const char* allowed);
bool key_waiting();  // a key is in the BIOS buffer
// Esc among the answer characters of a literal ("YN" VELM_ESC_TEXT for
// ask_choice): a string literal cannot name the enumerator.
#define VELM_ESC_TEXT "\x1b"
static_assert(VELM_ESC_TEXT[0] == key_esc);

int bios_key();      // raw BIOS key word, waiting for one
// The key code of a BIOS key word without read_key's translations: the
// character, or 256 + scan code for a key without one; Ctrl-Enter (the
// Enter scan code with a line feed) is key_ctrl_enter.
int bios_word_key(int word);
int peek_bios_key(); // the key word waiting in the BIOS buffer, left there; -1 when none
void flush_keys();   // drops every key typed ahead
void tone(unsigned hz, int centis);  // the speaker for a moment

void push_keys(int key, int count);
bool pending_key();
int pop_key();

void shift_watch(input_record& rec, int force);
void highlight_key_names(int row);
void review_cursor();
void clock_routine();  // the idle routine start-up installs in both idle hooks
void speech_beeps(bool rising);

}  // namespace velm
