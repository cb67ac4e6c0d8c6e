// What the program runner asks of the PC, in one table: the DOS services,
// the memory chain, the EMS and XMS drivers and program start. The defaults
// call the emulated PC; a test may replace one entry to make a single service
// fail the way a real machine can (a full disk, a driver that refuses), and
// port_reset() puts the defaults back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velm {

// Register image of a driver call (EMS INT 67h, the XMS entry point).
struct drv_regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
    const void* data = nullptr;  // what ds:si points at (EMS handle name, XMS move)
    std::uint16_t data_len = 0;  // its size, at most 16
    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
    std::uint8_t bl() const { return static_cast<std::uint8_t>(bx & 0xFF); }
};

// How a started child shows its console.
struct child_console {
    // Unset: the child gets the real terminal (full screen). Set: it runs on a
    // pseudo-terminal, its output goes here and typed keys go to it.
    std::function<void(const char*, std::size_t)> output;
    // Keys typed meanwhile: bytes put in buf, 0 none yet, -1 no more will come.
    std::function<int(char* buf, std::size_t cap)> input;
    int rows = 25, cols = 80;  // size the child is told
    // Full screen only: a pause shown on the plain terminal before VELM takes
    // the screen back, so the child's output stays in sight; *paused tells
    // whether it happened (a terminal nobody types at cannot pause).
    const char* pause_text = nullptr;
    bool* paused = nullptr;
    // Full screen only: the child's standard error is also handed here (it
    // still reaches the terminal).
    std::function<void(const char*, std::size_t)> errors;
};

struct pc_port {
    // Conventional memory.
    std::function<std::uint8_t*(std::uint16_t seg, std::uint16_t off, std::uint32_t len)> mem;
    std::function<std::uint16_t()> psp;        // VELM's program segment prefix
    std::function<std::uint16_t()> first_mcb;  // from the DOS list of lists
    // INT 21h 48h/49h/4Ah: 0 or DOS error; *largest gets the biggest block on failure.
    std::function<int(std::uint16_t paras, std::uint16_t* seg, std::uint16_t* largest)> mem_alloc;
    std::function<int(std::uint16_t seg)> mem_free;
    std::function<int(std::uint16_t seg, std::uint16_t paras, std::uint16_t* largest)> mem_resize;

    // EMS: the "EMMXXXX0" name at offset 10 of the INT 67h segment, and the call.
    std::function<bool()> ems_name_present;
    std::function<bool()> ems_device_ready;  // device open + IOCTL output status
    std::function<void(drv_regs&)> int67;
    // XMS: INT 2Fh AX=4300h answering 80h, then calls through the entry point.
    std::function<bool()> xms_installed;
    std::function<void(drv_regs&)> xms_call;

    // DOS drives and directories.
    std::function<int()> current_drive;  // 0 = A
    std::function<void(int drive)> set_drive;
    std::function<int(int drive1, std::string* dir)> get_cwd;  // 47h, no leading "\"
    std::function<int(const char* path)> chdir;
    // Find first: 0 and the attributes of the first hit, or a DOS error.
    std::function<int(const char* path, std::uint8_t attrs, std::uint8_t* found)> find_first;
    std::function<int(const char* path, std::uint16_t* attrs)> get_attr;
    std::function<std::uint16_t()> dos_version;  // major << 8 | minor
    std::function<bool(int drive1)> drive_remote;  // IOCTL 4409h/440Ah style answer
    // Set while path analysis runs: the private critical-error handler
    // (it fails the call and remembers that it was called).
    std::function<void(bool* flag)> set_critical_trap;  // null: restore previous

    // DOS files (handles are DOS handles).
    std::function<int(const char* path, std::uint16_t attr, int* h)> create;
    // 5Ah: dir ends in "\"; the chosen name is appended to *path.
    std::function<int(std::string* path, std::uint16_t attr, int* h)> create_unique;
    std::function<int(const char* path, int mode, int* h)> open;
    std::function<int(int h, void* buf, std::uint32_t n, std::uint32_t* got)> read;
    std::function<int(int h, const void* buf, std::uint32_t n, std::uint32_t* done)> write;
    std::function<int(int h, std::int32_t off, int whence, std::uint32_t* pos)> seek;
    std::function<int(int h)> close;
    std::function<int(const char* path)> unlink;
    std::function<int(int h, int* copy)> dup;
    std::function<int(int h, int target)> dup2;

    // DOS standard output on the console: characters through the video BIOS.
    std::function<void(const char* text)> console_out;

    // Environment.
    std::function<bool(const char* name, std::string* value)> getenv;
    std::function<std::vector<std::string>()> environment;  // NAME=value strings

    // DOS EXEC (4B00h): program with full DOS path, command tail without length
    // byte or CR, environment strings (empty: inherit). Returns the DOS return
    // word (4Dh) or -(DOS error) when the program could not be started.
    std::function<int(const char* program, const char* tail,
                      const std::vector<std::string>* env, const child_console& con)>
        exec;
};

pc_port& port();
void port_reset();

}  // namespace velm
