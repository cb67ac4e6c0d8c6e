// DOS EXEC over fork and execve: argument words, never a host shell.
#include "platform/program_start.h"

#include "platform/end_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/dos_internal.h"
#include "platform/fat_dos.h"

namespace velm {

namespace {

// True for a word that starts with a letter and a colon, such as "c:\x" or "D:". The letter is
// uppercased first, so case does not matter.
bool is_drive_path(std::string_view s) {
    if (s.size() < 2 || s[1] != ':') return false;
    char c = dos_upper(s[0]);
    return c >= 'A' && c <= 'Z';
}

// A drive counts as host-backed when dos_drive_root gives it a non-empty root.
bool host_drive(int drive) { return !dos_drive_root(drive).empty(); }

bool is_sep(char c) { return c == '\\' || c == '/'; }

// A DOS path with a drive letter to its host path, or "" when it is none.
std::string translate_path(std::string_view s) {
    if (!is_drive_path(s)) return {};
    int drive = dos_upper(s[0]) - 'A';
    if (!host_drive(drive)) return {};
    // A trailing separator after more than "X:" is remembered so the host form can end in "/"
    // again. For example, "C:\DOS\" gives the resolved folder plus "/".
    bool trailing = s.size() > 2 && is_sep(s.back());
    std::size_t cut = s.find_last_of("\\/");
    // The final component is what follows the last separator, or what follows "X:" when there is
    // none, so "C:*.TXT" gives "*.TXT".
    std::string_view last = cut == std::string_view::npos ? s.substr(2) : s.substr(cut + 1);
    dos_resolved r;
    // Translation is quiet: failures leave the word as it was.
    critical_hook saved = dos_set_critical_hook({});
    int rc;
    std::string out;
    if (has_wildcards(last)) {
        // The host program matches the pattern itself.
        std::string dir(cut == std::string_view::npos ? s.substr(0, 2) : s.substr(0, cut + 1));
        // Appending "." makes the folder itself resolve. "C:\SRC\*.C" resolves "C:\SRC\." and the
        // pattern "*.C" is joined to its host folder unchanged.
        dir += ".";
        rc = dos_resolve(dir, &r, resolve_missing_dirs);
        if (rc == 0) out = host_join(r.host, last);
    } else {
        rc = dos_resolve(s, &r, resolve_missing_dirs);
        if (rc == 0) out = r.host;
        if (rc == 0 && trailing && out.back() != '/') out += "/";
    }
    // The caller's hook is back in place before returning. Any failure gives "", which callers
    // take as "keep the word as written".
    dos_set_critical_hook(saved);
    return rc == 0 ? out : std::string();
}

// A translated copy of a list file: LF line ends, DOS paths as host paths.
std::string list_copy(const std::string& host, std::vector<std::string>* temp_files) {
    std::string body;
    // An unreadable list file gives "", so the caller keeps the original path.
    if (!host_read_whole(host, &body)) return {};
    std::string out;
    std::size_t i = 0;
    while (i < body.size()) {
        std::size_t j = body.find('\n', i);
        std::string line = body.substr(i, j == std::string::npos ? std::string::npos : j - i);
        i = j == std::string::npos ? body.size() : j + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\x1a')) line.pop_back();
        // Everything after the leading blanks is translated as one path. On success it replaces
        // the whole line, dropping the indentation. A line that is no drive path on a host drive
        // stays as read, less its CR and Ctrl-Z ends.
        std::size_t lead = line.find_first_not_of(" \t");
        if (lead != std::string::npos) {
            std::string t = translate_path(std::string_view(line).substr(lead));
            if (!t.empty()) line = t;
        }
        out += line;
        out += '\n';
    }
    const char* tmpdir = std::getenv("TMPDIR");
    // The copy is placed in $TMPDIR, or in /tmp when that is unset or empty, under a unique name
    // from mkstemp.
    std::string templ = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/velm-list-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    // A short write counts as failure: the partial file is unlinked and "" returned.
    bool ok = ::write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::close(fd);
    if (!ok) {
        ::unlink(name.data());
        return {};
    }
    // The name is recorded so the caller unlinks the copy once the child has ended.
    temp_files->emplace_back(name.data());
    return temp_files->back();
}

// A standard handle is the console while it is still the same file, by device and inode, that
// dos_mark_console recorded. When nothing was recorded, any terminal counts.
bool is_console(int fd) {
    const auto& c = dos_st().console[fd];
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (!c.known) return ::isatty(fd);
    return st.st_dev == c.dev && st.st_ino == c.ino;
}

// Maps an errno reported by the child, from chdir or execve, to the nearest DOS error. Any
// unlisted value becomes general failure.
int exec_error(int e) {
    switch (e) {
        case ENOENT: return dos_file_not_found;
        case ENOTDIR: return dos_path_not_found;
        case EACCES: case EPERM: case EISDIR: return dos_access_denied;
        case ENOEXEC: case ELIBBAD: return dos_bad_format;
        case E2BIG: return dos_bad_environment;
        case ENOMEM: case EAGAIN: return dos_insufficient_memory;
        case EMFILE: case ENFILE: return dos_too_many_open_files;
        default: return dos_general_failure;
    }
}

// Builds the DOS return word. A normal exit gives its low byte. Ctrl-C gives 0100h. Another signal
// gives 128 plus its number, so SIGTERM (15) gives 143. Any other status gives 0FFh.
std::uint16_t return_word(int status) {
    if (WIFEXITED(status)) return static_cast<std::uint16_t>(WEXITSTATUS(status) & 0xFF);
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        if (sig == SIGINT) return 0x0100;  // ended by Ctrl-C
        return static_cast<std::uint16_t>((128 + sig) & 0xFF);
    }
    return 0xFF;
}

// The child starts in the host folder of the current drive's DOS working directory. A drive out of
// range, or one that is not a host folder, gives "/".
std::string host_cwd_of_dos() {
    auto& st = dos_st();
    int d = st.current_drive;
    if (d >= 0 && d < 26 && st.drives[d].kind == drive_kind::host_dir)
        return dos_drive_host_dir(d, st.drives[d].cwd);
    return "/";
}

// Pumps a pseudo-terminal until the child has ended and its output is read.
int run_on_pty(pid_t pid, int master, const exec_io& io) {
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    int status = 0;
    bool exited = false, input_done = false;
    char buf[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // While the child runs, each round waits up to 20 ms for output. After it has exited,
        // polls return at once, so the loop drains the pty and stops at the first round that reads
        // nothing.
        int n = ::poll(&p, 1, exited ? 0 : 20);
        bool got = false;
        if (n > 0 && (p.revents & POLLIN)) {
            ssize_t r = ::read(master, buf, sizeof buf);
            if (r > 0) {
                got = true;
                if (io.output) io.output(buf, static_cast<std::size_t>(r), io.ctx);
            }
        }
        if (!exited) {
            pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid) exited = true;
        }
        if (exited && !got) break;
        // Keys are forwarded only while the child runs. io.input returns a count to write, 0 to
        // write nothing this round, or a negative value when input has ended.
        if (!exited && !input_done && io.input) {
            char in[256];
            int k = io.input(in, sizeof in, io.ctx);
            if (k > 0) {
                ssize_t off = 0;
                while (off < k) {
                    ssize_t wr = ::write(master, in + off, static_cast<std::size_t>(k - off));
                    if (wr < 0 && errno == EINTR) continue;
                    if (wr <= 0) break;
                    off += wr;
                }
            } else if (k < 0) {
                // No more keys: the program reads end of file, never waits.
                input_done = true;
                termios t{};
                char eof = 4;
                // The end-of-file character comes from the pty's settings, with 4 (Ctrl-D) when
                // they cannot be read.
                if (::tcgetattr(master, &t) == 0) eof = static_cast<char>(t.c_cc[VEOF]);
                // The first ends a line typed half-way, the second is end of file.
                (void)!::write(master, &eof, 1);
                (void)!::write(master, &eof, 1);
            }
        } else if (!exited && !input_done && !io.input) {
            // With no input source, a single 4 is sent once, on the first round, so a program
            // reading standard input gets end of file.
            input_done = true;
            char eof = 4;
            (void)!::write(master, &eof, 1);
        }
    }
    return status;
}

