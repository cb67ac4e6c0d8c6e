/*
 * Installs and removes two interrupt-level hooks through the pc layer. Each hook keeps the
 * previous handler in ui().input, so removal puts it back and a second install does nothing. The
 * keyboard hook turns Ctrl-C into break_flag and the Ctrl-Break hook sets it too. get_key checks
 * the flag while waiting and calls break_dialog, which asks whether to leave the program. The
 * critical-error handler records what DOS reported in ui().input.crit, and check_drive installs it
 * around a directory search on one drive and turns any recorded error into an error box.
 */
#include "tui/hooks.h"

#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "base/paths.h"
#include "tui/boxes.h"
#include "tui/keys.h"
#include "tui/mouse_zones.h"
#include "tui/pc.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "base/text.h"

namespace velm {

namespace {
// Keyboard hook: Ctrl-C becomes the break flag and never reaches the BIOS queue.
bool ctrl_c_hook(std::uint8_t scan, std::uint8_t shift) {
    // Scan code 2Eh is the C key, and shift bit 04h is Ctrl.
    if (scan == 0x2E && (shift & 0x04)) {
        // Acknowledge the keyboard and end the interrupt ourselves: the key
        // never reaches the BIOS.
        std::uint8_t ctl = pc::port_in(0x61);
        // Bit 7 of port 61h is pulsed high and back, and 20h to port 20h signals end of interrupt
        // to the interrupt controller.
        pc::port_out(0x61, ctl | 0x80);
        pc::port_out(0x61, ctl);
        pc::port_out(0x20, 0x20);
        // Ctrl-C stores 1 and Ctrl-Break 0xFFFF; callers here only test for nonzero.
        ui().input.break_flag = 1;
        return true;
    }
    // Other keys go to the previous hook, or are left alone (false) when there is none.
    return ui().input.old_key_hook ? ui().input.old_key_hook(scan, shift) : false;
}

void ctrl_break_hook() { ui().input.break_flag = 0xFFFF; }
}  // namespace

void break_hook_install() {
    if (ui().input.break_installed) return;
    ui().input.old_key_hook = pc::set_key_hook(ctrl_c_hook);
    ui().input.old_break_hook = pc::set_break_hook(ctrl_break_hook);
    ui().input.break_installed = true;
}

void break_hook_remove() {
    if (!ui().input.break_installed) return;
    pc::set_key_hook(ui().input.old_key_hook);
    pc::set_break_hook(ui().input.old_break_hook);
    ui().input.break_installed = false;
}

void break_dialog() {
    // The flag is cleared and the keyboard emptied first, so keys already typed cannot answer the
    // question.
    ui().input.break_flag = 0;
    flush_keys();
    saved_area saved(2, 2, 4, 30);
    int attr = ui().screen.colours.hattr;
    open_window(2, 2, 4, 30, attr, attr, style_frame, "CTRL-C/BREAK INTERCEPT", nullptr);
    for (;;) {
        put_text(3, 3, attr, "Exit VELM (Y or N)?->");
        // Only Y or N, in either case, leaves the loop.
        char ch = text_upper_char(static_cast<char>(bios_key() & 0xFF));
        if (ch == 'N') break;
        if (ch == 'Y') {
            // The exit_program callback runs before the process ends, when one is set.
            if (ui().input.exit_program) ui().input.exit_program(0);
            std::exit(0);
        }
    }
    saved.restore();
    mouse_pointer_on(ui().input_rec);
}

// ---- critical errors ----

namespace {
std::uint8_t critical_handler(std::uint16_t ax, std::uint16_t di, const std::uint8_t* header) {
    critical_error_record& c = ui().input.crit;
    c.occurred = 1;
    c.error_code = std::uint8_t(di & 0xFF);
    c.ax = ax;
    std::uint8_t ah = std::uint8_t(ax >> 8);
    // AH bit 7 set marks an error that is not on a disk drive, so no drive letter is stored;
    // otherwise AL numbers the drive, with 0 for A.
    c.drive = (ah & 0x80) ? 0 : std::uint8_t('A' + (ax & 0xFF));
    // The rest of AH gives bit 0 for a write, bits 1-2 for the disk area and bits 3-5 for the
    // responses allowed.
    c.write = ah & 1;
    c.area = (ah >> 1) & 3;
    c.responses = (ah >> 3) & 7;
    if (header) std::memcpy(c.header, header, sizeof c.header);
    // DOS 3 and later accept Fail (3) and supply the extended error codes, which are stored as
    // well.
    if (pc::dos_major_version() >= 3) {
        std::uint16_t err = 0;
        pc::dos_extended_error(&err, &c.error_class, &c.action, &c.locus);
        c.ext_error = std::uint8_t(err);
        return 3;  // fail the DOS call
    }
    return 0;  // DOS 2 knows no fail: ignore
}
}  // namespace

void critical_hook(int install) {
    if (install) {
        if (!ui().input.critical_installed) {
            ui().input.old_critical = pc::set_critical_handler(critical_handler);
            ui().input.critical_installed = true;
        }
    } else if (ui().input.critical_installed) {
        pc::set_critical_handler(ui().input.old_critical);
        ui().input.critical_installed = false;
    }
    // Each install or removal clears the record, so an error left from earlier cannot be taken for
    // the probe's.
    ui().input.crit = critical_error_record{};
}

const char* critical_error_text(int code) {
    static const char* const texts[] = {
        "Write Protect Error", "Invalid Drive Specified", "Drive Not Ready", "Invalid Command",
        "CRC Error",           "Bad Request Structure Length", "Seek Error", "Unknown Medium",
        "Sector Not Found",    "Printer Out Of Paper", "Write Error", "Read Error",
        "General Failure",
    };
    // Codes 0-12 index the table; any other code reads as "General Failure".
    if (code < 0 || code > 12) return "General Failure";
    return texts[code];
}

void critical_error_line(char* out, int size, const critical_error_record& rec) {
    // AX bit 15 clear gives the drive form. When it is set, the device name is the 8 bytes at
    // offset 10 of the device header.
    if (!(rec.ax & 0x8000)) {
        format_string_n(out, std::size_t(size), "Critical Error=%d on drive %c: Function cancelled.", rec.error_code,
                     rec.drive);
    } else {
        char name[9];
        std::memcpy(name, rec.header + 10, 8);
        name[8] = 0;
        format_string_n(out, std::size_t(size), "Critical Error=%d on device %8s, Function cancelled.", rec.error_code,
                     name);
    }
}

int check_drive(const char* path) {
    // Only a path beginning with a drive letter and a colon is probed; anything else returns 0 at
    // once.
    if (!path || !path[0] || path[1] != ':') return 0;
    char letter = path[0];
    letter = text_upper_char(letter);
    if (letter < 'A' || letter > 'Z') return 0;
    critical_hook(1);
    // A search for *.* in the drive's root touches the drive.
    char spec[] = "A:\\*.*";
    spec[0] = letter;
    pc::find_entry(spec, 0, nullptr);  // only the critical error it may raise counts
    int shown = 0;
    if (ui().input.crit.occurred) {
        critical_error_record rec = ui().input.crit;
        char line1[80];
        critical_error_line(line1, sizeof line1, rec);
        error_box(line1, critical_error_text(rec.error_code));
        shown = 1;
    }
    // The hook comes off after each probe, and the record is cleared with it.
    critical_hook(0);
    return shown;
}

}  // namespace velm
