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
    bool recurse = false;  // PAK's /I: files of the sub-folders too
    std::string home;
    std::string archive_word;
    std::vector<std::string> names;
};

int usage(const std::string& why) {
    say(why);
    return arc_usage;
}

// PKPAK's and PKUNPAK's switches: one command letter, the letters that may
// follow it ("-vc": view with comments, never a second command), "g" with
// the password after any of them ("-xgSECRET"), "-b<dir>" the work folder.
enum : int {
    act_add = 1, act_move, act_update, act_freshen, act_delete, act_view, act_comment, act_archive_comment,
    act_print, act_extract, act_overwrite, act_newer, act_test,
    sw_password, sw_work, sw_keep_date, sw_store, sw_warnings,
};
const switch_def pkpak_switches[] = {
    {'a', switch_role::action, act_add, "g"},
    {'m', switch_role::action, act_move, "g"},
    {'u', switch_role::action, act_update, "g"},
    {'f', switch_role::action, act_freshen, "g"},
    {'d', switch_role::action, act_delete, ""},
    {'v', switch_role::action, act_view, "c"},
    {'c', switch_role::action, act_comment, ""},
    {'x', switch_role::action, act_archive_comment, ""},
    {'p', switch_role::action, act_print, "g"},
    {'k', switch_role::flag, sw_keep_date, "osw"},
    {'o', switch_role::flag, sw_keep_date, "ksw"},
    {'s', switch_role::flag, sw_store, "kow"},
    {'w', switch_role::flag, sw_warnings, "kos"},
    {'g', switch_role::value, sw_password, nullptr},
    {'b', switch_role::value, sw_work, nullptr},
};
const switch_def pkunpak_switches[] = {
    {'x', switch_role::action, act_extract, "g"},
    {'e', switch_role::action, act_extract, "g"},
    {'r', switch_role::action, act_overwrite, "g"},
    {'n', switch_role::action, act_newer, "g"},
    {'t', switch_role::action, act_test, "g"},
    {'v', switch_role::action, act_view, "c"},
    {'p', switch_role::action, act_print, "g"},
    {'k', switch_role::flag, sw_keep_date, "osw"},
    {'o', switch_role::flag, sw_keep_date, "ksw"},
    {'s', switch_role::flag, sw_store, "kow"},
    {'w', switch_role::flag, sw_warnings, "kos"},
    {'g', switch_role::value, sw_password, nullptr},
    {'b', switch_role::value, sw_work, nullptr},
};

int take_dash(const std::string& w, parsed_switches* sw) {
    std::string why = program == prog_pkunpak ? parse_switch_word(std::string_view(w).substr(1), pkunpak_switches, sw)
                                              : parse_switch_word(std::string_view(w).substr(1), pkpak_switches, sw);
    return why.empty() ? -1 : usage(why);
}

void apply_dash(const parsed_switches& sw, request* r) {
    if (const std::string* p = sw.value(sw_password)) r->password = *p;
    bool comments = sw.modifiers.find_first_of("cC") != std::string::npos;
    switch (sw.action) {
        case act_add: r->what = op::add; break;
        case act_move: r->what = op::move; break;
        case act_update: r->what = op::update; break;
        case act_freshen: r->what = op::freshen; break;
        case act_delete: r->what = op::remove; break;
        case act_view: r->what = comments ? op::view_comments : op::view; break;
        case act_comment: case act_archive_comment: r->what = op::comment; break;
        case act_print: r->what = op::print; break;
        case act_extract: r->what = op::extract; break;
        case act_overwrite: r->what = op::extract; r->overwrite = overwrite_mode::always; break;
        case act_newer: r->what = op::extract; r->overwrite = overwrite_mode::newer; break;
        case act_test: r->what = op::test; break;
        default: break;
    }
}

