// The floppy formatter: the FORMAT FLOPPY dialog, the track loop over
// INT 13h, the FAT12 file system written behind it, and the volume label
// through extended FCBs.
#include "tools/formatter.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "config/config.h"
#include "platform/bytes.h"
#include "platform/disk_bios.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "base/text.h"

namespace velm {

namespace {

// Holds the BIOS diskette parameter table pointer and the patched copy that replaces it while
// format_disk runs. formatter() and formatter_reset() reach the same object.
formatter_state g_fmt;

constexpr int sector_bytes = 512;

// ---- format descriptors ----------------------------------------------------

// One per capacity: three format facts, then the boot sector's first 32
// bytes exactly as they go to the disk (jump, OEM name, BIOS parameter block).
#pragma pack(push, 1)
struct format_descriptor {
    std::uint8_t gap_length;
    std::uint8_t tracks;
    std::uint8_t root_sectors;
    std::uint8_t boot[32];
};
#pragma pack(pop)
// Three format facts plus 32 boot bytes, with no padding, so every entry of descriptors is 35
// bytes.
static_assert(sizeof(format_descriptor) == 35);

// Offsets in the boot sector's parameter block.
constexpr int bpb_bytes_per_sector = 11;
constexpr int bpb_sectors_per_cluster = 13;
constexpr int bpb_reserved = 14;
constexpr int bpb_fats = 16;
constexpr int bpb_root_entries = 17;
constexpr int bpb_total_sectors = 19;
constexpr int bpb_media = 21;
constexpr int bpb_sectors_per_fat = 22;
constexpr int bpb_sectors_per_track = 24;
constexpr int bpb_heads = 26;

// Builds a descriptor at compile time. The lambda stores each 16-bit field low byte first. Every
// format gets 512-byte sectors, one reserved sector, two FATs and two heads, so the total sectors
// equal tracks × 2 × per_track: for 1.44 MB, 80 × 2 × 18 = 2880.
constexpr format_descriptor make_descriptor(std::uint8_t gap, std::uint8_t tracks, std::uint8_t root_sectors,
                                            std::uint8_t per_cluster, std::uint16_t root_entries,
                                            std::uint16_t total, std::uint8_t media, std::uint8_t per_fat,
                                            std::uint8_t per_track) {
    format_descriptor d{gap, tracks, root_sectors, {0xEB, 0x2E, 0x90, 'V', 'E', 'L', 'M', ' ', ' ', ' ', ' '}};
    auto word = [&d](int at, std::uint16_t v) {
        d.boot[at] = static_cast<std::uint8_t>(v & 0xFF);
        d.boot[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    word(bpb_bytes_per_sector, sector_bytes);
    d.boot[bpb_sectors_per_cluster] = per_cluster;
    word(bpb_reserved, 1);
    d.boot[bpb_fats] = 2;
    word(bpb_root_entries, root_entries);
    word(bpb_total_sectors, total);
    d.boot[bpb_media] = media;
    word(bpb_sectors_per_fat, per_fat);
    word(bpb_sectors_per_track, per_track);
    word(bpb_heads, 2);
    return d;  // hidden sectors and the rest stay 0
}

// These names index descriptors, so the order of the table below must match them.
enum { fd_360, fd_1200, fd_720, fd_1440 };
// The arguments are, in order: gap length, tracks, root sectors, sectors per cluster, root
// entries, total sectors, media byte, sectors per FAT and sectors per track. Root sectors follow
// from 32-byte entries: 224 × 32 / 512 = 14 and 112 × 32 / 512 = 7.
constexpr format_descriptor descriptors[4] = {
    make_descriptor(0x50, 40, 7, 2, 112, 720, 0xFD, 2, 9),
    make_descriptor(0x54, 80, 14, 1, 224, 2400, 0xF9, 7, 15),
    make_descriptor(0x50, 80, 7, 2, 112, 1440, 0xF9, 3, 9),
    make_descriptor(0x6C, 80, 14, 1, 224, 2880, 0xF0, 9, 18),
};

// ---- the boot sector behind the parameter block ------------------------------

// Run from 0000:7C00: interrupts off, SS = DS = 0, SP = 7C00h; the message
// at 7C5Ah through the BIOS teletype; a key; warm boot without memory test.
constexpr std::uint8_t boot_code[] = {0xFA, 0x2B, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0x8E, 0xD8, 0xBE,
                                      0x5A, 0x7C, 0xB9, 0x8E, 0x00, 0xFC, 0xAC, 0xB4, 0x0E, 0xBB, 0x07,
                                      0x00, 0xCD, 0x10, 0xE2, 0xF6, 0x2B, 0xC0, 0xCD, 0x16, 0xC7, 0x06,
                                      0x72, 0x04, 0x34, 0x12, 0xEA, 0x00, 0x00, 0xFF, 0xFF};
static_assert(sizeof boot_code == 42);

// 11h D9h draw the Enter key's arrow in code page 437.
constexpr char boot_message[] =
    "\r\nYou cannot boot from this disk; it does\r\nnot contain the DOS system files.\r\n"
    "Replace or remove the diskette and \r\npress Enter \x11\xD9 to reboot.\r\n";
static_assert(sizeof boot_message - 1 == 142);  // the count the boot code loads into CX

// Boot sector layout: the 32 descriptor bytes and 16 zero bytes come first, then the code at 48.
// The 142-byte message runs from 90 to 232, where 36 blanks reach 268. The rest stays zero up to
// the signature at 510.
constexpr int boot_code_at = 48;
constexpr int boot_message_at = 90;  // 7C5Ah
constexpr int boot_blanks_at = 232;
constexpr int boot_blanks = 36;

// ---- INT 13h helpers ----------------------------------------------------------

struct format_job {
    // One format run's inputs. The accessors read the geometry back out of the chosen descriptor's
    // parameter block, so the descriptor table decides sectors per track, FAT size and cluster
    // size.
    int drive;
    int type;
    int capacity;
    const format_descriptor* d;
    // This is the caller's buffer of format_buffer_size bytes. The FAT image fills the first
    // fat_bytes() bytes and the address fields follow it. For 1.44 MB that is 9 × 512 = 4608 bytes
    // of FAT, then 18 × 4 = 72 bytes of fields, 4680 in all.
    std::uint8_t* work;
    int per_track() const { return get_u16le(d->boot + bpb_sectors_per_track); }
    int per_fat() const { return get_u16le(d->boot + bpb_sectors_per_fat); }
    int per_cluster() const { return d->boot[bpb_sectors_per_cluster]; }
    int fat_bytes() const { return sector_bytes * per_fat(); }
    std::uint8_t* fields() const { return work + fat_bytes(); }
};

// Puts the BIOS's own parameter table back on every way out once ours is in.
struct table_guard {
    // Runs at every return from format_disk, early error returns included, because the guard is
    // declared there before the table is swapped. Clearing saved_table stops formatter_reset from
    // restoring the table a second time.
    ~table_guard() {
        if (g_fmt.saved_table) disk_set_parameter_table(g_fmt.saved_table);
        g_fmt.saved_table = nullptr;
    }
};

// Function 18h; a BIOS without it gets the drive-and-media code of 17h.
int set_media_type(const format_job& j) {
    // A 0 status means the media is set. Any status other than bad command is handed back as the
    // failure.
    int s = int13_set_media_type(j.drive, j.d->tracks, j.per_track());
    if (s == disk_ok) return 0;
    if (s != disk_bad_command) return s;
    // Function 17h has no code for 1.44 MB, so that capacity cannot be set on a BIOS lacking 18h.
    if (j.capacity == 1440) return format_wrong_capacity;
    // The 17h code is the drive type, raised by one for a 720K drive or for a 1.2M drive
    // formatting at 1200. A 1.2M drive at 360 keeps the plain type value.
    int dasd = j.type + ((j.type == floppy_720k || (j.type == floppy_1200k && j.capacity == 1200)) ? 1 : 0);
    s = int13_set_dasd_type(j.drive, dasd);
    if (s == disk_ok) return 0;
    if (s != disk_bad_command) return s;
    // With neither function available, only a 360 format goes ahead, on the drive's own setup.
    return j.capacity == 360 ? 0 : format_wrong_capacity;
}

// Writes one four-byte address field per sector (track, head, sector number from 1, size code)
// behind the FAT image. int13_format_track receives this array for the track side it writes.
void build_fields(const format_job& j, int track, int side) {
    std::uint8_t* f = j.fields();
    for (int s = 0; s < j.per_track(); ++s) {
        f[4 * s] = static_cast<std::uint8_t>(track);
        f[4 * s + 1] = static_cast<std::uint8_t>(side);
        f[4 * s + 2] = static_cast<std::uint8_t>(s + 1);
        f[4 * s + 3] = 2;  // 512-byte sectors
    }
}

// A format (verify false) or verify of one track side, with a reset and the
// media type set again between tries.
int track_op(const format_job& j, bool verify, int track, int side, int tries) {
    // The fields are rebuilt on every call, even for a verify, so they always match the track and
    // side passed in.
    build_fields(j, track, side);
    int s = 0;
    for (int t = 0; t < tries; ++t) {
        s = verify ? int13_verify(j.drive, track, side, 1, j.per_track())
                   : int13_format_track(j.drive, track, side, j.per_track(), j.fields());
        if (s == disk_ok) return 0;
        // A failed try resets the controller and sets the media type again. If setting the media
        // type fails, the retries stop at once and that code comes back instead of the disk
        // status.
        int13_reset(j.drive);
        if (int m = set_media_type(j)) return m;
    }
    // With all tries used, the last BIOS status is returned.
    return s;
}

void show_progress(int track, int side) {
    // Row 2 of the dialog window, drawn in the window attribute.
    put_fmt(2, 1, config().hattr2 & 0xFF, "Track %2.2d Side %2.2d", track, side);
}

// Marks the clusters of a failed track bad (FF7h) in the FAT image.
void mark_bad_track(const format_job& j, int track, int side) {
    // Maps a track side to clusters. For 1.44 MB the data starts at sector 1 + 18 + 14 = 33, so
    // track 1 side 0 (sector 36) starts at cluster 36 − 33 + 2 = 5, and 19 entries are marked. For
    // 360 KB the data starts at 12, so the same track starts at cluster (18 − 12) / 2 + 2 = 5, and
    // (9 + 1) / 2 = 5 entries are marked.
    const int first_sector = (track * 2 + side) * j.per_track();
    const int first_data = 1 + 2 * j.per_fat() + j.d->root_sectors;
    const int first_cluster = (first_sector - first_data) / j.per_cluster() + 2;
    const int count = (j.per_track() + 1) / j.per_cluster();
    for (int n = first_cluster; n < first_cluster + count; ++n) {
        // A FAT12 entry takes 12 bits at byte n × 3 / 2. An even entry uses the low 12 bits of
        // that word and an odd entry the high 12. For example, n = 5 sits at byte 7, in bits 4 to
        // 15.
        int at = n * 3 / 2;
        if (n < 2 || at + 1 >= j.fat_bytes()) continue;  // never outside the FAT image
        std::uint16_t v = get_u16le(j.work + at);
        // OR-ing gives exactly FF7h because format_disk zeroed the image first. The neighbouring
        // entry's four bits in the same word keep their value.
        v = static_cast<std::uint16_t>(v | ((n & 1) ? 0xFF70 : 0x0FF7));
        put_u16le(j.work + at, v);
    }
}

struct disk_place {
    // Sectors are numbered from 1 within a track side, as INT 13h counts them.
    int track = 0, side = 0, sector = 1;
};

// Writes n sectors from buf, split where a track side ends; the place
// moves on, so that consecutive writes follow one another.
int write_across(const format_job& j, disk_place& at, const std::uint8_t* buf, int n) {
    while (n > 0) {
        // The chunk is the sectors left on this track side, capped at n. For 1.44 MB the first
        // FAT, starting at sector 2, goes out as 9 sectors. The second FAT goes out as 8 sectors
        // (11 to 18) and then 1 sector on side 1.
        int chunk = j.per_track() - at.sector + 1;
        if (chunk > n) chunk = n;
        // A nonzero BIOS status stops the write, and the place is left at the start of the chunk
        // that failed.
        if (int s = int13_write(j.drive, at.track, at.side, at.sector, chunk, buf)) return s;
        buf += chunk * sector_bytes;
        n -= chunk;
        at.sector += chunk;
        if (at.sector > j.per_track()) {
            at.sector = 1;
            if (++at.side > 1) {
                at.side = 0;
                ++at.track;
            }
        }
    }
    return 0;
}

// Track 0 carries the file system: it must format and verify on both sides.
int format_track0(const format_job& j) {
    // Track 0 gets five tries per step, against three on later tracks. Any failure here ends the
    // whole format instead of being marked bad.
    constexpr int tries = 5;
    for (int side = 0; side < 2; ++side) {
        show_progress(0, side);
        int s = track_op(j, false, 0, side, tries);
        // No diskette shows at the first format, or (a slow drive) by the
        // verify that ends the track.
        if (s == disk_timeout && side == 0) return format_no_disk;
        if (s == disk_ok) {
            s = track_op(j, true, 0, side, tries);
            if (s == disk_timeout && side == 1) return format_no_disk;
        }
        if (s == disk_ok) continue;
        // A write-protected diskette says so instead of a bare error number.
        if (s == disk_write_protected) return s;
        // Every other failure becomes format_track0_failed. That includes a time-out while
        // formatting side 1 and a time-out while verifying side 0.
        return format_track0_failed;
    }
    return 0;
}

int write_file_system(const format_job& j) {
    // All writes land on track 0: FAT copies at sectors 2-3 and 4-5 for 360 KB, the root directory
    // at 6-9 on side 0 and 1-3 on side 1, and the boot sector last at sector 1.
    std::uint8_t* fat = j.work;
    // The media byte and FFh filler occupy entries 0 and 1. The bad-cluster marks made during
    // formatting stay in place.
    fat[0] = j.d->boot[bpb_media];
    fat[1] = fat[2] = 0xFF;
    disk_place at{0, 0, 2};
    if (int s = write_across(j, at, fat, j.per_fat())) return s;
    if (int s = write_across(j, at, fat, j.per_fat())) return s;
    // The FAT image's first sector is reused as the sector buffer only after both FAT copies have
    // been written, so zeroing it does not change anything already on disk.
    std::uint8_t* sector = j.work;
    std::memset(sector, 0, sector_bytes);
    for (int i = 0; i < j.d->root_sectors; ++i)
        if (int s = write_across(j, at, sector, 1)) return s;
    // Bytes the copies below skip stay zero. 55h AAh in the last two bytes is the standard boot
    // signature.
    sector[510] = 0x55;
    sector[511] = 0xAA;
    std::memcpy(sector, j.d->boot, sizeof j.d->boot);
    std::memcpy(sector + boot_code_at, boot_code, sizeof boot_code);
    // The copy leaves out the NUL, so exactly the 142 bytes counted by the code are stored.
    std::memcpy(sector + boot_message_at, boot_message, sizeof boot_message - 1);
    std::memset(sector + boot_blanks_at, ' ', boot_blanks);
    // Needs its own place, since at has already moved past the root directory.
    disk_place boot{0, 0, 1};
    return write_across(j, boot, sector, 1);
}

// A 1.2M drive takes 1200 or 360, a 720K drive only 720, and types above it take 1440 or 720. Any
// other type takes only 360. nullptr makes format_disk return format_wrong_capacity.
const format_descriptor* descriptor_for(int type, int capacity) {
    if (type == floppy_1200k) {
        if (capacity == 1200) return &descriptors[fd_1200];
        if (capacity == 360) return &descriptors[fd_360];
    } else if (type == floppy_720k) {
        if (capacity == 720) return &descriptors[fd_720];
    } else if (type > floppy_720k) {
        if (capacity == 1440) return &descriptors[fd_1440];
        if (capacity == 720) return &descriptors[fd_720];
    } else if (capacity == 360) {
        return &descriptors[fd_360];
    }
    return nullptr;
}

// ---- the dialog ------------------------------------------------------------------

struct dialog {
    // Low bytes of config().hattr2 and gattr, set by format_dialog.
    int window;   // hattr2
    int field;    // gattr
    // Each answer buffer is one byte longer than its edit length, to hold the NUL: 1, 4, 1, 1 and
    // 12 characters.
    char drive[2] = {};
    char capacity[5] = {};
    char verify[2] = {};
    char type_text[2] = {};
    char label[13] = {};
    // Extended FCB space passed to set_volume_label.
    std::uint8_t area[volume_area_size] = {};
};

// Edits one answer until check accepts it; false when the field ended with
// a key other than Enter.
template <class Check>
bool ask(const dialog& g, int row, char* buf, int length, Check check) {
    for (;;) {
        // Column 35 lies just past the 34-character prompts. Answers are upper-cased before the
        // check, so a lowercase a or y passes.
        if (edit_field(row, 35, buf, length, g.field, length) != key_enter) return false;
        text_upper_in_place(buf);
        // A rejected answer is edited again after the check has shown its error box.
        if (check(buf)) return true;
    }
}

const char* drive_type_line(int type) {
    switch (type) {
        case floppy_360k: return "DriveType=360K 5.25\"";
        case floppy_1200k: return "DriveType=1.2M 5.25\"";
        case floppy_720k: return "DriveType=720K 3.5\"";
        case floppy_1440k: return "DriveType=1.4M 3.5\"";
        default: return nullptr;
    }
}

const char* failure_text(int code) {
    switch (code) {
        case disk_write_protected: return "Disk is write protected";
        case format_wrong_capacity: return "Incorrect capacity for drive";
        case disk_media_type_unavailable: return "Can not determine Drive Type";
        default: return nullptr;
    }
}

void wait_any_key() { get_key(ui().input_rec, 0); }

// The questions and the passes; returns when the dialog is to close.
void run_dialog(dialog& g, std::uint8_t* work) {
    // Whenever an ask returns false (Esc or another non-Enter key), run_dialog returns at once and
    // the dialog closes.
    const int w = g.window;
    open_window(0, 0, 8, 39, w, w, style_frame_shadow, "FORMAT FLOPPY", "PRESS ESC TO CANCEL");
    put_text(1, 1, w, "Enter Drive to Format   (A or B)->");
    put_text(2, 1, w, "Capacity(360, 1200, 720, 1440)--->");
    put_text(3, 1, w, "Verify Enter Y or N)------------->");

    if (!ask(g, 1, g.drive, 1, [](const char* s) {
            if ((s[0] == 'A' || s[0] == 'B') && s[1] == 0) return true;
            error_box("Only A or B may be entered.", "Please re-enter.");
            return false;
        }))
        return;
    if (!ask(g, 2, g.capacity, 4, [](const char* s) {
            for (const char* ok : {"360", "1200", "720", "1440"})
                if (std::strcmp(s, ok) == 0) return true;
            error_box("Only 360, 1200, 720, and 1440", "may be entered.");
            return false;
        }))
        return;
    if (!ask(g, 3, g.verify, 1, [](const char* s) {
            if ((s[0] == 'Y' || s[0] == 'N') && s[1] == 0) return true;
            error_box("Only Y or N may be entered.", "Please re-enter.");
            return false;
        }))
        return;
    // A maps to 0 and B to 1. The capacity text passed its check, so atoi yields 360, 1200, 720 or
    // 1440.
    const int drive = g.drive[0] - 'A';
    const int capacity = std::atoi(g.capacity);
    const int verify = g.verify[0] == 'Y' ? 1 : 0;
    char drive_text[3] = {g.drive[0], ':', 0};

    // The type is asked for only when the BIOS cannot report it, and the digit 1 to 4 is used
    // directly as the type.
    std::uint8_t type = 0;
    if (int13_drive_type(drive, &type) != disk_ok) {
        put_text(5, 1, w, "Drive Type(1,2,3, or 4)---------->");
        put_text(6, 1, w, "(1=360K 5.25 2=1.2M 5.25)");
        put_text(7, 1, w, "(3=720K 3.5  4=1.4M 3.5)");
        if (!ask(g, 5, g.type_text, 1, [](const char* s) {
                if (s[0] >= '1' && s[0] <= '4' && s[1] == 0) return true;
                error_box("Drive type must be 1,2,3 or 4.", "Please re-enter.");
                return false;
            }))
            return;
        type = static_cast<std::uint8_t>(g.type_text[0] - '0');
    }

    // Each pass waits for a key, formats and reports. Esc at the prompt, a No to another format,
    // or any failure other than no disk ends the dialog.
    for (;;) {
        clear_area(1, 1, 7, 38, w);
        put_fmt(1, 1, w, "Formatting Drive %s at %s", drive_text, g.capacity);
        put_text(3, 1, w, "Insert a floppy and");
        put_text(4, 1, w, "Press ANY key to begin.");
        if (const char* line = drive_type_line(type)) put_text(7, 1, w, line);
        if (get_key(ui().input_rec, 0) == key_esc) return;
        clear_area(3, 1, 4, 38, w);
        put_text(3, 1, w, "VERIFY IS ");
        put_text(3, 11, w, verify ? "ON" : "OFF");
        int code = format_disk(drive, type, capacity, verify, work);
        if (code == format_ok) {
            clear_area(1, 1, 4, 38, w);
            put_fmt(1, 1, w, "%-38.38s", "Format complete.");
            put_text(2, 1, w, "Enter VolLabel (blank for NONE)");
            g.label[0] = 0;
            if (edit_field(3, 1, g.label, 12, g.field, 12) == key_enter && g.label[0]) {
                // Passes drive + 1 because set_volume_label numbers A as 1. The empty label first
                // removes any existing labels, then the new label is created. This happens only
                // when Enter ends a non-empty edit.
                set_volume_label(drive + 1, g.area, "");
                set_volume_label(drive + 1, g.area, g.label);
            }
            clear_area(1, 1, 4, 38, w);
            put_fmt(4, 1, w, "%-38.38s", "Format another? (Y or N)->");
            if (ask_yes_no(4, 27) != 0) return;
            continue;
        }
        if (code == format_no_disk) {
            put_fmt(3, 1, w, "%-38.38s", "No disk in Drive");
            put_fmt(4, 1, w, "%-38.38s", "Press any key to Retry");
            wait_any_key();
            continue;
        }
        // Codes without a text, format_bad_tracks (11) among them, are shown as a number.
        if (const char* text = failure_text(code))
            put_fmt(3, 1, w, "%-38.38s", text);
        else
            put_fmt(3, 1, w, "Formatting err code=%d", code);
        put_fmt(4, 1, w, "%-38.38s", "Press any key to Exit");
        wait_any_key();
        return;
    }
}

}  // namespace

formatter_state& formatter() { return g_fmt; }

// Puts the BIOS table back if a format left it swapped, then clears the state.
void formatter_reset() {
    if (g_fmt.saved_table) disk_set_parameter_table(g_fmt.saved_table);
    g_fmt = formatter_state{};
}

int format_disk(int drive, int type, int capacity, int verify, std::uint8_t* work) {
    const format_descriptor* d = descriptor_for(type, capacity);
    if (!d) return format_wrong_capacity;
    format_job j{drive, type, capacity, d, work};

    // Declared before the swap, so its destructor restores the table on every return below.
    table_guard restore;
    g_fmt.saved_table = disk_parameter_table();
    // The copy is installed first and then patched in place. INT 1Eh now points at table_copy, so
    // the new gap length (byte 7) and sectors per track (byte 4) take effect, e.g. 6Ch and 18 for
    // 1.44 MB.
    std::memcpy(g_fmt.table_copy, g_fmt.saved_table, sizeof g_fmt.table_copy);
    disk_set_parameter_table(g_fmt.table_copy);
    g_fmt.table_copy[7] = d->gap_length;
    g_fmt.table_copy[4] = static_cast<std::uint8_t>(j.per_track());

    int13_reset(drive);
    if (int s = set_media_type(j)) return s;
    // The FAT image must start zeroed for mark_bad_track's OR and for the free entries written
    // later.
    std::memset(work, 0, static_cast<std::size_t>(j.fat_bytes()));

    if (int s = format_track0(j)) return s;

    // On later tracks a failed side is marked bad and the loop goes on, and the verify runs only
    // when asked.
    bool failed = false;
    for (int track = 1; track < d->tracks; ++track) {
        for (int side = 0; side < 2; ++side) {
            show_progress(track, side);
            constexpr int tries = 3;
            int s = track_op(j, false, track, side, tries);
            if (s == disk_ok && verify) s = track_op(j, true, track, side, tries);
            if (s != disk_ok) {
                failed = true;
                mark_bad_track(j, track, side);
            }
        }
    }
    // The file system is written even when tracks failed, and the result then reports
    // format_bad_tracks.
    if (int s = write_file_system(j)) return s;
    return failed ? format_bad_tracks : format_ok;
}

void set_volume_label(int drive, std::uint8_t* area, const char* label) {
    dos_dta_guard dta(area);
    const std::size_t len = std::strlen(label);
    for (;;) {
        // Each pass starts from a blank FCB: flag FFh at 0, the volume attribute at 6, the drive
        // at 7, and the space-padded name from 8.
        std::memset(area, ' ', volume_area_size);
        area[0] = 0xFF;  // extended FCB
        area[6] = dos_attr_volume;
        area[7] = static_cast<std::uint8_t>(drive);
        std::memcpy(area + 8, label, len < volume_area_size - 8 ? len : volume_area_size - 8);
        // An empty label never tries a create. A successful create ends the call.
        if (len && dos_fcb_create(area) == 0) return;
        // Something is in the way (or the label is to go): remove whatever
        // label there is and try again until nothing is left to remove.
        std::memset(area + 8, '?', 11);
        // Eleven '?' match any name, so the delete removes whichever label exists. When the delete
        // fails, the call ends, including after a failed create, and then no label is written.
        if (dos_fcb_delete(area) != 0) return;
    }
}

int format_dialog() {
    // The help topic is switched for the dialog, and the local guard puts the old one back on
    // either return.
    const char* saved_topic = ui().input.help_topic;
    ui().input.help_topic = "alto";
    struct topic_back {
        const char* t;
        ~topic_back() { ui().input.help_topic = t; }
    } topic_guard{saved_topic};

    std::uint16_t seg = 0, largest = 0;
    // Rounded up to 16-byte paragraphs: (5000 + 15) / 16 = 313.
    constexpr std::uint16_t paragraphs = (format_buffer_size + 15) / 16;
    if (mem_allocate(paragraphs, &seg, &largest) != k_mem_ok) {
        error_box("Insufficient memory to run", "the format procedure.");
        return 0;
    }
    std::uint8_t* work = mem_ptr(seg, 0, format_buffer_size);
    {
        saved_area under(0, 0, 9, 40);
        dialog g;
        g.window = config().hattr2 & 0xFF;
        g.field = config().gattr & 0xFF;
        run_dialog(g, work);
    }
    mem_free(seg);
    return 0;
}

}  // namespace velm
