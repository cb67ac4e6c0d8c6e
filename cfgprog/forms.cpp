/*
 * Draws and runs the configuration program's entry forms, and the option 5, 6 and 7 screens built
 * on them. Each form_field points at its own text. That text is either a record field edited in
 * place, or a form_buf buffer that the screen function fills from a number or flag beforehand and
 * converts back only after form_screen reports a save. run_form moves between fields, uppercases
 * each finished entry and passes it through check_value, which applies the class rule named by cls
 * and then the field's own check. form_screen copies the record to backup first and restores it on
 * Esc, so leaving one screen undoes only that screen.
 */
#include "cfgprog/forms.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "cfgprog/velmcfg.h"
#include "platform/dos.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace velm {

namespace {

// Width-1 fields are answered with one key press, and their value may be a lone char of the record
// rather than a terminated string.
bool is_single(const form_field& f) { return f.width == 1; }
bool empty_value(const form_field& f) { return f.value[0] == 0; }

// Decimal value of a text; text that does not begin with a digit is 0.
long dec(const char* s) {
    // Reads digits until the first non-digit: "12A" gives 12, "A1" and "" give 0.
    long v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s) v = v * 10 + (*s - '0');
    return v;
}

// An empty text passes, so rules that need a value also test v[0].
bool all_digits(const char* s) {
    for (; *s; ++s)
        if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    return true;
}

void show_value(const form_field& f, int attr) {
    // A one-character field shows its char or a blank. Others are left-aligned and padded or cut
    // to exactly width columns, so a shorter new value covers the old one.
    if (is_single(f)) put_char(f.row, f.col, attr, f.value[0] ? f.value[0] : ' ');
    else put_fmt(f.row, f.col, attr, "%-*.*s", f.width, f.width, f.value);
}

// The program class: found here or along PATH; a name with a directory must
// already be the full name of the file found.
bool program_found(const char* value) {
    // A drive and a name ("C:PKZIP.EXE"): the file in that drive's current
    // directory, as VELM's program start finds it.
    if (value[0] && value[1] == ':' && value[2] && !std::strchr(value, '\\')) return file_exists(value) != 0;
    // With a directory, the file must exist and its full DOS name must equal the value, ignoring
    // case: "C:\UTY\PKZIP.EXE" can pass, while a relative "..\PKZIP.EXE" fails because its full
    // name differs.
    if (std::strchr(value, '\\') || std::strchr(value, ':')) {
        std::string full;
        if (!file_exists(value) || dos_full_path(value, &full) != 0) return false;
        return text_iequal(full, value);
    }
    // Without drive or directory the name is looked up along PATH; found only receives the result.
    char found[128];
    return search_path(value, found, sizeof found) != 0;
}

// The directory class; rewrites the value to the form that is checked.
bool directory_found(char* value) {
    // Strips one trailing backslash, then makes a bare drive a root. "D:\TEMP\" becomes "D:\TEMP";
    // "C:\" becomes "C:" and then "C:\" again. The field shows the rewritten text once run_form
    // redraws it.
    std::size_t n = std::strlen(value);
    if (n > 0 && value[n - 1] == '\\') value[--n] = 0;
    if (n == 2 && value[1] == ':') std::strcpy(value + 2, "\\");
    return is_directory(value) != 0;
}

// cls picks the rule. Null or "&" means none, "*" a program, "#" digits, "$" letters and blanks,
// "@" letters only and "%" a directory. Any other text lists the characters allowed as the first
// one. A failing program check returns the field's own error, or an empty message, which still
// counts as a failure.
const char* class_rule(const form_field& f) {
    const char* cls = f.cls;
    char* v = f.value;
    if (!cls || std::strcmp(cls, "&") == 0) return nullptr;
    if (std::strcmp(cls, "*") == 0) return program_found(v) ? nullptr : (f.error ? f.error : "");
    if (std::strcmp(cls, "#") == 0) return all_digits(v) ? nullptr : "ONLY NUMERICS MAY BE ENTERED";
    if (std::strcmp(cls, "$") == 0 || std::strcmp(cls, "@") == 0) {
        bool blanks = cls[0] == '$';
        // Uppercases in place while scanning, so characters before a bad one stay uppercased even
        // when the rule fails.
        for (char* p = v; *p; ++p) {
            *p = text_upper_char(*p);
            if (!(std::isalpha(static_cast<unsigned char>(*p)) || (blanks && *p == ' ')))
                return "ONLY THE LETTERS A-Z MAY BE ENTERED";
        }
        return nullptr;
    }
    if (std::strcmp(cls, "%") == 0) return directory_found(v) ? nullptr : "DIRECTORY NOT FOUND";
    // A list of the characters allowed first.
    return v[0] && std::strchr(cls, v[0]) ? nullptr : (f.error ? f.error : "");
}

// ---- checks -----------------------------------------------------------------



const char* check_lines(const form_field& f) {
    // An empty value is all digits but reads as 0, so it fails too.
    long v = dec(f.value);
    return all_digits(f.value) && (v == 25 || v == 43 || v == 50) ? nullptr : "ONLY VALID VALUES ARE 25,43, OR 50";
}

// Needs a non-empty all-digit text between lo and hi inclusive; "0200" reads as 200 and passes the
// 0 to 200 range.
template <long lo, long hi>
bool in_range(const char* v) { return v[0] && all_digits(v) && dec(v) >= lo && dec(v) <= hi; }

const char* check_mouse(const form_field& f) {
    return in_range<0, 200>(f.value) ? nullptr : "ONLY A NUMBER BETWEEN 0 AND 200 IS ALLOWED";
}
const char* check_paths(const form_field& f) {
    return in_range<10, 200>(f.value) ? nullptr : "ONLY A NUMBER BETWEEN 10 AND 200 IS ALLOWED";
}
const char* check_desc(const form_field& f) {
    return in_range<20, 500>(f.value) ? nullptr : "ONLY A NUMBER BETWEEN 20 AND 500 IS ALLOWED";
}
// The field is six characters wide, so it can hold every value of this range.
const char* check_scan_mem(const form_field& f) {
    return in_range<200000, 500000>(f.value) ? nullptr : "ONLY A NUMBER BETWEEN 200000 AND 500000 IS ALLOWED";
}
const char* check_tree(const form_field& f) {
    return in_range<100, 500>(f.value) ? nullptr : "Value out of range only 100-500 valid.";
}


// ---- help windows -------------------------------------------------------------

struct help_window {
    // Engaged only while a help window is open.
    std::optional<saved_area> under;
    void open(int t, const char* text, const char* footer) {
        int top = t;
        // The window covers rows top to top + 6. Up to five lines of text are split at each '\n'
        // and cut to 75 columns; any further lines are not shown.
        under.emplace(top, 2, top + 6, 78);
        open_window(top, 2, top + 6, 78, cfg_help, cfg_help, style_frame, "HELP SCREEN", footer);
        int line = 0;
        for (const char* p = text; *p && line < 5; ++line) {
            const char* end = std::strchr(p, '\n');
            std::string one(p, end ? std::size_t(end - p) : std::strlen(p));
            put_text_n(top + 1 + line, 3, cfg_help, one.c_str(), 75);
            p = end ? end + 1 : p + std::strlen(p);
        }
    }
    // Dropping the saved area here lets run_form take help down before any error box opens.
    void close() { under.reset(); }
    // The window stays on the screen: nothing is put back over it.
    void leave_up() {
        // keep() runs before the reset, so the window's text stays where it was drawn.
        if (under) under->keep();
        under.reset();
    }
};

}  // namespace