// list (host form, ":"-separated) followed by the folders of extra it lacks.
std::string path_with_host_dirs(std::string list, std::string_view extra) {
    // has looks for an exact entry: "/bin:/usr/bin" contains "/usr/bin" but not "/usr".
    auto has = [&](std::string_view dir) {
        std::string_view l = list;
        while (!l.empty()) {
            auto colon = l.find(':');
            if (l.substr(0, colon) == dir) return true;
            if (colon == std::string_view::npos) break;
            l.remove_prefix(colon + 1);
        }
        return false;
    };
    // Example: list "/d/bin" with extra "/usr/bin:.:/d/bin" gives "/d/bin:/usr/bin". "." is
    // skipped as not absolute, and "/d/bin" is already present.
    while (!extra.empty()) {
        auto colon = extra.find(':');
        std::string_view dir = extra.substr(0, colon);
        // Only absolute folders: "." or "" would make the current DOS
        // directory a program folder behind the user's back.
        if (!dir.empty() && dir.front() == '/' && !has(dir)) {
            if (!list.empty()) list += ":";
            list += dir;
        }
        if (colon == std::string_view::npos) break;
        extra.remove_prefix(colon + 1);
    }
    return list;
}

// Waits for a full-screen child whose standard error comes through a pipe:
// each piece goes on to our own standard error and to the caller.
int wait_relaying_errors(pid_t pid, int from, const exec_io& io) {
    ::fcntl(from, F_SETFL, ::fcntl(from, F_GETFL) | O_NONBLOCK);
    int status = 0;
    bool exited = false, open = true;
    char buf[4096];
    for (;;) {
        bool got = false;
        if (open) {
            pollfd p{from, POLLIN, 0};
            int n = ::poll(&p, 1, exited ? 0 : 20);
            // POLLHUP is accepted too, so the read can see end of file once the last writer has
            // closed.
            if (n > 0 && (p.revents & (POLLIN | POLLHUP))) {
                ssize_t r = ::read(from, buf, sizeof buf);
                if (r > 0) {
                    got = true;
                    ssize_t off = 0;
                    while (off < r) {
                        ssize_t wr = ::write(2, buf + off, static_cast<std::size_t>(r - off));
                        if (wr < 0 && errno == EINTR) continue;
                        if (wr <= 0) break;
                        off += wr;
                    }
                    // io.errors is set here, because exec_child only makes the pipe when the
                    // caller supplied it.
                    io.errors(buf, static_cast<std::size_t>(r), io.ctx);
                } else if (r == 0) {
                    open = false;  // every writer has gone
                }
            }
        } else if (!exited) {
            // With the pipe closed there is nothing more to read, so the wait blocks for the
            // child.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            exited = true;
        }
        if (!exited) {
            pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid) exited = true;
        }
        // A program left running in the background may hold the pipe: once
        // the child has ended, what is there is read and no more is awaited.
        if (exited && !got) break;
    }
    return status;
}

}  // namespace

