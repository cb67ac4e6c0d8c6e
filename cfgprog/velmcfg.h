// velmcfg: the configuration program. It finds and loads velm.cfg the way
// VELM looks for it, lets the user pick colour sets or customise every
// colour with a live test, edits all other settings through form screens,
// writes a text listing of the record, and saves the record whole.
#pragma once

#include <cstdint>

#include "base/fixed_str.h"
#include "config/config.h"

namespace velm {

// velmcfg's own colours; none of them is stored in the record.
constexpr int cfg_normal = 0x0A;      // menu and form boxes, prompts, explanations
constexpr int cfg_field = 0x70;       // values, hints, option letters, answers, form errors
constexpr int cfg_plain = 0x0F;       // message, listing and colour screens
constexpr int cfg_help = 0x0B;        // help windows of the forms
constexpr int cfg_name_error = 0x0F;  // error box of the file-name question

struct cfgprog_state {
    config_record rec;       // the working record every screen changes
    config_record backup;    // the record as it was when the current form opened
    fixed_str<81> path;      // the file loaded, and saved to
    fixed_str<81> found;     // the file named or found at start ("" when none)
    bool no_help = false;    // "/H": help windows never open
    bool mono = false;       // monochrome adapter, or a colour one in mode 2
    int notice = 0x1F;       // colour of the "Colors have been reset" box
    int top_background = 7;  // highest background colour of the picker
    int cursor_row = 0, cursor_col = 0;
};

cfgprog_state& cfgprog();
void cfgprog_reset();

// One key: the character, or 256 + scan code for keys without one.
// Ctrl-Enter never comes back: it appends the screen to velmcfg.prt.
int cfg_get_key();

// The whole program; returns its exit code.
int velmcfg_main(int argc, const char* const* argv);

// Pieces of the program, in the order it runs them.
void cfg_find_and_load(const char* c_option);
void cfg_mono_adapt();
int cfg_main_menu();   // returns when the program is to end
void cfg_save();
void cfg_listing();
void cfg_screen_dump();

// Colours (colours.cpp).
enum class colour_set { standard, black_white, monochrome };
void apply_colour_set(colour_set which);
void customise_colours();

// Form screens (forms.cpp).
void program_screens();
void memory_screens();
void misc_screens();

}  // namespace velm
