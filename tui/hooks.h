// Interrupt hooks of the user interface: the Ctrl-C/Break intercept with its
// confirmation dialogue, and the critical-error hook used to probe drives.
#pragma once

#include "tui/keys.h"

namespace velm {

void break_hook_install();
void break_hook_remove();
void break_dialog();

void critical_hook(int install);
int check_drive(const char* path);  // 1 when an error was shown
const char* critical_error_text(int code);
// Line 1 of a critical-error message (drive or device form), as printing uses it too.
void critical_error_line(char* out, int size, const critical_error_record& rec);

}  // namespace velm
