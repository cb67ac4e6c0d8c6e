// INT 13h over floppy image files.
#include "platform/disk_bios.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos_internal.h"

namespace velm {

namespace {

constexpr int sector_size = 512;

// The BIOS's own table for a 1.44 MB drive.
constexpr std::uint8_t bios_table[11] = {0xAF, 0x02, 0x25, 0x02, 0x12, 0x1B,
                                         0xFF, 0x6C, 0xF6, 0x0F, 0x08};

struct floppy_geometry {
    int tracks = 0;
    int sectors = 0;
};

struct disk_bios_state {
    std::uint8_t type[2] = {0, 0};  // 0: from the setting
    floppy_geometry media[2];       // set by 17h/18h; 0 = the drive's largest
    const std::uint8_t* table = bios_table;
    bool old_bios = false;
    bool bad_loaded[2] = {false, false};
    std::vector<int> bad[2];  // track * 2 + head
};

disk_bios_state g_disk;

// A type stored by disk_bios_set_drive_type wins; otherwise the VELM_FLOPPY_A_TYPE or
// VELM_FLOPPY_B_TYPE environment variable is read on every call, and an absent, non-numeric or
// out-of-range value (anything but 1 to 4) gives floppy_1440k.
std::uint8_t drive_type_of(int drive) {
    if (g_disk.type[drive]) return g_disk.type[drive];
    char name[24];
    std::snprintf(name, sizeof name, "VELM_FLOPPY_%c_TYPE", 'A' + drive);
    const char* v = std::getenv(name);
    int t = v ? std::atoi(v) : 0;
    return static_cast<std::uint8_t>(t >= 1 && t <= 4 ? t : floppy_1440k);
}

// The environment list is parsed only on the first call per drive, as comma-separated track/head
// pairs, so "3/1,10/0" stores keys 7 and 20.
bool bad_spot(int drive, int track, int head) {
    if (!g_disk.bad_loaded[drive]) {
        g_disk.bad_loaded[drive] = true;
        char name[24];
        std::snprintf(name, sizeof name, "VELM_FLOPPY_%c_BAD", 'A' + drive);
        const char* v = std::getenv(name);
        while (v && *v) {
            char* end = nullptr;
            long t = std::strtol(v, &end, 10);
            // Parsing stops at the first entry with no track number or slash; a pair with track
            // outside 0 to 79 or head other than 0 or 1 is skipped, but the entries after it are
            // still read.
            if (end == v || *end != '/') break;
            long h = std::strtol(end + 1, &end, 10);
            if (t >= 0 && t < 80 && (h == 0 || h == 1)) g_disk.bad[drive].push_back(static_cast<int>(t * 2 + h));
            v = *end == ',' ? end + 1 : nullptr;
        }
    }
    const auto& b = g_disk.bad[drive];
    return std::find(b.begin(), b.end(), track * 2 + head) != b.end();
}

// Drive numbers outside 0 and 1 are rejected here, before any per-drive array is indexed.
bool installed(int drive) {
    if (drive < 0 || drive > 1) return false;
    return dos_st().drives[drive].kind == drive_kind::floppy;
}

const std::string& image_of(int drive) { return dos_st().drives[drive].root; }

floppy_geometry largest(std::uint8_t type) {
    switch (type) {
        case floppy_360k: return {40, 9};
        case floppy_1200k: return {80, 15};
        case floppy_720k: return {80, 9};
        default: return {80, 18};
    }
}

floppy_geometry geometry(int drive) {
    // A media geometry chosen through int13_set_media_type or int13_set_dasd_type wins; otherwise
    // the drive type's largest format is used, so changing either one moves every later image
    // offset.
    if (g_disk.media[drive].tracks) return g_disk.media[drive];
    return largest(drive_type_of(drive));
}

// Opens the image for a transfer; a missing image file is a blank diskette
// that formatting brings into being.
std::uint8_t open_image(int drive, bool write, int* fd) {
    // On any status other than disk_ok, *fd is left unset; on disk_ok the caller owns the
    // descriptor and must close it.
    if (!installed(drive) || image_of(drive).empty()) return disk_timeout;
    const std::string& img = image_of(drive);
    struct stat st {};
    bool exists = ::stat(img.c_str(), &st) == 0;
    // Reading a missing image is sector-not-found, while a write request goes on to create it.
    if (!exists && !write) return disk_sector_not_found;
    // The write-protect tab is the image's write permission.
    if (write && exists && (st.st_mode & S_IWUSR) == 0) return disk_write_protected;
    *fd = ::open(img.c_str(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0666);
    // A permission or read-only filesystem failure reports as write-protected; any other open
    // failure looks like an empty drive.
    if (*fd < 0) return errno == EACCES || errno == EROFS ? disk_write_protected : disk_timeout;
    return disk_ok;
}

bool in_range(int drive, int track, int head, int sector, int count) {
    floppy_geometry g = geometry(drive);
    // The whole run must lie on one track. With 18 sectors, sector 17 with count 2 ends at 18 and
    // passes, but count 3 ends at 19 and fails.
    return track >= 0 && track < g.tracks && (head == 0 || head == 1) && sector >= 1 && count >= 1 &&
           sector + count - 1 <= g.sectors;
}

// The image stores tracks in order with head 0 then head 1, so with 18 sectors track 1, head 0,
// sector 1 sits at (1*2+0)*18*512 = 18432.
off_t offset_of(int drive, int track, int head, int sector) {
    floppy_geometry g = geometry(drive);
    return (static_cast<off_t>(track) * 2 + head) * g.sectors * sector_size +
           static_cast<off_t>(sector - 1) * sector_size;
}

}  // namespace

// Drive types, chosen media, bad spots, the old-BIOS flag and the parameter table all return to
// their defaults, and the environment lists are read again when next needed.
void disk_bios_reset() { g_disk = disk_bios_state{}; }

void disk_bios_set_drive_type(int drive, std::uint8_t type) {
    if (drive >= 0 && drive <= 1) g_disk.type[drive] = type;
}

// Track and head are not range-checked here, so any key can be added.
void disk_bios_set_bad_track(int drive, int track, int head) {
    if (drive < 0 || drive > 1) return;
    bad_spot(drive, 0, 0);  // the setting's spots first, so they are not lost
    g_disk.bad[drive].push_back(track * 2 + head);
}

void disk_bios_set_old_bios(bool old) { g_disk.old_bios = old; }

// Only the drive number is checked; a drive that is not a floppy still returns disk_ok.
std::uint8_t int13_reset(int drive) {
    if (drive < 0 || drive > 1) return disk_bad_command;
    return disk_ok;
}

std::uint8_t int13_drive_type(int drive, std::uint8_t* type) {
    if (!installed(drive)) return disk_bad_command;
    *type = drive_type_of(drive);
    return disk_ok;
}

std::uint8_t int13_set_media_type(int drive, int tracks, int sectors) {
    // With old_bios set this call always fails, while int13_set_dasd_type still works.
    if (!installed(drive) || g_disk.old_bios) return disk_bad_command;
    if (image_of(drive).empty()) return disk_timeout;
    std::uint8_t t = drive_type_of(drive);
    floppy_geometry want{tracks, sectors};
    auto is = [&](int tr, int se) { return want.tracks == tr && want.sectors == se; };
    bool ok = false;
    switch (t) {
        case floppy_360k: ok = is(40, 9); break;
        case floppy_1200k: ok = is(40, 9) || is(80, 15); break;
        case floppy_720k: ok = is(80, 9); break;
        default: ok = is(80, 9) || is(80, 18); break;
    }
    if (!ok) return disk_media_type_unavailable;
    g_disk.media[drive] = want;
    return disk_ok;
}

std::uint8_t int13_set_dasd_type(int drive, int dasd) {
    if (!installed(drive)) return disk_bad_command;
    if (image_of(drive).empty()) return disk_timeout;
    std::uint8_t t = drive_type_of(drive);
    switch (dasd) {
        // Each code is accepted only for the matching drive types and fixes the media geometry;
        // for example, code 4 on a 720k or 1.44 MB drive selects 80 tracks of 9 sectors.
        case 1: if (t != floppy_360k) return disk_bad_command; g_disk.media[drive] = {40, 9}; break;
        case 2: if (t != floppy_1200k) return disk_bad_command; g_disk.media[drive] = {40, 9}; break;
        case 3: if (t != floppy_1200k) return disk_bad_command; g_disk.media[drive] = {80, 15}; break;
        case 4: if (t != floppy_720k && t != floppy_1440k) return disk_bad_command; g_disk.media[drive] = {80, 9}; break;
        default: return disk_bad_command;
    }
    return disk_ok;
}

// fields holds four bytes per sector: track, head, sector number and size code, and the sector
// number decides where the filler is written, so any interleave order lands each sector at its own
// offset.
std::uint8_t int13_format_track(int drive, int track, int head, int sectors, const std::uint8_t* fields) {
    if (!installed(drive)) return disk_bad_command;
    floppy_geometry g = geometry(drive);
    if (sectors != g.sectors || track < 0 || track >= g.tracks || (head != 0 && head != 1))
        return disk_sector_not_found;
    int fd;
    // Formatting opens for writing, so it creates a missing image; writing past the end grows the
    // file, and that grown size is what int13_write and int13_verify treat as formatted.
    if (std::uint8_t s = open_image(drive, true, &fd)) return s;
    std::vector<std::uint8_t> fill(sector_size, g_disk.table[8]);  // the format filler byte
    std::uint8_t status = disk_ok;
    for (int i = 0; i < sectors && status == disk_ok; ++i) {
        const std::uint8_t* f = fields + 4 * i;
        // The address field names where the sector goes; it must fit the track.
        if (f[0] != track || f[1] != head || f[2] < 1 || f[2] > sectors || f[3] != 2) {
            // Sectors before the bad address field are already written and stay written.
            status = disk_sector_not_found;
            break;
        }
        if (::pwrite(fd, fill.data(), fill.size(), offset_of(drive, track, head, f[2])) != sector_size)
            status = disk_write_protected;
    }
    ::close(fd);
    return status;
}

std::uint8_t int13_read(int drive, int track, int head, int sector, int count, void* buf) {
    if (!installed(drive)) return disk_bad_command;
    if (!in_range(drive, track, head, sector, count)) return disk_sector_not_found;
    int fd;
    if (std::uint8_t s = open_image(drive, false, &fd)) return s;
    ssize_t want = static_cast<ssize_t>(count) * sector_size;
    ssize_t got = ::pread(fd, buf, static_cast<std::size_t>(want), offset_of(drive, track, head, sector));
    ::close(fd);
    // A short read, which happens when the image ends before the run, reports as sector-not-found.
    return got == want ? disk_ok : disk_sector_not_found;
}

std::uint8_t int13_write(int drive, int track, int head, int sector, int count, const void* buf) {
    if (!installed(drive)) return disk_bad_command;
    if (!in_range(drive, track, head, sector, count)) return disk_sector_not_found;
    int fd;
    // A missing image is created empty here and then fails the size check below.
    if (std::uint8_t s = open_image(drive, true, &fd)) return s;
    off_t at = offset_of(drive, track, head, sector);
    // Only formatted sectors can be written.
    struct stat st {};
    ssize_t want = static_cast<ssize_t>(count) * sector_size;
    std::uint8_t status = disk_ok;
    // The file must already reach the end of the whole run.
    if (::fstat(fd, &st) != 0 || st.st_size < at + want) {
        status = disk_sector_not_found;
    } else if (::pwrite(fd, buf, static_cast<std::size_t>(want), at) != want) {
        status = disk_write_protected;
    }
    ::close(fd);
    return status;
}

// No data is read: the run passes if the image is long enough, and only after that does a listed
// bad spot turn it into a CRC error.
std::uint8_t int13_verify(int drive, int track, int head, int sector, int count) {
    if (!installed(drive)) return disk_bad_command;
    if (!in_range(drive, track, head, sector, count)) return disk_sector_not_found;
    int fd;
    if (std::uint8_t s = open_image(drive, false, &fd)) return s;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 &&
              st.st_size >= offset_of(drive, track, head, sector) + static_cast<off_t>(count) * sector_size;
    ::close(fd);
    if (!ok) return disk_sector_not_found;
    return bad_spot(drive, track, head) ? disk_crc_error : disk_ok;
}

const std::uint8_t* disk_parameter_table() { return g_disk.table; }

// Only the pointer is kept, so the caller's table must stay valid while in use; passing null
// restores the built-in table, and the previous pointer is returned.
const std::uint8_t* disk_set_parameter_table(const std::uint8_t* table) {
    const std::uint8_t* old = g_disk.table;
    g_disk.table = table ? table : bios_table;
    return old;
}

}  // namespace velm
