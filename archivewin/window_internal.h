// What the archive window's drawing, dialogs and loop share among themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "archivewin/archive_window.h"
#include "base/paths.h"
#include "base/text.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"

namespace velm::window_detail {

inline int attr_of(std::int16_t field) { return field & 0xFF; }
inline int rows() { return ui().screen.st.rows; }
inline bool has_wildcard(const char* s) { return std::strpbrk(s, "?*") != nullptr; }
inline bool mouse() { return ui().input_rec.mouse_present != 0; }

// Ends the program with code through the end_program hook.
void end_program(int code);

// The last n characters of a text, the first two replaced by "..", when it is longer.
void shorten(const char* in, char* out, std::size_t size, std::size_t n);

std::string current_dir_of(int drive);
std::string start_directory();

// Drawing of the key cycle.
void draw_to_field();
void draw_header_marks();
void draw_position();
void draw_scroll_bar();
void paint_highlight();
void fill_window_background();

// The opening's warning boxes, each once per opening.
void show_opening_warnings();
// The box of a wildcard that matched no archive: the key that closed it.
int no_match_box();

}  // namespace velm::window_detail
