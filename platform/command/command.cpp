// Our COMMAND.COM. "/C line" runs one command line: words split at blanks,
// "<", ">", ">>" and "|" handled through the DOS handle services, the
// built-ins COPY, DEL, TYPE, CD, EXIT (and ECHO, REM, SET, drive changes),
// and MOVE and RENAME as 4DOS has them (the directory window runs its file
// operations through them under 4DOS),
// every other word started through DOS EXEC, .BAT files run line by line.
// Without "/C" it starts the user's login shell on the terminal. No text it
// is given ever reaches a host shell.
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/program_start.h"

namespace {

using namespace velm;

struct shell_state {
    bool echo = true;
    bool exit_requested = false;
    int exit_code = 0;
    int depth = 0;  // batch files calling batch files
};

shell_state g_shell;

std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

// Messages end lines the host's way: they land on a host terminal or file.
void put(int handle, std::string_view text) {
    std::size_t n;
    dos_write(handle, text.data(), text.size(), &n);
}

void say(std::string_view text) { put(1, text); }
void complain(std::string_view text) { put(2, text); }

std::string current_path() {
    int d = dos_get_current_drive();
    std::string dir;
    dos_get_current_dir(0, &dir);
    return std::string(1, static_cast<char>('A' + d)) + ":\\" + dir;
}

// ---- Finding programs -----------------------------------------------------

bool file_exists(const std::string& dos_path) {
    std::uint8_t a = 0;
    return dos_get_attributes(dos_path, &a) == 0 && !(a & dos_attr_directory);
}

// Full DOS path of a command word, searching the current directory and PATH
// with .COM, .EXE and .BAT as DOS does. Empty when not found.
std::string find_command(const std::string& word) {
    bool has_dir = word.find_first_of("\\:/") != std::string::npos;
    std::string base = word;
    auto last = base.find_last_of("\\:/");
    std::string name = last == std::string::npos ? base : base.substr(last + 1);
    bool has_ext = name.find('.') != std::string::npos;
    auto try_in = [&](const std::string& prefix) -> std::string {
        if (has_ext) return file_exists(prefix + word) ? prefix + word : std::string();
        for (const char* ext : {".COM", ".EXE", ".BAT"})
            if (file_exists(prefix + word + ext)) return prefix + word + ext;
        return {};
    };
    if (std::string hit = try_in(""); !hit.empty()) return hit;
    if (has_dir) return {};
    const char* path = dos_getenv("PATH");
    std::string_view p = path ? path : "";
    while (!p.empty()) {
        auto semi = p.find(';');
        std::string dir(p.substr(0, semi));
        while (!dir.empty() && dir.front() == ' ') dir.erase(0, 1);
        if (!dir.empty()) {
            if (dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += "\\";
            if (std::string hit = try_in(dir); !hit.empty()) return hit;
        }
        if (semi == std::string_view::npos) break;
        p.remove_prefix(semi + 1);
    }
    return {};
}

// ---- Built-ins ------------------------------------------------------------

int run_line(std::string line);
int run_batch(const std::string& path, const std::vector<std::string>& args);

bool is_dir(const std::string& p) {
    std::uint8_t a = 0;
    if (p.size() == 2 && p[1] == ':') return true;
    if (!p.empty() && (p.back() == '\\' || p.back() == '/')) {
        if (p.size() == 3 && p[1] == ':') return true;
        return dos_get_attributes(p.substr(0, p.size() - 1), &a) == 0 && (a & dos_attr_directory);
    }
    return dos_get_attributes(p, &a) == 0 && (a & dos_attr_directory);
}

std::string dir_part(const std::string& p) {
    auto cut = p.find_last_of("\\/");
    if (cut != std::string::npos) return p.substr(0, cut + 1);
    if (p.size() >= 2 && p[1] == ':') return p.substr(0, 2);
    return {};
}

// The names a file specification matches (files only).
std::vector<std::string> matches(const std::string& spec) {
    std::vector<std::string> out;
    dos_find_data dta{};
    dos_dta_guard own(&dta);
    std::string s = is_dir(spec) ? (spec.back() == '\\' || spec.back() == ':' ? spec : spec + "\\") + "*.*" : spec;
    std::string dir = dir_part(s);
    for (int rc = dos_find_first(s, 0); rc == 0; rc = dos_find_next()) out.push_back(dir + dta.name);
    return out;
}

std::string name_of(const std::string& p) { return p.substr(p.find_last_of("\\:") + 1); }

bool same_file(const std::string& a, const std::string& b) {
    std::string fa, fb;
    return dos_full_path(a, &fa) == 0 && dos_full_path(b, &fb) == 0 && fa == fb;
}

int drive_number(const std::string& p) {
    if (p.size() >= 2 && p[1] == ':') return upper(p.substr(0, 1))[0] - 'A';
    return dos_get_current_drive();
}

// Moves the complete file temp into the place of to: an old to is replaced
// in one step and keeps its host name; a new one takes the source's host
// name (and case) when it has the source's DOS name, else its DOS name.
int put_in_place(const std::string& temp, const std::string& to, const std::string& source) {
    std::uint8_t a = 0;
    if (dos_get_attributes(to, &a) == 0) return dos_replace(temp, to);
    std::string host;
    if (!source.empty() && upper(name_of(to)) == upper(name_of(source)) && dos_host_name(source, &host) == 0)
        return dos_rename_as(temp, to, host);
    return dos_rename(temp, to);
}

// Copies from to to. A new file is written beside the target under a
// temporary name and takes the target's place only once every byte is
// there, so a failed copy never costs the old target; the copy gets the
// source's host permissions, as cp gives them. append: the old COPY A+B
// joining, onto the target itself.
int copy_file(const std::string& from, const std::string& to, bool append) {
    if (same_file(from, to)) {
        complain("File cannot be copied onto itself\n");
        return 1;
    }
    int in = -1, out = -1;
    if (dos_open(from, dos_open_read, &in) != 0) {
        complain("File not found - " + from + "\n");
        return 1;
    }
    std::string temp;
    int rc = append ? dos_open(to, dos_open_write, &out) : dos_create_unique(dir_part(to).empty() ? "." : dir_part(to), 0, &out, &temp);
    if (rc != 0) {
        dos_close(in);
        complain("Cannot create " + to + "\n");
        return 1;
    }
    std::uint32_t pos;
    if (append) dos_seek(out, 0, dos_seek_end, &pos);
    int result = 0;
    for (;;) {
        std::uint32_t got = 0;
        constexpr std::uint32_t block = 1u << 20;
        if (dos_copy_data(in, out, block, &got) != 0) {
            result = 1;
            break;
        }
        if (got < block) {
            // Short: the end of the source, or a full disk.
            std::uint32_t at = 0, end = 0;
            dos_seek(in, 0, dos_seek_cur, &at);
            dos_seek(in, 0, dos_seek_end, &end);
            if (at != end) {
                complain("Insufficient disk space\n");
                result = 1;
            }
            break;
        }
    }
    std::uint16_t d, t;
    if (!append && result == 0 && dos_get_file_time(in, &d, &t) == 0) dos_set_file_time(out, d, t);
    if (!append && result == 0) dos_copy_access(in, out);
    dos_close(in);
    if (dos_close(out) != 0) result = 1;
    if (append) return result;
    if (result == 0 && put_in_place(temp, to, from) != 0) {
        complain("Cannot create " + to + "\n");
        result = 1;
    }
    if (result) {
        dos_set_attributes(temp, 0);
        dos_delete(temp);
    }
    return result;
}

// The names a command's switches ("/Y", "/A") leave.
std::vector<std::string> without_switches(const std::vector<std::string>& args) {
    std::vector<std::string> names;
    for (const auto& a : args)
        if (a.size() != 2 || a[0] != '/') names.push_back(a);
    return names;
}

// The target of one source: into a folder, or the name given.
std::string target_for(const std::string& source, const std::string& dst, bool to_dir) {
    if (!to_dir) return dst;
    std::string target = dst;
    if (!target.empty() && target.back() != '\\' && target.back() != ':') target += "\\";
    return target + name_of(source);
}

// The words of COPY, MOVE and RENAME without their switches, and the files
// the first names; false (said) when a needed word is missing or nothing
// matches.
bool take_sources(const std::vector<std::string>& args, std::size_t needed, std::vector<std::string>* names,
                  std::vector<std::string>* sources) {
    *names = without_switches(args);
    if (names->size() < needed) {
        complain("Required parameter missing\n");
        return false;
    }
    *sources = matches((*names)[0]);
    if (sources->empty()) {
        complain("File not found - " + (*names)[0] + "\n");
        return false;
    }
    return true;
}

int builtin_copy(const std::vector<std::string>& args) {
    std::vector<std::string> names, sources;  // /A /B /V /Y change nothing here
    if (!take_sources(args, 1, &names, &sources)) return 1;
    std::string src = names[0];
    std::string dst = names.size() > 1 ? names[1] : std::string();
    bool to_dir = dst.empty() || is_dir(dst);
    int copied = 0, failed = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Several files onto one file: DOS joins them.
        bool append = !to_dir && i > 0;
        if (copy_file(sources[i], target_for(sources[i], dst, to_dir), append) == 0) {
            ++copied;
        } else {
            ++failed;
        }
    }
    char msg[64];
    std::snprintf(msg, sizeof msg, "%9d file(s) copied\n", to_dir ? copied : (copied ? 1 : 0));
    say(msg);
    return failed ? 1 : 0;
}

// MOVE SOURCE TARGET (4DOS, DOS 6): a folder or a file name as the target;
// an existing target file is replaced, and only once the moved file is
// complete. Inside a drive the directory entry moves (host name and mode
// kept); across drives the file is copied, then the source deleted.
int builtin_move(const std::vector<std::string>& args) {
    std::vector<std::string> names, sources;
    if (!take_sources(args, 2, &names, &sources)) return 1;
    const std::string& dst = names[1];
    bool to_dir = is_dir(dst);
    if (!to_dir && sources.size() > 1) {
        complain("Cannot move several files onto one file\n");
        return 1;
    }
    int moved = 0, failed = 0;
    for (const auto& s : sources) {
        std::string target = target_for(s, dst, to_dir);
        if (same_file(s, target)) {
            complain("File cannot be moved onto itself - " + s + "\n");
            ++failed;
            continue;
        }
        int rc;
        if (drive_number(s) == drive_number(target)) {
            rc = put_in_place(s, target, s);
        } else {
            rc = copy_file(s, target, false);
            if (rc == 0) {
                dos_set_attributes(s, 0);
                if (dos_delete(s) != 0) {
                    complain("Access denied - " + s + "\n");
                    rc = 1;
                }
            }
        }
        if (rc != 0) {
            complain("Cannot move " + s + " to " + target + "\n");
            ++failed;
        } else {
            ++moved;
        }
    }
    char msg[64];
    std::snprintf(msg, sizeof msg, "%9d file(s) moved\n", moved);
    say(msg);
    return failed ? 1 : 0;
}

// A DOS wildcard name applied to a source name, as REN *.BAK does.
std::string apply_wildcards(const std::string& name, const std::string& pattern) {
    auto part = [](const std::string& n, const std::string& p) {
        std::string out;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i] == '*') {
                if (i < n.size()) out += n.substr(i);
                break;
            }
            if (p[i] == '?') {
                if (i < n.size()) out += n[i];
            } else {
                out += p[i];
            }
        }
        return out;
    };
    auto split = [](const std::string& n, std::string* base, std::string* ext) {
        auto dot = n.find('.');
        *base = n.substr(0, dot);
        *ext = dot == std::string::npos ? std::string() : n.substr(dot + 1);
    };
    std::string nb, ne, pb, pe;
    split(name, &nb, &ne);
    split(pattern, &pb, &pe);
    bool pattern_dot = pattern.find('.') != std::string::npos;
    std::string base = part(nb, pb), ext = pattern_dot ? part(ne, pe) : std::string();
    return ext.empty() ? base : base + "." + ext;
}

