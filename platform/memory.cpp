/*
 * Emulates DOS conventional memory and its memory-control-block chain over one calloc'd flat
 * address space. memory_reset lays out the chain (the DOS block, the program's environment, the
 * program's block with its prefix, then one free 'Z' block up to conv_top) and stores the first
 * MCB segment in the word before the list of lists, where every walk starts. Allocation, resize
 * and claim first join free runs with coalesce, then cut blocks with split, so the chain always
 * looks as DOS would leave it. Every access goes through mem_ptr, which builds the default layout
 * on first use and refuses ranges past the address space.
 */
#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/bytes.h"

namespace velm {

namespace {

// The single state all functions here share; psp_seg is also the owner mem_allocate gives new
// blocks.
memory_state g_memory;

mcb* mcb_at(std::uint16_t seg) { return far_ref<mcb>(far_addr(seg, 0)); }

bool is_mark(char m) { return m == 'M' || m == 'Z'; }

// The segment of the MCB after this one, as its size says.
std::uint32_t after(std::uint16_t seg, const mcb* m) {
    // The block fills size paragraphs after its own MCB paragraph, so the MCB at 0700h with size
    // 00FFh is followed by one at 0800h. The sum stays 32-bit so that callers can reject a next
    // MCB beyond segment FFFFh.
    return std::uint32_t{seg} + 1 + m->size;
}

// DOS joins runs of free blocks lazily, when it next looks for room; we do
// the same before every search so that the chain looks as DOS would leave it.
int coalesce() {
    std::uint16_t seg = mem_first_mcb();
    for (;;) {
        mcb* m = mcb_at(seg);
        if (!m || !is_mark(m->mark)) return k_mem_chain_destroyed;
        if (m->mark == 'Z') return k_mem_ok;
        std::uint32_t next = after(seg, m);
        mcb* n = next < 0x10000 ? mcb_at(static_cast<std::uint16_t>(next)) : nullptr;
        if (!n || !is_mark(n->mark)) return k_mem_chain_destroyed;
        // Two free blocks are joined only when the result still fits a 16-bit size: 8000h and
        // 8000h would need 10001h and stay apart.
        if (m->owner == k_owner_free && n->owner == k_owner_free &&
            std::uint32_t{m->size} + 1 + n->size <= 0xFFFF) {
            m->size = static_cast<std::uint16_t>(m->size + 1 + n->size);
            // The joined block takes the later mark, so absorbing the 'Z' block makes this one the
            // last.
            m->mark = n->mark;
            std::memset(n, 0, sizeof *n);  // no stale mark left inside the block
            // The same block is looked at again without advancing, so three or more free blocks in
            // a row fold into one.
            continue;
        }
        seg = static_cast<std::uint16_t>(next);
    }
}

// Cuts a block down to paragraphs, the rest becoming a free block after it.
void split(std::uint16_t seg, std::uint16_t paragraphs) {
    mcb* m = mcb_at(seg);
    // A block already no larger than asked is left as it is. A block one paragraph larger leaves a
    // free block of size 0, only its MCB.
    if (m->size <= paragraphs) return;
    // Cutting 100h paragraphs to 40h puts the rest's MCB at seg + 41h with size 100h - 40h - 1 =
    // BFh.
    auto rest_seg = static_cast<std::uint16_t>(seg + 1 + paragraphs);
    mcb* r = mcb_at(rest_seg);
    std::memset(r, 0, sizeof *r);
    // The rest inherits the mark, so cutting the last block leaves the rest as 'Z' and this one as
    // 'M'.
    r->mark = m->mark;
    r->owner = k_owner_free;
    r->size = static_cast<std::uint16_t>(m->size - paragraphs - 1);
    m->mark = 'M';
    m->size = paragraphs;
}

// True when mcb_seg is an MCB of the chain.
bool in_chain(std::uint16_t mcb_seg) {
    std::uint16_t seg = mem_first_mcb();
    while (seg != 0) {
        if (seg == mcb_seg) return true;
        // The chain runs upward in memory, so once the walk passes mcb_seg it cannot be an MCB
        // boundary; a damaged chain also gives false.
        if (seg > mcb_seg) return false;
        std::uint16_t next = 0;
        if (mem_next_mcb(seg, &next) != k_mem_ok) return false;
        seg = next;
    }
    return false;
}

}  // namespace

memory_state& memory() { return g_memory; }

memory_config memory_config_from_env() {
    memory_config cfg;
    if (const char* v = std::getenv("VELM_CONV_KB")) {
        char* end = nullptr;
        unsigned long kb = std::strtoul(v, &end, 10);
        // Only a whole decimal string from 1 to 1024 is taken; memory_reset later clamps it to
        // 128..640.
        if (end != v && *end == '\0' && kb > 0 && kb <= 1024) cfg.conv_kb = static_cast<unsigned>(kb);
    }
    return cfg;
}

void memory_free::operator()(std::uint8_t* p) const { std::free(p); }

// Whole pages go back to the host instead of being written: they come back
// as zeros when next touched, so a large block cleared and hardly used (the
// member table of a small archive) costs no pages of its own.
void mem_zero(far_ptr p, std::uint32_t len) {
    std::uint8_t* b = mem_ptr(p, len);
    if (!b) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(b);
    // first is the page boundary at or after the start, last the one at or before the end. With 4
    // KB pages, b at 1010h and len 3000h give first 2000h and last 4000h: FF0h bytes are written,
    // two pages dropped, 10h bytes written.
    const std::uintptr_t first = (from + page - 1) & ~(page - 1), last = (from + len) & ~(page - 1);
    // A range spanning no whole page, or an unknown page size, is simply written.
    if (page == 0 || last <= first) {
        std::memset(b, 0, len);
        return;
    }
    std::memset(b, 0, first - from);
    // If the pages cannot be dropped they are written with zeros instead.
    if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0)
        std::memset(reinterpret_cast<void*>(first), 0, last - first);
    std::memset(reinterpret_cast<void*>(last), 0, from + len - last);
}

