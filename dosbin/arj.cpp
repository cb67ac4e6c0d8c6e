// ARJ.EXE over the host's arj: the ARJ 2.x command lines VELM builds
// (extract with and without paths, overwrite, newer only, test, list, add,
// move, freshen, update, delete, comments, password, methods, self-extractor).
//
// arj reads the DOS syntax itself but matches names case-sensitively, only
// with "/", and reads every line of a list file as a wildcard. So members are
// chosen here, DOS-style, and handed over by their exact stored names in a
// list file, matched on the full path (-p); a name arj would read as a
// wildcard is refused. Files are added by their exact names likewise, moved
// files removed here once the new archive is in place, and new archives get
// DOS time stamps (-2d).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>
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

const char* const arj_commands = "acdeflmtuvx";
const char* const adding = "amuf";

// ARJ's switches as VELM's records spell them: the name after "-" (longest
// first), whether the rest of the word is a value, and the commands it goes
// with. A switch given with another command is refused.
enum sw_code { sw_no_paths, sw_paths, sw_recurse, sw_yes, sw_yes_letters, sw_newer, sw_sfx, sw_password,
               sw_method, sw_work, sw_comment, sw_dos_stamps, sw_full_paths, sw_label, sw_volumes };
struct arj_switch {
    const char* name;
    bool value;
    sw_code code;
    const char* commands;
};
const arj_switch arj_switches[] = {
    {"jy", true, sw_yes_letters, arj_commands},  // "jyco" and the like: answers given in advance
    {"je", true, sw_sfx, "f"},
    {"jm", true, sw_method, adding},
    {"jz", true, sw_comment, "camuf"},
    {"e-", false, sw_paths, "amufex"},
    {"2d", false, sw_dos_stamps, arj_commands},
    {"e", false, sw_no_paths, "amufex"},
    {"r", false, sw_recurse, adding},
    {"y", false, sw_yes, arj_commands},
    {"u", false, sw_newer, "amufex"},
    {"p", false, sw_full_paths, arj_commands},
    {"g", true, sw_password, arj_commands},
    {"m", true, sw_method, adding},
    {"w", true, sw_work, arj_commands},
    {"z", true, sw_comment, "camuf"},
    {"$", true, sw_label, arj_commands},
    {"v", true, sw_volumes, arj_commands},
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

int usage(const std::string& why) {
    say(why);
    return arj_user_error;
}

int parse(int argc, char** argv, request* r) {
    std::vector<std::string> switches;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        // Switches stand before the archive; after it a word is a name,
        // except the comment file of "c", which VELM's record puts last.
        bool comment_file = r->command == 'c' && (velm::text_istarts_with(w, "-z") || velm::text_istarts_with(w, "-jz"));
        if (w.size() >= 2 && w[0] == '-' && (r->words.empty() || comment_file)) {
            switches.push_back(w);
            continue;
        }
        if (!r->command) {
            if (w.size() != 1 || !std::strchr(arj_commands, w[0] | 0x20)) {
                if (w.size() == 1 && (w[0] | 0x20) == 'p') return refuse("ARJ", "printing members", "a DOS printer", arj_user_error);
                return usage("unknown command " + w);
            }
            r->command = static_cast<char>(w[0] | 0x20);
            continue;
        }
        r->words.push_back(w);
    }
    if (!r->command || r->words.empty()) return usage("usage: ARJ command [-switches] archive [names]");
    for (const auto& w : switches) {
        std::string sw = w.substr(1);
        const arj_switch* hit = nullptr;
        for (const auto& s : arj_switches) {
            std::size_t n = std::strlen(s.name);
            if (velm::text_istarts_with(sw, s.name) && (s.value || sw.size() == n)) {
                hit = &s;
                break;
            }
        }
        if (!hit) return usage("unknown switch " + w);
        if (!std::strchr(hit->commands, r->command))
            return usage("switch " + w + " does not go with command " + std::string(1, r->command) + ": nothing was done");
        std::string value = w.substr(1 + std::strlen(hit->name));
        switch (hit->code) {
            case sw_no_paths: r->no_paths = true; break;
            case sw_paths: r->no_paths = false; break;
            case sw_recurse: r->recurse = true; break;
            case sw_yes: r->yes = true; break;
            case sw_yes_letters:
                for (char c : value) {
                    if (!std::strchr("acdknorsvyACDKNORSVY", c)) return usage("unknown switch " + w);
                    if ((c | 0x20) == 'o') r->yes = true;
                }
                break;
            case sw_newer: r->newer = true; break;
            case sw_sfx:
                if (!value.empty() && value != "1") return usage("unknown switch " + w);
                r->sfx = true;
                break;
            case sw_password: r->password = w.substr(2); break;
            case sw_method:
                if (!(hit->name[0] == 'j' ? (value.empty() || value == "1") : (value.size() == 1 && value[0] >= '0' && value[0] <= '4')))
                    return usage("unknown switch " + w);
                r->method.push_back(w);
                break;
            case sw_work: break;  // the copy is made beside the archive
            case sw_comment: r->comment.push_back(comment_switch(w, std::strlen(hit->name) + 1)); break;
            case sw_dos_stamps: case sw_full_paths: break;
            case sw_label: return refuse("ARJ", "volume label storing", "ARJ for DOS and a labelled DOS drive", arj_user_error);
            case sw_volumes: return refuse("ARJ", "multi-volume archiving", "ARJ for DOS with a diskette drive", arj_user_error);
        }
    }
    return -1;
}

