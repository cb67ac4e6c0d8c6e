// The three ready colour sets and the colour customiser: each colour of the
// record is picked with the arrow keys while a sample of the screen it
// colours shows the choice live.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cfgprog/velmcfg.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace velm {

namespace {

// The thirteen colours a set gives, in this order: attr, hattr, normal,
// iattr, gattr, fattr, fattr2, high, menattr, menattr2, hattr2,
// func_key_attr, highlight_func_attr.
const std::uint8_t set_values[3][13] = {
    {0x1F, 0x70, 0x0B, 0x30, 0x70, 0x1F, 0x70, 0x31, 0x30, 0x70, 0x5E, 0x5F, 0x70},
    {0x0F, 0x70, 0x07, 0x70, 0x70, 0x07, 0x07, 0x70, 0x70, 0x0F, 0x70, 0x07, 0x70},
    {0x0F, 0x70, 0x07, 0x70, 0x70, 0x07, 0x07, 0x01, 0x70, 0x0F, 0x70, 0x07, 0x70},
};

// Colour fields by offset: the record is packed, so its int16 fields may
// sit at odd addresses and are reached byte-wise.
int colour_at(std::size_t offset) {
    // Copies the two bytes at offset into an aligned local instead of reading an int16 through a
    // misaligned pointer; the value comes back sign-extended, so a stored 0x70 reads as 112.
    std::int16_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&cfgprog().rec) + offset, sizeof v);
    return v;
}
// Narrows the colour to int16 and writes its two bytes at offset; the offset must come from AT so
// that it lands on a whole colour field of the record.
void set_colour_at(std::size_t offset, int colour) {
    std::int16_t v = static_cast<std::int16_t>(colour);
    std::memcpy(reinterpret_cast<char*>(&cfgprog().rec) + offset, &v, sizeof v);
}
// Byte offset of a record field; the colour items and store_set name fields this way because a
// packed field cannot be reached through an ordinary int16 pointer.
#define AT(field) offsetof(config_record, field)

void store_set(const std::uint8_t (&v)[13]) {
    // Kept in the same order as the rows of set_values, so v[i] goes to fields[i]: with the first
    // set, attr gets 0x1F and hattr2 gets 0x5E. Reordering one list without the other crosses the
    // colours.
    const std::size_t fields[13] = {AT(attr),   AT(hattr),   AT(normal),   AT(iattr),    AT(gattr),
                                    AT(fattr),  AT(fattr2),  AT(high),     AT(menattr),  AT(menattr2),
                                    AT(hattr2), AT(func_key_attr), AT(highlight_func_attr)};
    for (int i = 0; i < 13; ++i) set_colour_at(fields[i], v[i]);
}

// ---- samples ---------------------------------------------------------------

using sample = std::vector<std::string>;  // ten lines of 80 characters, rows 15-24

// Pads with blanks or cuts to exactly 80 characters, so every sample line can be written up to
// column 79 by overlay and by the corner store in archive_sample.
std::string line80(std::string s) {
    s.resize(80, ' ');
    return s;
}

