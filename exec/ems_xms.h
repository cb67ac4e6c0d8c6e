// Thin tables of EMS (INT 67h) and XMS driver calls. Every EMS call returns
// the driver's status byte (0 success), or 1 when no EMS driver was found;
// every XMS call returns 0 or the driver's error code (BL), 80h when no XMS
// driver was found.
#pragma once

#include <cstdint>

#include "exec/swap.h"

namespace velm {

constexpr int ems_absent = 1;
constexpr int xms_absent = 0x80;

int ems_detect();  // 0 present; detection is done once
int ems_status();
int ems_page_frame(std::uint16_t* seg);
int ems_page_counts(std::uint16_t* total, std::uint16_t* free_pages);
int ems_allocate(std::uint16_t pages, std::uint16_t* handle);
int ems_free(std::uint16_t handle);
int ems_map(int physical, int logical, std::uint16_t handle);
// Logical pages into physical pages 0-3 (-1 leaves that one alone).
int ems_map_four(int l0, int l1, int l2, int l3, std::uint16_t handle);
int ems_version(std::uint8_t* bcd);
int ems_save_map(std::uint16_t handle);
int ems_restore_map(std::uint16_t handle);
int ems_handle_count(std::uint16_t* count);
int ems_handle_pages(std::uint16_t handle, std::uint16_t* pages);
int ems_set_handle_name(std::uint16_t handle, const char name[8]);

int xms_detect();  // 0 present; the entry point is kept for the other calls
int xms_version(std::uint16_t* version, std::uint16_t* revision, std::uint16_t* hma);
int xms_request_hma(std::uint16_t bytes);
int xms_release_hma();
int xms_global_enable_a20();
int xms_global_disable_a20();
int xms_local_enable_a20();
int xms_local_disable_a20();
int xms_query_a20(std::uint16_t* state);
int xms_query_free(std::uint16_t* largest_kb, std::uint16_t* total_kb);
int xms_allocate(std::uint16_t kb, std::uint16_t* handle);
int xms_free(std::uint16_t handle);
int xms_move(const xms_move_record& move);
int xms_lock(std::uint16_t handle, std::uint32_t* linear);
int xms_unlock(std::uint16_t handle);
int xms_handle_info(std::uint16_t handle, std::uint8_t* locks, std::uint8_t* free_handles,
                    std::uint16_t* size_kb);
int xms_reallocate(std::uint16_t handle, std::uint16_t kb);
int xms_request_umb(std::uint16_t paras, std::uint16_t* seg, std::uint16_t* size);
int xms_release_umb(std::uint16_t seg);

// Forgets the detection results (tests).
void ems_xms_reset();

}  // namespace velm
