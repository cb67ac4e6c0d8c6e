// The fifteen rows of the archiver table, the start-up adjustments, the
// method and span lists and the run-time switches.
#include <cstring>

#include "archiver/archiver.h"
#include "catalogue/catalogue.h"
#include "config/config.h"

namespace velm {

namespace {

// The one archiver state; code reaches it through st(), which puts the start-up state in place on
// first use.
archiver_state g_archiver;
bool g_ready = false;  // the start-up state is put in place on first use

// Declared ahead so that st() can be defined after span_option_items.
archiver_state& st();

// Rows are built from the configuration record and the state's buffers,
// because so many of their fields refer to them.
void build_rows(archiver_state& s) {
    // Rows take program paths and the work directory from the configuration record, so they must
    // be rebuilt after it changes; init_archiver_table does that first.
    auto& c = config();
    // The method fields point into the state's buffers rather than copying them, so a method
    // chosen later with select_method reaches the rows and the current record without a rebuild.
    const char* zip_method = s.method_buffer[method_zip].c_str();
    const char* arj_method = s.method_buffer[method_arj].c_str();
    const char* uc2_method = s.method_buffer[method_uc2].c_str();
    const char* rar_method = s.method_buffer[method_rar].c_str();
    archiver_record* t = s.table;

    // Fields follow archiver_record's declaration order, so the last five values here are
    // list_extract, list_delete, list_add, optimize and type_letter. Its letter 'Z' is shared with
    // row_zip_info, but select_archiver stops before row_zip_info, so the Info-ZIP row is only
    // used when init_archiver_table copies it over this one.
    t[row_zip] = {c.zip2exe_p, nullptr, "-d", "-P", "-Pr", nullptr, "-c", "-vc", "-a", "-m ",
                  "-f", "-u", "-d", "-z", "-p   ", "-e", "-o", "-n", "-s", "-t", "-b",
                  c.awork_dsk, "9 3 CX EF AB 1 2 $ I P WZ", c.arc_n, c.xarc_n, zip_method,
                  nullptr, 1, 1, 1, nullptr, 'Z'};
    // Info-ZIP's zip cannot comment a member already stored: its -l would
    // convert line ends and re-add a disk file of the member's name over it,
    // so the Info-ZIP switch has no member comment command.
    t[row_zip_info] = {nullptr, nullptr, " ", " ", "-r ", "-j", nullptr, "-v", " ", "-m ", "-f",
                       "-u", "-d", "-z", nullptr, "-C", "-o -C", "-u -C", nullptr, "-t", "-b ",
                       c.awork_dsk, "C 1 3 AB I WZ P", c.arc_n, c.xarc_n, zip_method, nullptr,
                       0, 0, 1, nullptr, 'Z'};
    // ARC has no directory options (extract_dirs, add_dirs and add_recurse are null), so
    // choose_path_mode turns any directory mode back to path_no_dirs for it.
    t[row_arc] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-c", "-vc", "-a", "-m",
                  "-f", "-u", "-d", "-x", "-p", "-x", "-r", "-n", "g", "-t", "-b", c.awork_dsk,
                  "3 CEF I P Z", c.doarc_p, c.unarc_p, nullptr, nullptr, 1, 0, 1, nullptr, 'A'};
    t[row_lzh] = {c.lharc_p, "s /x", "/x", "/x", "/x /r", nullptr, nullptr, nullptr, "a", "m",
                  "f", "u", "d", nullptr, "p", "x /c", "x /c /m", "x /m", nullptr, "t", "/w",
                  c.awork_dsk, "CEF AB 3 X I P WZ", c.lharc_p, c.lharc_p, nullptr, nullptr,
                  0, 0, 0, nullptr, 'L'};
    // Differs from row_lzh by extracting with "e" instead of "x", having no extract_dirs, and
    // setting all three list flags; init_archiver_table copies it over row_lzh when lzh_version is
    // 205 or more.
    t[row_lzh_alt] = {c.lharc_p, "s /x", nullptr, "/x", "/x /r", nullptr, nullptr, nullptr, "a",
                      "m", "f", "u", "d", nullptr, "p", "e /c", "e /c /m", "e /m", nullptr, "t",
                      "/w", c.awork_dsk, "CEF AB 3 X I P WZ", c.lharc_p, c.lharc_p, nullptr,
                      nullptr, 1, 1, 1, nullptr, 'L'};
    t[row_zoo] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "c", "V", "-a", "-m",
                  "-f", "-u", "-d", "cA", "-p", "xS", "xOS", "xO", nullptr, "xNd", nullptr,
                  nullptr, "CEF 3 I P Z", c.zoo_p, c.zoo_p, nullptr, nullptr, 0, 0, 0,
                  nullptr, 'O'};
    // Used in place of row_zoo when zoo_ver is above 200; only the add, move, freshen and update
    // commands differ.
    t[row_zoo_alt] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "c", "V", "ahP:",
                      "ahMP:", "ahuP:", "ahunP:", "-d", "cA", "-p", "xS", "xOS", "xO", nullptr,
                      "xNd", nullptr, nullptr, "CEF 3 I P Z", c.zoo_p, c.zoo_p, nullptr,
                      nullptr, 0, 0, 0, nullptr, 'O'};
    t[row_pak] = {c.pak_p, "c /exe", nullptr, nullptr, "/I ", nullptr, "R", "V /R", "A",
                  "M /WO", "F", "U", "D", "H", "P", "E", "E /WA", "E /WO", "/G=", "T", "/T=",
                  c.awork_dsk, "C AB EF 1 2 3 X I P Z", c.pak_p, c.pak_p, nullptr, nullptr,
                  1, 1, 1, nullptr, 'K'};
    t[row_arj] = {c.arj_p, "f -je", "x -jyco", "-e-", "-e- -r", nullptr, "c", "v", "a -e",
                  "m -e", "f -e", "u -e", "d", "c", "p", "e", "e -y", "e -u", "-g", "t", "-w",
                  c.awork_dsk, "C EF 1 2 3 AX I P WZ $", c.arj_p, c.arj_p, arj_method, nullptr,
                  1, 1, 1, nullptr, 'R'};
    t[row_sqz] = {c.sqz_p, "S", "x", "/p0", "/p0 /s", "/p3", nullptr, "v", "a", "a", nullptr,
                  "u", "d", nullptr, nullptr, "e /o2", "e /o1", nullptr, nullptr, "t", nullptr,
                  nullptr, "C 1 2 3 A X I P Z", c.sqz_p, c.sqz_p, nullptr, nullptr, 1, 1, 1,
                  nullptr, 'S'};
    // Used in place of row_sqz when sqz_ver is above 1082; it moves with "am" instead of "a" and
    // gains the "/w" work option.
    t[row_sqz_alt] = {c.sqz_p, "S", "x", "/p0", "/p0 /s", "/p3", nullptr, "v", "a", "am",
                      nullptr, "u", "d", nullptr, nullptr, "e /o2", "e /o1", nullptr, nullptr,
                      "t", "/w", c.awork_dsk, "C 1 2 3 A X I P Z", c.sqz_p, c.sqz_p, nullptr,
                      nullptr, 1, 1, 1, nullptr, 'S'};
    // The only row with an optimize text; move, freshen, update and extract_newer are null here
    // and filled in by init_archiver_table when uc_var is above 199.
    t[row_uc2] = {nullptr, nullptr, nullptr, "Y", "-S", nullptr, nullptr, nullptr, "a", nullptr,
                  nullptr, nullptr, "d", "R", nullptr, "e", "e -F", nullptr, nullptr, "t",
                  nullptr, nullptr, "C AB 1 2 P # I WZ", c.uc_pgm, c.uc_pgm, uc2_method,
                  nullptr, 1, 1, 1, "O", 'U'};
    // Compresses with hap_pgm and extracts with pah_pgm, two different configured programs.
    t[row_hap] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "a ",
                  nullptr, nullptr, nullptr, "d", nullptr, nullptr, "e", "e", nullptr, nullptr,
                  "l", nullptr, nullptr, "P C I Z", c.hap_pgm, c.pah_pgm, nullptr, nullptr,
                  0, 0, 0, nullptr, 'H'};
    // Every program and function field is null; the programs are set only when init_archiver_table
    // finds expand.exe on the PATH.
    t[row_windows] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "C 1 2 3 A X I P Z",
                      nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, 'W'};
    t[row_rar] = {c.rar_pgm, "s -std", "x -y", " ", "-r", "-ep", "cf", "v", "a", "m", "f", "u",
                  "d", "c", nullptr, "e", "x -o+", "x -u", "-p", "t", "-w", c.awork_dsk,
                  "C EF 1 2 3 AX I P WZ $", c.rar_pgm, c.rar_pgm, rar_method, nullptr, 1, 1, 1,
                  nullptr, 'Q'};
}

