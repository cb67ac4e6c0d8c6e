/*
 * exec() hands out a single runner state and exec_reset restores its defaults. Swap flags always
 * include the file method 0004h, with XMS adding 0012h and EMS 0001h.
 */
#include "exec/exec_state.h"

namespace velm {

namespace {
exec_state state;
}

exec_state& exec() { return state; }

void exec_reset() { state = exec_state{}; }

void set_swap_directory(const char* dir) {
    // A null or empty dir leaves swap_dir as it was.
    if (dir && *dir) state.swap_dir.assign(dir);
}

std::uint16_t swap_flags_from_config(char use_ems, char use_xms) {
    std::uint16_t f = 0x0004;
    if (use_xms == 'Y') f |= 0x0012;
    if (use_ems == 'Y') f |= 0x0001;
    return f;
}

}  // namespace velm
