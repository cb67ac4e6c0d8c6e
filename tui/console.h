// The windowed console: a child program's console output confined to a
// rectangle of the screen (the DOS window), scrolling inside it and pausing
// after each page when paging is on.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace velm {

struct console_state {
    int top = 0, left = 0, bottom = 0, right = 0;  // interior, inclusive
    int attr = 0x07;
    int row = 0, col = 0;       // tracked cursor
    int page_len = 0;           // lines per page, 0 = never pause
    int line_count = 0;
    bool chained = false;       // previous DOS-services handler recorded
    // The last lines written to the window, kept as text for the error box of
    // a run that fails: what the program said is gone from the screen by then.
    std::deque<std::string> kept;
    std::string kept_line;      // the line being written
    std::size_t kept_col = 0;   // where the next character lands in it
    long kept_dropped = 0;      // older lines that fell out of the ring
};

// Lines the ring holds; older ones are counted, not kept.
constexpr std::size_t console_kept_max = 200;
constexpr std::size_t console_kept_width = 200;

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

// Text for the ring alone (a full-screen program's standard error).
void console_keep_text(const char* data, std::size_t len);
// The kept text: forgotten at the start of every run.
void console_keep_reset();
// Every kept line, the unfinished last one included.
std::vector<std::string> console_kept();
// The last lines that say something (blank and progress lines left out),
// at most max of them, oldest first.
std::vector<std::string> console_kept_meaningful(std::size_t max);

}  // namespace velm
