// The host side of velmcfg's entry: power on the emulated PC, give it the
// real terminal when there is one, hand the command line over, run velmcfg.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cfgprog/velmcfg.h"
#include "platform/dos.h"
#include "platform/host_entry.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "platform/terminal_curses.h"

int main(int argc, char** argv) {
    if (velm::platform_reset(velm::platform_config_from_env()) != 0) {
        std::fputs("velmcfg: the emulated PC does not fit the memory settings (VELM_CONV_KB)\n", stderr);
        return 1;
    }
    velm::dos_reset();  // C: is the host root until the settings say otherwise
    velm::dos_configure_from_host();
    if (velm::host_stdin_is_terminal() && velm::host_stdout_is_terminal()) {
        std::string why;
        auto t = velm::open_curses_terminal(&why);
        if (!t) {
            std::fprintf(stderr, "velmcfg: cannot use this terminal: %s\n", why.c_str());
            return 1;
        }
        velm::terminal_install(std::move(t));
    }
    // Only the first argument counts; a host path after /C becomes its DOS
    // form (a file that does not exist yet keeps the name as typed).
    std::vector<std::string> args = {"VELMCFG"};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string dos;
        if (arg.size() > 2 && (arg[1] == 'C' || arg[1] == 'c') && arg[0] == '/' && arg.find('/', 2) != std::string::npos &&
            velm::host_to_dos(arg.substr(2), &dos) == 0)
            arg = "/C" + dos;
        args.push_back(arg);
    }
    std::vector<const char*> av;
    for (const auto& a : args) av.push_back(a.c_str());
    av.push_back(nullptr);
    int code = velm::velmcfg_main(static_cast<int>(args.size()), av.data());
    velm::terminal_install(nullptr);  // the real terminal gets its own screen back
    return code;
}
