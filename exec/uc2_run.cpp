#include "exec/uc2_run.h"

#include "exec/exec_types.h"
#include "exec/run_program.h"
#include "tui/screen.h"

namespace velm {

int run_uc2_listing(const char* cmd_line) {
    int rc = run_program(cmd_line, run_switch, scr_none);
    // The UC2 program drew on the screen as it liked.
    video_restore();
    cursor_hide();
    return rc;
}

}  // namespace velm