int memory_reset(const memory_config& cfg) {
    memory_state& s = g_memory;
    // calloc leaves the interrupt table and everything else zero; the previous address space is
    // freed wholesale.
    s.ram.reset(static_cast<std::uint8_t*>(std::calloc(k_address_space, 1)));
    if (!s.ram) return k_mem_insufficient;
    unsigned kb = std::clamp(cfg.conv_kb, 128u, 640u);
    // One KB is 64 paragraphs, so 640 KB gives conv_top A000h.
    s.conv_top = static_cast<std::uint16_t>(kb * 64);

    // DOS's own block: the resident part of the command processor.
    constexpr std::uint16_t shell_size = 0x00FF;
    std::uint16_t env_mcb = k_first_mcb_seg + 1 + shell_size;
    std::uint32_t prog_mcb = std::uint32_t{env_mcb} + 1 + cfg.env_paragraphs;
    // With the defaults: env_mcb 0800h, prog_mcb 0800h + 1 + 20h = 0821h, free_mcb 0821h + 1 +
    // 2000h = 2822h, and the free block gets A000h - 2822h - 1 = 77DDh paragraphs.
    std::uint32_t free_mcb = prog_mcb + 1 + cfg.program_paragraphs;
    // The program block must hold at least the 10h paragraphs of its 256-byte prefix, and the free
    // MCB must still lie below conv_top.
    if (cfg.program_paragraphs < 0x10 || free_mcb + 1 > s.conv_top) return k_mem_insufficient;

    s.psp_seg = static_cast<std::uint16_t>(prog_mcb + 1);
    s.env_seg = static_cast<std::uint16_t>(env_mcb + 1);

    // mem_first_mcb reads this word, so every later walk of the chain starts here.
    put_u16le(mem_ptr(k_dos_data_seg, k_list_of_lists_off - 2, 2), k_first_mcb_seg);

    auto make = [](std::uint32_t seg, char mark, std::uint16_t owner, std::uint32_t size,
                   const char* name) {
        mcb* m = mcb_at(static_cast<std::uint16_t>(seg));
        m->mark = mark;
        m->owner = owner;
        m->size = static_cast<std::uint16_t>(size);
        std::memset(m->name, 0, sizeof m->name);
        std::memcpy(m->name, name, std::min<std::size_t>(std::strlen(name), sizeof m->name));
    };
    make(k_first_mcb_seg, 'M', k_owner_dos, shell_size, "SC");
    // The environment and the program block are owned by the program's own prefix, as DOS does for
    // a loaded program.
    make(env_mcb, 'M', s.psp_seg, cfg.env_paragraphs, "");
    make(prog_mcb, 'M', s.psp_seg, cfg.program_paragraphs, cfg.program_name);
    make(free_mcb, 'Z', k_owner_free, s.conv_top - free_mcb - 1, "");

    psp* p = far_ref<psp>(far_addr(s.psp_seg, 0));
    p->int20[0] = 0xCD;
    p->int20[1] = 0x20;
    // The prefix starts the program block, so this is the first segment past it: with the defaults
    // 0822h + 2000h = 2822h, the free block's MCB.
    p->memory_top = static_cast<std::uint16_t>(s.psp_seg + cfg.program_paragraphs);
    // The parent is the DOS block, the paragraph after the first MCB.
    p->parent_psp = k_first_mcb_seg + 1;
    // Standard input, output, error on the console, AUX and PRN: as DOS opens them.
    const std::uint8_t std_handles[5] = {1, 1, 1, 0, 2};
    // All 20 entries start unused; the first five are then overwritten.
    std::memset(p->handles, 0xFF, sizeof p->handles);
    std::memcpy(p->handles, std_handles, sizeof std_handles);
    p->env_seg = s.env_seg;
    p->handle_count = 20;
    // Segment in the high word and the offset of handles (18h) in the low word, so the table in
    // use is the prefix's own.
    p->handle_table = (std::uint32_t{s.psp_seg} << 16) | offsetof(psp, handles);
    p->int21_retf[0] = 0xCD;
    p->int21_retf[1] = 0x21;
    p->int21_retf[2] = 0xCB;
    p->tail_length = 0;
    // An empty command tail is a length of 0 followed by a carriage return.
    p->tail[0] = '\r';
    return k_mem_ok;
}

