// Command lines of the programs the user configures: the editor and pager
// settings ("program#parameters"), the "$" placeholders of user-menu lines
// and external viewers, and the "~" pause and "|directory" markers.
#pragma once

#include <cstddef>

namespace velm {

constexpr int command_buffer_size = 260;  // 259 characters and the terminator

// Splits a program setting at "#": the program part (with any leading
// parameters) and the parameters that follow the file name, each at most 79
// characters. Without a second field the whole text is the program part.
void split_program_setting(const char* setting, char* program, char* params);

// Program part, a blank, the path, a blank and the parameter part.
void program_command(const char* setting, const char* path, char* out, std::size_t size);

// What the placeholders stand for; a null value is left unreplaced.
struct placeholder_values {
    const char* file = nullptr;       // $F
    const char* archive = nullptr;    // $A
    const char* member = nullptr;     // $M
    const char* spec_drive = nullptr; // $CD
    const char* spec_dir = nullptr;   // $CP
    const char* extract_drive = nullptr;  // $ED
    const char* extract_dir = nullptr;    // $EP
};

// Replaces the first occurrence of each placeholder in table order, each in
// the text the earlier ones produced ($? is the caller's, after a prompt).
void replace_placeholders(char* cmd, std::size_t size, const placeholder_values& v);

// "C:" of a path, empty when it has no drive.
void path_drive(const char* path, char* out, std::size_t size);
// Everything after the drive up to and including the last backslash.
void path_directory(const char* path, char* out, std::size_t size);

// Takes a leading "~" (pause wanted) and a "|directory" tail (the directory
// to run in, without a trailing backslash) off a command line.
struct run_markers {
    bool pause = false;
    char directory[81] = {};
};
run_markers take_run_markers(char* cmd);

}  // namespace velm
