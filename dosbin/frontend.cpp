// The shared part of the DOS front ends.
#include "dosbin/frontend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <unordered_set>

#include "platform/dos.h"
#include "platform/host_exec.h"
#include "base/text.h"

namespace velm::dosbin {

namespace fs = std::filesystem;

namespace {

// The program name that say puts before every message; set_program_name stores the caller's
// pointer, not a copy of the text.
const char* g_name = "DOSBIN";


// Glob of one part (name or extension) with "*" and "?", case-insensitive.
bool part_match(std::string_view p, std::string_view s) {
    // Greedy glob with one step of backtracking: star holds the pattern position of the last "*"
    // seen, and mark holds the text position that "*" began at. Example: "A*C" against "ABBC": A
    // matches, "*" sets star=1 and mark=1, and "C" fails on each "B" until mark reaches 3, where
    // it matches.
    std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || text_upper_char(p[pi]) == text_upper_char(s[si]))) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    // DOS: "?" also matches the end of a name, as "*" does.
    while (pi < p.size() && (p[pi] == '*' || p[pi] == '?')) ++pi;
    // The match holds only when the whole pattern was used up, so any literal left over fails.
    return pi == p.size();
}

// Splits at the last dot, so "A.B.C" gives base "A.B" and ext "C". dot tells "NAME." (dot true,
// empty ext) apart from "NAME" (dot false).
void split_ext(std::string_view s, std::string_view* base, std::string_view* ext, bool* dot) {
    auto d = s.rfind('.');
    // A leading dot ("..." or ".profile") is part of the name.
    if (d == std::string_view::npos || d == 0) {
        *base = s;
        *ext = {};
        *dot = false;
    } else {
        *base = s.substr(0, d);
        *ext = s.substr(d + 1);
        *dot = true;
    }
}

// ".velm-x" + process id + "-" + a random part: the id tells a later run
// whether the owner is still alive.
std::string private_name(const char* prefix) {
    // Seeded once per process from the clock and the pid, so successive calls in one run give
    // different suffixes.
    static std::mt19937_64 rng(static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()) ^ static_cast<std::uint64_t>(host_pid()));
    char buf[64];
    // Example: prefix ".velm-x" and pid 1234 give ".velm-x1234-" and then exactly 8 hex digits,
    // since the random part is masked to 32 bits.
    std::snprintf(buf, sizeof buf, "%s%d-%08llx", prefix, host_pid(),
                  static_cast<unsigned long long>(rng() & 0xFFFFFFFFull));
    return buf;
}

// The owner's process id of a private folder's name, 0 when the name is none.
int private_owner(const std::string& name) {
    // Only the two prefixes passed by extract_via_stage and archive_change are recognised.
    for (const char* prefix : {".velm-x", ".velm-a"}) {
        std::size_t n = std::strlen(prefix);
        if (name.compare(0, n, prefix) != 0) continue;
        std::size_t i = n, pid = 0;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000) pid = pid * 10 + (name[i++] - '0');
        // No digits, a name that ends after them, or no "-" after them all give 0, so an ordinary
        // folder such as ".velm-xyz" is never taken for a private one.
        if (i == n || i >= name.size() || name[i] != '-') return 0;
        return static_cast<int>(pid);
    }
    return 0;
}

// "\uXXXX" and the other JSON escapes of a string that starts after its quote.
std::string json_string(const std::string& s, std::size_t* i) {
    std::string out;
    while (*i < s.size() && s[*i] != '"') {
        char c = s[(*i)++];
        // A backslash that is the last character of the input is kept as a plain character.
        if (c != '\\' || *i >= s.size()) {
            out += c;
            continue;
        }
        char e = s[(*i)++];
        switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned v = std::stoul(s.substr(*i, 4), nullptr, 16);
                *i += 4;
                if (v < 0x80) {
                    out += static_cast<char>(v);
                } else if (v < 0x800) {
                    out += static_cast<char>(0xC0 | (v >> 6));
                    out += static_cast<char>(0x80 | (v & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (v >> 12));
                    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (v & 0x3F));
                }
                break;
            }
            default: out += e;
        }
    }
    ++*i;
    return out;
}

// Returns Unix seconds in UTC, or 0 when fewer than six date and time fields are read. A missing
// zone leaves sign '+' and off 0, so the time is read as UTC.
std::int64_t parse_stamp(const std::string& t) {
    // "2026-12-12 22:21:11 +0000"
    std::tm tm{};
    int off = 0;
    char sign = '+';
    if (std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d %c%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &sign, &off) < 6)
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC, whatever zone the host uses.
    std::int64_t secs = static_cast<std::int64_t>(timegm(&tm));
    // The offset is hhmm: +0130 gives 1*3600 + 30*60 = 5400. A local time ahead of UTC has its
    // offset subtracted to reach UTC, and a "-" zone has it added.
    std::int64_t offs = (off / 100) * 3600 + (off % 100) * 60;
    return sign == '-' ? secs + offs : secs - offs;
}

// Last write time as Unix seconds, or 0 when the file cannot be read. This is the value the
// "newer" overwrite mode compares.
std::int64_t file_mtime(const fs::path& p) {
    std::error_code ec;
    auto t = fs::last_write_time(p, ec);
    if (ec) return 0;
    auto sys = std::chrono::file_clock::to_sys(t);
    return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

bool ask_overwrite(const std::string& name) {
    // The question is flushed before waiting, so it shows before the key is read.
    std::fprintf(stderr, "%s exists. Overwrite it (y/n)? ", name.c_str());
    std::fflush(stderr);
    int c = host_read_answer();
    bool yes = c == 'y' || c == 'Y';
    // The key is shown as the answer, as DOS echoes it; no answer is a no.
    std::fputs(yes ? "y\n" : "n\n", stderr);
    return yes;
}

}  // namespace

