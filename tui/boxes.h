// The standard message boxes and questions every part of the program uses.
#pragma once

namespace velm {

struct boxes_globals {
    char archive_type = 0;  // type letter of the archive being worked on ('L' = LZH)
    int start_error = 0;    // error number left by a program that could not start
    // Before the program takes the screen nobody sees video memory: boxes
    // are printed as plain lines on standard output instead.
    bool plain = false;
};

int error_box(const char* line1, const char* line2);
int info_box(const char* line1, const char* line2, const char* footer, int seconds);
int program_error_box(int code, const char* program);
int ask_yes_no(int row, int col);  // 0 Y, 1 N, 27 Esc
int ask_choice(const char* question, const char* prompt, const char* allowed, int default_key);
const char* system_error_text(int err);
// The text DOS gives for one of its own error codes (the file services'
// results), "Unknown error" for a code it has no text for.
const char* dos_error_text(int err);

// An information box that waits for its key, in the shape of the notices
// lower layers report through (the INI reader's velm.ev warning, the
// catalogue's "Insert next backup disk" prompts).
void info_notice(const char* line1, const char* line2, const char* footer, void* ctx);

}  // namespace velm
