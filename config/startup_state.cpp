#include "config/startup_state.h"

namespace velm {

namespace {
startup_state g_startup;
}

startup_state& startup() { return g_startup; }
void startup_state_reset() { g_startup = startup_state{}; }

}  // namespace velm
