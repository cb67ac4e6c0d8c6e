// ARJ.EXE over the host's arj: the ARJ 2.x command lines VELM builds
// (extract with and without paths, overwrite, newer only, test, list, add,
// move, freshen, update, delete, comments, password, methods, self-extractor).
// arj reads the DOS syntax itself but matches names case-sensitively and only
// with "/", so members are chosen here, DOS-style, and handed over by their
// exact stored names in a list file; new archives get DOS time stamps (-2d).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "dosbin/frontend.h"

namespace fs = std::filesystem;
using namespace velm::dosbin;

namespace {

// ARJ's documented exit codes.
enum : int {
    arj_ok = 0,
    arj_warning = 1,  // a named file or member was not found
    arj_fatal = 2,
    arj_crc = 3,
    arj_disk_full = 5,
    arj_cannot_open = 6,
    arj_user_error = 7,
    arj_not_arj = 9,
};

struct request {
    char command = 0;
    bool no_paths = false;  // -e
    bool recurse = false;   // -r
    bool yes = false;       // -y, -jyo: overwrite without asking
    bool newer = false;     // -u
    bool sfx = false;       // -je
    std::string password;
    std::vector<std::string> method;    // -m<n>, -jm, -jm1
    std::vector<std::string> comment;   // -z<file>, -jz<file> as arj takes them
    std::vector<std::string> words;     // archive, then names
};

// A comment file named in a switch: NUL (DOS's empty device) and drive paths.
std::string comment_switch(const std::string& sw, std::size_t cut) {
    std::string file = sw.substr(cut);
    if (velm::text_iequal(file, "NUL")) file = "/dev/null";
    else if (!file.empty()) file = host_path(file);
    return sw.substr(0, cut) + file;
}

int parse(int argc, char** argv, request* r) {
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        if (w.size() >= 2 && w[0] == '-') {
            std::string o = w.substr(1);
            std::string lo = velm::text_upper(o);
            if (lo == "E") r->no_paths = true;
            else if (lo == "E-") r->no_paths = false;
            else if (lo == "R") r->recurse = true;
            else if (lo == "Y" || lo.rfind("JY", 0) == 0) r->yes = r->yes || lo == "Y" || lo.find('O') != std::string::npos;
            else if (lo == "U") r->newer = true;
            else if (lo.rfind("JE", 0) == 0) r->sfx = true;
            else if (lo[0] == 'G') r->password = o.substr(1);
            else if (lo[0] == 'M' || lo.rfind("JM", 0) == 0) r->method.push_back("-" + o);
            else if (lo[0] == 'W') continue;  // work folder: the copy is made beside the archive
            else if (lo.rfind("JZ", 0) == 0) r->comment.push_back(comment_switch(w, 3));
            else if (lo[0] == 'Z') r->comment.push_back(comment_switch(w, 2));
            else if (lo[0] == '$')
                return refuse("ARJ", "volume label storing", "ARJ for DOS and a labelled DOS drive", arj_user_error);
            else if (lo[0] == 'V')
                return refuse("ARJ", "multi-volume archiving", "ARJ for DOS with a diskette drive", arj_user_error);
            else if (lo == "2D") continue;
            else {
                say("unknown switch " + w);
                return arj_user_error;
            }
            continue;
        }
        if (!r->command) {
            if (w.size() != 1) {
                say("unknown command " + w);
                return arj_user_error;
            }
            r->command = static_cast<char>(w[0] | 0x20);
            continue;
        }
        r->words.push_back(w);
    }
    if (!r->command || r->words.empty()) {
        say("usage: ARJ command [-switches] archive [names]");
        return arj_user_error;
    }
    return -1;
}

std::string names_list(const std::string& dir) { return (fs::path(dir) / ".names").string(); }

struct fill_ctx {
    std::string arj, archive, password;
    std::vector<member> members;
};

int fill(const std::string& stage, void* p) {
    auto* c = static_cast<fill_ctx*>(p);
    std::vector<std::string> names;
    for (const auto& m : c->members) names.push_back(m.name);
    std::string list = names_list(stage);
    if (!write_names(list, names)) return arj_disk_full;
    std::vector<std::string> args{c->arj, "x", "-y"};
    if (!c->password.empty()) args.push_back("-g" + c->password);
    args.push_back(c->archive);
    args.push_back("!" + list);
    tool_options o;
    o.cwd = stage;
    o.stdin_closed = true;
    o.quiet = true;
    int rc = run_tool(args, o);
    std::error_code ec;
    fs::remove(list, ec);
    return rc;
}

int extract(const request& r, const std::string& arj, const std::string& archive,
            const std::vector<std::string>& specs) {
    std::vector<member> all;
    if (!list_with_lsar(archive, &all)) {
        say(r.words[0] + " is not an ARJ archive");
        return arj_not_arj;
    }
    int refused = 0;
    fill_ctx ctx{arj, archive, r.password, select_members(all, specs, false, &refused)};
    if (ctx.members.empty()) {
        say("no matching members found");
        return arj_warning;
    }
    extract_request req;
    req.keep_dirs = r.command == 'x' && !r.no_paths;
    req.overwrite = r.yes ? overwrite_mode::always : r.newer ? overwrite_mode::newer : overwrite_mode::ask;
    int rc = extract_via_stage(req, fill, &ctx, arj_disk_full);
    if (rc == 0 && refused) rc = arj_warning;
    return rc;
}

