// The help viewer: one topic of the plain-text help file VELM.HLP in a
// centred, paged window. A line starting with "*" opens a topic named by up
// to 8 characters after it (ending at the first blank); "*end" stops a search.
#pragma once

#include <cstdint>

namespace velm {

struct help_state {
    char path[81] = {};
    bool file_open = false;
    bool open = false;                 // a help window is on screen
    char found[9] = {};
    std::uint32_t text_pos = 0;        // offset of the first text line
    int lines = 0;                     // N: 1 + text lines
    int width = 0;                     // W
    int page = 0;
    int handle = -1;
};

help_state& help();
void help_reset();

// Stores the path and makes key the help key with help_show as its action.
void help_init(const char* path, int key);
// Shows the topic, or the current help topic when topic is null. Returns 0.
int help_show(const char* topic);
// 0 found (name, position, N and W set), 1 not found. The file must be open.
int help_find_topic(const char* topic);
// Closes the file if it is open (also at the program's end).
void help_close();

}  // namespace velm