// Code page 437 frame characters.
const std::string dh(1, '\xCD'), sv(1, '\xB3'), sh(1, '\xC4');
// n copies of s; an n of zero or less gives an empty string.
std::string rep(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

sample archive_sample() {
    sample s;
    std::string title = "[C:\\ARCHIVES\\PROJECT.ZIP]";
    // The title line is 80 wide: corner, two rules, the 25-character title, 78 - 2 - 25 = 51 rules
    // and the closing corner.
    s.push_back(std::string(1, '\xD5') + rep(dh, 2) + title + rep(dh, 78 - 2 - int(title.size())) +
                std::string(1, '\xB8'));
    // Side bar, 78 columns of text, side bar. With the title, the rule, six members and the bottom
    // line this gives the ten rows a sample needs.
    s.push_back(sv + line80(" Name     Ext    Length Method     Size Ratio   Date     Time  Attr").substr(0, 78) + sv);
    s.push_back(sv + rep(sh, 78) + sv);
    const char* members[] = {
        " README   TXT      2048 Deflated    1022  50%  03-14-94  10:15  --w-",
        " SETUP    EXE     48211 Deflated   30142  37%  03-14-94  10:16  --w-",
        " SETUP    CFG       512 Stored       512   0%  02-02-94  08:40  --w-",
        " MANUAL   DOC     96320 Deflated   21766  77%  01-30-94  17:05  --w-",
        " PICTURE  GIF     14880 Stored     14880   0%  12-24-93  21:12  --w-",
        " ORDER    FRM      1630 Imploded     702  57%  11-11-93  09:30  --w-",
    };
    for (const char* m : members) s.push_back(sv + line80(m).substr(0, 78) + sv);
    s.push_back(line80(std::string(1, '\xD4') + " F1=Help  F2=Extract  F3=View  F4=Add  F5=Delete  F10=Menu  "
                       "Alt-X=Exit " + rep(dh, 7)) );
    // The bottom line was already cut to 80, so whatever ended up in column 79 becomes the closing
    // corner.
    s.back()[79] = '\xBE';
    return s;
}

// Copies text over a sample line from column col.
void overlay(sample& s, int row, int col, const std::string& text) {
    // row is a screen row from 15 to 24, mapped to s[row - 15]. Characters past column 79 are
    // dropped, so text may run off the right edge; rows outside 15 to 24 and negative columns fall
    // outside the sample.
    std::string& line = s[std::size_t(row - 15)];
    for (std::size_t i = 0; i < text.size() && col + int(i) < 80; ++i) line[std::size_t(col) + i] = text[i];
}

// A framed box drawn into a sample, with its lines inside.
void box(sample& s, int top, int left, int width, const std::vector<std::string>& lines) {
    // The box takes lines.size() + 2 rows starting at top; each inner line is padded or cut to
    // width - 2 so the right side bar lines up.
    overlay(s, top, left, std::string(1, '\xDA') + rep(sh, width - 2) + std::string(1, '\xBF'));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string inner = lines[i];
        inner.resize(std::size_t(width - 2), ' ');
        overlay(s, top + 1 + int(i), left, std::string(1, '\xB3') + inner + std::string(1, '\xB3'));
    }
    overlay(s, top + 1 + int(lines.size()), left,
            std::string(1, '\xC0') + rep(sh, width - 2) + std::string(1, '\xD9'));
}

sample menu_sample() {
    sample s = archive_sample();
    // Row 15 becomes the menu bar. The box below fills rows 16 to 22, columns 0 to 37, which are
    // the rows draw_sample recolours for the menu.
    s[0] = line80(" Files        Extract      Add          Delete       Test         Options");
    box(s, 16, 0, 38, {"Open another archive", "Change directory", "Print archive list",
                       "Shell to DOS", "Quit VELM"});
    return s;
}

sample stats_sample() {
    sample s = archive_sample();
    // A full-width box over rows 15 to 21, the area the STATUS WINDOW item previews.
    box(s, 15, 0, 80, {"          STAT WINDOW      PROJECT.ZIP", "   Files    Length    Size   Ratio",
                       "       6    163601   69024    58%", "   Tagged: 0 files, 0 bytes",
                       "   Press any key to continue"});
    return s;
}

sample file_list_sample() {
    sample s = archive_sample();
    // Only the left 16 columns are redrawn: the top edge here, eight file lines on rows 16 to 23
    // and the bottom edge on row 24, matching the FILE LIST previews.
    overlay(s, 15, 0, "\xD5[C:\\ARCHIVES]\xCD\xB8");
    const char* files[] = {" ..", " BACKUP  ARJ", " PROJECT ZIP", " OLDSTUFFLZH", " GAMES   ZOO", " TOOLS   ARC",
                           " FONTS   ZIP", " LETTERS RAR"};
    for (int i = 0; i < 8; ++i) {
        std::string inner = files[i];
        inner.resize(14, ' ');
        overlay(s, 16 + i, 0, sv + inner + sv);
    }
    overlay(s, 24, 0, std::string(1, '\xD4') + rep(dh, 14) + std::string(1, '\xBE'));
    return s;
}

