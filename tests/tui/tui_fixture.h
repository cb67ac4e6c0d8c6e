// Screen tests run the library on the headless PC and read video memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velm::test {

// Fresh machine and library state, detected as a colour VGA with 25 rows.
void reset_screen();

// Row r of video memory: its 80 characters / attribute bytes.
std::string row_text(int r);
std::string row_text(int r, int from, int to);  // columns from..to inclusive
int attr_at(int r, int c);
bool attrs_are(int r, int from, int to, int attr);

// A BIOS key word (scan << 8 | character) into the keyboard queue.
void press(std::uint16_t word);
void press_char(char c);              // an ordinary character key
void press_text(const std::string& s);
void press_key(int code);             // a key code of the library (256 + scan, or a character)
void set_shift(std::uint8_t flags);   // BIOS shift byte
void press_ctrl_break();
bool keys_left();

// Runs `at_wait` the first time the program waits for a key (the screen as the
// user sees it then), and then types `then` so the wait can end.
void on_first_wait(std::function<void()> at_wait, std::vector<int> then);

// Types `keys`; at the first wait after them runs `look` (may be null), then
// types `after`.
void script(std::vector<int> keys, void (*look)(), std::vector<int> after);

// A mouse on the PC (two or three buttons), reset by the library as start-up
// does: help line on the last row, function key line above it.
void mouse_on(int buttons = 2);
// What happens at each idle pass of the program, one step per pass: the
// pointer pressed or released, or a key typed.
struct mouse_step {
    enum { down, up, key } what;
    int row = 0, col = 0;
    std::uint8_t buttons = 1;  // down: bit 0 left, 1 right, 2 middle; key: the key code in row
};
mouse_step click(int row, int col, std::uint8_t buttons = 1);
mouse_step release();
mouse_step typed(int key);
void mouse_script(std::vector<mouse_step> steps);

// The whole text screen, characters and attributes, for exact restore checks.
std::vector<std::uint8_t> snapshot();

// Fills the screen with a recognisable pattern.
void fill_pattern();

}  // namespace velm::test