// Besides naming messages, this is where host_guard_interrupts is called for the process.
void set_program_name(const char* name) {
    g_name = name;
    host_guard_interrupts();
}
const char* program_name() { return g_name; }

void say(const std::string& text) {
    // Each message goes to stderr as "NAME: text" and is flushed at once.
    std::fprintf(stderr, "%s: %s\n", g_name, text.c_str());
    std::fflush(stderr);
}

// Example: refuse("ZIP", "update", "the unzip program", 2) prints "DOSBIN: ZIP update is not
// possible here: the unzip program." and returns 2.
int refuse(const std::string& format, const std::string& operation, const std::string& needed, int code) {
    say(format + " " + operation + " is not possible here: " + needed + ".");
    return code;
}

std::string self_dir() { return host_self_dir(); }

std::string dos_short_name(const std::string& host_file) {
    // The drive map is built from VELM_DRIVE_A to VELM_DRIVE_Z on the first call only, so later
    // changes to the environment are not seen.
    static bool mapped = false;
    if (!mapped) {
        dos_reset();
        for (int i = 0; i < 26; ++i) {
            std::string var = std::string("VELM_DRIVE_") + static_cast<char>('A' + i);
            if (const char* root = std::getenv(var.c_str())) dos_map_drive(i, root);
        }
        mapped = true;
    }
    std::string dos;
    std::error_code ec;
    // When host_to_dos succeeds (returns 0), the result is the last component of the DOS path,
    // after its final backslash.
    if (host_to_dos(fs::absolute(host_file, ec).string(), &dos) == 0) {
        auto cut = dos.rfind('\\');
        return cut == std::string::npos ? dos : dos.substr(cut + 1);
    }
    // Off every drive: the name cut to 8.3 as DOS would take it.
    std::string_view base, ext;
    bool dot = false;
    std::string name = fs::path(host_file).filename().string();
    split_ext(name, &base, &ext, &dot);
    // Example: "longfilename.text" becomes "LONGFILE.TEX"; the split is at the last dot.
    std::string out = text_upper(base.substr(0, 8));
    if (dot) out += "." + text_upper(ext.substr(0, 3));
    return out;
}

std::string host_tool(const char* name, const char* package) {
    // An empty result means the tool was not found. The message names the package, and the caller
    // must check for the empty path.
    std::string p = host_find_program(name, host_self_dir());
    if (p.empty()) say(std::string("the host program ") + name + " is missing (Debian package " + package + ")");
    return p;
}

// Maps the front-end options onto host_run: quiet sends stdout to null, and capture is passed
// through as a pointer. The exit status is host_run's.
int run_tool(const std::vector<std::string>& argv, const tool_options& opt) {
    host_run_options o;
    o.cwd = opt.cwd;
    o.stdin_closed = opt.stdin_closed;
    o.stdin_file = opt.stdin_file;
    o.stdout_null = opt.quiet;
    o.capture = opt.capture;
    return host_run(argv, o);
}

bool has_wildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool dos_name_match(std::string_view pattern, std::string_view name, bool star_all) {
    // "*.*" matches every name, including names without an extension; a lone "*" does so only when
    // star_all is set.
    if (pattern == "*.*" || (star_all && pattern == "*")) return true;
    std::string_view pb, pe, nb, ne;
    bool pdot, ndot;
    split_ext(pattern, &pb, &pe, &pdot);
    split_ext(name, &nb, &ne, &ndot);
    // Without wildcards the whole name is compared, ignoring case.
    if (!has_wildcards(pattern)) return text_iequal(pattern, name);
    // A pattern with no dot matches only names without an extension: "*" with star_all false
    // matches "README" but not "README.TXT", and "*." also matches only names without an
    // extension.
    if (!pdot) return !ndot && part_match(pb, nb);  // "*" or "A*": names without extension
    // Base and extension are matched separately: "A?.T*" against "AB.TXT" matches both parts,
    // while "*.TXT" against "X" fails on the empty extension.
    return part_match(pb, nb) && part_match(pe, ne);
}

bool member_match(std::string_view spec, std::string_view member, bool star_all) {
    // Both sides use "/" separators. Trailing slashes are dropped from the member, so a directory
    // entry "docs/" compares as "docs".
    std::string s(spec), m(member);
    std::replace(s.begin(), s.end(), '\\', '/');
    std::replace(m.begin(), m.end(), '\\', '/');
    while (!m.empty() && m.back() == '/') m.pop_back();
    auto scut = s.rfind('/');
    auto mcut = m.rfind('/');
    std::string_view sname = scut == std::string::npos ? std::string_view(s) : std::string_view(s).substr(scut + 1);
    std::string_view mname = mcut == std::string::npos ? std::string_view(m) : std::string_view(m).substr(mcut + 1);
    if (scut != std::string::npos) {
        std::string_view sdir = std::string_view(s).substr(0, scut);
        std::string_view mdir = mcut == std::string::npos ? std::string_view() : std::string_view(m).substr(0, mcut);
        while (!sdir.empty() && sdir.front() == '/') sdir.remove_prefix(1);
        if (!text_iequal(sdir, mdir)) return false;
    } else if (!has_wildcards(sname) && mcut != std::string::npos) {
        // A plain name without a directory names a member in the root.
        return false;
    }
    // A wildcard name without a folder reaches this point for members in any folder: "*.txt"
    // matches "docs/a.txt".
    return dos_name_match(sname, mname, star_all);
}