// Records the device and inode of standard input, output and error. A handle whose fstat fails is
// marked unknown, and is_console then falls back to isatty.
void dos_mark_console() {
    for (int i = 0; i < 3; ++i) {
        auto& c = dos_st().console[i];
        struct stat st {};
        c.known = ::fstat(i, &st) == 0;
        c.dev = st.st_dev;
        c.ino = st.st_ino;
    }
}

std::uint16_t dos_get_return_code() { return dos_st().return_code; }

// A program that is this same file, by device and inode, gets its argument words untranslated in
// exec_child.
void dos_set_command_processor(const std::string& host_path) { dos_st().command_host = host_path; }
std::string dos_command_processor() { return dos_st().command_host; }

namespace {

// Two paths name the same file when both stat and share device and inode. An empty or missing path
// never matches.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// Splits a command tail at blanks, tabs and carriage returns, so the CR that ends a DOS tail never
// reaches a word. Quotes are not special: "a b" in quotes gives two words, each keeping its quote.
std::vector<std::string> split_tail(std::string_view tail) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t' || tail[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < tail.size() && tail[j] != ' ' && tail[j] != '\t' && tail[j] != '\r') ++j;
        if (j > i) out.emplace_back(tail.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string translate_argument(std::string_view word, std::vector<std::string>* temp_files) {
    std::string_view prefix;
    std::string_view path = word;
    // A leading "@" or "!" before a drive path marks a list file. For "@C:\LIST.TXT" the prefix is
    // kept and, when the target is a regular file and temp_files is given, the word points at a
    // translated copy.
    if (word.size() >= 3 && (word[0] == '@' || word[0] == '!') && is_drive_path(word.substr(1))) {
        prefix = word.substr(0, 1);
        path = word.substr(1);
    }
    std::string host = translate_path(path);
    // A word that is not a drive path on a host drive comes back unchanged.
    if (host.empty()) return std::string(word);
    if (!prefix.empty() && temp_files) {
        struct stat st {};
        if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            std::string copy = list_copy(host, temp_files);
            if (!copy.empty()) host = copy;
        }
    }
    return std::string(prefix) + host;
}

std::vector<std::string> child_environment(const std::vector<std::string>& dos_env) {
    std::vector<std::string> out;
    bool have_path = false;
    for (const auto& e : dos_env) {
        std::string up = e.substr(0, e.find('='));
        for (auto& c : up) c = dos_upper(c);
        // Drive and floppy mapping variables, matched by name in any case, are dropped here and
        // rebuilt below from the current drive table.
        if (up.rfind("VELM_DRIVE_", 0) == 0 || up.rfind("VELM_FLOPPY_", 0) == 0) continue;
        if (up == "PATH") {
            std::string_view v = std::string_view(e).substr(e.find('=') + 1);
            std::string host;
            // Each ";"-separated DOS folder on a host drive becomes its host folder, without a
            // trailing "/" unless it is "/" itself. Folders that do not translate are left out.
            while (!v.empty()) {
                auto semi = v.find(';');
                std::string_view dir = v.substr(0, semi);
                std::string h = translate_path(dir);
                if (!h.empty()) {
                    if (h.size() > 1 && h.back() == '/') h.pop_back();
                    if (!host.empty()) host += ":";
                    host += h;
                }
                if (semi == std::string_view::npos) break;
                v.remove_prefix(semi + 1);
            }
            // Host programs (the login shell, front ends, archivers) run
            // host commands too: the host's folders follow the DOS ones.
            host = path_with_host_dirs(host, dos_st().host_path);
            out.push_back("PATH=" + host);
            have_path = true;
            continue;
        }
        out.push_back(e);
    }
    // An empty DOS PATH (no folder of the host's on a drive) is no entry at all.
    if (!have_path && !dos_st().host_path.empty()) out.push_back("PATH=" + path_with_host_dirs({}, dos_st().host_path));
    const auto& st = dos_st();
    // Only host-folder drives, and floppies with a non-empty root, are passed on, as entries such
    // as VELM_DRIVE_C=root.
    for (int i = 0; i < 26; ++i) {
        const auto& d = st.drives[i];
        if (d.kind == drive_kind::host_dir)
            out.push_back(std::string("VELM_DRIVE_") + static_cast<char>('A' + i) + "=" + d.root);
        else if (d.kind == drive_kind::floppy && !d.root.empty())
            out.push_back(std::string("VELM_FLOPPY_") + static_cast<char>('A' + i) + "=" + d.root);
    }
    return out;
}

int resolve_program(std::string_view program, std::string* host) {
    dos_resolved r;
    if (int rc = dos_resolve(program, &r, resolve_program_alias)) return rc;
    // A device, a wildcard or a missing file gives file not found. A folder gives access denied. A
    // non-regular file, or one with no execute bit, gives bad format. *host is set only once all
    // checks pass.
    if (!r.device.empty() || has_wildcards(r.last) || !r.exists) return dos_fail(dos_file_not_found);
    std::string candidate = r.host;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0) return dos_fail(dos_file_not_found);
    if (S_ISDIR(st.st_mode)) return dos_fail(dos_access_denied);
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
        return dos_fail(dos_bad_format);
    *host = candidate;
    return 0;
}

