// PKPAK.EXE, PKUNPAK.EXE and PAK.EXE over the host's arc: the command lines
// VELM builds for ARC ("-x", "-r", "-n", "-t", "-a", "-m", "-u", "-f", "-d",
// "-v", "g<password>") and for PAK ("E", "E /WA", "E /WO", "T", "A", "M",
// "F", "U", "D", "V", "/G=<password>").
//
// arc speaks another syntax: "r" runs a member, "b" keeps a backup, and every
// question (overwrite, truncate a long name) loops for ever on a closed
// input. So each PKPAK switch maps to a safe arc command, extraction goes to
// an empty private folder with "no" answers ready, files to add are linked
// under their 8.3 DOS names first, and changes go to a copy that is read back
// before it replaces the archive. PAK archives are written by arc too: PAK
// reads ARC's methods, so the result stays a PAK archive to every PAK reader;
// PAK's own methods (crushed, distilled), which arc cannot unpack, are
// extracted through unar.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dosbin/frontend.h"

namespace fs = std::filesystem;
using namespace velm::dosbin;

namespace {

#ifndef VELM_ARC_PROGRAM
#define VELM_ARC_PROGRAM 0
#endif
enum program_kind { prog_pkpak = 0, prog_pkunpak = 1, prog_pak = 2 };
constexpr int program = VELM_ARC_PROGRAM;

// The exit codes: 1 when a named file or member was not found, 2 for a bad
// archive or a failed check, 3 when the archive cannot be written, 4 for a
// command line this program does not take.
enum : int { arc_ok = 0, arc_warning = 1, arc_bad = 2, arc_cannot_write = 3, arc_usage = 4 };

enum class op { none, extract, test, view, view_comments, add, move, update, freshen, remove, comment, print, sfx };

struct request {
    op what = op::none;
    overwrite_mode overwrite = overwrite_mode::ask;
    std::string password;
    std::string home;
    std::string archive_word;
    std::vector<std::string> names;
};

int usage(const std::string& why) {
    say(why);
    return arc_usage;
}

// "-xgSECRET", "-r", "-vc", "-bC:\TMP": PKPAK and PKUNPAK switches.
int take_dash(const std::string& w, request* r) {
    for (std::size_t i = 1; i < w.size(); ++i) {
        char c = static_cast<char>(w[i] | 0x20);
        if (c == 'g') {
            r->password = w.substr(i + 1);
            return -1;
        }
        if (c == 'b') return -1;  // work folder: the copy is made beside the archive
        if (c == 'k' || c == 'o' || c == 's' || c == 'w') continue;  // dates, methods, warnings
        op o = op::none;
        if (program == prog_pkunpak) {
            switch (c) {
                case 'x': case 'e': o = op::extract; break;
                case 'r': o = op::extract; r->overwrite = overwrite_mode::always; break;
                case 'n': o = op::extract; r->overwrite = overwrite_mode::newer; break;
                case 't': o = op::test; break;
                case 'v': o = op::view; break;
                case 'c': o = r->what == op::view ? op::view_comments : op::view; break;
                case 'p': o = op::print; break;
                default: return usage("unknown option " + w);
            }
        } else {
            switch (c) {
                case 'a': o = op::add; break;
                case 'm': o = op::move; break;
                case 'u': o = op::update; break;
                case 'f': o = op::freshen; break;
                case 'd': o = op::remove; break;
                case 'v': o = op::view; break;
                case 'c': o = r->what == op::view ? op::view_comments : op::comment; break;
                case 'x': o = op::comment; break;
                case 'p': o = op::print; break;
                default: return usage("unknown option " + w);
            }
        }
        r->what = o;
    }
    return -1;
}

// "/WA", "/WO", "/G=SECRET", "/T=C:\TMP", "/R", "/I", "/EXE": PAK switches.
int take_slash(const std::string& w, request* r) {
    std::string u = velm::text_upper(w);
    if (u.rfind("/G=", 0) == 0) r->password = w.substr(3);
    else if (u == "/WA") r->overwrite = overwrite_mode::always;
    else if (u == "/WO") r->overwrite = overwrite_mode::newer;
    else if (u == "/WN") r->overwrite = overwrite_mode::ask;
    else if (u.rfind("/T=", 0) == 0 || u == "/I" || u == "/EXE") {
        // Work folder, sub-folders (PAK stores none here), the self-extractor's form.
    } else if (u == "/R") {
        if (r->what == op::view) r->what = op::view_comments;
    } else {
        return usage("unknown switch " + w);
    }
    return -1;
}

int parse(int argc, char** argv, request* r) {
    bool have_command = program != prog_pak;
    if (program == prog_pkunpak) r->what = op::extract;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        if (!have_command) {
            static const struct {
                char letter;
                op what;
            } commands[] = {{'E', op::extract}, {'X', op::extract}, {'T', op::test}, {'A', op::add},
                            {'M', op::move}, {'F', op::freshen}, {'U', op::update}, {'D', op::remove},
                            {'H', op::comment}, {'R', op::comment}, {'V', op::view}, {'L', op::view},
                            {'P', op::print}, {'C', op::sfx}};
            for (const auto& c : commands)
                if (w.size() == 1 && (w[0] & ~0x20) == c.letter) r->what = c.what;
            if (r->what == op::none) return usage("unknown command " + w);
            have_command = true;
            continue;
        }
        // Switches stand before the archive, where VELM's templates put them.
        if (r->archive_word.empty() && w.size() >= 2) {
            if (w[0] == '-' && program != prog_pak) {
                if (int rc = take_dash(w, r); rc >= 0) return rc;
                continue;
            }
            // A host path handed over for a DOS path has further separators.
            bool pak_switch = w[0] == '/' && (velm::text_upper(w).rfind("/G=", 0) == 0 || w.find('/', 1) == std::string::npos);
            if (program == prog_pak && pak_switch) {
                if (int rc = take_slash(w, r); rc >= 0) return rc;
                continue;
            }
        }
        if (r->archive_word.empty()) r->archive_word = w;
        else if (w.back() == '\\' || w.back() == '/') r->home = host_path(w);
        else r->names.push_back(w);
    }
    if (r->what == op::none || r->archive_word.empty())
        return usage(program == prog_pak ? "usage: PAK command [/switches] archive [names]"
                                         : std::string("usage: ") + program_name() + " [-options] archive [names]");
    return -1;
}

