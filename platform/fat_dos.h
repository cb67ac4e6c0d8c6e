// DOS file services on floppy drives whose diskette is an image file: what
// dos_*.cpp hand over when a path or a handle belongs to such a drive. The
// image is read afresh for every call, so replacing the image file (or
// pointing a link at another one) is changing the diskette. Not for code
// outside platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_internal.h"
#include "platform/fat_volume.h"

namespace velm {

// A file open on an image: where its entry sits, the shared file pointer.
// Handles made by dup share one of these, as DOS handles share an SFT entry.
struct image_file {
    int drive = 0;
    fat_dirent entry;
    std::uint32_t position = 0;
    std::uint8_t access = 0;
    bool written = false;   // stamped with the time at the last close
    bool time_set = false;  // unless the time was set explicitly
};

// The image of a drive, opened and mounted for one call.
struct image_mount {
    fat_file_storage storage;
    fat_volume vol;
};
// Opens and mounts the diskette in a drive, raising the critical errors of
// an empty drive and (when write) of a write-protected diskette.
int image_mount_drive(int drive, bool write, image_mount* m);

// The drive is a floppy drive (with or without a diskette).
bool image_drive(int drive);
// The path belongs to an image: its drive is a floppy drive and it does not
// name a device (PRN, NUL... answer on every drive).
bool image_path(std::string_view path);
bool image_handle(int handle);

int image_open(std::string_view path, std::uint8_t mode, int* handle);
int image_create(std::string_view path, std::uint8_t attr, int* handle, bool must_be_new);
int image_read(int handle, void* buf, std::size_t count, std::size_t* got);
int image_read_at(int handle, std::uint32_t offset, void* buf, std::size_t count, std::size_t* got);
int image_write(int handle, const void* buf, std::size_t count, std::size_t* written);
int image_seek(int handle, std::int32_t offset, int method, std::uint32_t* position);
int image_close(int handle);
int image_dup(int handle, int* new_handle);
// Makes target another handle of the same open file.
int image_force_dup(int handle, int target);
int image_get_file_time(int handle, std::uint16_t* date, std::uint16_t* time);
int image_set_file_time(int handle, std::uint16_t date, std::uint16_t time);

int image_delete(std::string_view path);
int image_rename(std::string_view from, std::string_view to);
int image_host_name(std::string_view path, std::string* name);
int image_get_attributes(std::string_view path, std::uint8_t* attr);
int image_set_attributes(std::string_view path, std::uint8_t attr);

int image_full_path(std::string_view path, std::string* full);
int image_get_current_dir(int drive, std::string* dir);
int image_change_dir(std::string_view path);
int image_make_dir(std::string_view path);
int image_remove_dir(std::string_view path);

// For find first: the canonical form of a directory that exists ("A:\SUB").
int image_find_dir(std::string_view dir_path, std::string* canonical);
// The entries of that directory (no labels), read now.
int image_dir_entries(const std::string& canonical, std::vector<image_entry>* out);

// A host program cannot reach into an image: for the time it runs, the
// drive is a host folder holding a copy of the diskette's tree (stage out),
// and what changed there is written back afterwards (stage in). Stage in
// keeps going after a failure (a full disk) and returns the first one.
int image_stage_out(int drive, std::string* folder);
int image_stage_in(int drive, const std::string& folder);

int image_free_space(int drive, dos_disk_space* out);
int image_label_read(int drive, std::string* label);
int image_label_write(int drive, std::string_view label);

}  // namespace velm
