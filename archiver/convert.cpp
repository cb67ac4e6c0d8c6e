// Conversion between formats. The source is unpacked into the operations'
// own folder of the work directory, archives inside it (when asked) are
// rebuilt one by one in "Z##", and the whole is packed with the target's
// program under a temporary name beside the source. Only when that archive
// tested good does it take its final name, so a failure at any step leaves
// the original as it was and removes what was made.
#include "archiver/convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "archiver/operations.h"
#include "archiver/operations_internal.h"
#include "base/paths.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "exec/exec_types.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/console.h"
#include "tui/keys.h"
#include "tui/picklist.h"

namespace velm {

using namespace ops_detail;

namespace {

conversion_state g_conv;

// The program field that says a format is configured.
const char* program_of(char code) {
    const config_record& c = config();
    switch (code) {
    case 'a': return c.unarc_p;
    case 'h': return c.hap_pgm;
    case 'k': return c.pak_p;
    case 'l': return c.lharc_p;
    case 'o': return c.zoo_p;
    case 'q': return c.rar_pgm;
    case 'r': return c.arj_p;
    case 's': return c.sqz_p;
    case 'u': return c.uc_pgm;
    case 'z': return c.arc_n;
    default: return nullptr;
    }
}

const char* name_of_code(char code) {
    switch (code) {
    case 'a': return "ARC";
    case 'h': return "HAP";
    case 'k': return "PAK";
    case 'l': return "LZH";
    case 'o': return "ZOO";
    case 'q': return "RAR";
    case 'r': return "ARJ";
    case 's': return "SQZ";
    case 'u': return "UC2";
    case 'z': return "ZIP";
    default: return nullptr;
    }
}

bool configured(char code) {
    const char* p = program_of(code);
    return p != nullptr && p[0] != '\0';
}

// The archiver type letter a type name selects (the letters the names are
// told apart by), 0 for none.
char type_of_name(const std::string& n) {
    auto at = [&](std::size_t i) { return i < n.size() ? n[i] : '\0'; };
    if (at(1) == 'I') return 'Z';
    if (at(0) == 'L') return 'L';
    if (at(2) == 'C') return 'A';
    if (at(0) == 'P') return 'K';
    if (at(1) == 'Q') return 'S';
    if (at(2) == 'O') return 'O';
    if (at(2) == 'J') return 'R';
    if (at(0) == 'U') return 'U';
    if (at(0) == 'H') return 'H';
    if (at(0) == 'R') return 'Q';
    return 0;
}

// Path mode of a conversion into (or out of) a format: ARC and ZOO keep no
// directories.
int path_mode_for(char type) { return type == 'A' || type == 'O' ? path_no_dirs : path_recurse; }

const char* everything_for(char type) { return type == 'O' ? "*" : "*.*"; }

std::string with_slash(std::string d) {
    if (!d.empty()) path_add_slash(d);
    return d;
}

std::string nested_dir() {
    std::string w = startup().work_dir.c_str();
    if (!w.empty() && w.back() == '\\') w.pop_back();
    return w + "\\Z##";
}

struct stamp {
    bool ok = false;
    std::uint16_t date = 0, time = 0;
};

stamp stamp_of(const std::string& path) {
    stamp s;
    int h = -1;
    if (dos_open(path, 0, &h) == 0) {
        s.ok = dos_get_file_time(h, &s.date, &s.time) == 0;
        dos_close(h);
    }
    return s;
}

void restamp(const std::string& path, const stamp& s) {
    int h = -1;
    if (!s.ok || dos_open(path, 2, &h) != 0) return;
    dos_set_file_time(h, s.date, s.time);
    dos_close(h);
}

long length_of(const std::string& path) {
    int h = -1;
    if (dos_open(path, 0, &h) != 0) return 0;
    std::uint32_t end = 0;
    long n = dos_seek(h, 0, 2, &end) == 0 ? static_cast<long>(end) : 0;
    dos_close(h);
    return n;
}

bool remove_file(const std::string& path) {
    dos_set_attributes(path, 0);
    return dos_delete(path) == 0;
}

// Files (not directories) of a folder, hidden, system and read-only ones too.
std::vector<std::string> files_of(const std::string& dir) {
    std::vector<std::string> out;
    dos_find_data dta{};
    dos_dta_guard own(&dta);
    for (int rc = dos_find_first(with_slash(dir) + "*.*", 0x07); rc == 0; rc = dos_find_next())
        if (!(dta.attr & dos_attr_directory)) out.push_back(dta.name);
    return out;
}

// The path with its extension replaced by ext (or ".ext" appended).
std::string with_extension(const std::string& path, const std::string& ext) {
    std::size_t cut = path.find_last_of("\\:");
    std::size_t dot = path.rfind('.');
    std::string stem = dot != std::string::npos && (cut == std::string::npos || dot > cut) ? path.substr(0, dot) : path;
    return stem + "." + ext;
}

// Volume labels of a drive through extended FCBs.
void label_fcb(std::uint8_t (&fcb)[44], int drive, const std::string& name) {
    std::memset(fcb, ' ', sizeof fcb);
    fcb[0] = 0xFF;
    std::memset(fcb + 1, 0, 5);
    fcb[6] = dos_attr_volume;
    fcb[7] = static_cast<std::uint8_t>(drive);
    std::memcpy(fcb + 8, name.data(), std::min<std::size_t>(name.size(), 11));
}

void remove_label(int drive) {
    std::uint8_t fcb[44];
    label_fcb(fcb, drive, "???????????");
    dos_fcb_delete(fcb);
}

void put_label(int drive, const std::string& label) {
    std::uint8_t fcb[44];
    std::string name = label;
    // A label read back as "NAME.EXT" is eleven characters in the FCB.
    std::size_t dot = name.find('.');
    if (dot != std::string::npos && dot <= 8) name = name.substr(0, dot) + std::string(8 - dot, ' ') + name.substr(dot + 1);
    label_fcb(fcb, drive, name);
    std::uint8_t dta[44];
    dos_dta_guard own(dta);
    dos_fcb_create(fcb);
}

// The work directory's drive (1 = A) and letter.
int work_drive() {
    std::string w = text_upper(startup().work_dir.view());
    if (w.size() >= 2 && w[1] == ':' && w[0] >= 'A' && w[0] <= 'Z') return w[0] - 'A' + 1;
    return dos_get_current_drive() + 1;
}

// What a conversion changes for its duration, put back however it ends.
struct keep_all {
    archiver_record record = archiver().current;
    int path_mode = archiver().path_mode;
    fixed_str<8> request = archiver().volume_label_request;
    // The type detection of each file examined changes the catalogue's
    // self-extractor fields: the open archive gets its own back.
    std::int32_t start_offset = catalogue().start_offset;
    fixed_str<12> sfx_label = catalogue().sfx_label;
    int sfx_index = catalogue().sfx_index;
    bool spanned = catalogue().spanned;
    char type = catalogue().type;
    fixed_str<81> archive = operations().archive_path;
    ~keep_all() {
        archiver_state& ar = archiver();
        ar.current = record;
        ar.path_mode = path_mode;
        ar.volume_label_request = request;
        reset_option_set();
        catalogue_state& c = catalogue();
        c.start_offset = start_offset;
        c.sfx_label = sfx_label;
        c.sfx_index = sfx_index;
        c.spanned = spanned;
        c.type = type;
        operations().archive_path = archive;
    }
};

// The work drive's label as it was, put back after an extraction that
// wrote the source's label there.
struct keep_label {
    bool active = false;
    int drive = 0;
    bool had = false;
    std::string label;
    void save() {
        active = true;
        drive = work_drive();
        had = dos_get_volume_label(drive, &label) == 0 && !label.empty();
    }
    ~keep_label() {
        if (!active) return;
        remove_label(drive);
        if (had) put_label(drive, label);
    }
};

// "Z##" is made for the nested conversion and goes with everything in it.
struct nested_folder {
    std::string path = nested_dir();
    ~nested_folder() {
        dos_empty_tree(path);
        dos_remove_dir(path);
    }
};

// Extracts a whole archive of the current record into dir.
int unpack(const char* archive, const std::string& dir) {
    archiver_state& ar = archiver();
    reset_option_set();
    ar.options.command = ar.current.extract;
    if (ar.current.type_letter == 'U') ar.options.extra = "-F";
    build_command(archive, with_slash(dir).c_str(), everything_for(ar.current.type_letter), nullptr, side_extract);
    int rc = run_extract_program(0);
    // A member stored as a link would let the repack reach out of the folder.
    dos_remove_links(dir);
    return rc;
}

// Packs everything of the current directory into archive with the current
// (target) record, the source being of type source.
int pack(const std::string& archive, char source) {
    archiver_state& ar = archiver();
    const archiver_record& r = ar.current;
    char t = r.type_letter;
    reset_option_set();
    bool add = t == 'U' || t == 'H' || (t == 'L' && source == 'L');
    ar.options.command = add ? r.add : r.move;
    if (t == 'Z') {
        ar.options.method = r.method_option;
        ar.options.extra = r.extra_option;
    }
    if (t == 'U') ar.options.extra = "-F";
    fill_work_slots();
    // The new archive is no self-extractor, whatever the open one is.
    catalogue().sfx_index = 0;
    build_command(archive.c_str(), nullptr, everything_for(t), nullptr, side_change);
    int rc = run_compress_program(0);
    if (rc == 0 && !file_exists(archive.c_str())) rc = 1;
    return rc;
}

int test_new(const std::string& archive) {
    archiver_state& ar = archiver();
    reset_option_set();
    ar.options.command = ar.current.test;
    build_command(archive.c_str(), nullptr, ar.current.type_letter == 'H' ? "*.*" : nullptr, nullptr, side_read);
    return run_extract_program(0);
}

// Packs the folder into made with the target record and tests the result;
// on failure made (the unfinished new file) is removed, the box says which
// step failed and names that file, and the result is false. what names the
// archive being made for the user (the final name).
bool pack_and_test(const std::string& folder, const std::string& made, char source, const char* what,
                   const std::string& shown) {
    const char letter = archiver().current.type_letter;
    const char* type_name = name_of_code(letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter + 32) : letter);
    const std::string type = type_name ? type_name : "";
    int rc = 1;
    if (change_to(folder)) {
        box_step step("Conversion failed while packing the new " + type + " file " + shown);
        rc = pack(made, source);
    }
    if (rc != 0) {
        // The program's own refusal ("RAR: RAR creating ... is not possible
        // here: ..."): the format is marked in the target list from now on.
        for (const std::string& l : console_kept())
            if (l.find(" is not possible here") != std::string::npos && !type.empty() &&
                std::find(g_conv.cannot_write.begin(), g_conv.cannot_write.end(), type) == g_conv.cannot_write.end())
                g_conv.cannot_write.push_back(type);
        remove_file(made);
        std::string line = std::string("Error creating ") + what + " -- deleted the unfinished file";
        error_box(line.c_str(), made.c_str());
        return false;
    }
    int tested;
    {
        box_step step("Conversion failed while testing the new " + type + " file " + shown);
        tested = test_new(made);
    }
    if (tested != 0) {
        remove_file(made);
        std::string line = std::string("Error in ") + what + " -- deleted the new file";
        error_box(line.c_str(), made.c_str());
        return false;
    }
    return true;
}

// The size line of a run: the balance as larger or smaller.
void show_balance() {
    long b = g_conv.size_balance;
    char line[60];
    std::snprintf(line, sizeof line, b > 0 ? "New file(s) are %ld bytes larger" : "New file(s) are %ld bytes smaller",
                  b < 0 ? -b : b);
    info_box(line, "", "Press any key to continue", 0);
}

// A name beside path, with the target's extension, that nothing uses yet.
std::string temporary_beside(const std::string& path, const std::string& ext, const char* stem) {
    std::size_t cut = path.find_last_of("\\:");
    std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%s%02d.%s", stem, i, ext.c_str());
        std::string p = dir + name;
        if (!file_exists(p.c_str()) && !is_directory(p.c_str())) return p;
    }
    return std::string();
}

