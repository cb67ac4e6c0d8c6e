/*
 * A single file-local ui_state, returned by ui() and overwritten with a default one by ui_reset().
 */
#include "tui/ui_state.h"

namespace velm {

namespace {
ui_state the_ui;
}  // namespace

ui_state& ui() { return the_ui; }

void ui_reset() { the_ui = ui_state{}; }

}  // namespace velm