// Returns why a member name may not be written, or an empty string when it may be.
std::string unsafe_member(std::string_view name) {
    if (name.empty()) return "an empty name";
    if (name[0] == '/' || name[0] == '\\') return "an absolute path";
    if (name.size() >= 2 && name[1] == ':') return "a drive letter";
    std::size_t i = 0;
    // Using <= makes the last component, after the final separator, checked too. Each component is
    // compared whole, so "a/../b" is refused and "a..b" is not.
    while (i <= name.size()) {
        std::size_t j = name.find_first_of("/\\", i);
        if (j == std::string_view::npos) j = name.size();
        if (name.substr(i, j - i) == "..") return "a path leading out of the target directory";
        i = j + 1;
    }
    return {};
}

// A file that cannot be opened yields an empty list. Inner blanks are kept, so a name with spaces
// stays one entry.
std::vector<std::string> read_list(const std::string& host_path) {
    std::vector<std::string> out;
    std::ifstream in(host_path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Strips trailing CR, the DOS end-of-file byte 0x1A, blanks and tabs; lines that are left
        // empty are skipped.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\x1a' || line.back() == ' ' ||
                                 line.back() == '\t'))
            line.pop_back();
        std::size_t lead = line.find_first_not_of(" \t");
        if (lead == std::string::npos) continue;
        out.push_back(line.substr(lead));
    }
    return out;
}

std::string dos_to_host(const std::string& dos) {
    // Only "X:" forms are handled; anything else gives an empty string.
    if (dos.size() < 2 || dos[1] != ':') return {};
    char drive = text_upper_char(dos[0]);
    if (drive < 'A' || drive > 'Z') return {};
    std::string var = std::string("VELM_DRIVE_") + drive;
    const char* root = std::getenv(var.c_str());
    // An unmapped C: falls back to the host root.
    if (!root && drive == 'C') root = "/";
    if (!root) return {};
    fs::path p(root);
    std::string rest = dos.substr(2);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        std::string part = rest.substr(i, j - i);
        i = j + 1;
        // Empty and "." components are skipped; ".." is appended as it stands.
        if (part.empty() || part == ".") continue;
        // Host names are found without regard to case, as DOS does.
        std::error_code ec;
        fs::path found = p / part;
        // The directory is searched without regard to case only when the exact name is missing.
        // The first match in directory order wins, and with none the name stays as given, so a
        // path that does not exist yet still resolves.
        if (!fs::exists(found, ec) && fs::is_directory(p, ec)) {
            for (auto& e : fs::directory_iterator(p, ec))
                if (text_iequal(e.path().filename().string(), part)) {
                    found = e.path();
                    break;
                }
        }
        p = found;
    }
    std::string out = p.string();
    // A trailing separator in the DOS path is kept on the host path.
    if (!rest.empty() && rest.back() == '/' && out.back() != '/') out += '/';
    return out;
}

