// Disk BIOS (INT 13h) for floppy drives A: and B: over image files
// (VELM_FLOPPY_A / VELM_FLOPPY_B): what the floppy formatter calls. The
// image grows as tracks are formatted, so mtools and fsck.fat can check the
// result. A drive without an image answers like an empty drive (time-out).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velm {

// INT 13h status codes (AH).
enum : std::uint8_t {
    disk_ok = 0x00,
    disk_bad_command = 0x01,
    disk_write_protected = 0x03,
    disk_sector_not_found = 0x04,
    disk_media_type_unavailable = 0x0C,
    disk_crc_error = 0x10,  // a sector's data does not read back
    disk_timeout = 0x80,  // no diskette in the drive
};

// Drive types as function 08h reports them in BL.
enum : std::uint8_t { floppy_360k = 1, floppy_1200k = 2, floppy_720k = 3, floppy_1440k = 4 };

// Function 00h.
std::uint8_t int13_reset(int drive);
// Function 08h: fails (bad command) for a drive that is not installed.
std::uint8_t int13_drive_type(int drive, std::uint8_t* type);
// Function 18h: media type by tracks and sectors per track.
std::uint8_t int13_set_media_type(int drive, int tracks, int sectors_per_track);
// Function 17h: media type for the older BIOS (1..4 as in the BIOS table).
std::uint8_t int13_set_dasd_type(int drive, int dasd_type);
// Function 05h: address_fields holds 4 bytes per sector (track, head,
// sector, size code 2); the sectors are filled with F6h.
std::uint8_t int13_format_track(int drive, int track, int head, int sectors,
                                const std::uint8_t* address_fields);
// Functions 02h, 03h and 04h; sector numbers start at 1 and stay in one track.
std::uint8_t int13_read(int drive, int track, int head, int sector, int count, void* buf);
std::uint8_t int13_write(int drive, int track, int head, int sector, int count, const void* buf);
std::uint8_t int13_verify(int drive, int track, int head, int sector, int count);

// The diskette parameter table (11 bytes) the INT 1Eh vector points to.
// Setting it returns the previous one, so a caller can put it back.
const std::uint8_t* disk_parameter_table();
const std::uint8_t* disk_set_parameter_table(const std::uint8_t* table);

// Type of a floppy drive (VELM_FLOPPY_A_TYPE / VELM_FLOPPY_B_TYPE, 1-4,
// default 4); reset by dos_reset via disk_bios_reset.
void disk_bios_set_drive_type(int drive, std::uint8_t type);
// A worn spot: the track and side format but never verify (CRC error).
// VELM_FLOPPY_A_BAD / VELM_FLOPPY_B_BAD list them as "track/side,...".
void disk_bios_set_bad_track(int drive, int track, int head);
// A BIOS from before function 18h: it answers "bad command" there, so
// callers fall back to function 17h.
void disk_bios_set_old_bios(bool old);
void disk_bios_reset();

}  // namespace velm
