// The machine as the program sees it: the registers of a software interrupt,
// the BIOS data area, the equipment word, and the facts start-up asks about
// (processor, multitaskers, 4DOS/NDOS). Tests set the facts either way.
#pragma once

#include <cstdint>

namespace velm {

// Registers of a software interrupt call: in on entry, out on return.
struct regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
    bool zf = false, cf = false;  // zero and carry flags on return

    std::uint8_t ah() const { return ax >> 8; }
    std::uint8_t al() const { return ax & 0xFF; }
    std::uint8_t bh() const { return bx >> 8; }
    std::uint8_t bl() const { return bx & 0xFF; }
    std::uint8_t ch() const { return cx >> 8; }
    std::uint8_t cl() const { return cx & 0xFF; }
    std::uint8_t dh() const { return dx >> 8; }
    std::uint8_t dl() const { return dx & 0xFF; }
    void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
    void set_bh(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0x00FF) | (v << 8)); }
    void set_bl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
    void set_ch(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0x00FF) | (v << 8)); }
    void set_cl(std::uint8_t v) { cx = static_cast<std::uint16_t>((cx & 0xFF00) | v); }
    void set_dh(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0x00FF) | (v << 8)); }
    void set_dl(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0xFF00) | v); }
};

// BIOS data area (segment 0040h) offsets used by the BIOS services here.
namespace bda {
constexpr std::uint16_t equipment = 0x10;
constexpr std::uint16_t shift_flags = 0x17;
constexpr std::uint16_t shift_flags2 = 0x18;
constexpr std::uint16_t kbd_head = 0x1A;
constexpr std::uint16_t kbd_tail = 0x1C;
constexpr std::uint16_t kbd_buffer = 0x1E;   // 16 words
constexpr std::uint16_t video_mode = 0x49;
constexpr std::uint16_t columns = 0x4A;      // word
constexpr std::uint16_t page_size = 0x4C;    // word, bytes
constexpr std::uint16_t page_start = 0x4E;   // word
constexpr std::uint16_t cursor_pos = 0x50;   // 8 words: column low, row high
constexpr std::uint16_t cursor_end = 0x60;   // end scan line
constexpr std::uint16_t cursor_start = 0x61; // start scan line, bit 5 hides
constexpr std::uint16_t active_page = 0x62;
constexpr std::uint16_t crtc_port = 0x63;    // word: 3D4h colour, 3B4h mono
constexpr std::uint16_t mode_control = 0x65; // bit 5: blinking on
constexpr std::uint16_t timer_ticks = 0x6C;  // dword
constexpr std::uint16_t kbd_start = 0x80;    // word: buffer start offset
constexpr std::uint16_t kbd_end = 0x82;      // word: buffer end offset
constexpr std::uint16_t rows_minus_one = 0x84;
constexpr std::uint16_t char_height = 0x85;  // word
constexpr std::uint16_t video_control = 0x87;
constexpr std::uint16_t video_switches = 0x88;
constexpr std::uint16_t vga_flags = 0x89;
}  // namespace bda

std::uint8_t bda8(std::uint16_t off);
std::uint16_t bda16(std::uint16_t off);
void set_bda8(std::uint16_t off, std::uint8_t v);
void set_bda16(std::uint16_t off, std::uint16_t v);

// INT 11h: the equipment word.
std::uint16_t int11();

// ---- Machine facts -----------------------------------------------------------

enum class multitasker : std::uint8_t { none, windows, os2, desqview };
enum class dos_shell : std::uint8_t { none, four_dos, ndos };

struct machine_config {
    int cpu = 486;                       // 86, 186, 286, 386 or 486 (VELM_CPU)
    multitasker tasker = multitasker::none;  // VELM_MULTITASKER
    dos_shell shell = dos_shell::none;   // VELM_4DOS
    bool fpu = true;                     // a 486 has its coprocessor inside
};

struct machine_state {
    machine_config cfg;
    std::uint32_t time_slices = 0;  // idle calls given up to the multitasker
    std::uint8_t last_scan = 0;     // port 60h
    std::uint8_t port61 = 0;
    std::uint8_t crtc_index = 0;
    bool retrace = false;
    unsigned speaker_hz = 0;
    std::uint32_t tones = 0;        // tones started
};
machine_state& machine();

// Reads VELM_CPU, VELM_MULTITASKER, VELM_4DOS; unknown values keep the default.
machine_config machine_config_from_env();
void machine_reset(const machine_config& cfg = {});

// The processor type as the flag-register tests would find it.
int machine_cpu();

// I/O ports the program touches: the CGA status port (3DAh, whose retrace
// bits change with every read so that retrace waits end), the CRT
// controller, the keyboard data port (60h: the last scan code) and control
// port (61h), the interrupt controller (20h). Others read FFh.
std::uint8_t port_in(std::uint16_t port);
void port_out(std::uint16_t port, std::uint8_t value);
// The PC speaker at hz (0 = silent); the terminal rings its bell when a tone starts.
void speaker(unsigned hz);

// INT 2Fh, the multiplex interrupt: 1600h (Windows enhanced mode), 1680h
// (give up the time slice), D44Dh / E44Dh (4DOS / NDOS); XMS presence
// (4300h, 4310h) is answered by the XMS driver. Anything else is returned
// unchanged, as with no resident program claiming it.
void int2f(regs& r);
// INT 15h: DESQview time-slice calls (AX=1000h, 101Ah, 1025h).
void int15(regs& r);
// INT 21h AX=2B01h CX=4445h DX=5351h, the DESQview presence call: AL=FFh
// when absent (DOS's answer to a bad date), the DESQview version otherwise.
// Only that call is answered here; other INT 21h functions are the DOS
// services'.
void desqview_presence(regs& r);
// True when INT 2Fh is worth calling (its vector is set and not an IRET).
bool multiplex_installed();

}  // namespace velm