std::string host_path(const std::string& word) {
    std::string w = word;
    if (w.size() >= 2 && w[1] == ':') w = dos_to_host(w);
    std::replace(w.begin(), w.end(), '\\', '/');
    // A single trailing dot is dropped ("NAME." becomes "NAME"), while "..", "a/." and "." are
    // kept.
    if (w.size() > 1 && w.back() == '.' && w[w.size() - 2] != '.' && w[w.size() - 2] != '/') w.pop_back();
    std::error_code ec;
    if (w.empty()) return w;
    // A path that exists is returned made absolute, with no case search.
    if (fs::exists(w, ec)) return fs::absolute(w, ec).string();
    // Otherwise the path is rebuilt one component at a time, keeping an absolute root.
    fs::path p = w[0] == '/' ? fs::path("/") : fs::path();
    std::size_t i = w[0] == '/' ? 1 : 0;
    while (i <= w.size()) {
        std::size_t j = w.find('/', i);
        if (j == std::string::npos) j = w.size();
        std::string part = w.substr(i, j - i);
        i = j + 1;
        if (part.empty()) continue;
        // The first component of a relative path is searched for in the current directory.
        fs::path dir = p.empty() ? fs::path(".") : p;
        fs::path found = p / part;
        if (!fs::exists(found, ec)) {
            for (auto& e : fs::directory_iterator(dir, ec))
                if (text_iequal(e.path().filename().string(), part)) {
                    found = p / e.path().filename();
                    break;
                }
        }
        p = found;
    }
    // A name ending in a separator keeps it (a target folder).
    std::string out = fs::absolute(p, ec).string();
    if (w.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

// Example: archive_path("backup", ".zip") resolves "backup.zip", while "backup." stops the default
// extension and host_path then drops the dot. Only the last component is checked for a dot, so
// "v2.d/backup" still gets the extension.
std::string archive_path(const std::string& word, const char* default_ext) {
    std::string w = word;
    std::replace(w.begin(), w.end(), '\\', '/');
    auto cut = w.rfind('/');
    std::string last = cut == std::string::npos ? w : w.substr(cut + 1);
    bool bare = !last.empty() && last.back() == '.' && last != "." && last != "..";
    if (!bare && !last.empty() && last.find('.') == std::string::npos && default_ext) return host_path(word + default_ext);
    return host_path(word);
}

bool expand_specs(const std::vector<std::string>& words, bool bang_lists, std::vector<std::string>* out) {
    for (const auto& w : words) {
        // "@list" is always a list file and "!list" only with bang_lists; a lone "@" or "!" is
        // kept as an ordinary spec.
        if (w.size() > 1 && (w[0] == '@' || (bang_lists && w[0] == '!'))) {
            std::string path = host_path(w.substr(1));
            std::error_code ec;
            std::ifstream probe(path, std::ios::binary);
            // On failure out may already hold entries from earlier words; the caller gets false
            // and does nothing.
            if (!fs::is_regular_file(path, ec) || !probe) {
                say("cannot read the list file " + w.substr(1) + ": nothing was done");
                return false;
            }
            // Lines from a list are taken as specs as they are, so "@" in a list does not nest.
            for (auto& l : read_list(path)) out->push_back(l);
        } else {
            out->push_back(w);
        }
    }
    return true;
}

// Backslash-escapes the characters zip takes as patterns. Example: "a*b[1].txt" becomes
// "a\*b\[1\].txt".
std::string zip_literal(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string unzip_literal(const std::string& name) {
    std::string out = zip_literal(name);
    // A leading "-" becomes "[-]", a bracket class that matches only "-", so the name does not
    // start with a dash. Example: "-x.txt" becomes "[-]x.txt".
    if (!out.empty() && out[0] == '-') out = "[-]" + out.substr(1);
    return out;
}

// Returns why a name cannot be given as one line of a list, or an empty string when it can.
std::string arj_list_trouble(std::string_view name) {
    if (name.find_first_of("*?[]") != std::string_view::npos) return "a wildcard in its name";
    if (name.find_first_of("\r\n") != std::string_view::npos) return "a line end in its name";
    if (!name.empty() && (name.front() == ' ' || name.back() == ' ' || name.front() == '\t' || name.back() == '\t'))
        return "a blank at the start or end of its name";
    return {};
}

bool parsed_switches::has_flag(int code) const {
    return std::find(flags.begin(), flags.end(), code) != flags.end();
}

// Searching from the back makes the last of repeated value switches win: "-pA -pB" gives "B".
// nullptr means the switch was never given.
const std::string* parsed_switches::value(int code) const {
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        if (it->first == code) return &it->second;
    return nullptr;
}

namespace {
// Entries marked exact compare with case, and the others ignore it. The first matching entry wins,
// so table order matters.
const switch_def* find_switch(char c, const switch_def* table, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto& d = table[i];
        if (d.exact ? d.letter == c : text_upper_char(d.letter) == text_upper_char(c)) return &d;
    }
    return nullptr;
}
// A null letter list means no letter may follow; case is ignored.
bool listed(char c, const char* letters) {
    if (!letters) return false;
    for (const char* p = letters; *p; ++p)
        if (text_upper_char(*p) == text_upper_char(c)) return true;
    return false;
}
}  // namespace

// word comes without its dash. Returns an error text, or an empty string when the word was taken.
std::string parse_switch_word(std::string_view word, const switch_def* table, std::size_t count,
                              parsed_switches* out) {
    std::string shown = "-" + std::string(word);
    if (word.empty()) return "unknown option " + shown;
    const switch_def* d = find_switch(word[0], table, count);
    if (!d) return "unknown option " + shown;
    switch (d->role) {
        case switch_role::value:
            // The rest of the word is the value, which can be empty ("-p" gives "").
            out->values.emplace_back(d->code, std::string(word.substr(1)));
            return {};
        case switch_role::action:
            // Zero counts as no action yet, so repeating the same action is accepted and a
            // different one is refused.
            if (out->action && out->action != d->code)
                return "option " + shown + " contradicts the command already given: nothing was done";
            out->action = d->code;
            // Every following letter must be in the action's follows list. Letters that are not
            // value letters are kept as modifiers, with their case as typed.
            for (std::size_t i = 1; i < word.size(); ++i) {
                char c = word[i];
                if (!listed(c, d->follows)) return "option " + shown + " is no combination this program knows";
                // A value letter listed after it takes the rest ("-xgSECRET").
                const switch_def* v = find_switch(c, table, count);
                if (v && v->role == switch_role::value) {
                    out->values.emplace_back(v->code, std::string(word.substr(i + 1)));
                    return {};
                }
                out->modifiers += c;
            }
            return {};
        case switch_role::flag:
            out->flags.push_back(d->code);
            // Following letters must be listed and must themselves be flags or a value letter.
            // Example: "-rs", with s listed after the flag r, gives the flags r and s.
            for (std::size_t i = 1; i < word.size(); ++i) {
                char c = word[i];
                const switch_def* f = listed(c, d->follows) ? find_switch(c, table, count) : nullptr;
                if (f && f->role == switch_role::value) {
                    out->values.emplace_back(f->code, std::string(word.substr(i + 1)));
                    return {};
                }
                if (!f || f->role != switch_role::flag) return "option " + shown + " is no combination this program knows";
                out->flags.push_back(f->code);
            }
            return {};
    }
    // Reached only for a role outside the three handled.
    return "unknown option " + shown;
}

bool list_with_lsar(const std::string& archive, std::vector<member>* out) {
    std::string lsar = host_tool("lsar", "unar");
    if (lsar.empty()) return false;
    std::string json;
    tool_options o;
    o.capture = &json;
    o.stdin_closed = true;
    // lsar -j prints the listing as JSON. It is read here by counting brackets instead of building
    // a full parse.
    int rc = run_tool({lsar, "-j", "--", archive}, o);
    if (rc != 0 || json.find("\"lsarContents\"") == std::string::npos) return false;
    // One object per member; the keys we need are plain strings and numbers.
    std::size_t pos = json.find("\"lsarContents\"");
    member cur;
    bool in_member = false;
    int depth = 0;
    // Scanning starts after the "[" that follows lsarContents. depth counts nesting inside that
    // array, and a "]" at depth 0 closes it.
    for (std::size_t i = json.find('[', pos) + 1; i < json.size(); ++i) {
        char c = json[i];
        // Arrays count as nesting too: a member's own lists (RAR's solid
        // parts) hold objects and keys that are not the member's.
        if (c == '{' || c == '[') {
            // A bracket opening at depth 0 starts an entry; only an object counts as a member.
            if (depth++ == 0) {
                cur = member();
                in_member = c == '{';
            }
        } else if (c == ']' && depth == 0) {
            break;
        } else if (c == '}' || c == ']') {
            // Closing back to depth 0 ends the member and stores it, with XADIndex kept for
            // unar_extract's -i.
            if (--depth == 0 && in_member) {
                out->push_back(cur);
                in_member = false;
            }
        } else if (c == '"' && depth == 1) {
            ++i;
            std::string key = json_string(json, &i);
            while (i < json.size() && (json[i] == ' ' || json[i] == ':')) ++i;
            if (i < json.size() && json[i] == '"') {
                ++i;
                std::string v = json_string(json, &i);
                // Stepping back one makes the loop's ++i land on the character after the value.
                --i;
                if (key == "XADFileName") cur.name = v;
                if (key == "XADLastModificationDate") cur.mtime = parse_stamp(v);
            } else if (i < json.size() && (json[i] == '{' || json[i] == '[')) {
                --i;  // a nested value: the loop counts its brackets
            } else {
                // Bare values (numbers, true, false) run to the next comma or closing brace.
                std::size_t e = json.find_first_of(",}", i);
                std::string v = json.substr(i, e - i);
                if (key == "XADIndex") cur.index = std::atoi(v.c_str());
                // A directory flag given either as 1 or as true is accepted.
                if (key == "XADIsDirectory") cur.dir = v.find('1') != std::string::npos || v.find("true") != std::string::npos;
                i = e - 1;
            }
        } else if (c == '"') {
            // Strings deeper down are skipped whole, so brackets inside them are not counted.
            ++i;
            json_string(json, &i);
            --i;
        }
    }
    return true;
}

namespace {

// Little-endian reads, as ZIP stores its numbers; the caller checks the bounds.
std::uint32_t get32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t get16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// The member names from the central directory, read here: one process less
// on every run. false (and nothing added) for anything unusual, which
// zipinfo then reads: ZIP64, names beyond ASCII (zipinfo converts their code
// page, and unzip matches the converted form), a directory that does not add up.
bool read_zip_directory(const std::string& archive, std::vector<member>* out) {
    std::ifstream in(archive, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::int64_t size = in.tellg();
    // 22 bytes is the smallest end-of-directory record.
    if (size < 22) return false;
    // The end record can follow up to 65535 bytes of comment, so only that much of the tail is
    // read.
    std::int64_t tail_len = std::min<std::int64_t>(size, 22 + 65535);
    std::string tail(static_cast<std::size_t>(tail_len), '\0');
    in.seekg(size - tail_len);
    if (!in.read(tail.data(), tail_len)) return false;
    std::int64_t eocd = -1;
    // Scanning backwards, a signature is taken only when its comment length makes the record end
    // exactly at the end of the file, so signature bytes inside a comment are passed over.
    for (std::int64_t i = tail_len - 22; i >= 0; --i)
        if (get32(tail, static_cast<std::size_t>(i)) == 0x06054b50 &&
            i + 22 + get16(tail, static_cast<std::size_t>(i) + 20) == tail_len) {
            eocd = i;
            break;
        }
    if (eocd < 0) return false;
    std::size_t e = static_cast<std::size_t>(eocd);
    // Offset 10 holds the entry count and offset 12 the directory size.
    std::uint32_t count = get16(tail, e + 10), cd_size = get32(tail, e + 12);
    // Counts of 0xFFFF or 0xFFFFFFFF mark ZIP64, and a nonzero disk number at offset 4 means a
    // split archive; both go to zipinfo.
    if (count == 0xFFFF || cd_size == 0xFFFFFFFFu || get16(tail, e + 4) != 0) return false;
    // Data put before the archive (a self-extractor) moves the directory:
    // it ends where the end record starts.
    std::int64_t cd_start = size - tail_len + eocd - cd_size;
    if (cd_start < 0) return false;
    std::string cd(cd_size, '\0');
    in.seekg(cd_start);
    if (!in.read(cd.data(), cd_size)) return false;
    std::vector<member> found;
    std::size_t p = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        // Each central header is 46 fixed bytes that begin with its signature.
        if (p + 46 > cd.size() || get32(cd, p) != 0x02014b50) return false;
        // Name, extra field and comment lengths sit at offsets 28, 30 and 32.
        std::size_t n = get16(cd, p + 28), x = get16(cd, p + 30), c = get16(cd, p + 32);
        if (p + 46 + n + x + c > cd.size()) return false;
        member m;
        m.name = cd.substr(p + 46, n);
        for (char ch : m.name)
            if (static_cast<unsigned char>(ch) >= 0x80 || ch == '\0' || ch == '\\') return false;
        m.index = static_cast<int>(k);
        m.dir = !m.name.empty() && m.name.back() == '/';
        found.push_back(m);
        p += 46 + n + x + c;
    }
    // out changes only after every entry has passed. mtime is not set on this path.
    out->insert(out->end(), found.begin(), found.end());
    return true;
}

}  // namespace

bool list_zip(const std::string& archive, std::vector<member>* out) {
    if (read_zip_directory(archive, out)) return true;
    std::string zipinfo = host_tool("zipinfo", "unzip");
    if (zipinfo.empty()) return false;
    std::string text;
    tool_options o;
    o.capture = &text;
    o.stdin_closed = true;
    int rc = run_tool({zipinfo, "-1", archive}, o);
    // Exit status 1 is accepted as well as 0.
    if (rc != 0 && rc != 1) return false;
    std::istringstream in(text);
    std::string line;
    int idx = 0;
    while (std::getline(in, line)) {
        member m;
        m.name = line;
        // Members are numbered in line order, and the names are taken exactly as printed.
        m.index = idx++;
        m.dir = !line.empty() && line.back() == '/';
        out->push_back(m);
    }
    return true;
}

namespace {
// The form names are compared in: "/" separators, no leading or trailing
// one, upper case.
std::string match_key(std::string_view name) {
    // Example: "\docs\Read.me/" gives "DOCS/READ.ME".
    std::string k;
    k.reserve(name.size());
    for (char c : name) k += c == '\\' ? '/' : text_upper_char(c);
    while (!k.empty() && k.back() == '/') k.pop_back();
    std::size_t lead = 0;
    while (lead < k.size() && k[lead] == '/') ++lead;
    return k.substr(lead);
}
}  // namespace

namespace {
// Sorts the specs into exact names and patterns once, so each member is then looked up rather than
// matched against every spec.
struct member_chooser {
    std::unordered_set<std::string> exact;
    std::vector<std::string> patterns;
    bool all = false;
    // A specification that is the whole name of a member names that member
    // only, even with "*" or "?" in it: a tagged member "*" is not every
    // member without an extension.
    member_chooser(const std::vector<std::string>& specs, const std::vector<member>& members) : all(specs.empty()) {
        std::unordered_set<std::string> names;
        for (const auto& s : specs)
            if (has_wildcards(s)) {
                // The set of member keys is built only when the first wildcard spec appears.
                if (names.empty())
                    for (const auto& m : members) names.insert(match_key(m.name));
                if (!names.count(match_key(s))) {
                    patterns.push_back(s);
                    continue;
                }
            }
        // A second pass puts plain specs, and wildcard specs equal to a member's whole name, into
        // exact. Example: with a member named "*", the spec "*" chooses that member only.
        for (const auto& s : specs)
            if (!has_wildcards(s) || names.count(match_key(s))) exact.insert(match_key(s));
    }
    bool wants(const std::string& name, bool star_all) const {
        if (all || exact.count(match_key(name))) return true;
        for (const auto& p : patterns)
            if (member_match(p, name, star_all)) return true;
        return false;
    }
};
}  // namespace

// with_dirs decides whether directory entries may be returned; the archive order is kept.
std::vector<member> match_members(const std::vector<member>& all, const std::vector<std::string>& specs,
                                  bool star_all, bool with_dirs) {
    member_chooser chooser(specs, all);
    std::vector<member> out;
    for (const auto& m : all)
        if ((with_dirs || !m.dir) && chooser.wants(m.name, star_all)) out.push_back(m);
    return out;
}

// Directories are never returned, and names that unsafe_member rejects are reported and counted.
// every ends true only when every file member was chosen and accepted, so such a result can be
// passed to unar_extract as every, which then names no indexes.
std::vector<member> select_members(const std::vector<member>& all, const std::vector<std::string>& specs,
                                   bool star_all, int* refused, bool* every) {
    member_chooser chooser(specs, all);
    std::vector<member> out;
    bool all_files = true;
    for (const auto& m : all) {
        if (m.dir) continue;
        bool want = chooser.wants(m.name, star_all);
        if (!want) {
            all_files = false;
            continue;
        }
        std::string why = unsafe_member(m.name);
        if (!why.empty()) {
            say("member " + m.name + " refused: " + why);
            if (refused) ++*refused;
            all_files = false;
            continue;
        }
        out.push_back(m);
    }
    if (every) *every = all_files;
    return out;
}

// Leftovers of dead processes in the parent folder are removed first. An empty path_ afterwards
// means no folder was made.
private_dir::private_dir(const std::string& parent, const char* prefix) {
    std::string where = parent.empty() ? "." : parent;
    remove_stale_private_dirs(where);
    for (int i = 0; i < 100 && path_.empty(); ++i) {
        std::error_code ec;
        fs::path p = fs::absolute(fs::path(where) / private_name(prefix), ec);
        if (ec) break;
        // Cleanup is registered before the folder is created, so the folder never exists without
        // being registered.
        slot_ = host_register_cleanup(p.string());
        // create_directory fails when the name is taken, and the loop then tries a fresh random
        // name, up to 100 times.
        if (fs::create_directory(p, ec) && !ec) {
            path_ = p.string();
        } else {
            host_unregister_cleanup(slot_);
            slot_ = -1;
            // The loop stops at once when the parent is not a directory, since further names
            // cannot help.
            if (!fs::is_directory(where, ec)) break;
        }
    }
}

private_dir::~private_dir() { remove(); }

// path_ is cleared, so the destructor's later call removes nothing more.
void private_dir::remove() {
    if (!path_.empty()) {
        std::error_code ec;
        fs::remove_all(path_, ec);
        path_.clear();
    }
    host_unregister_cleanup(slot_);
    slot_ = -1;
}

private_file::private_file(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    // The absolute path keeps naming the same file after the current directory changes. The file
    // is removed when the object is destroyed, unless keep was called.
    path_ = fs::absolute(path_, ec).string();
    slot_ = host_register_cleanup(path_);
}

private_file::~private_file() {
    if (slot_ >= 0) {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    host_unregister_cleanup(slot_);
}

void private_file::keep() {
    // slot_ -1 tells the destructor to leave the file in place.
    host_unregister_cleanup(slot_);
    slot_ = -1;
}

void remove_stale_private_dirs(const std::string& dir) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        int owner = private_owner(it->path().filename().string());
        // Skipped: names that are not private folders, this process's own, and those whose owner
        // still runs.
        if (owner <= 0 || owner == host_pid() || host_process_alive(owner)) continue;
        std::error_code ec2;
        fs::remove_all(it->path(), ec2);
    }
}

// Tries every file even after a failure, and returns false if any removal failed.
bool remove_moved(const std::vector<std::string>& host_files) {
    bool ok = true;
    for (const auto& f : host_files) {
        std::error_code ec;
        fs::remove(f, ec);
        if (ec) {
            say("cannot remove " + f + " (it is in the archive now): " + ec.message());
            ok = false;
        }
    }
    return ok;
}

int extract_via_stage(const extract_request& req, int (*fill)(const std::string& stage, void* ctx), void* ctx,
                      int fail_code, int* written) {
    std::string target = req.target.empty() ? fs::current_path().string() : req.target;
    // The stage is made inside the target folder itself.
    private_dir stage_dir(target, ".velm-x");
    const std::string& stage = stage_dir.path();
    if (stage.empty()) {
        say("cannot make a work folder in " + target);
        return fail_code;
    }
    int rc = fill(stage, ctx);
    int moved = 0;
    if (rc != 0) {
        // What a failed run left (a member cut short, garbage from a wrong
        // password) must not replace good files.
        stage_dir.remove();
        say("nothing was written to " + target);
        if (written) *written = 0;
        return rc;
    }
    bool failed = false;
    std::error_code ec;
    std::vector<fs::path> files;
    // Errors while walking end the walk; whatever was listed so far is still moved.
    for (auto it = fs::recursive_directory_iterator(stage, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Only plain files come out: a link made by the archive is never followed.
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) files.push_back(it->path());
    }
    // Sorting makes the order of moves and prompts follow the paths.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        // The part below the stage, by its text: fs::relative would resolve
        // every component of both paths (a dozen calls per file).
        fs::path rel = f.string().substr(stage.size() + 1);
        // Without keep_dirs each file lands directly in target, so two members of one name from
        // different folders meet, and the overwrite mode decides between them.
        fs::path dest = fs::path(target) / (req.keep_dirs ? rel : rel.filename());
        // symlink_status makes a dangling link count as existing.
        if (fs::exists(fs::symlink_status(dest, ec))) {
            bool replace = false;
            if (fs::is_directory(dest, ec)) {
                say(dest.string() + " is a directory, not replaced");
                failed = true;
                continue;
            }
            switch (req.overwrite) {
                case overwrite_mode::always: replace = true; break;
                // Only a staged copy that is strictly newer replaces; equal times keep the
                // existing file.
                case overwrite_mode::newer: replace = file_mtime(f) > file_mtime(dest); break;
                case overwrite_mode::ask: replace = ask_overwrite(rel.string()); break;
            }
            // Files that are kept as they were are not counted in written.
            if (!replace) continue;
        }
        if (req.keep_dirs) fs::create_directories(dest.parent_path(), ec);
        int err = host_replace_file(f.string(), dest.string());
        if (err != 0) {
            say("cannot write " + dest.string() + ": " + std::strerror(err));
            failed = true;
        } else {
            ++moved;
        }
    }
    stage_dir.remove();
    if (written) *written = moved;
    // A write failure turns success into fail_code, while written still counts the files that were
    // moved.
    if (rc == 0 && failed) rc = fail_code;
    return rc;
}