sample input_box_sample() {
    sample s = archive_sample();
    // Rows 19 to 22: top edge, prompt line, mask line and bottom edge.
    box(s, 19, 0, 79, {" ENTER ARCHIVE MASK:", " *.TXT"});
    return s;
}

sample key_help_sample() {
    sample s = archive_sample();
    // Eight lines plus the two edges fill rows 15 to 24 exactly, in columns 18 to 61, matching the
    // HELP WINDOW preview.
    box(s, 15, 18, 44, {"  KEYS OF THE ARCHIVE WINDOW", "  Space  tag the member", "  Enter  view the member",
                        "  Ctrl-E extract tagged", "  Del    delete member", "  Alt-X  leave VELM",
                        "  F1     more help", "  Esc    close this box"});
    return s;
}

// kept draws nothing and leaves the previous item's sample on screen; dos_window opens a real
// window instead of a text sample.
enum class sample_kind { kept, archive, menu, menu_highlight, stats, file_list, input_box, key_help, dos_window };

void draw_sample(sample_kind kind) {
    // Builds the text for kind, writes all ten rows in the main window colour, then recolours the
    // parts that kind shows. Later runs overwrite earlier ones, so their order decides which
    // colour a cell ends with.
    const config_record& r = cfgprog().rec;
    sample s;
    switch (kind) {
    case sample_kind::archive: s = archive_sample(); break;
    case sample_kind::menu:
    case sample_kind::menu_highlight: s = menu_sample(); break;
    case sample_kind::stats: s = stats_sample(); break;
    case sample_kind::file_list: s = file_list_sample(); break;
    case sample_kind::input_box: s = input_box_sample(); break;
    case sample_kind::key_help: s = key_help_sample(); break;
    case sample_kind::dos_window: {
        int attr = r.dos_attr;
        // Framed in the DOS window colour, then the function returns at once, so none of the
        // recolouring below applies.
        open_window(15, 0, 24, 79, attr, attr, style_frame, "DOS WINDOW", "DOS WINDOW");
        return;
    }
    case sample_kind::kept: return;
    }
    for (int i = 0; i < 10; ++i) put_text_n(15 + i, 0, r.attr, s[std::size_t(i)].c_str(), 80);
    switch (kind) {
    case sample_kind::menu:
    case sample_kind::menu_highlight:
        // The bar row and the box columns take the menu colour. Row 17 is then painted in the
        // header colour across all 80 columns; the highlight variant puts menattr back inside the
        // box and lays menattr2 over columns 1 to 36 as the bar.
        set_attr_run(15, 0, r.menattr, 80);
        for (int row = 15; row <= 22; ++row) set_attr_run(row, 0, r.menattr, 38);
        set_attr_run(17, 0, r.hattr, 80);
        if (kind == sample_kind::menu_highlight) {
            set_attr_run(17, 0, r.menattr, 38);
            set_attr_run(17, 1, r.menattr2, 36);
        }
        set_attr_run(24, 2, r.func_key_attr, 76);
        break;
    case sample_kind::stats:
        set_attr_run(16, 0, r.hattr, 80);
        set_attr_run(17, 0, r.hattr, 80);
        set_attr_run(18, 5, r.high, 74);
        set_attr_run(24, 2, r.func_key_attr, 76);
        break;
    case sample_kind::file_list:
    case sample_kind::input_box:
    case sample_kind::key_help: {
        // Header row and highlight bar row per kind: input box 16 and 18, file list 17 and 18, key
        // help 17 and 19.
        int head = kind == sample_kind::input_box ? 16 : 17;
        int bar = kind == sample_kind::file_list ? 18 : kind == sample_kind::input_box ? 18 : 19;
        set_attr_run(head, 1, r.hattr, 78);
        set_attr_run(bar, 5, r.high, 74);
        set_attr_run(24, 2, r.func_key_attr, 76);
        break;
    }
    default: break;
    }
}

// The key names of row 24 ("F1" of "F1=Help") in the given colour.
void colour_key_names(int attr) {
    // Scans row 24 from the right for each '=' and colours the characters to its left until a
    // blank, '(' or '['. In "F1=Help" that colours F1; in "Alt-X=Exit" it colours all of Alt-X.
    for (int c = 79; c >= 0; --c) {
        if (read_screen_char(24, c) != '=') continue;
        for (int k = c - 1; k >= 0; --k) {
            int ch = read_screen_char(24, k);
            if (ch == ' ' || ch == '(' || ch == '[') break;
            set_attr_cell(24, k, attr);
        }
    }
}

