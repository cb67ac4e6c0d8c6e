// Conventional memory of the emulated PC: one byte address space of 1 MB (plus
// the 64 KB above it that a segment of FFFFh reaches), the DOS memory-control-
// block chain inside it, and typed accessors for the packed records the
// program keeps there.
//
// A far reference is a 32-bit linear address (segment * 16 + offset), so the
// program's tables can hold them as plain numbers and a swapped run writes and
// reads back real bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace velm {

using far_ptr = std::uint32_t;

constexpr far_ptr far_addr(std::uint16_t seg, std::uint16_t off) {
    return (static_cast<far_ptr>(seg) << 4) + off;
}
// Normalised segment:offset of a linear address (offset 0-15).
constexpr std::uint16_t far_seg(far_ptr p) { return static_cast<std::uint16_t>(p >> 4); }
constexpr std::uint16_t far_off(far_ptr p) { return static_cast<std::uint16_t>(p & 15); }

// Bytes of the whole address space: FFFF:FFFF is its last byte.
constexpr std::uint32_t k_address_space = 0x10FFF0;

// Fixed places of the machine.
constexpr std::uint16_t k_bios_data_seg = 0x0040;
constexpr std::uint16_t k_dos_data_seg = 0x0070;   // DOS's own data; list of lists inside
constexpr std::uint16_t k_list_of_lists_off = 0x0026;  // the word before it: first MCB
constexpr std::uint16_t k_first_mcb_seg = 0x0700;  // DOS kernel and buffers lie below

// DOS error codes of the memory functions.
constexpr int k_mem_ok = 0;
constexpr int k_mem_chain_destroyed = 7;
constexpr int k_mem_insufficient = 8;
constexpr int k_mem_bad_block = 9;

// Owners of blocks that are not a program's.
constexpr std::uint16_t k_owner_free = 0x0000;
constexpr std::uint16_t k_owner_dos = 0x0008;

#pragma pack(push, 1)
// A memory control block: the paragraph before every block.
struct mcb {
    char mark;              // 'M' another block follows, 'Z' the last one
    std::uint16_t owner;    // PSP segment of the owner, 0 free, 8 DOS
    std::uint16_t size;     // paragraphs of the block, the MCB not counted
    std::uint8_t reserved[3];
    char name[8];           // owner's program name (DOS 4+), not NUL-terminated when full
};
static_assert(sizeof(mcb) == 16);
static_assert(offsetof(mcb, owner) == 1);
static_assert(offsetof(mcb, size) == 3);
static_assert(offsetof(mcb, name) == 8);

// The program segment prefix: the first 256 bytes of a program's block.
struct psp {
    std::uint8_t int20[2];          // CD 20
    std::uint16_t memory_top;       // first segment beyond the program's block
    std::uint8_t reserved1[6];
    std::uint32_t terminate_vector; // INT 22h
    std::uint32_t break_vector;     // INT 23h
    std::uint32_t critical_vector;  // INT 24h
    std::uint16_t parent_psp;
    std::uint8_t handles[20];       // job file table, FFh = unused
    std::uint16_t env_seg;
    std::uint32_t stack;
    std::uint16_t handle_count;
    std::uint32_t handle_table;     // far pointer (segment:offset) to the table in use
    std::uint8_t reserved2[24];
    std::uint8_t int21_retf[3];     // CD 21 CB
    std::uint8_t reserved3[9];
    std::uint8_t fcb1[16];
    std::uint8_t fcb2[20];
    std::uint8_t tail_length;
    char tail[127];                 // command tail, ended by a carriage return
};
#pragma pack(pop)
static_assert(sizeof(psp) == 256);
static_assert(offsetof(psp, memory_top) == 0x02);
static_assert(offsetof(psp, parent_psp) == 0x16);
static_assert(offsetof(psp, handles) == 0x18);
static_assert(offsetof(psp, env_seg) == 0x2C);
static_assert(offsetof(psp, handle_count) == 0x32);
static_assert(offsetof(psp, handle_table) == 0x34);
static_assert(offsetof(psp, int21_retf) == 0x50);
static_assert(offsetof(psp, fcb1) == 0x5C);
static_assert(offsetof(psp, fcb2) == 0x6C);
static_assert(offsetof(psp, tail_length) == 0x80);

// The shape of conventional memory at reset.
struct memory_config {
    unsigned conv_kb = 640;                 // 128..640 (VELM_CONV_KB)
    std::uint16_t env_paragraphs = 0x20;    // the program's environment block
    std::uint16_t program_paragraphs = 0x2000;  // the program's own block, PSP included
    char program_name[9] = "VELM";
};