// The list file arj reads, with the exact names; names arj would misread are
// left out with a message and counted.
bool write_arj_list(const std::string& path, const std::vector<std::string>& names, int* refused) {
    std::vector<std::string> ok;
    for (const auto& n : names) {
        std::string why = arj_list_trouble(n);
        if (why.empty()) {
            ok.push_back(n);
        } else {
            say(n + " refused: " + why);
            ++*refused;
        }
    }
    return write_names(path, ok);
}

struct fill_ctx {
    std::string arj, archive, password;
    std::vector<member> members;  // names arj takes literally (extract() sees to it)
    bool every = false;           // every member chosen: arj is given no names
};

int fill(const std::string& stage, void* p) {
    auto* c = static_cast<fill_ctx*>(p);
    std::vector<std::string> names;
    for (const auto& m : c->members) names.push_back(m.name);
    std::string list = (fs::path(stage) / ".names").string();
    if (!c->every && !write_names(list, names)) return arj_disk_full;
    // -p: a listed name matches its own path only; with no names arj
    // would then take the root's files alone.
    std::vector<std::string> args{c->arj, "x", "-y"};
    if (!c->every) args.push_back("-p");
    if (!c->password.empty()) args.push_back("-g" + c->password);
    args.push_back(c->archive);
    if (!c->every) args.push_back("!" + list);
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
    fill_ctx ctx{arj, archive, r.password, {}, false};
    ctx.members = select_members(all, specs, false, &refused, &ctx.every);
    // A name arj would read as a wildcard could bring out members not chosen.
    std::vector<member> literal;
    for (auto& m : ctx.members) {
        std::string why = arj_list_trouble(m.name);
        if (why.empty()) {
            literal.push_back(m);
        } else {
            say("member " + m.name + " refused: " + why);
            ++refused;
            ctx.every = false;
        }
    }
    ctx.members = literal;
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
    std::string exe = with_extension(archive, ".EXE");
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

std::unordered_set<std::string> names_in(const std::string& archive) {
    std::vector<member> all;
    std::unordered_set<std::string> out;
    if (list_with_lsar(archive, &all))
        for (auto& m : all) out.insert(m.name);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    set_program_name("ARJ");
    request r;
    if (int rc = parse(argc, argv, &r); rc >= 0) return rc;
    std::string arj = host_tool("arj", "arj");
    if (arj.empty()) return arj_fatal;
    std::string archive = archive_path(r.words[0], ".ARJ");
    std::vector<std::string> specs;
    if (!expand_specs({r.words.begin() + 1, r.words.end()}, true, &specs)) return arj_user_error;
    std::error_code ec;
    bool exists = fs::is_regular_file(archive, ec);
    bool add = std::strchr(adding, r.command) != nullptr;
    if (!exists && !(add && r.command != 'f')) {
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
    // "f -je": the archive becomes a self-extractor; nothing else is asked for.
    if (r.sfx) {
        // A folder word (the archive's own, as VELM adds it) names no member.
        std::vector<std::string> names;
        for (const auto& sp : specs)
            if (sp.back() != '\\' && sp.back() != '/') names.push_back(sp);
        if (!names.empty()) return usage("-je makes a self-extractor of the archive and takes no names: nothing was done");
        return make_sfx(arj, archive);
    }

    archive_change change(archive);
    std::string work = change.begin(".arj");
    if (work.empty()) return arj_cannot_open;
    std::string list = (fs::path(change.folder()) / ".names").string();
    int rc = 0;
    int refused = 0;
    bool move = r.command == 'm';
    std::vector<std::string> moved, expect;
    if (add) {
        if (specs.empty()) specs.push_back("*.*");
        auto groups = group_add_files(specs, r.recurse, !r.no_paths, archive);
        if (groups.empty()) {
            say("no files found: nothing to do");
            return arj_warning;
        }
        // A move adds; the files go once the new archive holds them.
        std::string command = move ? "a" : std::string(1, r.command);
        for (const auto& g : groups) {
            std::vector<std::string> rel;
            for (const auto& n : g.rel) {
                std::string why = arj_list_trouble(n);
                if (!why.empty()) {
                    say(n + " refused: " + why);
                    ++refused;
                    continue;
                }
                rel.push_back(n);
                if (move) {
                    moved.push_back((fs::path(g.base) / n).string());
                    expect.push_back(n);
                }
            }
            if (rel.empty()) continue;
            if (!write_names(list, rel)) return arj_disk_full;
            std::vector<std::string> args{arj, command, "-2d", "-y"};
            if (r.newer && (r.command == 'a' || r.command == 'm')) args.push_back("-u");
            args.insert(args.end(), r.method.begin(), r.method.end());
            args.insert(args.end(), r.comment.begin(), r.comment.end());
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
        if (rc == 0 && moved.empty() && move) {
            say("no files could be moved: nothing was done");
            return arj_warning;
        }
    } else if (r.command == 'd' || r.command == 'c') {
        std::vector<member> all;
        if (!list_with_lsar(archive, &all)) {
            say(r.words[0] + " is not an ARJ archive");
            return arj_not_arj;
        }
        std::vector<std::string> names;
        if (!specs.empty())
            for (const auto& m : match_members(all, specs, false, true)) names.push_back(m.name);
        if (r.command == 'd' && names.empty()) {
            say("no matching members: nothing to do");
            return arj_warning;
        }
        std::vector<std::string> args{arj, "c", "-2d", "-p"};
        if (r.command == 'd') {
            args = {arj, "d", "-y", "-p"};
        } else {
            // The comment files say what to set; without them arj asks on
            // the terminal, member by member for the names given.
            args.insert(args.end(), r.comment.begin(), r.comment.end());
        }
        // Run beside the copy, which arj then names short in its questions
        // ("demo.arj (C/R ..."), as the user knows the archive.
        args.push_back(fs::path(work).filename().string());
        if (!names.empty()) {
            if (!write_arj_list(list, names, &refused)) return arj_disk_full;
            if (refused && names.size() == static_cast<std::size_t>(refused)) {
                say("no member could be named: nothing was done");
                return arj_warning;
            }
            args.push_back("!" + list);
        } else if (!specs.empty()) {
            // "...": a name no member has, so only the archive comment is asked for.
            args.push_back("...");
        }
        tool_options o;
        o.cwd = change.folder();
        o.stdin_closed = r.command == 'd' || !r.comment.empty();
        rc = run_tool(args, o);
    } else {
        return usage(std::string("command ") + r.command + " is not one this front end knows");
    }
    if (rc != 0) {
        if (rc < 0) rc = arj_fatal;
        say("the archive was left as it was (arj ended with code " + std::to_string(rc) + ")");
        return rc;
    }
    if (move) {
        std::unordered_set<std::string> now = names_in(work);
        for (const auto& n : expect) {
            std::string stored = n;
            for (auto& c : stored)
                if (c == '\\') c = '/';
            if (!now.count(stored)) {
                say(n + " is not in the new archive; " + r.words[0] + " and the files were left as they were");
                return arj_fatal;
            }
        }
    }
    if (!change.commit()) return arj_disk_full;
    if (move && !remove_moved(moved)) return arj_fatal;
    return refused ? arj_warning : arj_ok;
}
