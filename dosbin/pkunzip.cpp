// PKUNZIP.EXE over Info-ZIP unzip: extract (plain, overwriting, newer only,
// with or without the stored folders), test, view and extract to the screen,
// with the PKUNZIP 1.10 and 2.04 switches that VELM builds.
//
// unzip reads options anywhere on its line and patterns in every name, the
// archive's own path included: the target folder comes before the archive,
// every name and the archive path are escaped in unzip's pattern syntax (a
// leading "-" in brackets), and when every member is chosen no names are
// handed over at all.
#include <filesystem>
#include <string>
#include <vector>

#include "dosbin/frontend.h"

namespace fs = std::filesystem;
using namespace velm::dosbin;

namespace {

// PKUNZIP's exit codes (Info-ZIP unzip kept them).
enum : int { pu_ok = 0, pu_warning = 1, pu_no_zip = 9, pu_bad_params = 10, pu_no_files = 11, pu_disk_full = 50 };

enum : int {
    act_extract = 1, act_test, act_view, act_screen, act_print,
    sw_overwrite, sw_newer, sw_dirs, sw_quiet, sw_memory,
    sw_password, sw_exclude, sw_label,
};

// PKUNZIP's switches. "-e" and "-v" take their sort letters, "-c" its "m"
// (page by page); such letters never start a second action: "-ve" is a view
// sorted by extension. "-x" alone extracts (PKUNZIP 1.0), "-x<spec>"
// excludes, so it is read before the table.
const switch_def pkunzip_switches[] = {
    {'e', switch_role::action, act_extract, "cdenprs"},
    {'t', switch_role::action, act_test, ""},
    {'v', switch_role::action, act_view, "bcdemnoprst"},
    {'c', switch_role::action, act_screen, "m"},
    {'p', switch_role::action, act_print, "abc123#"},
    {'o', switch_role::flag, sw_overwrite, "d"},
    {'n', switch_role::flag, sw_newer, "d"},
    {'d', switch_role::flag, sw_dirs, "on"},
    {'q', switch_role::flag, sw_quiet, ""},
    {')', switch_role::flag, sw_memory, ""},
    {'+', switch_role::flag, sw_memory, ""},
    {'-', switch_role::flag, sw_memory, ""},
    {'s', switch_role::value, sw_password, nullptr},
    {'$', switch_role::value, sw_label, nullptr},
};

int usage(const std::string& why) {
    say(why);
    return pu_bad_params;
}

struct fill_ctx {
    std::string unzip, archive, password;
    std::vector<member> members;
    bool every = false;
};

void add_password(std::vector<std::string>* args, const std::string& password) {
    if (password.empty()) return;
    args->push_back("-P");
    args->push_back(password);
}

int fill(const std::string& stage, void* p) {
    auto* c = static_cast<fill_ctx*>(p);
    std::vector<std::string> args{c->unzip, "-qq", "-o", "-d", stage};
    add_password(&args, c->password);
    args.push_back(unzip_literal(c->archive));
    if (!c->every)
        for (const auto& m : c->members) args.push_back(unzip_literal(m.name));
    return run_tool(args);
}

}  // namespace

int main(int argc, char** argv) {
    set_program_name("PKUNZIP");
    parsed_switches sw;
    std::vector<std::string> excludes, words;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        if (w.size() < 2 || w[0] != '-' || !words.empty()) {
            words.push_back(w);
            continue;
        }
        std::string_view o = std::string_view(w).substr(1);
        if ((o[0] == 'x' || o[0] == 'X') && o.size() > 1) {  // 2.04: -x<spec> excludes
            excludes.emplace_back(o.substr(1));
            continue;
        }
        if (o == "x" || o == "X") o = "e";  // PKUNZIP 1.0 extracts with -x
        std::string why = parse_switch_word(o, pkunzip_switches, &sw);
        if (!why.empty()) return usage(why);
    }
    if (sw.value(sw_label)) return refuse("ZIP", "volume label restoring", "PKUNZIP for DOS on a diskette", pu_bad_params);
    if (sw.action == act_print) return refuse("ZIP", "printing members", "a DOS printer", pu_bad_params);
    if (sw.has_flag(sw_overwrite) && sw.has_flag(sw_newer))
        return usage("options -o and -n contradict each other: nothing was done");
    int action = sw.action ? sw.action : act_extract;
    if (action != act_extract && action != act_screen &&
        (sw.has_flag(sw_overwrite) || sw.has_flag(sw_newer) || sw.has_flag(sw_dirs)))
        return usage("an extraction option goes with no view or test: nothing was done");
    std::string password = sw.value(sw_password) ? *sw.value(sw_password) : std::string();
    overwrite_mode mode = sw.has_flag(sw_overwrite) ? overwrite_mode::always
                          : sw.has_flag(sw_newer)   ? overwrite_mode::newer
                                                    : overwrite_mode::ask;
    if (words.empty()) return usage("no ZIP file named");
    std::string archive = archive_path(words[0], ".ZIP");
    std::vector<std::string> rest(words.begin() + 1, words.end());
    std::string outdir;
    // PKUNZIP's output folder: a word ending in a separator after the archive.
    if (!rest.empty() && (rest[0].back() == '/' || rest[0].back() == '\\')) {
        outdir = host_path(rest[0]);
        rest.erase(rest.begin());
    }
    std::vector<std::string> specs;
    if (!expand_specs(rest, false, &specs)) return pu_bad_params;
    std::string unzip = host_tool("unzip", "unzip");
    if (unzip.empty()) return pu_no_zip;
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec)) {
        say(words[0] + " not found");
        return pu_no_zip;
    }
    if (action == act_test || action == act_view) {
        std::vector<std::string> args{unzip, action == act_test ? "-tq" : "-v"};
        add_password(&args, password);
        args.push_back(unzip_literal(archive));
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
    for (auto& m : select_members(all, specs, false, &refused, &ctx.every)) {
        bool skip = false;
        for (const auto& x : excludes) skip = skip || member_match(x, m.name);
        if (skip) ctx.every = false;
        else ctx.members.push_back(m);
    }
    if (ctx.members.empty()) {
        say("no matching members found");
        return refused ? pu_warning : pu_no_files;
    }
    if (action == act_screen) {
        std::vector<std::string> args{unzip, "-p"};
        add_password(&args, password);
        args.push_back(unzip_literal(archive));
        for (const auto& m : ctx.members) args.push_back(unzip_literal(m.name));
        return run_tool(args);
    }
    extract_request req;
    req.target = outdir;
    req.keep_dirs = sw.has_flag(sw_dirs);
    req.overwrite = mode;
    int rc = extract_via_stage(req, fill, &ctx, pu_disk_full);
    if (rc == 0 && refused) rc = pu_warning;
    return rc;
}
