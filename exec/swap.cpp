/*
 * Swaps the program's own memory out to EMS, XMS or a file, runs a child from a small resident
 * stub in the retained area of the program segment prefix, then reads the memory back.
 * prepare_swap is called first: it resets the shared swap_runtime, counts the program's own blocks
 * and their size, and picks and allocates a medium. start_child then copies the retained area
 * aside and writes the image as a chain: each block is followed by the descriptor of the next one.
 * It then fills the area with the stub's data, handles and the EXEC block, and calls
 * resident_stub. The stub shrinks and frees memory, runs the child, grows back and replays the
 * chain in the same order before start_child restores handles and the saved area bytes.
 */
#include "exec/swap.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "exec/exec_state.h"
#include "exec/exec_types.h"
#include "exec/pc_port.h"
#include "platform/bytes.h"
#include "base/text.h"

namespace velm {

namespace {

// Offsets inside the program segment prefix.
constexpr std::uint16_t psp_handles = 0x18;
// Word holding the environment segment; 0 is taken as no environment.
constexpr std::uint16_t psp_env = 0x2C;
// Handle count word and far pointer to the handle table; together with the 20 bytes at psp_handles
// they are saved and restored around the child.
constexpr std::uint16_t psp_handle_count = 0x32;
constexpr std::uint16_t psp_handle_ptr = 0x34;

// A 16 KB EMS page holds 1024 paragraphs of 16 bytes, so the EMS cursor maps a new page after
// every 1024 paragraphs.
constexpr std::uint16_t ems_page_paras = 1024;
// File transfers move at most 0x8FF paragraphs at once, which keeps one call below 64 KB. A larger
// count goes in 0x800-paragraph steps, so 0x1000 paragraphs are two writes of 0x800 and 0x900
// paragraphs are 0x800 and then 0x100.
constexpr std::uint16_t file_chunk = 0x800;
constexpr std::uint16_t file_chunk_max = 0x8FF;

// A DOS version from 3.33 on may keep the handle table outside the prefix.
bool handle_table_movable(std::uint16_t v) {
    // The version word has the major number in the high byte and the minor in the low byte, so
    // 3.33 is 0x0321 and passes while 0x031E (3.30) does not.
    int major = v >> 8, minor = v & 0xFF;
    return major > 3 || (major == 3 && minor >= 33);
}

// Swap state shared by prepare_swap, the writers, the readers and the stub: page and paragraph
// cursors, the XMS offset, the record and the descriptors being chained.
swap_runtime& sw() { return exec().swap; }

// Gives a pointer to len bytes at seg:off, or null when the range cannot be reached; every caller
// checks for null before touching the bytes.
std::uint8_t* at(std::uint16_t seg, std::uint16_t off, std::uint32_t len) {
    return port().mem(seg, off, len);
}

// Memory control block fields: mark is 'M' for a block with successors and 'Z' for the last one,
// owner is a PSP segment (0 for free) and size counts paragraphs after the header.
struct mcb_info {
    std::uint8_t mark = 0;
    std::uint16_t owner = 0;
    std::uint16_t size = 0;
};

// On an unreadable header all fields stay 0, so any walk that requires mark 'M' or 'Z' stops
// there.
mcb_info read_mcb(std::uint16_t seg) {
    mcb_info m;
    const std::uint8_t* p = at(seg, 0, 16);
    if (!p) return m;
    m.mark = p[0];
    m.owner = get_u16le(p + 1);
    m.size = get_u16le(p + 3);
    return m;
}

// Only the mark, owner and size bytes are written; the rest of the header paragraph is left as it
// was.
void write_mcb(std::uint16_t seg, std::uint8_t mark, std::uint16_t owner, std::uint16_t size) {
    std::uint8_t* p = at(seg, 0, 16);
    if (!p) return;
    p[0] = mark;
    put_u16le(p + 1, owner);
    put_u16le(p + 3, size);
}

// A chain walk never goes past the top of the address space.
bool next_mcb(std::uint16_t seg, const mcb_info& m, std::uint16_t* next) {
    // The next header follows the data, so it is seg + size + 1. For example, header 0x1000 with
    // size 0x20 gives 0x1021, and any result of 0xFFFF or above ends the walk.
    std::uint32_t n = static_cast<std::uint32_t>(seg) + m.size + 1;
    if (n >= 0xFFFF) return false;
    *next = static_cast<std::uint16_t>(n);
    return true;
}

// A block counts as one of ours to swap when our PSP owns it and it is neither the block holding
// the program itself nor an environment block kept resident by swap_keep_env.
bool is_further(std::uint16_t seg, const mcb_info& m, const swap_record& r, std::uint16_t psp) {
    return m.owner == psp && seg != r.own_mcb && seg != r.env_keep;
}

// ---- Driver calls the swap code makes itself ----

int ems(std::uint16_t ax, std::uint16_t bx, std::uint16_t dx, drv_regs* out = nullptr) {
    // Issues INT 67h with the function in AH and returns AH, the driver status, where 0 means
    // success; out receives all registers when given.
    drv_regs r;
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    port().int67(r);
    if (out) *out = r;
    return r.ah();
}

// The move record goes to its slot in the retained area (set aside while
// the image is written, the stub's own while it is read back).
bool xms_move(const xms_move_record& m) {
    // The move record must lie in our own segment because DS:SI points the driver at it; its slot
    // is within the retained area.
    constexpr std::uint16_t slot = retained_data_offset + offsetof(retained_area, xms_move);
    std::uint16_t psp = port().psp();
    std::uint8_t* p = at(psp, slot, sizeof m);
    if (!p) return false;
    std::memcpy(p, &m, sizeof m);
    drv_regs r;
    // XMS function 0Bh moves a block described by the record; AX is 1 when the move succeeded.
    r.ax = 0x0B00;
    r.ds = psp;
    r.si = slot;
    port().xms_call(r);
    return r.ax == 1;
}

void xms_free(std::uint16_t h) {
    drv_regs r;
    // XMS function 0Ah frees the handle in DX; its result is not checked.
    r.ax = 0x0A00;
    r.dx = h;
    port().xms_call(r);
}

void delete_swap_file(swap_record& r) {
    // Handle 0xFFFF marks "no open file", so the file is closed only when still open, and the name
    // is unlinked either way.
    if (r.handle != 0xFFFF) port().close(static_cast<int>(r.handle));
    r.handle = 0xFFFF;
    port().unlink(r.swap_name);
}

void release(swap_record& r) {
    // Medium codes: 1 is EMS (freed with function 45h), 2 is XMS and 4 is the swap file. Setting
    // medium to 0 makes a second call do nothing.
    switch (r.medium) {
    case 1: ems(0x4500, 0, r.handle); break;
    case 2: xms_free(r.handle); break;
    case 4: delete_swap_file(r); break;
    default: break;
    }
    r.medium = 0;
}

// ---- Writing the image ----

// Copies paragraphs from conventional memory to the medium.
bool put_paras(swap_record& r, std::uint16_t seg, std::uint16_t off, std::uint16_t paras) {
    swap_runtime& s = sw();
    switch (r.medium) {
    case 1: {
        // Paragraphs are copied one at a time from a linear address, which is turned back into a
        // segment and a 0-15 offset for each 16-byte piece.
        std::uint32_t src = static_cast<std::uint32_t>(seg) * 16 + off;
        for (std::uint16_t i = 0; i < paras; ++i, src += 16) {
            // ems_para counts the paragraphs already used in the mapped page. It starts at 1024
            // with page -1, so the first paragraph maps logical page 0 into physical page 0
            // (function 44h, AL 0).
            if (s.ems_para == ems_page_paras) {
                ++s.ems_page;
                if (ems(0x4400, static_cast<std::uint16_t>(s.ems_page), r.handle) != 0) return false;
                s.ems_para = 0;
            }
            // The frame offset is at most 1023 * 16 = 16368, within the 16 KB page.
            std::uint8_t* dst = at(r.ems_frame, static_cast<std::uint16_t>(s.ems_para * 16), 16);
            const std::uint8_t* p = at(static_cast<std::uint16_t>(src >> 4),
                                       static_cast<std::uint16_t>(src & 15), 16);
            if (!dst || !p) return false;
            std::memcpy(dst, p, 16);
            ++s.ems_para;
        }
        return true;
    }
    case 2: {
        // The record reads length, source handle and offset, then destination handle and offset.
        // Source handle 0 means the offset is a segment:offset far pointer into conventional
        // memory.
        xms_move_record m{static_cast<std::uint32_t>(paras) * 16, 0,
                          static_cast<std::uint32_t>(seg) << 16 | off, r.handle, s.xms_offset};
        if (!xms_move(m)) return false;
        // The offset moves on so that the next block and descriptor land right after this one in
        // the same XMS handle.
        s.xms_offset += m.length;
        return true;
    }
    case 4: {
        while (paras > 0) {
            std::uint16_t n = paras <= file_chunk_max ? paras : file_chunk;
            std::uint32_t bytes = static_cast<std::uint32_t>(n) * 16;
            const std::uint8_t* p = at(seg, off, bytes);
            std::uint32_t done = 0;
            if (!p || port().write(static_cast<int>(r.handle), p, bytes, &done) != 0 ||
                done != bytes)
                return false;
            // The segment advances by the paragraphs written while the offset stays, which keeps
            // every chunk addressable from a single segment.
            seg = static_cast<std::uint16_t>(seg + n);
            paras = static_cast<std::uint16_t>(paras - n);
        }
        return true;
    }
    default: return false;
    }
}

// A descriptor goes through the same writer from a paragraph of the retained
// area, whose own contents are already set aside.
bool put_descriptor(swap_record& r, const block_descriptor& d, std::uint16_t psp) {
    // This slot's real contents were copied aside by start_child before writing began, so it can
    // be reused as a staging paragraph for each descriptor.
    constexpr std::uint16_t slot = retained_data_offset + offsetof(retained_area, own);
    std::uint8_t* p = at(psp, slot, 16);
    if (!p) return false;
    // Exactly 16 bytes, one paragraph, are copied; the writers assume the descriptor fits in one
    // paragraph.
    std::memcpy(p, &d, 16);
    // XMS takes it in one 16-byte move; EMS and the file as one paragraph.
    if (r.medium == 2) {
        swap_runtime& s = sw();
        xms_move_record m{16, 0, static_cast<std::uint32_t>(psp) << 16 | slot, r.handle,
                          s.xms_offset};
        if (!xms_move(m)) return false;
        s.xms_offset += 16;
        return true;
    }
    // The slot's linear address is turned into a paragraph-aligned segment and an offset so that
    // put_paras can copy it as one paragraph.
    std::uint32_t lin = static_cast<std::uint32_t>(psp) * 16 + slot;
    return put_paras(r, static_cast<std::uint16_t>(lin >> 4), static_cast<std::uint16_t>(lin & 15),
                     1);
}

// ---- Reading it back (the resident stub) ----

bool get_paras(swap_record& r, std::uint16_t seg, std::uint16_t off, std::uint32_t paras,
               int file) {
    // Mirrors put_paras with source and destination swapped. The file handle comes as a parameter
    // because the write handle was closed and the stub reopens the file by name.
    swap_runtime& s = sw();
    switch (r.medium) {
    case 1: {
        std::uint32_t dst = static_cast<std::uint32_t>(seg) * 16 + off;
        for (std::uint32_t i = 0; i < paras; ++i, dst += 16) {
            if (s.ems_para == ems_page_paras) {
                ++s.ems_page;
                if (ems(0x4400, static_cast<std::uint16_t>(s.ems_page), r.handle) != 0) return false;
                s.ems_para = 0;
            }
            const std::uint8_t* src = at(r.ems_frame, static_cast<std::uint16_t>(s.ems_para * 16), 16);
            std::uint8_t* p = at(static_cast<std::uint16_t>(dst >> 4),
                                 static_cast<std::uint16_t>(dst & 15), 16);
            if (!src || !p) return false;
            std::memcpy(p, src, 16);
            ++s.ems_para;
        }
        return true;
    }
    case 2: {
        // The source is the XMS handle at the running offset, and the destination is handle 0, a
        // far pointer into conventional memory.
        xms_move_record m{paras * 16, r.handle, s.xms_offset, 0,
                          static_cast<std::uint32_t>(seg) << 16 | off};
        if (!xms_move(m)) return false;
        s.xms_offset += m.length;
        return true;
    }
    case 4: {
        while (paras > 0) {
            std::uint32_t n = paras <= file_chunk_max ? paras : file_chunk;
            std::uint32_t bytes = n * 16;
            std::uint8_t* p = at(seg, off, bytes);
            std::uint32_t got = 0;
            if (!p || port().read(file, p, bytes, &got) != 0 || got != bytes) return false;
            seg = static_cast<std::uint16_t>(seg + n);
            paras -= n;
        }
        return true;
    }
    default: return false;
    }
}

// Makes a DOS memory block start exactly at `seg` with `size` paragraphs,
// out of free memory. False when the range is not free.
bool recreate_block(std::uint16_t first, std::uint16_t seg, std::uint16_t size) {
    // Walks the chain from first until it reaches the block covering seg; only a free block there
    // can be shaped.
    std::uint16_t b = first;
    for (int guard = 0; guard < 0x10000; ++guard) {
        mcb_info m = read_mcb(b);
        if (m.mark != 'M' && m.mark != 'Z') return false;
        // The header is at b and its data at b+1..b+size, so seg may be anywhere from b to end.
        std::uint32_t end = static_cast<std::uint32_t>(b) + m.size;  // last paragraph
        if (seg >= b && seg <= end) {
            if (m.owner != 0) return false;
            // For example, a free block at 0x2000 with size 0x100 ends at 0x2100. Splitting at
            // 0x2040 leaves 0x3F paragraphs below it, and a new header at 0x2040 gets 0xC0
            // paragraphs.
            if (seg > b) {  // split so a block starts exactly at seg
                write_mcb(b, 'M', 0, static_cast<std::uint16_t>(seg - b - 1));
                write_mcb(seg, m.mark, 0, static_cast<std::uint16_t>(end - seg));
            }
            // Merge following free blocks until the size is reached.
            mcb_info cur = read_mcb(seg);
            // Each merge absorbs the next free block together with its header paragraph, and takes
            // that block's mark so the last-block marker is kept.
            while (cur.size < size) {
                if (cur.mark != 'M') return false;
                std::uint16_t nx = static_cast<std::uint16_t>(seg + cur.size + 1);
                mcb_info n = read_mcb(nx);
                if (n.owner != 0 || (n.mark != 'M' && n.mark != 'Z')) return false;
                cur.size = static_cast<std::uint16_t>(cur.size + n.size + 1);
                cur.mark = n.mark;
                write_mcb(seg, cur.mark, 0, cur.size);
            }
            // For example, a current size of 0x100 with 0x80 wanted puts a free header at seg +
            // 0x81 with 0x7F paragraphs.
            if (cur.size > size) {  // the surplus becomes a free block
                std::uint16_t rest = static_cast<std::uint16_t>(seg + size + 1);
                write_mcb(rest, cur.mark, 0, static_cast<std::uint16_t>(cur.size - size - 1));
                write_mcb(seg, 'M', 0, size);
            }
            return true;
        }
        // The range lies beyond the last block, so it cannot be made.
        if (m.mark == 'Z') return false;
        std::uint16_t nx;
        if (!next_mcb(b, m, &nx)) return false;
        b = nx;
    }
    return false;
}

// The retained area is read as a retained_area placed at retained_data_offset in the PSP segment;
// the result is null when it cannot be reached.
retained_area* area(std::uint16_t psp) {
    return reinterpret_cast<retained_area*>(at(psp, retained_data_offset, retained_data_bytes));
}

// Ends through the exit_program hook when one is set, otherwise through std::exit.
[[noreturn]] void stub_exit(int code) {
    if (exec().exit_program) exec().exit_program(code);
    std::exit(code);
}

// Environment strings of a block at seg (NAME=value ... empty string).
std::vector<std::string> env_strings(std::uint16_t seg) {
    // Reads NAME=value strings byte by byte up to 0x8000 bytes and stops at the empty string that
    // ends the block.
    std::vector<std::string> v;
    std::uint32_t off = 0;
    while (off < 0x8000) {
        const char* p = reinterpret_cast<const char*>(at(seg, static_cast<std::uint16_t>(off), 1));
        if (!p || *p == '\0') break;
        std::string s;
        while (off < 0x8000) {
            const char* c = reinterpret_cast<const char*>(at(seg, static_cast<std::uint16_t>(off), 1));
            ++off;
            if (!c || *c == '\0') break;
            s.push_back(*c);
        }
        v.push_back(s);
    }
    return v;
}

std::uint16_t find_free_largest(std::uint16_t* seg) {
    std::uint16_t largest = 0, s = 0;
    // Asking for 0xFFFF paragraphs fails and reports the largest free size, which is then
    // allocated. The result is that size, or 0 when nothing was allocated.
    port().mem_alloc(0xFFFF, &s, &largest);
    if (largest == 0 || port().mem_alloc(largest, seg, &largest) != 0) return 0;
    return largest;
}

// What stays resident: it reads everything it needs from the retained area,
// since the rest of VELM is gone while it runs.
void resident_stub(std::uint16_t psp, const std::uint8_t* new_env, std::uint16_t env_bytes,
                   const child_console& con) {
    retained_area* ra = area(psp);
    swap_record& r = ra->swap;
    bool swapping = r.medium != 0;
    std::uint16_t resident = retained_paras;
    // 1. A new environment goes right after the retained area.
    if (swapping && new_env) {
        // For example, 100 environment bytes round up to 7 paragraphs (112 bytes), and those
        // paragraphs stay resident after the retained area.
        std::uint16_t paras = static_cast<std::uint16_t>((env_bytes + 15) / 16);
        std::uint8_t* dst = at(static_cast<std::uint16_t>(psp + retained_paras), 0, paras * 16u);
        if (dst) std::memcpy(dst, new_env, env_bytes);
        resident = static_cast<std::uint16_t>(retained_paras + paras);
        ra->exec_env = static_cast<std::uint16_t>(psp + retained_paras);
    }
    // 2. Shrink to the resident part and free every other block of ours.
    std::uint16_t child_seg = 0;
    if (swapping) {
        std::uint16_t largest = 0;
        // The program block shrinks to the retained area plus any new environment; what lay above
        // is already on the medium.
        port().mem_resize(psp, resident, &largest);
        // Our blocks are collected first, so the chain is read completely before any of them is
        // freed.
        std::vector<std::uint16_t> blocks;
        std::uint16_t b = r.first_mcb;
        for (int guard = 0; guard < 0x10000; ++guard) {
            mcb_info m = read_mcb(b);
            if (is_further(b, m, r, psp)) blocks.push_back(b);
            std::uint16_t nx;
            if (m.mark != 'M' || !next_mcb(b, m, &nx)) break;
            b = nx;
        }
        for (std::uint16_t blk : blocks) {
            // A block is freed through its data segment, one paragraph above its header. Freeing
            // our environment block zeroes the PSP's environment word.
            port().mem_free(static_cast<std::uint16_t>(blk + 1));
            if (blk == r.env) put_u16le(at(psp, psp_env, 2), 0);
        }
        // The child is loaded into the memory just freed; its image
        // overwrites what was ours.
        if (exec().child_uses_memory && find_free_largest(&child_seg)) {
            mcb_info cm = read_mcb(static_cast<std::uint16_t>(child_seg - 1));
            for (std::uint32_t p = 0; p < cm.size; ++p) {
                std::uint8_t* d = at(static_cast<std::uint16_t>(child_seg + p), 0, 16);
                if (d) std::memset(d, 0xF4, 16);
            }
        }
    }
    // 3. EXEC.
    std::string tail(reinterpret_cast<const char*>(ra->tail + 1), ra->tail[0]);
    std::vector<std::string> env;
    // A nonzero exec_env means a copied environment is in place, and the child receives its
    // strings; otherwise the child gets the default environment.
    bool own_env = ra->exec_env != 0;
    if (own_env) env = env_strings(ra->exec_env);
    int rc = port().exec(ra->program, tail.c_str(), own_env ? &env : nullptr, con);
    // A negative result is a DOS error. It is kept as AX with the carry bit set in child_flags,
    // which start_child reads later.
    if (rc < 0) {
        ra->child_ax = static_cast<std::uint16_t>(-rc);
        ra->child_flags = 1;  // carry
    } else {
        ra->child_ax = static_cast<std::uint16_t>(rc);
        ra->child_flags = 0;
    }
    if (child_seg) port().mem_free(child_seg);
    // 5. Handles back (done by the executor's side in start_child).
    if (!swapping) return;
    // 7. Grow back.
    std::uint16_t largest = 0;
    // Without the full size back the image cannot be restored, so the program ends with 255.
    if (port().mem_resize(psp, ra->own.size, &largest) != 0) stub_exit(255);
    // 8. Read the image back.
    swap_runtime& s = sw();
    // The cursors are reset exactly as before writing, so the reads follow the written order
    // paragraph for paragraph.
    s.ems_page = -1;
    s.ems_para = ems_page_paras;
    s.xms_offset = 0;
    int fh = -1;
    bool ok = true;
    // The swap file is reopened by name for reading (mode 0).
    if (r.medium == 4) ok = port().open(r.swap_name, 0, &fh) == 0;
    std::uint16_t own_mcb = r.own_mcb;
    // The program's own block comes first, at own_block_offset inside its original block.
    if (ok) ok = get_paras(r, own_mcb, own_block_offset, ra->own.paras, fh);
    // Each descriptor is read into the own-descriptor slot, so ra->own becomes the next block's
    // descriptor. Its following count falls by one per block, which ends the loop at 0.
    while (ok && ra->own.following > 0) {
        // The next descriptor lands in the own-descriptor slot.
        constexpr std::uint16_t slot = retained_data_offset + offsetof(retained_area, own);
        std::uint32_t lin = static_cast<std::uint32_t>(psp) * 16 + slot;
        if (r.medium == 2) {
            xms_move_record m{16, r.handle, s.xms_offset, 0,
                              static_cast<std::uint32_t>(psp) << 16 | slot};
            ok = xms_move(m);
            s.xms_offset += 16;
        } else {
            ok = get_paras(r, static_cast<std::uint16_t>(lin >> 4),
                           static_cast<std::uint16_t>(lin & 15), 1, fh);
        }
        if (!ok) break;
        block_descriptor d = ra->own;
        // The block is rebuilt at its old header from free memory before its paragraphs, header
        // included, are read over it.
        ok = recreate_block(r.first_mcb, d.mcb, d.size) &&
             get_paras(r, d.mcb, d.offset, d.paras, fh);
        // When the environment block comes back, the PSP word points at it again (header + 1).
        if (ok && d.mcb == r.env) put_u16le(at(psp, psp_env, 2), static_cast<std::uint16_t>(d.mcb + 1));
    }
    if (fh >= 0) port().close(fh);
    int medium = r.medium;
    // The medium is freed even after a failed read. A failure ends the program with 0 for XMS and
    // 255 otherwise.
    release(r);
    if (!ok) stub_exit(medium == 2 ? 0 : 255);
}

// First and second FCB for the child (INT 21h AX=2901h).
const char* parse_fcb(const char* p, std::uint8_t* fcb) {
    // Byte 0 holds the drive (0 means default), bytes 1-8 the name and bytes 9-11 the extension,
    // both blank-filled.
    std::memset(fcb, 0, 16);
    std::memset(fcb + 1, ' ', 11);
    while (*p == ' ' || *p == '\t' || *p == ';' || *p == ',' || *p == '=' || *p == '+') ++p;
    if (p[0] && p[1] == ':') {
        // Clearing bit 5 turns a lowercase drive letter into uppercase; only A to Z are taken, and
        // anything else is left for the name.
        char d = static_cast<char>(p[0] & ~0x20);
        if (d >= 'A' && d <= 'Z') {
            fcb[0] = static_cast<std::uint8_t>(d - 'A' + 1);
            p += 2;
        }
    }
    auto field = [&](int at_, int width) {
        int i = 0;
        // A field stops at a separator, a switch character, a quote, brackets, redirection signs,
        // a dot, a colon or a backslash.
        while (*p && !std::strchr(" \t;,=+/\"[]|<>.:\\", *p)) {
            char c = *p++;
            // '*' fills the rest of the field with '?' and scanning goes on, so "*.TXT" gives
            // eight '?' characters and the extension TXT.
            if (c == '*') {
                while (i < width) fcb[at_ + i++] = '?';
                continue;
            }
            // Characters beyond the field width are consumed but dropped.
            if (i < width) {
                fcb[at_ + i++] = static_cast<std::uint8_t>(text_upper_char(c));
            }
        }
    };
    field(1, 8);
    if (*p == '.') {
        ++p;
        field(9, 3);
    }
    return p;
}

}  // namespace

// Paragraphs the image needs, as counted by the last prepare_swap.
std::uint32_t swap_total_paras() { return sw().total; }

// Frees whatever medium the current record holds.
void release_swap_medium() { release(sw().rec); }

int prepare_swap(std::uint16_t flags, const std::string& swap_name) {
    swap_runtime& s = sw();
    // Clears all cursors and counts from the previous run.
    s = swap_runtime{};
    s.flags = flags;
    swap_record& r = s.rec;
    r.handle = 0xFFFF;
    std::uint16_t psp = port().psp();
    // Our own header is the paragraph just below the PSP, and it also serves as the walk start
    // unless DOS gives a usable first header.
    r.own_mcb = static_cast<std::uint16_t>(psp - 1);
    r.first_mcb = r.own_mcb;
    std::uint16_t env = get_u16le(at(psp, psp_env, 2));
    // The environment word is a data segment, so its header is one paragraph lower; 0 stays 0.
    r.env = env ? static_cast<std::uint16_t>(env - 1) : 0;
    r.env_keep = (flags & swap_keep_env) ? r.env : 0;
    // The swap code must lie above the retained paragraphs, or it would be overwritten once the
    // program shrinks.
    if (exec().swap_code_seg_offset <= retained_paras) {
        r.medium = -2;
        return -2;
    }
    std::uint16_t first = port().first_mcb();
    // The DOS chain start is used only when it reads as a non-final 'M' header.
    if (read_mcb(first).mark == 'M') r.first_mcb = first;

    mcb_info own = read_mcb(r.own_mcb);
    // Each further block adds its size plus 2 paragraphs: one for its header, which is swapped
    // with it, and one for the descriptor written before it. A block of 0x20 paragraphs adds 0x22.
    s.total = own.size > retained_paras ? own.size - retained_paras : 0;
    std::uint16_t b = r.first_mcb;
    for (int guard = 0; guard < 0x10000; ++guard) {
        mcb_info m = read_mcb(b);
        if (is_further(b, m, r, psp)) {
            ++r.further;
            s.total += m.size + 2u;
        }
        std::uint16_t nx;
        if (m.mark != 'M' || !next_mcb(b, m, &nx)) break;
        b = nx;
    }

    // Media are tried in this order, and a medium is tried only when its flag is set. A failure
    // moves on to the next candidate.
    const int order_ems_first[] = {1, 2, 4};
    const int order_xms_first[] = {2, 1, 4};
    const int* order = (flags & swap_xms_first) ? order_xms_first : order_ems_first;
    for (int k = 0; k < 3; ++k) {
        int m = order[k];
        if (m == 1 && (flags & swap_ems)) {
            drv_regs q;
            // The EMS driver must be present, report status 0 (function 40h) and be at least
            // version 3.0 (function 46h, BCD in AL). Function 41h gives the page frame segment in
            // BX.
            if (!port().ems_name_present || !port().ems_name_present()) continue;
            if (ems(0x4000, 0, 0) != 0) continue;
            if (ems(0x4600, 0, 0, &q) != 0 || q.al() < 0x30) continue;
            if (ems(0x4100, 0, 0, &q) != 0) continue;
            r.ems_frame = q.bx;
            // Pages are rounded up; 2500 paragraphs need 3 pages of 1024.
            std::uint16_t pages = static_cast<std::uint16_t>((s.total + 1023) / 1024);
            if (ems(0x4300, pages, 0, &q) != 0) continue;
            r.handle = q.dx;
            r.medium = 1;
            return 1;
        }
        if (m == 2 && (flags & swap_xms)) {
            if (!port().xms_installed || !port().xms_installed()) continue;
            drv_regs q;
            // XMS function 09h allocates DX kilobytes, which is 64 paragraphs each; 130 paragraphs
            // ask for 3 KB.
            q.ax = 0x0900;
            q.dx = static_cast<std::uint16_t>((s.total + 63) / 64);
            port().xms_call(q);
            if (q.ax != 1) continue;
            r.handle = q.dx;
            r.medium = 2;
            return 2;
        }
        if (m == 4 && (flags & swap_file) && !swap_name.empty()) {
            // Attribute 0x02 makes the swap file hidden.
            std::uint16_t attr = (flags & swap_hidden) ? 0x02 : 0x00;
            int h = -1;
            std::string name = swap_name;
            // create_unique may replace the name with the one it made. The final name is kept,
            // zero-terminated, for reopening and unlinking.
            int e = (flags & swap_create_unique) ? port().create_unique(&name, attr, &h)
                                                 : port().create(name.c_str(), attr, &h);
            if (e != 0) continue;
            std::memset(r.swap_name, 0, sizeof r.swap_name);
            std::strncpy(r.swap_name, name.c_str(), sizeof r.swap_name - 1);
            r.handle = static_cast<std::uint16_t>(h);
            bool extend = !(flags & swap_no_extend);
            if (extend && (flags & swap_no_extend_remote)) {
                // Drive numbers here are 1-based, taken from the name's drive letter or from the
                // current drive.
                int drive = (name.size() > 1 && name[1] == ':')
                                ? ((name[0] & ~0x20) - 'A' + 1)
                                : port().current_drive() + 1;
                if (port().drive_remote && port().drive_remote(drive)) extend = false;
            }
            if (extend && s.total > 0) {
                std::uint32_t pos = 0, done = 0;
                std::uint8_t byte = 0;
                // Writing one byte at total * 16 - 1 reserves the whole file before anything is
                // swapped; 0x100 paragraphs put that byte at offset 4095. On failure the file is
                // deleted and the next medium is tried.
                if (port().seek(h, static_cast<std::int32_t>(s.total * 16 - 1), 0, &pos) != 0 ||
                    port().write(h, &byte, 1, &done) != 0 || done != 1 ||
                    port().seek(h, 0, 0, &pos) != 0) {
                    delete_swap_file(r);
                    continue;
                }
            }
            r.medium = 4;
            return 4;
        }
    }
    // No medium could be allocated.
    r.medium = -1;
    return -1;
}

int start_child(int medium, const char* program, const char* tail, const env_copy& envc,
                const std::string& in, const std::string& out, const std::string& err) {
    exec_state& st = exec();
    swap_runtime& s = st.swap;
    swap_record& r = s.rec;
    std::uint16_t psp = port().psp();
    if (st.swap_code_seg_offset <= retained_paras) return ex_code_too_low;
    bool swapping = medium != 0;
    // A swapped run needs a medium from prepare_swap; medium 0 runs the child without swapping,
    // and the stub then skips shrinking and reading back.
    if (swapping && (r.medium != 1 && r.medium != 2 && r.medium != 4)) return ex_not_prepared;
    if (!swapping) r.medium = 0;

    // 2. Set the retained area aside.
    std::vector<std::uint8_t> saved(retained_data_bytes);
    retained_area* ra = area(psp);
    if (!ra) return ex_not_prepared;
    // The retained area is overwritten by descriptors, stub data and the child's result. The copy
    // is put back on every return path so the program sees its own bytes again.
    std::memcpy(saved.data(), ra, retained_data_bytes);
    auto restore_area = [&] { std::memcpy(area(psp), saved.data(), retained_data_bytes); };

    // 3. Swap out.
    block_descriptor own{};
    if (swapping) {
        mcb_info om = read_mcb(r.own_mcb);
        // The own descriptor covers the block from own_block_offset, with the retained paragraphs
        // left out; following is the count of further blocks found by prepare_swap.
        own = block_descriptor{r.own_mcb, om.size, own_block_offset,
                               static_cast<std::uint16_t>(om.size - retained_paras), r.further, {}};
        s.cur = own;
        // Cursors start where get_paras will start, so the write and read sequences match.
        s.ems_page = -1;
        s.ems_para = ems_page_paras;
        s.xms_offset = 0;
        std::uint16_t walk = r.first_mcb;
        bool walk_ok = true;
        // Each pass writes the current block and then the descriptor of the next one, which lets
        // the reader learn each block's place just before its data.
        while (true) {
            if (s.cur.following > 0) {
                // The next block of ours, onward from the previous one.
                bool found = false;
                std::uint16_t b = walk;
                for (int guard = 0; walk_ok && guard < 0x10000; ++guard) {
                    mcb_info m = read_mcb(b);
                    if (is_further(b, m, r, psp)) {
                        s.next = block_descriptor{b, m.size, 0, static_cast<std::uint16_t>(m.size + 1),
                                                  static_cast<std::uint16_t>(s.cur.following - 1), {}};
                        found = true;
                        // The next search resumes after the block just found. When that block was
                        // the last ('Z'), walk_ok turns false and any further search fails as a
                        // broken chain.
                        walk_ok = m.mark == 'M' && next_mcb(b, m, &walk);
                        break;
                    }
                    std::uint16_t nx;
                    if (m.mark != 'M' || !next_mcb(b, m, &nx)) break;
                    b = nx;
                }
                if (!found) {
                    release(r);
                    restore_area();
                    return ex_chain_broken;
                }
            }
            if (!put_paras(r, s.cur.mcb, s.cur.offset, s.cur.paras) ||
                (s.cur.following > 0 && !put_descriptor(r, s.next, psp))) {
                release(r);
                restore_area();
                return ex_swap_write;
            }
            if (s.cur.following == 0) break;
            s.cur = s.next;
        }
        // 4. Close the file, unmap the EMS page.
        if (r.medium == 4) {
            // The write handle is closed now; the stub reopens the file by name. If closing fails,
            // the file is removed and the run is refused.
            int h = static_cast<int>(r.handle);
            r.handle = 0xFFFF;
            if (port().close(h) != 0) {
                port().unlink(r.swap_name);
                r.medium = 0;
                restore_area();
                return ex_swap_write;
            }
        } else if (r.medium == 1) {
            // Logical page 0xFFFF unmaps physical page 0.
            ems(0x4400, 0xFFFF, r.handle);
        }
    }

    // 5. The stub and its data into the retained area.
    std::memset(ra, 0, retained_data_bytes);
    static constexpr char stub_id[] = "VELM resident stub";
    std::memcpy(ra->common_code, stub_id, sizeof stub_id);
    // The first byte of readback_code holds the medium code.
    ra->readback_code[0] = static_cast<std::uint8_t>(r.medium);
    ra->realloc_routine = static_cast<std::uint16_t>(retained_data_offset +
                                                     offsetof(retained_area, readback_code));
    // The record and the own descriptor are copied in because the stub reads them from here once
    // the rest of the program is gone.
    ra->swap = r;
    ra->own = own;
    // An empty command tail: length 0 followed by CR.
    ra->own_tail[0] = 0;
    ra->own_tail[1] = '\r';

    // 6. File handles: the child inherits 0 to 4 only.
    std::uint8_t* pp = at(psp, 0, 0x100);
    // The 20-byte table, its count and its pointer are saved for restore_handles, and the table is
    // then reduced to 20 entries with only 0 to 4 open.
    std::memcpy(ra->handle_table, pp + psp_handles, 20);
    ra->handle_count = get_u16le(pp + psp_handle_count);
    ra->handle_ptr = get_u32le(pp + psp_handle_ptr);
    std::uint32_t own_table = static_cast<std::uint32_t>(psp) << 16 | psp_handles;
    // When the table was moved out of the PSP, its first five entries are copied into the PSP
    // table and the pointer is set back to it.
    if (handle_table_movable(port().dos_version()) && ra->handle_ptr != own_table &&
        ra->handle_ptr != 0) {
        const std::uint8_t* t = at(static_cast<std::uint16_t>(ra->handle_ptr >> 16),
                                   static_cast<std::uint16_t>(ra->handle_ptr & 0xFFFF), 5);
        if (t) std::memcpy(pp + psp_handles, t, 5);
        put_u32le(pp + psp_handle_ptr, own_table);
    }
    put_u16le(pp + psp_handle_count, 20);
    std::memset(pp + psp_handles + 5, 0xFF, 15);

    auto restore_handles = [&] {
        std::uint8_t* q = at(psp, 0, 0x100);
        std::memcpy(q + psp_handles, ra->handle_table, 20);
        put_u16le(q + psp_handle_count, ra->handle_count);
        put_u32le(q + psp_handle_ptr, ra->handle_ptr);
    };

    // 7. Redirection of standard input, output and error.
    const std::string* names[3] = {&in, &out, &err};
    int saved_std[3] = {-1, -1, -1};
    auto undo_redirection = [&] {
        for (int i = 0; i < 3; ++i) {
            if (saved_std[i] < 0) continue;
            port().dup2(saved_std[i], i);
            port().close(saved_std[i]);
            saved_std[i] = -1;
        }
    };
    for (int i = 0; i < 3; ++i) {
        const std::string& nm = *names[i];
        if (nm.empty()) continue;
        int h = -1, e = 0;
        if (i == 0) {
            e = port().open(nm.c_str(), 0, &h);
        } else if (nm[0] == '>') {
            std::string file = nm.substr(1);
            std::uint32_t pos = 0;
            if (port().open(file.c_str(), 2, &h) == 0) {
                e = port().seek(h, 0, 2, &pos);
            } else {
                e = port().create(file.c_str(), 0, &h);
            }
        } else {
            e = port().create(nm.c_str(), 0, &h);
        }
        int copy = -1;
        // The current standard handle is duplicated to keep it, the opened file is placed onto the
        // standard number, and the temporary handle is closed.
        if (e == 0) e = port().dup(i, &copy);
        if (e == 0) {
            saved_std[i] = copy;
            e = port().dup2(h, i);
        }
        if (h >= 0) port().close(h);
        // Any failure undoes redirection, handles, medium and area in that order. The result is
        // ex_redir_failed with the DOS error's low byte.
        if (e != 0) {
            undo_redirection();
            restore_handles();
            release(r);
            restore_area();
            return ex_redir_failed | (e & 0xFF);
        }
    }
    // 0xFFFF in std_saved marks a handle that was not redirected.
    for (int i = 0; i < 3; ++i)
        ra->std_saved[i] = saved_std[i] < 0 ? 0xFFFF : static_cast<std::uint16_t>(saved_std[i]);

    // 8. Handles 5 to 10 hidden once more.
    std::memcpy(ra->hidden_handles, pp + psp_handles + 5, 6);
    std::memset(pp + psp_handles + 5, 0xFF, 6);

    // 9. The EXEC parameter block.
    std::size_t tl = std::strlen(tail);
    if (tl > dos_tail_max) tl = dos_tail_max;  // the executor refuses longer tails
    // The tail is laid out as a length byte, then the text, then a terminating CR.
    ra->tail[0] = static_cast<std::uint8_t>(tl);
    std::memcpy(ra->tail + 1, tail, tl);
    ra->tail[1 + tl] = '\r';
    // The second FCB is parsed from where the first one stopped, so "A.TXT B.TXT" fills both.
    const char* after = parse_fcb(tail, ra->fcb1);
    parse_fcb(after, ra->fcb2);
    std::strncpy(ra->program, program, sizeof ra->program - 1);
    // The EXEC block holds far pointers, with the PSP segment in the high word and the area
    // offsets in the low word.
    std::uint32_t base = static_cast<std::uint32_t>(psp) << 16;
    ra->exec_tail = base | (retained_data_offset + offsetof(retained_area, tail));
    ra->exec_fcb1 = base | (retained_data_offset + offsetof(retained_area, fcb1));
    ra->exec_fcb2 = base | (retained_data_offset + offsetof(retained_area, fcb2));
    std::vector<std::uint8_t> env_bytes;
    if (envc.seg != 0) {
        const std::uint8_t* e = at(envc.seg, 0, envc.bytes);
        if (e) env_bytes.assign(e, e + envc.bytes);
        ra->exec_env = swapping ? 0 : envc.seg;  // the stub sets it when it moves the copy
    } else {
        ra->exec_env = 0;
    }

    // 10. The stub's own stack, and the divide-error vector pointed at an
    // IRET inside the stub while the child runs.
    ra->after_sp = static_cast<std::uint16_t>(retained_data_offset + offsetof(retained_area, tail) +
                                              sizeof ra->tail);
    // The IRET byte goes right after the identifying text and its zero. The original divide-error
    // vector is kept in the area and written back after the child.
    constexpr std::uint16_t iret_at = retained_data_offset + offsetof(retained_area, common_code) +
                                      sizeof "VELM resident stub";
    ra->common_code[sizeof "VELM resident stub"] = 0xCF;  // IRET
    std::uint8_t* int0 = at(0, 0, 4);
    ra->int0_vector = get_u32le(int0);
    put_u32le(int0, static_cast<std::uint32_t>(psp) << 16 | iret_at);
    // The environment is passed as a copy because the stub may free the original block before
    // EXEC.
    resident_stub(psp, env_bytes.empty() ? nullptr : env_bytes.data(),
                  static_cast<std::uint16_t>(env_bytes.size()), st.console);
    put_u32le(at(0, 0, 4), area(psp)->int0_vector);

    // Back in the executor: handles, table, saved bytes.
    ra = area(psp);
    pp = at(psp, 0, 0x100);
    // Handles 5 to 10 return to their entries from before the child.
    std::memcpy(pp + psp_handles + 5, ra->hidden_handles, 6);
    // The child's result is read before restore_area puts the saved bytes back over the area.
    std::uint16_t ax = ra->child_ax;
    bool failed = ra->child_flags & 1;
    undo_redirection();
    // restore_handles reads the saved table from the area, so it must run before restore_area as
    // well.
    restore_handles();
    restore_area();
    // A failed EXEC gives ex_exec_failed with the DOS error's low byte; otherwise the value that
    // EXEC returned is given.
    if (failed) return ex_exec_failed | (ax & 0xFF);
    return ax;
}

}  // namespace velm
