// Type names, record selection by name, the "Z##" work folders and whole-
// archive extraction and testing, as converting and virus-checking use them.
#include "archiver/unpack_levels.h"

#include <cstring>

#include "archiver/archiver.h"
#include "base/text.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tui/boxes.h"

namespace velm {

namespace {

// The program field that says a format is installed.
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

const char* name_of(char code) {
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

fixed_str<4> extension_of(const char* path) {
    std::string p = path ? path : "";
    std::size_t slash = p.find_last_of("\\:/");
    std::size_t dot = p.rfind('.');
    fixed_str<4> ext;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext.assign(p.substr(dot + 1, 3));
    return ext;
}

}  // namespace

fixed_str<4> type_name_of(const char* path, type_name_info* info) {
    type_name_info local;
    type_name_info& out = info ? *info : local;
    out = type_name_info{};
    out.extension = extension_of(path);
    int code = detect_archive_type(path);
    out.sfx_label = catalogue().sfx_label;
    if (code == 'x') {
        error_box("Operation can not be performed on", "a spanned ZIP file.");
        return {};
    }
    if (code == detect_cannot_open || code == detect_unknown) return {};
    const char* program = program_of(static_cast<char>(code));
    const char* name = name_of(static_cast<char>(code));
    if (!name || !program || !program[0]) return {};
    out.code = static_cast<char>(code);
    return fixed_str<4>(name);
}

int select_record_by_name(const char* name) {
    std::string n = text_upper(name ? name : "");
    n.resize(3, ' ');
    char letter = 0;
    if (n[1] == 'I') letter = 'Z';
    else if (n[0] == 'L') letter = 'L';
    else if (n[2] == 'C') letter = 'A';
    else if (n[0] == 'P') letter = 'K';
    else if (n[1] == 'Q') letter = 'S';
    else if (n[2] == 'O') letter = 'O';
    else if (n[2] == 'J') letter = 'R';
    else if (n[0] == 'U') letter = 'U';
    else if (n[0] == 'H') letter = 'H';
    else if (n[0] == 'R') letter = 'Q';
    return letter ? select_archiver(letter) : 1;
}

std::string nest_dir() {
    std::string w = startup().work_dir.c_str();
    if (!w.empty() && w.back() != '\\') w += '\\';
    return w + "Z##";
}

std::string nest_inner_dir() { return nest_dir() + "\\Z###"; }

int remove_work_subdir(const std::string& dir) {
    std::uint8_t attr = 0;
    if (dos_get_attributes(dir, &attr) != 0) return 0;  // already gone
    int rc = dos_empty_tree(dir);
    int rm = dos_remove_dir(dir);
    return rc != 0 ? rc : rm;
}

std::vector<std::string> files_of(const std::string& dir) {
    std::vector<std::string> out;
    dos_find_data dta{};
    dos_dta_guard keep(&dta);
    std::string base = !dir.empty() && dir.back() == '\\' ? dir : dir + "\\";
    const std::uint8_t all = dos_attr_read_only | dos_attr_hidden | dos_attr_system;
    for (int rc = dos_find_first(base + "*.*", all); rc == 0; rc = dos_find_next())
        if (!(dta.attr & (dos_attr_directory | dos_attr_volume))) out.push_back(dta.name);
    return out;
}

quiet_runs::quiet_runs() : kept_(archiver().services.program_error_box) {
    archiver().services.program_error_box = nullptr;
}

quiet_runs::~quiet_runs() { archiver().services.program_error_box = kept_; }

int extract_archive_into(const char* archive, const char* target, int screen_mode, bool quiet) {
    archiver_state& ar = archiver();
    reset_option_set();
    ar.options.command = ar.current.extract;
    if (ar.current.type_letter == 'U') ar.options.extra = "-F";
    build_command(archive, target, ar.current.type_letter == 'O' ? "*" : "*.*", nullptr, side_extract);
    if (!quiet) return run_extract_program(screen_mode);
    quiet_runs hush;
    return run_extract_program(screen_mode);
}

int test_archive_file(const char* archive, int screen_mode, bool quiet) {
    archiver_state& ar = archiver();
    reset_option_set();
    ar.options.command = ar.current.test;
    build_command(archive, nullptr, ar.current.type_letter == 'H' ? "*.*" : nullptr, nullptr, side_read);
    if (!quiet) return run_extract_program(screen_mode);
    quiet_runs hush;
    return run_extract_program(screen_mode);
}

}  // namespace velm
