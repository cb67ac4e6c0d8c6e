#include "platform/machine.h"

#include <cstdlib>
#include <string_view>

#include "platform/memory.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "platform/xms.h"

namespace velm {

namespace {
machine_state g_machine;

far_ptr bda_addr(std::uint16_t off) { return far_addr(k_bios_data_seg, off); }

bool eq_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
}  // namespace

std::uint8_t bda8(std::uint16_t off) { return peek8(bda_addr(off)); }
std::uint16_t bda16(std::uint16_t off) { return peek16(bda_addr(off)); }
void set_bda8(std::uint16_t off, std::uint8_t v) { poke8(bda_addr(off), v); }
void set_bda16(std::uint16_t off, std::uint16_t v) { poke16(bda_addr(off), v); }

std::uint16_t int11() { return bda16(bda::equipment); }

machine_state& machine() { return g_machine; }

machine_config machine_config_from_env() {
    machine_config cfg;
    if (const char* v = std::getenv("VELM_CPU")) {
        int cpu = std::atoi(v);
        if (cpu == 86 || cpu == 186 || cpu == 286 || cpu == 386 || cpu == 486) cfg.cpu = cpu;
        cfg.fpu = cfg.cpu == 486;
    }
    if (const char* v = std::getenv("VELM_MULTITASKER")) {
        std::string_view s(v);
        if (eq_nocase(s, "windows")) cfg.tasker = multitasker::windows;
        else if (eq_nocase(s, "os2")) cfg.tasker = multitasker::os2;
        else if (eq_nocase(s, "desqview")) cfg.tasker = multitasker::desqview;
        else if (eq_nocase(s, "none")) cfg.tasker = multitasker::none;
    }
    if (const char* v = std::getenv("VELM_4DOS")) {
        std::string_view s(v);
        if (eq_nocase(s, "4dos")) cfg.shell = dos_shell::four_dos;
        else if (eq_nocase(s, "ndos")) cfg.shell = dos_shell::ndos;
        else if (eq_nocase(s, "none")) cfg.shell = dos_shell::none;
    }
    return cfg;
}

void machine_reset(const machine_config& cfg) {
    g_machine = machine_state{};
    g_machine.cfg = cfg;
    // Equipment word: two diskette drives, three printers, the coprocessor
    // bit from the configuration; the video bits are the adapter's.
    std::uint16_t equip = bda16(bda::equipment) & 0x0030;
    equip |= 0x0001 | 0x0040 | 0xC000;
    if (cfg.fpu) equip |= 0x0002;
    set_bda16(bda::equipment, equip);
    // The keyboard buffer lies where the BIOS keeps it.
    set_bda16(bda::kbd_start, bda::kbd_buffer);
    set_bda16(bda::kbd_end, bda::kbd_buffer + 32);
    set_bda16(bda::kbd_head, bda::kbd_buffer);
    set_bda16(bda::kbd_tail, bda::kbd_buffer);
    // INT 2Fh is always there from DOS 3 on: point it into the DOS data
    // segment, at something that is not an IRET.
    poke32(far_addr(0, 0x2F * 4), (std::uint32_t{k_dos_data_seg} << 16) | 0x0100);
    poke8(far_addr(k_dos_data_seg, 0x0100), 0xEA);  // a far jump, as a resident chain starts
}

int machine_cpu() { return g_machine.cfg.cpu; }

std::uint8_t port_in(std::uint16_t port) {
    switch (port) {
    case 0x3DA:
    case 0x3BA:
        // Display enable and vertical retrace toggle on every read.
        g_machine.retrace = !g_machine.retrace;
        return g_machine.retrace ? 0x09 : 0x00;
    case 0x3D4:
    case 0x3B4: return g_machine.crtc_index;
    case 0x3D5:
    case 0x3B5: return video_crtc_read(g_machine.crtc_index);
    case 0x60: return g_machine.last_scan;
    case 0x61: return g_machine.port61;
    default: return 0xFF;
    }
}

void port_out(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case 0x3D4:
    case 0x3B4: g_machine.crtc_index = value; break;
    case 0x3D5:
    case 0x3B5: video_crtc_write(g_machine.crtc_index, value); break;
    case 0x61: g_machine.port61 = value; break;
    default: break;  // end of interrupt and the like: nothing to do here
    }
}

void speaker(unsigned hz) {
    if (hz && !g_machine.speaker_hz) {
        ++g_machine.tones;
        terminal_bell();
    }
    g_machine.speaker_hz = hz;
}

bool multiplex_installed() {
    std::uint32_t v = peek32(far_addr(0, 0x2F * 4));
    if (v == 0) return false;
    return peek8(far_addr(static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v))) != 0xCF;
}

void int2f(regs& r) {
    const machine_config& c = g_machine.cfg;
    switch (r.ax) {
    case 0x1600:
        // Windows enhanced mode answers its version (3.10 here); without it
        // AL comes back 00h.
        if (c.tasker == multitasker::windows) r.ax = 0x0A03;
        else r.set_al(0x00);
        return;
    case 0x1680:
        // Give up the time slice: Windows and OS/2 answer AL=00h.
        if (c.tasker == multitasker::windows || c.tasker == multitasker::os2) {
            r.set_al(0x00);
            ++g_machine.time_slices;
            terminal_idle();
        }
        return;
    case 0xD44D:
        if (c.shell == dos_shell::four_dos) r.ax = 0x44DD;
        return;
    case 0xE44D:
        if (c.shell == dos_shell::ndos) r.ax = 0x44EE;
        return;
    case 0x4300:
    case 0x4310:
        xms_multiplex(r);
        return;
    default:
        return;
    }
}

void int15(regs& r) {
    if (g_machine.cfg.tasker != multitasker::desqview) return;
    if (r.ax == 0x1000 || r.ax == 0x101A || r.ax == 0x1025) {
        if (r.ax == 0x1000) {
            ++g_machine.time_slices;
            terminal_idle();
        }
    }
}

void desqview_presence(regs& r) {
    if (r.ax != 0x2B01 || r.cx != 0x4445 || r.dx != 0x5351) return;
    if (g_machine.cfg.tasker == multitasker::desqview) {
        r.bx = 0x0228;  // DESQview 2.40
        r.set_al(0x00);
    } else {
        r.set_al(0xFF);  // DOS rejects the date
    }
}

}  // namespace velm
