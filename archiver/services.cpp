// The archiver's services wired to the modules that provide them.
#include "archiver/services.h"

#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/memory.h"

namespace velm {

namespace {

// Makes a DOS path ("D:\OUT\" or "D:\OUT") the current drive and directory.
int change_to(const char* path) {
    std::string dir(path);
    if (dir.size() >= 2 && dir[1] == ':') {
        char letter = dir[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') return 15;  // invalid drive
        int drive = letter - 'A';
        if (!dos_drive_mapped(drive)) return 15;
        dos_set_current_drive(drive);
    }
    // DOS refuses a final backslash except on a root.
    if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') dir.pop_back();
    if (dir.size() == 2 && dir[1] == ':') return 0;
    return dos_change_dir(dir);
}

}  // namespace

archiver_services default_archiver_services() {
    archiver_services s;
    s.change_directory = change_to;
    s.free_memory = []() { return static_cast<long>(mem_largest_free()) * 16; };
    return s;
}

}  // namespace velm