// Step by step, archives inside the unpacked source are unpacked into Z##,
// removed and rebuilt in the target format beside where they were. false
// (the box shown) when one could not be rebuilt: the conversion stops then,
// because the new archive would lack it.
bool convert_nested(const std::string& top, const std::string& target, char target_type) {
    archiver_state& ar = archiver();
    nested_folder z;
    keep_current_dir here;  // left before the folder goes
    dos_make_dir(z.path);
    for (const std::string& name : files_of(top)) {
        std::string p = with_slash(top) + name;
        fixed_str<4> tn = type_name_of(p.c_str());
        if (tn.empty() || catalogue().sfx_index != 0) continue;
        stamp when = stamp_of(p);
        dos_empty_tree(z.path);
        dos_make_dir(z.path);
        if (select_archiver_by_name(tn.c_str(), true) != 0) continue;
        char source_type = ar.current.type_letter;
        ar.path_mode = path_mode_for(source_type);
        int unpacked = 1;
        if (is_directory(z.path.c_str())) {
            box_step step("Conversion failed while unpacking the inner archive " + name);
            unpacked = unpack(p.c_str(), z.path);
        }
        if (unpacked != 0) {
            // Nothing of the user's is deleted here: the source stays as it was.
            error_box("Error unpacking the inner archive (conversion stopped)", name.c_str());
            return false;
        }
        if (!remove_file(p)) {
            error_box("Error deleting nested file -- aborting.", name.c_str());
            return false;
        }
        std::string made = with_extension(p, target);
        if (file_exists(made.c_str())) {
            // Another member already has the new name: adding into it would
            // mix two archives.
            error_box("Error creating nested file -- deleting.", made.c_str());
            return false;
        }
        select_archiver_by_name(target.c_str(), true);
        ar.path_mode = path_mode_for(target_type);
        if (!pack_and_test(z.path, made, source_type, "the inner archive", made)) return false;
        if (config().retain_date == 'Y') restamp(made, when);
    }
    return true;
}

