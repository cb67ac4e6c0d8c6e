// INT 13h over floppy images, checked with mtools and fsck.fat.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/bytes.h"
#include "platform/disk_bios.h"
#include "platform/dos.h"
#include "tests/support/test_support.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

class DiskBios : public ::testing::Test {
protected:
    void SetUp() override {
        dos_reset();
        image = (tmp / "a.img").string();
        dos_map_floppy(0, image);
    }
    void TearDown() override { dos_reset(); }

    // Formats every track as the formatter does: one call per track and side.
    void format_all(int tracks, int sectors) {
        std::vector<std::uint8_t> fields(4 * sectors);
        for (int t = 0; t < tracks; ++t)
            for (int h = 0; h < 2; ++h) {
                for (int s = 0; s < sectors; ++s) {
                    fields[4 * s] = static_cast<std::uint8_t>(t);
                    fields[4 * s + 1] = static_cast<std::uint8_t>(h);
                    fields[4 * s + 2] = static_cast<std::uint8_t>(s + 1);
                    fields[4 * s + 3] = 2;
                }
                ASSERT_EQ(int13_format_track(0, t, h, sectors, fields.data()), disk_ok) << t << "/" << h;
                ASSERT_EQ(int13_verify(0, t, h, 1, sectors), disk_ok);
            }
    }

    test::temp_dir tmp;
    std::string image;
};

TEST_F(DiskBios, FormattedImageCarriesAFileSystemRealToolsAccept) {
    VELM_REQUIRE_PROGRAM("fsck.fat");
    VELM_REQUIRE_PROGRAM("mlabel");
    std::uint8_t type = 0;
    ASSERT_EQ(int13_drive_type(0, &type), disk_ok);
    EXPECT_EQ(type, floppy_1440k);
    ASSERT_EQ(int13_reset(0), disk_ok);
    ASSERT_EQ(int13_set_media_type(0, 80, 18), disk_ok);
    format_all(80, 18);
    EXPECT_EQ(fs::file_size(image), 1474560u);

    // An empty FAT12 file system: boot sector, two FATs, root directory.
    std::uint8_t boot[512] = {0xEB, 0x3C, 0x90, 'V', 'E', 'L', 'M', ' ', ' ', ' ', ' '};
    put_u16le(boot + 11, 512);
    boot[13] = 1;
    put_u16le(boot + 14, 1);
    boot[16] = 2;
    put_u16le(boot + 17, 224);
    put_u16le(boot + 19, 2880);
    boot[21] = 0xF0;
    put_u16le(boot + 22, 9);
    put_u16le(boot + 24, 18);
    put_u16le(boot + 26, 2);
    boot[38] = 0x29;  // extended boot record: serial and a copy of the label
    std::memcpy(boot + 43, "NO NAME    FAT12   ", 19);
    boot[510] = 0x55;
    boot[511] = 0xAA;
    ASSERT_EQ(int13_write(0, 0, 0, 1, 1, boot), disk_ok);
    std::vector<std::uint8_t> zero(512 * 18, 0);
    // FATs at sectors 2-19 (track 0 side 0 sectors 2-18, side 1 sector 1), root after.
    ASSERT_EQ(int13_write(0, 0, 0, 2, 17, zero.data()), disk_ok);
    ASSERT_EQ(int13_write(0, 0, 1, 1, 18, zero.data()), disk_ok);
    ASSERT_EQ(int13_write(0, 1, 0, 1, 18, zero.data()), disk_ok);
    std::uint8_t fat[512] = {0xF0, 0xFF, 0xFF};
    ASSERT_EQ(int13_write(0, 0, 0, 2, 1, fat), disk_ok);
    ASSERT_EQ(int13_write(0, 0, 0, 11, 1, fat), disk_ok);

    // The label goes in through DOS, into the image's root directory.
    std::uint8_t fcb[44];
    std::memset(fcb, ' ', sizeof fcb);
    fcb[0] = 0xFF;
    std::memset(fcb + 1, 0, 5);
    fcb[6] = dos_attr_volume;
    fcb[7] = 1;  // A:
    std::memcpy(fcb + 8, "BACKUP 1", 8);
    ASSERT_EQ(dos_fcb_create(fcb), 0);
    std::string label;
    ASSERT_EQ(dos_get_volume_label(1, &label), 0);
    EXPECT_EQ(label, "BACKUP 1");

    std::string out;
    EXPECT_EQ(test::run({"fsck.fat", "-n", image}, {}, &out), 0) << out;
    EXPECT_EQ(test::run({"mlabel", "-i", image, "-s", "::"}, {}, &out), 0) << out;
    EXPECT_NE(out.find("BACKUP 1"), std::string::npos) << out;

    // A file put on the diskette by mtools shows in a DOS listing of A:.
    test::write_file(tmp / "readme.txt", "hello");
    ASSERT_EQ(test::run({"mcopy", "-i", image, (tmp / "readme.txt").string(), "::README.TXT"}, {}, &out), 0) << out;
    dos_find_data dta{};
    dos_set_dta(&dta);
    ASSERT_EQ(dos_find_first("A:\\*.*", 0x16), 0);
    EXPECT_STREQ(dta.name, "README.TXT");
    EXPECT_EQ(std::uint32_t{dta.size}, 5u);
    EXPECT_EQ(dos_find_next(), dos_no_more_files);
    EXPECT_EQ(dos_find_first("A:\\*.*", dos_attr_volume), 0);
    EXPECT_STREQ(dta.name, "BACKUP 1");
    dos_disk_space space{};
    ASSERT_EQ(dos_get_free_space(1, &space), 0);
    EXPECT_EQ(space.total_clusters, 2847);
    EXPECT_EQ(space.available_clusters, 2846);  // one cluster holds the file
    EXPECT_EQ(dos_change_dir("A:\\"), 0);
}

