// What converting and virus-checking share: the three-letter type names of
// archive files, choosing the archiver record by such a name, the work
// sub-directories "Z##" and "Z###", and unpacking or testing a whole archive
// file with the current record.
#pragma once

#include <string>
#include <vector>

#include "archiver/services.h"
#include "base/fixed_str.h"

namespace velm {

// What type_name_of found out about a file.
struct type_name_info {
    char code = 0;              // detection code ('z', 'r', ...), 0 when none
    fixed_str<4> extension;     // the file's extension, up to 3 characters
    fixed_str<12> sfx_label;    // the self-extractor label detection set
};

// "ZIP", "ARC", "LZH", "ZOO", "PAK", "ARJ", "SQZ", "UC2", "HAP" or "RAR" when
// the file is such an archive and its program is configured; empty otherwise.
// A spanned ZIP file gets the box saying it cannot be processed. Detection
// changes the catalogue's archive facts (start offset, SFX label and index);
// callers that must keep the open archive's facts save them around it.
fixed_str<4> type_name_of(const char* path, type_name_info* info = nullptr);

// Makes the record of a type name current (by its letters, as the names are
// told apart). 0, or 1 for a name no record carries.
int select_record_by_name(const char* name);

// The work sub-directories: "Z##" in the work directory, "Z###" inside it.
std::string nest_dir();
std::string nest_inner_dir();

// Empties a work sub-directory and removes it, whatever it holds. 0 or the
// DOS error.
int remove_work_subdir(const std::string& dir);

// The plain files of a directory (hidden, system and read-only ones too), by
// name, in find order.
std::vector<std::string> files_of(const std::string& dir);

// Extracts every member of archive into target with the current record
// (member text "*" for ZOO, "*.*" otherwise; UC2 with "-F" in slot 4).
// The exit code; the runner shows a failure unless quiet.
int extract_archive_into(const char* archive, const char* target, int screen_mode, bool quiet = false);

// Tests archive with the current record (member "*.*" for HAP). The exit
// code; the runner shows a failure unless quiet.
int test_archive_file(const char* archive, int screen_mode, bool quiet = false);

// While it lives, the runners show no program error box: the caller reports
// the exit code its own way.
class quiet_runs {
public:
    quiet_runs();
    ~quiet_runs();
    quiet_runs(const quiet_runs&) = delete;
    quiet_runs& operator=(const quiet_runs&) = delete;

private:
    decltype(archiver_services::program_error_box) kept_;
};

}  // namespace velm
