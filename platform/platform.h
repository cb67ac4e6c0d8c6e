// The whole emulated PC: one configuration, read from the environment, and
// one reset that brings every part to its power-on state. Tests reset it
// before each case and set the facts they need either way.
#pragma once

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

// Power-on: memory and its chain, BIOS data area, video mode, an empty
// keyboard, and the headless terminal (a real terminal is opened with
// platform_open_terminal). Returns 0, or 8 when the memory does not fit.
int platform_reset(const platform_config& cfg = {});

}  // namespace velm
