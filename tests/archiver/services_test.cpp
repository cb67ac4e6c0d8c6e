// The archiver's services on the emulated PC.
#include <filesystem>

#include "archiver/archiver.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "exec/exec_state.h"
#include "exec/pc_port.h"
#include "config/config.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace velm::test {
namespace {

TEST(archiver_services_test, letter_p_changes_drive_and_directory) {
    temp_dir tmp;
    std::filesystem::create_directories(tmp / "out" / "sub");
    dos_reset();
    // Maps drive number 3 to the host temp folder, which holds OUT\SUB made above.
    dos_map_drive(3, tmp.path().string());  // D:
    config_reset();
    reset_archiver_state();
    archiver().services = default_archiver_services();
    init_archiver_table();
    select_archiver('R');
    // build_command needs a command in the option set; the ARJ extract text is used as the
    // operations would.
    archiver().options.command = archiver().current.extract;

    // Building for a target on D: moves the emulated current drive and directory there; the
    // trailing backslash of "D:\OUT\SUB\" does not appear in the current directory read back.
    build_command("D:\\Y.ARJ", "D:\\OUT\\SUB\\", "A.TXT", nullptr, side_extract);
    std::string dir;
    EXPECT_EQ(dos_get_current_drive(), 3);
    ASSERT_EQ(dos_get_current_dir(0, &dir), 0);
    EXPECT_EQ(dir, "OUT\\SUB");

    // A target at the root of D: leaves the current directory empty, which is how the root is
    // reported.
    build_command("D:\\Y.ARJ", "D:\\", "A.TXT", nullptr, side_extract);
    ASSERT_EQ(dos_get_current_dir(0, &dir), 0);
    EXPECT_EQ(dir, "");
    // Drops the drive mapping so later tests do not see the temp folder, which temp_dir removes at
    // scope end.
    dos_reset();
}

TEST(archiver_services_test, free_memory_is_the_largest_dos_block) {
    ASSERT_EQ(memory_reset(), 0);
    // Only the free_memory member of the default services is taken and called on its own here.
    auto free_bytes = archiver_services(default_archiver_services()).free_memory;
    ASSERT_TRUE(free_bytes);
    // The largest free DOS block is counted in 16-byte paragraphs, so the service returns it times
    // 16 in bytes.
    EXPECT_EQ(free_bytes(), static_cast<long>(mem_largest_free()) * 16);
    // More than 325000 bytes is the amount at which ARJ is spawned rather than swapped in
    // runners_test.
    EXPECT_GT(free_bytes(), 325000);
    std::uint16_t seg;
    // Allocating all but 1000 paragraphs leaves a block of about 16000 bytes, well below that
    // mark.
    ASSERT_EQ(mem_allocate(static_cast<std::uint16_t>(mem_largest_free() - 1000), &seg), 0);
    EXPECT_LT(free_bytes(), 325000);
    memory_reset();
}

}  // namespace
}  // namespace velm::test

namespace velm::test {
namespace {

TEST(archiver_services_test, windows_expander_is_found_along_the_dos_path) {
    temp_dir tmp;
    std::filesystem::create_directories(tmp / "bin");
    // An empty but executable host file is enough for the lookup to count it as present.
    write_file(tmp / "bin" / "expand.exe", "");
    std::filesystem::permissions(tmp / "bin" / "expand.exe", std::filesystem::perms::owner_all);
    dos_reset();
    memory_reset();
    exec_reset();
    port_reset();
    // Drive number 2 is C:, so "C:\BIN" in PATH below names the host bin folder.
    dos_map_drive(2, tmp.path().string());
    dos_set_current_drive(2);
    dos_putenv("PATH=C:\\BIN");
    config_reset();
    reset_archiver_state();
    archiver().services = default_archiver_services();
    init_archiver_table();
    ASSERT_EQ(select_archiver('W'), 0);
    // For type 'W' both program fields become the full path found along PATH, in upper case.
    EXPECT_STREQ(archiver().current.extract_program, "C:\\BIN\\EXPAND.EXE");
    EXPECT_STREQ(archiver().current.compress_program, "C:\\BIN\\EXPAND.EXE");

    // With a PATH that does not hold the program, a fresh table and selection leave the extract
    // program null.
    dos_putenv("PATH=C:\\NONE");
    reset_archiver_state();
    archiver().services = default_archiver_services();
    init_archiver_table();
    select_archiver('W');
    EXPECT_EQ(archiver().current.extract_program, nullptr);
    port_reset();
    exec_reset();
    dos_reset();
}

}  // namespace
}  // namespace velm::test