// The first item of each list has no text before "[", so method_item_option gives it an empty
// option: the program's own default.
const char* const zip_items_old[] = {"[USE PROGRAM'S DEFAULTS]", "-ex [MAXIMAL COMPRESSION]",
                                     "-ei [IMPLODE ONLY]", "-es [SHRINK ONLY]"};
const char* const zip_items_193[] = {"[USE PROGRAM'S DEFAULTS]", "-ex [MAXIMAL COMPRESSION]",
                                     "-en [NORMAL COMPRESSION]", "-ef [FAST COMPRESSION]",
                                     "-es [SUPER FAST COMPR]", "-e0 [ZERO COMPRESSION]"};
const char* const zip_items_info[] = {"[USE PROGRAM'S DEFAULTS]", "-0 [NO COMPRESSION]",
                                      "-1 [FAST COMPRESSION]", "-2 [COMPRESSION2]",
                                      "-3 [COMPRESSION3]", "-4 [COMPRESSION4]",
                                      "-5 [COMPRESSION5]", "-7 [COMPRESSION7]",
                                      "-8 [COMPRESSION8]", "-9 [BEST COMPRESSION]"};
const char* const arj_items[] = {"[USE PROGRAM'S DEFAULTS]", "-m0      [STORE ONLY]",
                                 "-m1      [BEST COMPRESSION]", "-m2      [LESS COMP,FAST]",
                                 "-m3      [LESS COMP,FASTER]", "-m4      [LESS COMP,FASTEST]",
                                 "-m1 -jm  [BEST,MAX COMP MODE]", "-m2 -jm  [LESS COMP,COMP MODE]",
                                 "-m1 -jm1 [BEST,FASTER MAX COMP]", "-m2 -jm1 [LESS COMP, FASTER]"};
