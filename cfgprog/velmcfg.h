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

// Texts the forms edit in place of numbers, flags and joined fields.
struct form_buffers {
    char zip_ver[5], unzip_ver[5], lzh_version[5], arj_version[5], zoo_ver[5];
    char sqz_ver[5], uc_var[5], hap_var[5], rar_ver[5];
    char lines[3], mouse_sen[4], npaths[4], desc_len[4], f9_dirs[4], scan_mem[7];
    char xwin[2], cbios[2], cmono[2], swap_zip[2], virus_pause[2], warn_auth[2];
    char editor[80], editor_parms[80], list_n[80], list_parms[80], virus_p[80], virus_parms[80];
    char scan_all[2], fact_zip[2], fact_arj[2], fact_uc2[2], fact_rar[2];
};

// The compression methods a method screen lists.
struct method_list {
    const char* const* entries = nullptr;
    int count = 0;
};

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
    form_buffers form_buf{};             // the form screens' edited texts
    method_list shown_methods;           // the list the current method screen draws
    const char* method_line = nullptr;   // and the line above it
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