// RENAME (REN) SOURCE NAME: the new name in the source's folder (4DOS also
// takes a path on the same drive). An existing file of the new name is left
// alone and the rename fails, as on DOS.
int builtin_rename(const std::vector<std::string>& args) {
    std::vector<std::string> names, sources;
    if (!take_sources(args, 2, &names, &sources)) return 1;
    const std::string& dst = names[1];
    std::string dst_dir = dir_part(dst);
    std::string dst_name = name_of(dst);
    bool wild = dst_name.find_first_of("*?") != std::string::npos;
    int failed = 0;
    for (const auto& s : sources) {
        std::string name = wild ? apply_wildcards(name_of(s), dst_name) : dst_name;
        std::string target = (dst_dir.empty() ? dir_part(s) : dst_dir) + name;
        std::uint8_t a = 0;
        if (same_file(s, target) || dos_get_attributes(target, &a) == 0 || drive_number(s) != drive_number(target)) {
            complain("Duplicate file name or file not found - " + target + "\n");
            ++failed;
            continue;
        }
        std::string host;
        int rc = upper(name) == upper(name_of(s)) && dos_host_name(s, &host) == 0 ? dos_rename_as(s, target, host)
                                                                                   : dos_rename(s, target);
        if (rc != 0) {
            complain("Cannot rename " + s + " to " + target + "\n");
            ++failed;
        }
    }
    return failed ? 1 : 0;
}

