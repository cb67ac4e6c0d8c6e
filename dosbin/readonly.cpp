// ZOO.EXE, SQZ.EXE, HAP.EXE, PAH.EXE, RAR.EXE and UC.EXE: the formats the host
// can read but not write. Extraction, testing and listing go through unar and
// lsar (which read ZOO and RAR, and whatever else their parsers know), members
// chosen here DOS-style and extracted by listing index. Creating or changing
// such an archive, and reading one no host tool understands, end with one line
// naming the format, the operation and what it would take.
#include <filesystem>
#include <string>
#include <vector>

#include "dosbin/frontend.h"

namespace fs = std::filesystem;
using namespace velm::dosbin;

namespace {

#ifndef VELM_RO_PROGRAM
#define VELM_RO_PROGRAM 0
#endif
enum program_kind { prog_zoo = 0, prog_sqz = 1, prog_hap = 2, prog_pah = 3, prog_rar = 4, prog_uc = 5 };
constexpr int program = VELM_RO_PROGRAM;

struct format_desc {
    const char* program;  // for messages
    const char* format;
    const char* writer;   // what creating or changing would take
    int warning, fatal, bad_data, refused;
};

// The exit codes follow each archiver's own where it documented them (RAR:
// 1 warning, 2 fatal, 3 CRC or password, 7 command line; ZOO: 1 for any error).
constexpr format_desc formats[] = {
    {"ZOO", "ZOO", "zoo for DOS (the host has no ZOO writer)", 1, 1, 1, 1},
    {"SQZ", "SQZ", "SQZ for DOS (the host has no SQZ writer)", 1, 2, 2, 2},
    {"HAP", "HAP", "HAP for DOS (the host has no HAP writer)", 1, 2, 2, 2},
    {"PAH", "HAP", "HAP for DOS (the host has no HAP writer)", 1, 2, 2, 2},
    {"RAR", "RAR", "RAR for DOS (the host has no RAR writer)", 1, 2, 3, 7},
    {"UC", "UC2", "UC2 for DOS (the host has no UC2 writer)", 1, 2, 2, 2},
};
constexpr const format_desc& fmt = formats[program];

enum class op { none, extract, test, list, change, print, sfx };

struct request {
    op what = op::none;
    std::string command;
    bool dirs = false;
    overwrite_mode overwrite = overwrite_mode::ask;
    std::string password;
    std::string home;
    std::string archive_word;
    std::vector<std::string> names;
};

char low(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The operation of a command word, with the modifiers some formats put in it.
op command_op(const std::string& w, request* r) {
    std::string c;
    for (char ch : w) c += low(ch);
    if (program == prog_zoo) {
        // Novice commands ("-extract", "-d") and expert ones with modifiers ("xOS", "xNd").
        if (c[0] == '-') {
            char k = c.size() > 1 ? c[1] : 0;
            if (k == 'x' || k == 'e') return op::extract;
            if (k == 't') return op::test;
            if (k == 'l' || k == 'v') return op::list;
            if (k == 'p') return op::print;
            return op::change;
        }
        if (c[0] == 'x' || c[0] == 'e') {
            bool o = w.find('O') != std::string::npos, s = w.find('S') != std::string::npos;
            if (w.find('N') != std::string::npos) return op::test;
            r->overwrite = o && s ? overwrite_mode::always : o ? overwrite_mode::newer : overwrite_mode::ask;
            r->dirs = w.find('/') != std::string::npos;
            return op::extract;
        }
        if (c[0] == 'l' || c[0] == 'v') return op::list;
        return op::change;
    }
    if (program == prog_rar) {
        if (c == "e" || c == "x") {
            r->dirs = c == "x";
            return op::extract;
        }
        if (c == "t") return op::test;
        if (c == "l" || c == "v" || c == "vt" || c == "lt" || c == "vb" || c == "lb") return op::list;
        if (c == "p") return op::print;
        if (c == "s") return op::sfx;
        return op::change;
    }
    if (c == "e" || c == "x") {
        r->dirs = program == prog_sqz && c == "x";
        return op::extract;
    }
    if (c == "t") return op::test;
    // HAP's record tests with "l": a listing that reads every header.
    if (c == "l" || c == "v") return op::list;
    if (c == "s" && program == prog_sqz) return op::sfx;
    if (c == "p") return op::print;
    return op::change;
}

// A switch before the archive; false when the word is no switch.
bool take_switch(const std::string& w, request* r) {
    std::string c;
    for (char ch : w) c += low(ch);
    if (program == prog_uc && c == "!newer") {
        r->overwrite = overwrite_mode::newer;
        return true;
    }
    if (program == prog_uc && w[0] == '#') {
        // UC2's destination: "#DIR\SUB" (folders come from the member names).
        std::string dest = w.substr(1);
        if (!dest.empty()) r->home = host_path(dest);
        return true;
    }
    if (w.size() < 2 || (w[0] != '-' && w[0] != '/')) return false;
    // A host path handed over for a DOS path has further separators.
    if (w[0] == '/' && w.find('/', 1) != std::string::npos) return false;
    if (program == prog_rar) {
        if (c[1] == 'p' && c != "-p-") r->password = w.substr(2);
        else if (c == "-o+" || c == "-y") r->overwrite = overwrite_mode::always;
        else if (c == "-u") r->overwrite = overwrite_mode::newer;
        else if (c == "-ep") r->dirs = false;
        return true;  // -std, -m<n>, -w<dir>, -r, -s: nothing to do when reading
    }
    if (program == prog_sqz) {
        if (c == "/o1") r->overwrite = overwrite_mode::always;
        else if (c == "/o0" || c == "/o2") r->overwrite = overwrite_mode::ask;
        return true;
    }
    if (program == prog_uc && c == "-f") r->overwrite = overwrite_mode::always;
    return true;
}

int parse(int argc, char** argv, request* r) {
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        if (r->what == op::none) {
            r->command = w;
            r->what = command_op(w, r);
            continue;
        }
        if (r->archive_word.empty() && take_switch(w, r)) continue;
        if (r->archive_word.empty()) r->archive_word = w;
        else if (w.back() == '\\' || w.back() == '/') r->home = host_path(w);
        else r->names.push_back(w);
    }
    if (r->what == op::none || r->archive_word.empty()) {
        say(std::string("usage: ") + fmt.program + " command [switches] archive [names]");
        return fmt.refused;
    }
    return -1;
}

struct fill_ctx {
    std::string archive, password;
    std::vector<member> members;
    bool every = false;
};

int fill(const std::string& stage, void* p) {
    auto* c = static_cast<fill_ctx*>(p);
    int rc = unar_extract(c->archive, c->members, c->password, stage, c->every);
    return rc == 0 ? 0 : fmt.bad_data;
}

}  // namespace

