// PKZIP.EXE over Info-ZIP zip: the PKZIP 1.10 and 2.04 switches that VELM
// builds (add, move, freshen, update, delete, view, comments, paths,
// recursion, methods, password, work folder).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dosbin/frontend.h"

namespace fs = std::filesystem;
using namespace velm::dosbin;

namespace {

// PKZIP's documented exit codes.
enum : int {
    pk_ok = 0,
    pk_bad_zip = 3,
    pk_nothing = 12,
    pk_no_zip = 13,
    pk_disk_full = 14,
    pk_read_only = 15,
    pk_bad_params = 16,
    pk_cannot_open = 18,
};

std::string zip_escape(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

int usage(const std::string& word) {
    say("unknown option " + word);
    return pk_bad_params;
}

}  // namespace

int main(int argc, char** argv) {
    set_program_name("PKZIP");
    char action = 'a';
    bool move = false, paths = false, recurse = false;
    std::string method, password;
    std::vector<std::string> excludes, words;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        if (w.size() < 2 || w[0] != '-' || !words.empty()) {
            words.push_back(w);
            continue;
        }
        std::string o = w.substr(1);
        switch (o[0]) {
            case 'e': {
                static const std::map<std::string, std::string> levels{
                    {"ex", "-9"}, {"en", "-6"}, {"ef", "-3"}, {"es", "-1"}, {"e0", "-0"}, {"ei", "-9"}};
                auto it = levels.find(o);
                if (it == levels.end()) return usage(w);
                method = it->second;
                continue;
            }
            case 's': password = o.substr(1); continue;
            case 'x': excludes.push_back(o.substr(1)); continue;
            case 'b': continue;  // zip writes its temporary file beside the archive
            case '&': return refuse("ZIP", "spanning onto diskettes", "PKZIP 2.04 with a diskette drive", pk_bad_params);
            case '$': return refuse("ZIP", "volume label storing", "PKZIP for DOS (the host's zip stores no labels)", pk_bad_params);
            case '!': return refuse("ZIP", "authenticity verification", "PKZIP with an authenticity key", pk_bad_params);
            case ')': case '+': case '-': continue;  // DOS memory switches
            default: break;
        }
        for (std::size_t k = 0; k < o.size(); ++k) {
            char c = o[k];
            switch (c) {
                case 'a': case 'f': case 'u': case 'd': case 'v': case 'c': case 'z': action = c; break;
                case 'm': move = true; break;
                case '-': break;  // "-m-": move, as PKZIP 2.04 spells it
                case 'P': case 'p': paths = true; break;
                case 'r': recurse = true; break;
                case 'k': case 'o': case 'q': break;
                default: return usage(w);
            }
        }
    }
    if (words.empty()) {
        say("no ZIP file named");
        return pk_bad_params;
    }
    std::string archive = host_path(words[0]);
    std::vector<std::string> specs = expand_specs({words.begin() + 1, words.end()}, false);
    std::string zip = host_tool("zip", "zip");
    std::string unzip = host_tool("unzip", "unzip");
    if (zip.empty() || unzip.empty()) return pk_cannot_open;

    if (action == 'v') {
        if (!fs::exists(archive)) {
            say(words[0] + " not found");
            return pk_no_zip;
        }
        return run_tool({unzip, "-v", archive});
    }

    if ((action == 'd' || action == 'c' || action == 'z' || action == 'f') && !fs::exists(archive)) {
        say(words[0] + " not found");
        return pk_no_zip;
    }
    archive_change change(archive);
    std::string work = change.begin();
    if (work.empty()) return pk_cannot_open;
    std::string names_file = fs::path(work).parent_path() / ".names";
    int rc = 0;

    if (action == 'd' || action == 'c') {
        std::vector<member> all;
        if (!list_zip(archive, &all)) {
            say(words[0] + " is not a ZIP file");
            return pk_bad_zip;
        }
        std::vector<member> sel;
        for (const auto& m : all) {
            bool want = specs.empty() && action == 'c';
            for (const auto& s : specs) want = want || member_match(s, m.name);
            if (want) sel.push_back(m);
        }
        if (sel.empty()) {
            say("no matching members: nothing to do");
            return pk_nothing;
        }
        std::vector<std::string> args{zip, "-q", action == 'd' ? "-d" : "-c", work};
        for (const auto& m : sel) args.push_back(zip_escape(m.name));
        tool_options o;
        if (action == 'd') o.stdin_closed = true;
        rc = run_tool(args, o);
    } else if (action == 'z') {
        // The comment comes on standard input (VELM redirects the file).
        rc = run_tool({zip, "-q", "-z", work});
    } else {
        // Add, move, update, freshen: files grouped by the folder zip runs in.
        std::map<std::string, std::vector<std::string>> groups;
        std::vector<std::string> order;
        if (specs.empty()) specs.push_back("*.*");
        for (const auto& s : specs)
            for (const auto& f : find_add_files(s, recurse, paths)) {
                bool skip = false;
                for (const auto& x : excludes) skip = skip || dos_name_match(x, fs::path(f.rel).filename().string());
                std::error_code ec;
                if (skip || fs::equivalent(fs::path(f.base) / f.rel, archive, ec)) continue;
                if (!groups.count(f.base)) order.push_back(f.base);
                groups[f.base].push_back(f.rel);
            }
        if (order.empty()) {
            say("no files found: nothing to do");
            return pk_nothing;
        }
        for (const auto& base : order) {
            {
                std::ofstream out(names_file, std::ios::binary | std::ios::trunc);
                for (const auto& n : groups[base]) out << n << '\n';
            }
            std::vector<std::string> args{zip, "-q", "-D"};
            if (action == 'f') args.push_back("-f");
            if (action == 'u') args.push_back("-u");
            if (move) args.push_back("-m");
            if (!method.empty()) args.push_back(method);
            if (!password.empty()) {
                args.push_back("-P");
                args.push_back(password);
            }
            args.push_back(work);
            args.push_back("-@");
            tool_options o;
            o.cwd = base;
            o.stdin_file = names_file;
            rc = run_tool(args, o);
            // zip's "nothing to do" on one folder of an update is no failure.
            if (rc == 12 && (action == 'f' || action == 'u')) rc = 0;
            if (rc != 0) break;
        }
    }
    if (rc != 0) {
        if (rc < 0) rc = pk_cannot_open;
        say("the archive was left as it was (zip ended with code " + std::to_string(rc) + ")");
        return rc;
    }
    if (!change.commit()) return pk_disk_full;
    return pk_ok;
}
