// The command-template language: each record spells the order of its
// command-line parts with one-letter placeholders.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "archiver/archiver.h"
#include "config/config.h"

namespace velm {

namespace {

// Built without a limit, then checked against the 259-character buffer.
using command_text = std::string;

bool has_text(const char* p) { return p != nullptr && p[0] != '\0'; }

void put(command_text& cmd, const char* p) {
    if (p != nullptr) cmd.append(p);
}

// Where the last path component starts (after the last "\", "/" or ":").
std::size_t last_component(std::string_view path) {
    auto pos = path.find_last_of("\\/:");
    return pos == std::string_view::npos ? 0 : pos + 1;
}

bool contains_no_case(std::string_view text, std::string_view what) {
    if (what.size() > text.size()) return false;
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < what.size() && same; ++j)
            same = std::toupper(static_cast<unsigned char>(text[i + j])) ==
                   std::toupper(static_cast<unsigned char>(what[j]));
        if (same) return true;
    }
    return false;
}

// Text that could change what the command does beyond naming a file:
// redirections and pipes (the runner's executor and the command processor
// act on them) and control codes.
bool unsafe_text(const char* p) {
    if (p == nullptr) return false;
    for (; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < ' ' || c == 0x7F || c == '<' || c == '>' || c == '|') return true;
    }
    return false;
}

// A list reference is made by VELM itself: a list prefix and the full path of
// the list file "$z.$". Member names never hold a drive or a backslash.
bool is_list_reference(const char* member) {
    if (member == nullptr) return false;
    std::string_view m(member);
    for (std::string_view prefix : {"-@ < ", "@", "!"}) {
        if (m.substr(0, prefix.size()) != prefix) continue;
        std::string_view path = m.substr(prefix.size());
        return path.size() > 4 && path.find_first_of(":\\") != std::string_view::npos &&
               contains_no_case(path.substr(path.size() - 4), "$Z.$");
    }
    return false;
}

// Every run of blanks becomes one blank, every run of backslashes one backslash.
void collapse(command_text& cmd) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < cmd.size(); ++i) {
        if ((cmd[i] == ' ' || cmd[i] == '\\') && out > 0 && cmd[out - 1] == cmd[i]) continue;
        cmd[out++] = cmd[i];
    }
    cmd.resize(out);
}

// A command cut at the buffer's end could name other members than meant, so
// one that does not fit is flagged and the runners refuse it.
const char* finish(archiver_state& s, command_text& cmd) {
    collapse(cmd);
    s.command_too_long = !s.command.assign(cmd);
    return s.command.c_str();
}

// The type W command: the expander is given the full uncompressed name, so the
// user names the character that the trailing "_" stands for.
void build_windows_command(archiver_state& s, command_text& cmd, std::string_view archive,
                           const char* target, const char* member) {
    cmd.assign(archive);
    cmd.append(" ");
    if (has_text(target)) {
        cmd.append(target);
        cmd.append("\\");
    }
    if (member == nullptr) return;
    std::string name(member);
    // Without a target the name is a word of its own: one that reads as a
    // switch or a list file is refused.
    if (!has_text(target) && !name.empty() && (name[0] == '-' || name[0] == '@' || name[0] == '!'))
        s.command_unsafe = true;
    auto last = name.rfind('_');
    if (last != std::string::npos) {
        char answer = '_';
        while (answer == '_') {
            answer = s.services.ask_replacement_char ? s.services.ask_replacement_char() : 0;
            if (answer == 0) {
                // Cancelled: no command, nothing will run.
                cmd.clear();
                return;
            }
        }
        name[last] = answer;
    }
    cmd.append(name);
}

}  // namespace

