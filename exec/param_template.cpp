/*
 * Builds and edits command lines in caller-supplied char buffers. It splits "program#parameters"
 * settings, joins them around a path, replaces "$" placeholders, takes the drive and directory of
 * a path, and strips the "~" and "|directory" run markers.
 */
#include "exec/param_template.h"

#include <cstring>
#include <utility>

#include "base/text.h"

namespace velm {

void split_program_setting(const char* setting, char* program, char* params) {
    // Both outputs start empty, so an empty setting leaves two empty strings.
    program[0] = params[0] = '\0';
    if (text_field_count(setting, '#') >= 2) {
        text_field(setting, 1, program, '#', 79);
        text_field(setting, 2, params, '#', 79);
        return;
    }
    // Without a '#' the whole setting is kept, cut to 79 characters; both buffers must hold 80.
    std::strncpy(program, setting, 79);
    program[79] = '\0';
}

void program_command(const char* setting, const char* path, char* out, std::size_t size) {
    char program[80], params[80];
    split_program_setting(setting, program, params);
    // An empty parameter part still leaves a trailing blank after the path.
    text_copy_list(out, size, {program, " ", path, " ", params});
}

void replace_placeholders(char* cmd, std::size_t size, const placeholder_values& v) {
    const std::pair<const char*, const char*> order[] = {
        {"$F", v.file},        {"$A", v.archive},       {"$M", v.member},     {"$CD", v.spec_drive},
        {"$CP", v.spec_dir},   {"$ED", v.extract_drive}, {"$EP", v.extract_dir},
    };
    // Null values are skipped, so their placeholder text stays in the command.
    for (const auto& [name, value] : order)
        if (value) text_replace(cmd, size, name, value);
}

void path_drive(const char* path, char* out, std::size_t size) {
    out[0] = '\0';
    // size >= 3 is needed for "C:" and its terminator.
    if (size >= 3 && path[0] && path[1] == ':') {
        out[0] = path[0];
        out[1] = ':';
        out[2] = '\0';
    }
}

void path_directory(const char* path, char* out, std::size_t size) {
    out[0] = '\0';
    // Skips any drive: "C:\DOS\EDIT.COM" gives "\DOS\", and a path without a backslash gives "".
    const char* from = (path[0] && path[1] == ':') ? path + 2 : path;
    const char* last = std::strrchr(from, '\\');
    if (!last) return;
    std::size_t n = static_cast<std::size_t>(last - from) + 1;
    // The directory is cut to size - 1 characters.
    if (n >= size) n = size - 1;
    std::memcpy(out, from, n);
    out[n] = '\0';
}

run_markers take_run_markers(char* cmd) {
    run_markers m;
    if (cmd[0] == '~') {
        m.pause = true;
        text_cut(cmd, 0, 1);
    }
    // The first '|' ends the command: "EDIT X|C:\WORK\" leaves "EDIT X" and directory "C:\WORK".
    if (char* bar = std::strchr(cmd, '|')) {
        *bar = '\0';
        std::strncpy(m.directory, bar + 1, sizeof m.directory - 1);
        std::size_t n = std::strlen(m.directory);
        if (n > 0 && m.directory[n - 1] == '\\') m.directory[n - 1] = '\0';
    }
    return m;
}

}  // namespace velm
