// What the directory window and the file operations share among themselves.
#pragma once

#include <cstdint>
#include <string>

#include "base/paths.h"
#include "base/text.h"
#include "filemgr/dir_window.h"
#include "platform/dos.h"

namespace velm::fm_detail {

// The configured sort key: 'N', 'E', 'D', 'S', 'T' or ' ' (unsorted).
char sort_key();
int count_entries(const dir_entry* table, int capacity);

// Free and total bytes of the drive of a DOS path (0 and 0 when it cannot
// be read).
void drive_space(const char* path, std::uint32_t* free_bytes, std::uint32_t* total);

// A byte count right-aligned in width columns, with thousands commas when
// they fit: drives of 1 GB and more need 13 columns with them.
std::string fit_count(unsigned long value, int width);

// Attribute text of the configuration's colour fields.
inline int attr_of(std::int16_t field) { return field & 0xFF; }

}  // namespace velm::fm_detail