int dos_exec(std::string_view program, std::string_view tail) {
    return dos_exec(program, tail, nullptr, exec_io{});
}

namespace {

// Floppy drives a program is given: named in a word (alone or behind a list
// prefix) or the current drive when a diskette is in it.
std::vector<int> diskettes_named(std::string_view tail) {
    std::vector<int> out;
    auto add = [&](int d) {
        if (image_drive(d) && std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
    };
    // An empty current drive is no concern of a program that names none.
    int current = dos_get_current_drive();
    struct stat st {};
    // The current drive is added only when its image file exists on the host.
    if (image_drive(current) && ::stat(dos_st().drives[current].root.c_str(), &st) == 0) add(current);
    // Each word, with any list prefix removed, adds its drive when that is a diskette drive. add
    // skips duplicates, so "A:X A:Y" stages A: once.
    for (const auto& w : split_tail(tail)) {
        std::string_view v = w;
        if (!v.empty() && (v[0] == '@' || v[0] == '!')) v.remove_prefix(1);
        if (is_drive_path(v)) add(dos_upper(v[0]) - 'A');
    }
    return out;
}

// The diskettes a program works on, as host folders for as long as it runs.
class staged_diskettes {
public:
    // Each drive's image is unpacked into a host folder and the drive is mapped to it. The old
    // entry is kept first so finish can restore it. On a failure, drives already staged stay in
    // kept_ for finish.
    int stage(const std::vector<int>& drives) {
        for (int d : drives) {
            std::string folder;
            if (int rc = image_stage_out(d, &folder)) return rc;
            auto& drv = dos_st().drives[d];
            kept_.push_back({d, drv, folder});
            std::vector<std::string> cwd;
            for (auto c : drv.cwd) {
                for (auto& ch : c)
                    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
                cwd.push_back(c);
            }
            dos_map_drive(d, folder);
            // The working directory is set again after mapping, with its letters lowercased.
            drv.cwd = cwd;
        }
        return 0;
    }
    // Writes back what the program changed; the first failure, 0 when all went.
    int finish() {
        // Each drive gets its old entry back before its folder is written into the image. Every
        // folder is removed even after a failed write-back, and only the first failure code is
        // returned.
        int failure = 0;
        for (auto& k : kept_) {
            dos_st().drives[k.drive] = k.was;
            dos_forget_dir(k.folder);
            if (int rc = image_stage_in(k.drive, k.folder); rc && !failure) failure = rc;
            std::error_code ec;
            std::filesystem::remove_all(k.folder, ec);
        }
        kept_.clear();
        return failure;
    }
    // Covers early returns such as a failed stage. finish clears kept_, so running it a second
    // time does nothing.
    ~staged_diskettes() { finish(); }

private:
    struct kept {
        int drive;
        dos_drive was;
        std::string folder;
    };
    std::vector<kept> kept_;
};

int exec_child(std::string_view program, std::string_view tail, const std::vector<std::string>* env,
               const exec_io& io);

}  // namespace

int dos_exec(std::string_view program, std::string_view tail, const std::vector<std::string>* env,
             const exec_io& io) {
    staged_diskettes staged;
    // A drive that cannot be staged stops the start. Drives staged so far are put back by the
    // destructor.
    if (int rc = staged.stage(diskettes_named(tail))) return rc;
    int rc = exec_child(program, tail, env, io);
    // What did not reach the diskette is a failure of the program's work,
    // even when the program itself ended well.
    if (staged.finish() != 0 && rc == 0 && (dos_st().return_code & 0xFF) == 0) dos_st().return_code = 1;
    return rc;
}

namespace {

int exec_child(std::string_view program, std::string_view tail, const std::vector<std::string>* env,
               const exec_io& io) {
    std::string host;
    if (int rc = resolve_program(program, &host)) return rc;
    std::vector<std::string> temp_files;
    std::vector<std::string> args;
    args.push_back(host);
    // When the program is the command processor, its words are passed untranslated.
    bool ours = same_file(host, dos_st().command_host);
    for (const auto& w : split_tail(tail)) args.push_back(ours ? w : translate_argument(w, &temp_files));
    // env, when given, is used instead of the current DOS environment.
    std::vector<std::string> child_env = child_environment(env ? *env : dos_environment());
    if (io.console == exec_console::pseudo_terminal) {
        // The DOS window shows plain text: no colour or cursor sequences.
        for (auto it = child_env.begin(); it != child_env.end();)
            it = it->rfind("TERM=", 0) == 0 ? child_env.erase(it) : it + 1;
        child_env.push_back("TERM=dumb");
    }
    std::string cwd = host_cwd_of_dos();

    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : child_env) envp.push_back(e.data());
    envp.push_back(nullptr);

