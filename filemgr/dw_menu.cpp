// The directory window's pull-down menu. Items send their key to the
// window as if typed, or call an action of their own (the option pickers,
// the macro speed, the uSer programs).
#include <cstring>
#include <deque>
#include <string>

#include "archiver/archiver.h"
#include "archiver/virus.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "exec/run_program.h"
#include "filemgr/dw_internal.h"
#include "filemgr/fm_internal.h"
#include "tools/help_viewer.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "tui/mouse_zones.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "viewer/external_tools.h"

namespace velm {

using namespace fm_detail;

namespace {

// Stored in each menu_item's owner1 and switched on by menu_key. With act_push, owner2 holds the
// key to queue. With act_user, owner2 holds the index of the uSer program.
enum menu_action : std::int16_t {
    act_push = 0,
    act_macro_help,
    act_macro_speed,
    act_method_zip,
    act_method_arj,
    act_method_uc2,
    act_method_rar,
    act_scan_options,
    act_paging_dos,
    act_paging_viewer,
    act_mouse_speed,
    act_uc2_config,
    act_close,
    act_user,
};

// One row of a pull-down table. Each table ends at the first row whose text is null, and build
// stops there. Rows with their own action use key 0, because menu_key reads the key only for
// act_push.
struct item_row {
    const char* key_text;  // null: no key text
    const char* text;
    const char* help;
    int key;
    menu_action action;
};

// Rows that only queue their key. The window then handles the key exactly as if it had been typed,
// help topic included.
constexpr item_row view_rows[] = {
    {"F3", "View the highlighted file", "mf3", key_f3, act_push},
    {"^-Q", "QuickView highlighted file", "qv", key_ctrl_q, act_push},
    {"^-ENTER", "Alternate File Viewer", "ctlenter", key_ctrl_enter, act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row cnvt_rows[] = {
    {"~-V", "Convert the highlighted file", "malt-v", key_alt_v, act_push},
    {"^-V", "Convert all Tagged files", "mctl-v", key_ctrl_v, act_push},
    {"F8", "CVT highlighted file to SFX", "mf8", key_f8, act_push},
    {"S-F8", "CVT tagged file(s) to SFX", "mf8", key_shift_f8, act_push},
    {"A-F8", "UUENCODE hilighted file", "uue", key_alt_f8, act_push},
    {"C-F8", "UUDECODE hilighted file", "uue", key_ctrl_f8, act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row misc_rows[] = {
    {"~-P", "Enter Extract Path", "altp", key_alt_p, act_push},
    {"F2", "Look at another DIR", "f2", key_f2, act_push},
    {"~-A", "Show/Change file ATTRIBS", "malt-a", key_alt_a, act_push},
    {"F9", "Sort file list", "f9", key_f9, act_push},
    {"~-F9", "Sort file list ORDER", "f9", key_alt_f9, act_push},
    {"F7", "Create new COMPRESS file", "c", key_f7, act_push},
    {"~-R", "Reread the Directory", "malt-r", key_alt_r, act_push},
    {"SPACE", "Tag,Untag file", "space", key_space, act_push},
    {"^-U", "Untag all files", "ctlu", key_ctrl_u, act_push},
    {"^-SPACE", "Tag all files", "ctlsp", key_ctrl_space, act_push},
    {"^-T", "Tag all files", "ctlsp", key_ctrl_t, act_push},
    {"F10", "Temporary exit to DOS", "f10", key_f10, act_push},
    {"~-F10", "Exit to DOS to EXT DIR", "af10", key_alt_f10, act_push},
    {"~-W", "Write out cfg file", "malt-w", key_alt_w, act_push},
    {"~-C", "Add/update file comments", "malt-c", key_alt_c, act_push},
    {"~-Z", "Virus chk tagged files", "malt-z", key_alt_z, act_push},
    {"^-Z", "ALT-Z plus strip comnts", "malt-z", key_ctrl_z, act_push},
    {"~-1", "Toggle Authenticity mode", "alt1", key_alt_1, act_push},
    {"~-O", "fOrmat floppy disk", "alto", key_alt_o, act_push},
    {"F6", "Toggle $.$ and *.*", "mf6", key_f6, act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row file_rows[] = {
    {"^-F2", "Copy current file", "mctl-f2", key_ctrl_f2, act_push},
    {"^-F3", "Move current file", "mctl-f3", key_ctrl_f3, act_push},
    {"^-F6", "Rene current file", "mctl-f6", key_ctrl_f6, act_push},
    {"F4", "Del  current item", "mf4", key_f4, act_push},
    {"DEL", "Del  current/tagged item", "del", key_del, act_push},
    {"~-E", "Edit current file", "malte", key_alt_e, act_push},
    {"~-F2", "Smart Copy tagged files", "maf2", key_alt_f2, act_push},
    {"~-F3", "Smart Move tagged files", "maf3", key_alt_f3, act_push},
    {"S-F2", "Copy tagged files", "msfx", key_shift_f2, act_push},
    {"S-F3", "Move tagged files", "msfx", key_shift_f3, act_push},
    {"S-F6", "Rename tagged files", "msfx", key_shift_f6, act_push},
    {"S-F4", "Delete tagged files", "msfx", key_shift_f4, act_push},
    {"~-B", "Browse any file", "altb", key_alt_b, act_push},
    {"TAB", "Open/close 2nd file win", "tab", key_tab, act_push},
    {"~-F", "PKZIPFIX on current file", "maltf", key_alt_f, act_push},
    {"F5", "Execute current file", "mf5", key_f5, act_push},
    {"^-S", "Strip Comts from ZIP/ARJ", "mctls", key_ctrl_s, act_push},
    {"~-F1", "View FILE_ID.DIZ", "maf1", key_alt_f1, act_push},
    {"+", "Tag highlighted file", "+", '+', act_push},
    {"-", "Untag highlighted file", "-", '-', act_push},
    {"~-X", "Extract current/tagged", "maltx", key_alt_x, act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row dirs_rows[] = {
    {"^-F4", "Create directory", "mcf4", key_ctrl_f4, act_push},
    {"DEL", "Delete highlighted/tagged DIR", "del", key_del, act_push},
    {"^-F5", "Kill highlighted DIR FILES", "mcf5", key_ctrl_f5, act_push},
    {"~-S", "Scan DIR for Viruses", "malt-s", key_alt_s, act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};
// Both rows have their own action and no key text. They get the three-space indent in place of a
// key column.
constexpr item_row mac_rows[] = {
    {nullptr, "Macro HELP", "macs", 0, act_macro_help},
    {nullptr, "Set Macro Playback Speed", "macs", 0, act_macro_speed},
    {nullptr, nullptr, nullptr, 0, act_push},
};
// The first two rows queue keys. The rest open pickers and dialogs directly from menu_key and
// share no key with the window.
constexpr item_row opts_rows[] = {
    {"~-4", "Toggle Volume Label Processing", "vol", key_alt_4, act_push},
    {"~-M", "Zoom/Unzoom window", "maltm", key_alt_m, act_push},
    {nullptr, "Set ZIP Compression Method", "fact", 0, act_method_zip},
    {nullptr, "Set ARJ Compression Method", "fact", 0, act_method_arj},
    {nullptr, "Set UC2 Compression Method", "fact", 0, act_method_uc2},
    {nullptr, "Set RAR Compression Method", "fact", 0, act_method_rar},
    {nullptr, "Set Virus Scan Options", "scan", 0, act_scan_options},
    {nullptr, "Set Paging option for DOS and EDIT", "pagd", 0, act_paging_dos},
    {nullptr, "Set Paging option for EXTERNAL VIEWER", "pagv", 0, act_paging_viewer},
    {nullptr, "Reset Mouse speed", nullptr, 0, act_mouse_speed},
    {nullptr, "FULL UC2 Config", nullptr, 0, act_uc2_config},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row prt_rows[] = {
    {"^-P", "Setup & Print highlighted file", "print", key_ctrl_p, act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row dos4_rows[] = {
    {"~-D", "View 4/NDOS descriptions", "maltd", key_alt_d, act_push},
    {"~-U", "Update/ADD 4/NDOS desc.", "maltu", key_alt_u, act_push},
    {"^-F1", "Update 4DOS desc. from FILEID:", "mcf1", key_ctrl_f1, act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};
// The ESC row has act_close and key 0, so choosing it only closes the menu.
constexpr item_row quit_rows[] = {
    {"ESC", "Exit Menu", nullptr, 0, act_close},
    {"~-Q", "Exit Program", "q", key_alt_q, act_push},
    {"^-X", "Exit To XTRACT DIR", "ctlx", key_ctrl_x, act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};

// One entry on the menu bar. Hot is the letter that opens it from the bar.
struct menu_def {
    const char* title;
    char hot;
    const item_row* rows;  // null: the uSer menu
    int extra_width;       // the 4dos menu's labels are one wider
};

// The order here is the order of the bar. A menu's index here is also its row index in
// menu_state::items and bar.
constexpr menu_def menu_defs[] = {
    {"View", 'V', view_rows, 0}, {"Cnvt", 'C', cnvt_rows, 0}, {"Misc", 'M', misc_rows, 0},
    {"File", 'F', file_rows, 0}, {"Dirs", 'D', dirs_rows, 0}, {"mAc", 'A', mac_rows, 0},
    {"Opts", 'O', opts_rows, 0}, {"Prt", 'P', prt_rows, 0},   {"uSer", 'S', nullptr, 0},
    {"4dos", '4', dos4_rows, 1}, {"Quit", 'Q', quit_rows, 0},
};
constexpr int menu_count = int(sizeof menu_defs / sizeof menu_defs[0]);
// Each menu has max_items + 1 slots, so that the null terminator still fits when a table fills all
// 36.
constexpr int max_items = 36;

// Labels is a deque because items keep c_str() pointers into its strings. push_back on a deque
// leaves existing elements in place, so earlier pointers stay valid while later labels are added.
struct menu_state {
    bool built = false;
    std::deque<std::string> labels;
    menu_item items[menu_count][max_items + 1] = {};
    menu_bar_entry bar[menu_count + 1] = {};
};
// Filled lazily on the first menu_key and emptied again by dir_menus_reset.
menu_state g_menu;

// The key text is padded with spaces to the menu's key-column width, then a separator byte, then
// the text. For example, with width 7 the row "F3" becomes "F3" plus five spaces, the separator
// and the text. Rows without key text get a fixed three-space indent, whatever the width.
std::string item_label(const item_row& r, int width) {
    if (!r.key_text) return std::string(3, ' ') + r.text;
    std::string key = r.key_text;
    key.resize(static_cast<std::size_t>(width), ' ');
    return key + '\xB3' + r.text;
}

// Builds all item lists and the bar from the tables and from the uSer programs in the startup
// state.
void build() {
    menu_state& s = g_menu;
    // Starting from a fresh state stops a rebuild from appending to the labels and items of an
    // earlier build.
    s = menu_state{};
    const startup_state& su = startup();
    for (int m = 0; m < menu_count; ++m) {
        const menu_def& d = menu_defs[m];
        int n = 0;
        if (d.rows) {
            int width = 0;
            // The key column is as wide as the longest key text in the table. In the View table
            // that is "^-ENTER", so the width is 7.
            for (const item_row* r = d.rows; r->text; ++r)
                if (r->key_text && int(std::strlen(r->key_text)) > width) width = int(std::strlen(r->key_text));
            // The 4dos menu gets one column more, so its labels are one character wider.
            width += d.extra_width;
            // Rows past max_items are dropped. n then stops at the slot the terminator takes.
            for (const item_row* r = d.rows; r->text && n < max_items; ++r, ++n) {
                s.labels.push_back(item_label(*r, width));
                s.items[m][n] = menu_item{s.labels.back().c_str(), r->help ? r->help : "", 0,
                                          static_cast<std::int16_t>(r->action), static_cast<std::int16_t>(r->key)};
            }
        } else {
            // The uSer menu lists at most 20 programs. Its labels point into the startup state's
            // program names rather than into labels, so they depend on those strings staying put.
            for (; n < su.user_menu_count && n < 20; ++n)
                s.items[m][n] = menu_item{su.user_menu[n].name.c_str(), "user", 0, act_user,
                                          static_cast<std::int16_t>(n)};
        }
        // The terminator that ends each item list, written at slot n, after the last item.
        s.items[m][n] = menu_item{nullptr, nullptr, 0, 0, 0};
        // Table menus get the help topic "pmenu1" on the bar and the uSer menu gets "user". The
        // entry points at this menu's own row of items.
        s.bar[m] = menu_bar_entry{d.title, d.rows ? "pmenu1" : "user", d.hot, 0, 0, s.items[m]};
    }
    // A null entry ends the bar.
    s.bar[menu_count] = menu_bar_entry{nullptr, nullptr, 0, 0, 0, nullptr};
    s.built = true;
}

}  // namespace

// Clearing the state also sets built to false. The next menu_key therefore builds again, which
// also rereads the uSer programs from the startup state.
void dir_menus_reset() { g_menu = menu_state{}; }

// Runs the menu bar and carries out the chosen item. It returns act_redraw unless a uSer program
// or the default case decides otherwise.
int dw::menu_key(dwin& w) {
    if (!g_menu.built) build();
    config_record& cfg = config();
    // A null result means no item was chosen, and only a redraw follows.
    menu_item* it = menu_bar(g_menu.bar, menu_colours(attr_of(cfg.menattr), attr_of(cfg.menattr2)));
    // The help topic is "file" while the bar is open. The chosen item's own topic then applies
    // only for the length of its action below.
    ui().input.help_topic = "file";
    if (!it) return act_redraw;
    if (it->help && it->help[0]) ui().input.help_topic = it->help;
    int r = act_redraw;
    switch (it->owner1) {
    case act_push:
        // The key is queued once, to be read after the menu has closed. By then the help topic has
        // been reset to "file".
        if (it->owner2) push_keys(it->owner2, 1);
        break;
    case act_close: break;
    case act_macro_help: help_show("macs"); break;
    case act_macro_speed:
        if (file_manager().hooks.macro_speed) file_manager().hooks.macro_speed();
        break;
    case act_scan_options: virus_scan_options(); break;
    case act_method_zip: select_method(method_zip); break;
    case act_method_arj: select_method(method_arj); break;
    case act_method_uc2: select_method(method_uc2); break;
    case act_method_rar: select_method(method_rar); break;
    case act_paging_dos: paging_switch_command(0, &cfg.paging, cfg.menattr, cfg.menattr2); break;
    case act_paging_viewer: paging_switch_command(1, &cfg.ev_paging_default, cfg.menattr, cfg.menattr2); break;
    case act_mouse_speed: mouse_speed_ratio(); break;
    case act_uc2_config: configure_uc2(); break;
    // A uSer program may change files, so the listing is read again.
    case act_user: user_menu_handler(it->owner2); r = act_reread; break;
    // An owner1 value with no case here goes to not_built, and its result becomes menu_key's
    // result.
    default: r = not_built(w); break;
    }
    ui().input.help_topic = "file";
    return r;
}

}  // namespace velm