archive_change::archive_change(std::string archive) : archive_(std::move(archive)) {}

// Destroying dir_ removes the private folder and whatever is still in it, including an uncommitted
// work copy.
archive_change::~archive_change() = default;

const std::string& archive_change::folder() const {
    static const std::string none;
    // Empty until begin has made the folder.
    return dir_ ? dir_->path() : none;
}

// The tool works on a copy in a private folder beside the archive, and commit replaces the archive
// with it. An empty return means failure.
std::string archive_change::begin(const char* tool_ext) {
    fs::path a(archive_);
    std::error_code ec;
    existed_ = fs::exists(a, ec);
    std::string parent = a.parent_path().string();
    dir_ = std::make_unique<private_dir>(parent.empty() ? "." : parent, ".velm-a");
    if (dir_->path().empty()) {
        say("cannot make a work folder beside " + archive_);
        return {};
    }
    std::string name = a.filename().string();
    // Example: "BACKUP" with tool_ext ".zip" gives the work copy "BACKUP.zip".
    if (tool_ext && !a.has_extension()) name += tool_ext;
    work_ = (fs::path(dir_->path()) / name).string();
    // A new archive gets no copy; the tool creates the work file.
    if (existed_) {
        fs::copy_file(a, work_, ec);
        if (ec) {
            say("cannot copy " + archive_ + ": " + ec.message());
            return {};
        }
    }
    return work_;
}

