// The process-wide values that start-up fills and the rest of the program
// reads: directories, the file specification, switches of the command line
// and the environment, and what the machine turned out to be.
#pragma once

#include <string>
#include <vector>

#include <cstdint>

#include "base/fixed_str.h"

namespace velm {

struct user_menu_entry {
    fixed_str<27> name;
    fixed_str<81> program;
};

struct startup_state {
    fixed_str<81> program_dir;   // ends in a backslash
    fixed_str<80> start_dir;     // "C:\DIR" at start, restored at exit
    int start_drive = 2;         // 0 = A
    fixed_str<81> config_path;
    fixed_str<81> start_spec;
    fixed_str<81> macro_file;
    fixed_str<81> extract_dir;   // ends in a backslash when not empty
    int extract_drive = 3;       // 1 = A
    fixed_str<81> work_dir;
    fixed_str<81> work_parent;
    fixed_str<81> work_pattern;
    fixed_str<81> list_file;
    fixed_str<81> trace{"N"};
    fixed_str<81> comspec{"COMMAND.COM"};
    bool velmwork_set = false;
    // What a VELMWORK folder held before VELM came: never removed.
    std::vector<std::string> work_kept;
    // Changed inner archives that could be kept nowhere else: the only copy
    // of the change, never removed by a clean-up (DOS paths).
    std::vector<std::string> work_spared;
    bool lcd = false;
    bool four_dos = false;
    bool zip_authenticity = false;
    int cpu = 486;
    bool windows = false, os2 = false, desqview = false;
    bool ultra_present = false, ultra_off = false;
    int rows_at_start = 25;
    bool xms_in_use = false, ems_in_use = false;
    int swap_media = 0;          // bit 0 EMS, bits 1 and 4 XMS
    bool exit_to_extract = false;
    fixed_str<4> archive_types[10];
    int archive_type_count = 0;
    fixed_str<26> printer_names[3];
    int printer_count = 0;
    user_menu_entry user_menu[20];
    int user_menu_count = 0;
    fixed_str<80> default_printer{"lpt1"};  // the print destination, up to 79 characters
    std::uint32_t initial_memory = 0;
};

startup_state& startup();
void startup_state_reset();

// Members opened from an archive at nesting depth d (-1 at the top) are
// extracted into a folder of their own: the work directory at the top,
// "NEST<d+1>" in it below, so that an inner archive never meets a copy of
// another level (X.ZIP inside X.ZIP) and each level can be emptied alone.
// A VELMWORK folder may hold the user's own files, which an extracted
// member of the same name would replace: there the top level is "NEST0".
std::string nesting_work_dir(int depth);

// Empties the work directory of everything VELM put there, leaving what a
// VELMWORK folder held before. 0 or the DOS error.
int empty_work_dir();
// Empties one folder of the work directory the same way. 0 or the DOS error.
int empty_work_folder(const std::string& dir);

}  // namespace velm
