/*
 * Exercises the emulated EMS and XMS drivers by loading register sets and calling their entry
 * points, as a DOS program would. Each test first calls reset to rebuild the platform with a given
 * number of kilobytes of EMS and XMS memory, so no state carries over between tests. The results
 * are read back from the returned registers and from emulated memory through the peek, poke and
 * mem helpers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ems.h"
#include "platform/platform.h"
#include "platform/xms.h"

namespace velm {
namespace {

// Takes its arguments in the order ax, bx, dx, while xcall below takes ax, dx, bx.
regs ems_call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t dx = 0) {
    regs r;
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    int67(r);
    return r;
}

regs xcall(std::uint16_t ax, std::uint16_t dx = 0, std::uint16_t bx = 0) {
    regs r;
    r.ax = ax;
    r.dx = dx;
    r.bx = bx;
    xms_call(r);
    return r;
}

// A nonzero result from platform_reset fails the calling test at this point.
void reset(unsigned ems_kb, unsigned xms_kb) {
    platform_config cfg;
    cfg.ems.kb = ems_kb;
    cfg.xms.kb = xms_kb;
    ASSERT_EQ(platform_reset(cfg), 0);
}

TEST(ems, driver_is_found_the_way_programs_look_for_it) {
    reset(256, 0);
    // Reads the interrupt 0x67 vector from the vector table; the driver name is looked up at
    // offset 10 of the vector's segment.
    std::uint32_t vec = peek32(far_addr(0, 0x67 * 4));
    ASSERT_NE(vec, 0u);
    char name[9] = {};
    mem_read(far_addr(static_cast<std::uint16_t>(vec >> 16), 10), name, 8);
    EXPECT_STREQ(name, "EMMXXXX0");
    EXPECT_EQ(ems_call(0x4000).ah(), 0);
    EXPECT_EQ(ems_call(0x4100).bx, 0xE000);
    EXPECT_EQ(ems_call(0x4600).al(), 0x40);
    regs counts = ems_call(0x4200);
    // 256 KB of EMS in 16 KB pages (the frame stride of 0x4000 bytes) gives 16 pages total and 16
    // free.
    EXPECT_EQ(counts.dx, 16);
    EXPECT_EQ(counts.bx, 16);

    reset(0, 0);
    EXPECT_EQ(peek32(far_addr(0, 0x67 * 4)), 0u);
    // With no driver installed the call returns, and ax still holds the value it was given.
    EXPECT_EQ(ems_call(0x4000).ax, 0x4000) << "no driver: nothing answers";
}

TEST(ems, pages_keep_their_bytes_across_mapping) {
    reset(256, 0);
    regs a = ems_call(0x4300, 4);
    ASSERT_EQ(a.ah(), 0);
    const std::uint16_t h = a.dx;
    // Four of the 16 pages are now allocated, so 12 remain free.
    EXPECT_EQ(ems_call(0x4200).bx, 12);
    EXPECT_EQ(ems_call(0x4C00, 0, h).bx, 4);

    // Logical pages 0..3 into physical 0..3, each stamped through the frame.
    for (int p = 0; p < 4; ++p) {
        ASSERT_EQ(ems_call(static_cast<std::uint16_t>(0x4400 | p), static_cast<std::uint16_t>(p), h).ah(), 0);
        mem_fill(far_addr(0xE000, 0) + p * 0x4000, static_cast<std::uint8_t>('a' + p), 0x4000);
    }
    // Swap the pages around through physical page 0 only.
    for (int p = 3; p >= 0; --p) {
        ASSERT_EQ(ems_call(0x4400, static_cast<std::uint16_t>(p), h).ah(), 0);
        EXPECT_EQ(peek8(far_addr(0xE000, 0x3FFF)), 'a' + p);
    }
    // Logical page 0xFFFF unmaps physical page 0. Physical page 1 then sits at segment 0xE400,
    // because 0x4000 bytes are 0x400 paragraphs past 0xE000.
    ems_call(0x4400, 0xFFFF, h);  // unmap
    ems_call(0x4401, 3, h);
    EXPECT_EQ(peek8(far_addr(0xE400, 0)), 'd');

    // Save and restore the mapping around another use of the frame.
    ASSERT_EQ(ems_call(0x4700, 0, h).ah(), 0);
    EXPECT_EQ(ems_call(0x4700, 0, h).ah(), ems_status_code::map_already_saved);
    ems_call(0x4401, 1, h);
    // The restore undoes the remap to logical page 1, so logical page 3 ('d') is seen again.
    ASSERT_EQ(ems_call(0x4800, 0, h).ah(), 0);
    EXPECT_EQ(peek8(far_addr(0xE400, 0)), 'd');
    EXPECT_EQ(ems_call(0x4800, 0, h).ah(), ems_status_code::no_saved_map);
}

TEST(ems, errors_and_handle_names) {
    reset(256, 0);
    using namespace ems_status_code;
    EXPECT_EQ(ems_call(0x4300, 0).ah(), zero_pages);
    EXPECT_EQ(ems_call(0x4300, 17).ah(), too_many_pages);
    // Allocating 10 of the 16 pages leaves 6, so the request for 7 pages that follows is refused.
    const std::uint16_t h = ems_call(0x4300, 10).dx;
    EXPECT_EQ(ems_call(0x4300, 7).ah(), not_enough_pages);
    EXPECT_EQ(ems_call(0x4400, 10, h).ah(), bad_logical_page);
    EXPECT_EQ(ems_call(0x4404, 0, h).ah(), bad_physical_page);
    EXPECT_EQ(ems_call(0x4400, 0, 77).ah(), bad_handle);
    EXPECT_EQ(ems_call(0x4B00).bx, 2) << "the system handle and ours";
    EXPECT_EQ(ems_call(0x9900).ah(), bad_function);

    // The eight-byte name is passed through DS:SI and read back into ES:DI at a different segment.
    mem_write(far_addr(0x2000, 0), "VELM   \0", 8);
    regs set;
    set.ax = 0x5301;
    set.dx = h;
    set.ds = 0x2000;
    set.si = 0;
    int67(set);
    EXPECT_EQ(set.ah(), 0);
    regs get;
    get.ax = 0x5300;
    get.dx = h;
    get.es = 0x2100;
    get.di = 0;
    int67(get);
    EXPECT_EQ(std::memcmp(mem_ptr(far_addr(0x2100, 0), 8), "VELM   \0", 8), 0);

    EXPECT_EQ(ems_call(0x4500, 0, h).ah(), 0);
    EXPECT_EQ(ems_call(0x4500, 0, h).ah(), bad_handle);
    // Freeing the handle returns all 16 pages to the free count.
    EXPECT_EQ(ems_call(0x4200).bx, 16);
}

TEST(xms, found_through_the_multiplex_interrupt) {
    reset(0, 1024);
    regs r;
    r.ax = 0x4300;
    int2f(r);
    EXPECT_EQ(r.al(), 0x80);
    r.ax = 0x4310;
    int2f(r);
    EXPECT_NE(r.es, 0);
    EXPECT_EQ(xcall(0x0000).ax, 0x0300);
    regs f = xcall(0x0800);
    // The reported sizes are in KB and match the 1024 given to reset.
    EXPECT_EQ(f.ax, 1024);
    EXPECT_EQ(f.dx, 1024);

    reset(0, 0);
    r.ax = 0x4300;
    int2f(r);
    EXPECT_EQ(r.al(), 0x00);
    EXPECT_EQ(xcall(0x0900, 64).ax, 0);
}

// Moves len bytes with a move record placed in conventional memory.
regs move(std::uint32_t len, std::uint16_t sh, std::uint32_t so, std::uint16_t dh, std::uint32_t d_off) {
    // The record lives at 3000:0 and is passed through DS:SI. A handle of 0 means the offset is a
    // segment:offset far pointer into conventional memory.
    xms_move_record m{len, sh, so, dh, d_off};
    mem_write(far_addr(0x3000, 0), &m, sizeof m);
    regs r;
    r.ax = 0x0B00;
    r.ds = 0x3000;
    r.si = 0;
    xms_call(r);
    return r;
}

TEST(xms, blocks_round_trip_screen_sized_moves) {
    reset(0, 1024);
    regs a = xcall(0x0900, 64);
    ASSERT_EQ(a.ax, 1);
    const std::uint16_t h = a.dx;
    // Allocating 64 KB out of 1024 KB leaves 960 KB free.
    EXPECT_EQ(xcall(0x0800).dx, 960);

    for (int i = 0; i < 4000; ++i) poke8(far_addr(0xB800, static_cast<std::uint16_t>(i)), static_cast<std::uint8_t>(i * 7));
    const std::uint32_t screen = 0xB8000000;  // B800:0000 as a far pointer
    ASSERT_EQ(move(4000, 0, screen, h, 8000).ax, 1);
    mem_fill(far_addr(0xB800, 0), 0, 4000);
    ASSERT_EQ(move(4000, h, 8000, 0, screen).ax, 1);
    for (int i = 0; i < 4000; i += 397) EXPECT_EQ(peek8(far_addr(0xB800, static_cast<std::uint16_t>(i))), static_cast<std::uint8_t>(i * 7));

    using namespace xms_error;
    EXPECT_EQ(move(3, 0, screen, h, 0).bl(), bad_length);
    // The destination range starts at 65528 and runs 16 bytes, past the end of the 64 KB block.
    EXPECT_EQ(move(16, 0, screen, h, 64 * 1024 - 8).bl(), bad_dest_offset);
    EXPECT_EQ(move(16, 9, 0, 0, screen).bl(), bad_source_handle);
    // The far pointer FFFF:FFF8 is linear 0x10FFE8, which lies past the first megabyte.
    EXPECT_EQ(move(16, 0, 0xFFFFFFF8, h, 0).bl(), bad_source_offset);

    EXPECT_EQ(xcall(0x0900, 2000).bl(), no_memory);
    EXPECT_EQ(xcall(0x0C00, h).ax, 1);
    // The block was locked by the call just before, so freeing it is refused until the unlock.
    EXPECT_EQ(xcall(0x0A00, h).bl(), locked);
    regs info = xcall(0x0E00, h);
    EXPECT_EQ(info.bh(), 1);
    EXPECT_EQ(info.dx, 64);
    EXPECT_EQ(xcall(0x0D00, h).ax, 1);
    // Resizes the handle to 128 KB; bx carries the new size.
    EXPECT_EQ(xcall(0x0F00, h, 128).ax, 1);
    EXPECT_EQ(xcall(0x0E00, h).dx, 128);
    EXPECT_EQ(xcall(0x0A00, h).ax, 1);
    EXPECT_EQ(xcall(0x0A00, h).bl(), bad_handle);
    EXPECT_EQ(xcall(0x0800).ax, 1024);
    EXPECT_EQ(xcall(0x1000, 100).bl(), no_umb);
}

}  // namespace
}  // namespace velm