// Rows top to bottom inclusive, width cells from col, repainted live in the trial colour.
struct area {
    int top, bottom, col, width;
};

// field is an AT offset into the record; kind says what customise_colours draws before the picker
// opens.
struct colour_item {
    const char* title;
    std::size_t field;
    sample_kind kind;
    bool menu;  // its test box is drawn in the status-window colour
    std::vector<area> preview;
};

// Built on the first call. Its order is the order customise_colours walks, and each kept item
// relies on the sample an earlier item left; the four after MAIN WINDOW reuse its archive sample.
const std::vector<colour_item>& colour_items() {
    static const std::vector<colour_item> items = {
        {"MAIN WINDOW", AT(attr), sample_kind::archive, false, {{15, 24, 0, 80}}},
        {"MAIN WINDOW HEADER", AT(hattr), sample_kind::kept, false, {{16, 16, 1, 78}}},
        {"HIGHLIGHT BAR COLOR", AT(high), sample_kind::kept, false, {{18, 18, 1, 78}}},
        {"FUNCTION KEY LINE", AT(func_key_attr), sample_kind::kept, false, {{24, 24, 2, 76}}},
        {"FUNCTION KEY HIGHLIGHT", AT(highlight_func_attr), sample_kind::kept, false, {{24, 24, 21, 1}}},
        {"MENU BAR AND WINDOW", AT(menattr), sample_kind::menu, true, {{15, 22, 0, 38}, {15, 15, 0, 80}}},
        {"MENU HIGHLIGHT", AT(menattr2), sample_kind::menu_highlight, true,
         {{17, 17, 1, 36}, {15, 15, 1, 7}}},
        {"MENU HOTKEYS", AT(menattr3), sample_kind::menu_highlight, true,
         {{17, 21, 1, 1}, {15, 15, 1, 1}, {15, 15, 14, 1}, {15, 15, 27, 1}, {15, 15, 40, 1}, {15, 15, 53, 1},
          {15, 15, 66, 1}}},
        {"STATUS WINDOW", AT(iattr), sample_kind::stats, false, {{15, 21, 0, 80}}},
        {"FILE LIST WINDOW1", AT(fattr), sample_kind::file_list, false, {{15, 24, 0, 16}}},
        {"FILE LIST WINDOW2", AT(fattr2), sample_kind::file_list, false, {{15, 24, 0, 16}}},
        {"DATA INPUT FIELD COLOR", AT(gattr), sample_kind::input_box, false, {{20, 23, 1, 77}}},
        {"HELP WINDOW", AT(hattr2), sample_kind::key_help, false, {{15, 24, 18, 44}}},
        {"DOS WINDOW", AT(dos_attr), sample_kind::dos_window, false, {{15, 24, 0, 80}}},
    };
    return items;
}

