// Everything the UI library keeps between calls, in one record: the screen,
// keyboard and mouse input, the message boxes, the windowed console, the line
// editors and the critical-error forwarding. ui_reset() puts all of it back
// as it is when the program starts.
#pragma once

#include "tui/boxes.h"
#include "tui/console.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/pc.h"
#include "tui/screen.h"

namespace velm {

struct ui_state {
    screen_globals screen;
    input_record input_rec;
    input_globals input;
    boxes_globals boxes;
    console_state console;
    editor_globals editors;
    pc::critical_forward critical;
};

ui_state& ui();
void ui_reset();

}  // namespace velm
