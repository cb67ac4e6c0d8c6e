// The few PC services the text-mode library talks to, in one place: video
// BIOS, keyboard BIOS, mouse driver, the equipment word, the BIOS data area,
// video memory and the DOS environment. Everything above this file is
// written the way it would be on the real machine.
#pragma once

#include <cstdint>

#include "base/platform_seam.h"
#include "platform/machine.h"

namespace velm {
struct critical_error;
}

namespace velm::pc {

// The registers of a software interrupt call: the machine's own record, so
// every register (BP and DS for INT 10h function 13h too) reaches the BIOS.
using regs = velm::regs;

void int10(regs& r);  // video BIOS
void int16(regs& r);  // keyboard BIOS
void int33(regs& r);  // mouse driver
bool mouse_driver_installed();  // INT 33h vector set and not an IRET
std::uint16_t equipment();      // INT 11h

std::uint8_t bda8(std::uint16_t off);  // BIOS data area 0040:off
std::uint16_t bda16(std::uint16_t off);
void set_bda8(std::uint16_t off, std::uint8_t v);

// Pointer to emulated memory at segment:offset, valid for at least `len` bytes,
// or null when the range leaves the address space.
std::uint8_t* mem(std::uint16_t seg, std::uint16_t off, std::uint32_t len);

void sound(unsigned hz);         // speaker on (0 = silence)
void idle();                     // give up the processor a moment (input may arrive)


// XMS move between conventional memory (handle 0, offset = segment:offset
// packed as seg << 16 | off) and an extended block; 0 or the XMS error code.
int xms_move(std::uint32_t len, std::uint16_t src_handle, std::uint32_t src_off,
             std::uint16_t dst_handle, std::uint32_t dst_off);

void port_out(std::uint16_t port, std::uint8_t value);
std::uint8_t port_in(std::uint16_t port);

// Keyboard interrupt and Ctrl-Break hooks. A keyboard hook sees each key
// press (scan code and shift byte at that moment) before the BIOS queue does
// and returns true to swallow it; a Ctrl-Break hook runs on Ctrl-Break.
using key_hook = bool (*)(std::uint8_t scan, std::uint8_t shift);
using break_hook = void (*)();
key_hook set_key_hook(key_hook h);        // returns the previous one
break_hook set_break_hook(break_hook h);  // returns the previous one

// Critical-error (INT 24h) handler: AX and DI as DOS passes them and the
// failing device driver's header; returns the action (0 ignore, 1 retry,
// 2 abort, 3 fail).
using critical_handler = std::uint8_t (*)(std::uint16_t ax, std::uint16_t di, const std::uint8_t* header);
critical_handler set_critical_handler(critical_handler h);
// The handler set_critical_handler installed and the machine's hook it took
// the vector from, put back when the handler is removed.
struct critical_forward {
    critical_handler current = nullptr;
    std::uint8_t (*before)(const velm::critical_error&, void*) = nullptr;
    void* before_ctx = nullptr;
};
int dos_major_version();
// DOS get extended error (AH=59h): error, class, action, locus.
void dos_extended_error(std::uint16_t* error, std::uint8_t* cls, std::uint8_t* action, std::uint8_t* locus);

// The DOS services the library needs are the ones the helpers below it use,
// under this layer's name: one implementation of each.
using platform_seam::bios_teletype;
using platform_seam::dos_char_out;
using platform_seam::find_entry;
using platform_seam::flush_bios_keys;
using platform_seam::get_env;
}  // namespace velm::pc