std::uint8_t* mem_ptr(far_ptr p, std::uint32_t len) {
    memory_state& s = g_memory;
    if (!s.ram && memory_reset() != k_mem_ok) return nullptr;
    // The test is written as len > space - p so that p + len cannot wrap; a range ending exactly
    // at the last byte is accepted.
    if (p > k_address_space || len > k_address_space - p) return nullptr;
    return s.ram.get() + p;
}

std::uint8_t peek8(far_ptr p) {
    const std::uint8_t* b = mem_ptr(p, 1);
    return b ? *b : 0;
}
std::uint16_t peek16(far_ptr p) {
    const std::uint8_t* b = mem_ptr(p, 2);
    // Values are little-endian, as the PC stores them.
    return b ? get_u16le(b) : 0;
}
std::uint32_t peek32(far_ptr p) {
    const std::uint8_t* b = mem_ptr(p, 4);
    return b ? get_u32le(b) : 0;
}
void poke8(far_ptr p, std::uint8_t v) {
    if (std::uint8_t* b = mem_ptr(p, 1)) *b = v;
}
void poke16(far_ptr p, std::uint16_t v) {
    if (std::uint8_t* b = mem_ptr(p, 2)) put_u16le(b, v);
}
void poke32(far_ptr p, std::uint32_t v) {
    if (std::uint8_t* b = mem_ptr(p, 4)) put_u32le(b, v);
}

