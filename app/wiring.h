// The one place where the program's parts are connected: each hook and
// service a lower layer offers is given the module that does the work. Resets
// of the subsystems leave their hooks empty.
#pragma once

namespace velm {

// Connects everything; velm_main calls it once, before start-up.
void connect_program();

// Puts the machine and every part of the program back as they are when the
// process starts, all hooks empty: what a test does before each run.
void reset_program_state();

}  // namespace velm
