/*
 * Checks the emulated machine's answers to multiplex, DESQview and time-slice calls against the
 * configured multitasker and shell, and how platform_config_from_env reads settings from the
 * environment. Each case resets the platform with its config before calling, since the answers
 * depend on it.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.h"

namespace velm {
namespace {

// Loads AX, CX and DX into a fresh register set, runs the given interrupt handler on it and
// returns the registers it left.
regs call(void (*fn)(regs&), std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    fn(r);
    return r;
}

TEST(machine, multiplex_answers_follow_the_configured_facts) {
    struct row {
        multitasker tasker;
        dos_shell shell;
        bool windows, desqview, four_dos, ndos;
    };
    const row cases[] = {
        {multitasker::none, dos_shell::none, false, false, false, false},
        {multitasker::windows, dos_shell::four_dos, true, false, true, false},
        {multitasker::desqview, dos_shell::ndos, false, true, false, true},
        {multitasker::os2, dos_shell::none, false, false, false, false},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tasker));
        platform_config cfg;
        cfg.machine.tasker = c.tasker;
        cfg.machine.shell = c.shell;
        ASSERT_EQ(platform_reset(cfg), 0);
        EXPECT_TRUE(multiplex_installed());
        // Windows enhanced mode: AL not 00h, 80h, 01h, FFh and at least 3.
        std::uint8_t al = call(int2f, 0x1600).al();
        // For example AL=03h counts as Windows, while 00h, 80h, 01h, FFh or 02h do not.
        bool windows = al != 0x00 && al != 0x80 && al != 0x01 && al != 0xFF && al >= 3;
        EXPECT_EQ(windows, c.windows);
        // DESQview counts as present when the presence call leaves anything but FFh in AL.
        EXPECT_EQ(call(desqview_presence, 0x2B01, 0x4445, 0x5351).al() != 0xFF, c.desqview);
        EXPECT_EQ(call(int2f, 0xD44D).ax == 0x44DD, c.four_dos);
        EXPECT_EQ(call(int2f, 0xE44D).ax == 0x44EE, c.ndos);
        EXPECT_EQ(call(int2f, 0x1234).ax, 0x1234) << "unclaimed multiplex numbers come back unchanged";
    }
}

TEST(machine, time_slices_are_given_up_only_under_a_multitasker) {
    platform_config cfg;
    ASSERT_EQ(platform_reset(cfg), 0);
    call(int2f, 0x1680);
    call(int15, 0x1000);
    // With no multitasker configured, neither call counts a given-up time slice.
    EXPECT_EQ(machine().time_slices, 0u);
    cfg.machine.tasker = multitasker::desqview;
    ASSERT_EQ(platform_reset(cfg), 0);
    call(int15, 0x101A);
    call(int15, 0x1000);
    call(int15, 0x1025);
    // Under DESQview the three calls leave the count at one.
    EXPECT_EQ(machine().time_slices, 1u);
    cfg.machine.tasker = multitasker::os2;
    ASSERT_EQ(platform_reset(cfg), 0);
    // Under OS/2 the 1680h call reports AL=0 and the count stays at one.
    EXPECT_EQ(call(int2f, 0x1680).al(), 0);
    EXPECT_EQ(machine().time_slices, 1u);
}

TEST(machine, settings_from_the_environment) {
    ::setenv("VELM_CPU", "286", 1);
    ::setenv("VELM_MULTITASKER", "DESQview", 1);
    ::setenv("VELM_4DOS", "ndos", 1);
    ::setenv("VELM_VIDEO", "ega", 1);
    ::setenv("VELM_ULTRAVISION", "80x43", 1);
    ::setenv("VELM_CONV_KB", "512", 1);
    platform_config cfg = platform_config_from_env();
    EXPECT_EQ(cfg.machine.cpu, 286);
    EXPECT_FALSE(cfg.machine.fpu);
    EXPECT_EQ(cfg.machine.tasker, multitasker::desqview);
    EXPECT_EQ(cfg.machine.shell, dos_shell::ndos);
    EXPECT_EQ(cfg.video.kind, adapter::ega);
    // "80x43" turns UltraVision on with 43 rows.
    EXPECT_TRUE(cfg.video.ultravision);
    EXPECT_EQ(cfg.video.uv_rows, 43);
    EXPECT_EQ(cfg.memory.conv_kb, 512u);
    ASSERT_EQ(platform_reset(cfg), 0);
    EXPECT_EQ(machine_cpu(), 286);
    EXPECT_EQ(int11() & 2, 0) << "no coprocessor on a 286 by default";

    // Nonsense keeps the defaults.
    ::setenv("VELM_CPU", "fast", 1);
    ::setenv("VELM_VIDEO", "hercules", 1);
    ::setenv("VELM_ULTRAVISION", "90x90", 1);
    ::setenv("VELM_CONV_KB", "lots", 1);
    cfg = platform_config_from_env();
    EXPECT_EQ(cfg.machine.cpu, 486);
    EXPECT_EQ(cfg.video.kind, adapter::vga);
    EXPECT_FALSE(cfg.video.ultravision);
    EXPECT_EQ(cfg.memory.conv_kb, 640u);
    // The variables belong to the whole process, so they are unset here to leave later tests on
    // the defaults.
    for (const char* v : {"VELM_CPU", "VELM_MULTITASKER", "VELM_4DOS", "VELM_VIDEO", "VELM_ULTRAVISION", "VELM_CONV_KB"})
        ::unsetenv(v);
}

}  // namespace
}  // namespace velm
