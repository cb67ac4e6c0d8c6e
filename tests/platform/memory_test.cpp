/*
 * Tests the DOS-style memory manager: the MCB chain built by memory_reset, first-fit allocation,
 * freeing with merging of free neighbours, resizing, claiming a block at a fixed segment, and
 * bounds checks on far-pointer accessors. The chain and at helpers read MCBs straight from
 * emulated memory, and the fixture resets memory before every test, so each starts from the same
 * four-block chain.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velm {
namespace {

// One MCB's mark, owner and size in paragraphs, copied out of emulated memory.
struct block {
    char mark;
    std::uint16_t owner, size;
};

block at(std::uint16_t mcb_seg) {
    const mcb* m = far_ref<mcb>(far_addr(mcb_seg, 0));
    return {m->mark, m->owner, m->size};
}

// The chain as (mark, owner, size) triples, for whole-chain comparisons.
std::vector<block> chain() {
    std::vector<block> out;
    // The walk ends only when mem_next_mcb stores 0 in seg after the last block.
    for (std::uint16_t seg = mem_first_mcb(); seg != 0;) {
        const mcb* m = far_ref<mcb>(far_addr(seg, 0));
        out.push_back({m->mark, m->owner, m->size});
        EXPECT_EQ(mem_next_mcb(seg, &seg), k_mem_ok);
    }
    return out;
}

class memory_test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(memory_reset(), k_mem_ok); }
};

TEST_F(memory_test, reset_builds_dos_shaped_chain_with_program_prefix) {
    // The list of lists points just past the first MCB's segment word.
    EXPECT_EQ(peek16(mem_list_of_lists() - 2), mem_first_mcb());
    auto c = chain();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].owner, k_owner_dos);
    EXPECT_EQ(c[1].owner, mem_psp());  // environment
    EXPECT_EQ(c[2].owner, mem_psp());  // the program's own block
    EXPECT_EQ(c[3].mark, 'Z');
    EXPECT_EQ(c[3].owner, k_owner_free);

    // Blocks tile memory up to 640 KB exactly.
    std::uint32_t seg = mem_first_mcb();
    // Each block takes its size plus one paragraph for its own MCB; the sum must reach 0xA000, the
    // paragraph at the 640 KB line (0xA000 × 16 = 0xA0000).
    for (const block& b : c) seg += 1u + b.size;
    EXPECT_EQ(seg, 0xA000u);

    // A block's MCB sits in the paragraph just before the block, so the program's MCB is at PSP −
    // 1.
    const mcb* own = far_ref<mcb>(far_addr(mem_psp() - 1, 0));
    EXPECT_EQ(std::string(own->name, 4), "VELM");
    const psp* p = far_ref<psp>(far_addr(mem_psp(), 0));
    EXPECT_EQ(p->int20[0], 0xCD);
    EXPECT_EQ(+p->env_seg, mem_env_seg());
    EXPECT_EQ(+p->memory_top, mem_psp() + c[2].size);
    // A far pointer with the PSP segment in the high word and offset 0x18 in the low word.
    EXPECT_EQ(+p->handle_table, (std::uint32_t{mem_psp()} << 16) | 0x18u);
    EXPECT_EQ(p->tail[0], '\r');
    EXPECT_EQ(mem_total_free(), c[3].size);
}

TEST_F(memory_test, conventional_size_follows_setting_and_is_clamped) {
    const std::uint32_t at640 = mem_total_free();
    memory_config cfg;
    cfg.conv_kb = 512;
    ASSERT_EQ(memory_reset(cfg), k_mem_ok);
    // 128 KB less means 128 × 64 = 8192 fewer free paragraphs.
    EXPECT_EQ(mem_total_free(), at640 - 128u * 64);
    cfg.conv_kb = 2000;  // more than a PC can have below video memory
    ASSERT_EQ(memory_reset(cfg), k_mem_ok);
    EXPECT_EQ(mem_total_free(), at640);
    cfg.conv_kb = 128;
    cfg.program_paragraphs = 0x2000;  // 128 KB program cannot fit in 128 KB
    EXPECT_EQ(memory_reset(cfg), k_mem_insufficient);
}

TEST_F(memory_test, allocate_free_is_first_fit_and_joins_free_neighbours) {
    std::uint16_t a, b, c, d;
    ASSERT_EQ(mem_allocate(0x100, &a), k_mem_ok);
    ASSERT_EQ(mem_allocate(0x200, &b), k_mem_ok);
    ASSERT_EQ(mem_allocate(0x100, &c), k_mem_ok);
    // Each block starts one paragraph past the end of the one before, that paragraph being its
    // MCB: 0x100 + 1 = 0x101.
    EXPECT_EQ(b, a + 0x101);
    EXPECT_EQ(c, b + 0x201);
    EXPECT_EQ(at(a - 1).owner, mem_psp());

    ASSERT_EQ(mem_free(b), k_mem_ok);
    ASSERT_EQ(mem_allocate(0x80, &d), k_mem_ok);
    EXPECT_EQ(d, b) << "first fit takes the hole left by b";
    ASSERT_EQ(mem_free(d), k_mem_ok);
    ASSERT_EQ(mem_free(c), k_mem_ok);
    // b's hole, c and the free tail join into one block again.
    ASSERT_EQ(mem_allocate(0xFFFF, &d), k_mem_insufficient);
    EXPECT_EQ(mem_largest_free(), mem_total_free());
    // DOS, environment, program, a, and the merged free block.
    EXPECT_EQ(chain().size(), 5u);
    EXPECT_EQ(mem_check_chain(), k_mem_ok);
}

TEST_F(memory_test, allocate_failure_reports_largest_block) {
    std::uint16_t seg, largest;
    const std::uint16_t all = mem_largest_free();
    EXPECT_EQ(mem_allocate(all + 1, &seg, &largest), k_mem_insufficient);
    EXPECT_EQ(largest, all);
    // A failed allocation leaves seg at 0 and reports the largest free size through the third
    // argument.
    EXPECT_EQ(seg, 0);
    ASSERT_EQ(mem_allocate(all, &seg), k_mem_ok);
    EXPECT_EQ(mem_largest_free(), 0);
    // Taking exactly the largest free size uses the tail block whole, so the 'Z' block is now the
    // program's.
    EXPECT_EQ(chain().back().mark, 'Z');
    EXPECT_EQ(chain().back().owner, mem_psp());
}

TEST_F(memory_test, resize_grows_into_free_space_shrinks_and_reports_limit) {
    std::uint16_t a, b, largest;
    ASSERT_EQ(mem_allocate(0x100, &a), k_mem_ok);
    ASSERT_EQ(mem_allocate(0x100, &b), k_mem_ok);
    EXPECT_EQ(mem_resize(a, 0x101, &largest), k_mem_insufficient) << "b is in the way";
    // The limit reported is a's current size, as no free space follows it.
    EXPECT_EQ(largest, 0x100);

    ASSERT_EQ(mem_free(b), k_mem_ok);
    // Freed b merges with the free tail, so a can reach its own size plus that block's MCB
    // paragraph plus the free size.
    const std::uint16_t room = 0x100 + 1 + mem_largest_free();
    EXPECT_EQ(mem_resize(a, room + 1, &largest), k_mem_insufficient);
    EXPECT_EQ(largest, room);
    ASSERT_EQ(mem_resize(a, 0x300), k_mem_ok);
    EXPECT_EQ(at(a - 1).size, 0x300);

    ASSERT_EQ(mem_resize(a, 0x10), k_mem_ok);
    std::uint16_t c;
    ASSERT_EQ(mem_allocate(0x10, &c), k_mem_ok);
    // Shrinking to 0x10 puts a free block's MCB at a + 0x10, so c starts at a + 0x11.
    EXPECT_EQ(c, a + 0x11) << "the shrunk-off part is free again";
    EXPECT_EQ(mem_check_chain(), k_mem_ok);
}

TEST_F(memory_test, bad_blocks_and_damaged_chain_give_dos_errors) {
    std::uint16_t a;
    ASSERT_EQ(mem_allocate(0x10, &a), k_mem_ok);
    EXPECT_EQ(mem_free(a + 1), k_mem_bad_block);
    EXPECT_EQ(mem_free(0), k_mem_bad_block);
    EXPECT_EQ(mem_resize(a + 3, 4), k_mem_bad_block);

    far_ref<mcb>(far_addr(a - 1, 0))->mark = 'X';  // a program wrote over it
    EXPECT_EQ(mem_check_chain(), k_mem_chain_destroyed);
    std::uint16_t b;
    EXPECT_EQ(mem_allocate(0x10, &b), k_mem_chain_destroyed);
}

TEST_F(memory_test, claim_at_recreates_a_block_at_its_old_address) {
    std::uint16_t a, b;
    ASSERT_EQ(mem_allocate(0x100, &a), k_mem_ok);
    ASSERT_EQ(mem_allocate(0x40, &b), k_mem_ok);
    ASSERT_EQ(mem_free(a), k_mem_ok);
    ASSERT_EQ(mem_free(b), k_mem_ok);

    // Inside the free run, neither at its start nor its end.
    ASSERT_EQ(mem_claim_at(a + 0x20, 0x50, mem_psp()), k_mem_ok);
    EXPECT_EQ(at(a + 0x1F).mark, 'M');
    EXPECT_EQ(at(a + 0x1F).size, 0x50);
    // a and b merged with the tail into one free run whose MCB is at a − 1; claiming at a + 0x20
    // puts a new MCB at a + 0x1F and leaves 0x1F paragraphs (a to a + 0x1E) free in front.
    EXPECT_EQ(at(a - 1).size, 0x1F);
    EXPECT_EQ(mem_check_chain(), k_mem_ok);

    EXPECT_EQ(mem_claim_at(a + 0x30, 4, mem_psp()), k_mem_insufficient) << "already taken";
    EXPECT_EQ(mem_claim_at(mem_psp(), 4, mem_psp()), k_mem_insufficient);
}

TEST_F(memory_test, typed_accessors_stay_inside_the_address_space) {
#pragma pack(push, 1)
    struct rec {
        char name[13];
        std::uint32_t size;
    };
#pragma pack(pop)
    std::uint16_t seg;
    ASSERT_EQ(mem_allocate(4, &seg), k_mem_ok);
    // Three packed 17-byte records take 51 bytes, inside the four-paragraph (64-byte) block.
    rec* r = far_array<rec>(far_addr(seg, 0), 3);
    ASSERT_NE(r, nullptr);
    r[2].size = 0x01020304;
    // Record 2's size field starts 13 bytes into it, at 2 × 17 + 13 = 47.
    EXPECT_EQ(peek32(far_addr(seg, 2 * sizeof(rec) + 13)), 0x01020304u);
    EXPECT_EQ(peek8(far_addr(seg, 2 * sizeof(rec) + 13)), 4) << "little-endian";

    EXPECT_NE(mem_ptr(far_addr(0xFFFF, 0xFFFF), 1), nullptr);  // the last byte
    // 0xFFFF:0xFFFF is the last addressable byte, so a two-byte range there is refused.
    EXPECT_EQ(mem_ptr(far_addr(0xFFFF, 0xFFFF), 2), nullptr);
    EXPECT_EQ(far_array<rec>(far_addr(0xF000, 0), 0x10000), nullptr);
    EXPECT_EQ(peek16(far_addr(0xFFFF, 0xFFFF)), 0);
    poke16(far_addr(0xFFFF, 0xFFFF), 0x1234);  // dropped, no overrun
    // A copy running past the top of the address space returns false.
    EXPECT_FALSE(mem_copy(far_addr(0xFFFF, 0xFFF0), 0, 0x20));
    ASSERT_TRUE(mem_copy(far_addr(seg, 1), far_addr(seg, 0), 8));  // overlap
    // 0x1234:0x0025 is linear 0x12365, which normalises to 0x1236:0x0005.
    EXPECT_EQ(far_seg(far_addr(0x1234, 0x0025)), 0x1236);
    EXPECT_EQ(far_off(far_addr(0x1234, 0x0025)), 5);
}

}  // namespace
}  // namespace velm
