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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace velm::dosbin {

// The DOS name this front end answers for ("PKZIP"), for its messages. Also
// puts the interruption guard in place: SIGTERM, SIGINT and SIGHUP end the
// running host tool and remove the private folders before the program ends.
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

// ---- DOS switches ---------------------------------------------------------

// One letter of a program's switch table. An action letter may be followed in
// the same word only by its modifiers ("-vc": view, with comments), a flag
// only by the flags it may be combined with ("-Pr"); a value letter takes
// the rest of the word ("-sSECRET"). Anything else in the word is refused.
enum class switch_role { action, flag, value };
struct switch_def {
    char letter;         // compared without regard to case unless exact
    switch_role role;
    int code;            // the program's own code for it
    const char* follows; // action: its modifiers; flag: the flags it combines with
    bool exact = false;  // the case of the letter matters
};

struct parsed_switches {
    int action = 0;                 // 0 = none given
    std::string modifiers;          // of the action, as typed
    std::vector<int> flags;         // in order given
    std::vector<std::pair<int, std::string>> values;
    bool has_flag(int code) const;
    const std::string* value(int code) const;  // the last one given
};

// Reads one switch word without its dash into *out; "" when it is good, else
// the message to refuse it with (a second, different action is refused too).
std::string parse_switch_word(std::string_view word, const switch_def* table, std::size_t count,
                              parsed_switches* out);
template <std::size_t N>
std::string parse_switch_word(std::string_view word, const switch_def (&table)[N], parsed_switches* out) {
    return parse_switch_word(word, table, N, out);
}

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

// A word that names a host file, as an absolute path (a tool may run in
// another folder): a host path stays as it is; a relative DOS name ("X.ZIP",
// "SUB\\X.ZIP") is found without regard to case, and a final dot (DOS "no
// extension") is dropped.
std::string host_path(const std::string& word);

// The archive a word names, as the DOS programs took it: a name without an
// extension gets the program's default one (".ZIP"), an existing file of
// that name found without regard to case; a final dot keeps the name bare.
std::string archive_path(const std::string& word, const char* default_ext);

// Member specifications from the words after the archive: "@list" / "!list"
// references read, "\" kept (member_match reads both separators). A list
// file that cannot be read (found without regard to case) is an error: it is
// said, and false returned, so that nothing runs.
bool expand_specs(const std::vector<std::string>& words, bool bang_lists, std::vector<std::string>* out);

// A name made literal for Info-ZIP's pattern matching: zip takes "\" before
// "*", "?", "[", "]" and "\"; unzip the same, and a leading "-" is put in
// brackets so that the word is never read as an option.
std::string zip_literal(const std::string& name);
std::string unzip_literal(const std::string& name);

// Why arj could not take a name literally in a list file ("" when it can):
// arj reads "*", "?" and "[...]" there as wildcards and trims blanks and
// line ends.
std::string arj_list_trouble(std::string_view name);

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

// The members the specifications name (all when specs is empty), directory
// entries too when asked, whatever their names; no message.
std::vector<member> match_members(const std::vector<member>& all, const std::vector<std::string>& specs,
                                  bool star_all, bool with_dirs);

// The members the specifications select (all when specs is empty); unsafe
// ones are left out with a message and counted in *refused. Exact names are
// looked up, only specifications with wildcards are matched, so a run over
// thousands of tagged names takes linear time. *every (when given) says
// whether the choice is every file member of the archive.
std::vector<member> select_members(const std::vector<member>& all, const std::vector<std::string>& specs,
                                   bool star_all, int* refused, bool* every = nullptr);

// ---- Private folders ------------------------------------------------------

// A folder of this run's own in parent (".velm-x" / ".velm-a" followed by
// this process's id): removed when the object goes, and also when the run is
// interrupted. Folders of the same kind left by a process that no longer
// exists (a front end killed outright) are removed first.
class private_dir {
public:
    private_dir(const std::string& parent, const char* prefix);
    ~private_dir();
    private_dir(const private_dir&) = delete;
    private_dir& operator=(const private_dir&) = delete;
    const std::string& path() const { return path_; }  // "" when it could not be made
    void remove();

private:
    std::string path_;
    int slot_ = -1;
};

// A file of this run's own (a result written beside its place before it
// replaces anything): removed when the object goes and when the run is
// interrupted, unless it was kept.
class private_file {
public:
    explicit private_file(std::string path);
    ~private_file();
    private_file(const private_file&) = delete;
    private_file& operator=(const private_file&) = delete;
    const std::string& path() const { return path_; }
    void keep();  // it has been put in place: no longer ours to remove

private:
    std::string path_;
    int slot_ = -1;
};

// Removes the private folders in dir whose owner process is gone.
void remove_stale_private_dirs(const std::string& dir);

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
    // tool_ext: the extension the host tool insists on (it appends one to a
    // bare name); the copy then carries it and the commit drops it again.
    std::string begin(const char* tool_ext = nullptr);
    bool commit();
    bool existed() const { return existed_; }
    const std::string& folder() const;

private:
    std::string archive_, work_;
    std::unique_ptr<private_dir> dir_;
    bool existed_ = false, done_ = false;
};

// Removes the files of a move once the archive that holds them is in place;
// false (said) when one could not be removed.
bool remove_moved(const std::vector<std::string>& host_files);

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
// listing index, so no name is taken for a pattern; every member with no
// index at all. Returns unar's code.
int unar_extract(const std::string& archive, const std::vector<member>& members, const std::string& password,
                 const std::string& stage, bool every = false);

// Integrity test through lsar -t: 0 when every member passes.
int lsar_test(const std::string& archive, const std::string& password);

// "NAME.EXT" of an archive path with the extension replaced.
std::string with_extension(const std::string& path, const std::string& ext);

}  // namespace velm::dosbin
