// The host side of the program's entry: power on the emulated PC, give it
// the real terminal when there is one, hand the command line over in DOS
// form, then run VELM.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host_entry.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/terminal_curses.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "app/startup.h"

namespace {

// Start-up's questions take one key press, as on DOS: no Enter, no echo. A
// key a question does not accept is simply asked again; a terminal that is
// gone ends the program through its exit routine.
void read_plain_key() {
    int c = velm::host_read_terminal_key();
    if (c < 0) velm::program_end(1);
    velm::keyboard_push(static_cast<std::uint16_t>(c == '\n' ? '\r' : c));
}

// Without a terminal the keys come from standard input; when it has no more
// to give, VELM ends through its exit routine (work directory removed)
// instead of waiting for ever or aborting.
void read_piped_key() {
    int c = velm::host_read_stdin_byte();
    if (c < 0) velm::program_end(1);
    if (c != '\n') velm::keyboard_push(static_cast<std::uint16_t>(c));
}

void open_real_terminal() {
    std::string why;
    auto t = velm::open_curses_terminal(&why);
    if (!t) {
        std::fprintf(stderr, "velm: cannot use this terminal: %s\n", why.c_str());
        std::exit(1);
    }
    velm::set_starved_hook(nullptr);
    velm::terminal_install(std::move(t));
}

}  // namespace

int main(int argc, char** argv) {
    const velm::platform_config pc = velm::platform_config_from_env();
    if (velm::platform_reset(pc) != 0) {
        std::fputs("velm: the emulated PC does not fit the memory settings (VELM_CONV_KB)\n", stderr);
        return 1;
    }
    velm::dos_reset();  // C: is the host root until the settings say otherwise
    velm::dos_configure_from_host();
    if (velm::host_stdin_is_terminal() && velm::host_stdout_is_terminal()) {
        // Until start-up takes the screen, its questions are answered on the
        // plain terminal, one key at a time.
        velm::set_starved_hook(read_plain_key);
        velm::set_screen_takeover(open_real_terminal);
        // The terminal is opened only when start-up takes the screen, but
        // start-up looks for the mouse driver before that: it is there
        // when this terminal will report the mouse (or VELM_MOUSE says so).
        velm::mouse_reset(pc.mouse, velm::terminal_sends_mouse());
    } else if (!velm::host_stdin_is_terminal()) {
        velm::set_starved_hook(read_piped_key);
    }


    std::vector<std::string> args;
    std::string exe = velm::host_self_path();
    if (exe.empty()) exe = argv[0];
    std::string dos_exe;
    args.push_back(velm::host_to_dos(exe, &dos_exe) == 0 ? dos_exe : exe);
    for (int i = 1; i < argc; ++i) args.push_back(velm::host_argument_dos_form(argv[i]));
    std::vector<const char*> av;
    for (const auto& a : args) av.push_back(a.c_str());
    av.push_back(nullptr);
    return velm::velm_main(static_cast<int>(args.size()), av.data());
}