// "/WA", "/WO", "/G=SECRET", "/T=C:\TMP", "/R", "/I", "/EXE": PAK switches,
// each checked against the command it is given with.
int take_slash(const std::string& w, request* r) {
    std::string u = velm::text_upper(w);
    auto with = [&](std::initializer_list<op> ops) {
        for (op o : ops)
            if (r->what == o) return -1;
        return usage("switch " + w + " does not go with this command: nothing was done");
    };
    if (u.rfind("/G=", 0) == 0) {
        r->password = w.substr(3);
        return -1;
    }
    if (u == "/WA" || u == "/WO" || u == "/WN") {
        r->overwrite = u == "/WA" ? overwrite_mode::always : u == "/WO" ? overwrite_mode::newer : overwrite_mode::ask;
        // "M /WO": the record's move spells it so; it changes nothing there.
        return with({op::extract, op::move});
    }
    if (u.rfind("/T=", 0) == 0) return -1;  // work folder: the copy is made beside the archive
    if (u == "/I") {
        r->recurse = true;
        return with({op::add, op::move, op::update, op::freshen});
    }
    if (u == "/EXE") return with({op::sfx});
    if (u == "/R") {
        if (r->what == op::view) r->what = op::view_comments;
        return with({op::view_comments});
    }
    return usage("unknown switch " + w);
}

int parse(int argc, char** argv, request* r) {
    bool have_command = program != prog_pak;
    if (program == prog_pkunpak) r->what = op::extract;
    parsed_switches dash;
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
                if (int rc = take_dash(w, &dash); rc >= 0) return rc;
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
    if (program != prog_pak) {
        // PKPAK without a command adds, as PKPAK did.
        if (!dash.action && program == prog_pkpak) dash.action = act_add;
        apply_dash(dash, r);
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
    std::string dir = ch.folder();
    std::string answers = answers_file(dir);
    // arc would add ".arc" to a name without an extension; "NAME." keeps it bare.
    std::string arc_name = work;
    if (fs::path(work).filename().string().find('.') == std::string::npos) {
        arc_name += ".";
        if (exists) fs::rename(work, arc_name, ec);
    }

    std::vector<std::string> expect_in, expect_out;
    std::vector<fs::path> sources;
    int rc = 0, refused_delete = 0;
    if (r.what == op::remove) {
        std::vector<std::string> names;
        if (!specs.empty())
            for (const auto& m : match_members(all, specs, false, true)) {
                // arc would take these for wildcards and delete other members too.
                if (m.name.find_first_of("*?") != std::string::npos) {
                    say("member " + m.name + " refused: a wildcard in its name");
                    ++refused_delete;
                } else {
                    names.push_back(m.name);
                }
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
        // ARC and PAK store names only: files of the sub-folders (PAK's /I)
        // come in under their own names, and two files that would be stored
        // under one name stop the run before anything is written.
        for (const auto& g : group_add_files(files, r.recurse, false, archive)) {
            for (const auto& rel : g.rel) {
                fs::path file = fs::path(g.base) / rel;
                std::string name = dos_short_name(file.string());
                for (const auto& n : names)
                    if (n == name) {
                        say("two files would be stored as " + name + " (" + file.string() +
                            " is one): nothing was done");
                        return arc_cannot_write;
                    }
                if (!stage_file(file, stage / name)) return arc_cannot_write;
                names.push_back(name);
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
    std::vector<std::string> moved;
    for (const auto& s : sources) moved.push_back(s.string());
    if (!remove_moved(moved)) return arc_cannot_write;
    return refused_delete ? arc_warning : arc_ok;
}

}  // namespace

int main(int argc, char** argv) {
    set_program_name(program == prog_pak ? "PAK" : program == prog_pkpak ? "PKPAK" : "PKUNPAK");
    request r;
    if (int rc = parse(argc, argv, &r); rc >= 0) return rc;
    std::string archive = archive_path(r.archive_word, program == prog_pak ? ".PAK" : ".ARC");
    std::vector<std::string> specs;
    if (!expand_specs(r.names, false, &specs)) return arc_usage;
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
