// The EMS and XMS call tables against the emulated drivers: registers in and
// out as start-up and the swapper use them, and "absent" when no driver is.
#include <cstring>

#include "exec/ems_xms.h"
#include "platform/ems.h"
#include "platform/xms.h"
#include "tests/exec/exec_fixture.h"

namespace velm::test {
namespace {

class drivers : public exec_fixture {};

TEST_F(drivers, ems_calls) {
    ems_reset(ems_config{256});  // 16 pages
    EXPECT_EQ(ems_detect(), 0);
    EXPECT_EQ(ems_status(), 0);
    std::uint8_t ver = 0;
    EXPECT_EQ(ems_version(&ver), 0);
    EXPECT_GE(ver, 0x30);
    std::uint16_t frame = 0, total = 0, free_pages = 0, h = 0, pages = 0, count = 0;
    EXPECT_EQ(ems_page_frame(&frame), 0);
    EXPECT_EQ(frame, 0xE000);
    EXPECT_EQ(ems_page_counts(&total, &free_pages), 0);
    EXPECT_EQ(total, 16);
    ASSERT_EQ(ems_allocate(4, &h), 0);
    EXPECT_EQ(ems_handle_pages(h, &pages), 0);
    EXPECT_EQ(pages, 4);
    EXPECT_EQ(ems_handle_count(&count), 0);
    EXPECT_EQ(count, 2);  // the system's handle and ours
    EXPECT_EQ(ems_set_handle_name(h, "VELM   \0"), 0);
    EXPECT_EQ(std::memcmp(ems().handles[h].name, "VELM   \0", 8), 0);
    // Pages 0-3 into the frame, a mark in each, then a different order.
    ASSERT_EQ(ems_map_four(0, 1, 2, 3, h), 0);
    for (int i = 0; i < 4; ++i) mem_ptr(frame, static_cast<std::uint16_t>(i * 0x4000), 1)[0] = 'a' + i;
    EXPECT_EQ(ems_save_map(h), 0);
    ASSERT_EQ(ems_map_four(3, -1, -1, 0, h), 0);
    EXPECT_EQ(mem_ptr(frame, 0, 1)[0], 'd');
    EXPECT_EQ(mem_ptr(frame, 0x4000, 1)[0], 'b');  // left alone
    EXPECT_EQ(mem_ptr(frame, 0xC000, 1)[0], 'a');
    EXPECT_EQ(ems_restore_map(h), 0);
    EXPECT_EQ(mem_ptr(frame, 0, 1)[0], 'a');
    EXPECT_NE(ems_map(0, 9, h), 0);  // beyond the handle's pages
    EXPECT_NE(ems_map_four(0, 9, 1, 2, h), 0);
    EXPECT_EQ(ems_free(h), 0);
    EXPECT_NE(ems_allocate(17, &h), 0);

    ems_reset(ems_config{0});
    ems_xms_reset();
    EXPECT_EQ(ems_detect(), ems_absent);
    EXPECT_EQ(ems_status(), ems_absent);
}

TEST_F(drivers, xms_calls) {
    xms_reset(xms_config{256});
    EXPECT_EQ(xms_detect(), 0);
    std::uint16_t ver = 0, rev = 0, hma = 0, largest = 0, total = 0, h = 0, size = 0;
    EXPECT_EQ(xms_version(&ver, &rev, &hma), 0);
    EXPECT_GE(ver, 0x0200);
    EXPECT_EQ(xms_query_free(&largest, &total), 0);
    EXPECT_EQ(total, 256);
    ASSERT_EQ(xms_allocate(16, &h), 0);
    std::uint8_t locks = 9, free_handles = 0;
    EXPECT_EQ(xms_handle_info(h, &locks, &free_handles, &size), 0);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(locks, 0);
    // Conventional memory out and back through the extended block.
    std::uint16_t seg = 0;
    ASSERT_EQ(mem_allocate(4, &seg), 0);
    std::memcpy(mem_ptr(seg, 0, 16), "paragraph of data", 16);
    EXPECT_EQ(xms_move(xms_move_record{16, 0, std::uint32_t{seg} << 16, h, 1024}), 0);
    std::memset(mem_ptr(seg, 0, 16), 0, 16);
    EXPECT_EQ(xms_move(xms_move_record{16, h, 1024, 0, std::uint32_t{seg} << 16 | 32}), 0);
    EXPECT_EQ(std::memcmp(mem_ptr(seg, 32, 16), "paragraph of data", 16), 0);
    EXPECT_EQ(mem_ptr(mem_psp(), 0x5C, 1)[0], 0);  // the record's scratch place is put back
    EXPECT_NE(xms_move(xms_move_record{16, h, 16 * 1024, 0, std::uint32_t{seg} << 16}), 0);
    EXPECT_EQ(xms_reallocate(h, 32), 0);
    EXPECT_EQ(xms_free(h), 0);
    EXPECT_NE(xms_allocate(300, &h), 0);

    xms_reset(xms_config{0});
    ems_xms_reset();
    EXPECT_EQ(xms_detect(), 1);
    EXPECT_EQ(xms_allocate(1, &h), xms_absent);
}

}  // namespace
}  // namespace velm::test