int builtin_del(const std::vector<std::string>& args) {
    if (args.empty()) {
        complain("Required parameter missing\n");
        return 1;
    }
    int result = 0;
    for (const auto& spec : args) {
        if (spec.size() == 2 && spec[0] == '/') continue;
        auto names = matches(spec);
        if (names.empty()) {
            complain("File not found\n");
            result = 1;
        }
        for (const auto& n : names)
            if (dos_delete(n) != 0) {
                complain("Access denied - " + n + "\n");
                result = 1;
            }
    }
    return result;
}

int builtin_type(const std::vector<std::string>& args) {
    if (args.empty()) {
        complain("Required parameter missing\n");
        return 1;
    }
    int h;
    if (dos_open(args[0], dos_open_read, &h) != 0) {
        complain("File not found - " + args[0] + "\n");
        return 1;
    }
    char buf[32768];
    std::size_t got = 0, n = 0;
    while (dos_read(h, buf, sizeof buf, &got) == 0 && got > 0) {
        // ^Z ends a DOS text file.
        void* eof = std::memchr(buf, 0x1A, got);
        std::size_t len = eof ? static_cast<std::size_t>(static_cast<char*>(eof) - buf) : got;
        dos_write(1, buf, len, &n);
        if (eof) break;
    }
    dos_close(h);
    return 0;
}

