/*
 * Holds the single platform state and brings each part to power-on in a fixed order. Memory comes
 * first because its failure code ends the reset early. Machine, keyboard, video, EMS, XMS and
 * mouse follow. Opening a terminal later resets the mouse driver again, this time against whether
 * the terminal sends mouse reports.
 */
#include "platform/platform.h"

#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/terminal_curses.h"

namespace velm {

namespace {
platform_state g_platform;
}

platform_state& platform() { return g_platform; }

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
    g_platform.cfg = cfg;
    terminal_install(nullptr);
    if (int rc = memory_reset(cfg.memory)) return rc;
    machine_reset(cfg.machine);
    keyboard_reset();
    video_reset(cfg.video);
    ems_reset(cfg.ems);
    xms_reset(cfg.xms);
    // No terminal is installed yet, so the automatic setting leaves the driver out until
    // platform_open_terminal resets it with the terminal's answer.
    mouse_reset(cfg.mouse, false);
    return 0;
}

int platform_open_terminal(std::string* why) {
    std::unique_ptr<terminal> t = open_curses_terminal(why);
    if (!t) return 1;
    const bool reports = t->reports_mouse();
    terminal_install(std::move(t));
    mouse_reset(g_platform.cfg.mouse, reports);
    terminal_refresh();
    return 0;
}

void platform_close_terminal() { terminal_install(nullptr); }

}  // namespace velm
