// SCAN.EXE over ClamAV's clamscan: "SCAN path [options]", as VELM runs its
// virus scanner (the path to scan, then the options of the configuration).
// The options are clamscan's own; a word that names a file or folder by a
// DOS name arrives as a host path. The exit code is the scanner's: 0 nothing
// found, 1 something found, 2 the scan could not be done.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dosbin/frontend.h"

namespace fs = std::filesystem;
using namespace velm::dosbin;

int main(int argc, char** argv) {
    set_program_name("SCAN");
    std::vector<std::string> targets, options, shown;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        if (w.size() > 1 && w[0] == '-') {
            options.push_back(w);
            // The database after -d is a file name like any other.
            if ((w == "-d" || w == "--database") && i + 1 < argc) options.push_back(host_path(argv[++i]));
            continue;
        }
        std::string p = host_path(w);
        std::error_code ec;
        if (!fs::exists(p, ec)) {
            say(w + " not found");
            return 2;
        }
        targets.push_back(p);
        shown.push_back(w);
    }
    if (targets.empty()) {
        say("usage: SCAN path [clamscan options]");
        return 2;
    }
    std::string clamscan = host_tool("clamscan", "clamav");
    if (clamscan.empty()) return 2;
    std::vector<std::string> args{clamscan};
    args.insert(args.end(), options.begin(), options.end());
    // What follows "--" is a path, whatever it starts with.
    args.push_back("--");
    args.insert(args.end(), targets.begin(), targets.end());
    tool_options o;
    o.stdin_closed = true;
    int rc = run_tool(args, o);
    // A folder scanned without opening archives: the count says nothing of
    // what they hold, so that is said.
    bool no_archives = false;
    for (const auto& opt : options) no_archives = no_archives || opt == "--scan-archive=no";
    for (std::size_t k = 0; k < targets.size(); ++k) {
        std::error_code ec;
        if (no_archives && fs::is_directory(targets[k], ec))
            std::printf("SCAN: archives in %s were not looked into (--scan-archive=no); "
                        "check them one by one with VELM's virus check\n",
                        shown[k].c_str());
    }
    std::fflush(stdout);
    return rc == 0 || rc == 1 ? rc : 2;
}