const char* const uc2_items[] = {"[USE PROGRAM'S DEFAULTS]", "-tf [FAST]", "-tn [NORMAL]",
                                 "-tt [TIGHT]", "-tst [SUPER TIGHT]"};
const char* const rar_items[] = {"[USE PROGRAM'S DEFAULTS]", "-m0 [STORE]", "-m1 [FASTEST]",
                                 "-m2 [FAST]", "-m3 [NORMAL]", "-m4 [GOOD]", "-m5 [BEST]",
                                 "-m5 -s [BEST/SOLID]"};

// The count comes from the array's size, so a list and its count cannot disagree.
template <std::size_t N>
constexpr method_list list_of(const char* const (&items)[N]) {
    return {items, static_cast<int>(N)};
}

// Indexed by method_format, so its order must follow that enum.
const char* const method_headings[method_format_count] = {
    "Tag the ZIP compression factor to use.", "Tag the ARJ compression factor to use.",
    "Tag the UC2 compression factor to use.", "Tag the RAR compression factor to use."};

// The two lines of the box shown when a directory path mode is chosen for a record that has no
// directory options.
const char* const no_function_1 = "Function not supported";
const char* const no_function_2 = "by this compression PGM";

}  // namespace

const char* const span_option_items[6] = {
    "-&   Span if needed",      "-&f  Span/fmt if needed", "-&fl Span/fmt low if needed",
    "-&u  Span/always fmt",     "-&ul Span/always fmt low", "-&w  Span/Wipe dsk"};

namespace {
// Every access goes through here, so the table exists even if nothing called reset_archiver_state.
archiver_state& st() {
    if (!g_ready) reset_archiver_state();
    return g_archiver;
}
}  // namespace

archiver_state& archiver() { return st(); }

// Value-initialising the set makes every slot null; only the password slot is pointed back at the
// buffer. The buffer's text itself is cleared only by reset_archiver_state.
void reset_option_set() {
    auto& s = st();
    s.options = option_set{};
    s.options.password = s.password;
}

void reset_archiver_state() {
    // Set first: reset_option_set below calls st(), which would otherwise start another reset.
    g_ready = true;
    auto& s = g_archiver;
    for (auto& b : s.method_buffer) b.clear();
    build_rows(s);
    // Until init_archiver_table runs, the current record is the plain ZIP row with the old ZIP
    // method list.
    s.current = s.table[row_zip];
    std::memset(s.password, 0, sizeof s.password);
    reset_option_set();
    s.zip_methods = list_of(zip_items_old);
    s.path_mode = path_no_dirs;
    s.overwrite = false;
    s.authenticity = false;
    s.restore_label = false;
    s.volume_label_request.clear();
    s.info_zip = false;
    s.expander.clear();
    s.uc2_version_pending = false;
    s.uc2_member_version = 0;
    s.command_too_long = false;
    s.command_unsafe = false;
    s.target_failed = false;
    s.programs_resolved = false;
    s.extract_resolved.clear();
    s.compress_resolved.clear();
    s.command.clear();
    s.services = archiver_services{};  // the program connects its own
}

