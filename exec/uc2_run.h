// The UC2 reader lists an archive by running the UC2 program, which writes
// its directory as a text dump; this is how that run is made.
#pragma once

namespace velm {

// Runs the dump command line swapped and without touching the screen, then
// re-establishes the screen and hides the cursor. Returns run_program's result.
int run_uc2_listing(const char* cmd_line);

}  // namespace velm
