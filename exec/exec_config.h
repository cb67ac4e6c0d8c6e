// What start-up hands the program runner from the configuration record.
#pragma once

#include "config/config.h"

namespace velm {

// get_break, the normal and DOS window colours, the swap method flags from
// use_ems/use_xms, the swap directory, and the trace level ('1', '2', 'N').
void exec_settings_from_config(const config_record& cfg, char trace);

}  // namespace velm
