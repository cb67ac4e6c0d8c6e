#include "platform/platform.h"

#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace velm {

platform_config platform_config_from_env() {
    platform_config cfg;
    cfg.memory = memory_config_from_env();
    cfg.video = video_config_from_env();
    cfg.machine = machine_config_from_env();
    cfg.ems = ems_config_from_env();
    cfg.xms = xms_config_from_env();
    cfg.mouse = mouse_config_from_env();
    return cfg;
}

int platform_reset(const platform_config& cfg) {
    terminal_install(nullptr);
    if (int rc = memory_reset(cfg.memory)) return rc;
    machine_reset(cfg.machine);
    keyboard_reset();
    video_reset(cfg.video);
    ems_reset(cfg.ems);
    xms_reset(cfg.xms);
    mouse_reset(cfg.mouse, false);
    return 0;
}

}  // namespace velm
