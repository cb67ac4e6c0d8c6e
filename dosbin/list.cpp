// LIST.COM over less: "LIST file" shows a file full screen; "LIST /s" shows
// what comes on standard input (VELM pipes archive listings into it).
#include <filesystem>
#include <string>
#include <vector>

#include "dosbin/frontend.h"
#include "platform/host_exec.h"

namespace fs = std::filesystem;
using namespace velm::dosbin;

int main(int argc, char** argv) {
    set_program_name("LIST");
    std::vector<std::string> files;
    bool from_stdin = false;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        std::error_code ec;
        // "/S" and the like; a host path handed over for a DOS one is longer.
        if (w.size() == 2 && (w[0] == '/' || w[0] == '-') && !fs::exists(w, ec)) {
            if ((w[1] | 0x20) == 's') from_stdin = true;
            continue;
        }
        std::string p = host_path(w);
        if (!fs::is_regular_file(p, ec)) {
            say(w + " not found");
            return 2;
        }
        files.push_back(p);
    }
    if (files.empty() && !from_stdin) {
        say("usage: LIST file, or LIST /S to show standard input");
        return 1;
    }
    std::string less = host_tool("less", "less");
    if (less.empty()) return 1;
    // -f: DOS text files may hold any byte; -R keeps colour codes of listings.
    std::vector<std::string> args{less, "-f", "-R", "--"};
    args.insert(args.end(), files.begin(), files.end());
    // The viewer takes the terminal as it is: no process of ours stays between.
    // An input preprocessor of the user's (LESSOPEN) would hand the file's
    // name, which may come from an archive, to a shell; and the viewer runs
    // no commands of its own.
    velm::host_exec_replace(args, {"LESSOPEN", "LESSCLOSE", "LESSSECURE=1"});
    say("cannot start " + less);
    return 1;
}