// The ZIP list is the one init_archiver_table chose; an unknown format gives an empty list, which
// select_method treats as a cancel.
method_list method_items(method_format f) {
    switch (f) {
    case method_zip: return st().zip_methods;
    case method_arj: return list_of(arj_items);
    case method_uc2: return list_of(uc2_items);
    case method_rar: return list_of(rar_items);
    default: return {nullptr, 0};
    }
}

// "-ex [MAXIMAL COMPRESSION]" gives "-ex"; "-m1 -jm  [BEST,MAX COMP MODE]" gives "-m1 -jm"; "[USE
// PROGRAM'S DEFAULTS]" gives an empty option. Text without "[" is kept whole, less trailing
// blanks.
fixed_str<80> method_item_option(const char* item) {
    std::string_view v(item);
    auto bracket = v.find('[');
    if (bracket != std::string_view::npos) v = v.substr(0, bracket);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return fixed_str<80>(v);
}

// "-&fl Span/fmt low if needed" gives "-&fl"; "-&   Span if needed" gives "-&".
fixed_str<16> span_item_option(const char* item) {
    std::string_view v(item);
    auto blank = v.find(' ');
    if (blank != std::string_view::npos) v = v.substr(0, blank);
    return fixed_str<16>(v);
}

void init_archiver_table() {
    auto& s = st();
    auto& c = config();
    archiver_record* t = s.table;
    // Rebuilding first makes a second call start from the rows as defined, not from rows an
    // earlier call replaced.
    build_rows(s);  // the adjustments start from the table as defined

    // 1. The Windows expander is whatever expand.exe the PATH holds.
    std::string found = s.services.find_on_path ? s.services.find_on_path("expand.exe") : "";
    // The path is kept in s.expander so that the row's pointers stay valid as long as the state.
    // Without a find_on_path service, or when nothing is found, the Windows row keeps no programs.
    if (!found.empty()) {
        s.expander.assign(found);
        t[row_windows].compress_program = s.expander.c_str();
        t[row_windows].extract_program = s.expander.c_str();
    }
    // 2.
    if (c.lzh_version >= 205) t[row_lzh] = t[row_lzh_alt];
    // Step 2 replaces whole rows, so the alternates' list flags and commands come with them.
    if (c.zoo_ver > 200) t[row_zoo] = t[row_zoo_alt];
    // 3.
    if (c.unzip_ver < 90) c.unzip_ver = c.zip_ver;
    // 4.
    if (c.zip_ver < 110) t[row_zip].extract = "-x";
    // 5.
    if (c.zip_ver >= 193) s.zip_methods = list_of(zip_items_193);
    // 6.
    if (c.info_zip != 'N' && c.info_zip != 'Y') c.info_zip = 'N';
    // Runs after step 4, so copying the Info-ZIP row undoes the "-x" extract that an old zip_ver
    // set; step 7 then checks info_zip so that only the non-Info-ZIP record gets "-m-".
    if (c.info_zip == 'Y') {
        s.zip_methods = list_of(zip_items_info);
        t[row_zip] = t[row_zip_info];
        s.info_zip = true;
    }
    // 7.
    if (c.zip_ver > 203 && !s.info_zip) t[row_zip].move = "-m-";
    // 8.
    if (c.sqz_ver > 1082) t[row_sqz] = t[row_sqz_alt];
    // 9.
    if (c.hap_var >= 314) {
        t[row_hap].move = "m ";
        // The 386 forms need both a cpu_386 service and a true answer; otherwise HAP moves with "m
        // ", and add stays "a ".
        if (s.services.cpu_386 && s.services.cpu_386()) {
            t[row_hap].add = "a3";
            t[row_hap].move = "m3";
        }
    }
    // 10.
    if (c.uc_var > 199) {
        // A UC2 above version 199 gains move, freshen, update and extract-newer commands that the
        // base row lacks.
        t[row_uc2].move = "am ";
        t[row_uc2].freshen = "$FRE ";
        t[row_uc2].update = "a !NEWER ";
        t[row_uc2].extract_newer = "e !NEWER ";
    }
    // 11. The configured default methods; a bad index falls back to the first item.
    struct {
        // Each configured default is one digit character naming an item index of that format's
        // list.
        method_format f;
        char* field;
    } defaults[] = {{method_zip, &c.def_fact_zip},
                    {method_uc2, &c.def_fact_uc2},
                    {method_arj, &c.def_fact_arj},
                    {method_rar, &c.def_fact_rar}};
    // Runs after steps 5 and 6, so the ZIP index is checked against the list finally chosen. For
    // example, def_fact_arj '3' selects "-m3      [LESS COMP,FASTER]" and the buffer gets "-m3";
    // def_fact_uc2 '7' is past the five UC2 items, so '0' is written back and the buffer is empty.
    for (auto& d : defaults) {
        method_list list = method_items(d.f);
        int index = *d.field - '0';
        if (index < 0 || index >= list.count) {
            *d.field = '0';
            index = 0;
        }
        s.method_buffer[d.f] = method_item_option(list.items[index]);
    }
    // The current record is reset to the adjusted ZIP row, so a record copied before the rows were
    // rebuilt does not remain.
    s.current = t[row_zip];
}

