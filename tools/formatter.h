// The floppy formatter: formats a 360 KB, 1.2 MB, 720 KB or 1.44 MB
// diskette in drive A: or B: through the disk BIOS alone, writes an empty
// FAT12 file system of our own (a boot sector that only asks for the
// diskette to be taken out, two FATs, an empty root directory) and puts a
// volume label on it through DOS.
#pragma once

#include <cstdint>

namespace velm {

// Results of format_disk; any other value is the BIOS status of the
// operation that failed (3 write protected, 12 media type not available).
enum : int {
    format_ok = 0,
    format_wrong_capacity = 7,  // capacity does not fit the drive, or no media type for it
    format_track0_failed = 10,
    format_bad_tracks = 11,     // done, with the clusters of failed tracks marked bad
    format_no_disk = 128,       // time-out on track 0
};

// What the work buffer must hold: the FAT image and the address fields.
constexpr int format_buffer_size = 5000;
constexpr int volume_area_size = 44;

struct formatter_state {
    // The private diskette parameter table INT 1Eh points to while a
    // format runs, and the table that was there before.
    std::uint8_t table_copy[11] = {};
    const std::uint8_t* saved_table = nullptr;
};

formatter_state& formatter();
void formatter_reset();

// The FORMAT FLOPPY dialog (Alt-O). Returns 0.
int format_dialog();

// drive 0 = A, 1 = B; type 1-4 as the BIOS reports it; capacity 360, 1200,
// 720 or 1440; verify 1 checks every track (track 0 is always checked);
// work holds format_buffer_size bytes.
int format_disk(int drive, int type, int capacity, int verify, std::uint8_t* work);

// drive 1 = A, 2 = B; area holds volume_area_size bytes. An empty label
// removes every label of the drive; another replaces the one there.
void set_volume_label(int drive, std::uint8_t* area, const char* label);

}  // namespace velm