    bool pty = io.console == exec_console::pseudo_terminal;
    int master = -1, slave = -1;
    if (pty) {
        winsize ws{};
        ws.ws_row = io.rows;
        ws.ws_col = io.cols;
        // The pty starts at the caller's rows and columns. If it cannot be made, the list copies
        // are removed and too many open files is returned.
        if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
            for (auto& t : temp_files) ::unlink(t.c_str());
            return dos_fail(dos_too_many_open_files);
        }
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
    }
    bool console[3];
    // Only the standard handles that are the console are moved onto the pty. A redirected handle
    // keeps its file.
    for (int i = 0; i < 3; ++i) console[i] = pty && is_console(i);

    // The child tells us through this pipe when execve failed.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (pty) {
            ::close(master);
            ::close(slave);
        }
        for (auto& t : temp_files) ::unlink(t.c_str());
        return dos_fail(dos_too_many_open_files);
    }
    int errpipe[2] = {-1, -1};
    // An error pipe is made only for a full-screen child whose caller wants its error output. If
    // pipe2 fails, the child writes straight to our standard error.
    if (!pty && io.errors && ::pipe2(errpipe, O_CLOEXEC) != 0) errpipe[0] = errpipe[1] = -1;
    // The caller releases the screen before the child starts, and enter_screen takes it back after
    // the wait.
    if (!pty && io.leave_screen) io.leave_screen(io.ctx);

    struct sigaction ign {}, old_int {}, old_quit {};
    ign.sa_handler = SIG_IGN;
    if (!pty) {
        // The program owns Ctrl-C while it runs on our terminal.
        ::sigaction(SIGINT, &ign, &old_int);
        ::sigaction(SIGQUIT, &ign, &old_quit);
    }

    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        // Ignored signals and the signal mask survive execve, so the child restores default
        // actions and an empty mask.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGTSTP, SIGTTOU, SIGTTIN})
            ::sigaction(s, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // A new session with the slave as controlling terminal lets Ctrl-C typed into the pty
        // reach the child.
        if (pty) {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            for (int i = 0; i < 3; ++i)
                if (console[i]) ::dup2(slave, i);
            if (slave > 2) ::close(slave);
        }
        if (errpipe[1] >= 0) ::dup2(errpipe[1], 2);
        int e = 0;
        // A failed chdir or execve sends its errno through the report pipe. A successful execve
        // closes the pipe through O_CLOEXEC, so the parent reads end of file.
        if (::chdir(cwd.c_str()) != 0) e = errno;
        if (e == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            e = errno;
        }
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    // The parent closes its copies of the write ends, so reads on the other ends end when the
    // child's copies go.
    if (pty) ::close(slave);
    if (errpipe[1] >= 0) ::close(errpipe[1]);
    int result = 0;
    if (pid < 0) {
        result = dos_fail(dos_insufficient_memory);
        ::close(report[0]);
    } else {
        // Blocks until execve succeeds (0 bytes read) or fails (the errno's bytes).
        int child_errno = 0;
        ssize_t n;
        do {
            n = ::read(report[0], &child_errno, sizeof child_errno);
        } while (n < 0 && errno == EINTR);
        ::close(report[0]);
        int status = 0;
        // The child is registered with end_signal_child only for the length of the wait, and
        // cleared with 0 afterwards.
        end_signal_child(pid, pty);
        if (pty) {
            status = run_on_pty(pid, master, io);
        } else if (errpipe[0] >= 0) {
            status = wait_relaying_errors(pid, errpipe[0], io);
        } else {
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        end_signal_child(0, false);
        // A reported errno becomes the DOS error and leaves return_code untouched. Otherwise the
        // ended child's return word is stored.
        if (n == sizeof child_errno) {
            result = dos_fail(exec_error(child_errno));
        } else {
            dos_st().return_code = return_word(status);
        }
    }
    if (pty) ::close(master);
    if (errpipe[0] >= 0) ::close(errpipe[0]);
    if (!pty) {
        ::sigaction(SIGINT, &old_int, nullptr);
        ::sigaction(SIGQUIT, &old_quit, nullptr);
        if (io.enter_screen) io.enter_screen(io.ctx);
    }
    // List copies are removed only after the child has ended, since it may read them while it
    // runs.
    for (auto& t : temp_files) ::unlink(t.c_str());
    return result;
}

}  // namespace