int main(int argc, char** argv) {
    set_program_name(fmt.program);
    request r;
    if (int rc = parse(argc, argv, &r); rc >= 0) return rc;
    switch (r.what) {
        case op::change:
            return refuse(fmt.format, "creating or changing archives (command " + r.command + ")", fmt.writer,
                          fmt.refused);
        case op::sfx:
            return refuse(fmt.format, "self-extracting archive creation", fmt.writer, fmt.refused);
        case op::print:
            return refuse(fmt.format, "printing members", "a DOS printer", fmt.refused);
        default:
            break;
    }
    std::string archive = host_path(r.archive_word);
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec)) {
        say(r.archive_word + " not found");
        return fmt.fatal;
    }
    std::vector<member> all;
    if (!list_with_lsar(archive, &all)) {
        if (program == prog_zoo || program == prog_rar) {
            say(r.archive_word + " is not a " + fmt.format + " archive the host can read");
            return fmt.fatal;
        }
        return refuse(fmt.format, "reading", std::string(fmt.format) + " for DOS: no host tool reads this format",
                      fmt.fatal);
    }
    if (r.what == op::list) {
        std::string lsar = host_tool("lsar", "unar");
        tool_options o;
        o.stdin_closed = true;
        return run_tool({lsar, "-l", "--", archive}, o) == 0 ? 0 : fmt.fatal;
    }
    if (r.what == op::test) {
        if (lsar_test(archive, r.password) != 0) {
            say(r.archive_word + ": the test failed");
            return fmt.bad_data;
        }
        return 0;
    }
    // UC2 names carry ";version": the version of a name is not chosen here.
    std::vector<std::string> specs;
    if (!expand_specs(r.names, false, &specs)) return fmt.refused;
    for (auto& s : specs) {
        auto semi = s.find(';');
        if (program == prog_uc && semi != std::string::npos) s.erase(semi);
    }
    int refused = 0;
    fill_ctx ctx{archive, r.password, {}};
    ctx.members = select_members(all, specs, program == prog_zoo, &refused, &ctx.every);
    if (ctx.members.empty()) {
        say("no matching members found");
        return fmt.warning;
    }
    extract_request req;
    req.target = r.home;
    req.keep_dirs = r.dirs;
    req.overwrite = r.overwrite;
    int rc = extract_via_stage(req, fill, &ctx, fmt.fatal);
    if (rc == 0 && refused) rc = fmt.warning;
    return rc;
}