// The tested new archive takes its final name; the source it replaces (same
// name) goes only once the new one is in place.
bool install(const std::string& made, const std::string& final_name, const std::string& ext) {
    if (!file_exists(final_name.c_str())) return dos_rename(made, final_name) == 0;
    // One step where the host allows it: the source keeps its host name.
    if (dos_replace(made, final_name) == 0) return true;
    std::string old = temporary_beside(final_name, ext, "VELMOLD");
    if (old.empty() || dos_rename(final_name, old) != 0) return false;
    if (dos_rename(made, final_name) != 0) {
        dos_rename(old, final_name);
        return false;
    }
    remove_file(old);
    return true;
}

}  // namespace

conversion_state& conversion() { return g_conv; }
void conversion_reset() { g_conv = conversion_state{}; }

fixed_str<4> type_name_of(const char* path) {
    int code = detect_archive_type(path);
    std::string p = path ? path : "";
    std::size_t cut = p.find_last_of("\\:");
    std::size_t dot = p.rfind('.');
    if (dot != std::string::npos && (cut == std::string::npos || dot > cut))
        g_conv.extension.assign(text_upper(p.substr(dot + 1, 3)));
    else
        g_conv.extension.clear();
    if (code == 'x') {
        error_box("Operation can not be performed on", "a spanned ZIP file.");
        return {};
    }
    if (code == detect_cannot_open || code == detect_unknown || !configured(static_cast<char>(code))) return {};
    const char* n = name_of_code(static_cast<char>(code));
    return n ? fixed_str<4>(n) : fixed_str<4>();
}

