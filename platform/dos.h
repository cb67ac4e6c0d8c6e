// DOS file services over the host: the INT 21h functions the program calls,
// with DOS semantics (drive letters, upper-case 8.3 names, backslashes, DOS
// error codes) on top of real host directories.
//
// Every function that can fail returns 0 or a DOS error code (what AX holds
// after INT 21h returns with carry set); the last failure is also kept for
// the extended-error call. Handles are host file descriptors, so redirection
// with dos_force_dup reaches programs started afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_stamp.h"

namespace velm {

// DOS error codes.
enum : int {
    dos_invalid_function = 1,
    dos_file_not_found = 2,
    dos_path_not_found = 3,
    dos_too_many_open_files = 4,
    dos_access_denied = 5,
    dos_invalid_handle = 6,
    dos_insufficient_memory = 8,
    dos_bad_environment = 10,
    dos_bad_format = 11,
    dos_invalid_access = 12,
    dos_invalid_drive = 15,
    dos_remove_current_dir = 16,
    dos_not_same_device = 17,
    dos_no_more_files = 18,
    dos_write_protect = 19,
    dos_drive_not_ready = 21,
    dos_seek_error = 25,
    dos_write_fault = 29,
    dos_read_fault = 30,
    dos_general_failure = 31,
    dos_disk_full = 39,
    dos_file_exists = 80,
    dos_cannot_make = 82,
    dos_fail_on_int24 = 83,
};

// File attribute bits.
enum : std::uint8_t {
    dos_attr_read_only = 0x01,
    dos_attr_hidden = 0x02,
    dos_attr_system = 0x04,
    dos_attr_volume = 0x08,
    dos_attr_directory = 0x10,
    dos_attr_archive = 0x20,
};

// Open access modes (low three bits of AL for function 3Dh).
enum : std::uint8_t { dos_open_read = 0, dos_open_write = 1, dos_open_read_write = 2 };

// Seek methods of function 42h.
enum : int { dos_seek_set = 0, dos_seek_cur = 1, dos_seek_end = 2 };

constexpr int dos_max_path = 80;       // drive, directory and name
constexpr int dos_max_directory = 64;  // what function 47h can return

// ---- Set-up ---------------------------------------------------------------

// Back to the bare machine: only C: mapped (to "/"), current drive C:, its
// current directory the root, no open searches, no critical-error hook, the
// environment empty. Handles opened before stay open.
void dos_reset();

// Reads the settings (VELM_DRIVE_x, VELM_FLOPPY_x, VELM_LPTn, VELM_DATE_ORDER,
// VELM_DOS_VERSION, VELM_DOSBIN, VELM_COMSPEC), makes the host start
// directory the current directory (mapping a free letter to it when its DOS
// form breaks the DOS length limits) and builds the DOS environment from the
// host one; records handles 0-2 as the console and finds our COMMAND.COM.
// The program calls it once at start. Returns 0.
int dos_configure_from_host();

// Maps a drive (0 = A) to a host directory; an empty root removes the mapping.
void dos_map_drive(int drive, const std::string& host_root);
// Makes a drive a floppy drive backed by an image file (empty: no diskette).
void dos_map_floppy(int drive, const std::string& image_path);
bool dos_drive_mapped(int drive);
// Makes a mapped host drive report the free space of a disk of that many
// bytes (what its files leave of it), for trials of full disks; 0 ends it.
void dos_set_space_limit(int drive, std::uint64_t bytes);
// Host directory of a mapped drive, empty when unmapped or a floppy image.
std::string dos_drive_root(int drive);
// Printer n (1-3): a host file to append to, "|program args" to pipe to, or
// empty for an offline printer. Read when the printer is opened.
void dos_set_printer(int n, std::string_view setting);

// ---- Paths ----------------------------------------------------------------

// DOS path (relative or absolute, with or without drive) to the host path it
// names. Missing last components become host names as DOS writes them
// (upper case). Errors:
// path not found when a directory on the way does not exist.
int dos_to_host(std::string_view dos_path, std::string* host);
// Host path to its DOS form on the drive whose root holds it best
// (upper case, aliases, backslashes). Error path not found when no drive
// holds it.
int host_to_dos(const std::string& host_path, std::string* dos_path);
// Full canonical DOS form of a DOS path, "C:\DIR\NAME.EXT" (function 60h).
int dos_full_path(std::string_view dos_path, std::string* full);

// ---- Drives and directories ----------------------------------------------

int dos_get_current_drive();                // 0 = A
int dos_set_current_drive(int drive);       // returns the number of drives (26)
// Current directory of a drive (0 = default, 1 = A) without drive and
// without the leading backslash, as function 47h returns it ("" at the root).
int dos_get_current_dir(int drive, std::string* dir);
int dos_change_dir(std::string_view path);
int dos_make_dir(std::string_view path);
int dos_remove_dir(std::string_view path);
// Removes everything below a directory (not the directory itself) without
// following symbolic links: a link goes as a link, its target untouched, and
// a directory that is itself a link is refused. keep: entries of the
// directory itself to leave, as dos_tree_entries named them. 0 or the last
// DOS error. spared: DOS paths anywhere below to leave, with the folders
// that lead to them.
int dos_empty_tree(std::string_view dos_dir, const std::vector<std::string>* keep = nullptr,
                   const std::vector<std::string>* spared = nullptr);
// Removes every symbolic link below a directory (its whole tree, links
// never followed) and returns how many went. DOS has no links; an archiver
// that made one in the work directory (a member stored as a link) would let
// the next extraction or a viewer reach through it out of that directory.
int dos_remove_links(std::string_view dos_dir);
// The entries of a directory as dos_empty_tree knows them (opaque names).
int dos_tree_entries(std::string_view dos_dir, std::vector<std::string>* names);

struct dos_disk_space {
    std::uint16_t sectors_per_cluster;
    std::uint16_t available_clusters;
    std::uint16_t bytes_per_sector;
    std::uint16_t total_clusters;
};
// Function 36h (drive 0 = default, 1 = A). Figures are capped below 2 GB as
// DOS reports them.
int dos_get_free_space(int drive, dos_disk_space* out);

// ---- Files ----------------------------------------------------------------

int dos_open(std::string_view path, std::uint8_t mode, int* handle);
int dos_create(std::string_view path, std::uint8_t attr, int* handle);
int dos_create_new(std::string_view path, std::uint8_t attr, int* handle);
// Function 5Ah: dir is a directory path ending in a backslash; on success
// *path holds the full DOS path of the new file.
int dos_create_unique(std::string_view dir, std::uint8_t attr, int* handle,
                      std::string* path);
int dos_read(int handle, void* buf, std::size_t count, std::size_t* got);
// A read at an offset that leaves the file pointer alone (one call where DOS
// needs a seek and a read); devices and pipes read where they stand. The
// offset may lie past 4 GB (archive directories beyond the 32-bit offsets).
int dos_read_at(int handle, std::uint64_t offset, void* buf, std::size_t count, std::size_t* got);
// The whole length of an open file, also past the 4 GB a DOS seek can say.
int dos_file_length(int handle, std::uint64_t* length);
// A write of 0 bytes truncates the file at the current position.
int dos_write(int handle, const void* buf, std::size_t count, std::size_t* written);
int dos_seek(int handle, std::int32_t offset, int method, std::uint32_t* position);
// Copies up to count bytes from the current position of one file handle to
// that of another inside the host (no pass through the caller's buffer):
// *copied is what arrived, short at the end of the source or on a full
// disk (as a short write). 0 or the DOS error.
int dos_copy_data(int from, int to, std::uint32_t count, std::uint32_t* copied);
int dos_close(int handle);
int dos_dup(int handle, int* new_handle);
int dos_force_dup(int handle, int target);
int dos_delete(std::string_view path);
// Also across directories of one drive; the target must not exist.
int dos_rename(std::string_view from, std::string_view to);
// The host name (last component) of an existing file: the long name behind
// an 8.3 alias.
int dos_host_name(std::string_view path, std::string* name);
// Renames from into the directory of to (a DOS path whose own name is not
// used) under the host name host_name, so that a copied or moved file keeps
// its long name instead of getting its alias as its new name. The target
// must not exist; same drive only.
int dos_rename_as(std::string_view from, std::string_view to, const std::string& host_name);
// Puts the file from in the place of the existing file to (same drive) in
// one step, so that to is never missing or half-written: to keeps its host
// name (and case), the old file is gone only once the new one is there.
int dos_replace(std::string_view from, std::string_view to);
// Gives the file of handle to the host permissions of the file of handle
// from, as cp gives a new copy (less the umask), never the private mode of a
// temporary file. Nothing to do on a diskette.
int dos_copy_access(int from, int to);
int dos_get_file_time(int handle, std::uint16_t* date, std::uint16_t* time);
int dos_set_file_time(int handle, std::uint16_t date, std::uint16_t time);
int dos_get_attributes(std::string_view path, std::uint8_t* attr);
int dos_set_attributes(std::string_view path, std::uint8_t attr);

// ---- Find first / find next ----------------------------------------------

// The 43-byte disk transfer area that find first/next fill.
#pragma pack(push, 1)
struct dos_find_data {
    std::uint8_t reserved[21];  // search state, ours
    std::uint8_t attr;
    std::uint16_t time;
    std::uint16_t date;
    std::uint32_t size;
    char name[13];              // "NAME.EXT", NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(dos_find_data) == 43);
static_assert(offsetof(dos_find_data, attr) == 21);
static_assert(offsetof(dos_find_data, time) == 22);
static_assert(offsetof(dos_find_data, date) == 24);
static_assert(offsetof(dos_find_data, size) == 26);
static_assert(offsetof(dos_find_data, name) == 30);

// The transfer address: find first/next and the FCB search write there.
void dos_set_dta(void* dta);
void* dos_get_dta();
// Normal files always match; hidden, system and directory entries only when
// their bit is in attr; attr with the volume bit finds the volume label.
int dos_find_first(std::string_view pattern, std::uint8_t attr);
int dos_find_next();

// A search of our own points the transfer address at its own area for as
// long as it lives and gives the caller's back after, so that a find-next
// loop running around it is not disturbed.
class dos_dta_guard {
public:
    explicit dos_dta_guard(void* dta) : kept_(dos_get_dta()) { dos_set_dta(dta); }
    ~dos_dta_guard() { dos_set_dta(kept_); }
    dos_dta_guard(const dos_dta_guard&) = delete;
    dos_dta_guard& operator=(const dos_dta_guard&) = delete;

private:
    void* kept_;
};

// ---- Volume labels through extended FCBs ----------------------------------

// Extended FCB functions 11h (search first), 13h (delete) and 16h (create)
// for the volume-label attribute. fcb points at a 44-byte extended FCB (FFh,
// 5 reserved, attribute, drive 0 = default / 1 = A, 11-character name...).
// Return 0 (done) or FFh (failed), as AL does; the search copies the found
// label as an extended FCB into the transfer area.
std::uint8_t dos_fcb_find_first(void* fcb);
std::uint8_t dos_fcb_delete(void* fcb);
std::uint8_t dos_fcb_create(void* fcb);
// Label of a drive (0 = default) without padding; empty when there is none.
int dos_get_volume_label(int drive, std::string* label);

// ---- Machine facts --------------------------------------------------------

// Function 38h: the 34-byte country record.
#pragma pack(push, 1)
struct dos_country_info {
    std::uint16_t date_format;  // 0 m/d/y, 1 d/m/y, 2 y/m/d
    char currency[5];
    char thousands[2];
    char decimal[2];
    char date_sep[2];
    char time_sep[2];
    std::uint8_t currency_format;
    std::uint8_t currency_digits;
    std::uint8_t time_format;   // bit 0: 24-hour clock
    std::uint32_t case_map;
    char list_sep[2];
    std::uint8_t reserved[10];
};
#pragma pack(pop)
static_assert(sizeof(dos_country_info) == 34);
static_assert(offsetof(dos_country_info, date_sep) == 11);
static_assert(offsetof(dos_country_info, list_sep) == 22);

int dos_get_country(dos_country_info* out);
// Date order from a C library date format ("%d/%m/%Y" gives 1).
int date_order_from_format(std::string_view d_fmt);

// Functions 2Ah and 2Ch: the date and the time of day. The emulated PC has
// no clock of its own; both are the host's local time, as the file dates are.
void dos_get_date(int* year, int* month, int* day);
void dos_get_time(int* hours, int* minutes, int* seconds, int* hundredths);

// Function 30h: major version in the low byte, minor in the high byte.
std::uint16_t dos_version();

struct dos_extended_error {
    std::uint16_t code;
    std::uint8_t error_class;
    std::uint8_t action;
    std::uint8_t locus;
};
// Function 59h: the last error a DOS call returned.
dos_extended_error dos_get_extended_error();

// ---- Environment ----------------------------------------------------------

// The DOS environment, "NAME=value" strings in block order. PATH holds DOS
// directories separated by ";".
const std::vector<std::string>& dos_environment();
// Value of a variable (names compare without regard to case), or nullptr.
const char* dos_getenv(std::string_view name);
// putenv semantics: "NAME=value" sets, "NAME=" removes.
void dos_putenv(std::string_view entry);

// ---- Critical errors (INT 24h) --------------------------------------------

struct critical_error {
    std::uint8_t code;            // DI: 2 = drive not ready, 9 = out of paper...
    std::uint16_t ax;             // AH flags (bit 7 set: not a disk), AL drive
    std::uint8_t device_header[18];  // name at byte 10 for character devices
};
// Answers of the handler, as AL returns them.
enum : std::uint8_t { critical_ignore = 0, critical_retry = 1, critical_abort = 2, critical_fail = 3 };
using critical_handler = std::uint8_t (*)(const critical_error& err, void* ctx);
struct critical_hook {
    critical_handler handler = nullptr;
    void* ctx = nullptr;
};
// Installs a hook (the INT 24h vector) and returns the previous one. Without
// a hook every critical error is answered Fail.
critical_hook dos_set_critical_hook(critical_hook hook);
critical_hook dos_get_critical_hook();

}  // namespace velm
