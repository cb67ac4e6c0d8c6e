// LHA.EXE over the host's LZH tools: the LHA 2.x command lines VELM builds
// ("e /c", "x /c /m", "e /m", "/x" for folders, add, move, update, freshen
// with its "NAME.EXT DIR\" form, delete, test, list). Members are chosen
// here, DOS-style, and extracted by their listing index through unar, since
// lhasa takes member names for patterns and matches them lower-cased; lhasa
// tests and lists. Changes go through jlha on a copy of the archive, which is
// checked afterwards with lsar because jlha ends with 0 whatever happened.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "dosbin/frontend.h"

namespace fs = std::filesystem;
using namespace velm::dosbin;

namespace {

// LHA's exit codes: 1 when some named file or member was not found, 2 for a
// fatal error (bad archive, CRC error, cannot write).
enum : int { lha_ok = 0, lha_warning = 1, lha_fatal = 2 };

struct request {
    char command = 0;
    bool dirs = false;      // /x: folder names
    bool recurse = false;   // /r
    bool no_check = false;  // /c: no time-stamp check
    bool no_query = false;  // /m: no questions
    std::string home;       // a word ending in "\": where files are written or read
    std::string archive_word;
    std::vector<std::string> names;
};

// One switch word ("/c", "/x1", "-m", "/wC:\TMP"); false when the word is no switch.
bool take_switch(const std::string& w, request* r, std::string* bad) {
    if (w.size() < 2 || (w[0] != '/' && w[0] != '-')) return false;
    // A host path handed over for a DOS path has further separators.
    if (w.find('/', 1) != std::string::npos) return false;
    for (std::size_t i = 1; i < w.size(); ++i) {
        char c = static_cast<char>(w[i] | 0x20);
        bool off = i + 1 < w.size() && (w[i + 1] == '0' || w[i + 1] == '-');
        switch (c) {
            case 'x': r->dirs = !off; break;
            case 'r': r->recurse = !off; break;
            case 'c': r->no_check = !off; break;
            case 'm': r->no_query = !off; break;
            case 'w': return true;  // work folder: the copy is made beside the archive
            // Attributes, progress, full-path matching, header level, time
            // stamp, ignore: nothing for the host tools to do differently.
            case 'a': case 'n': case 'p': case 'h': case 't': case 'i': case 'o': case 'z': case 'k': break;
            case '0': case '1': case '2': case '+': case '-': break;
            default:
                *bad = w;
                return true;
        }
    }
    return true;
}

int parse(int argc, char** argv, request* r) {
    std::string bad;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        if (!r->command) {
            if (w.size() != 1) {
                say("unknown command " + w);
                return lha_fatal;
            }
            r->command = static_cast<char>(w[0] | 0x20);
            continue;
        }
        // Switches stand before the archive, as VELM's LZH template puts them;
        // after it every word is a name, so "-README" stays a name.
        if (r->archive_word.empty() && take_switch(w, r, &bad)) {
            if (!bad.empty()) {
                say("unknown switch " + bad);
                return lha_fatal;
            }
            continue;
        }
        if (r->archive_word.empty()) {
            r->archive_word = w;
        } else if (w.back() == '\\' || w.back() == '/') {
            r->home = host_path(w);
        } else {
            r->names.push_back(w);
        }
    }
    if (!r->command || r->archive_word.empty()) {
        say("usage: LHA command [/switches] archive [home_directory\\] [names]");
        return lha_fatal;
    }
    return -1;
}

bool read_members(const std::string& archive, const std::string& shown, std::vector<member>* out) {
    // A level-0 end mark alone is an archive with no members.
    std::error_code ec;
    if (fs::file_size(archive, ec) <= 1 && !ec) return true;
    if (list_with_lsar(archive, out)) return true;
    say(shown + " is not an LZH archive");
    return false;
}

struct fill_ctx {
    std::string archive;
    std::vector<member> members;
    bool every = false;
};

int fill(const std::string& stage, void* p) {
    auto* c = static_cast<fill_ctx*>(p);
    int rc = unar_extract(c->archive, c->members, "", stage, c->every);
    return rc == 0 ? lha_ok : lha_fatal;
}

