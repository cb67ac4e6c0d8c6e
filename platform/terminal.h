// The view of the emulated PC: video memory shown in a terminal (the ncursesw
// renderer) or nowhere (the headless renderer, for tests, which keeps the
// picture a terminal would show so that tests can look at it). Input from the
// terminal is handed to the keyboard and mouse drivers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velm {

class terminal {
public:
    virtual ~terminal() = default;
    // Makes the view show video memory as it is now.
    virtual void refresh() = 0;
    // Waits up to timeout_ms for input and hands it to the keyboard and the
    // mouse; true when something arrived.
    virtual bool poll(int timeout_ms) = 0;
    // False when nobody can type (headless).
    virtual bool interactive() const = 0;
    // A child program takes over the real terminal, then gives it back.
    virtual void suspend() {}
    virtual void resume() {}
    // While suspended: writes text on the plain terminal and waits for one
    // key there, so a pause after a child leaves its output in sight. False
    // when this terminal cannot (nobody types, or it is not suspended).
    virtual bool pause_plain(const char* /*text*/) { return false; }
    // True when the terminal sends mouse reports.
    virtual bool reports_mouse() const { return false; }
    virtual void bell() {}
};

// Replaces the terminal in use (the old one is closed first); null installs
// the headless one.
void terminal_install(std::unique_ptr<terminal> t);
terminal& terminal_active();
void terminal_refresh();
bool terminal_poll(int timeout_ms);
bool terminal_interactive();
// Idle time given up by the program (multitasker time slice): refresh and
// wait a little for input.
void terminal_idle();
// A program waiting for the clock: what it drew is shown, and the process
// sleeps for about ms milliseconds. Keys typed meanwhile wait their turn.
void terminal_pause(int ms);
void terminal_suspend();
void terminal_resume();
bool terminal_pause_plain(const char* text);
void terminal_bell();

// One cell as a terminal shows it: a Unicode character and PC colour
// numbers (0-15, blue = 1, red = 4), after blinking, bright backgrounds and
// monochrome attributes are applied.
struct shown_cell {
    char32_t ch = U' ';
    std::uint8_t fg = 7, bg = 0;
    bool blink = false;
    bool underline = false;
    bool operator==(const shown_cell&) const = default;
};
// How a character and attribute byte look with the adapter's settings.
shown_cell shown(std::uint8_t ch, std::uint8_t attr, bool blinking, bool mono);
// PC colour number to the ANSI/curses number (red and blue bits swapped).
int ansi_colour(int pc);

// The headless terminal: renders into an array of shown cells on refresh.
class headless_terminal : public terminal {
public:
    void refresh() override;
    bool poll(int) override { return false; }
    bool interactive() const override { return false; }

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    const shown_cell& at(int row, int col) const { return cells_[std::size_t(row) * columns_ + col]; }
    // A row as UTF-8 text, as the terminal would show it.
    std::string row_utf8(int row) const;
    // Renders that found something changed.
    int refreshes() const { return refreshes_; }
    void bell() override { ++bells_; }
    int bells() const { return bells_; }
    // The cell under the mouse pointer while the driver shows it.
    bool pointer_visible() const { return pointer_visible_; }
    int pointer_row() const { return pointer_row_; }
    int pointer_col() const { return pointer_col_; }
    bool cursor_visible() const { return cursor_visible_; }
    int cursor_row() const { return cursor_row_; }
    int cursor_col() const { return cursor_col_; }

private:
    std::vector<shown_cell> cells_;
    std::vector<std::uint8_t> snapshot_;  // what the cells were made from
    int rows_ = 0, columns_ = 0, refreshes_ = 0, bells_ = 0;
    bool cursor_visible_ = false, pointer_visible_ = false;
    int pointer_row_ = 0, pointer_col_ = 0;
    int cursor_row_ = 0, cursor_col_ = 0;
};

// The installed terminal when it is the headless one, else null.
headless_terminal* headless();

// ---- Code page 437 -----------------------------------------------------------

// The glyph each of the 256 characters shows on a PC screen (control codes
// as their pictures: 1 the smiley, 127 the house).
char32_t cp437_to_unicode(std::uint8_t ch);
// The character of a typed Unicode character, or -1 when code page 437 has none.
int unicode_to_cp437(char32_t u);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t u);
// A whole code page 437 text as UTF-8.
std::string cp437_to_utf8(const std::string& s);

}  // namespace velm