int builtin_cd(const std::vector<std::string>& args) {
    if (args.empty() || (args[0].size() == 2 && args[0][1] == ':')) {
        int drive = args.empty() ? 0 : (upper(args[0])[0] - 'A' + 1);
        std::string dir;
        if (dos_get_current_dir(drive, &dir) != 0) {
            complain("Invalid drive specification\n");
            return 1;
        }
        char d = static_cast<char>('A' + (drive ? drive - 1 : dos_get_current_drive()));
        say(std::string(1, d) + ":\\" + dir + "\n");
        return 0;
    }
    if (dos_change_dir(args[0]) != 0) {
        complain("Invalid directory\n");
        return 1;
    }
    return 0;
}

// ---- Running one command --------------------------------------------------

std::vector<std::string> words_of(std::string_view s) { return split_tail(s); }

int run_external(const std::string& word, const std::string& tail) {
    std::string program = find_command(word);
    if (program.empty()) {
        complain("Bad command or file name\n");
        return 1;
    }
    if (upper(program).size() > 4 && upper(program).substr(program.size() - 4) == ".BAT") {
        std::vector<std::string> args{program};
        for (auto& w : words_of(tail)) args.push_back(w);
        return run_batch(program, args);
    }
    int rc = dos_exec(program, tail);
    if (rc != 0) {
        complain(rc == dos_bad_format ? "Bad command or file name\n" : "Cannot execute " + program + "\n");
        return 1;
    }
    return dos_get_return_code() & 0xFF;
}