int extract(const request& r, const std::string& archive, const std::vector<std::string>& specs) {
    std::vector<member> all;
    if (!read_members(archive, r.archive_word, &all)) return lha_fatal;
    int refused = 0;
    fill_ctx ctx;
    ctx.archive = archive;
    ctx.members = select_members(all, specs, true, &refused, &ctx.every);
    if (ctx.members.empty()) {
        say("no matching members found");
        return lha_warning;
    }
    extract_request req;
    req.target = r.home;
    req.keep_dirs = r.dirs;
    // /c skips the time-stamp check, /m the question.
    if (r.no_query) req.overwrite = r.no_check ? overwrite_mode::always : overwrite_mode::newer;
    else req.overwrite = r.no_check ? overwrite_mode::ask : overwrite_mode::newer;
    int rc = extract_via_stage(req, fill, &ctx, lha_fatal);
    if (rc == 0 && refused) rc = lha_warning;
    return rc;
}

int test(const std::string& archive, const std::string& shown) {
    std::string lhasa = host_tool("lhasa", "lhasa");
    if (lhasa.empty()) return lha_fatal;
    tool_options o;
    o.stdin_closed = true;
    int rc = run_tool({lhasa, "t", archive}, o);
    // lhasa passes an archive whose headers it cannot read at all; lsar does not.
    std::vector<member> all;
    if (rc != 0 || !read_members(archive, shown, &all) || (!all.empty() && lsar_test(archive, "") != 0)) {
        say(shown + ": the test failed");
        return lha_fatal;
    }
    return lha_ok;
}

std::string stored(const std::string& rel) {
    std::string s = rel;
    for (auto& c : s)
        if (c == '\\') c = '/';
    return s;
}

const member* find_member(const std::vector<member>& all, const std::string& name) {
    for (const auto& m : all)
        if (velm::text_iequal(m.name, name)) return &m;
    return nullptr;
}

std::int64_t mtime_of(const fs::path& p) {
    std::error_code ec;
    auto t = fs::last_write_time(p, ec);
    if (ec) return 0;
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(t).time_since_epoch())
        .count();
}

int run_jlha(const std::string& jlha, const std::string& cmd, const std::string& work,
             const std::vector<std::string>& names, const std::string& cwd) {
    std::vector<std::string> args{jlha, cmd, work};
    args.insert(args.end(), names.begin(), names.end());
    tool_options o;
    o.cwd = cwd;
    o.stdin_closed = true;
    return run_tool(args, o);
}

