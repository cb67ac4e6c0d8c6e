/*
 * Emulates the INT 67h expanded memory manager over one global ems_state. ems_reset sizes the page
 * pool from the config, creates the handle table and device header only for at least 16 KB, and
 * points the INT 67h vector at that header, or at 0. int67 dispatches on AH, checks handle,
 * physical and logical page numbers before changing anything, and puts the status in AH last.
 * Logical pages live in byte vectors per handle: map copies a page into the frame in emulated
 * memory, and write_back copies the frame back before that physical page shows something else, so
 * while a page is mapped its live copy is the frame.
 */
#include "platform/ems.h"

#include <cstdlib>
#include <cstring>

namespace velm {

namespace {

ems_state g_ems;

constexpr int k_handle_slots = 255;

// Physical page p starts p times 16 KB into segment E000h; page 3 begins at E000:C000.
far_ptr frame_page(int phys) { return far_addr(k_ems_frame_seg, 0) + phys * k_ems_page_bytes; }

// The packed form used in mapped and saved_map: handle 5, logical page 2 gives 0x00050002. Handles
// stay below 255, so the value is never negative and -1 stays free to mean unmapped.
std::int32_t key(int handle, int logical) { return (handle << 16) | logical; }

// Sums the pages of every used handle and subtracts that from the total. Function 43h refuses any
// request above this count, so the sum does not pass the total.
std::uint16_t free_pages() {
    std::uint32_t used = 0;
    for (const ems_handle& h : g_ems.handles)
        if (h.used) used += static_cast<std::uint32_t>(h.pages.size());
    return static_cast<std::uint16_t>(g_ems.total_pages - used);
}

// With no driver the table is empty, so every handle is rejected.
bool valid_handle(std::uint16_t h) { return h < g_ems.handles.size() && g_ems.handles[h].used; }

// Copies the frame contents of a physical page back into the page it shows.
void write_back(int phys) {
    // Nothing is shown on this physical page, so there is nothing to save.
    std::int32_t m = g_ems.mapped[phys];
    if (m < 0) return;
    ems_handle& h = g_ems.handles[m >> 16];
    std::size_t logical = m & 0xFFFF;
    // Nothing is copied for a handle that is no longer used or a page index past its pages.
    if (h.used && logical < h.pages.size()) mem_read(frame_page(phys), h.pages[logical].data(), k_ems_page_bytes);
}

// Saves the current contents first, so writes made through the frame survive a remap. With what =
// -1 it only saves and clears the slot.
void map(int phys, std::int32_t what) {
    write_back(phys);
    g_ems.mapped[phys] = what;
    if (what < 0) return;
    // Another physical page showing the same logical page must not later
    // write stale bytes back over it.
    for (int p = 0; p < 4; ++p)
        if (p != phys && g_ems.mapped[p] == what) write_back(p);
    // The copy loaded here already includes what the other windows wrote back just above.
    const ems_handle& h = g_ems.handles[what >> 16];
    mem_write(frame_page(phys), h.pages[what & 0xFFFF].data(), k_ems_page_bytes);
}

// Clears the handle's physical pages without writing back, since its pages are dropped. It then
// resets the slot, and its name and saved map go with it.
void release_handle(std::uint16_t handle) {
    for (int p = 0; p < 4; ++p)
        if (g_ems.mapped[p] >= 0 && (g_ems.mapped[p] >> 16) == handle) g_ems.mapped[p] = -1;
    g_ems.handles[handle] = ems_handle{};
}

}  // namespace

ems_state& ems() { return g_ems; }

// Accepts only a whole decimal number up to 32768. Empty text, trailing characters or larger
// values keep the 2048 default; "1000" gives 62 pages at reset.
ems_config ems_config_from_env() {
    ems_config cfg;
    if (const char* v = std::getenv("VELM_EMS_KB")) {
        char* end = nullptr;
        unsigned long kb = std::strtoul(v, &end, 10);
        if (end != v && *end == '\0' && kb <= 32768) cfg.kb = static_cast<unsigned>(kb);
    }
    return cfg;
}

// Drops all earlier handles and mappings without writing back. At 32768 KB the total is 2048
// pages, which fits 16 bits.
void ems_reset(const ems_config& cfg) {
    g_ems = ems_state{};
    g_ems.cfg = cfg;
    g_ems.total_pages = static_cast<std::uint16_t>(cfg.kb / 16);
    g_ems.mapped.fill(-1);
    std::uint32_t vec = 0;
    if (cfg.kb >= 16) {
        // Handle numbers 1 to 254 are for programs.
        g_ems.handles.resize(k_handle_slots);
        g_ems.handles[0].used = true;  // the operating system's handle, no pages
        // A device header whose name the program finds through INT 67h.
        mem_fill(far_addr(k_ems_driver_seg, 0), 0, 0x40);
        mem_write(far_addr(k_ems_driver_seg, 10), "EMMXXXX0", 8);
        poke8(far_addr(k_ems_driver_seg, 0x20), 0xCF);  // the entry point is real code elsewhere
        // Segment in the high word, offset in the low: 0680:0020.
        vec = (std::uint32_t{k_ems_driver_seg} << 16) | 0x0020;
    }
    // The vector is written even when it is 0, so a reset without EMS leaves no earlier vector
    // behind.
    poke32(far_addr(0, 0x67 * 4), vec);
}

bool ems_installed() { return !g_ems.handles.empty(); }

// With no driver it returns without touching any register.
void int67(regs& r) {
    using namespace ems_status_code;
    if (!ems_installed()) return;
    std::uint8_t status = ok;
    switch (r.ah()) {
    case 0x40: break;
    case 0x41: r.bx = k_ems_frame_seg; break;
    case 0x42:
        r.bx = free_pages();
        r.dx = g_ems.total_pages;
        break;
    // Checks in this order: zero pages, more than the total, more than the free pages, then the
    // first unused slot from 1. With 128 pages in all and 100 free, BX=120 gives not_enough_pages
    // and BX=200 gives too_many_pages.
    case 0x43: {
        if (r.bx == 0) { status = zero_pages; break; }
        if (r.bx > g_ems.total_pages) { status = too_many_pages; break; }
        if (r.bx > free_pages()) { status = not_enough_pages; break; }
        status = no_handles;
        for (std::size_t h = 1; h < g_ems.handles.size(); ++h) {
            if (g_ems.handles[h].used) continue;
            ems_handle& eh = g_ems.handles[h];
            eh.used = true;
            // Fresh pages read as FFh, like unwritten memory boards.
            eh.pages.assign(r.bx, std::vector<std::uint8_t>(k_ems_page_bytes, 0xFF));
            r.dx = static_cast<std::uint16_t>(h);
            status = ok;
            break;
        }
        break;
    }
    // DX handle, AL physical page 0-3, BX logical page, and BX=FFFFh unmaps. The handle is checked
    // first, so a bad handle wins over a bad page.
    case 0x44: {
        int phys = r.al();
        if (!valid_handle(r.dx)) { status = bad_handle; break; }
        if (phys > 3) { status = bad_physical_page; break; }
        if (r.bx == 0xFFFF) { map(phys, -1); break; }
        if (r.bx >= g_ems.handles[r.dx].pages.size()) { status = bad_logical_page; break; }
        map(phys, key(r.dx, r.bx));
        break;
    }
    case 0x45:
        if (!valid_handle(r.dx)) { status = bad_handle; break; }
        if (r.dx == 0) {
            // The system handle stays; only its pages go.
            g_ems.handles[0].pages.clear();
            break;
        }
        release_handle(r.dx);
        break;
    // Version 4.0 in BCD.
    case 0x46: r.set_al(0x40); break;
    case 0x47:
        if (!valid_handle(r.dx)) { status = bad_handle; break; }
        // One saved map per handle; a second save before a restore fails.
        if (g_ems.handles[r.dx].map_saved) { status = map_already_saved; break; }
        g_ems.handles[r.dx].map_saved = true;
        g_ems.handles[r.dx].saved_map = g_ems.mapped;
        break;
    case 0x48: {
        if (!valid_handle(r.dx)) { status = bad_handle; break; }
        ems_handle& h = g_ems.handles[r.dx];
        if (!h.map_saved) { status = no_saved_map; break; }
        h.map_saved = false;
        // Saved pages whose handle is no longer valid, or whose index is now past the handle's
        // page count, come back unmapped.
        std::array<std::int32_t, 4> want = h.saved_map;
        for (int p = 0; p < 4; ++p) {
            std::int32_t w = want[p];
            bool still_there = w >= 0 && valid_handle(static_cast<std::uint16_t>(w >> 16)) &&
                               std::size_t(w & 0xFFFF) < g_ems.handles[w >> 16].pages.size();
            map(p, still_there ? w : -1);
        }
        break;
    }
    case 0x4B: {
        std::uint16_t n = 0;
        // Handle 0 counts as well, so with nothing allocated BX is 1.
        for (const ems_handle& h : g_ems.handles) n = static_cast<std::uint16_t>(n + (h.used ? 1 : 0));
        r.bx = n;
        break;
    }
    case 0x4C:
        if (!valid_handle(r.dx)) { status = bad_handle; break; }
        r.bx = static_cast<std::uint16_t>(g_ems.handles[r.dx].pages.size());
        break;
    case 0x53:
        if (!valid_handle(r.dx)) { status = bad_handle; break; }
        // AL=0 copies the 8-byte name to ES:DI and AL=1 takes it from DS:SI. Names are copied as
        // raw bytes.
        if (r.al() == 0x00) {
            mem_write(far_addr(r.es, r.di), g_ems.handles[r.dx].name, 8);
        } else if (r.al() == 0x01) {
            mem_read(far_addr(r.ds, r.si), g_ems.handles[r.dx].name, 8);
        } else {
            status = bad_subfunction;
        }
        break;
    default: status = bad_function; break;
    }
    r.set_ah(status);
}

}  // namespace velm
