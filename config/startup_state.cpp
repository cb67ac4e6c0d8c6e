#include "config/startup_state.h"

namespace velm {

namespace {
startup_state g_startup;
}

startup_state& startup() { return g_startup; }
void startup_state_reset() { g_startup = startup_state{}; }

std::string nesting_work_dir(int depth) {
    std::string work = g_startup.work_dir.c_str();
    if (depth < 0) return work;
    return work + "\\NEST" + static_cast<char>('0' + (depth + 1));
}

}  // namespace velm