bool archive_change::commit() {
    std::error_code ec;
    if (!fs::exists(work_, ec)) {
        // The tool removed the archive (its last member deleted): so do we.
        if (existed_) fs::remove(archive_, ec);
        return !ec;
    }
    // After the work copy replaces the archive, done_ records that.
    int err = host_replace_file(work_, archive_);
    if (err != 0) {
        say("cannot replace " + archive_ + ": " + std::strerror(err));
        return false;
    }
    done_ = true;
    return true;
}

std::vector<add_file> find_add_files(const std::string& spec_in, bool recurse, bool keep_paths) {
    std::vector<add_file> out;
    std::string spec = spec_in;
    if (spec.size() >= 2 && spec[1] == ':') spec = dos_to_host(spec);
    std::replace(spec.begin(), spec.end(), '\\', '/');
    auto cut = spec.rfind('/');
    std::string dir = cut == std::string::npos ? std::string() : spec.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? spec : spec.substr(cut + 1);
    std::error_code ec;
    // A spec ending in a separator means every file in that folder.
    if (pattern.empty()) pattern = "*.*";
    // A plain name that is a folder stands for the whole folder.
    if (!has_wildcards(pattern) && fs::is_directory(fs::path(dir.empty() ? "." : dir) / pattern, ec)) {
        dir += pattern + "/";
        pattern = "*.*";
    }
    // The folder names are taken relative to: the drive root for a host
    // path, the current directory for a relative one.
    std::string base;
    std::string below;
    // Example: with VELM_DRIVE_D=/srv/dos, "/srv/dos/games/" gives base "/srv/dos/" and below
    // "games/". The longest matching drive root wins, and "/" is used when none matches.
    if (!dir.empty() && dir[0] == '/') {
        std::string best = "/";
        for (char d = 'A'; d <= 'Z'; ++d) {
            std::string var = std::string("VELM_DRIVE_") + d;
            const char* root = std::getenv(var.c_str());
            if (!root) continue;
            std::string r = root;
            while (r.size() > 1 && r.back() == '/') r.pop_back();
            std::string rs = r == "/" ? r : r + "/";
            if (dir.compare(0, rs.size(), rs) == 0 && rs.size() > best.size()) best = rs;
        }
        base = best;
        below = dir.substr(best.size());
    } else {
        base = fs::current_path().string();
        below = dir;
    }
    std::vector<std::string> dirs{below};
    // Breadth-first: dirs grows while it is walked, so it is indexed by k.
    for (std::size_t k = 0; k < dirs.size(); ++k) {
        fs::path here = fs::path(base) / dirs[k];
        std::vector<fs::directory_entry> entries;
        for (auto& e : fs::directory_iterator(here, ec)) entries.push_back(e);
        // Entries are sorted so files come in the same order on every run.
        std::sort(entries.begin(), entries.end());
        for (auto& e : entries) {
            std::string name = e.path().filename().string();
            std::error_code ec2;
            // Links to folders are not followed, even with recurse.
            if (e.is_directory(ec2) && !e.is_symlink(ec2)) {
                if (recurse) dirs.push_back(dirs[k] + name + "/");
                continue;
            }
            if (!e.is_regular_file(ec2) || !dos_name_match(pattern, name)) continue;
            add_file f;
            // With keep_paths, rel carries the folders below base. Otherwise base is the file's
            // own folder and rel the bare name.
            if (keep_paths) {
                f.base = base;
                f.rel = dirs[k] + name;
            } else {
                f.base = (fs::path(base) / dirs[k]).string();
                f.rel = name;
            }
            out.push_back(f);
        }
    }
    return out;
}

