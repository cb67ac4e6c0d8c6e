// The standard message boxes and questions every part of the program uses.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velm {

struct boxes_globals {
    char archive_type = 0;  // type letter of the archive being worked on ('L' = LZH)
    int start_error = 0;    // error number left by a program that could not start
    // Before the program takes the screen nobody sees video memory: boxes
    // are printed as plain lines on standard output instead.
    bool plain = false;
    // The file a batch is working on, named in the program error box ("" when
    // the run is about the open archive alone).
    std::string subject;
    // The step of a longer operation that is running ("Conversion step 2 of
    // 3: packing into RAR"), the program error box's first line.
    std::string step;
    // Shows the whole kept output of the failed run (F3 in the program error
    // box); unset, the box offers no such key.
    std::function<void(const std::vector<std::string>& lines, long dropped)> show_output;
};

// While it lives, program error boxes name this step.
class box_step {
public:
    explicit box_step(const std::string& step);
    ~box_step();
    box_step(const box_step&) = delete;
    box_step& operator=(const box_step&) = delete;

private:
    std::string kept_;
};

// While it lives, error boxes name this file.
class box_subject {
public:
    explicit box_subject(const std::string& file);
    ~box_subject();
    box_subject(const box_subject&) = delete;
    box_subject& operator=(const box_subject&) = delete;

private:
    std::string kept_;
};

int error_box(const char* line1, const char* line2);
int info_box(const char* line1, const char* line2, const char* footer, int seconds);
// The exit code, and what the program last said in the DOS window (kept by
// the windowed console); meaning names the code in words for a program that
// said nothing useful (null when unknown); headline, when given, is the
// caller's own line above the program's words ("Virus found in C:\X.ZIP").
int program_error_box(int code, const char* program, const char* meaning = nullptr,
                      const char* headline = nullptr);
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