int change(const request& r, const std::string& archive, std::vector<std::string> specs) {
    std::string jlha = host_tool("jlha", "jlha-utils");
    if (jlha.empty()) return lha_fatal;
    std::error_code ec;
    bool exists = fs::is_regular_file(archive, ec);
    bool adding = r.command != 'd';
    if (!exists && (r.command == 'd' || r.command == 'f')) {
        say(r.archive_word + " not found");
        return lha_fatal;
    }
    std::vector<member> all;
    if (exists && !read_members(archive, r.archive_word, &all)) return lha_fatal;

    archive_change ch(archive);
    std::string work = ch.begin(".lzh");
    if (work.empty()) return lha_fatal;
    std::string work_dir = ch.folder();

    std::vector<std::string> expect_in, expect_out;  // checked on the result
    std::vector<fs::path> sources;                   // removed after a move
    if (adding) {
        if (specs.empty()) specs.push_back("*.*");
        // Relative names are taken from the home directory.
        if (!r.home.empty()) {
            fs::current_path(r.home, ec);
            if (ec) {
                say("cannot reach " + r.home + ": " + ec.message());
                return lha_fatal;
            }
        }
        auto groups = group_add_files(specs, r.recurse, r.dirs, archive);
        int runs = 0;
        for (const auto& g : groups) {
            std::vector<std::string> add, drop;
            for (const auto& rel : g.rel) {
                std::string name = stored(rel);
                fs::path file = fs::path(g.base) / rel;
                if (r.command == 'u' || r.command == 'f') {
                    const member* m = find_member(all, name);
                    if (!m && r.command == 'f') continue;
                    // DOS stamps keep even seconds only.
                    if (m && m->mtime && mtime_of(file) <= m->mtime + 1) continue;
                    if (m && m->name != name) drop.push_back(m->name);
                }
                add.push_back(rel);
                expect_in.push_back(name);
                if (r.command == 'm') sources.push_back(file);
            }
            if (!drop.empty() && run_jlha(jlha, "d", work, drop, work_dir) != 0) return lha_fatal;
            if (add.empty()) continue;
            ++runs;
            // Header level 1, as LHA 2.x writes by default: DOS time stamps.
            if (run_jlha(jlha, "a1", work, add, g.base) != 0) {
                say("the archive was left as it was");
                return lha_fatal;
            }
        }
        if (!runs) {
            if (r.command == 'u' || r.command == 'f') {
                if (!groups.empty()) return lha_ok;  // everything is up to date
            }
            say("no files found: nothing to do");
            return lha_warning;
        }
    } else {
        std::vector<std::string> names;
        for (const auto& m : all) {
            bool want = false;
            for (const auto& s : specs) want = want || member_match(s, m.name, true);
            if (want) names.push_back(m.name);
        }
        if (names.empty()) {
            say("no matching members: nothing to do");
            return lha_warning;
        }
        if (run_jlha(jlha, "d", work, names, work_dir) != 0) {
            say("the archive was left as it was");
            return lha_fatal;
        }
        expect_out = names;
    }

    // jlha's exit code says nothing: the result is read back.
    std::vector<member> now;
    bool empty = fs::file_size(work, ec) <= 1 && !ec;
    if (!empty && !list_with_lsar(work, &now)) {
        say("the new archive cannot be read; " + r.archive_word + " was left as it was");
        return lha_fatal;
    }
    for (const auto& n : expect_in)
        if (!find_member(now, n) || find_member(now, n)->name != n) {
            say(n + " could not be added; " + r.archive_word + " was left as it was");
            return lha_fatal;
        }
    for (const auto& n : expect_out)
        for (const auto& m : now)
            if (m.name == n) {
                say(n + " could not be deleted; " + r.archive_word + " was left as it was");
                return lha_fatal;
            }
    // LHA removes an archive whose last member went.
    if (now.empty()) fs::remove(work, ec);
    if (!ch.commit()) return lha_fatal;
    std::vector<std::string> moved;
    for (const auto& s : sources) moved.push_back(s.string());
    return remove_moved(moved) ? lha_ok : lha_fatal;
}

}  // namespace

int main(int argc, char** argv) {
    set_program_name("LHA");
    request r;
    if (int rc = parse(argc, argv, &r); rc >= 0) return rc;
    std::string archive = archive_path(r.archive_word, ".LZH");
    std::vector<std::string> specs;
    if (!expand_specs(r.names, false, &specs)) return lha_fatal;
    std::error_code ec;
    bool changing = r.command == 'a' || r.command == 'm' || r.command == 'u' || r.command == 'f' || r.command == 'd';
    if (!changing && !fs::is_regular_file(archive, ec)) {
        say(r.archive_word + " not found");
        return lha_fatal;
    }
    switch (r.command) {
        case 'e':
        case 'x':
            return extract(r, archive, specs);
        case 't':
            return test(archive, r.archive_word);
        case 'l':
        case 'v': {
            std::string lhasa = host_tool("lhasa", "lhasa");
            if (lhasa.empty()) return lha_fatal;
            tool_options o;
            o.stdin_closed = true;
            return run_tool({lhasa, std::string(1, r.command), archive}, o) == 0 ? lha_ok : lha_fatal;
        }
        case 's':
            return refuse("LZH", "self-extracting archive creation",
                          "LHA for DOS with its self-extracting module (the host has none)", lha_fatal);
        default:
            break;
    }
    if (changing) return change(r, archive, specs);
    say(std::string("command ") + r.command + " is not one this front end knows");
    return lha_fatal;
}