const char* check_version(const form_field& f) {
    // When the program field this version belongs to is empty, the value becomes "0" and is
    // accepted, so an archiver that is not installed needs no version. The program field sits
    // earlier in the same form and is already stored when this runs.
    if (f.program && f.program[0] == 0) {
        std::strcpy(f.value, "0");
        return nullptr;
    }
    // "110" stands for version 1.1; values below 100 such as "99" are refused.
    return f.value[0] && all_digits(f.value) && dec(f.value) >= 100 ? nullptr : "MUST BE NUMERIC AND GREATER THAN 99";
}

const char* check_method(const form_field& f) {
    // The "#" class has already ensured a digit, so value[0] - '0' is 0 to 9; bound is the list
    // length, so with the eight RAR methods '7' passes and '8' fails.
    return f.value[0] - '0' < f.bound ? nullptr : "Compresssion method number out of range";
}

const char* check_ems_xms(const form_field& f) {
    char* v = f.value;
    // The "&" class makes run_form call this even for an empty value, which becomes two blanks.
    if (v[0] == 0) std::strcpy(v, "  ");
    auto ok = [](char c) { return c == 'E' || c == 'X' || c == ' ' || c == 0; };
    char a = v[0], b = v[1];
    bool both_blank = a == ' ' && (b == ' ' || b == 0);
    // Each of the two places holds E, X, a blank or the end. Equal letters such as "EE" fail,
    // while "EX", "X " and two blanks pass.
    if (!ok(a) || !ok(b) || (a == b && !both_blank)) return "ONLY E,X OR A SPACE MAY BE ENTERED";
    return nullptr;
}

const char* check_value(const form_field& f) {
    if (is_single(f)) {
        // A one-character field owns only its first byte (often a lone char
        // of the record); the rules see it as a one-character text.
        char one[3] = {f.value[0], 0, 0};
        form_field copy = f;
        copy.value = one;
        copy.width = 2;
        const char* msg = check_value(copy);
        f.value[0] = one[0];
        return msg;
    }
    // "&" skips the class rules but still runs the field's own check.
    bool amp = f.cls && std::strcmp(f.cls, "&") == 0;
    if (!amp) {
        if (const char* msg = class_rule(f)) return msg;
    }
    return f.check ? f.check(f) : nullptr;
}

void form_error(const char* message, int field_attr, int field_row) {
    // Fields on rows 0 to 11 get the box at row 19, others at row 1, so the box does not cover the
    // field in error.
    int top = field_row <= 11 ? 19 : 1;
    saved_area under(top, 1, top + 2, 42);
    open_window(top, 1, top + 2, 42, field_attr, field_attr, style_frame, "ERROR MESSAGE", "PRESS ANY KEY TO CONTINUE");
    put_fmt(top + 1, 2, field_attr, "%|40.40s", message ? message : "");
    cfg_get_key();
}

void show_form(const char* title, form_field* fields, int count, int normal, int field_attr) {
    // Draws once: the frame, every prompt in normal and every value in field_attr. run_form
    // redraws only the values it changes.
    clear_screen(normal);
    open_window(0, 0, 23, 79, normal, normal, style_frame, title,
                "TAB or ENTER next field BACKTAB or UPCURSOR prev field] F10=Save F1=HELP");
    for (int i = 0; i < count; ++i) {
        put_text(fields[i].prompt_row, fields[i].prompt_col, normal, fields[i].prompt);
        show_value(fields[i], field_attr);
    }
}

int run_form(form_field* fields, int count, int normal, int field_attr, int first) {
    (void)normal;
    // A first outside 0..count - 1 starts at field 0.
    int cur = first >= 0 && first < count ? first : 0;
    for (;;) {
        form_field& f = fields[cur];
        // The hint fills row 24, cut or padded to 80 columns.
        if (f.hint) put_fmt(24, 0, field_attr, "%|80.80s", f.hint);
        help_window help;
        // The help window opens in the half of the screen away from the field: row 16 for fields
        // on rows 0 to 11, otherwise row 1.
        if (f.help && !cfgprog().no_help) help.open(f.row <= 11 ? 16 : 1, f.help, nullptr);
        int key;
        if (is_single(f)) {
            cursor_put(f.row, f.col);
            cursor_show(cursor_underline);
            key = cfg_get_key();
            // A printable key is stored at once and treated as Enter, so one press answers and
            // moves on. Tab, arrows, F10 and Esc fall through with the value unchanged.
            if (key >= 0x20 && key <= 0x7E) {
                put_char(f.row, f.col, field_attr, key);
                f.value[0] = static_cast<char>(key);
                key = key_enter;
            }
        } else {
            // The editor returns the key that ended the edit; that key decides the move below.
            key = edit_field(f.row, f.col, f.value, f.max, field_attr, f.width);
        }
        help.close();
        if (key == key_tab || key == key_enter || key == key_f10) {
            // An empty required field shows an error and the loop runs the same field again.
            if (empty_value(f) && !f.may_be_blank) {
                form_error("YOU MUST ENTER INFO INTO THIS FIELD", field_attr, f.row);
                continue;
            }
            // A single-character field uppercases only its first byte, since its value may not be
            // terminated.
            for (char* p = f.value; *p; ++p) {
                *p = text_upper_char(*p);
                if (is_single(f)) break;
            }
            show_value(f, field_attr);
            bool amp = f.cls && std::strcmp(f.cls, "&") == 0;
            // An empty optional field skips the checks, unless its class is "&", whose check may
            // fill the value in.
            if (!empty_value(f) || amp) {
                if (const char* msg = check_value(f)) {
                    form_error(msg, field_attr, f.row);
                    continue;
                }
                // Drawn again because the checks may rewrite the value, as the directory and
                // letter classes do.
                show_value(f, field_attr);
            }
            if (key == key_f10) {
                int missing = -1;
                // F10 looks for the first required field whose value is empty or starts with a
                // blank. The other fields were checked as they were left; here they are tested
                // only for being blank. An error then jumps to the field found.
                for (int i = 0; i < count && missing < 0; ++i)
                    if (!fields[i].may_be_blank && (fields[i].value[0] == 0 || fields[i].value[0] == ' ')) missing = i;
                if (missing < 0) return form_saved;
                form_error("ALL REQUIRED FIELDS NOT FILLED IN", field_attr, 0);
                cur = missing;
                continue;
            }
            // Past the last field the form goes back to the first.
            cur = (cur + 1) % count;
        } else if (key == key_shift_tab || key == key_up) {
            // Back from the first field stays on it; any other key simply edits the same field
            // again.
            if (cur > 0) --cur;
        } else if (key == key_esc) {
            return form_esc;
        }
    }
}

// ---- the screens --------------------------------------------------------------

