/*
 * Forwards each seam function to the platform's DOS, keyboard, terminal and video calls, and DOS
 * error codes pass back unchanged. Only three functions add steps of their own. file_size seeks to
 * the end for the length and then back to offset 0. find_entry searches with its own find record.
 * country_date_order turns a failed country query into 0.
 */
#include "base/platform_seam.h"

#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace velm::platform_seam {

int open_read(const char* path, int* handle) { return dos_open(path, dos_open_read, handle); }

int create(const char* path, int* handle) { return dos_create(path, 0, handle); }

int read(int handle, void* buf, std::size_t count, std::size_t* got) { return dos_read(handle, buf, count, got); }

int write(int handle, const void* buf, std::size_t count, std::size_t* written) {
    return dos_write(handle, buf, count, written);
}

int file_size(int handle, std::uint32_t* size) {
    std::uint32_t pos = 0;
    // The end seek writes the file length into *size. If it fails, its error is returned and no
    // rewind is tried. The rewind's new offset (always 0) goes into pos and is not used.
    if (int rc = dos_seek(handle, 0, dos_seek_end, size)) return rc;
    return dos_seek(handle, 0, dos_seek_set, &pos);
}

int close(int handle) { return dos_close(handle); }

int remove(const char* path) { return dos_delete(path); }

int rename(const char* from, const char* to) { return dos_rename(from, to); }

int replace(const char* from, const char* to) { return dos_replace(from, to); }

int get_attributes(const char* path, std::uint8_t* attr) { return dos_get_attributes(path, attr); }

int set_attributes(const char* path, std::uint8_t attr) { return dos_set_attributes(path, attr); }

int find_entry(const char* path, std::uint8_t search_attr, std::uint8_t* found_attr) {
    // A search of our own must not disturb a find-next loop of the caller.
    dos_find_data dta{};
    int rc;
    {
        // The inner block limits the guard's lifetime to the find-first call alone. dta outlives
        // it, so its attr can still be read after the block closes.
        dos_dta_guard own(&dta);
        rc = dos_find_first(path, search_attr);
    }
    // found_attr may be null when only existence matters. The attributes are copied out only when
    // the search succeeded.
    if (rc == 0 && found_attr) *found_attr = dta.attr;
    return rc;
}

int change_dir(const char* path) { return dos_change_dir(path); }

int current_drive() { return dos_get_current_drive(); }

void set_current_drive(int drive) { dos_set_current_drive(drive); }

int current_dir(int drive, std::string* out) { return dos_get_current_dir(drive, out); }

int empty_tree(std::string_view dir, const std::vector<std::string>* keep,
               const std::vector<std::string>* spared) {
    return dos_empty_tree(dir, keep, spared);
}

const char* get_env(const char* name) { return dos_getenv(name); }

int country_date_order() {
    dos_country_info info{};
    // A failed query yields 0, and date_text treats 0 as month/day/year order.
    if (dos_get_country(&info) != 0) return 0;
    return info.date_format;
}

void clock_now(int* hours, int* minutes, int* seconds, int* hundredths) {
    dos_get_time(hours, minutes, seconds, hundredths);
}

void date_now(int* year, int* month, int* day) { dos_get_date(year, month, day); }

void pause_ms(int ms) { terminal_pause(ms); }

void flush_bios_keys() { keyboard_flush(); }

void bios_teletype(char c) { video_teletype(c); }

// Function 02h writes to standard output, handle 1.
void dos_char_out(char c) {
    std::size_t written = 0;
    // Neither the DOS error nor the written count is passed back, since the function returns
    // nothing.
    dos_write(1, &c, 1, &written);
}

}  // namespace velm::platform_seam
