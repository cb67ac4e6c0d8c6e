// Checking archives for viruses: executables (and archives inside archives,
// level by level) unpacked into the work folders "Z##" and "Z###" and the
// configured scanner run on them, with an optional log file that takes the
// messages instead of boxes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/fixed_str.h"

namespace velm {

// Results of a check.
enum : int { virus_clean = 0, virus_failed = 1, virus_cancelled = 2 };

struct virus_hooks {
    // True while the archive window shows an archive opened from inside
    // another one: its check goes no deeper than the first scan.
    std::function<bool()> nested_view;
};

struct virus_state {
    fixed_str<81> log_path;  // VELMLOG as start-up read it
    bool log_open = false;   // a batch opened it; it stays open until the next
    virus_hooks hooks;
    // What the last scanner run said, in words ("Virus found in C:\X.ZIP");
    // found: it found something (rather than failing to look).
    std::string last_words;
    bool last_found = false;
    int finds = 0;  // scanner runs that found something, for the batch's summary
};

virus_state& virus();
void virus_reset();

// Checks one archive. file_name is given by the directory-window batch (the
// file itself is then copied into the scan folder and scanned as well) and
// null from the archive window, whose open archive path is; screen_mode is
// what the scanner runs with. virus_clean, virus_failed or virus_cancelled.
int virus_check_archive(const char* path, const char* file_name, int screen_mode);

// Runs the configured scanner on a directory: virus_clean or virus_failed.
// subject names what is being checked in the words of a failure (the
// directory itself when null).
int run_virus_scanner(const char* scan_dir, int screen_mode, const char* subject = nullptr);

// The directory-window batch over archive files (full DOS paths) listed in
// dir; strip: the comments of ZIP and ARJ files that passed are stripped.
void virus_check_batch(const std::vector<std::string>& files, const char* dir, bool strip);

// The pick list of the scan scope (all files or executables only).
void virus_scan_options();

// Appends a line to the open log; false when no log is open.
bool virus_log(const char* text);

}  // namespace velm