const char* format_name() { return program == prog_pak ? "PAK" : "ARC"; }

// An archive with only its end mark (what arc leaves when the last member goes).
bool no_members(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return !ec && size <= 2;
}

bool read_members(const std::string& archive, const std::string& shown, std::vector<member>* out) {
    if (no_members(archive)) return true;
    if (list_with_lsar(archive, out)) return true;
    say(shown + " is not an " + std::string(format_name()) + " archive");
    return false;
}

// "no" for every question arc might ask.
std::string answers_file(const std::string& dir) {
    std::string path = (fs::path(dir) / ".answers").string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 4096; ++i) out << "n\n";
    return path;
}

int run_arc(const std::string& arc, char command, const std::string& password, const std::string& archive,
            const std::vector<std::string>& names, const std::string& cwd, const std::string& answers, bool quiet) {
    std::string cmd(1, command);
    if (!password.empty()) cmd += "g" + password;
    std::vector<std::string> args{arc, cmd, archive};
    args.insert(args.end(), names.begin(), names.end());
    tool_options o;
    o.cwd = cwd;
    o.stdin_file = answers;
    o.stdin_closed = answers.empty();
    o.quiet = quiet;
    return run_tool(args, o);
}

struct fill_ctx {
    std::string arc, archive, password;
    std::vector<member> members;
};

int fill(const std::string& stage, void* p) {
    auto* c = static_cast<fill_ctx*>(p);
    std::string answers = answers_file(stage);
    std::vector<std::string> names;
    for (const auto& m : c->members) names.push_back(m.name);
    int rc = run_arc(c->arc, 'x', c->password, c->archive, names, stage, answers, true);
    std::error_code ec;
    fs::remove(answers, ec);
    if (rc != 0 && c->password.empty()) {
        // PAK's own methods: unar reads them (it cannot undo arc's garbling).
        for (auto& e : fs::directory_iterator(stage, ec)) fs::remove_all(e.path(), ec);
        rc = unar_extract(c->archive, c->members, "", stage);
    }
    return rc == 0 ? arc_ok : arc_bad;
}

