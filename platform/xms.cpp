/*
 * Emulates an XMS driver whose extended-memory blocks live in host vectors indexed by handle,
 * outside the emulated address space, so data reaches conventional memory only through the move
 * function. xms_reset sizes the handle table and places a far-return byte at the driver segment.
 * xms_multiplex gives that segment to a program through INT 2Fh, and calls to the entry point are
 * serviced by xms_call, which dispatches on AH and reports through AX and BL. All functions share
 * the single g_xms state. Until xms_reset installs a nonzero pool, the table is empty and every
 * call reports the driver as absent.
 */
#include "platform/xms.h"

#include <cstdlib>
#include <cstring>

namespace velm {

namespace {

xms_state g_xms;

// Usable handles; the table gets one extra slot because slot 0 stands for conventional memory and
// is never handed out.
constexpr int k_handles = 32;
// Where locked blocks appear to lie: above the first megabyte and the HMA.
constexpr std::uint32_t k_extended_base = 0x110000;

// Block sizes are always whole kilobytes, because allocation and reallocation both size them as a
// KB count times 1024, so the division loses nothing.
std::uint32_t used_kb() {
    std::uint32_t kb = 0;
    for (const xms_block& b : g_xms.handles)
        if (b.used) kb += static_cast<std::uint32_t>(b.bytes.size() / 1024);
    return kb;
}
// For example, an 8192 KB pool holding blocks of 1024 and 512 KB leaves 6656 KB.
std::uint32_t free_kb() { return g_xms.cfg.kb - used_kb(); }

// Rejects handle 0, handles past the table and free slots, so a freed handle fails here until
// function 09h reuses its slot.
bool valid(std::uint16_t h) { return h != 0 && h < g_xms.handles.size() && g_xms.handles[h].used; }

// Every error path goes through here, so AX and BL always change together.
void fail(regs& r, std::uint8_t code) {
    r.ax = 0;
    r.set_bl(code);
}
void ok(regs& r) {
    r.ax = 1;
    r.set_bl(0);
}

// The bytes a move touches on one side, or null with the error to report.
std::uint8_t* side(std::uint16_t handle, std::uint32_t offset, std::uint32_t len, bool source,
                   std::uint8_t* error) {
    // For handle 0 the 32-bit offset is a far pointer: 0x12340010 means 1234:0010, and the whole
    // length must map through mem_ptr.
    if (handle == 0) {
        far_ptr p = far_addr(static_cast<std::uint16_t>(offset >> 16), static_cast<std::uint16_t>(offset));
        std::uint8_t* b = mem_ptr(p, len);
        if (!b) *error = source ? xms_error::bad_source_offset : xms_error::bad_dest_offset;
        return b;
    }
    if (!valid(handle)) {
        *error = source ? xms_error::bad_source_handle : xms_error::bad_dest_handle;
        return nullptr;
    }
    std::vector<std::uint8_t>& bytes = g_xms.handles[handle].bytes;
    // Compares len against the room left instead of adding offset and len, so a huge offset cannot
    // wrap the sum; for example, size 1024, offset 1000 and len 100 gives 100 > 24, an error.
    if (offset > bytes.size() || len > bytes.size() - offset) {
        *error = source ? xms_error::bad_source_offset : xms_error::bad_dest_offset;
        return nullptr;
    }
    // The pointer stays valid only until the block is resized or freed; move uses it at once.
    return bytes.data() + offset;
}

void move(regs& r) {
    xms_move_record m;
    // A move record that cannot be read at DS:SI is reported as a bad length.
    if (!mem_read(far_addr(r.ds, r.si), &m, sizeof m)) return fail(r, xms_error::bad_length);
    // Odd lengths such as 3 are refused before either side is checked.
    if (m.length & 1) return fail(r, xms_error::bad_length);
    std::uint8_t err = 0;
    std::uint8_t* src = side(m.src_handle, m.src_offset, m.length, true, &err);
    if (!src) return fail(r, err);
    std::uint8_t* dst = side(m.dst_handle, m.dst_offset, m.length, false, &err);
    if (!dst) return fail(r, err);
    // memmove, because source and destination may overlap inside one handle; a zero length still
    // checks both sides and succeeds.
    if (m.length) std::memmove(dst, src, m.length);
    ok(r);
}

}  // namespace

xms_state& xms() { return g_xms; }

xms_config xms_config_from_env() {
    xms_config cfg;
    if (const char* v = std::getenv("VELM_XMS_KB")) {
        char* end = nullptr;
        // Only a whole decimal string up to 65535 is taken; "4k" or an empty value leaves the
        // default.
        unsigned long kb = std::strtoul(v, &end, 10);
        if (end != v && *end == '\0' && kb <= 65535) cfg.kb = static_cast<unsigned>(kb);
    }
    return cfg;
}

void xms_reset(const xms_config& cfg) {
    // Also clears the HMA flag, the A20 counts and every block.
    g_xms = xms_state{};
    g_xms.cfg = cfg;
    if (cfg.kb > 0) {
        // 33 slots, so k_handles handles can be in use at once.
        g_xms.handles.resize(k_handles + 1);
        // A far call to the entry point returns to its caller at once.
        poke8(far_addr(k_xms_driver_seg, 0), 0xCB);  // the entry point, a far return
    }
}

bool xms_installed() { return !g_xms.handles.empty(); }

void xms_multiplex(regs& r) {
    // When no driver is installed the registers stay untouched, so AL does not become 80h and the
    // caller sees no driver.
    if (!xms_installed()) return;
    if (r.ax == 0x4300) {
        r.set_al(0x80);
    } else if (r.ax == 0x4310) {
        r.es = k_xms_driver_seg;
        r.bx = 0;
    }
}

void xms_call(regs& r) {
    if (!xms_installed()) return fail(r, xms_error::not_implemented);
    switch (r.ah()) {
    case 0x00:
        // AX reports version 3.00 and BX an internal revision.
        r.ax = 0x0300;
        r.bx = 0x0395;
        r.dx = 1;  // the HMA exists
        return;
    case 0x01:
        if (g_xms.hma_taken) return fail(r, xms_error::hma_in_use);
        g_xms.hma_taken = true;
        return ok(r);
    case 0x02:
        if (!g_xms.hma_taken) return fail(r, xms_error::hma_not_allocated);
        g_xms.hma_taken = false;
        return ok(r);
    // A20 requests are only counted; disables never take a count below zero, and function 07h
    // reports A20 on whatever the counts are.
    case 0x03: ++g_xms.a20_global; return ok(r);
    case 0x04: if (g_xms.a20_global > 0) --g_xms.a20_global; return ok(r);
    case 0x05: ++g_xms.a20_local; return ok(r);
    case 0x06: if (g_xms.a20_local > 0) --g_xms.a20_local; return ok(r);
    case 0x07:
        // The address space always wraps to the HMA here: A20 is on.
        r.ax = 1;
        r.set_bl(0);
        return;
    case 0x08: {
        std::uint32_t f = free_kb();
        // AX is the largest free block and DX the total; with one pool they are the same.
        r.ax = static_cast<std::uint16_t>(f);
        r.dx = static_cast<std::uint16_t>(f);
        r.set_bl(f ? 0 : xms_error::no_memory);
        return;
    }
    case 0x09: {
        // First fit on the lowest free slot; the new block is zero-filled.
        if (r.dx > free_kb()) return fail(r, xms_error::no_memory);
        for (std::size_t h = 1; h < g_xms.handles.size(); ++h) {
            if (g_xms.handles[h].used) continue;
            g_xms.handles[h].used = true;
            g_xms.handles[h].locks = 0;
            g_xms.handles[h].bytes.assign(std::size_t(r.dx) * 1024, 0);
            r.ax = 1;
            r.dx = static_cast<std::uint16_t>(h);
            return;
        }
        return fail(r, xms_error::no_handles);
    }
    case 0x0A:
        if (!valid(r.dx)) return fail(r, xms_error::bad_handle);
        // A locked block cannot be freed; freeing resets the slot to its default so it can be
        // reused.
        if (g_xms.handles[r.dx].locks) return fail(r, xms_error::locked);
        g_xms.handles[r.dx] = xms_block{};
        return ok(r);
    case 0x0B: return move(r);
    case 0x0C: {
        if (!valid(r.dx)) return fail(r, xms_error::bad_handle);
        ++g_xms.handles[r.dx].locks;
        // Blocks appear one after the other, each at its handle's place.
        std::uint32_t addr = k_extended_base;
        // The lock address is the base plus the current sizes of all lower slots, free ones
        // counting 0. For example, with 4 KB in handle 1 and handle 2 free, locking handle 3 gives
        // 0x111000, so DX=0011h and BX=1000h.
        for (std::uint16_t h = 1; h < r.dx; ++h) addr += static_cast<std::uint32_t>(g_xms.handles[h].bytes.size());
        r.ax = 1;
        r.dx = static_cast<std::uint16_t>(addr >> 16);
        r.bx = static_cast<std::uint16_t>(addr);
        return;
    }
    case 0x0D:
        if (!valid(r.dx)) return fail(r, xms_error::bad_handle);
        if (!g_xms.handles[r.dx].locks) return fail(r, xms_error::not_locked);
        --g_xms.handles[r.dx].locks;
        return ok(r);
    case 0x0E: {
        if (!valid(r.dx)) return fail(r, xms_error::bad_handle);
        std::uint8_t free_handles = 0;
        // Counts the free slots, not counting slot 0.
        for (std::size_t h = 1; h < g_xms.handles.size(); ++h) free_handles += g_xms.handles[h].used ? 0 : 1;
        const xms_block& b = g_xms.handles[r.dx];
        r.ax = 1;
        r.set_bh(b.locks);
        r.set_bl(free_handles);
        r.dx = static_cast<std::uint16_t>(b.bytes.size() / 1024);
        return;
    }
    case 0x0F: {
        if (!valid(r.dx)) return fail(r, xms_error::bad_handle);
        xms_block& b = g_xms.handles[r.dx];
        if (b.locks) return fail(r, xms_error::locked);
        std::uint32_t now = static_cast<std::uint32_t>(b.bytes.size() / 1024);
        // Only growth is checked against free memory; shrinking always succeeds.
        if (r.bx > now && r.bx - now > free_kb()) return fail(r, xms_error::no_memory);
        // resize keeps the existing bytes and zero-fills any new kilobytes.
        b.bytes.resize(std::size_t(r.bx) * 1024, 0);
        return ok(r);
    }
    case 0x10:
        // No upper memory blocks on this machine.
        r.dx = 0;
        return fail(r, xms_error::no_umb);
    case 0x11: return fail(r, xms_error::bad_umb);
    default: return fail(r, xms_error::not_implemented);
    }
}

}  // namespace velm