int select_archiver_by_name(const char* name, bool for_conversion) {
    char t = type_of_name(text_upper(name ? name : ""));
    if (!t || select_archiver(t) != 0) return 1;
    if (for_conversion && (t == 'A' || t == 'O')) archiver().path_mode = path_no_dirs;
    return 0;
}

std::vector<std::string> conversion_targets() {
    std::vector<std::string> out;
    for (char code : {'z', 'a', 'r', 'h', 'l', 'k', 's', 'u', 'o', 'q'})
        if (configured(code)) out.emplace_back(name_of_code(code));
    return out;
}

int convert_archive(const char* path, const char* target_name, char delete_source, int caller, char retain_label,
                    char nested) {
    if (delete_source == key_esc) return convert_cancelled;
    keep_all kept;
    keep_label label;
    archiver_state& ar = archiver();
    const std::string source = text_upper(path);
    const std::string target = text_upper(target_name);
    const char target_type = type_of_name(target);
    if (!target_type) return convert_failed;

    fixed_str<4> name = type_name_of(source.c_str());
    if (name.empty()) {
        if (!catalogue().spanned)
            error_box("Unable to determine compressed file format for:", source.c_str());
        return convert_failed;
    }
    const std::string source_ext = g_conv.extension.c_str();
    const std::string final_name = with_extension(source, target);
    const bool same_file = final_name == source;
    if (!same_file && (file_exists(final_name.c_str()) || is_directory(final_name.c_str()))) {
        // Packing into it would mix the two archives, and a failure would
        // then remove a file the user had.
        error_box("A file of the new name already exists:", final_name.c_str());
        return convert_failed;
    }

    operation_folder folder;
    if (!folder.ready) return convert_failed;
    keep_current_dir here;  // left before the folder goes
    select_archiver_by_name(name.c_str(), true);
    const char source_type = ar.current.type_letter;
    ar.path_mode = path_mode_for(source_type);
    if (retain_label == 'Y') {
        label.save();
        if (source_type == 'Z') ar.volume_label_request.assign("-$ ");
        else request_volume_label(static_cast<char>('A' + label.drive - 1));
    }
    int unpacked;
    {
        box_step step("Conversion failed while unpacking " + source);
        unpacked = unpack(source.c_str(), folder.path);
    }
    if (unpacked != 0) {
        // Only the work folder's copy goes; the file itself is kept.
        error_box("Error unpacking file -- the file was kept:", source.c_str());
        return convert_failed;
    }
    ar.volume_label_request.clear();
    const stamp when = stamp_of(source);
    const long old_length = length_of(source);

    if (nested == 'Y' && !convert_nested(folder.path, target, target_type)) return convert_failed;

    const std::string made = temporary_beside(final_name, target, "VELMCV");
    if (made.empty()) {
        error_box("Error creating new file", final_name.c_str());
        return convert_failed;
    }
    select_archiver_by_name(target.c_str(), true);
    ar.path_mode = path_mode_for(target_type);
    if (retain_label == 'Y') request_volume_label(static_cast<char>('A' + label.drive - 1));
    if (!pack_and_test(folder.path, made, source_type, "the new file", final_name)) return convert_failed;
    if (!install(made, final_name, target)) {
        remove_file(made);
        error_box("Error naming new file -- deleting new file", final_name.c_str());
        return convert_failed;
    }
    if (config().retain_date == 'Y') restamp(final_name, when);
    const long new_length = length_of(final_name);
    if (new_length > 0 && old_length > 0) g_conv.size_balance += static_cast<std::int32_t>(new_length - old_length);
    if (caller != convert_from_tagged) show_balance();
    if (source_ext != target && !same_file && delete_source == 'Y') remove_file(source);
    return convert_done;
}

