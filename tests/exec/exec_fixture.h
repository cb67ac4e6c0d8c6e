// A small DOS machine for the runner tests: C: is a fresh host folder with
// C:\BIN on the PATH holding the test child program (a host executable
// without extension, so it answers as CHILD.COM and CHILD.EXE), current
// directory C:\WORK, and the emulated memory in its start state.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exec/exec_state.h"
#include "exec/ems_xms.h"
#include "exec/pc_port.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "tests/support/test_support.h"

namespace velm::test {

class exec_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        dos_reset();
        memory_reset();
        exec_reset();
        port_reset();
        ems_xms_reset();
        dos_map_drive(2, tmp.path().string());
        dos_set_current_drive(2);
        std::filesystem::create_directories(tmp / "bin");
        std::filesystem::create_directories(tmp / "work");
        std::filesystem::create_symlink(VELM_TEST_CHILD, tmp / "bin" / "child");
        dos_putenv("PATH=C:\\BIN");
        ASSERT_EQ(dos_change_dir("C:\\WORK"), 0);
    }
    void TearDown() override {
        port_reset();
        exec_reset();
        dos_reset();
    }
    std::filesystem::path host(const std::string& rel) const { return tmp / rel; }
    void touch(const std::string& rel, const std::string& text = "") { write_file(tmp / rel, text); }

    temp_dir tmp;
};

}  // namespace velm::test
