// The settings under which the host's own archivers do the work directly:
// Info-ZIP zip and unzip for ZIP and arj for ARJ. The other formats keep their
// DOS program names, so their archives list but their operations report that
// the program was not found, until DOS front ends for them exist.
#pragma once

#include "config/config.h"

namespace velm {

void apply_host_profile(config_record& c);

}  // namespace velm