bool write_names(const std::string& path, const std::vector<std::string>& names) {
    // The file is truncated and each name written on one line.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& n : names) {
        if (n.find_first_of("\r\n") != std::string::npos) {
            say("name with a line end left out: " + n);
            continue;
        }
        out << n << '\n';
    }
    out.close();
    if (!out) say("cannot write " + path);
    // The stream state after close decides the result.
    return static_cast<bool>(out);
}

std::vector<add_group> group_add_files(const std::vector<std::string>& specs, bool recurse, bool keep_paths,
                                       const std::string& archive, const std::vector<std::string>& excludes) {
    std::vector<add_group> groups;
    for (const auto& s : specs)
        for (const auto& f : find_add_files(s, recurse, keep_paths)) {
            bool skip = false;
            // Excludes are matched against the file name only, not its folders.
            for (const auto& x : excludes) skip = skip || dos_name_match(x, fs::path(f.rel).filename().string());
            std::error_code ec;
            // The archive itself is never added. Groups keep the order their base first appeared
            // in, and a rel already in its group is not added twice.
            if (skip || fs::equivalent(fs::path(f.base) / f.rel, archive, ec)) continue;
            auto it = std::find_if(groups.begin(), groups.end(), [&](const add_group& g) { return g.base == f.base; });
            if (it == groups.end()) {
                groups.push_back({f.base, {}});
                it = groups.end() - 1;
            }
            if (std::find(it->rel.begin(), it->rel.end(), f.rel) == it->rel.end()) it->rel.push_back(f.rel);
        }
    return groups;
}