int extract(const request& r, const std::string& arc, const std::string& archive,
            const std::vector<std::string>& specs) {
    std::vector<member> all;
    if (!read_members(archive, r.archive_word, &all)) return arc_bad;
    int refused = 0;
    fill_ctx ctx{arc, archive, r.password, {}};
    for (auto& m : select_members(all, specs, false, &refused)) {
        // arc would take these for wildcards and write other members too.
        if (m.name.find_first_of("*?") != std::string::npos) {
            say("member " + m.name + " refused: a wildcard in its name");
            ++refused;
            continue;
        }
        ctx.members.push_back(m);
    }
    if (ctx.members.empty()) {
        say("no matching members found");
        return arc_warning;
    }
    extract_request req;
    req.target = r.home;
    req.overwrite = r.overwrite;
    int rc = extract_via_stage(req, fill, &ctx, arc_cannot_write);
    if (rc == 0 && refused) rc = arc_warning;
    return rc;
}

int test(const request& r, const std::string& arc, const std::string& archive) {
    std::vector<member> all;
    if (!read_members(archive, r.archive_word, &all)) return arc_bad;
    if (all.empty()) return arc_ok;
    // Testing asks nothing, so a closed input is enough.
    int rc = run_arc(arc, 't', r.password, archive, {}, "", "", false);
    // PAK's own methods are beyond arc; unar checks them.
    if (rc != 0 && r.password.empty() && program == prog_pak) rc = lsar_test(archive, "");
    if (rc != 0) {
        say(r.archive_word + ": the test failed");
        return arc_bad;
    }
    return arc_ok;
}

// Puts a file into the staging folder under its DOS name, its time kept.
bool stage_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::remove(to, ec);
    fs::create_hard_link(from, to, ec);
    if (!ec) return true;
    fs::copy_file(from, to, ec);
    if (!ec) fs::last_write_time(to, fs::last_write_time(from, ec), ec);
    if (ec) say("cannot read " + from.string() + ": " + ec.message());
    return !ec;
}

