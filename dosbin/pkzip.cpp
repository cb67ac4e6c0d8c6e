// PKZIP.EXE over Info-ZIP zip: the PKZIP 1.10 and 2.04 switches that VELM
// builds (add, move, freshen, update, delete, view, comments, paths,
// recursion, methods, password, work folder).
//
// Every name reaches zip as a name: files to add on standard input (-@, with
// wildcards off), members to delete or comment after "--" with zip's
// wildcard characters escaped. The views run unzip, never zip. A move is an
// add; the sources are removed here once the new archive is in place and
// holds every one of them.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>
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

enum : int {
    act_add = 1, act_move, act_freshen, act_update, act_delete, act_view, act_comment, act_zip_comment,
    sw_paths, sw_recurse, sw_keep_date, sw_latest_date, sw_quiet, sw_memory,
    sw_method, sw_password, sw_exclude, sw_work, sw_span, sw_label, sw_authenticity,
};

// PKZIP's switches: "-m" takes "f" or "u" (move the freshened or updated
// files) and "-" (2.04's spelling of a plain move); "-v" takes its sort and
// form letters, "c" among them (with comments), and is still a view.
const switch_def pkzip_switches[] = {
    {'a', switch_role::action, act_add, ""},
    {'m', switch_role::action, act_move, "fu-"},
    {'f', switch_role::action, act_freshen, ""},
    {'u', switch_role::action, act_update, ""},
    {'d', switch_role::action, act_delete, ""},
    {'v', switch_role::action, act_view, "bcdemnoprst"},
    {'c', switch_role::action, act_comment, ""},
    {'z', switch_role::action, act_zip_comment, ""},
    {'p', switch_role::flag, sw_paths, "r"},
    {'r', switch_role::flag, sw_recurse, "pP"},
    {'k', switch_role::flag, sw_keep_date, ""},
    {'o', switch_role::flag, sw_latest_date, ""},
    {'q', switch_role::flag, sw_quiet, ""},
    {')', switch_role::flag, sw_memory, ""},
    {'+', switch_role::flag, sw_memory, ""},
    {'-', switch_role::flag, sw_memory, ""},
    {'e', switch_role::value, sw_method, nullptr},
    {'s', switch_role::value, sw_password, nullptr},
    {'x', switch_role::value, sw_exclude, nullptr},
    {'b', switch_role::value, sw_work, nullptr},
    {'&', switch_role::value, sw_span, nullptr},
    {'$', switch_role::value, sw_label, nullptr},
    {'!', switch_role::value, sw_authenticity, nullptr},
};

int usage(const std::string& why) {
    say(why);
    return pk_bad_params;
}