// Starts a program with no console: input and error come from /dev/null, output goes to out, and
// its process id becomes the id for poll and cancel. Unlike dos_exec, no diskettes are staged and
// every word is translated.
int dos_exec_background(std::string_view program, std::string_view tail, int out, int* id) {
    *id = -1;
    std::string host;
    if (int rc = resolve_program(program, &host)) return rc;
    std::vector<std::string> temp_files;
    std::vector<std::string> args;
    args.push_back(host);
    for (const auto& w : split_tail(tail)) args.push_back(translate_argument(w, &temp_files));
    std::vector<std::string> child_env = child_environment(dos_environment());
    std::string cwd = host_cwd_of_dos();
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : child_env) envp.push_back(e.data());
    envp.push_back(nullptr);
    auto drop_temps = [&] {
        for (auto& t : temp_files) ::unlink(t.c_str());
    };
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        drop_temps();
        return dos_fail(dos_too_many_open_files);
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        ::setpgid(0, 0);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sg : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGTSTP, SIGTTOU, SIGTTIN})
            ::sigaction(sg, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        int null_fd = ::open("/dev/null", O_RDWR);
        int e = 0;
        // A failure in setting up the handles is reported like an execve failure.
        if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(null_fd, 2) < 0) e = errno;
        if (e == 0 && ::chdir(cwd.c_str()) != 0) e = errno;
        if (e == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            e = errno;
        }
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        drop_temps();
        return dos_fail(dos_insufficient_memory);
    }
    // The group is set on both sides, so a cancel straight after the start
    // reaches it.
    ::setpgid(pid, pid);
    int child_errno = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // On a reported failure the child has exited with 127. It is reaped before its list copies are
    // removed.
    if (n == sizeof child_errno) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        drop_temps();
        return dos_fail(exec_error(child_errno));
    }
    auto& st = dos_st();
    // The list copies stay until the program is polled as ended or is cancelled.
    st.background[pid] = std::move(temp_files);
    if (!st.background_end_set) {
        // However the program ends, what it started in the background ends with it.
        st.background_end_set = true;
        std::atexit(dos_background_cancel_all);
    }
    *id = pid;
    return 0;
}

