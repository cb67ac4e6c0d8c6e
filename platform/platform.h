// The whole emulated PC: one configuration, read from the environment, and
// one reset that brings every part to its power-on state. Tests reset it
// before each case and set the facts they need either way.
#pragma once

#include <string>

#include "platform/ems.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/video.h"
#include "platform/xms.h"

namespace velm {

struct platform_config {
    memory_config memory;
    video_config video;
    machine_config machine;
    ems_config ems;
    xms_config xms;
    mouse_config mouse;
};

// Every VELM_* setting of the PC applied to the defaults.
platform_config platform_config_from_env();

struct platform_state {
    platform_config cfg;
};
platform_state& platform();

// Power-on: memory and its chain, BIOS data area, video mode, an empty
// keyboard, and the headless terminal (a real terminal is opened with
// platform_open_terminal). Returns 0, or 8 when the memory does not fit.
int platform_reset(const platform_config& cfg = {});

// Shows the PC in the process's terminal (ncursesw) from now on and lets
// the mouse driver follow the terminal's reports. Returns 0, or 1 with the
// reason in *why (no terminal); the headless view then stays.
int platform_open_terminal(std::string* why);
// Gives the terminal back as it was found; the headless view takes over.
void platform_close_terminal();

}  // namespace velm