// One simple command (no pipes, redirections already taken out).
int run_simple(std::string line) {
    std::size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string::npos) return 0;
    line.erase(0, lead);
    // The command word ends at a blank, or where DOS ends it ("CD\", "CD..").
    std::size_t end = line.find_first_of(" \t");
    std::string word = line.substr(0, end);
    std::string rest = end == std::string::npos ? std::string() : line.substr(end + 1);
    std::string up = upper(word);
    for (const char* b : {"CD", "CHDIR", "ECHO", "TYPE", "DEL", "ERASE", "COPY", "MOVE", "RENAME", "REN", "REM"}) {
        std::string bs = b;
        if (up.size() > bs.size() && up.compare(0, bs.size(), bs) == 0 &&
            std::strchr("\\.", up[bs.size()]) != nullptr) {
            rest = word.substr(bs.size()) + (rest.empty() ? "" : " " + rest);
            word = word.substr(0, bs.size());
            up = bs;
            break;
        }
    }
    auto args = words_of(rest);
    if (up == "REM") return 0;
    if (up == "ECHO" || up == "ECHO.") {
        std::string u = upper(rest);
        if (word.size() == 4 && rest.empty() && up == "ECHO") {
            say(std::string("ECHO is ") + (g_shell.echo ? "on" : "off") + "\n");
        } else if (u == "ON" || u == "OFF") {
            g_shell.echo = u == "ON";
        } else {
            if (!rest.empty() && rest[0] == '.') rest.erase(0, 1);
            say(rest + "\n");
        }
        return 0;
    }
    if (up == "CD" || up == "CHDIR") return builtin_cd(args);
    if (up == "TYPE") return builtin_type(args);
    if (up == "DEL" || up == "ERASE") return builtin_del(args);
    if (up == "COPY") return builtin_copy(args);
    if (up == "MOVE") return builtin_move(args);
    if (up == "RENAME" || up == "REN") return builtin_rename(args);
    if (up == "SET") {
        if (rest.empty()) {
            for (const auto& e : dos_environment()) say(e + "\n");
        } else {
            dos_putenv(rest);
        }
        return 0;
    }
    if (up == "EXIT") {
        g_shell.exit_requested = true;
        return args.empty() ? 0 : std::atoi(args[0].c_str());
    }
    if (up.size() == 2 && up[1] == ':' && up[0] >= 'A' && up[0] <= 'Z') {
        if (!dos_drive_mapped(up[0] - 'A')) {
            complain("Invalid drive specification\n");
            return 1;
        }
        dos_set_current_drive(up[0] - 'A');
        return 0;
    }
    return run_external(word, rest);
}

struct redirections {
    std::string in, out;
    bool append = false;
};

