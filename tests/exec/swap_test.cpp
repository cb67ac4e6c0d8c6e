// Swapped runs over the emulated memory chain: the real child runs while
// VELM's blocks are out in EMS, XMS or the swap file, and afterwards every
// byte of VELM's memory is what it was. The image format is checked byte by
// byte against the memory it came from, and each medium is made to fail.
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "exec/exec_program.h"
#include "exec/exec_types.h"
#include "exec/swap.h"
#include "platform/bytes.h"
#include "platform/ems.h"
#include "platform/xms.h"
#include "tests/exec/exec_fixture.h"

namespace velm::test {
namespace {

struct block_copy {
    std::uint16_t mcb;
    std::vector<std::uint8_t> bytes;  // control block and contents
    bool operator==(const block_copy&) const = default;
};

// Every block VELM owns, with its control block, in chain order.
std::vector<block_copy> velm_memory() {
    std::vector<block_copy> out;
    std::uint16_t seg = mem_first_mcb();
    while (seg) {
        const auto* m = far_ref<mcb>(far_addr(seg, 0));
        if (m->owner == mem_psp()) {
            const std::uint8_t* p = mem_ptr(seg, 0, (m->size + 1u) * 16);
            out.push_back({seg, std::vector<std::uint8_t>(p, p + (m->size + 1u) * 16)});
        }
        std::uint16_t next = 0;
        if (mem_next_mcb(seg, &next) != 0) break;
        seg = next;
    }
    return out;
}

class swapping : public exec_fixture {
protected:
    void SetUp() override {
        exec_fixture::SetUp();
        std::filesystem::create_directories(host("swap"));
        set_swap_directory("C:\\SWAP");
        prepare_memory();
    }
    void prepare_memory() {
        memory_reset();
        env = {"PATH=C:\\BIN", "PROMPT=Type EXIT to return to VELM$_$P$G"};
        // Fill VELM's memory the way a loaded catalogue does: its own block
        // past the prefix, a catalogue block, and a directory table after a
        // hole left by a freed block.
        std::mt19937 rng(7);
        auto fill = [&](std::uint16_t seg, std::uint32_t bytes) {
            std::uint8_t* p = mem_ptr(seg, 0, bytes);
            for (std::uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(rng());
        };
        fill(static_cast<std::uint16_t>(mem_psp() + 0x10), (0x2000 - 0x10) * 16);
        std::uint16_t cat = 0, hole = 0, dirs = 0;
        ASSERT_EQ(mem_allocate(0x0C00, &cat), 0);
        ASSERT_EQ(mem_allocate(0x0100, &hole), 0);
        ASSERT_EQ(mem_allocate(0x0310, &dirs), 0);
        ASSERT_EQ(mem_free(hole), 0);
        fill(cat, 0x0C00 * 16);
        fill(dirs, 0x0310 * 16);
        before = velm_memory();
        ASSERT_EQ(before.size(), 4u);  // environment, own block, catalogue, directories
        poke32(0, 0x12345678);  // the divide-error vector before a run
        ems_reset();  // 2 MB of EMS, 8 MB of XMS
        xms_reset();
    }
    // Handles the drivers hold (EMS handle 0 is the system's own).
    static int ems_handles_used() {
        int n = 0;
        for (std::size_t h = 1; h < ems().handles.size(); ++h) n += ems().handles[h].used;
        return n;
    }
    static int xms_handles_used() {
        int n = 0;
        for (const auto& b : xms().handles) n += b.used;
        return n;
    }
    int run_swapped(std::uint16_t flags, const char* params = "-x 42 swapped >out.txt") {
        return exec_program("CHILD", params, flags, 0xFFFF, &env);
    }
    void expect_restored() {
        EXPECT_TRUE(velm_memory() == before) << "VELM's memory changed";
        EXPECT_EQ(mem_check_chain(), 0);
        EXPECT_TRUE(std::filesystem::is_empty(host("swap"))) << "swap file left behind";
        EXPECT_EQ(ems_handles_used(), 0);
        EXPECT_EQ(xms_handles_used(), 0);
    }
    // Image size: own block past the retained area, then each further block
    // with its control block and a descriptor.
    static std::uint32_t image_paras(const std::vector<block_copy>& mem) {
        std::uint32_t total = 0;
        for (const auto& b : mem) {
            std::uint32_t size = get_u16le(b.bytes.data() + 3);
            total += b.mcb == mem_psp() - 1 ? size - 0x58 : size + 2;
        }
        return total;
    }
    // The image a swapped run must write, built from the memory snapshot.
    static std::vector<std::uint8_t> expected_image(const std::vector<block_copy>& mem) {
        std::vector<std::uint8_t> img;
        const block_copy* own = nullptr;
        std::vector<const block_copy*> further;
        for (const auto& b : mem) {
            if (b.mcb == mem_psp() - 1)
                own = &b;
            else
                further.push_back(&b);
        }
        img.insert(img.end(), own->bytes.begin() + 0x590, own->bytes.end());
        for (std::size_t i = 0; i < further.size(); ++i) {
            std::uint8_t d[16] = {};
            std::uint16_t size = get_u16le(further[i]->bytes.data() + 3);
            put_u16le(d, further[i]->mcb);
            put_u16le(d + 2, size);
            put_u16le(d + 4, 0);
            put_u16le(d + 6, static_cast<std::uint16_t>(size + 1));
            put_u16le(d + 8, static_cast<std::uint16_t>(further.size() - 1 - i));
            img.insert(img.end(), d, d + 16);
            img.insert(img.end(), further[i]->bytes.begin(), further[i]->bytes.end());
        }
        return img;
    }

    std::vector<std::string> env;
    std::vector<block_copy> before;
};

TEST_F(swapping, round_trip_through_each_medium) {
    struct row {
        const char* name;
        std::uint16_t flags;
    } rows[] = {
        {"file", swap_file},
        {"EMS", swap_ems | swap_file},
        {"XMS", swap_xms | swap_xms_first | swap_ems | swap_file},
    };
    for (const row& r : rows) {
        std::vector<std::uint8_t> image;
        int medium = 0;
        // VELM's memory as it is written out (the environment copy for the
        // child is one of its blocks by then): taken when the swap is prepared.
        std::vector<block_copy> at_swap;
        auto real_first = port().first_mcb;
        port().first_mcb = [&] {
            at_swap = velm_memory();
            return real_first();
        };
        // Look at the medium while the child runs: the whole image is out.
        auto real_exec = port().exec;
        port().exec = [&](const char* p, const char* t, const std::vector<std::string>* e,
                          const child_console& c) {
            const swap_record& rec = exec().swap.rec;
            medium = rec.medium;
            if (medium == 4) {
                std::string h;
                EXPECT_EQ(dos_to_host(rec.swap_name, &h), 0);
                std::string bytes = read_file(h);
                image.assign(bytes.begin(), bytes.end());
            } else if (medium == 1) {
                EXPECT_EQ(ems().mapped[0], -1);  // the frame's page 0 was mapped out
                for (const auto& page : ems().handles[rec.handle].pages)
                    image.insert(image.end(), page.begin(), page.end());
            } else if (medium == 2) {
                image = xms().handles[rec.handle].bytes;
            }
            // Divide errors land on an IRET inside the retained area meanwhile.
            std::uint32_t v = peek32(0);
            EXPECT_EQ(v >> 16, mem_psp());
            EXPECT_EQ(peek8(far_addr(mem_psp(), static_cast<std::uint16_t>(v))), 0xCF);
            // The child gets almost all memory: VELM keeps its retained area
            // (and the environment copy right after it).
            EXPECT_LE(get_u16le(mem_ptr(static_cast<std::uint16_t>(mem_psp() - 1), 3, 2)),
                      0x58 + 4);
            return real_exec(p, t, e, c);
        };
        EXPECT_EQ(run_swapped(r.flags), 42) << r.name;
        port().exec = real_exec;
        port().first_mcb = real_first;
        ASSERT_EQ(at_swap.size(), before.size() + 1) << r.name;  // the environment copy
        EXPECT_EQ(medium, r.flags & swap_xms ? 2 : r.flags & swap_ems ? 1 : 4) << r.name;
        std::vector<std::uint8_t> want = expected_image(at_swap);
        ASSERT_GE(image.size(), want.size()) << r.name;
        EXPECT_EQ(want.size(), image_paras(at_swap) * 16u) << r.name;
        if (medium == 4) {
            EXPECT_EQ(image.size(), want.size()) << r.name;  // pre-extended to exactly the image
        }
        auto diff = std::mismatch(want.begin(), want.end(), image.begin());
        EXPECT_TRUE(diff.first == want.end())
            << r.name << ": image differs at byte " << (diff.first - want.begin());
        EXPECT_EQ(read_file(host("work/OUT.TXT")), "ARG:swapped\n") << r.name;
        EXPECT_EQ(peek32(0), 0x12345678u) << r.name;  // the vector is back
        expect_restored();
    }
}

TEST_F(swapping, media_order_and_fallback) {
    // EMS and XMS both allowed, XMS first by the flag.
    auto medium_of = [&](std::uint16_t flags) {
        int m = 0;
        auto real_exec = port().exec;
        port().exec = [&](const char* p, const char* t, const std::vector<std::string>* e,
                          const child_console& c) {
            m = exec().swap.rec.medium;
            return real_exec(p, t, e, c);
        };
        EXPECT_EQ(run_swapped(flags), 42);
        port().exec = real_exec;
        return m;
    };
    EXPECT_EQ(medium_of(swap_ems | swap_xms | swap_file), 1);
    EXPECT_EQ(medium_of(swap_ems | swap_xms | swap_xms_first | swap_file), 2);
    ems_reset(ems_config{16});  // one page: too small, the next medium
    EXPECT_EQ(medium_of(swap_ems | swap_file), 4);
    ems_reset(ems_config{0});  // no EMS driver at all
    EXPECT_EQ(medium_of(swap_ems | swap_xms | swap_file), 2);
    xms_reset(xms_config{64});
    EXPECT_EQ(medium_of(swap_ems | swap_xms | swap_file), 4);
    expect_restored();
}

TEST_F(swapping, no_medium_prepared) {
    // A full disk at pre-extension with no other medium: 0101h, nothing swapped.
    port().write = [](int, const void*, std::uint32_t, std::uint32_t* done) {
        *done = 0;
        return int{dos_disk_full};
    };
    EXPECT_EQ(run_swapped(swap_file), ex_no_medium);
    expect_restored();
    EXPECT_FALSE(std::filesystem::exists(host("work/OUT.TXT")));  // the child never ran
    port_reset();
    ems_reset(ems_config{16});
    xms_reset(xms_config{64});
    EXPECT_EQ(run_swapped(swap_ems | swap_xms), ex_no_medium);
    expect_restored();
}

TEST_F(swapping, failure_while_writing_each_medium) {
    // File: the third write of the image fails.
    int writes = 0;
    auto real_write = port().write;
    port().write = [&](int h, const void* b, std::uint32_t n, std::uint32_t* d) {
        if (h > 2 && ++writes == 3) {
            *d = 0;
            return int{dos_disk_full};
        }
        return real_write(h, b, n, d);
    };
    EXPECT_EQ(run_swapped(swap_file), ex_swap_write);
    expect_restored();
    port().write = real_write;
    // EMS: the second page cannot be mapped.
    auto real_ems = port().int67;
    int maps = 0;
    port().int67 = [&](drv_regs& r) {
        if (r.ah() == 0x44 && ++maps == 2) {
            r.ax = 0x8000;
            return;
        }
        real_ems(r);
    };
    EXPECT_EQ(run_swapped(swap_ems), ex_swap_write);
    expect_restored();
    port().int67 = real_ems;
    // XMS: a move that the driver refuses.
    auto real_xms = port().xms_call;
    int moves = 0;
    port().xms_call = [&](drv_regs& r) {
        if (r.ah() == 0x0B && ++moves == 2) {
            r.ax = 0;
            r.bx = 0xA7;
            return;
        }
        real_xms(r);
    };
    EXPECT_EQ(run_swapped(swap_xms), ex_swap_write);
    expect_restored();
    EXPECT_FALSE(std::filesystem::exists(host("work/OUT.TXT")));
}

TEST_F(swapping, broken_chain_and_unprepared_medium) {
    std::string dir = "C:\\SWAP\\";
    ASSERT_EQ(prepare_swap(swap_file | swap_create_unique, dir), 4);
    // A block between ours loses its mark after preparation.
    std::uint16_t seg = mem_first_mcb(), hole = 0;
    while (seg) {
        const auto* m = far_ref<mcb>(far_addr(seg, 0));
        if (m->owner == 0 && m->mark == 'M') hole = seg;
        std::uint16_t next = 0;
        if (mem_next_mcb(seg, &next) != 0) break;
        seg = next;
    }
    ASSERT_NE(hole, 0);
    mem_ptr(hole, 0, 1)[0] = 'X';
    EXPECT_EQ(start_child(4, "C:\\BIN\\CHILD.EXE", "", env_copy{}, "", "", ""), ex_chain_broken);
    mem_ptr(hole, 0, 1)[0] = 'M';
    EXPECT_TRUE(std::filesystem::is_empty(host("swap")));
    EXPECT_EQ(start_child(4, "C:\\BIN\\CHILD.EXE", "", env_copy{}, "", "", ""), ex_not_prepared);
    exec().swap_code_seg_offset = 0x40;  // the swap code inside the retained area
    EXPECT_EQ(run_swapped(swap_file), 0x0102);
    EXPECT_EQ(start_child(0, "C:\\BIN\\CHILD.EXE", "", env_copy{}, "", "", ""), ex_code_too_low);
    expect_restored();
}

TEST_F(swapping, failures_after_memory_was_given_up_end_the_process) {
    struct ended {
        int code;
    };
    exec().exit_program = [](int code) { throw ended{code}; };
    // What goes wrong while the child runs, and the exit code that ends VELM.
    struct row {
        const char* what;
        std::uint16_t flags;
        std::function<void()> during_child;
        int code;
        bool child_memory = true;  // false: the child leaves the freed memory alone
    } rows[] = {
        {"swap file gone", swap_file,
         [] { dos_delete(exec().swap.rec.swap_name); }, 255},
        {"XMS read-back refused", swap_xms,
         [] { port().xms_call = [](drv_regs& r) { r.ax = 0; r.bx = 0xA7; }; }, 0},
        {"EMS page cannot be mapped", swap_ems,
         [] { port().int67 = [](drv_regs& r) { r.ax = 0x8000; }; }, 255},
        {"memory after the block taken", swap_file,
         [] {
             // Right behind the shrunk block: VELM's block cannot grow again.
             std::uint16_t seg = 0;
             mem_allocate(0x100, &seg);
         },
         255, false},
    };
    for (const row& r : rows) {
        prepare_memory();
        exec().child_uses_memory = r.child_memory;
        auto real_exec = port().exec;
        std::function<void()> act = r.during_child;
        port().exec = [&](const char* p, const char* t, const std::vector<std::string>* e,
                          const child_console& c) {
            int rc = real_exec(p, t, e, c);
            act();
            return rc;
        };
        int code = -1;
        try {
            // No redirection: the process "ends" before handles would be put back.
            run_swapped(r.flags, "-o C:\\WORK\\OUT.TXT -x 1");
        } catch (const ended& e) {
            code = e.code;
        }
        EXPECT_EQ(code, r.code) << r.what;
        port_reset();
        std::filesystem::remove_all(host("swap"));
        std::filesystem::create_directories(host("swap"));
    }
}

TEST_F(swapping, dos2_names_the_swap_file_itself) {
    port().dos_version = [] { return std::uint16_t{0x0210}; };
    touch("swap/$$aaaaaa.aaa");
    std::string name;
    auto real_exec = port().exec;
    port().exec = [&](const char* p, const char* t, const std::vector<std::string>* e,
                      const child_console& c) {
        name = exec().swap.rec.swap_name;
        return real_exec(p, t, e, c);
    };
    EXPECT_EQ(run_swapped(swap_file), 42);
    EXPECT_EQ(name, "C:\\SWAP\\$$AAAAAA.AAB");
    std::filesystem::remove(host("swap/$$aaaaaa.aaa"));
    expect_restored();
}

TEST_F(swapping, unswapped_run_goes_through_the_stub_too) {
    // No swap flag: the child runs, the retained area is put back as it was.
    EXPECT_EQ(exec_program("CHILD", "-x 3 plain >out.txt", 0, 0xFFFF, &env), 3);
    EXPECT_EQ(read_file(host("work/OUT.TXT")), "ARG:plain\n");
    expect_restored();
    // Free memory above what is needed: no swapping either.
    EXPECT_EQ(exec_program("CHILD", "-x 4", swap_file, 0x0010, &env), 4);
    expect_restored();
}

}  // namespace
}  // namespace velm::test
