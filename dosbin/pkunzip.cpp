// PKUNZIP.EXE over Info-ZIP unzip: extract (plain, overwriting, newer only,
// with or without the stored folders), test, view and extract to the screen,
// with the PKUNZIP 1.10 and 2.04 switches that VELM builds.
#include <filesystem>
#include <string>
#include <vector>

#include "dosbin/frontend.h"

namespace fs = std::filesystem;
using namespace velm::dosbin;

namespace {

// PKUNZIP's exit codes (Info-ZIP unzip kept them).
enum : int { pu_ok = 0, pu_warning = 1, pu_no_zip = 9, pu_bad_params = 10, pu_no_files = 11, pu_disk_full = 50 };

std::string zip_escape(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

struct fill_ctx {
    std::string unzip, archive, password;
    std::vector<member> members;
};

int fill(const std::string& stage, void* p) {
    auto* c = static_cast<fill_ctx*>(p);
    std::vector<std::string> args{c->unzip, "-qq", "-o"};
    if (!c->password.empty()) {
        args.push_back("-P");
        args.push_back(c->password);
    }
    args.push_back(c->archive);
    for (const auto& m : c->members) args.push_back(zip_escape(m.name));
    args.push_back("-d");
    args.push_back(stage);
    tool_options o;
    // A password question must not wait for ever when no one can answer.
    if (c->password.empty()) o.stdin_closed = false;
    return run_tool(args, o);
}

}  // namespace

int main(int argc, char** argv) {
    set_program_name("PKUNZIP");
    char action = 'e';
    bool dirs = false;
    overwrite_mode mode = overwrite_mode::ask;
    std::string password, outdir;
    std::vector<std::string> excludes, words;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        if (w.size() < 2 || w[0] != '-' || !words.empty()) {
            words.push_back(w);
            continue;
        }
        std::string o = w.substr(1);
        if (o[0] == 's') {
            password = o.substr(1);
            continue;
        }
        if (o[0] == 'x' && o.size() > 1) {  // 2.04: -x<spec> excludes
            excludes.push_back(o.substr(1));
            continue;
        }
        if (o[0] == '$') return refuse("ZIP", "volume label restoring", "PKUNZIP for DOS on a diskette", pu_bad_params);
        for (char c : o) {
            switch (c) {
                case 'e': case 'x': action = 'e'; break;  // -x extracts with PKUNZIP 1.0
                case 't': case 'v': case 'c': action = c; break;
                case 'o': mode = overwrite_mode::always; break;
                case 'n': mode = overwrite_mode::newer; break;
                case 'd': dirs = true; break;
                case ')': case '+': case '-': case 'q': break;  // DOS memory switches
                case 'p': return refuse("ZIP", "printing members", "a DOS printer", pu_bad_params);
                default: say("unknown option " + w); return pu_bad_params;
            }
        }
    }
    if (words.empty()) {
        say("no ZIP file named");
        return pu_bad_params;
    }
    std::string archive = host_path(words[0]);
    std::vector<std::string> rest(words.begin() + 1, words.end());
    // PKUNZIP's output folder: a word ending in a separator after the archive.
    if (!rest.empty() && (rest[0].back() == '/' || rest[0].back() == '\\')) {
        outdir = host_path(rest[0]);
        rest.erase(rest.begin());
    }
    std::vector<std::string> specs = expand_specs(rest, false);
    std::string unzip = host_tool("unzip", "unzip");
    if (unzip.empty()) return pu_no_zip;
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec)) {
        say(words[0] + " not found");
        return pu_no_zip;
    }
    if (action == 't' || action == 'v') {
        std::vector<std::string> args{unzip, action == 't' ? "-t" : "-v"};
        if (action == 't') args.push_back("-q");
        if (!password.empty()) {
            args.push_back("-P");
            args.push_back(password);
        }
        args.push_back(archive);
        return run_tool(args);
    }
    fill_ctx ctx;
    ctx.unzip = unzip;
    ctx.archive = archive;
    ctx.password = password;
    std::vector<member> all;
    if (!list_zip(archive, &all)) {
        say(words[0] + " is not a ZIP file");
        return 3;
    }
    int refused = 0;
    for (auto& m : select_members(all, specs, false, &refused)) {
        bool skip = false;
        for (const auto& x : excludes) skip = skip || member_match(x, m.name);
        if (!skip) ctx.members.push_back(m);
    }
    if (ctx.members.empty()) {
        say("no matching members found");
        return refused ? pu_warning : pu_no_files;
    }
    if (action == 'c') {
        std::vector<std::string> args{unzip, "-p"};
        if (!password.empty()) {
            args.push_back("-P");
            args.push_back(password);
        }
        args.push_back(archive);
        for (const auto& m : ctx.members) args.push_back(zip_escape(m.name));
        return run_tool(args);
    }
    extract_request req;
    req.target = outdir;
    req.keep_dirs = dirs;
    req.overwrite = mode;
    int rc = extract_via_stage(req, fill, &ctx, pu_disk_full);
    if (rc == 0 && refused) rc = pu_warning;
    return rc;
}
