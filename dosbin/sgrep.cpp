// SGREP.COM over grep, with the options VELM passes for its text search:
// "-flox" (file names, line numbers, output appended to sgrep.out, case
// ignored), "-@ox" (only the names of files that match), "r" added for a
// regular expression, then the pattern in double quotes and the file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dosbin/frontend.h"

namespace fs = std::filesystem;
using namespace velm::dosbin;

namespace {
enum : int { sg_ok = 0, sg_error = 2 };
}

int main(int argc, char** argv) {
    set_program_name("SGREP");
    bool names = false, numbers = false, only_names = false, to_file = false, ignore_case = false, regex = false;
    std::string pattern;
    bool have_pattern = false, in_quotes = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        // The pattern came split at its blanks: its words are joined again.
        if (in_quotes) {
            pattern += " " + w;
            if (!w.empty() && w.back() == '"') {
                pattern.pop_back();
                in_quotes = false;
            }
            continue;
        }
        if (!have_pattern && w.size() > 1 && w[0] == '-') {
            for (std::size_t k = 1; k < w.size(); ++k) {
                switch (w[k] | 0x20) {
                    case 'f': names = true; break;
                    case 'l': numbers = true; break;
                    case 'o': to_file = true; break;
                    case 'x': ignore_case = true; break;
                    case 'r': regex = true; break;
                    default:
                        if (w[k] == '@') {
                            only_names = true;
                            break;
                        }
                        say(std::string("unknown option ") + w[k]);
                        return sg_error;
                }
            }
            continue;
        }
        if (!have_pattern) {
            have_pattern = true;
            if (!w.empty() && w[0] == '"') {
                pattern = w.substr(1);
                if (w.size() > 1 && w.back() == '"') pattern.pop_back();
                else in_quotes = true;
            } else {
                pattern = w;
            }
            continue;
        }
        files.push_back(w);
    }
    if (!have_pattern || files.empty()) {
        say("usage: SGREP -options \"pattern\" files");
        return sg_error;
    }
    std::string grep = host_tool("grep", "grep");
    if (grep.empty()) return sg_error;
    std::vector<std::string> args{grep, regex ? "-E" : "-F", "-a"};
    if (ignore_case) args.push_back("-i");
    if (numbers) args.push_back("-n");
    if (only_names) args.push_back("-l");
    else args.push_back(names ? "-H" : "-h");
    // The pattern is an argument of -e, never an option, whatever it starts with.
    args.push_back("-e");
    args.push_back(pattern);
    args.push_back("--");
    std::vector<std::string> shown;
    for (const auto& f : files) {
        std::string p = host_path(f);
        std::error_code ec;
        if (!fs::is_regular_file(p, ec)) {
            say(f + " not found");
            return sg_error;
        }
        args.push_back(p);
    }
    std::string out;
    tool_options o;
    o.stdin_closed = true;
    o.capture = &out;
    int rc = run_tool(args, o);
    if (rc > 1 || rc < 0) return sg_error;
    // grep names the host file; the search shows the name it was given.
    if (names || only_names) {
        std::string fixed;
        std::size_t i = 0;
        while (i < out.size()) {
            std::size_t j = out.find('\n', i);
            if (j == std::string::npos) j = out.size();
            std::string line = out.substr(i, j - i);
            for (std::size_t k = 0; k < files.size(); ++k) {
                std::string host = args[args.size() - files.size() + k];
                if (line.compare(0, host.size(), host) == 0 &&
                    (line.size() == host.size() || line[host.size()] == ':')) {
                    line = files[k] + line.substr(host.size());
                    break;
                }
            }
            fixed += line + (!line.empty() && line.back() == '\r' ? "\n" : "\r\n");
            i = j + 1;
        }
        out = fixed;
    } else {
        std::string fixed;
        // DOS line ends, where the file had none of its own.
        for (std::size_t k = 0; k < out.size(); ++k) {
            if (out[k] == '\n' && (k == 0 || out[k - 1] != '\r')) fixed += '\r';
            fixed += out[k];
        }
        out = fixed;
    }
    if (!to_file) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        return sg_ok;
    }
    // One run per member: the results gather in sgrep.out.
    std::ofstream f("sgrep.out", std::ios::binary | std::ios::app);
    f << out;
    f.close();
    if (!f) {
        say("cannot write sgrep.out");
        return sg_error;
    }
    // No match is a result too: the search shows an empty list.
    return sg_ok;
}