namespace {

template <std::size_t N>
void number_text(char (&out)[N], long v) {
    // The decimal text of v, written into an out of N bytes.
    format_string(out, "%ld", v);
}
template <std::size_t N>
void yes_no(char (&out)[N], bool yes) {
    // Y or N followed by a terminator, so out needs two bytes.
    out[0] = yes ? 'Y' : 'N';
    out[1] = 0;
}
// Anything but an uppercase Y or N, including 'y', becomes otherwise.
char yn_or(char c, char otherwise) { return c == 'Y' || c == 'N' ? c : otherwise; }

// A drive letter DOS can make current.
bool drive_usable(char letter) {
    // 'c' gives drive 2. A blank or any non-letter falls outside 0 to 25 and is refused before DOS
    // is asked.
    int d = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    return d >= 0 && d < 26 && dos_drive_mapped(d);
}

// Program and parameters of an editor, viewer or scanner field.
void split_program(const char* joined, char (&program)[80], char (&parms)[80]) {
    // "EDIT.EXE#/N#X" gives program "EDIT.EXE" and parms "/N"; text without '#' is all program
    // with empty parms.
    const char* hash = std::strchr(joined, '#');
    std::string prog = hash ? std::string(joined, std::size_t(hash - joined)) : std::string(joined);
    std::string rest;
    if (hash) {
        const char* next = std::strchr(hash + 1, '#');  // any further part is dropped
        rest = next ? std::string(hash + 1, std::size_t(next - hash - 1)) : std::string(hash + 1);
    }
    copy_field(program, prog);
    copy_field(parms, rest);
}

// The joined text, or false when it does not fit the record's 79 characters.
bool join_program(const char* program, const char* parms, char (&out)[80]) {
    // An empty program joins to an empty text even when parms are set; otherwise parms follow a
    // '#' when present.
    std::string joined = program[0] == 0 ? std::string() : parms[0] == 0 ? std::string(program)
                                                                           : std::string(program) + "#" + parms;
    // 79 characters plus the terminator fill the 80 bytes of out.
    if (joined.size() > 79) return false;
    copy_field(out, joined);
    return true;
}

// Lines split at '\n'; the help window shows at most five of them.
const char* const program_help =
    "Enter program to use, I.E. C:\\UTY\\PKZIP.EXE\nIf program is in the DOS path you may omit the disk\n"
    "and directory information.";
const char* const version_help =
    "Enter the version number of the program above.\nEnter only digits.\nIf the version number is 1.1 then enter 110\n"
    "If the version number is 2.13 then enter 213";
const char* const program_hint = "ENTER PROGRAM TO USE - BLANK IF NOT INSTALLED";
const char* const not_found = "FILE NOT FOUND, OR NOT IN DOS PATH";
const char* const yn = "YyNn";

form_field program_field(int pr, int pc, const char* prompt, int r, char* value, int max,
                         const char* hint = program_hint) {
    // A 56-column window onto a program name of up to max characters, checked by the "*" class,
    // with the not-found error and allowed to stay blank.
    return {pr, pc, prompt, r, 15, value, 56, max, "*", nullptr, hint, program_help, not_found, true};
}
form_field version_field(int pr, int pc, const char* prompt, int r, int c, char* value, const char* program) {
    // Four digits checked by the "#" class and then check_version, which needs program to point at
    // the matching program field.
    form_field f{pr, pc, prompt, r, c, value, 4, 4, "#", check_version, "Version Number, I.E. 110", version_help, nullptr, true};
    f.program = program;
    return f;
}
// A one-character answer from a list of allowed characters.
form_field key_field(int pr, int pc, const char* prompt, int r, int c, char* value, const char* allowed,
                     const char* hint, const char* help, const char* error = nullptr) {
    // Width 1, with the allowed characters as its class, so the first-character rule applies; it
    // may not be left blank.
    return {pr, pc, prompt, r, c, value, 1, 1, allowed, nullptr, hint, help, error, false};
}

// Runs one form with a backup of the record: Esc puts the record back.
// extra draws the explanatory lines after the form itself.
bool form_screen(const char* title, std::vector<form_field>& fields, void (*extra)() = nullptr,
                 bool (*accept)(int* bad_field) = nullptr) {
    cfgprog_state& cs = cfgprog();
    // The backup is taken when each screen starts, so Esc undoes only this screen; changes saved
    // on earlier screens stay in the record.
    cs.backup = cs.rec;
    show_form(title, fields.data(), int(fields.size()), cfg_normal, cfg_field);
    if (extra) extra();
    int first = 0;
    for (;;) {
        // Rerun after a refusal without redrawing the form, starting on the field that accept
        // named.
        if (run_form(fields.data(), int(fields.size()), cfg_normal, cfg_field, first) == form_esc) {
            cs.rec = cs.backup;
            return false;
        }
        // Without accept, the first save ends the screen.
        if (!accept || accept(&first)) return true;
    }
}

void lines_at(int col, std::initializer_list<std::pair<int, const char*>> lines) {
    // Each pair is a row and its text, written from col in the form colour.
    for (const auto& l : lines) put_text(l.first, col, cfg_normal, l.second);
}

// ---- option 5: programs ----------------------------------------------------

bool joined_fit(int* bad_field) {
    config_record& r = cfgprog().rec;
    form_buffers& buf = cfgprog().form_buf;
    char editor[80], list_n[80], virus_p[80];
    // 0, 3 and 6 are the places of the edit, viewing and virus program fields in form three; the
    // first pair too long to join is the one the form returns to.
    int bad = !join_program(buf.editor, buf.editor_parms, editor)   ? 0
              : !join_program(buf.list_n, buf.list_parms, list_n)   ? 3
              : !join_program(buf.virus_p, buf.virus_parms, virus_p) ? 6
                                                                     : -1;
    if (bad >= 0) {
        form_error("PROGRAM AND PARMS OVER 79 CHARACTERS", cfg_field, 0);
        *bad_field = bad;
        return false;
    }
    // Written only once all three have fitted, so a refusal leaves the record's three fields as
    // they were.
    std::memcpy(r.editor, editor, sizeof editor);
    std::memcpy(r.list_n, list_n, sizeof list_n);
    std::memcpy(r.virus_p, virus_p, sizeof virus_p);
    return true;
}

}  // namespace

