// Printers LPT1-LPT3 over host files and programs.
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "tests/support/test_support.h"

namespace velm {
namespace {

// Counts the critical error hook's calls and keeps the last error it was given.
struct device_log {
    int calls = 0;
    critical_error last{};
};

// Answers every critical error with critical_fail, so the DOS call ends with an error instead of
// retrying.
std::uint8_t fail_handler(const critical_error& e, void* ctx) {
    auto* log = static_cast<device_log*>(ctx);
    ++log->calls;
    log->last = e;
    return critical_fail;
}

class Printers : public ::testing::Test {
protected:
    void SetUp() override { dos_reset(); }
    void TearDown() override { dos_reset(); }

    // Returns the write's result; an open failure only shows as a failed expectation.
    int print(std::string_view device, std::string_view text) {
        int h;
        EXPECT_EQ(dos_open(device, dos_open_write, &h), 0) << device;
        std::size_t n = 0;
        int rc = dos_write(h, text.data(), text.size(), &n);
        dos_close(h);
        return rc;
    }
    test::temp_dir tmp;
};

TEST_F(Printers, FileAndProgramPrintersReceiveTheOutput) {
    VELM_REQUIRE_PROGRAM("dd");
    test::write_file(tmp / "lpt1.txt", "before\n");
    dos_set_printer(1, (tmp / "lpt1.txt").string());
    // A leading | makes the printer a program that gets the printed text on its input.
    dos_set_printer(2, "|dd of=" + (tmp / "spool.out").string() + " status=none");
    EXPECT_EQ(print("LPT1", "page one\f"), 0);
    EXPECT_EQ(print("prn", "page two\f"), 0);  // PRN is LPT1
    // The file printer appends, keeping the text already in the file.
    EXPECT_EQ(test::read_file(tmp / "lpt1.txt"), "before\npage one\fpage two\f");
    dos_map_drive(3, tmp.path().string());
    test::write_file(tmp / "aux.c", "source");
    EXPECT_EQ(print("D:\\LPT2.TXT", "to the spooler"), 0);  // devices answer in every directory
    EXPECT_EQ(test::read_file(tmp / "spool.out"), "to the spooler");
    // ...but a host file with a device's name and an extension stays a file.
    int h;
    ASSERT_EQ(dos_open("D:\\AUX.C", dos_open_read, &h), 0);
    dos_close(h);
    // A device name with an extension under a missing directory gives path not found.
    EXPECT_EQ(dos_open("D:\\NODIR\\NUL.X", dos_open_read, &h), dos_path_not_found);
}

TEST_F(Printers, UnsetPrinterFailsLikeAnOfflineOne) {
    device_log log;
    dos_set_critical_hook({fail_handler, &log});
    EXPECT_EQ(print("LPT3", "lost"), dos_fail_on_int24);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last.code, 2);
    EXPECT_NE(log.last.ax & 0x8000, 0);  // a character device, not a disk
    // Bytes 10 to 17 of the device header hold the name, padded with blanks to 8.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(log.last.device_header + 10), 8), "LPT3    ");
}

}  // namespace
}  // namespace velm
