// Program start on the host for the runner until the emulated PC's own
// program start (DOS EXEC with argument translation and the pseudo-terminal
// console) is available: the DOS program path names a host executable, the
// command tail becomes argument words (never a host shell), words that are
// DOS paths with a drive letter become host paths.
#pragma once

#include <string>
#include <vector>

#include "exec/pc_port.h"

namespace velm {

// DOS return word of the child, or -(DOS error) when it could not start.
int host_exec(const char* program, const char* tail, const std::vector<std::string>* env,
              const child_console& con);

}  // namespace velm
