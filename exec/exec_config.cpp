/*
 * Copies the start-up settings into the runner state: break handling, window colours, swap flags
 * built from use_ems/use_xms, the swap directory and the trace level.
 */
#include "exec/exec_config.h"

#include "exec/exec_state.h"

namespace velm {

void exec_settings_from_config(const config_record& cfg, char trace) {
    exec_state& st = exec();
    st.get_break = cfg.get_break;
    st.normal_attr = static_cast<std::uint8_t>(cfg.normal);
    st.dos_attr = static_cast<std::uint8_t>(cfg.dos_attr);
    st.swap_flags = swap_flags_from_config(cfg.use_ems, cfg.use_xms);
    st.trace = trace;
    set_swap_directory(cfg.swap_dir);
}

}  // namespace velm