int make_sfx(const char* path) {
    fixed_str<4> name = type_name_of(path);
    if (name.empty()) return 1;
    keep_all kept;
    keep_current_dir here;
    archiver_state& ar = archiver();
    if (select_archiver_by_name(name.c_str(), false) != 0) return 1;
    const archiver_record& r = ar.current;
    if (r.sfx_program == nullptr || r.sfx_program[0] == '\0') {
        error_box("Velm does not support converting this type", "of compressed filed to a self extracting file");
        return 1;
    }
    const std::string archive = text_upper(path);
    std::size_t cut = archive.find_last_of("\\:");
    const std::string dir = cut == std::string::npos ? std::string() : archive.substr(0, cut + 1);
    // The tools write NAME.EXE beside the archive over whatever has that
    // name: a program of the user's would be lost.
    const std::string exe = with_extension(archive, "EXE");
    if (exe == archive || file_exists(exe.c_str())) {
        error_box("A file of the new name already exists:", exe.c_str());
        return 1;
    }
    // The program as the search finds it from here: the command changes
    // into the archive's directory, where a file of that name may lie.
    std::string program = r.sfx_program;
    if (ar.services.resolve_program) {
        std::string found = ar.services.resolve_program(r.sfx_program);
        if (!found.empty()) program = found;
    }
    reset_option_set();
    ar.options.command = r.sfx_command;
    build_command(archive.c_str(), dir.empty() ? nullptr : dir.c_str(), nullptr, nullptr, side_sfx);
    int rc = 1;
    if (ar.command_too_long) {
        error_box("Command line too long", "for the compression PGM");
    } else if (ar.command_unsafe) {
        error_box("VELM can not pass this name", "to the compression PGM");
    } else if (ar.target_failed) {
        error_box("Could not change to the", "target directory");
    } else if (ar.services.run_program) {
        const config_record& c = config();
        long free = ar.services.free_memory ? ar.services.free_memory() : 0;
        bool swap = (r.type_letter == 'R' && free < 325000) || c.swap_zip != 0;
        std::string line = program + " " + ar.command.c_str();
        box_step step("Making the self-extracting " + exe + " failed");
        rc = ar.services.run_program(line.c_str(), swap ? run_switch : run_spawn, swap ? scr_clear : scr_window, nullptr);
        if (rc != 0 && ar.services.program_error_box) ar.services.program_error_box(rc, r.sfx_program);
    }
    reset_option_set();
    return rc;
}

