// What every DOS front end shares: messages and exit codes, the host tools,
// DOS wildcards and list files, member listings, safe extraction through a
// private folder, and changes made to a copy of the archive.
//
// The program start of the emulated PC hands a front end its command tail as
// argument words; words that were DOS paths with a drive letter arrive as host
// paths, a list file as a translated copy. Everything else (member names with
// "\", bare wildcards, switches) arrives as VELM built it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace velm::dosbin {

// The DOS name this front end answers for ("PKZIP"), for its messages.
void set_program_name(const char* name);
const char* program_name();

// One line on standard error, prefixed with the program name.
void say(const std::string& text);

// What the host cannot do: one line naming the format, the operation and
// what would be needed; returns code for the caller to exit with.
int refuse(const std::string& format, const std::string& operation, const std::string& needed, int code);

// ---- Host tools -----------------------------------------------------------

// The host tool along PATH, never this front end's own folder; "" when
// missing (after saying so, with the Debian package that brings it).
std::string host_tool(const char* name, const char* package);

struct tool_options {
    std::string cwd;
    bool stdin_closed = false;
    bool quiet = false;         // standard output to /dev/null
    std::string stdin_file;
    std::string* capture = nullptr;
};
int run_tool(const std::vector<std::string>& argv, const tool_options& opt = {});

// ---- Words and names ------------------------------------------------------

bool has_wildcards(std::string_view s);

// DOS matching of one name (no directory) against a pattern of the name, as
// DOS does it: case-insensitive, "*" and "?" within the name and within the
// extension, "*.*" also matching a name without a dot. star_all makes a lone
// "*" match every name (ZOO's own syntax).
bool dos_name_match(std::string_view pattern, std::string_view name, bool star_all = false);

// A member specification ("DOCS\*.TXT", "README.TXT", "*.*") against a stored
// member name ("docs/readme.txt"). Without a directory the specification
// matches the member's name in any directory.
bool member_match(std::string_view spec, std::string_view member, bool star_all = false);

// Why a stored member name may not be written ("" when it may): "..", an
// absolute path or a drive letter.
std::string unsafe_member(std::string_view name);

// Lines of a list file: CR and Ctrl-Z stripped, blank lines skipped.
std::vector<std::string> read_list(const std::string& host_path);

// A DOS path (with drive letter) as a host path; "" when no drive maps it.
std::string dos_to_host(const std::string& dos);

// A word that names a host file: a host path stays as it is; a relative DOS
// name ("X.ZIP", "SUB\\X.ZIP") is found without regard to case, and a final
// dot (DOS "no extension") is dropped.
std::string host_path(const std::string& word);

// Member specifications from the words after the archive: "@list" / "!list"
// references read, "\" kept (member_match reads both separators).
std::vector<std::string> expand_specs(const std::vector<std::string>& words, bool bang_lists);

// ---- Member listings ------------------------------------------------------

struct member {
    std::string name;   // as stored
    int index = 0;      // position in the listing (unar -i)
    bool dir = false;   // a directory entry
    std::int64_t mtime = 0;  // seconds since the epoch, 0 when unknown
};

// The archive's members through lsar (every format unar reads); false when
// the archive cannot be read.
bool list_with_lsar(const std::string& archive, std::vector<member>* out);
// ZIP members through zipinfo.
bool list_zip(const std::string& archive, std::vector<member>* out);

// The members the specifications select (all when specs is empty); unsafe
// ones are left out with a message and counted in *refused.
std::vector<member> select_members(const std::vector<member>& all, const std::vector<std::string>& specs,
                                   bool star_all, int* refused);

// ---- Extraction -----------------------------------------------------------

enum class overwrite_mode { ask, always, newer };

struct extract_request {
    std::string target;          // host folder (current directory when "")
    bool keep_dirs = false;      // recreate the stored directories
    overwrite_mode overwrite = overwrite_mode::ask;
};

// Extracts through a private folder inside the target: fill(stage) runs the
// host tool there and returns its exit code; then the regular files it made
// are moved into place as the request says. Nothing outside the target is
// written, and no existing file is replaced unless the request allows it;
// when fill fails, nothing is moved at all.
// Returns fill's code, or its own failure code (fail_code) when moving fails.
int extract_via_stage(const extract_request& req, int (*fill)(const std::string& stage, void* ctx), void* ctx,
                      int fail_code, int* written = nullptr);

// ---- Changing an archive --------------------------------------------------

// A change made to a copy: begin() gives the path to hand the tool (a file of
// the same name in a private folder beside the archive, holding a copy when
// the archive exists), commit() puts it in place; otherwise the archive stays
// as it was.
class archive_change {
public:
    explicit archive_change(std::string archive);
    ~archive_change();
    archive_change(const archive_change&) = delete;
    archive_change& operator=(const archive_change&) = delete;
    // "" when the copy could not be made (said already).
    std::string begin();
    bool commit();
    bool existed() const { return existed_; }

private:
    std::string archive_, dir_, work_;
    bool existed_ = false, done_ = false;
};

// Host files named by an add specification (a host path or a relative one,
// wildcards in the last part, DOS-matched), recursing into sub-folders when
// asked. Each result is split into the folder it is taken relative to and the
// name the archive stores with paths: the part of the DOS path below the
// drive root, or the relative path as given.
struct add_file {
    std::string base;   // host folder the archiver runs in
    std::string rel;    // path relative to base
};
std::vector<add_file> find_add_files(const std::string& spec, bool recurse, bool keep_paths);

// The 8.3 name DOS shows for a host file (upper case, or the alias VELM
// shows for a long name), for archivers that store DOS names only.
std::string dos_short_name(const std::string& host_file);

// Host path of the running front end's own folder.
std::string self_dir();

// ---- Shared steps of the front ends --------------------------------------

// Writes names one per line (LF) for a host tool's list file; names that a
// line cannot hold (a line end inside) are left out with a message.
bool write_names(const std::string& path, const std::vector<std::string>& names);

// Files to add grouped by the folder the archiver runs in, in order of first
// appearance; the archive itself and names matching an exclusion are left out.
struct add_group {
    std::string base;
    std::vector<std::string> rel;
};
std::vector<add_group> group_add_files(const std::vector<std::string>& specs, bool recurse, bool keep_paths,
                                       const std::string& archive, const std::vector<std::string>& excludes = {});

// Extraction of selected members through unar (every format it reads), by
// listing index, so no name is taken for a pattern. Returns unar's code.
int unar_extract(const std::string& archive, const std::vector<member>& members, const std::string& password,
                 const std::string& stage);

// Integrity test through lsar -t: 0 when every member passes.
int lsar_test(const std::string& archive, const std::string& password);

// "NAME.EXT" of an archive path with the extension replaced.
std::string with_extension(const std::string& path, const std::string& ext);

}  // namespace velm::dosbin
