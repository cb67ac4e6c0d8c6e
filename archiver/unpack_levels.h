// What unpacking archives level by level needs (the virus check): the work
// sub-directories "Z##" and "Z###", and unpacking or testing a whole archive
// file with the current record. The type names of files and the record
// chosen by a name are convert.h's.
#pragma once

#include <string>
#include <vector>

#include "archiver/services.h"

namespace velm {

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