int change(const request& r, const std::string& arc, const std::string& archive, std::vector<std::string> specs) {
    std::error_code ec;
    bool exists = fs::is_regular_file(archive, ec);
    if (!exists && (r.what == op::remove || r.what == op::freshen)) {
        say(r.archive_word + " not found");
        return arc_bad;
    }
    std::vector<member> all;
    if (exists && !read_members(archive, r.archive_word, &all)) return arc_bad;

    archive_change ch(archive);
    std::string work = ch.begin();
    if (work.empty()) return arc_cannot_write;
    std::string dir = fs::path(work).parent_path().string();
    std::string answers = answers_file(dir);
    // arc would add ".arc" to a name without an extension; "NAME." keeps it bare.
    std::string arc_name = work;
    if (fs::path(work).filename().string().find('.') == std::string::npos) {
        arc_name += ".";
        if (exists) fs::rename(work, arc_name, ec);
    }

    std::vector<std::string> expect_in, expect_out;
    std::vector<fs::path> sources;
    int rc = 0;
    if (r.what == op::remove) {
        std::vector<std::string> names;
        for (const auto& m : all) {
            bool want = false;
            for (const auto& s : specs) want = want || member_match(s, m.name);
            if (want && m.name.find_first_of("*?") == std::string::npos) names.push_back(m.name);
        }
        if (names.empty()) {
            say("no matching members: nothing to do");
            return arc_warning;
        }
        rc = run_arc(arc, 'd', "", arc_name, names, dir, answers, false);
        expect_out = names;
    } else {
        if (specs.empty()) specs.push_back("*.*");
        // A list line "@D:\DIR\" names the folder of the relative lines after it.
        std::vector<std::string> files;
        std::string folder;
        for (const auto& s : specs) {
            if (s.size() > 1 && s[0] == '@') {
                folder = host_path(s.substr(1));
                if (!folder.empty() && folder.back() != '/') folder += '/';
            } else if (!folder.empty() && s[0] != '/' && !(s.size() >= 2 && s[1] == ':')) {
                files.push_back(folder + s);
            } else {
                files.push_back(s);
            }
        }
        if (!r.home.empty())
            for (auto& f : files)
                if (f[0] != '/' && !(f.size() >= 2 && f[1] == ':')) f = r.home + (r.home.back() == '/' ? "" : "/") + f;
        fs::path stage = fs::path(dir) / ".files";
        fs::create_directory(stage, ec);
        std::vector<std::string> names;
        for (const auto& g : group_add_files(files, false, false, archive)) {
            for (const auto& rel : g.rel) {
                fs::path file = fs::path(g.base) / rel;
                std::string name = dos_short_name(file.string());
                if (!stage_file(file, stage / name)) return arc_cannot_write;
                bool seen = false;
                for (const auto& n : names) seen = seen || n == name;
                if (!seen) names.push_back(name);
                if (r.what == op::move) sources.push_back(file);
            }
        }
        if (names.empty()) {
            say("no files found: nothing to do");
            return arc_warning;
        }
        char cmd = r.what == op::update ? 'u' : r.what == op::freshen ? 'f' : 'a';
        rc = run_arc(arc, cmd, r.password, arc_name, names, stage.string(), answers, false);
        if (cmd == 'a') expect_in = names;
    }
    if (arc_name != work) fs::rename(arc_name, work, ec);
    std::vector<member> now;
    bool readable = !fs::exists(work, ec) || no_members(work) || list_with_lsar(work, &now);
    if (rc != 0 || !readable) {
        say("the archive was left as it was (arc ended with code " + std::to_string(rc) + ")");
        return rc == 0 ? arc_bad : arc_cannot_write;
    }
    auto holds = [&](const std::string& n) {
        for (const auto& m : now)
            if (m.name == n) return true;
        return false;
    };
    for (const auto& n : expect_in)
        if (!holds(n)) {
            say(n + " could not be added; " + r.archive_word + " was left as it was");
            return arc_cannot_write;
        }
    for (const auto& n : expect_out)
        if (holds(n)) {
            say(n + " could not be deleted; " + r.archive_word + " was left as it was");
            return arc_cannot_write;
        }
    // The last member deleted: the archive goes with it.
    if (now.empty() && fs::exists(work, ec)) fs::remove(work, ec);
    if (!ch.commit()) return arc_cannot_write;
    for (const auto& s : sources) {
        fs::remove(s, ec);
        if (ec) say("cannot remove " + s.string() + ": " + ec.message());
    }
    return arc_ok;
}

}  // namespace

int main(int argc, char** argv) {
    set_program_name(program == prog_pak ? "PAK" : program == prog_pkpak ? "PKPAK" : "PKUNPAK");
    request r;
    if (int rc = parse(argc, argv, &r); rc >= 0) return rc;
    std::string archive = host_path(r.archive_word);
    std::vector<std::string> specs = expand_specs(r.names, false);
    switch (r.what) {
        case op::comment:
        case op::view_comments:
            return refuse(format_name(), "comments", std::string("PKPAK or PAK for DOS (arc keeps no comments)"),
                          arc_usage);
        case op::print:
            return refuse(format_name(), "printing members", "a DOS printer", arc_usage);
        case op::sfx:
            return refuse(format_name(), "self-extracting archive creation",
                          "PAK for DOS with its self-extracting module (the host has none)", arc_usage);
        default:
            break;
    }
    std::string arc = host_tool("arc", "arc");
    if (arc.empty()) return arc_bad;
    std::error_code ec;
    bool changing = r.what == op::add || r.what == op::move || r.what == op::update || r.what == op::freshen ||
                    r.what == op::remove;
    if (!changing && !fs::is_regular_file(archive, ec)) {
        say(r.archive_word + " not found");
        return arc_bad;
    }
    switch (r.what) {
        case op::extract:
            return extract(r, arc, archive, specs);
        case op::test:
            return test(r, arc, archive);
        case op::view: {
            tool_options o;
            o.stdin_closed = true;
            return run_tool({arc, "v", archive}, o) == 0 ? arc_ok : arc_bad;
        }
        default:
            return change(r, arc, archive, specs);
    }
}
