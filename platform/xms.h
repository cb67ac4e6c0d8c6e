// The extended memory manager (XMS 3.0 as far as the program uses it): blocks
// of extended memory outside the address space, moved to and from
// conventional memory through the driver's move call, and the HMA. The
// driver is found through INT 2Fh AX=4300h/4310h; its entry point is called
// here as xms_call with the function in AH.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/memory.h"

namespace velm {

constexpr std::uint16_t k_xms_driver_seg = 0x0690;

// XMS error codes (BL when AX returns 0).
namespace xms_error {
constexpr std::uint8_t not_implemented = 0x80;
constexpr std::uint8_t hma_in_use = 0x91;
constexpr std::uint8_t hma_not_allocated = 0x93;
constexpr std::uint8_t no_memory = 0xA0;
constexpr std::uint8_t no_handles = 0xA1;
constexpr std::uint8_t bad_handle = 0xA2;
constexpr std::uint8_t bad_source_handle = 0xA3;
constexpr std::uint8_t bad_source_offset = 0xA4;
constexpr std::uint8_t bad_dest_handle = 0xA5;
constexpr std::uint8_t bad_dest_offset = 0xA6;
constexpr std::uint8_t bad_length = 0xA7;
constexpr std::uint8_t not_locked = 0xAA;
constexpr std::uint8_t locked = 0xAB;
constexpr std::uint8_t no_umb = 0xB1;
constexpr std::uint8_t bad_umb = 0xB2;
}  // namespace xms_error

#pragma pack(push, 1)
// The move structure of function 0Bh. Handle 0 means conventional memory,
// the offset then being a segment:offset far pointer (offset in the low word).
struct xms_move_record {
    std::uint32_t length;
    std::uint16_t src_handle;
    std::uint32_t src_offset;
    std::uint16_t dst_handle;
    std::uint32_t dst_offset;
};
#pragma pack(pop)
static_assert(sizeof(xms_move_record) == 16);
static_assert(offsetof(xms_move_record, src_handle) == 4);
static_assert(offsetof(xms_move_record, dst_offset) == 12);

struct xms_config {
    unsigned kb = 8192;  // 0 = no XMS driver (VELM_XMS_KB)
};

struct xms_block {
    bool used = false;
    std::uint8_t locks = 0;
    std::vector<std::uint8_t> bytes;
};

struct xms_state {
    xms_config cfg;
    std::vector<xms_block> handles;  // slot 0 unused: handle 0 is conventional memory
    bool hma_taken = false;
    int a20_global = 0, a20_local = 0;
};
xms_state& xms();

// Reads VELM_XMS_KB (0 for none).
xms_config xms_config_from_env();
void xms_reset(const xms_config& cfg = {});
bool xms_installed();

// INT 2Fh AX=4300h (AL=80h when installed) and AX=4310h (entry in ES:BX).
void xms_multiplex(regs& r);
// A call of the driver entry point: 00h version, 01h/02h HMA, 03h-07h A20,
// 08h free, 09h allocate, 0Ah free, 0Bh move (record at DS:SI), 0Ch/0Dh
// lock, 0Eh handle information, 0Fh reallocate, 10h/11h upper memory.
// AX=1 on success, AX=0 and the error in BL on failure.
void xms_call(regs& r);

}  // namespace velm
