// What the operation files share among themselves.
#pragma once

#include <string>
#include <vector>

#include "base/text.h"
#include "catalogue/catalogue.h"

namespace velm::ops_detail {

// The open archive's type letter, and its record made current (false when no
// row carries it).
char open_type();
bool select_open_record();
// Where extraction writes: the override, else the extract directory; null
// for the current directory.
const char* extract_target();
// extract, or extract_overwrite when the overwrite switch is on.
const char* extract_command();
void fill_work_slots();
// Slot 1 the command, 3 the method, 4 the extra option, 5-6 the work slots.
void fill_change_slots(const char* command);
std::string member_dir(const member_record& m);
bool any_tagged();
void not_processable_box();
member_record* highlighted();
// Builds the command for one member (name, its directory as extra text) and
// runs the extract runner for side 1, the compress runner otherwise.
int run_member(const member_record& m, const char* target, int side, int screen_mode);
bool write_text_file(const std::string& path, const std::string& text);

// The path mode a delete of the current record runs with, for its scope.
struct delete_mode {
    int kept;
    delete_mode();
    ~delete_mode();
    delete_mode(const delete_mode&) = delete;
    delete_mode& operator=(const delete_mode&) = delete;
};

std::vector<std::string> split_words(const std::string& text);
// The drive and directory of the open archive, with a final backslash.
std::string archive_dir();
int box_attr();
// One line edited in a box on rows 5-7: the key that ended it (Esc or
// Enter); F9 calls on_f9, which may change the text.
int boxed_line(const char* title, const char* footer, const char* label, char* text, int length, int shown,
               bool (*on_f9)(char* text, int length));
// The F9 of a directory prompt: the directory window's tree, its choice put
// into text (length bytes); false when nothing was chosen.
bool pick_directory_for(char* text, int length);
// The pick list of one folder's files matching spec (until the directory
// window offers its own): the chosen full paths; several when many.
std::vector<std::string> pick_files_of(const char* spec, bool many, bool* cancelled);
bool pick_one_file(const char* spec, char* out, int size);
// The record's command for an add kind, and one run with specifications.
const char* add_command(char kind);
int add_spec_run(char kind, const char* specs);

// The operations' own folder inside the work directory (work\VELMOP).
std::string operation_dir();

// The operation's folder, made empty now and emptied and removed when the
// operation ends, whichever way.
struct operation_folder {
    std::string path = operation_dir();
    bool ready = false;
    operation_folder();
    ~operation_folder();
    operation_folder(const operation_folder&) = delete;
    operation_folder& operator=(const operation_folder&) = delete;
};

// Makes dir (with its drive) current; false when it cannot.
bool change_to(const std::string& dir);

// The list file of one run, deleted when it goes out of scope.
struct list_file {
    std::string path;
    bool written = false;
    list_file() = default;
    list_file(const list_file&) = delete;
    list_file& operator=(const list_file&) = delete;
    ~list_file();
    // Writes the text (shows a box when it cannot); false on failure.
    bool write(const std::string& text);
};

}  // namespace velm::ops_detail
