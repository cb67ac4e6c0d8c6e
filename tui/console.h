// The windowed console: a child program's console output confined to a
// rectangle of the screen (the DOS window), scrolling inside it and pausing
// after each page when paging is on.
#pragma once

#include <cstddef>

namespace velm {

struct console_state {
    int top = 0, left = 0, bottom = 0, right = 0;  // interior, inclusive
    int attr = 0x07;
    int row = 0, col = 0;       // tracked cursor
    int page_len = 0;           // lines per page, 0 = never pause
    int line_count = 0;
    bool chained = false;       // previous DOS-services handler recorded
};

void console_set_paging(int lines);
void console_char(int ch);
void console_write(const char* data, std::size_t len);
// The same in the shape of the program starter's output callback, for a
// child run on a pseudo-terminal in the DOS window.
void console_pty_output(const char* bytes, std::size_t n, void* ctx);
// DOS-services hook: 02h, 06h (DL != FFh), 09h ("$"-terminated), 40h to
// handles 1 and 2. Returns true when handled (*ax set for 40h); false means
// the call goes on to the previous handler.
bool console_dos_call(int function, int dl, int handle, const char* data, int count, int* ax);
// Console-output hook (INT 29h).
void console_output(int ch);

}  // namespace velm