void program_screens() {
    config_record& r = cfgprog().rec;
    form_buffers& buf = cfgprog().form_buf;
    // A zip_ver of 90 or more is offered for the unzip version when that one is below 90.
    if (r.unzip_ver < 90) r.unzip_ver = r.zip_ver;
    number_text(buf.zip_ver, r.zip_ver);
    number_text(buf.unzip_ver, r.unzip_ver);
    number_text(buf.lzh_version, r.lzh_version);
    number_text(buf.arj_version, r.arj_version);
    number_text(buf.zoo_ver, r.zoo_ver);
    number_text(buf.sqz_ver, r.sqz_ver);
    number_text(buf.uc_var, r.uc_var);
    number_text(buf.hap_var, r.hap_var);
    number_text(buf.rar_ver, r.rar_ver);
    // Any stored flag that is not Y or N is shown as N.
    r.zip_ems = yn_or(r.zip_ems, 'N');
    r.zip_xms = yn_or(r.zip_xms, 'N');
    r.zip_dpmi = yn_or(r.zip_dpmi, 'N');

    std::vector<form_field> one = {
        program_field(1, 3, "Zip-Program:", 1, r.arc_n, 79),
        program_field(2, 1, "Unzip-Program:", 2, r.xarc_n, 79),
        program_field(3, 1, "Zip2exe-PGM:", 3, r.zip2exe_p, 79),
        version_field(4, 1, "ZIP-Version #:", 4, 15, buf.zip_ver, r.arc_n),
        version_field(4, 25, "UNZIP-Version #:", 4, 41, buf.unzip_ver, r.xarc_n),
        key_field(4, 47, "Using-INFOZIP(Y N):", 4, 66, &r.info_zip, yn, "ENTER Y or N",
                  "Y when the ZIP programs are Info-ZIP ZIP and UNZIP.\nThe ZIP method list then offers -0 to -9."),
        program_field(6, 3, "ARC-Program:", 6, r.doarc_p, 79),
        program_field(7, 1, "Unarc-Program:", 7, r.unarc_p, 79),
        program_field(9, 1, "LHARC-Program:", 9, r.lharc_p, 79),
        version_field(10, 5, "Version #:", 10, 15, buf.lzh_version, r.lharc_p),
        program_field(12, 3, "ARJ-Program:", 12, r.arj_p, 79),
        version_field(13, 5, "Version #:", 13, 15, buf.arj_version, r.arj_p),
        program_field(15, 3, "ZOO-Program:", 15, r.zoo_p, 79),
        version_field(16, 5, "Version #:", 16, 15, buf.zoo_ver, r.zoo_p),
        program_field(18, 3, "PAK-Program:", 18, r.pak_p, 79),
        key_field(20, 2, ":Allow PKZIP/UNZIP to use EMS memory? (Y or N)", 20, 1, &r.zip_ems, yn, "ENTER Y or N",
                  "Y lets PKZIP and PKUNZIP use expanded (EMS) memory."),
        key_field(21, 2, ":Allow PKZIP/UNZIP to use XMS memory? (Y or N)", 21, 1, &r.zip_xms, yn, "ENTER Y or N",
                  "Y lets PKZIP and PKUNZIP use extended (XMS) memory."),
        key_field(22, 2, ":Allow PKZIP/UNZIP to use DPMI? (Y or N)", 22, 1, &r.zip_dpmi, yn, "ENTER Y or N",
                  "Y lets PKZIP and PKUNZIP run in protected mode (DPMI)."),
    };
    if (!form_screen("Compression Programs to use 1 of 2", one)) return;
    // Versions are parsed back only after a save; Esc returns before this, leaving the record's
    // numbers as they were.
    r.zip_ver = static_cast<std::int16_t>(dec(buf.zip_ver));
    r.unzip_ver = static_cast<std::int16_t>(dec(buf.unzip_ver));
    r.lzh_version = static_cast<std::int16_t>(dec(buf.lzh_version));
    r.arj_version = static_cast<std::int16_t>(dec(buf.arj_version));
    r.zoo_ver = static_cast<std::int16_t>(dec(buf.zoo_ver));

    std::vector<form_field> two = {
        program_field(1, 3, "SQZ-Program:", 1, r.sqz_p, 79),
        version_field(2, 5, "Version #:", 2, 15, buf.sqz_ver, r.sqz_p),
        program_field(4, 7, "UC2-PGM:", 4, r.uc_pgm, 79),
        version_field(5, 5, "Version #:", 5, 15, buf.uc_var, r.uc_pgm),
        program_field(7, 7, "HAP-PGM:", 7, r.hap_pgm, 59, "HAP COMPRESS PROGRAM TO USE - BLANK IF NOT INSTALLED"),
        program_field(8, 7, "PAH-PGM:", 8, r.pah_pgm, 59, "HAP EXTRACT PROGRAM TO USE - BLANK IF NOT INSTALLED"),
        version_field(9, 5, "Version #:", 9, 15, buf.hap_var, r.hap_pgm),
        program_field(11, 7, "RAR-PGM:", 11, r.rar_pgm, 59),
        version_field(12, 5, "Version #:", 12, 15, buf.rar_ver, r.rar_pgm),
    };
    // Reached only when the first screen was saved; Esc here still keeps what the first one
    // stored.
    if (!form_screen("Compression Programs to use 2 of 2", two)) return;
    r.sqz_ver = static_cast<std::int16_t>(dec(buf.sqz_ver));
    r.hap_var = static_cast<std::int16_t>(dec(buf.hap_var));
    r.uc_var = static_cast<std::int16_t>(dec(buf.uc_var));
    r.rar_ver = static_cast<std::int16_t>(dec(buf.rar_ver));

    // The record keeps each program and its options as one text joined by '#'; the form edits them
    // as two fields.
    split_program(r.editor, buf.editor, buf.editor_parms);
    split_program(r.list_n, buf.list_n, buf.list_parms);
    split_program(r.virus_p, buf.virus_p, buf.virus_parms);
    // A terminated copy, so the single-character field can be read as text by the "AEae" rule.
    buf.scan_all[0] = r.scan_all;
    buf.scan_all[1] = 0;
    // Out of range is shown as the six digits the field holds of 3900000.
    number_text(buf.scan_mem, r.scan_mem >= 200000 && r.scan_mem <= 500000 ? r.scan_mem : 390000);

    const char* parms_hint = "ENTER OPTIONS TO PASS TO PROGRAM";
    const char* yn_error = "ONLY A Y OR N IS VALID";
    std::vector<form_field> three = {
        {2, 5, "Edit-Program:", 2, 18, buf.editor, 55, 79, "*", nullptr, "ENTER PROGRAM TO USE", program_help, not_found, true},
        {3, 4, "Program-parms:", 3, 18, buf.editor_parms, 55, 79, nullptr, nullptr, parms_hint,
         "Options given to the editor after the file name.\nOptions that go before it belong in the program\nfield, behind the program name.\nLeave blank when the editor needs none.", nullptr, true},
        key_field(5, 2, "Use internal QUICKVIEWER as default viewer?(Y or N):", 5, 54, &r.enter_qv, yn, "Enter Y or N",
                  "Y shows files with VELM's own viewer by default;\nN uses the viewing program below.", yn_error),
        {7, 2, "Viewing-Program:", 7, 18, buf.list_n, 55, 79, "*", nullptr, "ENTER PROGRAM TO USE", program_help, not_found, true},
        {8, 4, "Program-parms:", 8, 18, buf.list_parms, 55, 79, nullptr, nullptr, parms_hint,
         "Options given to the viewing program after the\nfile name. Options that go before it belong in the\nprogram field, behind the program name.", nullptr, true},
        key_field(9, 3, ":When running under 4DOS use 4DOS LIST as viewer? (Y or N)", 9, 2, &r.list_4dos, yn,
                  "Enter Y or N", "Y uses the LIST command of 4DOS or NDOS as viewer\nwhen one of them is running.", yn_error),
        {10, 4, "Virus-Program:", 10, 18, buf.virus_p, 55, 79, "*", nullptr, "ENTER PROGRAM TO USE", program_help, not_found, true},
        {11, 4, "Program-parms:", 11, 18, buf.virus_parms, 55, 79, nullptr, nullptr, parms_hint,
         "Options given to the virus scanner after the\ndirectory it is to scan.", nullptr, true},
        key_field(12, 1, "Scan all files or executables only?    (A or E)", 12, 36, buf.scan_all, "AEae",
                  "IF SCANNING ALL PRESS F1 FOR HELP",
                  "A scans every file of an archive for viruses,\nE only the programs (.EXE, .COM, .SYS, .BAT...).\n"
                  "Scanning all files takes longer."),
        {13, 7, ":Enter amount of memory Virus Scan program needs in bytes.", 13, 1, buf.scan_mem, 6, 6, "&",
         check_scan_mem, "ENTER A NUMBER BETWEEN 200000 AND 500000",
         "Memory the virus scanner needs to run, in bytes.\nVELM makes this much room before it starts it.", nullptr, false},
    };
    // joined_fit must accept before the screen ends, so program and options that do not fit send
    // the user back to the field at fault.
    if (!form_screen("OTHER PROGRAMS TO USE", three, nullptr, joined_fit)) return;
    r.scan_mem = static_cast<std::int32_t>(dec(buf.scan_mem));
    // Stored uppercase, since the field allows 'a' and 'e'.
    r.scan_all = static_cast<char>(std::toupper(static_cast<unsigned char>(buf.scan_all[0])));
}

