// The executor: finds the program, routes batch files and the command
// processor, takes redirections out of the parameters, copies the
// environment, decides on swapping and starts the child.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velm {

// program may be empty (the command processor itself); env null: the child
// inherits VELM's environment block. Returns the executor return code.
int exec_program(const char* program, const char* params, std::uint16_t flags,
                 std::uint16_t paras_needed, const std::vector<std::string>* env);

}  // namespace velm