// Takes "<name", ">name" and ">>name" out of a command.
bool take_redirections(std::string& cmd, redirections* r) {
    std::string kept;
    for (std::size_t i = 0; i < cmd.size();) {
        char c = cmd[i];
        if (c != '<' && c != '>') {
            kept += c;
            ++i;
            continue;
        }
        bool append = c == '>' && i + 1 < cmd.size() && cmd[i + 1] == '>';
        i += append ? 2 : 1;
        while (i < cmd.size() && (cmd[i] == ' ' || cmd[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < cmd.size() && cmd[j] != ' ' && cmd[j] != '\t' && cmd[j] != '<' && cmd[j] != '>') ++j;
        std::string name = cmd.substr(i, j - i);
        if (name.empty()) return false;
        if (c == '<') {
            r->in = name;
        } else {
            r->out = name;
            r->append = append;
        }
        kept += ' ';
        i = j;
    }
    cmd = kept;
    return true;
}

// Puts a file on a standard handle; saved gets the old one back later.
int redirect(int target, const std::string& name, bool input, bool append, int* saved) {
    int h = -1;
    int rc;
    if (input) {
        rc = dos_open(name, dos_open_read, &h);
    } else if (append && dos_open(name, dos_open_write, &h) == 0) {
        std::uint32_t pos;
        dos_seek(h, 0, dos_seek_end, &pos);
        rc = 0;
    } else {
        rc = dos_create(name, 0, &h);
    }
    if (rc != 0) {
        complain(input ? "File not found - " + name + "\n" : "Cannot create " + name + "\n");
        return rc;
    }
    dos_dup(target, saved);
    dos_force_dup(h, target);
    dos_close(h);
    return 0;
}

void restore(int target, int saved) {
    if (saved < 0) return;
    dos_force_dup(saved, target);
    dos_close(saved);
}

std::string temp_dir() {
    for (const char* v : {"TEMP", "TMP"})
        if (const char* t = dos_getenv(v); t && *t && t[1] == ':') return t;
    std::string dos;
    const char* host = std::getenv("TMPDIR");
    if (host_to_dos(host && *host ? host : "/tmp", &dos) == 0) return dos;
    return current_path();
}

// A command line: pipes run one after the other through temporary files, as
// DOS runs them.
int run_pipeline(const std::string& line) {
    std::vector<std::string> stages;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i)
        if (i == line.size() || line[i] == '|') {
            stages.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    std::string pipe_in;
    int rc = 0;
    for (std::size_t s = 0; s < stages.size(); ++s) {
        redirections r;
        std::string cmd = stages[s];
        if (!take_redirections(cmd, &r)) {
            complain("Syntax error\n");
            return 1;
        }
        std::string pipe_out;
        if (s + 1 < stages.size()) {
            int h;
            if (dos_create_unique(temp_dir(), 0, &h, &pipe_out) != 0) {
                complain("Cannot create a pipe file\n");
                return 1;
            }
            dos_close(h);
        }
        int saved_in = -1, saved_out = -1;
        std::string in = !r.in.empty() ? r.in : pipe_in;
        std::string out = !r.out.empty() ? r.out : pipe_out;
        bool ok = true;
        if (!in.empty() && redirect(0, in, true, false, &saved_in) != 0) ok = false;
        if (ok && !out.empty() && redirect(1, out, false, r.out.empty() ? false : r.append, &saved_out) != 0)
            ok = false;
        rc = ok ? run_simple(cmd) : 1;
        restore(1, saved_out);
        restore(0, saved_in);
        if (!pipe_in.empty()) dos_delete(pipe_in);
        pipe_in = pipe_out;
        if (g_shell.exit_requested) break;
    }
    if (!pipe_in.empty()) dos_delete(pipe_in);
    return rc;
}

int run_line(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return run_pipeline(line);
}

// %0-%9, %% and %NAME% of a batch line.
std::string substitute(const std::string& line, const std::vector<std::string>& args) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%' || i + 1 >= line.size()) {
            out += line[i];
            continue;
        }
        char n = line[i + 1];
        if (n == '%') {
            out += '%';
            ++i;
        } else if (n >= '0' && n <= '9') {
            std::size_t k = static_cast<std::size_t>(n - '0');
            if (k < args.size()) out += args[k];
            ++i;
        } else if (auto close = line.find('%', i + 1); close != std::string::npos) {
            std::string name = line.substr(i + 1, close - i - 1);
            if (const char* v = dos_getenv(name)) out += v;
            i = close;
        } else {
            out += line[i];
        }
    }
    return out;
}

