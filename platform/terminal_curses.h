// The real terminal: video memory drawn through ncursesw, input read from
// the terminal and decoded into key words and mouse reports.
#pragma once

#include <memory>
#include <string>

#include "platform/terminal.h"

namespace velm {

// Opens the renderer on the process's own terminal. Null, with the reason
// in *why, when standard input and output are not a terminal or the
// terminal cannot be driven. While it is open the terminal is in raw mode;
// it is put back as it was when the renderer is closed, at exit, and when
// the process dies of a signal.
std::unique_ptr<terminal> open_curses_terminal(std::string* why);

// Whether the terminal named by TERM sends mouse reports when asked; known
// before the terminal is opened, so that the mouse driver can be there when
// the program first looks for it.
bool terminal_sends_mouse();

// The text shown instead of the screen when the terminal is too small for it.
std::string too_small_message(int need_cols, int need_rows, int have_cols, int have_rows);

}  // namespace velm