bool mem_copy(far_ptr dst, far_ptr src, std::uint32_t len) {
    // Both ranges are checked before anything is moved, and memmove allows the two to overlap.
    std::uint8_t* d = mem_ptr(dst, len);
    std::uint8_t* s = mem_ptr(src, len);
    if (!d || !s) return false;
    if (len) std::memmove(d, s, len);
    return true;
}
bool mem_fill(far_ptr dst, std::uint8_t value, std::uint32_t len) {
    std::uint8_t* d = mem_ptr(dst, len);
    if (!d) return false;
    if (len) std::memset(d, value, len);
    return true;
}
bool mem_read(far_ptr src, void* out, std::uint32_t len) {
    const std::uint8_t* s = mem_ptr(src, len);
    if (!s) return false;
    if (len) std::memcpy(out, s, len);
    return true;
}
bool mem_write(far_ptr dst, const void* in, std::uint32_t len) {
    std::uint8_t* d = mem_ptr(dst, len);
    if (!d) return false;
    if (len) std::memcpy(d, in, len);
    return true;
}

std::uint16_t mem_first_mcb() {
    return peek16(far_addr(k_dos_data_seg, k_list_of_lists_off - 2));
}

int mem_next_mcb(std::uint16_t mcb_seg, std::uint16_t* next) {
    *next = 0;
    const mcb* m = mcb_at(mcb_seg);
    if (!m || !is_mark(m->mark)) return k_mem_chain_destroyed;
    if (m->mark == 'Z') return k_mem_ok;
    std::uint32_t n = after(mcb_seg, m);
    const mcb* nm = n < 0x10000 ? mcb_at(static_cast<std::uint16_t>(n)) : nullptr;
    if (!nm || !is_mark(nm->mark)) return k_mem_chain_destroyed;
    *next = static_cast<std::uint16_t>(n);
    return k_mem_ok;
}

int mem_check_chain() {
    std::uint16_t seg = mem_first_mcb();
    while (seg != 0) {
        std::uint16_t next = 0;
        // Stops at the first nonzero code; a first MCB segment of 0 counts as an empty, sound
        // chain.
        if (int rc = mem_next_mcb(seg, &next)) return rc;
        seg = next;
    }
    return k_mem_ok;
}

int mem_allocate(std::uint16_t paragraphs, std::uint16_t* segment, std::uint16_t* largest) {
    *segment = 0;
    if (largest) *largest = 0;
    if (int rc = coalesce()) return rc;
    std::uint16_t best = 0;
    for (std::uint16_t seg = mem_first_mcb(); seg != 0;) {
        mcb* m = mcb_at(seg);
        if (m->owner == k_owner_free) {
            if (m->size >= paragraphs) {
                // The block is cut before it is claimed so that the rest stays free; a request of
                // 0 takes the first free block cut down to no paragraphs.
                split(seg, paragraphs);
                m->owner = g_memory.psp_seg;
                std::memset(m->name, 0, sizeof m->name);
                *segment = static_cast<std::uint16_t>(seg + 1);
                return k_mem_ok;
            }
            if (m->size > best) best = m->size;
        }
        std::uint16_t next = 0;
        if (int rc = mem_next_mcb(seg, &next)) return rc;
        seg = next;
    }
    // *largest is filled only on failure, and it is the size after free runs were joined.
    if (largest) *largest = best;
    return k_mem_insufficient;
}

int mem_free(std::uint16_t segment) {
    if (segment == 0 || !in_chain(static_cast<std::uint16_t>(segment - 1))) return k_mem_bad_block;
    // Only the MCB's place in the chain is checked, not its owner; no joining happens here,
    // coalesce does that on the next search.
    mcb_at(static_cast<std::uint16_t>(segment - 1))->owner = k_owner_free;
    return k_mem_ok;
}

