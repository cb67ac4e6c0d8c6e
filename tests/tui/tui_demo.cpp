// A menu and a message box of the library on the real terminal, for the tmux
// test: the menu bar opens at once; the item chosen is shown in an error box
// and written to the file named by the first argument when a key closes it.
#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/platform.h"
#include "tui/boxes.h"
#include "tui/keys.h"
#include "tui/menu.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

using namespace velm;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    platform_reset(platform_config_from_env());
    std::string why;
    if (platform_open_terminal(&why) != 0) {
        std::fprintf(stderr, "tui_demo: %s\n", why.c_str());
        return 2;
    }
    ui().screen = screen_globals{};
    video_detect();
    clear_screen(0x17);
    open_window(8, 20, 14, 60, 0x1F, 0x1E, style_frame_shadow, "VELM", "demo");
    put_text(11, 30, 0x1F, "the library on a terminal");

    menu_item file[] = {{"Open", nullptr, -1, 0, 0}, {"Save", nullptr, -1, 0, 0}, {"Quit", nullptr, -1, 0, 0}, {}};
    menu_item options[] = {{"Colours", nullptr, -1, 0, 0}, {}};
    menu_bar_entry bar[] = {{"File", nullptr, 'F', 0, 0, file}, {"Options", nullptr, 'O', 0, 0, options}, {}};
    menu_item* chosen = menu_bar(bar, menu_colours(0x70, 0x1F));
    const char* name = chosen ? chosen->text : "nothing";
    error_box("You chose", name);
    platform_close_terminal();
    if (std::FILE* f = std::fopen(argv[1], "w")) {
        std::fputs(name, f);
        std::fclose(f);
    }
    return 0;
}