// ---- dialogs ----

namespace {

// The target pick list; empty on Escape.
std::string ask_target() {
    std::vector<std::string> names = conversion_targets();
    if (names.empty()) {
        error_box("No compression programs", "are configured.");
        return {};
    }
    std::vector<std::string> shown;
    for (const std::string& n : names) {
        bool refused = std::find(g_conv.cannot_write.begin(), g_conv.cannot_write.end(), n) != g_conv.cannot_write.end();
        shown.push_back(refused ? n + " (CANNOT WRITE)" : n);
    }
    std::vector<pick_item> items;
    for (const std::string& n : shown) items.push_back({0, n.c_str()});
    items.push_back({0, nullptr});
    const config_record& cfg = config();
    int k = pick_list(cfg.menattr & 0xFF, cfg.menattr2 & 0xFF, items.data(),
                      "Highlight the type of compressed file to convert to", "and press the Enter key.", 20,
                      pick_no_tags);
    return k < 0 ? std::string() : names[static_cast<std::size_t>(k)];
}

char ask_yn(const char* question, const char* prompt) {
    int k = ask_choice(question, prompt, "YN\x1b", 0);
    return static_cast<char>(k);
}

bool label_applies(char source_type, const std::string& target) {
    return (source_type == 'Z' || source_type == 'R') && (target == "ZIP" || target == "ARJ");
}

}  // namespace

void convert_open_archive(const char* path, char type) {
    std::string target = ask_target();
    if (target.empty()) return;
    char nested = ask_yn("NESTED CONVERSION OPTION", "Convert nested compressed files?(Y or N)->");
    if (nested == key_esc) return;
    char label = 'N';
    if (label_applies(type, target)) {
        label = ask_yn("Retain volume label information during conversion?", "Enter Y or N=>");
        if (label == key_esc) return;
    }
    g_conv.size_balance = 0;
    convert_archive(path, target.c_str(), 'N', convert_from_archive, label, nested);
}

void convert_files(const std::vector<std::string>& paths, bool tagged) {
    if (paths.empty()) return;
    std::string target = ask_target();
    if (target.empty()) return;
    char nested = ask_yn("NESTED CONVERSION OPTION", "Convert nested compressed files?(Y or N)->");
    if (nested == key_esc) return;
    char erase = ask_yn(tagged ? "Delete original archive file(s) after conversion?"
                               : "Delete original archive file after conversion?",
                        "Enter Y or N=>");
    if (erase == key_esc) return;
    bool any_label = false;
    for (const std::string& p : paths) {
        int code = detect_archive_type(p.c_str());
        if (label_applies(type_letter(static_cast<char>(code)), target)) any_label = true;
    }
    char label = 'N';
    if (any_label) {
        label = ask_yn("Retain volume label information during conversion?", "Enter Y or N=>");
        if (label == key_esc) return;
    }
    g_conv.size_balance = 0;
    int done = 0, failed = 0;
    for (const std::string& p : paths) {
        int code = detect_archive_type(p.c_str());
        char use_label = label_applies(type_letter(static_cast<char>(code)), target) ? label : 'N';
        box_subject about(p);
        int r = convert_archive(p.c_str(), target.c_str(), erase, tagged ? convert_from_tagged : convert_from_file,
                                use_label, nested);
        if (r == convert_done) ++done;
        else if (r == convert_failed) ++failed;
    }
    if (tagged) {
        // The batch in one line, with the size balance of what was converted.
        long b = g_conv.size_balance;
        char line[80], balance[60];
        std::snprintf(line, sizeof line, "Converted %d of %zu file(s) to %s, %d failed", done, paths.size(),
                      target.c_str(), failed);
        std::snprintf(balance, sizeof balance,
                      b > 0 ? "New file(s) are %ld bytes larger" : "New file(s) are %ld bytes smaller", b < 0 ? -b : b);
        info_box(line, balance, "Press any key to continue", 0);
    }
}

}  // namespace velm