int unar_extract(const std::string& archive, const std::vector<member>& members, const std::string& password,
                 const std::string& stage, bool every) {
    std::string unar = host_tool("unar", "unar");
    // -1 means unar is missing.
    if (unar.empty()) return -1;
    // -nr: an archive inside is a member like any other, never unpacked too.
    std::vector<std::string> args{unar, "-q", "-nr", "-D", "-f", "-k", "skip", "-o", stage};
    if (!password.empty()) {
        args.push_back("-p");
        args.push_back(password);
    }
    // When not every, members are named by their lsar index after -i.
    if (!every) args.push_back("-i");
    args.push_back("--");
    args.push_back(archive);
    if (!every)
        for (const auto& m : members) args.push_back(std::to_string(m.index));
    tool_options o;
    o.stdin_closed = true;
    o.quiet = true;
    return run_tool(args, o);
}

// Returns lsar's exit status, or -1 when lsar is missing.
int lsar_test(const std::string& archive, const std::string& password) {
    std::string lsar = host_tool("lsar", "unar");
    if (lsar.empty()) return -1;
    std::vector<std::string> args{lsar, "-t"};
    if (!password.empty()) {
        args.push_back("-p");
        args.push_back(password);
    }
    args.push_back("--");
    args.push_back(archive);
    tool_options o;
    o.stdin_closed = true;
    return run_tool(args, o);
}

std::string with_extension(const std::string& path, const std::string& ext) {
    fs::path p(path);
    // Example: "a/b.zip" with ".arj" gives "a/b.arj"; a path without an extension just gets ext
    // added.
    p.replace_extension(ext);
    return p.string();
}

}  // namespace velm::dosbin