// The names a ZIP file holds, read from its central directory.
bool stored_names(const std::string& archive, std::unordered_set<std::string>* out) {
    std::vector<member> all;
    if (!list_zip(archive, &all)) return false;
    for (auto& m : all) out->insert(m.name);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    set_program_name("PKZIP");
    parsed_switches sw;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        // Switches stand before the archive; after it every word is a name.
        if (w.size() < 2 || w[0] != '-' || !words.empty()) {
            words.push_back(w);
            continue;
        }
        std::string why = parse_switch_word(std::string_view(w).substr(1), pkzip_switches, &sw);
        if (!why.empty()) return usage(why);
    }
    if (sw.value(sw_span)) return refuse("ZIP", "spanning onto diskettes", "PKZIP 2.04 with a diskette drive", pk_bad_params);
    if (sw.value(sw_label)) return refuse("ZIP", "volume label storing", "PKZIP for DOS (the host's zip stores no labels)", pk_bad_params);
    if (sw.value(sw_authenticity)) return refuse("ZIP", "authenticity verification", "PKZIP with an authenticity key", pk_bad_params);
    std::string method;
    if (const std::string* e = sw.value(sw_method)) {
        static const std::map<std::string, std::string> levels{
            {"X", "-9"}, {"N", "-6"}, {"F", "-3"}, {"S", "-1"}, {"0", "-0"}, {"I", "-9"}, {"", "-9"}};
        auto it = levels.find(velm::text_upper(*e));
        if (it == levels.end()) return usage("unknown option -e" + *e);
        method = it->second;
    }
    int action = sw.action ? sw.action : act_add;
    bool move = action == act_move;
    if (move && sw.modifiers.find_first_of("fF") != std::string::npos) action = act_freshen;
    else if (move && sw.modifiers.find_first_of("uU") != std::string::npos) action = act_update;
    else if (move) action = act_add;
    bool paths = sw.has_flag(sw_paths), recurse = sw.has_flag(sw_recurse);
    std::string password = sw.value(sw_password) ? *sw.value(sw_password) : std::string();
    std::vector<std::string> excludes;
    for (auto& [code, v] : sw.values)
        if (code == sw_exclude) excludes.push_back(v);

    if (words.empty()) return usage("no ZIP file named");
    std::string archive = archive_path(words[0], ".ZIP");
    std::vector<std::string> specs;
    if (!expand_specs({words.begin() + 1, words.end()}, false, &specs)) return pk_bad_params;
    std::error_code ec;

    if (action == act_view) {
        // A view reads: unzip, never zip.
        std::string unzip = host_tool("unzip", "unzip");
        if (unzip.empty()) return pk_cannot_open;
        if (!fs::is_regular_file(archive, ec)) {
            say(words[0] + " not found");
            return pk_no_zip;
        }
        std::vector<std::string> args{unzip, "-v", unzip_literal(archive)};
        tool_options o;
        o.stdin_closed = true;
        int rc = run_tool(args, o);
        if (rc == 0 && sw.modifiers.find_first_of("cC") != std::string::npos) {
            // With comments: the archive's, then each member's (zipinfo
            // shows them in its full form; only those lines are kept).
            std::string zipinfo = host_tool("zipinfo", "unzip");
            std::string text;
            o.capture = &text;
            if (!zipinfo.empty() && run_tool({zipinfo, "-v", unzip_literal(archive)}, o) == 0) {
                std::string name;
                std::size_t i = 0;
                bool in_comment = false;
                while (i < text.size()) {
                    std::size_t j = text.find('\n', i);
                    if (j == std::string::npos) j = text.size();
                    std::string line = text.substr(i, j - i);
                    i = j + 1;
                    if (line.rfind("Central directory entry #", 0) == 0) in_comment = false;
                    if (line.rfind("  ", 0) != 0 && line.find(':') == std::string::npos && !line.empty() &&
                        line.rfind("---", 0) != 0)
                        name = line;
                    if (line.find("------------------------- file comment begins") != std::string::npos) {
                        std::printf("\n%s:\n", name.c_str());
                        in_comment = true;
                        continue;
                    }
                    if (line.find("-------------------------- file comment ends") != std::string::npos) {
                        in_comment = false;
                        continue;
                    }
                    if (in_comment) std::printf("%s\n", line.c_str());
                }
                std::fflush(stdout);
            }
        }
        return rc == 0 ? pk_ok : rc;
    }

    std::string zip = host_tool("zip", "zip");
    if (zip.empty()) return pk_cannot_open;
    bool exists = fs::is_regular_file(archive, ec);
    if ((action == act_delete || action == act_comment || action == act_zip_comment || action == act_freshen) &&
        !exists) {
        say(words[0] + " not found");
        return pk_no_zip;
    }
    archive_change change(archive);
    // zip adds ".zip" to a bare name: the copy carries it, the commit drops it.
    std::string work = change.begin(".zip");
    if (work.empty()) return pk_cannot_open;
    std::string names_file = (fs::path(change.folder()) / ".names").string();
    std::vector<std::string> moved;
    std::vector<std::string> expect;  // names the new archive must hold (a move)
    int rc = 0;

    if (action == act_delete || action == act_comment) {
        std::vector<member> all;
        if (!list_zip(archive, &all)) {
            say(words[0] + " is not a ZIP file");
            return pk_bad_zip;
        }
        std::vector<std::string> names;
        // Naming no member deletes none; a comment run without names goes
        // through them all. A name that could not be written anywhere safely
        // may still be deleted or commented: nothing is written.
        if (!specs.empty() || action == act_comment)
            for (const auto& m : match_members(all, specs, false, true)) names.push_back(m.name);
        if (names.empty()) {
            say("no matching members: nothing to do");
            return pk_nothing;
        }
        std::vector<std::string> args{zip, "-q", action == act_delete ? "-d" : "-c", work, "--"};
        for (const auto& n : names) args.push_back(zip_literal(n));
        // zip takes a name that is a folder where it runs for that folder's
        // members: it runs in an empty folder of its own.
        std::string empty = (fs::path(change.folder()) / "empty").string();
        fs::create_directory(empty, ec);
        tool_options o;
        o.cwd = empty;
        if (action == act_delete) o.stdin_closed = true;
        rc = run_tool(args, o);
    } else if (action == act_zip_comment) {
        // The comment comes on standard input (VELM redirects the file).
        rc = run_tool({zip, "-q", "-z", work});
    } else {
        // Add, update, freshen (and each with a move): files grouped by the
        // folder zip runs in, handed over on standard input.
        if (specs.empty()) specs.push_back("*.*");
        auto groups = group_add_files(specs, recurse, paths, archive, excludes);
        if (groups.empty()) {
            say("no files found: nothing to do");
            return pk_nothing;
        }
        std::unordered_set<std::string> before;
        if (exists && (action == act_freshen || action == act_update)) stored_names(archive, &before);
        for (const auto& g : groups) {
            std::vector<std::string> rel;
            for (const auto& r : g.rel) {
                if (r.find_first_of("\r\n") != std::string::npos) {
                    say("name with a line end left out: " + r);
                    continue;
                }
                rel.push_back(r);
                // Freshen moves only what the archive held.
                if (move && !(action == act_freshen && !before.count(r))) {
                    moved.push_back((fs::path(g.base) / r).string());
                    expect.push_back(r);
                }
            }
            if (rel.empty()) continue;
            if (!write_names(names_file, rel)) return pk_disk_full;
            std::vector<std::string> args{zip, "-q", "-D", "-nw"};
            if (action == act_freshen) args.push_back("-f");
            if (action == act_update) args.push_back("-u");
            if (!method.empty()) args.push_back(method);
            if (!password.empty()) {
                args.push_back("-P");
                args.push_back(password);
            }
            args.push_back(work);
            args.push_back("-@");
            tool_options o;
            o.cwd = g.base;
            o.stdin_file = names_file;
            rc = run_tool(args, o);
            // zip's "nothing to do" on one folder of an update is no failure.
            if (rc == 12 && (action == act_freshen || action == act_update)) rc = 0;
            if (rc != 0) break;
        }
    }
    if (rc != 0) {
        if (rc < 0) rc = pk_cannot_open;
        say("the archive was left as it was (zip ended with code " + std::to_string(rc) + ")");
        return rc;
    }
    if (move) {
        // Only what the new archive really holds may go from the disk.
        std::unordered_set<std::string> now;
        if (!stored_names(work, &now)) {
            say("the new archive cannot be read; " + words[0] + " was left as it was");
            return pk_bad_zip;
        }
        for (const auto& n : expect)
            if (!now.count(n)) {
                say(n + " is not in the new archive; " + words[0] + " and the files were left as they were");
                return pk_cannot_open;
            }
    }
    if (!change.commit()) return pk_disk_full;
    if (move && !remove_moved(moved)) return pk_cannot_open;
    return pk_ok;
}
