// The expanded memory manager (LIM EMS 4.0 as far as the program uses it):
// pages of 16 KB outside the address space, mapped into the four physical
// pages of the page frame at E000h. The frame is ordinary emulated memory, so
// code that copies through it works on real bytes; a page's contents are
// kept in it while mapped and copied back when it is mapped out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/memory.h"

namespace velm {

constexpr std::uint16_t k_ems_frame_seg = 0xE000;
constexpr std::uint32_t k_ems_page_bytes = 0x4000;
// Where the driver's device header sits; INT 67h points into it, and
// "EMMXXXX0" is at offset 10 of its segment, as programs check.
constexpr std::uint16_t k_ems_driver_seg = 0x0680;

// EMS status codes (AH after INT 67h).
namespace ems_status_code {
constexpr std::uint8_t ok = 0x00;
constexpr std::uint8_t bad_handle = 0x83;
constexpr std::uint8_t bad_function = 0x84;
constexpr std::uint8_t no_handles = 0x85;
constexpr std::uint8_t too_many_pages = 0x87;  // more than the manager has at all
constexpr std::uint8_t not_enough_pages = 0x88;
constexpr std::uint8_t zero_pages = 0x89;
constexpr std::uint8_t bad_logical_page = 0x8A;
constexpr std::uint8_t bad_physical_page = 0x8B;
constexpr std::uint8_t map_already_saved = 0x8D;
constexpr std::uint8_t no_saved_map = 0x8E;
constexpr std::uint8_t bad_subfunction = 0x8F;
}  // namespace ems_status_code

struct ems_config {
    unsigned kb = 2048;  // 0 = no EMS driver (VELM_EMS_KB)
};

struct ems_handle {
    bool used = false;
    char name[8] = {};
    std::vector<std::vector<std::uint8_t>> pages;
    bool map_saved = false;
    std::array<std::int32_t, 4> saved_map{};  // logical page per physical page, -1 none, handle<<16
};

struct ems_state {
    ems_config cfg;
    std::uint16_t total_pages = 0;
    std::vector<ems_handle> handles;  // 255 slots; 0 is the system's own handle
    // What each physical page of the frame shows: handle and logical page, or -1.
    std::array<std::int32_t, 4> mapped{};
};
ems_state& ems();

// Reads VELM_EMS_KB (0 for none; rounded down to whole 16 KB pages).
ems_config ems_config_from_env();
void ems_reset(const ems_config& cfg = {});
bool ems_installed();

// INT 67h: 40h status, 41h page frame, 42h page counts, 43h allocate,
// 44h map, 45h free, 46h version, 47h/48h save/restore the mapping,
// 4Bh handle count, 4Ch pages of a handle, 53h handle name get/set.
// Status in AH; with no driver nothing answers and the registers stay.
void int67(regs& r);

}  // namespace velm