// ---- option 7: memory ------------------------------------------------------

void memory_screens() {
    config_record& r = cfgprog().rec;
    form_buffers& buf = cfgprog().form_buf;
    // A swap_zip of 1 shows as Y and anything else as N.
    yes_no(buf.swap_zip, r.swap_zip == 1);
    // A stored flag that is not Y or N is shown as Y.
    r.ev_paging_default = yn_or(r.ev_paging_default, 'Y');
    std::vector<form_field> one = {
        key_field(3, 3, ":Use the paging facility? (Y or N)", 3, 1, &r.paging, yn, "ENTER Y or N",
                  "Y pages VELM out of memory when shelling to DOS,\nediting, or running a program from an archive."),
        key_field(4, 3, ":Use the paging facility when running an EXTERNAL VIEWER? (Y or N)", 4, 1,
                  &r.ev_paging_default, yn, "ENTER Y or N", "Y pages VELM out of memory while an external viewer runs."),
        key_field(7, 3, ":Do you want VELM to use EMS memory for paging? (Y or N)", 7, 1, &r.use_ems, yn,
                  "ENTER Y or N", "Y lets VELM page itself out to expanded (EMS) memory."),
        key_field(8, 3, ":Do you want VELM to use XMS memory for paging? (Y or N)", 8, 1, &r.use_xms, yn,
                  "ENTER Y or N", "Y lets VELM page itself out to extended (XMS) memory."),
        {14, 1, "DISK:\\DIRECTORY for paging-:", 14, 29, r.swap_dir, 40, 40, "%", nullptr, "ENTER PAGING FILE LOCATION",
         "Drive and directory of the paging file, I.E. C:\\TEMP\nThe directory must exist.", nullptr, false},
        key_field(20, 3, ":Use memory pager when executing compression programs? (Y or N)", 20, 1, buf.swap_zip, yn,
                  "ENTER Y or N", "Y pages VELM out of memory while the archivers run.\nThe DOS window is not shown then."),
    };
    auto explain_one = [] {
        lines_at(1, {{1, "VELM has the ability to page itself out of memory when shelling to DOS or"},
                     {2, "running another program."},
                     {5, "VELM can use XMS, EMS memory or DISK when it needs to page itself out of"},
                     {6, "memory to make room for another program."},
                     {10, "If there is not enough XMS or EMS memory for paging, or if XMS or EMS memory"},
                     {11, "does not exist, VELM can page itself to DISK.  Enter the DISK and DIRECTORY"},
                     {12, "where VELM can put its paging file. PLEASE NOTE: The paging file will be"},
                     {13, "deleted when the VELM program ends."},
                     {16, "Do you want to use the memory pager when running the compression programs? If"},
                     {17, "you elect to do so the DOS window will be temporarily disabled when executing"},
                     {18, "the compression programs. Selecting this option will allow you to run when"},
                     {19, "REAL memory is limited."}});
    };
    if (!form_screen("MEMORY OPTIONS 1 OF 2", one, explain_one)) return;
    // Y is stored as 1, anything else as 0.
    r.swap_zip = buf.swap_zip[0] == 'Y' ? 1 : 0;

    // An empty usage setting is offered as "EX".
    if (r.xms_ems[0] == 0) copy_field(r.xms_ems, "EX");
    // A directory count outside 100 to 500 is offered as 100.
    if (r.f9_dirs < 100 || r.f9_dirs > 500) r.f9_dirs = 100;
    number_text(buf.f9_dirs, r.f9_dirs);
    std::vector<form_field> two = {
        {11, 3, ":Enter EMS-XMS usage a described above.", 11, 1, r.xms_ems, 2, 2, "&", check_ems_xms,
         "ENTER EMS-XMS USAGE", "Where VELM keeps its screen buffers: EX, XE, E, X,\nor two blanks for neither.",
         nullptr, true},
        {13, 4, ":Number of Dirs to handle in Directory Tree display(100-500)", 13, 1, buf.f9_dirs, 3, 3, "&",
         check_tree, "Enter a number between 100-500", "Directories the directory tree display can hold.\n"
         "More directories take more memory.", nullptr, false},
    };
    auto explain_two = [] {
        lines_at(1, {{1, "VELM can use EMS or XMS memory to reduce its memory requirements.  VELM will"},
                     {2, "first try to use EMS and then XMS if EMS memory is not available.  You can"},
                     {3, "tell VELM to only use EMS, only use XMS, not to use either, or to try XMS"},
                     {4, "first then EMS."},
                     {6, "At the prompt enter \"EX\" to use EMS then XMS,"},
                     {7, "          OR  enter \"XE\" to use XMS then EMS,"},
                     {8, "          OR  enter \"E \" to use only EMS,"},
                     {9, "          OR  enter \"X \" to use only XMS,"},
                     {10, "          OR  enter two spaces to not use EMS or XMS."}});
    };
    if (!form_screen("MEMORY OPTIONS 2 OF 2", two, explain_two)) return;
    r.f9_dirs = static_cast<std::int16_t>(dec(buf.f9_dirs));
}

// ---- option 6: miscellaneous -------------------------------------------------