// Searches only the eleven base rows, whose letters are all different, so the alternates are never
// matched directly. The row is copied, so changes to current never touch the table. A lower-case
// letter matches nothing and returns 1.
int select_archiver(char type_letter) {
    auto& s = st();
    for (int r = 0; r < row_zip_info; ++r) {
        if (s.table[r].type_letter == type_letter) {
            s.current = s.table[r];
            return 0;
        }
    }
    return 1;
}

bool select_archiver_for_catalogue(char type_letter) {
    if (select_archiver(type_letter) != 0) return false;
    // "Configured" means a non-empty compress program: the Windows row without expand.exe, or a
    // row whose configured path is empty, gives false.
    const char* p = st().current.compress_program;
    return p != nullptr && p[0] != '\0';
}

// Items are pre-tagged where their option equals the format's buffer, so the current choice shows.
// A missing pick_list service or an empty list returns -1 without asking. The first tagged item
// found wins.
int select_method(method_format f) {
    auto& s = st();
    auto& c = config();
    method_list list = method_items(f);
    if (list.count == 0 || !s.services.pick_list) return -1;
    // Room for sixteen items; the longest list has ten.
    archiver_pick_item items[16];
    for (int i = 0; i < list.count; ++i) {
        items[i].text = list.items[i];
        items[i].tagged = method_item_option(list.items[i]) == s.method_buffer[f].view();
    }
    int r = s.services.pick_list(c.menattr, c.menattr2, items, list.count, method_headings[f],
                                 "Ony one item may be tagged", 5, 2);
    if (r < 0) return -1;
    for (int i = 0; i < list.count; ++i) {
        if (items[i].tagged) {
            s.method_buffer[f] = method_item_option(list.items[i]);
            return 0;
        }
    }
    // Enter with nothing tagged chooses nothing.
    return -1;
}

// The pick list's index is taken as the mode directly, since 0, 1 and 2 are the path_ values. Only
// add_dirs of the current record is checked, so the answer depends on the last select_archiver.
void choose_path_mode() {
    auto& s = st();
    auto& c = config();
    static const char* const texts[3] = {"Don't Use Dir Info", "Use Dir Information",
                                         "Use Dir info and Recurse"};
    archiver_pick_item items[3];
    for (int i = 0; i < 3; ++i) items[i].text = texts[i];
    if (!s.services.pick_list) return;
    int r = s.services.pick_list(c.menattr, c.menattr2, items, 3,
                                 "Highlight option to be used when adding and extracting",
                                 "to/from compressed files", 5, 0);
    if (r < 0) return;
    if (r != path_no_dirs && s.current.add_dirs == nullptr) {
        if (s.services.error_box) s.services.error_box(no_function_1, no_function_2);
        s.path_mode = path_no_dirs;
        return;
    }
    s.path_mode = r;
}

void toggle_overwrite() { st().overwrite = !st().overwrite; }

// Below zip_ver 110 the call does nothing, and a switch already on stays on.
void toggle_authenticity() {
    if (config().zip_ver >= 110) st().authenticity = !st().authenticity;
}

void toggle_restore_label() { st().restore_label = !st().restore_label; }

// Drive 'A' gives "-$A".
void request_volume_label(char drive) {
    char text[4] = {'-', '$', drive, '\0'};
    st().volume_label_request.assign(text);
}

// An empty uc_pgm only shows the error box. Without a run_program service nothing runs and nothing
// is shown.
void configure_uc2() {
    auto& s = st();
    auto& c = config();
    if (c.uc_pgm[0] == '\0') {
        if (s.services.error_box) s.services.error_box("VELM not configured for UC2", " ");
        return;
    }
    // Its own full-screen configuration; the exit code tells us nothing.
    if (s.services.run_program) s.services.run_program(c.uc_pgm, run_switch, 11, nullptr);
}

}  // namespace velm
