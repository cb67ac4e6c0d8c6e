// The PC services of the text-mode library, forwarded to the emulated PC.
#include "tui/pc.h"


#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "platform/xms.h"
#include "tui/ui_state.h"

namespace velm::pc {

// Each of these forwards unchanged to the machine's own service of the same job.
void int10(regs& r) { velm::int10(r); }

void int16(regs& r) { velm::int16(r); }

void int33(regs& r) { velm::int33(r); }
bool mouse_driver_installed() { return velm::mouse_installed(); }

std::uint16_t equipment() { return velm::int11(); }
std::uint8_t bda8(std::uint16_t off) { return velm::bda8(off); }
std::uint16_t bda16(std::uint16_t off) { return velm::bda16(off); }
void set_bda8(std::uint16_t off, std::uint8_t v) { velm::set_bda8(off, v); }

std::uint8_t* mem(std::uint16_t seg, std::uint16_t off, std::uint32_t len) { return velm::mem_ptr(seg, off, len); }


void sound(unsigned hz) { velm::speaker(hz); }
void idle() { velm::terminal_idle(); }

int xms_move(std::uint32_t len, std::uint16_t src_handle, std::uint32_t src_off, std::uint16_t dst_handle,
             std::uint32_t dst_off) {
    // Without a driver the XMS "not implemented" code comes back and nothing is allocated.
    if (!velm::xms_installed()) return velm::xms_error::not_implemented;
    // The driver reads its move record from conventional memory (DS:SI).
    std::uint16_t seg = 0;
    // The move record has to sit in conventional memory, so a block is borrowed for it.
    if (velm::mem_allocate(1, &seg) != 0) return velm::xms_error::no_memory;
    velm::xms_move_record rec{len, src_handle, src_off, dst_handle, dst_off};
    // The record goes to seg:0, matching the DS:SI pair set below.
    velm::mem_write(velm::far_addr(seg, 0), &rec, sizeof rec);
    velm::regs r;
    // AH 0Bh selects the move function.
    r.ax = 0x0B00;
    r.ds = seg;
    r.si = 0;
    velm::xms_call(r);
    // The block is freed before the result is read, because the result is in the registers.
    velm::mem_free(seg);
    // AX 1 means success and gives 0; otherwise BL holds the XMS error code.
    return r.ax == 1 ? 0 : r.bl();
}

void port_out(std::uint16_t port, std::uint8_t value) { velm::port_out(port, value); }
std::uint8_t port_in(std::uint16_t port) { return velm::port_in(port); }

key_hook set_key_hook(key_hook h) { return velm::set_key_hook(h); }
break_hook set_break_hook(break_hook h) { return velm::set_break_hook(h); }

namespace {
// The machine's hook lands here and passes the error to the handler installed now, answering
// critical_fail when there is none.
std::uint8_t forward_critical(const velm::critical_error& e, void*) {
    critical_handler h = ui().critical.current;
    return h ? h(e.ax, e.code, e.device_header) : std::uint8_t(critical_fail);
}
}  // namespace

critical_handler set_critical_handler(critical_handler h) {
    critical_forward& f = ui().critical;
    critical_handler old = f.current;
    // Only the first install takes the machine hook and keeps the previous one. Swapping one
    // handler for another changes only current; a null handler puts the saved hook back.
    if (h && !f.current) {
        velm::critical_hook before = velm::dos_set_critical_hook(velm::critical_hook{forward_critical, nullptr});
        f.before = before.handler;
        f.before_ctx = before.ctx;
    }
    if (!h && f.current) velm::dos_set_critical_hook(velm::critical_hook{f.before, f.before_ctx});
    f.current = h;
    return old;
}

// The low byte of the version word is used as the major number.
int dos_major_version() { return velm::dos_version() & 0xFF; }

void dos_extended_error(std::uint16_t* error, std::uint8_t* cls, std::uint8_t* action, std::uint8_t* locus) {
    velm::dos_extended_error e = velm::dos_get_extended_error();
    *error = e.code;
    *cls = e.error_class;
    *action = e.action;
    *locus = e.locus;
}

}  // namespace velm::pc