int run_batch(const std::string& path, const std::vector<std::string>& args) {
    if (g_shell.depth > 16) return 1;
    int h;
    if (dos_open(path, dos_open_read, &h) != 0) {
        complain("Batch file missing\n");
        return 1;
    }
    std::string text;
    char buf[8192];
    std::size_t got;
    while (dos_read(h, buf, sizeof buf, &got) == 0 && got > 0) text.append(buf, got);
    dos_close(h);
    if (auto eof = text.find('\x1a'); eof != std::string::npos) text.resize(eof);
    ++g_shell.depth;
    int rc = 0;
    std::size_t pos = 0;
    while (pos < text.size() && !g_shell.exit_requested) {
        std::size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t lead = line.find_first_not_of(" \t");
        if (lead == std::string::npos) continue;
        line.erase(0, lead);
        if (line[0] == ':') continue;  // a label
        bool quiet = line[0] == '@';
        if (quiet) line.erase(0, 1);
        line = substitute(line, args);
        if (g_shell.echo && !quiet) say(current_path() + ">" + line + "\n");
        rc = run_line(line);
    }
    --g_shell.depth;
    g_shell.exit_requested = false;  // EXIT in a batch ends only the batch run by /C
    return rc;
}

// ---- The interactive shell ------------------------------------------------

// PROMPT text in bash's prompt language.
std::string bash_prompt(std::string_view p) {
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '$' && i + 1 < p.size()) {
            char k = static_cast<char>(std::toupper(static_cast<unsigned char>(p[++i])));
            switch (k) {
                case 'P': out += "\\w"; break;
                case 'G': out += ">"; break;
                case 'L': out += "<"; break;
                case 'B': out += "|"; break;
                case 'Q': out += "="; break;
                case '$': out += "\\$"; break;
                case '_': out += "\\n"; break;
                case 'T': out += "\\t"; break;
                case 'D': out += "\\d"; break;
                case 'E': out += "\\e"; break;
                case 'N': out += "\\w"; break;
                default: break;
            }
            continue;
        }
        if (c == '\\') out += "\\\\";
        else if (c == '$') out += "\\$";
        else if (c == '`') out += "\\`";
        else out += c;
    }
    return out;
}

std::string single_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

int interactive_shell() {
    const char* shell = std::getenv("SHELL");
    std::string sh = shell && *shell ? shell : "";
    if (sh.empty())
        if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell) sh = pw->pw_shell;
    if (sh.empty()) sh = "/bin/sh";
    std::string base = sh.substr(sh.find_last_of('/') + 1);
    const char* prompt = dos_getenv("PROMPT");

    std::vector<std::string> args{sh};
    std::string rcfile;
    if (prompt && base == "bash") {
        // bash takes its prompt from an rc file; the user's own comes first.
        char name[] = "/tmp/velm-rc-XXXXXX";
        int fd = ::mkstemp(name);
        if (fd >= 0) {
            rcfile = name;
            std::string text = "[ -f ~/.bashrc ] && . ~/.bashrc\nPS1=" + single_quoted(bash_prompt(prompt)) + "\n";
            (void)!::write(fd, text.data(), text.size());
            ::close(fd);
            args = {sh, "--rcfile", rcfile, "-i"};
        }
    } else if (prompt) {
        std::string ps1;
        for (std::size_t i = 0; prompt[i]; ++i) {
            if (prompt[i] == '$' && prompt[i + 1]) {
                char k = static_cast<char>(std::toupper(static_cast<unsigned char>(prompt[++i])));
                if (k == 'P') ps1 += base == "zsh" ? "%~" : current_path();
                else if (k == 'G') ps1 += ">";
                else if (k == '_') ps1 += "\n";
                else if (k == '$') ps1 += "$";
                continue;
            }
            ps1 += prompt[i];
        }
        ::setenv("PS1", ps1.c_str(), 1);
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(sh.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid > 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    if (!rcfile.empty()) ::unlink(rcfile.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    dos_reset();
    dos_configure_from_host();
    dos_mark_console();
    // "/C" may be a word of its own or stand right in front of the command.
    std::string line;
    bool have_c = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!have_c && a.size() >= 2 && a[0] == '/' && (a[1] == 'c' || a[1] == 'C')) {
            have_c = true;
            line = a.substr(2);
            continue;
        }
        if (!have_c) continue;  // other switches of ours, e.g. /E:
        if (!line.empty()) line += ' ';
        line += a;
    }
    if (!have_c) return interactive_shell();
    int rc = run_line(line);
    return rc & 0xFF;
}
