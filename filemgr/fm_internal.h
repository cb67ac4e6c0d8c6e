// What the directory window and the file operations share among themselves.
#pragma once

#include <cstdint>
#include <string>

#include "filemgr/dir_window.h"
#include "platform/dos.h"

namespace velm::fm_detail {

// DOS path pieces of a specification: "C:", "\DIR\", "NAME", ".EXT".
struct spec_parts {
    std::string drive, dir, name, ext;
};
spec_parts split_spec(const std::string& s);
std::string upper_text(std::string s);

// The configured sort key: 'N', 'E', 'D', 'S', 'T' or ' ' (unsorted).
char sort_key();
int count_entries(const dir_entry* table, int capacity);

// Free and total bytes of the drive of a DOS path (0 and 0 when it cannot
// be read).
void drive_space(const char* path, std::uint32_t* free_bytes, std::uint32_t* total);

// Keeps the transfer address of the caller around a search of our own.
class dta_guard {
public:
    explicit dta_guard(dos_find_data* dta) : old_(dos_get_dta()) { dos_set_dta(dta); }
    ~dta_guard() { dos_set_dta(old_); }
    dta_guard(const dta_guard&) = delete;
    dta_guard& operator=(const dta_guard&) = delete;

private:
    void* old_;
};

// Attribute text of the configuration's colour fields.
inline int attr_of(std::int16_t field) { return field & 0xFF; }

}  // namespace velm::fm_detail
