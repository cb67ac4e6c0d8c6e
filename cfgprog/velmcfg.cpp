/*
 * Runs the velmcfg program. velmcfg_main resets the shared state g_cfg, reads a /C or /H switch,
 * settles the video mode and saves the DOS screen. It then calls cfg_find_and_load, cfg_mono_adapt
 * and cfg_main_menu in that order, and finally restores the screen and cursor. Every screen edits
 * g_cfg.rec, which other files reach through cfgprog(), and loading and saving go through
 * load_config_file and save_config_file. Every key comes through cfg_get_key, which is also
 * installed as the editors' key source, so Ctrl-Enter appends the screen to velmcfg.prt wherever
 * the user is.
 */
#include "cfgprog/velmcfg.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/paths.h"
#include "platform/dos.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "base/text.h"

namespace velm {

namespace {
// The single program state; cfgprog() hands out references to it and cfgprog_reset refills it.
cfgprog_state g_cfg;

// One character answered with the line editor until it is Y or N.
char ask_yes_no_line(int row, int col, const char* prompt, char preset, int attr) {
    for (;;) {
        // The buffer is rebuilt on each pass, so after an answer other than Y or N the editor
        // reopens showing the preset again.
        char answer[2] = {preset, 0};
        edit_line(row, col, 0, prompt, answer, 1, attr);
        // The char is cast to unsigned char first, so a byte above 127 does not reach toupper as a
        // negative value.
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
        if (c == 'Y' || c == 'N') return c;
    }
}

void use_default_record(const char* path) {
    // Any later SAVE writes the default record to the path given here.
    g_cfg.rec = default_config();
    g_cfg.path.assign(path);
}

// Reading through cfg_get_key means Ctrl-Enter dumps the screen instead of dismissing the message.
void wait_any_key() { cfg_get_key(); }

// The file-name question after "N" or a file that is no configuration:
// true with an existing file in the config path, false when none is to be used.
bool ask_file_name() {
    put_text(5, 0, cfg_normal, "Enter full path name of the external VELM configuration file.");
    put_text(6, 0, cfg_normal, "Leave this field blank if there is no external config. file.");
    put_text(7, 0, cfg_normal, "CFG FILE->");
    char name[81] = {};
    for (;;) {
        int key = edit_field(7, 10, name, 80, cfg_field, 68);
        // Any key that ends the edit other than Enter gives false, and so does an empty name or
        // one starting with a blank.
        if (key != key_enter || name[0] == 0 || name[0] == ' ') return false;
        if (file_exists(name)) {
            // Only path changes; found keeps what was named or found at start.
            g_cfg.path.assign(name);
            return true;
        }
        // name keeps the typed text, so after the error box the user edits the same name again.
        saved_area under(0, 0, 2, 41);
        open_window(0, 0, 2, 41, cfg_name_error, cfg_name_error, style_frame_shadow, "ERROR MESSAGE",
                    "PRESS ANY KEY TO CONTINUE");
        put_fmt(1, 1, cfg_name_error, "%|40.40s", "FILE NOT FOUND");
        wait_any_key();
    }
}

// Prints up to count lines starting at index from and stops early at msg.count. Trailing newlines
// are stripped because some load messages end in "\n", such as the three not-found lines.
void show_lines(int first_row, int attr, const cfg_messages& msg, int from, int count) {
    for (int i = 0; i < count && from + i < msg.count; ++i) {
        std::string line = msg.line[from + i];
        while (!line.empty() && line.back() == '\n') line.pop_back();
        put_text(first_row + i, 0, attr, line.c_str());
    }
}

// ---- screen dump and listing files ---------------------------------------

// Text lines for velmcfg.lst and velmcfg.prt, written with DOS line ends.
class text_out {
public:
    // Returns true only when dos_create returns 0, and the handle is then stored in handle_.
    bool create(const char* path) { return dos_create(path, 0, &handle_) == 0; }
    bool append(const char* path) {
        // When the file cannot be opened it is created instead. Otherwise the result of the
        // dos_seek call decides the return value.
        if (dos_open(path, 1, &handle_) != 0) return create(path);
        std::uint32_t pos = 0;
        return dos_seek(handle_, 0, 2, &pos) == 0;
    }
    // Each '\n' gets a '\r' put before it, so "a\n" is written as the three bytes "a\r\n". With no
    // open handle, a failed write or a short write, ok_ is cleared and stays cleared until close
    // reports it.
    void put(const std::string& text) {
        std::string dos;
        for (char c : text) {
            if (c == '\n') dos += '\r';
            dos += c;
        }
        std::size_t written = 0;
        if (handle_ >= 0 && dos_write(handle_, dos.data(), dos.size(), &written) == 0 && written == dos.size())
            return;
        ok_ = false;
    }
    bool close() {
        // handle_ becomes -1 afterwards, so the destructor's call after an explicit close does not
        // close the handle a second time; it only returns ok_.
        if (handle_ >= 0 && dos_close(handle_) != 0) ok_ = false;
        handle_ = -1;
        return ok_;
    }
    ~text_out() { close(); }

private:
    // -1 means no file is open.
    int handle_ = -1;
    bool ok_ = true;
};

// The kind tells listing_line how many bytes to read at the field's offset and how to print them.
enum class lst { text, colour, number, byte_number, character, hex_byte, long_number };
struct lst_field {
    const char* name;
    std::size_t offset;
    lst kind;
};
// #name stringizes the member, so each listing label is exactly the field name that offsetof
// locates.
#define L(name, kind) lst_field{#name, offsetof(config_record, name), lst::kind}
// Record order; the reserved bytes, desc_len and the filler are not listed.
const lst_field listing_fields[] = {
    L(mark1, text), L(attr, colour), L(hattr, colour), L(normal, colour), L(iattr, colour),
    L(hattr2, colour), L(gattr, colour), L(fattr, colour), L(fattr2, colour), L(high, colour),
    L(menattr, colour), L(menattr2, colour), L(arc_n, text), L(xarc_n, text), L(work_dsk, text),
    L(f_per_arc, number), L(file1_s, number), L(sort_yn, text), L(initial_spec, text), L(editor, text),
    L(screen_set, number), L(list_n, text), L(unarc_p, text), L(doarc_p, text), L(xwin, number),
    L(cbios, number), L(cmono, number), L(def_fact_zip, character), L(def_fact_arj, character),
    L(enter_qv, character), L(zip_ver, number), L(paging, character), L(use_mouse, character),
    L(lharc_p, text), L(dos_exit, character), L(wild_ext, text), L(func_key_attr, colour),
    L(mono_set, number), L(awork_dsk, text), L(zoo_p, text), L(pak_p, text), L(virus_p, text),
    L(sort_arc, character), L(mouse_sen, number), L(background_high, hex_byte), L(default_ex_dir, text),
    L(velm_ver, number), L(highlight_func_attr, colour), L(lzh_version, number), L(arj_p, text),
    L(arj_version, number), L(swap_zip, number), L(swap_dir, text), L(save_dos_screen, character),
    L(use_ems, character), L(ask_overwrite, character), L(warn_auth, character), L(fast_mouse, character),
    L(scan_all, character), L(zoo_ver, number), L(xms_ems, text), L(use_xms, character),
    L(virus_pause, byte_number), L(ev_paging_default, character), L(dos4_show, character),
    L(retain_date, character), L(zip_ems, character), L(zip_xms, character), L(zip_dpmi, character),
    L(zip2exe_p, text), L(sqz_p, text), L(sqz_ver, number), L(npaths, byte_number), L(dos_attr, colour),
    L(unzip_ver, number), L(sfi, character), L(get_break, character), L(init_lpt, character),
    L(zoom, character), L(list_4dos, character), L(scan_mem, long_number), L(time_slice, character),
    L(sort_dos_ad, character), L(sort_comp_ad, character), L(uc_pgm, text), L(esc_exit, character),
    L(def_fact_uc2, character), L(def_sort_n, character), L(def_sort_e, character),
    L(def_sort_d, character), L(def_sort_s, character), L(def_sort_p, character),
    L(edit_save_ask, character), L(hap_pgm, text), L(pah_pgm, text), L(hap_var, number),
    L(uc_var, number), L(info_zip, character), L(rar_pgm, text), L(rar_ver, number),
    L(def_fact_rar, character), L(f9_dirs, number), L(menattr3, colour), L(mark2, text),
};
#undef L

// Reads the field's bytes little-endian from the record's memory image. A colour of 0x1F prints as
// "attr[1f]\n", and a number stored as the bytes FF FF reads as -1 and prints "-1". A text field
// is copied up to its first NUL.
std::string listing_line(const config_record& rec, const lst_field& f) {
    const auto* at = reinterpret_cast<const unsigned char*>(&rec) + f.offset;
    auto i16 = [&] { return static_cast<int>(static_cast<std::int16_t>(at[0] | (at[1] << 8))); };
    std::string line = std::string(f.name) + "[";
    char num[40];
    switch (f.kind) {
    case lst::text: line += reinterpret_cast<const char*>(at); break;
    case lst::colour: std::snprintf(num, sizeof num, "%1.1x", i16()); line += num; break;
    case lst::number: std::snprintf(num, sizeof num, "%d", i16()); line += num; break;
    case lst::byte_number: std::snprintf(num, sizeof num, "%d", at[0]); line += num; break;
    case lst::hex_byte: std::snprintf(num, sizeof num, "%1.1x", at[0]); line += num; break;
    case lst::character: line += static_cast<char>(at[0]); break;  // the raw byte, a NUL too
    case lst::long_number: {
        // at[3] is widened to uint32 before the shift by 24, so the top byte is not shifted inside
        // a plain int.
        std::int32_t v = static_cast<std::int32_t>(at[0] | (at[1] << 8) | (at[2] << 16) |
                                                   (static_cast<std::uint32_t>(at[3]) << 24));
        std::snprintf(num, sizeof num, "%ld", static_cast<long>(v));
        line += num;
        break;
    }
    }
    return line + "]\n";
}

}  // namespace

cfgprog_state& cfgprog() { return g_cfg; }
// backup starts equal to rec, so the first form opens with nothing changed.
void cfgprog_reset() { g_cfg = cfgprog_state{}; g_cfg.rec = default_config(); g_cfg.backup = g_cfg.rec; }

int cfg_get_key() {
    for (;;) {
        int key = bios_word_key(bios_key());
        // Ctrl-Enter is consumed here and the loop reads again, so no caller ever receives it.
        if (key == key_ctrl_enter) {
            cfg_screen_dump();
            continue;
        }
        return key;
    }
}

void cfg_screen_dump() {
    text_out out;
    // When velmcfg.prt cannot be opened or created, no dump is written and nothing is shown.
    if (!out.append("velmcfg.prt")) return;
    for (int r = 0; r < 25; ++r) {
        // Each of the 25 rows is written as "\n" followed by its 80 raw characters. put turns that
        // "\n" into CR LF, so the dump of each screen begins with a line break.
        std::string line = "\n";
        for (int c = 0; c < 80; ++c) line += static_cast<char>(read_screen_char(r, c));
        out.put(line);
    }
    out.close();
}

void cfg_find_and_load(const char* c_option) {
    // Where VELM would look: /C, then VELMCFG, then velm.cfg here or along PATH.
    if (c_option) {
        // A bare "/C" gives an empty string, which leaves found empty and so leads to the default
        // record.
        g_cfg.found.assign(c_option);
    } else if (const char* env = dos_getenv("VELMCFG")) {
        g_cfg.found.assign(env);
    } else {
        char found[81];
        if (search_path("velm.cfg", found, sizeof found)) g_cfg.found.assign(found);
    }
    if (g_cfg.found.empty()) {
        // When nothing was named or found, the defaults are used and a SAVE creates velm.cfg in
        // the current directory.
        use_default_record("velm.cfg");
        return;
    }
    g_cfg.path = g_cfg.found;
    clear_screen(cfg_normal);
    put_text(0, 0, cfg_normal, "Setting VELM configuration information from the VELM.CFG file");
    put_fmt(1, 0, cfg_normal, "found at %s", g_cfg.path.c_str());
    // The preset answer is Y; N sends the user to the name question before the first load.
    bool ask_name = ask_yes_no_line(2, 0, "Is this correct? Y or N->", 'Y', cfg_field) == 'N';
    for (;;) {
        if (ask_name && !ask_file_name()) {
            use_default_record("velm.cfg");
            return;
        }
        cfg_messages msg;
        // The load works on a copy, so a bad marker, which leaves rec as it was, never changes
        // g_cfg.rec.
        config_record rec = g_cfg.rec;
        int result = load_config_file(g_cfg.path.c_str(), rec, msg);
        switch (result) {
        case cfg_load_not_found:
            clear_screen(cfg_normal);
            show_lines(0, cfg_normal, msg, 0, 3);
            wait_any_key();
            g_cfg.rec = default_config();  // the path stays: SAVE creates that file
            return;
        case cfg_load_incompatible:
            show_lines(4, cfg_field, msg, 0, 3);
            wait_any_key();
            // Unlike the not-found case, path is reset, so a SAVE goes to velm.cfg here and not to
            // the incompatible file.
            use_default_record("velm.cfg");
            return;
        case cfg_load_bad_marker:
            show_lines(8, cfg_normal, msg, 0, 2);
            wait_any_key();
            // Loops back to the name question; a blank answer there ends with the default record.
            ask_name = true;
            continue;
        case cfg_load_converted:
            show_lines(8, cfg_normal, msg, 0, 1);
            show_lines(10, cfg_normal, msg, 1, 3);
            break;
        default: {
            put_text(10, 0, cfg_normal, "Configuration information from file:");
            put_fmt(11, 0, cfg_normal, "%s being used.", g_cfg.path.c_str());
            put_text(12, 0, cfg_normal, "Press any key to continue begin the VELMCFG program.");
            // filler is cleared only for an accepted file; the converted case has it cleared by
            // the conversion.
            rec.filler = 0;
            break;
        }
        }
        wait_any_key();
        // Both markers are rewritten whatever the file held, so the record in memory always
        // carries velmcfg's own end marker.
        copy_field(rec.mark1, config_mark);
        copy_field(rec.mark2, config_mark_cfg);
        g_cfg.rec = rec;
        return;
    }
}

void cfg_mono_adapt() {
    config_record& r = g_cfg.rec;
    // On a monochrome screen the colours are forced only while mono_set is 0. Once the record
    // carries a nonzero mono_set, the user's colours are kept.
    if (g_cfg.mono) {
        g_cfg.notice = 0x0F;
        if (r.mono_set == 0) {
            r.attr = r.hattr = r.normal = r.iattr = r.hattr2 = r.gattr = r.fattr = r.fattr2 = r.menattr = 0x0A;
            r.high = r.menattr2 = r.func_key_attr = 0x70;
        }
    } else if (ui().screen.st.ega || ui().screen.st.vga) {
        // A colour EGA or VGA screen clears mono_set, so a monochrome record loaded there stops
        // being treated as monochrome.
        r.mono_set = 0;
    }
}

void cfg_listing() {
    text_out out;
    // velmcfg.lst is recreated each time, unlike the screen dump. If creation fails the function
    // returns without any message.
    if (!out.create("velmcfg.lst")) return;
    clear_screen(cfg_plain);
    for (const lst_field& f : listing_fields) out.put(listing_line(g_cfg.rec, f));
    out.close();
    cursor_put(0, 0);
    put_text(0, 0, cfg_plain, "velmcfg.lst file has been created");
    put_text(1, 0, cfg_plain, "Press any key to continue.");
    wait_any_key();
}

void cfg_save() {
    clear_screen(cfg_plain);
    cfg_messages msg;
    // On failure the first message line is shown with g_cfg.found, and the program stays in the
    // menu.
    if (save_config_file(g_cfg.path.c_str(), g_cfg.rec, msg) != 0) {
        put_text(10, 0, cfg_field, msg.line[0]);
        put_text(11, 0, cfg_field, g_cfg.found.c_str());
        wait_any_key();
        return;
    }
    static const char* const how[] = {
        "VELM will look for this configuration file as follows:",
        "  1) If the environment variable VELMCFG is set VELM",
        "     will use this to locate the config file.",
        "  2) If the environment variable VELMCFG is NOT set",
        "     VELM will search the directories in your PATH",
        "     looking for the file VELM.CFG.",
        "THE VELMCFG environment variable is set as follows:",
        "  At the DOS prompt:",
        "   SET VELMCFG=full-config-file-specification",
        "     I.E. SET VELMCFG=C:DATAVELM.CFG",
        "This SET statement may also be placed into your AUTOEXEC.BAT file.",
    };
    put_fmt(0, 0, cfg_field, "Config file %s", g_cfg.path.c_str());
    put_text(1, 0, cfg_field, "Has been updated. ");
    for (int i = 0; i < 11; ++i) put_text(3 + i, 0, cfg_normal, how[i]);
    put_text(15, 0, cfg_normal, "Press any key to continue....");
    wait_any_key();
}

namespace {

// The menu is redrawn on every pass because each submenu leaves its own screen behind.
void draw_main_menu() {
    clear_screen(cfg_normal);
    open_window(5, 20, 18, 60, cfg_normal, cfg_normal, style_frame_shadow, "VELM 10.6 CONFIG MENU",
                "Press Option letter or ESC=EXIT");
    put_text(6, 21, cfg_normal, "Color setup");
    static const char* const colours[] = {"1) Default color set", "2) Customize color set",
                                          "3) Black & White color set", "4) Monochrome set"};
    static const char* const others[] = {"5) Programs setup", "6) Additional setup information",
                                         "7) Memory setup information", "8) Reserved",
                                         "A) Save configuration info.", "*) Create file VELMCFG.LST"};
    for (int i = 0; i < 4; ++i) {
        put_text(7 + i, 23, cfg_normal, colours[i]);
        // Each entry's first cell, its option letter, is recoloured to cfg_field.
        set_attr_cell(7 + i, 23, cfg_field);
    }
    for (int i = 0; i < 6; ++i) {
        put_text(11 + i, 21, cfg_normal, others[i]);
        set_attr_cell(11 + i, 21, cfg_field);
    }
    put_text(17, 21, cfg_normal, "   (ASCII DUMP OF CONFIG INFO.");
}

// Esc from the menu: true when the program is to end (saved or not).
bool leave_dialogue() {
    clear_screen(cfg_plain);
    put_text(0, 0, cfg_field, "You have not saved your configuration options.");
    put_text(1, 0, cfg_field, "Press ESC to confirm exiting without saving or");
    put_text(2, 0, cfg_field, "Press S to save->");
    for (;;) {
        int key = cfg_get_key();
        if (key == key_esc) return true;
        if (key == 'S' || key == 's') {
            cfg_save();
            return true;
        }
    }
}

}  // namespace

int cfg_main_menu() {
    for (;;) {
        draw_main_menu();
        int key = cfg_get_key();
        // Only codes from '0' to 'z' are uppercased, so 'a' becomes 'A' while Esc and keys coded
        // 256 or above reach the switch unchanged.
        if (key >= '0' && key <= 'z') key = std::toupper(key);
        switch (key) {
        case '1': apply_colour_set(colour_set::standard); break;
        case '2':
            customise_colours();
            // A nonzero mono_set keeps cfg_mono_adapt from overwriting the customised colours the
            // next time this record is loaded.
            if (g_cfg.mono) g_cfg.rec.mono_set = 1;
            break;
        case '3': apply_colour_set(colour_set::black_white); break;
        case '4': apply_colour_set(colour_set::monochrome); break;
        case '5': program_screens(); break;
        case '6': misc_screens(); break;
        case '7': memory_screens(); break;
        case 'A':
            g_cfg.rec.velm_ver = config_version;
            cfg_save();
            // A save ends the program, whether or not it succeeded.
            return 0;
        case '*': cfg_listing(); break;
        case key_esc:
            if (leave_dialogue()) return 0;
            break;
        default: break;
        }
    }
}

int velmcfg_main(int argc, const char* const* argv) {
    cfgprog_reset();
    const char* c_option = nullptr;
    std::string first;
    // Only argv[1] is examined, and it is uppercased so "/c" also matches. c_option points into
    // first, which lives until the function returns.
    if (argc > 1 && argv[1]) {
        first = argv[1];
        text_upper_in_place(first.data());
        if (first.rfind("/C", 0) == 0) c_option = first.c_str() + 2;
        else if (first == "/H") g_cfg.no_help = true;
    }

    // The screen: a colour adapter in mode 2 stays there and looks monochrome.
    int mode = video_mode_get();
    video_detect();
    // After each mode change video_detect runs again, so the adapter flags match the new mode.
    if (ui().screen.st.colour_adapter && mode == 2) {
        ui().screen.st.mono_look = 1;
        g_cfg.mono = true;
    } else if (ui().screen.st.colour_adapter && mode != 3) {
        video_mode_set(3);
        video_detect();
    } else if (ui().screen.st.mono_adapter && mode != 7) {
        video_mode_set(7);
        video_detect();
    }
    if (ui().screen.st.mono_adapter) g_cfg.mono = true;
    // The DOS screen is saved only after the mode has settled and is restored just before exit.
    saved_area dos_screen(0, 0, 24, 79);
    cursor_get(&g_cfg.cursor_row, &g_cfg.cursor_col);
    // VELMSFI counts if it is set at all; its value is not read.
    if (dos_getenv("VELMSFI")) {
        ui().screen.sfi = true;
        ui().screen.st.bios_output = 1;
        ui().screen.cfg_bios = 1;
    }
    // Form editors read keys through cfg_get_key, so Ctrl-Enter dumps the screen inside forms too.
    ui().editors.key_source = cfg_get_key;
    ui().editors.ascii_only = true;

    cfg_find_and_load(c_option);
    cfg_mono_adapt();
    cfg_main_menu();

    dos_screen.restore();
    cursor_put(g_cfg.cursor_row, g_cfg.cursor_col);
    // The program sets blinking on and shows an underline cursor before returning to DOS.
    video_set_blink(1);
    cursor_show(cursor_underline);
    return 0;
}

}  // namespace velm