namespace {

// Deletes the program's list copies and forgets it. An unknown id is ignored.
void background_ended(int id) {
    auto& bg = dos_st().background;
    auto it = bg.find(id);
    if (it == bg.end()) return;
    for (auto& t : it->second) ::unlink(t.c_str());
    bg.erase(it);
}

}  // namespace

// Returns -1 for an unknown id, 1 while the program runs, and 0 once it has ended, with *code set.
// A waitpid error gives 0FFh and still forgets the program.
int dos_background_poll(int id, std::uint16_t* code) {
    if (!dos_st().background.count(id)) return -1;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(id, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return 1;
    if (code) *code = r == id ? return_word(status) : 0xFF;
    background_ended(id);
    return 0;
}

// The ids are copied first, because cancel erases entries from the map being walked.
void dos_background_cancel_all() {
    std::vector<int> ids;
    for (const auto& [id, temps] : dos_st().background) ids.push_back(id);
    for (int id : ids) dos_background_cancel(id);
}

// SIGTERM goes to the process group made at start (the negative id) and to the child itself. The
// blocking wait then reaps the child before its entry is dropped.
void dos_background_cancel(int id) {
    if (!dos_st().background.count(id)) return;
    ::kill(-id, SIGTERM);
    ::kill(id, SIGTERM);
    int status = 0;
    while (::waitpid(id, &status, 0) < 0 && errno == EINTR) {
    }
    background_ended(id);
}

}  // namespace velm