int mem_resize(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t* largest) {
    if (largest) *largest = 0;
    auto seg = static_cast<std::uint16_t>(segment - 1);
    if (segment == 0 || !in_chain(seg)) return k_mem_bad_block;
    if (int rc = coalesce()) return rc;
    mcb* m = mcb_at(seg);
    if (paragraphs > m->size) {
        // Room is the block itself plus the free block after it, if any
        // (runs of free blocks are already joined).
        std::uint32_t room = m->size;
        std::uint16_t next = 0;
        if (int rc = mem_next_mcb(seg, &next)) return rc;
        mcb* n = next ? mcb_at(next) : nullptr;
        // Growing can swallow the next free block together with its MCB paragraph: a 100h block
        // followed by a free 50h block has room 151h.
        if (n && n->owner == k_owner_free) room += 1u + n->size;
        if (room < paragraphs) {
            if (largest) *largest = static_cast<std::uint16_t>(std::min<std::uint32_t>(room, 0xFFFF));
            return k_mem_insufficient;
        }
        m->size = static_cast<std::uint16_t>(room);
        // n is not null here, since room exceeded the old size only by adding it. Asking 120h of
        // room 151h then leaves, after split, a free block of 151h - 120h - 1 = 30h.
        m->mark = n->mark;
        std::memset(n, 0, sizeof *n);
    }
    split(seg, paragraphs);
    // Joins a tail freed by shrinking with any free block that follows it.
    return coalesce();
}

std::uint16_t mem_largest_free() {
    if (coalesce()) return 0;
    std::uint16_t best = 0;
    for (std::uint16_t seg = mem_first_mcb(); seg != 0;) {
        const mcb* m = mcb_at(seg);
        if (m->owner == k_owner_free) if (m->size > best) best = m->size;
        // mem_next_mcb writes the next segment straight into seg; 0 after 'Z' ends the loop, and a
        // damaged chain returns what was found so far.
        if (mem_next_mcb(seg, &seg)) return best;
    }
    return best;
}

std::uint32_t mem_total_free() {
    std::uint32_t sum = 0;
    for (std::uint16_t seg = mem_first_mcb(); seg != 0;) {
        const mcb* m = mcb_at(seg);
        // Free runs are not joined first, and MCB paragraphs are never counted.
        if (m->owner == k_owner_free) sum += m->size;
        if (mem_next_mcb(seg, &seg)) return sum;
    }
    return sum;
}

int mem_claim_at(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t owner) {
    if (segment == 0) return k_mem_bad_block;
    if (int rc = coalesce()) return rc;
    auto target = static_cast<std::uint16_t>(segment - 1);
    for (std::uint16_t seg = mem_first_mcb(); seg != 0;) {
        mcb* m = mcb_at(seg);
        std::uint32_t end = after(seg, m);  // first segment past this block
        if (target >= seg && target < end) {
            // The claimed range must end no later than the free block does.
            if (m->owner != k_owner_free || std::uint32_t{segment} + paragraphs > end)
                return k_mem_insufficient;
            if (target > seg) {
                // Cut the free block so that a new one starts at target.
                mcb* t = mcb_at(target);
                std::memset(t, 0, sizeof *t);
                t->mark = m->mark;
                t->owner = k_owner_free;
                // Free block at 3000h of 1000h paragraphs (end 4001h), claim at 3500h: target
                // 34FFh, the new free block gets 4001h - 34FFh - 1 = B01h and the old one 34FFh -
                // 3000h - 1 = 4FEh.
                t->size = static_cast<std::uint16_t>(end - target - 1);
                m->mark = 'M';
                m->size = static_cast<std::uint16_t>(target - seg - 1);
                m = t;
            }
            // split then leaves any rest past the claimed paragraphs free, for example A00h at
            // 3600h in the case above.
            split(target, paragraphs);
            m->owner = owner;
            return k_mem_ok;
        }
        std::uint16_t next = 0;
        if (int rc = mem_next_mcb(seg, &next)) return rc;
        seg = next;
    }
    return k_mem_insufficient;
}

std::uint16_t mem_psp() { return g_memory.psp_seg; }
// Changes the owner that later allocations get.
void mem_set_psp(std::uint16_t psp_seg) { g_memory.psp_seg = psp_seg; }
std::uint16_t mem_env_seg() { return g_memory.env_seg; }
far_ptr mem_list_of_lists() { return far_addr(k_dos_data_seg, k_list_of_lists_off); }

}  // namespace velm
