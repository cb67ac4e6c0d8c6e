// Starting a child, swapped or not: the swap image written over the DOS
// memory chain to EMS pages, an XMS block or a swap file, the retained area
// that stays resident while the child runs, and the resident stub that reads
// VELM back in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/xms.h"  // xms_move_record

namespace velm {

constexpr std::uint16_t retained_paras = 0x58;    // program segment prefix included
constexpr std::uint16_t own_block_offset = 0x590;  // MCB paragraph + retained area
constexpr std::uint16_t retained_data_offset = 0x5C;  // from the prefix's first FCB on
constexpr std::size_t retained_data_bytes = 1316;

#pragma pack(push, 1)
// One memory block in the swap image.
struct block_descriptor {
    std::uint16_t mcb;        // segment of its memory control block
    std::uint16_t size;       // paragraphs, as its control block records
    std::uint16_t offset;     // first byte saved, from the control block's segment
    std::uint16_t paras;      // paragraphs saved
    std::uint16_t following;  // further blocks after this one in the image
    std::uint8_t reserved[6];
};
static_assert(sizeof(block_descriptor) == 16);
static_assert(offsetof(block_descriptor, size) == 2);
static_assert(offsetof(block_descriptor, offset) == 4);
static_assert(offsetof(block_descriptor, paras) == 6);
static_assert(offsetof(block_descriptor, following) == 8);

// The part of the swap state the resident stub needs (copied into the retained area).
struct swap_record {
    std::uint32_t xms_entry;
    std::uint16_t first_mcb;
    std::uint16_t own_mcb;
    std::uint16_t env;
    std::uint16_t env_keep;    // 0 when the environment is swapped too
    std::uint16_t ems_frame;
    std::uint16_t handle;      // EMS, XMS or DOS file handle; FFFFh = file closed
    std::uint16_t further;     // further memory blocks owned by VELM
    std::int8_t medium;        // 1 EMS, 2 XMS, 4 file, 0 none, < 0 failed
    char swap_name[81];
};
static_assert(sizeof(swap_record) == 100);
static_assert(offsetof(swap_record, medium) == 18);
static_assert(offsetof(swap_record, swap_name) == 19);


// What stays resident from offset 5Ch of the prefix while the child runs.
struct retained_area {
    std::uint32_t caller_sp;           // segment:offset
    std::uint8_t fcb1[16];
    std::uint8_t fcb2[16];
    std::uint8_t own_tail[2];          // length 0, CR
    // EXEC parameter block.
    std::uint16_t exec_env;
    std::uint32_t exec_tail;
    std::uint32_t exec_fcb1;
    std::uint32_t exec_fcb2;
    std::uint16_t after_sp;
    std::uint32_t int0_vector;
    std::uint8_t handle_table[20];
    std::uint16_t handle_count;
    std::uint32_t handle_ptr;
    std::uint8_t hidden_handles[6];    // entries 5 to 10
    std::uint16_t std_saved[3];        // FFFFh when not redirected
    char program[82];
    std::uint8_t tail[384];            // length, characters, CR; then the stub's stack
    swap_record swap;
    block_descriptor own;
    xms_move_record xms_move;
    std::uint16_t child_ax;
    std::uint16_t child_flags;
    std::uint16_t realloc_routine;
    std::uint8_t common_code[438];
    std::uint8_t readback_code[168];
    std::uint8_t spare[10];
};
#pragma pack(pop)
static_assert(sizeof(retained_area) == retained_data_bytes);
static_assert(offsetof(retained_area, exec_env) == 38);
static_assert(offsetof(retained_area, handle_table) == 58);
static_assert(offsetof(retained_area, program) == 96);
static_assert(offsetof(retained_area, tail) == 178);
static_assert(offsetof(retained_area, swap) == 562);
static_assert(offsetof(retained_area, own) == 662);
static_assert(offsetof(retained_area, child_ax) == 694);
static_assert(offsetof(retained_area, common_code) == 700);
static_assert(offsetof(retained_area, readback_code) == 1138);
static_assert(retained_data_offset + sizeof(retained_area) == retained_paras * 16u);

// The state of one swapped run.
struct swap_runtime {
    swap_record rec{};
    block_descriptor next{}, cur{};
    xms_move_record move{};
    std::int32_t ems_page = -1;      // logical page mapped at physical page 0
    std::uint16_t ems_para = 1024;   // paragraphs used of it (starts full)
    std::uint32_t xms_offset = 0;
    std::uint32_t total = 0;         // image size in paragraphs
    std::uint16_t flags = 0;
};

// 1 EMS, 2 XMS, 4 file, or -1 (no medium) / -2 (swap code inside the
// retained area).
int prepare_swap(std::uint16_t flags, const std::string& swap_file_dir);

// Environment copy made by the executor: strings from the first paragraph
// boundary of a block in conventional memory.
struct env_copy {
    std::uint16_t seg = 0;    // 0: the child inherits VELM's block
    std::uint16_t bytes = 0;  // strings, their NULs and the final NUL
};

// Starts the child (medium 0: not swapping). Returns the executor code: the
// child's return word, 0102h, 03nnh, 0500h, 0501h, 0502h or 06nnh.
int start_child(int medium, const char* program, const char* tail, const env_copy& env,
                const std::string& in, const std::string& out, const std::string& err);

// Image size in paragraphs of the prepared run (for tests and the trace).
std::uint32_t swap_total_paras();

// Releases a prepared medium without running (executor failures after preparation).
void release_swap_medium();

}  // namespace velm
