/*
 * Builds the default pc_port table, whose entries forward each request to the emulated PC's DOS,
 * memory, driver, video and terminal services. Along the way they adapt shapes: size_t counts
 * become 32-bit, attribute bytes are widened, the version bytes are swapped and drv_regs is copied
 * to and from register images. The table and the saved critical-error hook live in one file-level
 * state. port() fills the table on first use, which it detects by an empty mem entry. Tests may
 * overwrite entries through the returned reference, and port_reset() puts back any trapped hook
 * and rebuilds the defaults.
 */
#include "exec/pc_port.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/xms.h"
#include "platform/memory.h"
#include "platform/program_start.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace velm {

namespace {

struct port_state {
    pc_port table;
    // Meaningful only while trapping is true.
    critical_hook previous;  // the INT 24h hook in place before a trap
    bool trapping = false;
};
// The single state shared by port(), port_reset() and the critical-trap entry.
port_state ps;

// ctx is the bool* handed to set_critical_trap; each critical error sets it and is answered with
// critical_fail.
std::uint8_t trap_handler(const critical_error&, void* ctx) {
    *static_cast<bool*>(ctx) = true;
    return critical_fail;
}

// A driver call. A record given by pointer (XMS move, EMS handle name) is
// placed for the call at DS:SI in the prefix's first FCB area, which VELM
// itself never uses, and that area is put back afterwards.
void driver_call(drv_regs& d, bool xms_entry) {
    regs r;
    r.ax = d.ax;
    r.bx = d.bx;
    r.cx = d.cx;
    r.dx = d.dx;
    r.si = d.si;
    r.di = d.di;
    r.ds = d.ds;
    r.es = d.es;
    std::uint8_t saved[16];
    std::uint8_t* scratch = nullptr;
    // Only a record of at most 16 bytes is placed; otherwise DS:SI stay as the caller set them.
    if (d.data && d.data_len <= sizeof saved) {
        // Offset 5Ch of the prefix; its 16 bytes are saved first.
        scratch = mem_ptr(mem_psp(), 0x5C, 16);
        std::memcpy(saved, scratch, 16);
        std::memcpy(scratch, d.data, d.data_len);
        r.ds = mem_psp();
        r.si = 0x5C;
    }
    if (xms_entry)
        xms_call(r);
    else
        int67(r);
    // The borrowed prefix area is restored before the results are copied out.
    if (scratch) std::memcpy(scratch, saved, 16);
    d.ax = r.ax;
    d.bx = r.bx;
    d.cx = r.cx;
    d.dx = r.dx;
    d.si = r.si;
    d.di = r.di;
    // DS is not copied back, so the caller's ds field keeps its value.
    d.es = r.es;
}

pc_port defaults() {
    pc_port p;
    p.mem = [](std::uint16_t seg, std::uint16_t off, std::uint32_t len) {
        return mem_ptr(seg, off, len);
    };
    p.psp = [] { return mem_psp(); };
    p.first_mcb = [] {
        far_ptr lol = mem_list_of_lists();
        // The word just before the list-of-lists pointer holds the segment of the first memory
        // control block.
        return peek16(lol - 2);
    };
    p.mem_alloc = [](std::uint16_t paras, std::uint16_t* seg, std::uint16_t* largest) {
        return mem_allocate(paras, seg, largest);
    };
    p.mem_free = [](std::uint16_t seg) { return mem_free(seg); };
    p.mem_resize = [](std::uint16_t seg, std::uint16_t paras, std::uint16_t* largest) {
        return mem_resize(seg, paras, largest);
    };

    // EMS: the driver's name in the segment INT 67h points to.
    p.ems_name_present = [] {
        // Interrupt vectors start at 0:0 with four bytes each, so the segment of vector 67h is
        // read at offset 67h*4+2.
        std::uint16_t seg = peek16(far_addr(0, 0x67 * 4 + 2));
        // mem_ptr may give null, which the test below handles.
        const std::uint8_t* name = mem_ptr(seg, 10, 8);
        return seg != 0 && name && std::memcmp(name, "EMMXXXX0", 8) == 0;
    };
    p.ems_device_ready = [] { return ems_installed(); };
    p.int67 = [](drv_regs& r) { driver_call(r, false); };
    p.xms_installed = [] {
        regs q;
        q.ax = 0x4300;
        xms_multiplex(q);
        // AL = 80h from INT 2Fh AX=4300h means an XMS driver is present.
        return q.al() == 0x80;
    };
    p.xms_call = [](drv_regs& r) { driver_call(r, true); };

    p.current_drive = [] { return dos_get_current_drive(); };
    p.set_drive = [](int d) { dos_set_current_drive(d); };
    p.get_cwd = [](int drive1, std::string* dir) { return dos_get_current_dir(drive1, dir); };
    p.chdir = [](const char* path) { return dos_change_dir(path); };
    p.find_first = [](const char* path, std::uint8_t attrs, std::uint8_t* found) {
        dos_find_data dta{};
        int e;
        {
            // The guard points DOS at the local find data only inside this block, so the caller's
            // DTA is in place again afterwards.
            dos_dta_guard own(&dta);
            e = dos_find_first(path, attrs);
        }
        // *found is written only on success.
        if (e == 0) *found = dta.attr;
        return e;
    };
    p.get_attr = [](const char* path, std::uint16_t* attrs) {
        std::uint8_t a = 0;
        int e = dos_get_attributes(path, &a);
        if (e == 0) *attrs = a;
        return e;
    };
    p.dos_version = [] {
        std::uint16_t v = velm::dos_version();  // major in the low byte
        // The platform gives the major in the low byte; swapping makes major<<8|minor, e.g. 0x1606
        // (6.22) becomes 0x0616.
        return static_cast<std::uint16_t>((v & 0xFF) << 8 | v >> 8);
    };
    // Every drive is reported as local.
    p.drive_remote = [](int) { return false; };
    p.set_critical_trap = [](bool* flag) {
        // A non-null flag installs the trap and keeps the previous hook; null restores it only
        // while a trap is in place.
        if (flag) {
            ps.previous = dos_set_critical_hook(critical_hook{trap_handler, flag});
            ps.trapping = true;
        } else if (ps.trapping) {
            dos_set_critical_hook(ps.previous);
            ps.trapping = false;
        }
    };

    p.create = [](const char* path, std::uint16_t attr, int* h) {
        return dos_create(path, static_cast<std::uint8_t>(attr), h);
    };
    p.create_unique = [](std::string* path, std::uint16_t attr, int* h) {
        std::string full;
        int e = dos_create_unique(*path, static_cast<std::uint8_t>(attr), h, &full);
        // On success the directory is replaced by the full name of the created file.
        if (e == 0) *path = full;
        return e;
    };
    p.open = [](const char* path, int mode, int* h) {
        return dos_open(path, static_cast<std::uint8_t>(mode), h);
    };
    p.read = [](int h, void* buf, std::uint32_t n, std::uint32_t* got) {
        std::size_t g = 0;
        int e = dos_read(h, buf, n, &g);
        *got = static_cast<std::uint32_t>(g);
        return e;
    };
    p.write = [](int h, const void* buf, std::uint32_t n, std::uint32_t* done) {
        std::size_t d = 0;
        int e = dos_write(h, buf, n, &d);
        *done = static_cast<std::uint32_t>(d);
        return e;
    };
    p.seek = [](int h, std::int32_t off, int whence, std::uint32_t* pos) {
        return dos_seek(h, off, whence, pos);
    };
    p.close = [](int h) { return dos_close(h); };
    p.unlink = [](const char* path) { return dos_delete(path); };
    p.dup = [](int h, int* copy) { return dos_dup(h, copy); };
    p.dup2 = [](int h, int target) { return dos_force_dup(h, target); };

    p.getenv = [](const char* name, std::string* value) {
        const char* v = dos_getenv(name);
        if (!v) return false;
        *value = v;
        return true;
    };
    p.environment = [] { return dos_environment(); };
    p.console_out = [](const char* text) {
        // Each character goes through the video BIOS teletype; a null text prints nothing.
        for (; text && *text; ++text) video_teletype(*text);
    };
    p.exec = [](const char* program, const char* tail, const std::vector<std::string>* env,
                const child_console& con) {
        exec_io io;
        // The callbacks get con back through ctx, since the lambdas capture nothing.
        io.ctx = const_cast<child_console*>(&con);
        // An output callback selects the pseudo-terminal; without one the child gets the full
        // screen.
        if (con.output) {
            io.console = exec_console::pseudo_terminal;
            io.output = [](const char* b, std::size_t n, void* ctx) {
                static_cast<child_console*>(ctx)->output(b, n);
            };
            if (con.input)
                io.input = [](char* buf, std::size_t cap, void* ctx) {
                    return static_cast<child_console*>(ctx)->input(buf, cap);
                };
            io.rows = static_cast<std::uint16_t>(con.rows);
            io.cols = static_cast<std::uint16_t>(con.cols);
        } else {
            // The screen hands the terminal over for a full-screen run.
            io.leave_screen = [](void*) { terminal_suspend(); };
            // After the child, an optional pause runs on the plain terminal with its result stored
            // through paused, then the screen is taken back.
            io.enter_screen = [](void* ctx) {
                auto* c = static_cast<child_console*>(ctx);
                if (c->pause_text) {
                    bool done = terminal_pause_plain(c->pause_text);
                    if (c->paused) *c->paused = done;
                }
                terminal_resume();
            };
            if (con.errors)
                io.errors = [](const char* b, std::size_t n, void* ctx) {
                    static_cast<child_console*>(ctx)->errors(b, n);
                };
        }
        int e = dos_exec(program, tail, env, io);
        // A start failure comes back as -(DOS error); otherwise the result is the return code from
        // function 4Dh.
        if (e != 0) return -e;
        return static_cast<int>(dos_get_return_code());
    };
    return p;
}

}  // namespace

pc_port& port() {
    // An empty mem entry marks a table not yet filled.
    if (!ps.table.mem) ps.table = defaults();
    return ps.table;
}

void port_reset() {
    // The previous hook goes back first, so a pending trap is not left installed.
    if (ps.trapping) dos_set_critical_hook(ps.previous);
    ps = port_state{};
    // Rebuilding also discards entries a test replaced.
    ps.table = defaults();
}

}  // namespace velm
