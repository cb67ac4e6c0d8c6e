// Writing a velm.cfg for a folder before VELM runs there: the demo set-up
// and the programs tests start VELM with.
#pragma once

#include <string>

#include "config/config.h"

namespace velm {

// Writes rec, with the current version, to a host path whose file may not
// exist yet. The path is reached through the DOS drives as configured from
// the host, and the write is the same safe replace as every save. 0 on
// success; 1 (with a line on standard error) when the folder cannot be
// reached or the file cannot be written.
int write_config_at_host_path(config_record rec, const std::string& host_path, const char* program);

// The DOS path, ending in "\", of the folder that holds host_path (the file
// itself need not exist); the DOS drives must be configured from the host.
// 0, or non-zero when no drive reaches that folder.
int dos_folder_of_host_path(const std::string& host_path, std::string* dos);

}  // namespace velm