const char* build_command(const char* archive_path, const char* target_dir, const char* member,
                          const char* extra, int side) {
    auto& s = archiver();
    auto& c = config();
    const archiver_record& r = s.current;
    const option_set& o = s.options;
    const bool options_side = side >= side_change && side <= side_read;
    const int pm = s.path_mode;

    // 1. A final dot keeps every archiver from adding its default extension.
    std::string archive(archive_path ? archive_path : "");
    if (!archive.empty() && archive.find('.', last_component(archive)) == std::string::npos)
        archive.append(".");

    // 2. UC2 member texts are split for its destination letter.
    std::string uc2_dir;
    if (r.type_letter == 'U' && member != nullptr) {
        std::string_view m(member);
        auto blank = m.find(' ');
        if (blank != std::string_view::npos) m = m.substr(0, blank);
        std::string_view dir = m.substr(0, last_component(m));
        if (dir.size() >= 2 && dir[1] == ':') dir.remove_prefix(2);
        uc2_dir.assign(dir);
    }

    s.command_unsafe = false;
    s.target_failed = false;
    s.programs_resolved = static_cast<bool>(s.services.resolve_program);
    s.extract_resolved.clear();
    s.compress_resolved.clear();
    if (s.programs_resolved) {
        if (has_text(r.extract_program))
            s.extract_resolved.assign(s.services.resolve_program(r.extract_program));
        if (has_text(r.compress_program))
            s.compress_resolved.assign(s.services.resolve_program(r.compress_program));
    }
    const bool list_ref = is_list_reference(member);
    if (unsafe_text(archive_path) || unsafe_text(target_dir) || unsafe_text(extra) ||
        (!list_ref && unsafe_text(member)))
        s.command_unsafe = true;

    command_text cmd;
    if (r.type_letter == 'W') {
        build_windows_command(s, cmd, archive, target_dir, member);
        return finish(s, cmd);
    }

    const bool password = has_text(o.password);
    // Where the member word starts: the extra text (letter W) is written
    // right before the member text, without a blank.
    std::size_t word_start = std::string::npos;
    for (const char* t = r.template_ ? r.template_ : ""; *t != '\0'; ++t) {
        switch (*t) {
        case 'C':
            if (side == side_sfx) break;
            if (side == side_extract && pm != path_no_dirs && has_text(r.extract_dirs) &&
                (r.type_letter == 'R' || r.type_letter == 'S' || r.type_letter == 'Q'))
                put(cmd, r.extract_dirs);
            else
                put(cmd, o.command);
            if (r.type_letter == 'Q') cmd.append(" -std ");
            break;
        case 'E':
            if (options_side && password) put(cmd, r.password_option);
            break;
        case 'F':
            if (options_side && password && r.password_option != nullptr) put(cmd, o.password);
            break;
        case '1':
            if (options_side) put(cmd, o.method);
            break;
        case '2':
            if (options_side) put(cmd, o.extra);
            break;
        case '3':
            if (options_side && o.work_option != nullptr && has_text(o.work_dir)) {
                cmd.append(o.work_option);
                cmd.append(o.work_dir);
            }
            break;
        case '9':
            if (!options_side) break;
            if (c.zip_ver > 203 || c.unzip_ver > 203) {
                if (c.zip_dpmi != 'Y') cmd.append("-) ");
                if (c.zip_ems != 'Y') cmd.append("-+ ");
                if (c.zip_xms != 'Y') cmd.append("-- ");
            }
            if (side == side_change && s.authenticity) cmd.append("-! -xavextra.txt");
            break;
        case 'A':
            if (side != side_change) break;
            if (pm == path_no_dirs)
                put(cmd, r.add_no_dirs);
            else if (pm == path_dirs && r.type_letter != 'U')
                put(cmd, r.add_dirs);
            else if (pm == path_recurse)
                put(cmd, r.add_recurse);
            break;
        case 'B':
            if (!(side == side_extract ||
                  ((side == side_read || side == side_sfx) && s.info_zip)))
                break;
            if (s.info_zip && pm == path_no_dirs)
                put(cmd, r.add_no_dirs);
            else if (r.type_letter == 'U' && pm == path_recurse)
                put(cmd, r.add_recurse);
            else if (pm != path_no_dirs)
                put(cmd, r.extract_dirs);
            break;
        case 'X':
            if (side == side_sfx) put(cmd, r.sfx_command);
            break;
        case '$':
            if (!s.volume_label_request.empty()) {
                cmd.append(s.volume_label_request.view());
                s.volume_label_request.clear();
            } else if (side == side_extract && s.restore_label) {
                cmd.append("-$");
            }
            break;
        case '#':
            if (side == side_extract) {
                if (pm != path_no_dirs) {
                    if (has_text(target_dir) || has_text(extra)) cmd.append("#");
                    put(cmd, target_dir);
                    if (has_text(extra)) {
                        cmd.append("\\");
                        cmd.append(extra);
                    }
                } else if (has_text(target_dir)) {
                    cmd.append("#");
                    cmd.append(target_dir);
                }
            } else if (side == side_change && pm != path_no_dirs) {
                if (has_text(extra)) {
                    cmd.append("#");
                    cmd.append(extra);
                } else if (!uc2_dir.empty()) {
                    cmd.append("#");
                    cmd.append(uc2_dir);
                }
            }
            break;
        case 'I':
            cmd.append(archive);
            break;
        case 'P':
            // The archiver writes into the current directory; where it cannot
            // be changed, nothing may run.
            if (has_text(target_dir) && s.services.change_directory &&
                s.services.change_directory(target_dir) != 0)
                s.target_failed = true;
            break;
        case 'W':
            if (options_side && has_text(extra)) {
                word_start = cmd.size();
                put(cmd, extra);
            }
            break;
        case 'Z': {
            if (!options_side || member == nullptr) break;
            std::string_view m(member);
            // A word that starts with "-", "@" or "!" would be read as a
            // switch or a list file. Extraction matches "?" against it; a
            // change would match other members too, so it is refused.
            auto guard_word = [&](std::size_t start) {
                if (list_ref || start >= cmd.size()) return;
                char& first = cmd[start];
                if (first == '-' || first == '@' || first == '!') {
                    if (side == side_extract)
                        first = '?';
                    else
                        s.command_unsafe = true;
                }
            };
            std::size_t start = word_start == std::string::npos ? cmd.size() : word_start;
            if (r.type_letter == 'L' && has_text(o.command) && has_text(r.freshen) &&
                o.command[0] == r.freshen[0]) {
                // LHA freshens by name, then in the directory given after it:
                // the directory is a word of its own.
                std::size_t split = last_component(m);
                cmd.append(m.substr(split));
                guard_word(start);
                cmd.append(" ");
                std::size_t dir_start = cmd.size();
                cmd.append(m.substr(0, split));
                guard_word(dir_start);
            } else {
                cmd.append(m);
                guard_word(start);
            }
            if (r.type_letter == 'U' && s.uc2_version_pending) {
                char v[16];
                std::snprintf(v, sizeof v, ";%d", s.uc2_member_version);
                cmd.append(v);
            }
            break;
        }
        default:
            cmd.append(std::string_view(t, 1));
            break;
        }
    }
    return finish(s, cmd);
}

const char* exact_extract_command() {
    const archiver_state& s = archiver();
    if (s.current.type_letter == 'Z' && s.info_zip && s.current.extract) return " ";
    return s.current.extract;
}

const char* console_extract_command() {
    const archiver_state& s = archiver();
    if (s.current.type_letter != 'Z' || !s.current.extract) return nullptr;
    return s.info_zip ? "-p" : "-c";
}

fixed_str<90> list_reference(const char* list_path) {
    const archiver_state& s = archiver();
    fixed_str<90> ref;
    if (s.current.type_letter == 'R')
        ref.assign("!");
    else if (s.current.type_letter == 'Z' && s.info_zip)
        ref.assign("-@ < ");
    else
        ref.assign("@");
    ref.append(list_path ? list_path : "");
    return ref;
}

void remove_option_text(fixed_str<260>& cmd, const char* text) {
    std::size_t n = std::strlen(text);
    if (n == 0) return;
    char* p;
    while ((p = std::strstr(cmd.data(), text)) != nullptr)
        std::memmove(p, p + n, std::strlen(p + n) + 1);
}

}  // namespace velm
