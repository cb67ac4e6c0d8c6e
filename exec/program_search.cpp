/*
 * Finds programs and directories the DOS way for the program runner, with every DOS access going
 * through port(). analyse_path turns a path into a drive, a directory, an 8.3 name and a set of
 * flags. It resolves the directory by changing into it, reading the current directory back and
 * then returning. find_program tests a given extension, or .COM, .EXE and .BAT, first in the named
 * place and then along PATH. It serves find_command_processor, which fills exec().comspec, while
 * split_redirection takes "<" and ">" forms out of a tail. find_swap_directory picks the first
 * usable, writable candidate.
 */
#include "exec/program_search.h"

#include <cctype>
#include <cstring>

#include "exec/exec_state.h"
#include "exec/exec_types.h"
#include "exec/pc_port.h"
#include "exec/run_program.h"
#include "base/text.h"
#include "base/paths.h"

namespace velm {

namespace {

// Limit for the typed directory part; a resolved directory may be two characters longer.
constexpr int dir_room = 66;
// Characters that end a file name in a command line (and a COMSPEC path).
constexpr const char* name_stops = ";,=+/\"[]|<> \t";

bool is_sep(char c) { return c == '\\' || c == '/'; }

// Keeps the private critical-error trap installed for one analysis.
class critical_trap {
public:
    // Installed on construction and removed on destruction, so every return from analyse removes
    // the trap; nothing happens when the entry is empty.
    critical_trap() {
        if (port().set_critical_trap) port().set_critical_trap(&hit_);
    }
    ~critical_trap() {
        if (port().set_critical_trap) port().set_critical_trap(nullptr);
    }
    bool hit() const { return hit_; }

private:
    // Its address is what the trap sets, so the object is never copied.
    bool hit_ = false;
};

// The drive's current directory as "\DIR\SUB\" ("\" for the root).
bool cwd_of(int drive1, std::string* out) {
    // get_cwd gives no leading backslash: "work\sub" becomes "\WORK\SUB\", and "" becomes "\".
    std::string d;
    if (port().get_cwd(drive1, &d) != 0) return false;
    *out = "\\" + text_upper(d);
    path_add_slash(*out);
    return true;
}

// Returns flags (>= 0) or an error: -4 bad drive letter, -1 current directory unreadable, -5 too
// long, -3 bad dots, -2 directory or attribute not reachable.
int analyse(std::string_view path, bool expect_file, path_parts* out) {
    std::size_t i = 0;
    while (i < path.size() && (path[i] == ' ' || path[i] == '\t')) ++i;
    path.remove_prefix(i);
    int flags = 0;
    int drive = 0;  // 1 = A
    if (path.size() >= 2 && path[1] == ':') {
        char d = text_upper_char(path[0]);
        // e.g. "1:X" gives -4.
        if (d < 'A' || d > 'Z') return -4;
        drive = d - 'A' + 1;
        flags |= pa_drive;
        path.remove_prefix(2);
    } else {
        // current_drive is 0-based, while drive here is 1-based.
        drive = port().current_drive() + 1;
    }
    std::string start_dir;
    if (!cwd_of(drive, &start_dir)) return -1;

    // Directory part: everything up to the last separator.
    std::size_t last = path.find_last_of("\\/");
    std::string dirpart;
    std::string_view rest = path;
    // "\DOS\EDIT.COM" splits into dirpart "\DOS\" and rest "EDIT.COM".
    if (last != std::string_view::npos) {
        dirpart.assign(path.substr(0, last + 1));
        rest = path.substr(last + 1);
        if (dirpart.size() > dir_room) return -5;
        flags |= pa_dir;
    }
    // "." and ".." (and "...": one more parent per further dot) are steps.
    if (rest == "." || rest.substr(0, 2) == "..") {
        std::size_t dots = 0;
        while (dots < rest.size() && rest[dots] == '.') ++dots;
        if (dots != rest.size()) return -3;
        // A single dot becomes ".\".
        std::string steps = dots == 1 ? ".\\" : "";
        for (std::size_t k = 1; k < dots; ++k) steps += "..\\";
        if (dirpart.size() + steps.size() > dir_room) return -5;
        dirpart += steps;
        flags |= pa_dir;
        rest = {};
    }
    // Name (8 characters kept) and extension (3).
    std::string name, ext;
    std::size_t k = 0;
    for (; k < rest.size() && rest[k] != '.'; ++k) {
        if (rest[k] == '?' || rest[k] == '*') flags |= pa_wild;
        flags |= pa_name;
        // Characters past eight are dropped but still set the flags: "LONGFILENAME" keeps
        // "LONGFILE".
        if (name.size() < 8) name.push_back(text_upper_char(rest[k]));
    }
    if (k < rest.size()) {
        flags |= pa_ext;
        ext = ".";
        // The extension keeps the dot and at most three characters.
        for (++k; k < rest.size() && ext.size() < 4; ++k) {
            if (rest[k] == '?' || rest[k] == '*') flags |= pa_wild;
            ext.push_back(text_upper_char(rest[k]));
        }
    }
    // Resolve the directory by going there and asking DOS where we are.
    std::string dir = start_dir;
    std::string drv = std::string(1, static_cast<char>('A' + drive - 1)) + ":";
    if (!dirpart.empty()) {
        std::string target = dirpart;
        // The trailing separator is dropped except for a lone "\".
        if (target.size() > 1 && is_sep(target.back())) target.pop_back();
        // The start directory without its trailing backslash, used to go back afterwards.
        std::string back = start_dir.size() > 1 ? start_dir.substr(0, start_dir.size() - 1)
                                                : start_dir;
        if (port().chdir((drv + target).c_str()) != 0) return -2;
        bool ok = cwd_of(drive, &dir);
        // The drive's current directory is restored before any result is used, even when reading
        // it failed.
        port().chdir((drv + back).c_str());
        if (!ok) return -2;
    }
    if (dir.size() > dir_room + 2) return -5;
    std::string full = drv + dir + name + ext;
    // Wildcard names skip the existence check.
    if (!(flags & pa_wild)) {
        if (!name.empty() || !ext.empty()) {
            std::uint8_t attr = 0;
            // 0x16 lets hidden, system and directory entries be found.
            if (port().find_first(full.c_str(), 0x16, &attr) == 0) {
                if (attr & 0x10) {
                    // For a directory where no file is expected, the name joins the directory:
                    // "C:\DOS" becomes dir "\DOS\", and the entry's attributes go into bits 8 and
                    // up.
                    if (!expect_file) {
                        if (dir.size() + name.size() + ext.size() + 1 > dir_room + 2) return -5;
                        dir += name + ext + "\\";
                        name.clear();
                        ext.clear();
                        full = drv + dir;
                        flags = (flags & ~(pa_ext | pa_name)) | pa_dir | ((attr & 0x7F) << 8);
                    }
                } else {
                    // An existing file sets pa_exists, with its attributes in the high byte.
                    flags |= pa_exists | ((attr & 0x7F) << 8);
                }
            }
        } else if (dir == "\\") {
            flags |= pa_directory;
        } else {
            std::uint16_t attr = 0;
            // full ends in a backslash, which get_attr must not see.
            std::string p = full.substr(0, full.size() - 1);
            if (port().get_attr(p.c_str(), &attr) != 0) return -2;
            flags |= (attr & 0x7F) << 8;
        }
    }
    out->drive.assign(drv);
    out->dir.assign(dir);
    out->name.assign(name);
    out->ext.assign(ext);
    out->full.assign(full);
    return flags;
}

bool file_exists(const std::string& full) {
    std::uint8_t attr = 0;
    // Attributes 0x06 let hidden and system files match; directories are rejected.
    return port().find_first(full.c_str(), 0x06, &attr) == 0 && !(attr & 0x10);
}

// The test of one candidate: explicit extension, or .COM, .EXE, .BAT.
int try_candidate(const path_parts& p, int flags, fixed_str<81>* name) {
    std::string base = std::string(p.drive.view()) + std::string(p.dir.view()) +
                       std::string(p.name.view());
    // A host program has no extension; it answers for NAME.COM and NAME.EXE.
    auto host_program = [&](std::string_view ext) {
        // For .COM or .EXE, a file named like the base without extension also counts.
        return (text_iequal(ext, ".COM") || text_iequal(ext, ".EXE")) && file_exists(base);
    };
    if (flags & pa_ext) {
        // Any explicit extension other than .BAT counts as a program, and the name becomes the
        // full analysed path.
        int kind = text_iequal(p.ext.view(), ".BAT") ? prog_batch : prog_program;
        if (!(flags & pa_exists) && !host_program(p.ext.view())) return prog_none;
        name->assign(p.full.view());
        return kind;
    }
    // First match wins: with TOOL.EXE and TOOL.BAT both present, TOOL.EXE is taken.
    static constexpr struct { const char* ext; int kind; } order[] = {
        {".COM", prog_program}, {".EXE", prog_program}, {".BAT", prog_batch}};
    for (const auto& o : order) {
        std::string cand = base + o.ext;
        if (file_exists(cand) || host_program(o.ext)) {
            name->assign(cand);
            return o.kind;
        }
    }
    return prog_none;
}

// Archives are extracted into the work directory: a program found there (an
// inner archive named UNZIP.BAT, say) is the archive's, never the user's.
bool in_work_dir(const path_parts& p) {
    std::string_view work = exec().work_dir.view();
    if (work.empty()) return false;
    std::string dir = std::string(p.drive.view()) + std::string(p.dir.view());
    std::string w = text_upper(work);
    path_add_slash(w);
    // The work directory gets a trailing backslash, so "C:\WORK" does not claim "C:\WORK2\".
    return text_upper(dir).compare(0, w.size(), w) == 0;
}

}  // namespace

int analyse_path(std::string_view path, bool expect_file, path_parts* out) {
    *out = path_parts{};
    critical_trap trap;
    int r = analyse(path, expect_file, out);
    // A critical error turns any result into -6, and every failure clears *out.
    if (trap.hit()) r = -6;
    if (r < 0) *out = path_parts{};
    return r;
}

bool path_is_file(std::string_view path) {
    std::uint16_t attr = 0;
    std::string p(path);
    return port().get_attr(p.c_str(), &attr) == 0 && !(attr & 0x10);
}

int find_program(fixed_str<81>* name) {
    // An empty name means the command processor, and -7 when none is known.
    if (name->empty()) return exec().comspec.empty() ? -7 : prog_comspec;
    path_parts p;
    int flags = analyse_path(name->view(), true, &p);
    if (flags < 0) return flags;
    // Wildcards or a missing name give -3.
    if ((flags & pa_wild) || !(flags & pa_name)) return -3;
    int kind = in_work_dir(p) ? prog_none : try_candidate(p, flags, name);
    // A name with a drive or directory is never looked up on PATH.
    if (kind != prog_none || (flags & (pa_drive | pa_dir))) return kind;

    std::string path;
    if (!port().getenv("PATH", &path)) return prog_none;
    std::string file = std::string(p.name.view()) + std::string(p.ext.view());
    std::size_t pos = 0;
    // "<=" lets a final empty element through: "C:\DOS;;D:\BIN" yields "C:\DOS", "" and "D:\BIN",
    // and empty ones are skipped.
    while (pos <= path.size()) {
        std::size_t end = path.find(';', pos);
        if (end == std::string::npos) end = path.size();
        std::string_view elem(path.data() + pos, end - pos);
        pos = end + 1;
        while (!elem.empty() && elem.front() == ' ') elem.remove_prefix(1);
        if (elem.empty()) continue;
        std::string cand(elem);
        char last = cand.back();
        // An element ending in ':' gets no backslash, so "C:" with TOOL gives "C:TOOL" in that
        // drive's current directory.
        if (last != '\\' && last != '/' && last != ':') cand.push_back('\\');
        cand += file;
        path_parts q;
        int f = analyse_path(cand, true, &q);
        // Candidates that fail, have no name or lie in the work directory are passed over.
        if (f <= 0 || !(f & pa_name) || in_work_dir(q)) continue;
        kind = try_candidate(q, f, name);
        if (kind != prog_none) return kind;
    }
    return prog_none;
}

void find_command_processor() {
    exec_state& st = exec();
    // Once found, the command processor is kept.
    if (!st.comspec.empty()) return;
    std::string cs;
    if (port().getenv("COMSPEC", &cs) && !cs.empty()) {
        std::size_t first = cs.find_first_not_of(" \t");
        std::size_t sep = first == std::string::npos ? std::string::npos
                                                     : cs.find_first_of(name_stops, first);
        std::string args;
        if (sep != std::string::npos) {
            // Only a blank run ends the path; what follows is the switches.
            std::size_t after = sep;
            while (after < cs.size() && (cs[after] == ' ' || cs[after] == '\t')) ++after;
            args = cs.substr(after);
            // "C:\COMMAND.COM /E:512" gives the path "C:\COMMAND.COM" and switches "/E:512 " with
            // one blank appended.
            if (after > sep) cs.resize(sep);
            if (args.size() > 79) args.resize(79);
            if (!args.empty()) args += ' ';
        }
        fixed_str<81> path(cs);
        if (!path.empty() && find_program(&path) > 0) {
            st.comspec = path;
            st.comspec_args.assign(args);
            return;
        }
    }
    // Fallback: COMMAND.COM, searched like any command, with no switches.
    st.comspec_args.clear();
    fixed_str<81> path("COMMAND.COM");
    if (find_program(&path) > 0)
        st.comspec = path;
    else
        st.comspec.clear();
}

// Each "<", ">", ">>", ">&" or ">>&" and its file name are cut out of the tail; append keeps a
// leading ">", so ">>LOG" stores ">LOG". Returns -1 when a name is missing or a stream appears
// twice.
int split_redirection(std::string* tail, redirections* r) {
    std::size_t pos = 0;
    bool seen[3] = {false, false, false};
    while ((pos = tail->find_first_of("<>", pos)) != std::string::npos) {
        std::size_t p = pos;
        int stream;
        bool append = false;
        if ((*tail)[p] == '<') {
            stream = 0;
            ++p;
        } else {
            ++p;
            stream = 1;
            if (p < tail->size() && (*tail)[p] == '&') {
                stream = 2;
                ++p;
            }
            if (p < tail->size() && (*tail)[p] == '>') {
                append = true;
                ++p;
                // ">>&" also names standard error.
                if (stream == 1 && p < tail->size() && (*tail)[p] == '&') {
                    stream = 2;
                    ++p;
                }
            }
        }
        while (p < tail->size() && ((*tail)[p] == ' ' || (*tail)[p] == '\t')) ++p;
        std::size_t end = tail->find_first_of(name_stops, p);
        if (end == std::string::npos) end = tail->size();
        if (end == p || seen[stream]) return -1;
        seen[stream] = true;
        std::string nm = (append ? ">" : "") + tail->substr(p, end - p);
        (stream == 0 ? r->in : stream == 1 ? r->out : r->err) = nm;
        // Searching goes on from pos because the text there was removed; names end at name_stops,
        // so "<IN>OUT" yields both.
        tail->erase(pos, end - pos);
    }
    return 0;
}

namespace {

// The read-only attribute speaks of the owner; a user who is not the owner
// (the root directory of the default configuration, for anyone but root)
// may still be refused. A unique file made and removed again tells.
bool may_create_in(const std::string& dir) {
    // Without a create_unique entry, writing is assumed possible.
    if (!port().create_unique) return true;
    std::string path = dir;
    int h = -1;
    if (port().create_unique(&path, 0, &h) != 0) return false;
    if (port().close) port().close(h);
    if (port().unlink) port().unlink(path.c_str());
    return true;
}

}  // namespace

int find_swap_directory(std::string* name) {
    // Room for all six candidates: swap_dir, TMP, TEMP, the work directory, ".\" and "\".
    std::string cands[6];
    int n = 0;
    if (!exec().swap_dir.empty()) cands[n++] = std::string(exec().swap_dir.view());
    std::string v;
    if (port().getenv("TMP", &v) && !v.empty()) cands[n++] = v;
    if (port().getenv("TEMP", &v) && !v.empty()) cands[n++] = v;
    // VELM's own work directory is always its user's to write in.
    if (!exec().work_dir.empty()) cands[n++] = std::string(exec().work_dir.view());
    cands[n++] = ".\\";
    cands[n++] = "\\";
    for (int i = 0; i < n; ++i) {
        path_parts p;
        int f = analyse_path(cands[i], false, &p);
        // Accepted only as an existing directory without the read-only flag.
        if (f > 0 && (f & pa_directory) && !(f & pa_readonly)) {
            std::string dir(p.full.view());
            path_add_slash(dir);
            if (!may_create_in(dir)) {
                if (exec().trace == '1' || exec().trace == '2')
                    exec_print("Swap directory " + dir + " is not writable, trying the next\n");
                continue;
            }
            *name = dir;
            return 1;
        }
    }
    // With no candidate left, the name is emptied and 0 returned.
    name->clear();
    return 0;
}

}  // namespace velm
