// The "Z##" work folders and whole-archive extraction and testing.
#include "archiver/unpack_levels.h"

#include "archiver/archiver.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "base/paths.h"

namespace velm {

// The "Z##" folder sits inside the configured work directory; an empty work directory gives the
// relative name "Z##".
std::string nest_dir() {
    std::string w = startup().work_dir.c_str();
    if (!w.empty()) path_add_slash(w);
    return w + "Z##";
}

std::string nest_inner_dir() { return nest_dir() + "\\Z###"; }

int remove_work_subdir(const std::string& dir) {
    std::uint8_t attr = 0;
    // A directory that cannot be found counts as already removed and returns 0, so clearing
    // leftovers before a check never fails on a clean start.
    if (dos_get_attributes(dir, &attr) != 0) return 0;  // already gone
    int rc = dos_empty_tree(dir);
    int rm = dos_remove_dir(dir);
    // The first failure is reported: an error while emptying wins over the removal's error.
    return rc != 0 ? rc : rm;
}

std::vector<std::string> files_of(const std::string& dir) {
    std::vector<std::string> out;
    dos_find_data dta{};
    // The guard points DOS at dta, so each find call fills the dta fields the loop reads.
    dos_dta_guard keep(&dta);
    std::string base = !dir.empty() && dir.back() == '\\' ? dir : dir + "\\";
    const std::uint8_t all = dos_attr_read_only | dos_attr_hidden | dos_attr_system;
    for (int rc = dos_find_first(base + "*.*", all); rc == 0; rc = dos_find_next())
        if (!(dta.attr & (dos_attr_directory | dos_attr_volume))) out.push_back(dta.name);
    return out;
}

// Saves the runner's error-box handler and clears it; the destructor puts the same handler back.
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
    // The guard lives only on the quiet path, so a normal run keeps its failure box.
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
