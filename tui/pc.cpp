// Temporary stand-in PC until the emulated PC is in the tree: a colour VGA
// with text memory, the BIOS data area, a key queue and no mouse.
#include "tui/pc.h"

#include <cstdlib>
#include <cstring>
#include <deque>

namespace velm::pc {

namespace {
struct fake_pc {
    std::uint8_t video[0x8000];
    std::uint8_t bda[256];
    std::uint16_t cursor = 0, shape = 0x0607;
    std::deque<std::uint16_t> keys;
    std::uint8_t shift = 0;
    fake_pc() { reset(); }
    void reset() {
        for (int i = 0; i < 0x8000; i += 2) video[i] = ' ', video[i + 1] = 7;
        std::memset(bda, 0, sizeof bda);
        bda[0x84] = 24;
        bda[0x4A] = 80;
        cursor = 0;
        shape = 0x0607;
        keys.clear();
        shift = 0;
    }
};
fake_pc m;

void scroll(int up, int n, int t, int l, int b, int r, std::uint8_t attr) {
    int h = b - t + 1;
    if (n == 0 || n >= h) n = h;
    auto cell = [](int row, int col) { return &m.video[row * 160 + col * 2]; };
    if (up) {
        for (int row = t; row <= b; ++row)
            for (int c = l; c <= r; ++c) {
                std::uint8_t* d = cell(row, c);
                if (row + n <= b) std::memcpy(d, cell(row + n, c), 2);
                else d[0] = ' ', d[1] = attr;
            }
    } else {
        for (int row = b; row >= t; --row)
            for (int c = l; c <= r; ++c) {
                std::uint8_t* d = cell(row, c);
                if (row - n >= t) std::memcpy(d, cell(row - n, c), 2);
                else d[0] = ' ', d[1] = attr;
            }
    }
}
}  // namespace

void fake_reset() { m.reset(); }
key_hook g_key_hook = nullptr;
break_hook g_break_hook = nullptr;
critical_handler g_crit = nullptr;
void fake_push_key(std::uint16_t k) {
    if (g_key_hook && g_key_hook(std::uint8_t(k >> 8), m.shift)) return;
    m.keys.push_back(k);
}
void fake_break() { if (g_break_hook) g_break_hook(); }
void fake_set_shift(std::uint8_t s) { m.shift = s; }

void int10(regs& r) {
    switch (r.ah()) {
    case 0x00: for (int i = 0; i < 0x8000; i += 2) m.video[i] = ' ', m.video[i + 1] = 7; m.bda[0x49] = r.al() & 0x7F; break;
    case 0x01: m.shape = r.cx; break;
    case 0x02: m.cursor = r.dx; break;
    case 0x03: r.dx = m.cursor; r.cx = m.shape; break;
    case 0x06: scroll(1, r.al(), r.ch(), r.cl(), r.dh(), r.dl(), r.bh()); break;
    case 0x07: scroll(0, r.al(), r.ch(), r.cl(), r.dh(), r.dl(), r.bh()); break;
    case 0x08: { int o = (m.cursor >> 8) * 160 + (m.cursor & 0xFF) * 2; r.ax = std::uint16_t(m.video[o] | (m.video[o + 1] << 8)); break; }
    case 0x09: { int o = (m.cursor >> 8) * 160 + (m.cursor & 0xFF) * 2; for (int i = 0; i < r.cx && o + 1 < 0x8000; ++i, o += 2) m.video[o] = r.al(), m.video[o + 1] = r.bl(); break; }
    case 0x0F: r.ax = std::uint16_t(0x5000 | 3); break;
    case 0x12: if (r.bl() == 0x10) r.bx = 0x0003; break;
    case 0x1A: r.ax = 0x1A; r.bx = 8; break;
    default: break;
    }
}

void int16(regs& r) {
    switch (r.ah()) {
    case 0x00: case 0x10: if (m.keys.empty()) { r.ax = 0; return; } r.ax = m.keys.front(); m.keys.pop_front(); break;
    case 0x01: case 0x11: r.ax = m.keys.empty() ? 0 : m.keys.front(); r.zf = m.keys.empty(); break;
    case 0x02: r.ax = m.shift; break;
    default: break;
    }
}

bool key_ready() { return !m.keys.empty(); }

void int33(regs& r) { if (r.ax == 0 || r.ax == 0x21) r.ax = 0; }
bool mouse_driver_installed() { return false; }
std::uint16_t equipment() { return 0x0020; }
std::uint8_t bda8(std::uint16_t off) { return m.bda[off & 0xFF]; }
std::uint16_t bda16(std::uint16_t off) { return std::uint16_t(m.bda[off & 0xFF] | (m.bda[(off + 1) & 0xFF] << 8)); }
void set_bda8(std::uint16_t off, std::uint8_t v) { m.bda[off & 0xFF] = v; }
std::uint8_t* mem(std::uint16_t seg, std::uint16_t off, std::uint32_t len) {
    if (seg != 0xB800 || std::uint32_t(off) + len > 0x8000) return nullptr;
    return m.video + off;
}
bool env_has(const char* name) { return std::getenv(name) != nullptr; }
void sound(unsigned) {}
int xms_move(std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t, std::uint32_t) { return 0xA2; }
void dos_write(const char*) {}
void port_out(std::uint16_t, std::uint8_t) {}

}  // namespace velm::pc

namespace velm::pc {
key_hook set_key_hook(key_hook h) { auto o = g_key_hook; g_key_hook = h; return o; }
break_hook set_break_hook(break_hook h) { auto o = g_break_hook; g_break_hook = h; return o; }
critical_handler set_critical_handler(critical_handler h) { auto o = g_crit; g_crit = h; return o; }
int dos_major_version() { return 6; }
void dos_extended_error(std::uint16_t* e, std::uint8_t* c, std::uint8_t* a, std::uint8_t* l) { *e = 21; *c = 2; *a = 3; *l = 2; }
int dos_find_first(const char* spec, int) {
    if (spec[0] == 'A' && g_crit) {
        static const std::uint8_t hdr[18] = {};
        g_crit(0x0000, 2, hdr);
        return 83;
    }
    return 18;
}
}  // namespace velm::pc