// The configuration with VELM_CONV_KB applied (a number of KB; anything
// else leaves the default).
memory_config memory_config_from_env();

// Frees what calloc gave.
struct memory_free {
    void operator()(std::uint8_t* p) const;
};

struct memory_state {
    // k_address_space bytes from calloc: pages never touched cost nothing,
    // which keeps the start of every program short.
    std::unique_ptr<std::uint8_t[], memory_free> ram;
    std::uint16_t conv_top = 0;     // first segment past conventional memory
    std::uint16_t psp_seg = 0;      // the running program's prefix
    std::uint16_t env_seg = 0;
};
memory_state& memory();

// Rebuilds the address space: interrupt table zero, the DOS system block, the
// program's environment block and its own block with a prefix, all the rest
// one free block. Returns 0, or 8 when the configuration does not fit.
int memory_reset(const memory_config& cfg = {});

// ---- Raw access -------------------------------------------------------------

// Pointer to len bytes at p, or null when the range leaves the address space.
std::uint8_t* mem_ptr(far_ptr p, std::uint32_t len);
inline std::uint8_t* mem_ptr(std::uint16_t seg, std::uint16_t off, std::uint32_t len) {
    return mem_ptr(far_addr(seg, off), len);
}

// Out-of-range reads give 0 and writes are dropped: the address space ends
// where the real one does, it does not grow.
std::uint8_t peek8(far_ptr p);
std::uint16_t peek16(far_ptr p);
std::uint32_t peek32(far_ptr p);
// Fills len bytes at p with zeros.
void mem_zero(far_ptr p, std::uint32_t len);
void poke8(far_ptr p, std::uint8_t v);
void poke16(far_ptr p, std::uint16_t v);
void poke32(far_ptr p, std::uint32_t v);

// Block moves within the address space (overlap allowed); false when either
// range leaves it, in which case nothing is moved.
bool mem_copy(far_ptr dst, far_ptr src, std::uint32_t len);
bool mem_fill(far_ptr dst, std::uint8_t value, std::uint32_t len);
bool mem_read(far_ptr src, void* out, std::uint32_t len);
bool mem_write(far_ptr dst, const void* in, std::uint32_t len);

// A packed record living in emulated memory, or null when it would leave the
// address space. The record type must be byte-aligned (a packed struct).
template <class T>
T* far_ref(far_ptr p) {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) == 1,
                  "records in emulated memory are packed structs");
    return reinterpret_cast<T*>(mem_ptr(p, sizeof(T)));
}

// An array of count packed records at p, or null when it does not fit.
template <class T>
T* far_array(far_ptr p, std::uint32_t count) {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) == 1,
                  "records in emulated memory are packed structs");
    std::uint64_t len = std::uint64_t{sizeof(T)} * count;
    if (len > k_address_space) return nullptr;
    return reinterpret_cast<T*>(mem_ptr(p, static_cast<std::uint32_t>(len)));
}

// ---- DOS memory blocks (INT 21h 48h, 49h, 4Ah) ------------------------------
// Segments are those of the blocks themselves (the paragraph after the MCB).

// Allocates by first fit for the running program. On failure *largest (when
// given) is the largest block that could be had.
int mem_allocate(std::uint16_t paragraphs, std::uint16_t* segment,
                 std::uint16_t* largest = nullptr);
int mem_free(std::uint16_t segment);
// Grows or shrinks a block in place; on failure *largest is the most the
// block could hold.
int mem_resize(std::uint16_t segment, std::uint16_t paragraphs,
               std::uint16_t* largest = nullptr);
// Largest block an allocation could get now (adjacent free blocks joined).
std::uint16_t mem_largest_free();
// Sum of free paragraphs.
std::uint32_t mem_total_free();

// Makes a block owned by owner start exactly at segment with exactly that
// many paragraphs, carved out of free memory (a swapped program reading
// itself back needs its blocks at their old addresses). 8 when that range
// is not entirely free.
int mem_claim_at(std::uint16_t segment, std::uint16_t paragraphs, std::uint16_t owner);

// The chain: first MCB segment, and the next after a given MCB. mem_next_mcb
// returns 0 with *next = 0 after the 'Z' block, 7 when the chain is damaged.
std::uint16_t mem_first_mcb();
int mem_next_mcb(std::uint16_t mcb_seg, std::uint16_t* next);
// Walks the whole chain; 0 when it is sound, 7 otherwise.
int mem_check_chain();

// The running program's prefix (the owner new blocks get) and environment.
std::uint16_t mem_psp();
void mem_set_psp(std::uint16_t psp_seg);
std::uint16_t mem_env_seg();
// Far pointer to DOS's list of lists (INT 21h 52h).
far_ptr mem_list_of_lists();

}  // namespace velm
