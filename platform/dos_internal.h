// Shared state and helpers of the DOS modules (dos_*.cpp, program_start,
// printer, disk_bios). Not for code outside platform/.
#pragma once

#include <sys/stat.h>

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos.h"

namespace velm {

// One directory as DOS sees it: host names with their DOS names (the name
// itself upper-cased when it is a valid 8.3 name, else a stable alias).
struct dos_dir_entry {
    std::string host;
    std::string dos;
    bool is_dir = false;
};
// Host names of one directory as read, with no stat and no aliases: enough
// to tell which entry a plain DOS name stands for without naming the rest.
struct dos_dir_names {
    std::vector<std::string> names;      // in the order the directory gives them
    std::vector<unsigned char> types;    // d_type of each name
};
// Indexes of the names whose upper-case form is key, in byte order of the
// names: the first is the one a fresh listing gives the plain DOS name.
// A scan: a lookup costs less than indexing a large folder would.
std::vector<std::uint32_t> dos_names_matching(const dos_dir_names& n, std::string_view key);
struct dos_dir_listing {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    std::shared_ptr<const dos_dir_names> source;  // the names it was made from
    std::vector<dos_dir_entry> entries;  // sorted by host name
};
// A directory's names as cached; racy: read within the tick of its last
// change, so a later change could leave the time as it is.
struct dos_names_slot {
    timespec mtime{};
    bool racy = false;
    std::shared_ptr<const dos_dir_names> names;
    int watch = -1;        // while racy: a change watch, so it need not be read again
    bool changed = false;  // the watch saw a change
};

enum class drive_kind : std::uint8_t { none, host_dir, floppy };

struct dos_drive {
    drive_kind kind = drive_kind::none;
    std::string root;                 // host directory (host_dir) or image (floppy)
    std::vector<std::string> cwd;     // host components below the root (DOS names on a floppy)
    std::uint64_t space_limit = 0;    // a drive of this size (VELM_SPACE_x), 0: the host's
};

// What a handle is beside a host descriptor.
// image_file: a file on a diskette image; the descriptor is only its number.
enum class handle_kind : std::uint8_t { file, printer_file, printer_pipe, printer_offline, null_device, image_file };
struct dos_handle_info {
    handle_kind kind = handle_kind::file;
    int printer = 0;                  // 1..3 for printers
    pid_t pid = -1;                   // spooler of a pipe printer
};

struct image_file;

// A host directory held open while a search walks it: each entry is looked
// at relative to it, not through its whole host path again.
class host_dir_handle {
public:
    explicit host_dir_handle(const std::string& path);
    ~host_dir_handle();
    host_dir_handle(const host_dir_handle&) = delete;
    host_dir_handle& operator=(const host_dir_handle&) = delete;
    // stat of a name in the directory (links followed); false when it fails.
    bool stat_entry(const std::string& name, const std::string& host_path, struct stat* st) const;
    // DOS attributes of an entry just stat'ed. The user attribute is read
    // only in a folder marked as keeping some (one look at the folder per
    // listing), and relative to it.
    std::uint8_t attributes_of(const std::string& name, const std::string& host_path, const struct stat& st) const;

private:
    int fd_ = -1;
    mutable int keeps_ = -1;  // -1 not looked yet, 0 no entry keeps attributes, 1 some may
};

struct dos_search {
    std::string host_dir;
    int drive = 0;
    char pattern[11] = {};
    std::uint8_t attr = 0;
    bool root = true;
    std::uint32_t generation = 0;
    bool label_only = false;
    bool image = false;               // a directory of a floppy image (host_dir: its DOS path)
    // The listing as it was at find first: find next walks the same entries
    // even when the directory changes meanwhile.
    std::shared_ptr<const dos_dir_listing> listing;
    std::shared_ptr<const host_dir_handle> dir;  // host directories only
};

struct dos_state {
    dos_drive drives[26];
    int current_drive = 2;
    std::map<std::string, std::shared_ptr<const dos_dir_listing>> dir_cache;
    // By directory identity, so a directory reached through a link is read once.
    std::map<std::pair<dev_t, ino_t>, dos_names_slot> names_cache;
    bool no_getxattrat = false;              // the kernel has no getxattrat: by path instead
    int dir_watch_fd = -1;                   // the change watches of racy folders
    bool watch_hand_off_set = false;         // its end at exit is handed to a child
    timespec last_unwatch{};                 // when a watch was last removed
    // Per host directory: the aliases given so far (host name to DOS name).
    std::map<std::string, std::map<std::string, std::string>> alias_memory;
    std::map<int, dos_handle_info> handles;  // handles opened through DOS
    std::map<int, std::shared_ptr<image_file>> image_files;  // those on diskette images
    void* dta = nullptr;
    std::vector<dos_search> searches;        // small ring of open searches
    std::uint32_t search_generation = 0;
    std::vector<std::string> env;
    dos_extended_error last_error{};
    critical_hook hook{};
    std::string printers[3];                  // VELM_LPTn settings
    int date_order = -1;                      // -1: from the host locale
    std::uint16_t version = 0x1606;           // 6.22
    std::uint32_t unique_counter = 0;
    // What handles 0-2 were when the console was recorded: a program on a
    // pseudo-terminal gets the terminal in place of exactly these.
    struct console_id {
        bool known = false;
        dev_t dev = 0;
        ino_t ino = 0;
    } console[3];
    std::uint16_t return_code = 0;            // function 4Dh
    std::string command_host;                 // our COMMAND.COM
    // The host's own PATH: host programs get it after the DOS-visible folders.
    std::string host_path;
    // Programs running in the background, by process id: the list-file
    // copies to remove when each ends.
    std::map<int, std::vector<std::string>> background;
    bool background_end_set = false;  // the program's end cancels them
};

dos_state& dos_st();

// Records a failure for the extended-error call and returns it.
int dos_fail(int code);
// Maps an errno value of a file operation to a DOS error code.
int dos_error_from_errno(int e);

// ---- Names ----------------------------------------------------------------

char dos_upper(char c);
bool dos_name_char(unsigned char c);
// True when name is a valid 8.3 name (any case); *upper gets its DOS form.
bool valid_83(std::string_view name, std::string* upper);
// "NAME.EXT" to the 11-character FCB form, "*" filling with "?".
void to_fcb_name(std::string_view name, char out[11]);
bool fcb_match(const char pattern[11], const char name[11]);
bool has_wildcards(std::string_view s);
// Listing of a host directory with DOS names (cached while it is unchanged).
const dos_dir_listing* dos_list_dir(const std::string& host_dir);
std::shared_ptr<const dos_dir_listing> dos_list_dir_shared(const std::string& host_dir);
void dos_forget_dir(const std::string& host_dir);
// The names of host_dir (st: its stat), read again only when it changed.
// The same object comes back while the contents are the same.
std::shared_ptr<const dos_dir_names> dos_dir_names_of(const std::string& host_dir, const struct stat& st);
// Forgets every folder's names and ends their change watches.
void dos_forget_names();
// The name index of the host name a plain DOS name (valid 8.3, no "~")
// stands for in a directory, as a full listing would name it now; -1: none.
// The answer is remembered, so a later listing gives the same.
int dos_plain_owner(const std::string& host_dir, const dos_dir_names& n, const std::string& dos);
// Entry i of a directory's names; links are followed to tell directories.
dos_dir_entry dos_names_entry(const std::string& host_dir, const dos_dir_names& n, std::uint32_t i);
// Whether a DOS name may be an alias (those always hold a "~").
inline bool may_be_alias(std::string_view dos) { return dos.find('~') != std::string_view::npos; }
std::string host_join(const std::string& dir, std::string_view name);
// A host file's whole contents; false when it cannot be read. Plain reads,
// so that the DOS layer does not bring the stream library's start-up along.
bool host_read_whole(const std::string& path, std::string* out);
std::string host_parent(const std::string& path);

// Name of the file that keeps a drive's volume label in its root; never listed.
constexpr std::string_view label_file_name = ".velm-label";

// ---- Path resolution ------------------------------------------------------

struct dos_resolved {
    int drive = 0;
    std::vector<std::string> parts;   // host components below the root
    std::string host;                 // full host path
    std::string dir_host;             // host directory holding the last part
    bool exists = false;              // the last part exists
    bool is_dir = false;
    bool root = false;                // the path names the drive root
    std::string device;               // "NUL", "PRN", "LPT1".. when a device
    std::string last;                 // last component as given (DOS form)
};

// Resolves a DOS path. A missing last component is allowed (exists = false,
// host name as DOS writes it, upper case); a missing directory on the way
// gives path not found. Unmapped drives raise the critical error first.
// Flags: missing directories on the way become such names too (for
// translating paths handed to host programs); NAME.COM / NAME.EXE find a
// host executable NAME (for lookups that only read).
enum : unsigned { resolve_missing_dirs = 1, resolve_program_alias = 2 };
int dos_resolve(std::string_view path, dos_resolved* out, unsigned flags = 0);
// The host executable without extension a NAME.COM / NAME.EXE stands for.
const dos_dir_entry* program_alias(const std::string& dir, const dos_dir_listing& l, std::string_view comp);
// The same found from the directory's names when NAME cannot be an alias.
bool find_program_alias(const std::string& dir, std::string_view comp, dos_dir_entry* out);
// The DOS name host entry host has in dir; empty when it is not there.
std::string dos_name_in(const std::string& dir, const std::string& host);
int drive_of(std::string_view path);  // 0 = A, current drive when none given
// Trims the blanks around a path, takes its drive (the current one when it
// names none) and leaves the rest. Errors: path not found for an empty path,
// invalid drive.
int take_drive(std::string_view* path, int* drive);
// The components of a path between its separators (\ or /), none empty.
std::vector<std::string_view> split_components(std::string_view p);
// Raises the critical error "drive not ready" for a drive and returns the
// DOS error the call then ends with, or 0 when a retry found the drive ready.
int raise_not_ready(int drive);
int dos_raise_critical(const critical_error& err);
// Checks the drive is usable (mapped host directory), raising the critical
// error for one that is not. Floppy images count as ready when allow_floppy.
int dos_check_drive(int drive, bool allow_floppy);
std::string dos_drive_host_dir(int drive, const std::vector<std::string>& parts);

// ---- Attributes and times -------------------------------------------------

std::uint8_t host_attributes(const std::string& host, bool* ok);
// The same from a stat already made of host.
std::uint8_t host_attributes_of(const std::string& host, const struct stat& st);
// The same with the stored byte already read (-1: none stored).
std::uint8_t host_attributes_from(const std::string& host, const struct stat& st, int stored);
// A folder some of whose entries keep DOS attributes in a user attribute
// carries this mark, so listings of other folders read none.
inline constexpr const char* keeps_attr_xattr = "user.velm.keepsattr";
// Where a file keeps its hidden, system and archive bits.
inline constexpr const char* attr_xattr_name = "user.velm.dosattr";
void mark_keeps_attributes(const std::string& host_dir);
// After a move into to_dir: marks it when the moved file keeps attributes.
void carry_keeps_attributes(const std::string& moved, const std::string& to_dir);
void dos_time_from_host(std::time_t t, std::uint16_t* date, std::uint16_t* time);
std::time_t host_time_from_dos(std::uint16_t date, std::uint16_t time);
int store_extra_attributes(const std::string& host, std::uint8_t attr);

// ---- Devices --------------------------------------------------------------

// Device name of a DOS name ("lpt1.txt" gives "LPT1"), empty when none.
std::string dos_device_name(std::string_view last_component);
int printer_open(int printer, int* handle);
// Writes to a printer handle, raising the critical error when offline.
int printer_write(int handle, const dos_handle_info& info, const void* buf, std::size_t n,
                  std::size_t* written);
void printer_close(const dos_handle_info& info);

// ---- Volume labels --------------------------------------------------------

int label_read(int drive, std::string* label);

// Entries of a directory on a floppy image (no labels, no long-name parts).
struct image_entry {
    char name[11];
    std::uint8_t attr;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t size;
    std::uint32_t slot;  // its place in the directory: find next goes on from there
};
int label_write(int drive, std::string_view label);  // empty removes

}  // namespace velm