namespace {

// The two counts of "MISC OPTIONS 3 OF 6": Tab alternates the sides, F10 ends.
void two_count_screen() {
    config_record& r = cfgprog().rec;
    // Has no Esc: it always ends with F10 and whatever was stored on the way.
    clear_screen(cfg_normal);
    open_window(0, 0, 23, 79, cfg_normal, cfg_normal, style_frame, "MISC OPTIONS 3 OF 6",
                "TAB or ENTER next field] F10=Save F1=HELP");
    put_fmt(1, 1, cfg_normal, "%|78.78s", "ENTER VALUES AND");
    put_fmt(2, 1, cfg_normal, "%|78.78s", "USE TAB KEY TO ALTERNATE SIDES");
    put_fmt(3, 1, cfg_normal, "%|78.78s", "PRESS THE F10 KEY WHEN DONE");
    put_text(4, 1, cfg_normal, "Enter number of files per compressed      Enter number of files per directory");
    char side_text[2][6];
    number_text(side_text[0], r.f_per_arc);
    // side_text holds up to five digits and a terminator, enough for either side.
    number_text(side_text[1], r.file1_s);
    // The member count has five digits: start-up takes up to f_per_arc_max.
    const int max[2] = {f_per_arc_max, 2500}, col[2] = {33, 74}, width[2] = {5, 4};
    // Byte-wise: the packed record puts these int16 fields at odd offsets.
    char* field[2] = {reinterpret_cast<char*>(&r) + offsetof(config_record, f_per_arc),
                      reinterpret_cast<char*>(&r) + offsetof(config_record, file1_s)};
    // 0 is the members-per-archive side and 1 the files-per-directory side; each Tab or Enter
    // switches.
    int side = 0;
    help_window help;
    for (;;) {
        put_fmt(5, 1, cfg_normal, "file to handle.(MAX=%5.5d) NEW=>%-5.5s     to handle.  (MAX=%4.4d)    NEW=>%-4.4s ",
                f_per_arc_max, side_text[0], 2500, side_text[1]);
        char before[6];
        // Kept so that F1 can undo whatever was typed before it.
        std::memcpy(before, side_text[side], sizeof before);
        int key;
        do {
            key = edit_field(5, col[side], side_text[side], width[side], cfg_field, width[side]);
        } while (dec(side_text[side]) > max[side]);
        if (key == key_f1) {
            std::memcpy(side_text[side], before, sizeof before);
            // The window stays up: nothing of the screen is under it that
            // the loop would draw again.
            if (!cfgprog().no_help) {
                help.open(16,
                          "Using this screen you specify the number of\nfile per compressed file to handle and the\n"
                          "number of files per directory to handle.\nPlease note that as you increase the numbers\n"
                          "the more memory VELM will use.",
                          "PRESS ANY KEY TO CONTINUE");
                help.leave_up();
            }
            continue;
        }
        // Stored after every accepted edit, not only on F10, so both sides are in the record
        // whichever key ends the screen.
        std::int16_t value = static_cast<std::int16_t>(dec(side_text[side]));
        std::memcpy(field[side], &value, sizeof value);
        if (key == key_f10) {
            clear_screen(cfg_normal);
            return;
        }
        side = 1 - side;
    }
}

// The method lists: entry 0 is always the program's own default.
const char* const zip_old[] = {"[USE PROGRAM'S DEFAULTS]", "-ex [MAXIMAL COMPRESSION]", "-ei [IMPLODE ONLY]",
                               "-es [SHRINK ONLY]"};
// Offered when Info-ZIP is not chosen and zip_ver is above 192.
const char* const zip_new[] = {"[USE PROGRAM'S DEFAULTS]", "-ex [MAXIMAL COMPRESSION]", "-en [NORMAL COMPRESSION]",
                               "-ef [FAST COMPRESSION]", "-es [SUPER FAST COMPR]", "-e0 [ZERO COMPRESSION]"};
// Offered when info_zip is Y; the digit picks the entry, so (7) is "-7".
const char* const zip_info[] = {"[USE PROGRAM'S DEFAULTS]", "-0 [NO COMPRESSION]", "-1 [FAST COMPRESSION]",
                                "-2 [COMPRESSION2]", "-3 [COMPRESSION3]", "-4 [COMPRESSION4]", "-5 [COMPRESSION5]",
                                "-7 [COMPRESSION7]", "-8 [COMPRESSION8]", "-9 [BEST COMPRESSION]"};
const char* const arj_methods[] = {"[USE PROGRAM'S DEFAULTS]", "-m0      [STORE ONLY]", "-m1      [BEST COMPRESSION]",
                                   "-m2      [LESS COMP,FAST]", "-m3      [LESS COMP,FASTER]",
                                   "-m4      [LESS COMP,FASTEST]", "-m1 -jm  [BEST,MAX COMP MODE]",
                                   "-m2 -jm  [LESS COMP,COMP MODE]", "-m1 -jm1 [BEST,FASTER MAX COMP]",
                                   "-m2 -jm1 [LESS COMP, FASTER]"};
const char* const uc2_methods[] = {"[USE PROGRAM'S DEFAULTS]", "-tf [FAST]", "-tn [NORMAL]", "-tt [TIGHT]",
                                   "-tst [SUPER TIGHT]"};
const char* const rar_methods[] = {"[USE PROGRAM'S DEFAULTS]", "-m0 [STORE]", "-m1 [FASTEST]", "-m2 [FAST]",
                                   "-m3 [NORMAL]", "-m4 [GOOD]", "-m5 [BEST]", "-m5 -s [BEST/SOLID]"};

template <std::size_t N>
method_list list_of(const char* const (&a)[N]) { return {a, int(N)}; }

bool method_screen(const char* title, const char* line1, const char* prompt, char& stored, char (&copy)[2],
                   method_list list) {
    // A stored choice outside the list, such as '9' with the five UC2 methods or a 0 byte, becomes
    // '0', the program's default.
    if (stored - '0' < 0 || stored - '0' >= list.count) stored = '0';
    copy[0] = stored;
    copy[1] = 0;
    cfgprog().shown_methods = list;
    std::vector<form_field> fields = {
        {3, 3, prompt, 3, 2, copy, 1, 1, "#", check_method, "ENTER NUMBER FROM ABOVE LIST",
         "Enter the number in parens of the method VELM\nasks the archiver for when it adds files.\n"
         "0 leaves the choice to the program.", nullptr, false},
    };
    // check_method compares the digit against this bound.
    fields[0].bound = list.count;
    // The form calls back without context: what it draws is in the state.
    cfgprog().method_line = line1;
    // Draws the explanation, then one line per method with its number in parentheses, from row 4
    // downward.
    auto extra = [] {
        const cfgprog_state& s = cfgprog();
        put_text(1, 1, cfg_normal, s.method_line);
        put_text(2, 1, cfg_normal, "the table below.  (ENTER THE NUMBER THAT APPEARS IN THE PARENS:)");
        for (int n = 0; n < s.shown_methods.count; ++n)
            put_fmt(4 + n, 1, cfg_normal, "(%1.1d)  %s", n, s.shown_methods.entries[n]);
    };
    if (!form_screen(title, fields, extra)) return false;
    // Stored only on save; after Esc the record has the backup again.
    stored = copy[0];
    return true;
}

method_list zip_method_list(const config_record& r) {
    if (r.info_zip == 'Y') return list_of(zip_info);
    // PKZIP 1.92 or lower gets the older list; a higher version gets the newer one.
    return r.zip_ver <= 192 ? list_of(zip_old) : list_of(zip_new);
}

}  // namespace

