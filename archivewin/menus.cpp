// The archive window's menu bar, its quick command list and its three
// function key lines. Menu items either push a key of the command table (so
// they run exactly what the key runs) or call an action of their own.
#include <cstdio>
#include <cstring>
#include <string>
#include <deque>

#include "archiver/archiver.h"
#include "archiver/convert.h"
#include "archiver/virus.h"
#include "archivewin/commands.h"
#include "archivewin/window_internal.h"
#include "base/format.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "exec/run_program.h"
#include "tools/help_viewer.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "tui/mouse_zones.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "viewer/external_tools.h"
#include "viewer/printing.h"

namespace velm {

using namespace window_detail;

// ---- function key lines ----

const fkey_zone plain_key_zones[] = {
    {17, 24, 2, key_esc}, {26, 31, 2, key_f1}, {33, 37, 2, key_f2}, {39, 43, 2, '/'},
    {45, 51, 2, key_f7},  {53, 59, 2, key_f8}, {61, 66, 2, key_f9}, {68, 74, 2, key_f10},
    {0, 0, 0, 0},
};
// Each entry pairs a column span of the alt line's text with the key that a click there stands
// for; the all-zero entry ends the list. The spans match the text in alt_key_line, for example
// "B=Brows" filling columns 6 to 12, so editing that text means moving these spans with it.
const fkey_zone alt_key_zones[] = {
    {0, 4, 2, key_alt_a},   {6, 12, 2, key_alt_b},  {14, 20, 2, key_alt_f}, {22, 29, 2, key_alt_u},
    {31, 36, 2, key_alt_m}, {38, 44, 2, key_alt_e}, {46, 51, 2, key_alt_x}, {53, 59, 2, key_alt_p},
    {61, 66, 2, key_alt_q}, {68, 74, 2, key_alt_f10}, {0, 0, 0, 0},
};
// The spans follow the text of ctrl_key_line in the same way: "D=Deltag" fills columns 0 to 7 and
// "E=Xtrac-tagged" columns 9 to 22.
const fkey_zone ctrl_key_zones[] = {
    {0, 7, 2, key_ctrl_d},   {9, 22, 2, key_ctrl_e},  {24, 36, 2, key_ctrl_enter},
    {38, 48, 2, key_ctrl_u}, {50, 63, 2, key_ctrl_t}, {65, 76, 2, key_ctrl_space},
    {0, 0, 0, 0},
};

namespace {

// Writes the text on the window's function key row, padded or cut to exactly 80 columns so no part
// of the previous line is left behind. It then makes the given zones the active ones, so clicks on
// that row map to the keys of the line now shown, and highlights the key names.
void key_line(const char* text, const fkey_zone* zones) {
    archive_window_state& w = archive_window();
    put_fmt(w.fkey_row, 0, attr_of(config().func_key_attr), "%-80.80s", text);
    ui().input.fkey_zones = zones;
    highlight_key_names(w.fkey_row);
}

}  // namespace

// Shows either the tag totals or the plain key line, depending on the window's totals_line switch.
void plain_key_line() {
    archive_window_state& w = archive_window();
    // Alt-T puts the tag totals in the line's place; they have no zones.
    if (w.totals_line) {
        // Cleared so that clicks on the totals line are not taken as keys by zones left over from
        // an earlier line.
        ui().input.fkey_zones = nullptr;
        show_totals_line();
        return;
    }
    char line[81];
    // The two leading characters come from the codes passed in. With them and "Pgup-dnHomeEnd("
    // the line's first 17 columns are taken, so "ESC=EXIT" starts at column 17, where the first
    // plain zone begins.
    format_string(line, "%c%cPgup-dnHomeEnd(ESC=EXIT F1=HLP F2=CD /=MNU F7=MAKE F8=EDIT F9=SRT F10=DOS)", 24, 25);
    key_line(line, plain_key_zones);
}

// The text is shorter than 80 columns; key_line pads the rest with blanks.
void alt_key_line() { key_line("A=Add B=Brows F=Fresh U=Update M=Move E=Xlist X=Xall P=Xpath Q=Exit F10=DOS", alt_key_zones); }

void ctrl_key_line() {
    key_line("D=Deltag E=Xtrac-tagged ENTER=Eviewer U=Untag-all T=UP-time-date SPACE=Tagall", ctrl_key_zones);
}

// Hooks the three key line painters into the input layer. There is no shift line. The row is
// copied here once, so the input layer keeps the row the window had at install time.
void install_function_key_lines() {
    ui().input_rec.plain_keys = plain_key_line;
    ui().input_rec.alt_keys = alt_key_line;
    ui().input_rec.ctrl_keys = ctrl_key_line;
    ui().input_rec.shift_keys = nullptr;
    ui().input.fkey_row = archive_window().fkey_row;
}

// ---- the menu bar ----

namespace {

// What a menu item does when it has no key to push.
enum menu_action : std::int16_t {
    // run_menu pushes the item's key and returns, and it skips the push when the key is 0.
    act_push = 0,       // push the key (or nothing for key 0)
    // The key is looked up in the command table only when the item is chosen, and an item whose
    // key has no entry does nothing.
    act_command,        // the command table's handler of the key, called at once
    act_scan_options,
    act_paging_dos,
    act_paging_viewer,
    act_method_zip,
    act_method_arj,
    act_method_uc2,
    act_method_rar,
    act_mouse_speed,
    act_uc2_config,
    act_print_dir,
    act_convert,
    act_macro_help,
    act_macro_speed,
    act_exit,
    // The item's position in the uSer menu picks the start-up user program to run.
    act_user,
};

// One row of a menu table. The key text fills the left column of the label, help is the item's
// help topic, and key is either pushed or looked up according to action. A row with null text ends
// the table.
struct item_row {
    const char* key_text;  // null: no key text
    const char* text;
    const char* help;
    int key;
    menu_action action;
};

// build_archive_menus reads these tables in order and stops at the row with null text.
constexpr item_row ext_rows[] = {
    {"E", "Extract highlighted file", "e", 'E', act_push},
    {"~-E", "Prompt for files to extract", "alte", key_alt_e, act_push},
    {"^-E", "Extract tagged files", "ctle", key_ctrl_e, act_push},
    {"~-X", "Extract all files", "altx", key_alt_x, act_push},
    {"~-N", "Extract all/tagged NEWER", "altn", key_alt_n, act_push},
    {"^-Y", "Copy tagged to another arc", "ctly", key_ctrl_y, act_push},
    {"~-P", "Enter Extract Path", "altp", key_alt_p, act_push},
    {"~-F2", "Smart Extract Tagged", "af2", key_alt_f2, act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row up_rows[] = {
    {"A", "Prompt/file(s) to add", "a", 'A', act_push},
    {"M", "               to move", "m", 'M', act_push},
    {"U", "               to update", "u", 'U', act_push},
    {"F", "               to freshen", "f", 'F', act_push},
    {"~-A", "Add file(s) from list", "alta", key_alt_a, act_push},
    {"~-U", "Update file(s) from list", "altu", key_alt_u, act_push},
    {"~-M", "Move file(s) from list", "altm", key_alt_m, act_push},
    {"~-F", "Freshen file(s) from list", "altf", key_alt_f, act_push},
    {"~-R", "Rename highlighted file", "altr", key_alt_r, act_push},
    {"$", "Add volume label", "avol", '$', act_push},
    {"~-I", "optImize UC2 archive", "alti", key_alt_i, act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row del_rows[] = {
    {"D", "Delete current file", "d", 'D', act_push},
    {"DEL", "Delete current/tag file(s)", "del", key_del, act_push},
    {"^-D", "Delete tagged file(s)", "ctld", key_ctrl_d, act_push},
    {"~-D", "Delete extracted file(s)", "altd", key_alt_d, act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row misc_rows[] = {
    {"I", "Show COMPR file info", "i", 'I', act_push},
    {"O", "Toggle overwrite mode", "o", 'O', act_push},
    {"T", "Test is COMPR FILE OK", "t", 'T', act_push},
    {"V", "View a file", "v", 'V', act_push},
    {"^-Q", "QuickView a file", "qv", key_ctrl_q, act_push},
    {"^-ENTER", "Alternate File Viewer", "ctlenter", key_ctrl_enter, act_push},
    {"Z", "Specify file mask", "z", 'Z', act_push},
    {"~-S", "Speed search", "alts", key_alt_s, act_push},
    {"^-T", "Upd COMPR file time&date", "ctlt", key_ctrl_t, act_push},
    {"F8", "Edit Highlighted file", "f8", key_f8, act_push},
    {"F9", "Sort COMPR file", "f9", key_f9, act_push},
    {"~-F9", "Sort COMPR file ORDER", "f9", key_alt_f9, act_push},
    {"R", "Execute highlighted file", "r", 'R', act_push},
    {"~-C", "Add cmnts to COMPR file", "altc", key_alt_c, act_push},
    {"G", "Password for COMPR file", "g", 'G', act_push},
    {"~-V", "View archive cmnt records", "altv", key_alt_v, act_push},
    {"S", "File comments-Highlighted", "s", 's', act_push},
    {"S-S", "File comments-All", "sfts", 'S', act_push},
    {"~-Z", "Check for Viruses", "altz", key_alt_z, act_push},
    {"P", "Set Path Options", "p", 'P', act_push},
    {"~-1", "Toggle Authenticity mode", "alt1", key_alt_1, act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row other_rows[] = {
    {"~-B", "Browse any file", "altb", key_alt_b, act_push},
    {"F7", "Create a new COMPRESSED file", "c", key_f7, act_push},
    {"F2", "Look at another DIR or COMPR file", "f2", key_f2, act_push},
    {"F10", "Temporary Exit to DOS", "f10", key_f10, act_push},
    {"~-F10", "Temp Exit to DOS to Ext. Dir", "af10", key_alt_f10, act_push},
    {"~-T", "Toggle Tagged file status line", "altt", key_alt_t, act_push},
    {"~-4", "Toggle Volume Label Processing", "vol", key_alt_4, act_command},
    {"~-G", "Search for STRING in file(s)", "altg", key_alt_g, act_command},
    {"~-Y", "Run PGM against tagged files(s)", "alty", key_alt_y, act_command},
    {"TAB", "Open/close second file window", "tab", key_tab, act_command},
    {"^-S", "Strip Comments from ZIP/ARJ", "ctls", key_ctrl_s, act_command},
    {"~-0", "fOrmat floppy disk", "alto", key_alt_o, act_command},
    {nullptr, "Set Virus Scan Options", "scan", 0, act_scan_options},
    {nullptr, "Set Paging option for DOS and EDIT", "pagd", 0, act_paging_dos},
    {nullptr, "Set Paging option for EXTERNAL VIEWER", "pagv", 0, act_paging_viewer},
    {nullptr, "Set ZIP Compression Method", "fact", 0, act_method_zip},
    {nullptr, "Set ARJ Compression Method", "fact", 0, act_method_arj},
    {nullptr, "Set UC2 Compression Method", "fact", 0, act_method_uc2},
    {nullptr, "Set RAR Compression Method", "fact", 0, act_method_rar},
    {nullptr, "Reset Mouse speed", nullptr, 0, act_mouse_speed},
    {nullptr, "FULL UC2 Config", nullptr, 0, act_uc2_config},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row prt_rows[] = {
    {"^-P", "Setup & Print current file", "print", key_ctrl_p, act_command},
    {nullptr, "Print dir of compressed file", "prtd", 0, act_print_dir},
    {nullptr, nullptr, nullptr, 0, act_push},
};
// The empty key text is not null, so item_label gives this item a blank key column followed by the
// separator. With this table's width of 4 from "A-F8", that is four blanks and then the separator.
constexpr item_row cnvt_rows[] = {
    {"^-V", "Convert SFX back to normal", "ctlv", key_ctrl_v, act_push},
    {"", "Convert to another format", "convert", 0, act_convert},  // keeps its bar
    {"A-F8", "UUENCODE hilighted file", "uue", key_alt_f8, act_command},
    {"C-F8", "UUDECODE hilighted file", "uue", key_ctrl_f8, act_command},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row mac_rows[] = {
    {nullptr, "Macro HELP", "macs", 0, act_macro_help},
    {nullptr, "Set Macro Playback Speed", "macs", 0, act_macro_speed},
    {nullptr, nullptr, nullptr, 0, act_push},
};
constexpr item_row tag_rows[] = {
    {"^-U", "Untag all files", "ctlu", key_ctrl_u, act_push},
    {"^-SPACE", "Tag all files", "ctlsp", key_ctrl_space, act_push},
    {"SPACE", "Toggle tag status", "space", key_space, act_push},
    {"+", "Tag highlighted file", "+", '+', act_push},
    {"-", "Untag highlighted file", "-", '-', act_push},
    {nullptr, nullptr, nullptr, 0, act_push},
};
// ESC is an act_push row with key 0, so choosing it pushes nothing and only closes the menu.
constexpr item_row quit_rows[] = {
    {"ESC", "Exit Menu", nullptr, 0, act_push},
    {"~-Q", "Exit Program", "q", key_alt_q, act_exit},
    {"^-X", "Exit To XTRACT DIR", "ctlx", key_ctrl_x, act_exit},
    {nullptr, nullptr, nullptr, 0, act_push},
};

// One entry of the menu bar: its title, its hot letter and the item table behind it.
struct menu_def {
    const char* title;
    char hot;
    const item_row* rows;  // null: the uSer menu
};

// Bar order follows this array, and item_action finds the uSer menu as the entry with null rows.
constexpr menu_def menu_defs[] = {
    {"Ext", 'E', ext_rows},   {"Up", 'U', up_rows},     {"Del", 'D', del_rows},   {"Misc", 'M', misc_rows},
    {"Other", 'O', other_rows}, {"Prt", 'P', prt_rows}, {"Cnvt", 'C', cnvt_rows}, {"mAc", 'A', mac_rows},
    {"Tag", 'T', tag_rows},   {"uSer", 'S', nullptr},   {"Quit", 'Q', quit_rows},
};
constexpr int menu_count = int(sizeof menu_defs / sizeof menu_defs[0]);
// The limit on items built per menu; each items row holds one more slot for the null end entry.
constexpr int max_items = 36;

// The built bar: labels composed once, the uSer items from the start-up list.
struct menu_state {
    bool built = false;
    // A deque keeps earlier strings in place when later ones are pushed, so the text pointers
    // already stored in items stay valid while the bar is built.
    std::deque<std::string> labels;  // the items point into it
    menu_item items[menu_count][max_items + 1] = {};
    menu_bar_entry bar[menu_count + 1] = {};
    bool quick_open = false;
};
menu_state g_menus;

// Pads the key text to the menu's widest key and adds the separator, so every description starts
// in the same column. With width 4, "~-E" becomes "~-E " plus the separator plus the text. With no
// key text, width+1 blanks take the place of the key column and the separator.
std::string item_label(const item_row& r, int width) {
    if (!r.key_text) return std::string(static_cast<std::size_t>(width + 1), ' ') + r.text;
    std::string key = r.key_text;
    key.resize(static_cast<std::size_t>(width), ' ');
    return key + '\xB3' + r.text;
}

// A menu item's own action: the command it stands for, run as the table runs it.
int item_action(const command_entry* c, const void* arg) {
    const menu_item* it = static_cast<const menu_item*>(arg);
    const config_record& cfg_c = config();
    // Both names refer to config(); the writable one is needed because the paging commands store
    // their choice through a pointer into it.
    config_record& cfg = config();
    switch (it->owner1) {
    case act_command: {
        // The handler is called directly, with no further check, because run_menu has already put
        // the item through run_command.
        const command_entry* e = find_command(it->owner2);
        return e ? e->handler() : hr_none;
    }
    case act_scan_options: virus_scan_options(); return hr_none;
    case act_paging_dos: paging_switch_command(0, &cfg.paging, cfg_c.menattr, cfg_c.menattr2); return hr_none;
    case act_paging_viewer:
        paging_switch_command(1, &cfg.ev_paging_default, cfg_c.menattr, cfg_c.menattr2);
        return hr_none;
    case act_method_zip: select_method(method_zip); return hr_none;
    case act_method_arj: select_method(method_arj); return hr_none;
    case act_method_uc2: select_method(method_uc2); return hr_none;
    case act_method_rar: select_method(method_rar); return hr_none;
    case act_mouse_speed: mouse_speed_ratio(); return hr_none;
    case act_uc2_config: configure_uc2(); return hr_none;
    case act_macro_help: help_show("macs"); return hr_none;
    case act_print_dir: print_archive_directory(); return hr_none;
    case act_macro_speed: return macro_speed_command();
    case act_exit:
        // The item says where it leaves the user, so it counts as its key.
        archive_window().last_key = it->owner2;
        return exit_program();
    case act_user: {
        const startup_state& su = startup();
        // Finds the uSer menu and turns the item's position in that menu's items into a user menu
        // index. The index must fall within the start-up count before the handler is called.
        for (int m = 0; m < menu_count; ++m)
            if (menu_defs[m].rows == nullptr) {
                int index = int(it - g_menus.items[m]);
                if (index >= 0 && index < su.user_menu_count) return user_menu_handler(index);
            }
        return hr_none;
    }
    case act_convert:
        // Converting into the same format replaces the archive shown.
        convert_open_archive(archive_window().archive_path.c_str(), type_letter(catalogue().type));
        return hr_reread;
    // act_push items never reach this point because run_menu handles them itself, so any action
    // not listed here gets the not-available notice.
    default: (void)c; return not_available();
    }
}

}  // namespace

// Starts from an empty state, so the labels and items of an earlier build are dropped and rebuilt.
// The key column width is the longest key text in a table: in ext_rows that is 4, from "~-F2".
void build_archive_menus() {
    menu_state& s = g_menus;
    s = menu_state{};
    const startup_state& su = startup();
    for (int m = 0; m < menu_count; ++m) {
        const menu_def& d = menu_defs[m];
        int n = 0;
        if (d.rows) {
            int width = 0;
            for (const item_row* r = d.rows; r->text; ++r)
                if (r->key_text && int(std::strlen(r->key_text)) > width) width = int(std::strlen(r->key_text));
            // The n < max_items bound leaves the last slot free for the end entry.
            for (const item_row* r = d.rows; r->text && n < max_items; ++r, ++n) {
                s.labels.push_back(item_label(*r, width));
                // The action and the key are carried in owner1 and owner2, the two fields that
                // run_menu and item_action read. A null help topic becomes an empty one.
                s.items[m][n] = menu_item{s.labels.back().c_str(), r->help ? r->help : "", 0,
                                          static_cast<std::int16_t>(r->action), static_cast<std::int16_t>(r->key)};
            }
        } else {
            // At most 20 user items are built. Their text and help point into the start-up list's
            // own strings.
            for (; n < su.user_menu_count && n < 20; ++n)
                s.items[m][n] = menu_item{su.user_menu[n].name.c_str(), su.user_menu[n].program.c_str(), 0,
                                          act_user, -1};
        }
        // The null entry ends this menu's items.
        s.items[m][n] = menu_item{nullptr, nullptr, 0, 0, 0};
        s.bar[m] = menu_bar_entry{d.title, "pmenu2", d.hot, 0, 0, s.items[m]};
    }
    // The null entry ends the bar.
    s.bar[menu_count] = menu_bar_entry{nullptr, nullptr, 0, 0, 0, nullptr};
    s.built = true;
}

// The bar is built on first use and again after archive_menus_reset.
menu_bar_entry* archive_menu_bar() {
    if (!g_menus.built) build_archive_menus();
    return g_menus.bar;
}

// Clears built, so the next call to archive_menu_bar builds the bar afresh, for example from a
// changed user menu list.
void archive_menus_reset() { g_menus = menu_state{}; }

int run_menu() {
    const config_record& cfg = config();
    menu_item* it = menu_bar(archive_menu_bar(), menu_colours(attr_of(cfg.menattr), attr_of(cfg.menattr2)));
    // Set after the menu returns, whether or not an item was chosen.
    ui().input.help_topic = "main";
    if (!it) return hr_none;
    // The key goes into the input queue, so the command loop runs it exactly as if it had been
    // typed.
    if (it->owner1 == act_push) {
        if (it->owner2 != 0) push_keys(it->owner2, 1);
        return hr_none;
    }
    // The spanned refusal goes by the item's key in the command table.
    const command_entry* table = find_command(it->owner2);
    // A temporary command entry for run_command. It takes the item's key and help topic, and the
    // table's spanned flag, which is 0 when the key has no table entry.
    command_entry e{it->owner2, nullptr, it->help && it->help[0] ? it->help : nullptr,
                    static_cast<std::uint8_t>(table ? table->spanned : 0), nullptr};
    // An item of its own is named by its description in the "not available yet" box.
    std::string what = it->text;
    // Keeps the description after the separator and drops the leading blanks. A label without a
    // separator, such as "Set Virus Scan Options", keeps its whole text and then loses the blanks
    // that stood in for the key column.
    std::size_t bar = what.find('\xB3');
    what = what.substr(bar == std::string::npos ? 0 : bar + 1);
    std::size_t first = what.find_first_not_of(' ');
    what = first == std::string::npos ? what : what.substr(first);
    // The pointer refers to the local string, which lives until this function returns and so lasts
    // through run_command.
    e.what = what.c_str();
    // For command items the table's own name replaces the label text.
    if (table && it->owner1 == act_command) e.what = table->what;
    // The item is passed through as the argument that item_action casts back to a menu_item.
    return run_command(&e, item_action, it);
}

// ---- the quick command list ----

int quick_command_list() {
    // Refuses to open a second list while one is already showing.
    menu_state& s = g_menus;
    if (s.quick_open) return hr_none;
    static const struct {
        const char* text;
        int key;
    } entries[] = {
        {"View File", 'V'},          {"QuickView File", key_ctrl_q}, {"Freshen Files", 'F'},
        {"External Viewer", key_ctrl_enter}, {"Extract File", 'E'},  {"Delete File(s)", key_del},
        {"Add File", 'A'},           {"Edit File", key_f8},           {"Execute File", 'R'},
        {"Convert From SFX", key_ctrl_v}, {"Extract All", key_alt_x}, {"Extract Tagged", key_ctrl_e},
        {"Specify Extract Path", key_alt_p}, {"Create New", key_f7},  {"Sort list", key_f9},
        {"Exit to Extract", key_ctrl_x},
    };
    // Sixteen entries. items has one more slot for the null end entry.
    constexpr int n = int(sizeof entries / sizeof entries[0]);
    pick_item items[n + 1];
    for (int i = 0; i < n; ++i) items[i] = pick_item{0, entries[i].text};
    items[n] = pick_item{0, nullptr};
    const config_record& cfg = config();
    s.quick_open = true;
    int r = pick_list(attr_of(cfg.menattr), attr_of(cfg.menattr2), items, nullptr, nullptr, 25, pick_no_tags);
    s.quick_open = false;
    // A negative result, as on a cancel, or any index out of range pushes nothing. Otherwise the
    // entry's key is queued as if typed.
    if (r >= 0 && r < n) push_keys(entries[r].key, 1);
    return hr_none;
}

}  // namespace velm