// The colour picker: arrows change the colour, Enter keeps it, Esc leaves
// the field as it was.
void pick_colour(const colour_item& item) {
    // Starts from the stored colour, low nibble foreground and high nibble background, so 0x1F
    // gives Fore = 15, Back = 1.
    cfgprog_state& cs = cfgprog();
    int fore = colour_at(item.field) & 0x0F, back = (colour_at(item.field) >> 4) & 0x0F;
    put_text(10, 10, cfg_plain, "Press right/left cursor to change background color");
    put_text(11, 0, cfg_plain, "Press up/down cursor to change foreground color");
    put_text(12, 0, cfg_plain, "Press Enter to set new color, ESC to exit.");
    for (;;) {
        // The attribute under test: Back = 1, Fore = 15 gives 31, that is 0x1F.
        int colour = back * 16 + fore;
        // Rows 0 to 5, columns 0 to 40: the test window customise_colours opened, repainted in the
        // trial colour.
        for (int row = 0; row <= 5; ++row) set_attr_run(row, 0, colour, 41);
        for (const area& a : item.preview)
            for (int row = a.top; row <= a.bottom; ++row) set_attr_run(row, a.col, colour, a.width);
        put_fmt(6, 6, cfg_plain, "Fore = %d Back = %d   ", fore, back);
        bool key_item = item.field == AT(highlight_func_attr);
        // Done after the previews because a row 24 preview repaints the key names. They show the
        // trial colour only while FUNCTION KEY HIGHLIGHT itself is being picked.
        colour_key_names(key_item ? colour : cs.rec.highlight_func_attr);
        int key = cfg_get_key();
        // Foreground wraps within 0 to 15. Background wraps within 0 to top_background, which is 7
        // with blink or 15 with extended backgrounds; from 7, Right goes back to 0.
        if (key == key_up) fore = fore == 0 ? 15 : fore - 1;
        else if (key == key_down) fore = fore == 15 ? 0 : fore + 1;
        else if (key == key_left) back = back == 0 ? cs.top_background : back - 1;
        else if (key == key_right) back = back >= cs.top_background ? 0 : back + 1;
        else if (key == key_enter) {
            // Only Enter stores; Esc returns with the field unchanged, and any other key just
            // redraws.
            set_colour_at(item.field, colour);
            return;
        } else if (key == key_esc) {
            return;
        }
    }
}

}  // namespace

void apply_colour_set(colour_set which) {
    cfgprog_state& cs = cfgprog();
    // which indexes set_values directly, so its value must be 0, 1 or 2.
    store_set(set_values[static_cast<int>(which)]);
    cs.rec.mono_set = which == colour_set::standard ? 0 : 1;
    // Every set turns extended backgrounds back to N, blink back on and background picks down to
    // 0..7. Only the standard set stops at a notice; the other two go straight into the
    // customiser.
    cs.rec.background_high = 'N';
    video_set_blink(1);
    cs.top_background = 7;
    if (which != colour_set::standard) {
        customise_colours();
        return;
    }
    // Held until the function returns, which is after the key press.
    saved_area under(0, 2, 5, 71);
    open_window(0, 2, 5, 70, cs.notice, cs.notice, style_frame_shadow, "Colors have been reset",
                "PRESS ANY KEY TO CONTINUE");
    put_text(1, 3, cs.notice, "Choose the Custom color set option to modify them");
    put_text(2, 3, cs.notice, "to your personal prefrences.");
    cfg_get_key();
}

void customise_colours() {
    cfgprog_state& cs = cfgprog();
    config_record& r = cs.rec;
    clear_screen(cfg_plain);
    cursor_put(0, 0);
    char answer = 0;
    // Asks until the uppercased answer is Y or N; the field starts out showing the current
    // setting.
    while (answer != 'Y' && answer != 'N') {
        char buf[2] = {r.background_high == 'Y' ? 'Y' : 'N', 0};
        cursor_put(0, 0);
        edit_line(edit_at_cursor, 0, 0, "Do you want extended background colors? Y or N->", buf, 1, cfg_field);
        answer = static_cast<char>(std::toupper(static_cast<unsigned char>(buf[0])));
    }
    r.background_high = static_cast<std::uint8_t>(answer);
    // Y turns blink off so backgrounds 8 to 15 show as colours, and lets the picker reach
    // background 15.
    video_set_blink(answer == 'N' ? 1 : 0);
    cs.top_background = answer == 'N' ? 7 : 15;

    for (const colour_item& item : colour_items()) {
        // kept items skip the clear so the previous sample stays under the new test window.
        if (item.kind != sample_kind::kept) clear_screen(cfg_plain);
        // A DOS window colour of 0 becomes 0x70 before the test window uses it.
        if (item.field == AT(dos_attr) && colour_at(item.field) == 0) set_colour_at(item.field, 0x70);
        // Menu items draw their test box in the status-window colour, the others in the colour
        // being picked.
        int box = item.menu ? r.iattr : colour_at(item.field);
        open_window(0, 0, 5, 40, box, box, style_frame, item.title, "COLOR TEST WINDOW");
        put_text(3, 1, box, " FOREGROUND COLOR");
        draw_sample(item.kind);
        pick_colour(item);
    }
}

}  // namespace velm