void misc_screens() {
    config_record& r = cfgprog().rec;
    form_buffers& buf = cfgprog().form_buf;
    // A speech flag that is not Y or N is shown as N.
    r.sfi = yn_or(r.sfi, 'N');
    yes_no(buf.xwin, r.xwin == 1);
    yes_no(buf.cbios, r.cbios == 1);
    yes_no(buf.cmono, r.cmono == 1);
    // A lines value other than 25, 43, 50 or 99 is shown as 25.
    bool known = r.screen_set == 25 || r.screen_set == 43 || r.screen_set == 50 || r.screen_set == 99;
    number_text(buf.lines, known ? r.screen_set : 25);
    // A usable drive letter is cut to that one character; anything else is shown as a blank.
    if (drive_usable(r.work_dsk[0])) r.work_dsk[1] = 0;
    else copy_field(r.work_dsk, " ");

    const char* e_yn = "ENTER Y or N";
    std::vector<form_field> one = {
        {1, 1, "Default extract location:", 1, 26, r.default_ex_dir, 53, 79, nullptr, nullptr,
         "ENTER DEFAULT EXTRACT LOCATION", "Directory members are extracted to.\nBlank: the directory VELM started in.\n"
         "*: whatever directory is current at the time.", nullptr, true},
        {4, 3, ":Work disk drive letter to use when viewing/running files.", 4, 2, r.work_dsk, 1, 1, "$", nullptr,
         "ENTER A-Z or blank", "Drive on which VELM makes its work directory\nfor viewing and running members.\n"
         "Blank uses the current drive.", nullptr, true},
        {8, 1, "command line:", 8, 13, r.initial_spec, 66, 79, nullptr, nullptr, " ",
         "What VELM opens when started without a file,\nI.E. *.ZIP or C:\\ARC\\*.*\n$.$ lists all archives.", nullptr, false},
        {11, 1, "specification:", 11, 15, r.wild_ext, 64, 79, nullptr, nullptr, " ",
         "Extensions the $.$ specification matches,\neach with its period, I.E. .ZIP.ARJ.LZH", nullptr, false},
        {14, 3, ":Enter number of lines to display (25, 43(EGA OR VGA), 50(VGA ONLY)", 14, 1, buf.lines, 2, 2, "&",
         check_lines, "ENTER 24, 43, or 50", "Text rows VELM uses: 25, 43 (EGA or VGA)\nor 50 (VGA only).", nullptr, false},
        key_field(15, 3, ":Exploding windows? (Y or N)", 15, 2, buf.xwin, yn, e_yn,
                  "Y makes pop-up windows grow from their corner."),
        key_field(16, 3, ":Use BIOS to update the screen? (Y or N)", 16, 2, buf.cbios, yn, e_yn,
                  "Y writes the screen through the video BIOS,\nfor screen readers and odd adapters."),
        key_field(17, 3, ":Ask before over-writing existing files? (Y or N)", 17, 2, &r.ask_overwrite, yn, e_yn,
                  "Y asks before a copy replaces an existing file."),
        key_field(18, 3, ":Allow shell to DOS function? (Y or N)", 18, 2, &r.dos_exit, yn, e_yn,
                  "Y allows the temporary exit to DOS."),
        key_field(19, 3, ":Intercept CTRL-C and CTRL-BREAK? (Y or N)", 19, 2, &r.get_break, yn, e_yn,
                  "Y lets VELM ask before Ctrl-C or Ctrl-Break ends it."),
        key_field(20, 3, ":Save and restore the DOS screen? (Y or N)", 20, 2, &r.save_dos_screen, yn, e_yn,
                  "Y puts the DOS screen back when VELM ends."),
        key_field(21, 3, ":Are you using a monochrome monitor? (Y or N)", 21, 2, buf.cmono, yn, e_yn,
                  "Y shows VELM in black and white."),
        key_field(22, 3, ":Use SPEECH FRENDLY INTERFACE? (Y or N)", 22, 2, &r.sfi, yn, e_yn,
                  "Y makes VELM easier to follow with a screen reader."),
    };
    auto explain_one = [] {
        put_text(2, 1, cfg_normal, "(To default to startup location leave blank. To allow extract location to");
        put_text(3, 1, cfg_normal, "float enter a single asterisk.)");
        put_text(5, 4, cfg_normal, "(Enter a blank to use default drive.)");
        put_text(7, 1, cfg_normal, "Enter a wild card specification to use at startup if none is specified on the");
        put_text(9, 1, cfg_normal, "(The default is $.$ meaning all archive files. I.E. *.ZIP,*.ARC, etc)");
        put_text(10, 1, cfg_normal, "Enter the file extension to match on when using the $.$ wildcard file");
        put_text(12, 1, cfg_normal, "(The list must include separating periods. I.E. .ZIP.ARC.LZH.ZOO.PAK.EXE)");
    };
    if (!form_screen("MISC OPTIONS 1 OF 6", one, explain_one)) return;
    r.xwin = buf.xwin[0] == 'Y' ? 1 : 0;
    r.cbios = buf.cbios[0] == 'Y' ? 1 : 0;
    r.cmono = buf.cmono[0] == 'Y' ? 1 : 0;
    // Parsed from the two-character field, which check_lines limits to 25, 43 or 50 whenever it
    // runs.
    r.screen_set = static_cast<std::int16_t>(dec(buf.lines));
    // A blank or unusable letter is stored as an empty drive.
    if (!drive_usable(r.work_dsk[0])) copy_field(r.work_dsk, "");

    number_text(buf.mouse_sen, r.mouse_sen);
    number_text(buf.npaths, r.npaths);
    number_text(buf.desc_len, r.desc_len);
    // Inverted: a warn_auth of 0 shows as Y, and 1102 stores Y back as 0.
    yes_no(buf.warn_auth, r.warn_auth == 0);
    yes_no(buf.virus_pause, r.virus_pause == 1);
    if (drive_usable(r.awork_dsk[0])) r.awork_dsk[1] = 0;
    else copy_field(r.awork_dsk, " ");
    // Anything but '1' or '2' is offered as '2'.
    if (r.dos4_show != '1' && r.dos4_show != '2') r.dos4_show = '2';
    r.retain_date = yn_or(r.retain_date, 'Y');
    const char* only_yn = "ONLY Y OR N IS VALID";
    std::vector<form_field> two = {
        key_field(1, 4, ":Use built in mouse support? (Y or N)", 1, 3, &r.use_mouse, yn, e_yn, "Y lets VELM use the mouse."),
        key_field(2, 4, ":Use fast mouse reset? (Y or N)", 2, 3, &r.fast_mouse, yn, e_yn,
                  "Y resets the mouse driver with its fast software reset.\nTry N when the mouse misbehaves."),
        {3, 4, ":Enter mouse sensitivity number in range 0-200.", 3, 1, buf.mouse_sen, 3, 3, "&", check_mouse,
         "ENTER A NUMBER BETWEEN 0 AND 200", "How far the mouse moves before the bar moves.\n"
         "The larger the value the less sensitive the mouse.", nullptr, false},
        {5, 4, ":Enter work drive letter for compression programs to use. (A-Z or blank)", 5, 3, r.awork_dsk, 1, 1, "$",
         nullptr, "ENTER DRIVE LETTER A THROUGH Z or blank",
         "Drive the archivers keep their temporary files on (PKTMP).\nBlank leaves it to the archivers.", nullptr, true},
        key_field(10, 4, ":Do you want a warning message displayed? (Y or N)", 10, 3, buf.warn_auth, yn, e_yn,
                  "Y warns when a ZIP file carries an authenticity mark."),
        key_field(11, 4, ":Pause when performing a Virus Scan so you can view the results? (Y or N)", 11, 3,
                  buf.virus_pause, yn, e_yn, "Y waits for a key after each step of a virus scan."),
        key_field(14, 2, ":Enter option from below on how to display the 4DOS description.", 14, 1, &r.dos4_show, "12",
                  "ONLY 1 OR 2 IS VALID", "1 shows 4DOS descriptions in their own window only;\n"
                  "2 also shows them next to the file names.", "ONLY 1 OR 2 IS VALID"),
        {17, 4, ":Enter max number of chars in a 4dos decsription. (20-500).", 17, 1, buf.desc_len, 3, 3, "&",
         check_desc, "ENTER A NUMBER BETWEEN 20 AND 500", "Longest 4DOS description VELM keeps, in characters.",
         nullptr, false},
        key_field(18, 2, ":Release TIME SLICE when waiting for keyboard entry? (Y or N)", 18, 1, &r.time_slice, yn,
                  only_yn, "Y gives time back to Windows, OS/2 or DESQview\nwhile VELM waits for a key.", only_yn),
        key_field(19, 2, ":Retain orginial file TIME/DATE when converting files? (Y or N)", 19, 1, &r.retain_date, yn,
                  only_yn, "Y gives a converted archive the date and time\nof the archive it was made from.", only_yn),
        {20, 4, ":Enter number of paths per compressed file to handle 10-200.", 20, 1, buf.npaths, 3, 3, "&",
         check_paths, "ENTER A NUMBER BETWEEN 10 AND 200", "Different directories one archive may hold.\n"
         "More paths take more memory.", nullptr, false},
        key_field(21, 2, ":Enter default LPT port for printing. (1,2, or 3)", 21, 1, &r.init_lpt, "123",
                  "ONLY 1,2,OR 3 IS VALID", "Printer port VELM prints to: 1, 2 or 3.", "ONLY 1,2 OR 3 IS VALID"),
        key_field(22, 2, ":Show Main DOS Directory window Enlarged? (Y or N)", 22, 1, &r.zoom, yn, only_yn,
                  "Y starts the directory window enlarged.", "ONLY Y or N"),
    };
    auto explain_two = [] {
        put_text(4, 5, cfg_normal, "(The larger the value the less sensitive the mouse will be.)");
        put_text(6, 5, cfg_normal, "(Enter a blank to use the current default disk drive.)");
        put_text(8, 1, cfg_normal, "Velm can optionally display a warning message when viewing the contents of a");
        put_text(9, 1, cfg_normal, "ZIP file that has the authenticity mode activated.");
        put_text(12, 5, cfg_normal, "(This option is deactivated when performing a batch virus scan)");
        put_text(15, 1, cfg_normal, " 1) In the 4DOS desc. window ONLY");
        put_text(16, 1, cfg_normal, " 2) In the 4DOS desc. window AND next to the filename.");
    };
    if (!form_screen("MISC OPTIONS 2 OF 6", two, explain_two)) return;
    r.mouse_sen = static_cast<std::int16_t>(dec(buf.mouse_sen));
    // Stored in one byte; the 10 to 200 check keeps the value within it.
    r.npaths = static_cast<std::uint8_t>(dec(buf.npaths));
    r.desc_len = static_cast<std::int16_t>(dec(buf.desc_len));
    // A usable letter is stored as drive form, so 'c' becomes "C:"; anything else becomes empty.
    if (drive_usable(r.awork_dsk[0])) {
        r.awork_dsk[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(r.awork_dsk[0])));
        copy_field(r.awork_dsk, std::string(1, r.awork_dsk[0]) + ":");
    } else {
        copy_field(r.awork_dsk, "");
    }
    r.warn_auth = buf.warn_auth[0] == 'Y' ? 0 : 1;
    r.virus_pause = buf.virus_pause[0] == 'Y' ? 1 : 0;

    // Runs between screens 2 and 4 and cannot be left with Esc.
    two_count_screen();

    // Each method screen that ends with Esc stops the remaining screens; the ZIP list depends on
    // the Info-ZIP and version answers given on option 5.
    if (!method_screen("MISC OPTIONS 4 OF 6", "Enter the default compression method to use for ZIP files from",
                       ":Enter Default ZIP compression method number.", r.def_fact_zip, buf.fact_zip,
                       zip_method_list(r)))
        return;
    if (!method_screen("MISC OPTIONS 5 OF 6", "Enter the default compression method to use for ARJ files from",
                       ":Enter Default ARJ compression method number.", r.def_fact_arj, buf.fact_arj,
                       list_of(arj_methods)))
        return;
    if (!method_screen("MISC OPTIONS 5A OF 6", "Enter the default compression method to use for UC2 files from",
                       ":Enter Default UC2 compression method number.", r.def_fact_uc2, buf.fact_uc2,
                       list_of(uc2_methods)))
        return;
    if (!method_screen("MISC OPTIONS 5B OF 6", "Enter the default compression method to use for RAR files from",
                       ":Enter Default RAR compression method number.", r.def_fact_rar, buf.fact_rar,
                       list_of(rar_methods)))
        return;

    const char* ad = "AaDd";
    const char* ad_hint = "ENTER A, or D";
    const char* ad_error = "Must enter A, or D";
    const char* ad_help = "A sorts in ascending order, D in descending order.";
    char* sort_yn = r.sort_yn;
    std::vector<form_field> six = {
        key_field(2, 3, ":Sort DOS file list by (U=unsorted, N=Name, E=Ext, D=Date S=Size)", 2, 2, sort_yn,
                  "NnEeDdSsUu", "ENTER U, N, E, S, or D", "How the directory window sorts its files:\n"
                  "U unsorted, N name, E extension, D date, S size.", "Must enter U,N,E,D,or S"),
        key_field(3, 3, ":Sort DOS file in Ascending or Descending order? (A or D)", 3, 2, &r.sort_dos_ad, ad, ad_hint,
                  ad_help, ad_error),
        key_field(5, 3, ":Sort compressed file list by (U=unsorted,N=Name,E=Ext,D=Date,S=Size,P=path)", 5, 2,
                  &r.sort_arc, "UuNnEeDdSspP", "ENTER U, N, E, S, D or P", "How the archive window sorts members:\n"
                  "U unsorted, N name, E extension, D date, S size, P path.", "Must enter U,N,E,D,S or P"),
        key_field(6, 3, ":Sort compressed file list in Ascending or Descending order? (A or D)", 6, 2,
                  &r.sort_comp_ad, ad, ad_hint, ad_help, ad_error),
        key_field(8, 3, ":(A or D) Default sort order for NAME sort.", 8, 2, &r.def_sort_n, ad, ad_hint,
                  "Order the name sort starts with.", ad_error),
        key_field(9, 3, ":(A or D) Default sort order for EXT  sort.", 9, 2, &r.def_sort_e, ad, ad_hint,
                  "Order the extension sort starts with.", ad_error),
        key_field(10, 3, ":(A or D) Default sort order for DATE sort.", 10, 2, &r.def_sort_d, ad, ad_hint,
                  "Order the date sort starts with.", ad_error),
        key_field(11, 3, ":(A or D) Default sort order for SIZE sort.", 11, 2, &r.def_sort_s, ad, ad_hint,
                  "Order the size sort starts with.", ad_error),
        key_field(12, 3, ":(A or D) Default sort order for PATH sort.", 12, 2, &r.def_sort_p, ad, ad_hint,
                  "Order the path sort starts with.", ad_error),
        key_field(14, 3, ":Allow ESC key in DOS directory display to EXIT VELM immediately(Y or N)", 14, 2,
                  &r.esc_exit, yn, "ENTER Y, or N", "Y: Esc in the directory window ends VELM at once.\n"
                  "N: Esc goes up one directory level.", "Must enter Y, or N"),
        key_field(15, 3, ":Ask before saving edited file back into compressed file? (Y or N)", 15, 2,
                  &r.edit_save_ask, yn, "ENTER Y, or N", "Y asks before an edited member is put back\ninto its archive.",
                  "Must enter Y, or N"),
    };
    auto explain_six = [] { put_text(1, 1, cfg_normal, "INITIAL SORT OPTIONS:"); };
    // The result is not needed: this is the last screen, and Esc has already put the record back.
    form_screen("MISC OPTIONS 6 OF 6", six, explain_six);
}

}  // namespace velm
