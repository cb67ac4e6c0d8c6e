// Converting an archive into another format (unpack, repack with the target's
// program, test) and turning an archive into a self-extracting program with
// its format's own tool. Also the format-name helpers other composite
// operations (the virus check) share: the type name of a file and the record
// chosen by such a name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/fixed_str.h"

namespace velm {

// Who started a conversion: the single-file starts show the size line.
enum convert_caller : int { convert_from_archive = 0, convert_from_file = 1, convert_from_tagged = 2 };

// What convert_archive returns.
enum : int { convert_done = 0, convert_failed = 1, convert_cancelled = 2 };

struct conversion_state {
    // Sum of (new length - old length) over the archives of one run.
    std::int32_t size_balance = 0;
    // Extension (up to three characters) of the file type_name_of last saw.
    fixed_str<4> extension;
    // Type names whose program said, when asked to pack, that it cannot
    // write that format here: the target list marks them for the session.
    std::vector<std::string> cannot_write;
};

conversion_state& conversion();
void conversion_reset();

// "ZIP", "ARC", ... for a file whose format's program is configured, empty
// otherwise (a spanned ZIP also shows why). Runs the type detection, so the
// catalogue's self-extractor fields describe this file afterwards.
fixed_str<4> type_name_of(const char* path);

// Makes the record of a type name current: 0, or 1 for a name of no format.
// for_conversion: ARC and ZOO also switch the path mode to 0.
int select_archiver_by_name(const char* name, bool for_conversion);

// The conversion targets: type names of the formats whose program is
// configured, in the order the pick list shows them.
std::vector<std::string> conversion_targets();

// delete_source, retain_label, nested: 'Y' or 'N' (Esc as delete_source
// cancels). The original is replaced or deleted only after the new archive
// tested good; whatever fails leaves it as it was.
int convert_archive(const char* path, const char* target, char delete_source, int caller, char retain_label,
                    char nested);

// The sfx tool of the file's format on it: its exit code, 1 when the format
// has no tool or the file is no archive.
int make_sfx(const char* path);

// ---- the dialogs ----

// The archive window: converts the open archive (path, type letter).
void convert_open_archive(const char* path, char type);
// The directory window: the highlighted file (tagged false) or the tagged
// ones (full DOS paths).
void convert_files(const std::vector<std::string>& paths, bool tagged);

}  // namespace velm
