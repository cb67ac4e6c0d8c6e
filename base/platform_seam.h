// The few DOS and BIOS services that the format, time, path, configuration
// and INI modules need, in one place. Every function here is a one-line
// forward to the emulated PC; nothing else in those modules touches the
// machine, so the machine can change underneath without them noticing.
//
// Paths are DOS paths. Every function that can fail returns 0 or a DOS
// error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The packed date and time layout, the same one the file services use.
#include "platform/dos_stamp.h"

namespace velm::platform_seam {

// ---- Files ---------------------------------------------------------------
int open_read(const char* path, int* handle);
int create(const char* path, int* handle);  // create or truncate, read/write
int read(int handle, void* buf, std::size_t count, std::size_t* got);
int write(int handle, const void* buf, std::size_t count, std::size_t* written);
int file_size(int handle, std::uint32_t* size);  // leaves the position at the start
int close(int handle);
int remove(const char* path);
int rename(const char* from, const char* to);  // the target must not exist
// from takes the place of the existing file to in one step; to keeps its host name.
int replace(const char* from, const char* to);
int get_attributes(const char* path, std::uint8_t* attr);
int set_attributes(const char* path, std::uint8_t attr);

// ---- Directories and drives ----------------------------------------------
// Find first: 0 when an entry matching path and the search attributes
// exists; *found_attr gets its attributes.
int find_entry(const char* path, std::uint8_t search_attr, std::uint8_t* found_attr);
int change_dir(const char* path);
int current_drive();            // 0 = A
void set_current_drive(int drive);
// Current directory of a drive (0 = default, 1 = A) without the drive and
// the leading backslash, "" at the root.
int current_dir(int drive, std::string* out);
// Removes everything below a directory (not the directory itself), links as
// links and never followed; keep: entries of the directory itself to leave,
// spared: paths anywhere below to leave. 0 or the last DOS error.
int empty_tree(std::string_view dir, const std::vector<std::string>* keep,
               const std::vector<std::string>* spared);

// ---- Environment and machine facts ---------------------------------------
const char* get_env(const char* name);  // nullptr when unset
int country_date_order();               // the country record's date-format word
// DOS get time and get date.
void clock_now(int* hours, int* minutes, int* seconds, int* hundredths);
void date_now(int* year, int* month, int* day);
// Waiting for the clock: the screen is shown and the processor given away
// for about ms milliseconds.
void pause_ms(int ms);

// ---- Keyboard and character output ---------------------------------------
void flush_bios_keys();
void bios_teletype(char c);  // page 0
void dos_char_out(char c);

}  // namespace velm::platform_seam
