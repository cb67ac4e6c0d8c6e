// The mouse driver (INT 33h), fed by the terminal's mouse reports. Positions
// are in the driver's virtual pixels: eight per text column and row.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace velm {

enum class mouse_setting : std::uint8_t { automatic, off, on };

struct mouse_config {
    // automatic: a driver is present when the terminal reports the mouse;
    // on: always (tests feed it); off: never (VELM_MOUSE).
    mouse_setting setting = mouse_setting::automatic;
    int buttons = 2;  // 2 or 3 (VELM_MOUSE=3 gives a three-button mouse)
};

struct mouse_state {
    mouse_config cfg;
    bool installed = false;
    // The program reset the driver (function 00h or 21h): it uses the
    // mouse, so the terminal tracks it; until then the terminal keeps its
    // own text selection.
    bool in_use = false;
    int x = 0, y = 0;
    std::uint8_t buttons = 0;  // bit 0 left, 1 right, 2 middle
    int show_count = -1;       // pointer shown when 0
    int min_x = 0, max_x = 639, min_y = 0, max_y = 199;
    std::uint16_t press_count[3] = {}, release_count[3] = {};
    int press_x[3] = {}, press_y[3] = {}, release_x[3] = {}, release_y[3] = {};
    std::uint16_t mickey_x = 8, mickey_y = 16;
    std::uint16_t sens_x = 50, sens_y = 50, sens_double = 50;
};
mouse_state& mouse();

mouse_config mouse_config_from_env();
// Installs the driver or not; `terminal_reports` says whether the terminal
// in use sends mouse reports (for the automatic setting).
void mouse_reset(const mouse_config& cfg, bool terminal_reports);
bool mouse_installed();  // INT 33h vector set and not an IRET, as programs test it

// A report from the terminal (or a test): the pointer is on that cell and
// these buttons are down.
void mouse_feed(int row, int col, std::uint8_t buttons);
// The cell under the pointer while it is shown; false when hidden.
bool mouse_pointer(int* row, int* col);

// INT 33h: 00h reset, 01h show, 02h hide, 03h position and buttons,
// 04h move, 05h/06h press and release counts, 07h/08h ranges, 0Fh mickey
// ratio, 1Ah/1Bh sensitivity, 21h software reset.
void int33(regs& r);

}  // namespace velm