TEST_F(DiskBios, GeometryAndFailures) {
    // A 720 KB diskette in a 1.44 MB drive: sectors land where the geometry says.
    ASSERT_EQ(int13_set_media_type(0, 80, 9), disk_ok);
    format_all(80, 9);
    EXPECT_EQ(fs::file_size(image), 737280u);
    std::uint8_t sector[512];
    std::memset(sector, 0x5A, sizeof sector);
    ASSERT_EQ(int13_write(0, 1, 1, 5, 1, sector), disk_ok);
    std::string bytes = test::read_file(image);
    const std::size_t at = ((1 * 2 + 1) * 9 + 4) * 512;
    EXPECT_EQ(bytes.substr(at, 512), std::string(512, '\x5A'));
    EXPECT_EQ(bytes[at - 1], '\xF6');  // the format filler around it

    EXPECT_EQ(int13_write(0, 0, 0, 9, 2, sector), disk_sector_not_found);  // past the track
    EXPECT_EQ(int13_set_media_type(0, 80, 15), disk_media_type_unavailable);
    disk_bios_set_drive_type(0, floppy_720k);
    EXPECT_EQ(int13_set_media_type(0, 80, 18), disk_media_type_unavailable);

    ::chmod(image.c_str(), 0444);
    EXPECT_EQ(int13_write(0, 0, 0, 1, 1, sector), disk_write_protected);

    // No image: the drive answers like an empty one; no drive at all: no type.
    dos_map_floppy(0, "");
    EXPECT_EQ(int13_verify(0, 0, 0, 1, 1), disk_timeout);
    std::uint8_t type;
    EXPECT_EQ(int13_drive_type(1, &type), disk_bad_command);
}

// Worn spots from the setting: those tracks format and then fail to verify;
// the older BIOS has no function 18h but still takes 17h.
TEST_F(DiskBios, WornTracksAndAnOlderBios) {
    ::setenv("VELM_FLOPPY_A_BAD", "2/1,5/0,junk", 1);
    disk_bios_reset();
    format_all(1, 18);
    std::vector<std::uint8_t> fields(4 * 18);
    for (int s = 0; s < 18; ++s) {
        fields[4 * s] = 2;
        fields[4 * s + 1] = 1;
        fields[4 * s + 2] = static_cast<std::uint8_t>(s + 1);
        fields[4 * s + 3] = 2;
    }
    EXPECT_EQ(int13_format_track(0, 2, 1, 18, fields.data()), disk_ok);
    EXPECT_EQ(int13_verify(0, 2, 1, 1, 18), disk_crc_error);
    EXPECT_EQ(int13_verify(0, 0, 1, 1, 18), disk_ok);
    disk_bios_set_bad_track(0, 0, 1);
    EXPECT_EQ(int13_verify(0, 0, 1, 1, 18), disk_crc_error);
    EXPECT_EQ(int13_verify(0, 2, 1, 1, 18), disk_crc_error);  // the setting's spot is kept
    ::unsetenv("VELM_FLOPPY_A_BAD");

    disk_bios_set_old_bios(true);
    EXPECT_EQ(int13_set_media_type(0, 80, 18), disk_bad_command);
    EXPECT_EQ(int13_set_dasd_type(0, 4), disk_ok);
    disk_bios_reset();
    EXPECT_EQ(int13_set_media_type(0, 80, 18), disk_ok);
}

}  // namespace
}  // namespace velm