// Self-extractor beside the archive: NAME.EXE, made from a copy with arj's
// small module, which keeps the archive near the front of the file.
int make_sfx(const std::string& arj, const std::string& archive) {
    std::string exe = with_extension(archive, ".exe");
    archive_change change(exe);
    std::string work = change.begin();
    if (work.empty()) return arj_cannot_open;
    std::error_code ec;
    fs::copy_file(archive, work, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        say("cannot copy " + archive + ": " + ec.message());
        return arj_cannot_open;
    }
    tool_options o;
    o.stdin_closed = true;
    o.quiet = true;
    int rc = run_tool({arj, "y", "-je1", "-y", work}, o);
    if (rc != 0) return rc;
    return change.commit() ? arj_ok : arj_disk_full;
}

}  // namespace

int main(int argc, char** argv) {
    set_program_name("ARJ");
    request r;
    if (int rc = parse(argc, argv, &r); rc >= 0) return rc;
    std::string arj = host_tool("arj", "arj");
    if (arj.empty()) return arj_fatal;
    std::string archive = host_path(r.words[0]);
    std::vector<std::string> specs = expand_specs({r.words.begin() + 1, r.words.end()}, true);
    std::error_code ec;
    bool exists = fs::is_regular_file(archive, ec);
    bool adding = r.command == 'a' || r.command == 'm' || r.command == 'f' || r.command == 'u';
    if (!exists && !(adding && r.command != 'f')) {
        say(r.words[0] + " not found");
        return arj_cannot_open;
    }

    switch (r.command) {
        case 'e':
        case 'x':
            return extract(r, arj, archive, specs);
        case 't': {
            std::vector<std::string> args{arj, "t", "-y"};
            if (!r.password.empty()) args.push_back("-g" + r.password);
            args.push_back(archive);
            tool_options o;
            o.stdin_closed = true;
            return run_tool(args, o);
        }
        case 'l':
        case 'v': {
            tool_options o;
            o.stdin_closed = true;
            return run_tool({arj, std::string(1, r.command), archive}, o);
        }
        default:
            break;
    }
    if (r.sfx) return make_sfx(arj, archive);

    archive_change change(archive);
    std::string work = change.begin();
    if (work.empty()) return arj_cannot_open;
    std::string list = names_list(fs::path(work).parent_path().string());
    int rc = 0;
    if (adding) {
        if (specs.empty()) specs.push_back("*.*");
        auto groups = group_add_files(specs, r.recurse, !r.no_paths, archive);
        if (groups.empty()) {
            say("no files found: nothing to do");
            return arj_warning;
        }
        for (const auto& g : groups) {
            if (!write_names(list, g.rel)) return arj_disk_full;
            std::vector<std::string> args{arj, std::string(1, r.command), "-2d", "-y"};
            args.insert(args.end(), r.method.begin(), r.method.end());
            if (!r.password.empty()) args.push_back("-g" + r.password);
            args.push_back(work);
            args.push_back("!" + list);
            tool_options o;
            o.cwd = g.base;
            o.stdin_closed = true;
            o.quiet = true;
            rc = run_tool(args, o);
            if (rc != 0) break;
        }
    } else if (r.command == 'd' || r.command == 'c') {
        std::vector<member> all;
        if (!list_with_lsar(archive, &all)) {
            say(r.words[0] + " is not an ARJ archive");
            return arj_not_arj;
        }
        std::vector<std::string> names;
        for (const auto& m : all) {
            bool want = false;
            for (const auto& s : specs) want = want || member_match(s, m.name);
            if (want) names.push_back(m.name);
        }
        if (r.command == 'd' && names.empty()) {
            say("no matching members: nothing to do");
            return arj_warning;
        }
        std::vector<std::string> args{arj, "c", "-2d"};
        if (r.command == 'd') {
            args = {arj, "d", "-y"};
        } else {
            // The comment files say what to set; without them arj asks on
            // the terminal, member by member for the names given.
            args.insert(args.end(), r.comment.begin(), r.comment.end());
        }
        args.push_back(work);
        if (!names.empty()) {
            if (!write_names(list, names)) return arj_disk_full;
            args.push_back("!" + list);
        } else if (!specs.empty()) {
            // "...": a name no member has, so only the archive comment is asked for.
            args.push_back("...");
        }
        tool_options o;
        o.stdin_closed = r.command == 'd' || !r.comment.empty();
        rc = run_tool(args, o);
    } else {
        say(std::string("command ") + r.command + " is not one this front end knows");
        return arj_user_error;
    }
    if (rc != 0) {
        if (rc < 0) rc = arj_fatal;
        say("the archive was left as it was (arj ended with code " + std::to_string(rc) + ")");
        return rc;
    }
    return change.commit() ? arj_ok : arj_disk_full;
}
