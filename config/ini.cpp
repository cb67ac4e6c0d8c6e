#include "config/ini.h"

#include <cctype>
#include <cstring>
#include <string>

#include "base/fixed_str.h"
#include "base/paths.h"
#include "base/platform_seam.h"
#include "base/text.h"

namespace velm {

namespace {

// Lines are read into a buffer of this size, so longer lines arrive in
// pieces of 118 characters, each taken as a line of its own.
constexpr std::size_t line_buffer = 119;
constexpr std::size_t key_chars = 19;
// The reader marks the first "=" with this byte, so a line that already
// holds it cannot be split into key and value.
constexpr char split_mark = static_cast<char>(205);

struct ini_state {
    bool open = false;
    std::string text;  // the file as text mode reads it
    std::size_t pos = 0;
    fixed_str<81> path;
    bool in_section = false;
    fixed_str<64> section;
    ini_ev_notice notice = nullptr;
    void* notice_ctx = nullptr;
};

ini_state& st() {
    static ini_state s;
    return s;
}

// The next piece of a line, as a 119-byte fgets would give it (the line
// feed stays on the piece that reaches it). false at the end of the file.
bool next_piece(std::string& piece) {
    ini_state& s = st();
    piece.clear();
    if (s.pos >= s.text.size()) return false;
    while (s.pos < s.text.size() && piece.size() < line_buffer - 1) {
        char c = s.text[s.pos++];
        piece += c;
        if (c == '\n') break;
    }
    return true;
}

const char* skip_blanks(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

struct entry {
    char key[ini_key_size];
    char value[ini_value_size];
};

// Parses one entry line (already past its leading blanks); false when the
// line is not a valid entry.
bool parse_entry(const char* line, entry& e) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    std::size_t semi = l.rfind(';');
    if (semi != std::string::npos) l.erase(semi);
    while (!l.empty() && l.back() == ' ') l.pop_back();
    if (l.find(split_mark) != std::string::npos) return false;
    std::size_t eq = l.find('=');
    if (eq == std::string::npos) return false;
    std::string key = l.substr(0, eq < key_chars ? eq : key_chars);
    std::string value(skip_blanks(l.c_str() + eq + 1));
    if (value.empty()) return false;
    std::size_t k = 0;
    for (char c : key)
        if (c != ' ') e.key[k++] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    e.key[k] = '\0';
    copy_field(e.value, value);
    return true;
}

// Reads the whole file as text mode sees it: CR LF becomes LF and Ctrl-Z
// ends the text.
int load_text(const char* path, std::string& out) {
    int handle = -1;
    if (platform_seam::open_read(path, &handle) != 0) return 1;
    out.clear();
    char buf[4096];
    for (;;) {
        std::size_t got = 0;
        if (platform_seam::read(handle, buf, sizeof buf, &got) != 0) {
            platform_seam::close(handle);
            return 1;
        }
        if (got == 0) break;
        out.append(buf, got);
    }
    platform_seam::close(handle);
    std::size_t eof = out.find('\x1A');
    if (eof != std::string::npos) out.erase(eof);
    std::string text;
    text.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
        text += out[i];
    }
    out.swap(text);
    return 0;
}

}  // namespace

int ini_open() {
    ini_state& s = st();
    ini_close();
    char found[81];
    if (!search_path("velm.ini", found, sizeof found)) {
        if (!search_path("velm.ev", found, sizeof found)) return ini_no_file;
        if (s.notice)
            s.notice("Using VELM.EV instead of VELM.INI", "PLEASE READ DOCS ABOUT VELM.EV CHANGES!!",
                     "NEXT RELEASE WILL NOT SUPPORT VELM.EV", s.notice_ctx);
    }
    s.path.assign(found);
    if (load_text(found, s.text) != 0) return ini_cannot_open;
    s.pos = 0;
    s.open = true;
    return 0;
}

void ini_close() {
    ini_state& s = st();
    s.open = false;
    s.text.clear();
    s.text.shrink_to_fit();
    s.pos = 0;
}

int ini_get(char* section, char* key, char* value) {
    ini_state& s = st();
    if (!s.open) {
        s.section.clear();
        s.in_section = false;
        int rc = ini_open();
        if (rc != 0) return rc;
    }
    text_upper_in_place(section);
    text_upper_in_place(key);
    const bool walk = !key || !*key;
    std::string piece;

    if (!(walk && s.in_section && s.section == section)) {
        s.in_section = false;
        s.pos = 0;
        for (;;) {
            if (!next_piece(piece)) return ini_no_section;
            if (text_istarts_with(skip_blanks(piece.c_str()), section)) break;
        }
        s.in_section = true;
        s.section.assign(section);
    }

    entry e{};
    bool taken = false;
    while (next_piece(piece)) {
        const char* line = skip_blanks(piece.c_str());
        if (*line == '[') {
            s.in_section = false;
            break;
        }
        if (*line == ';') continue;
        if (!parse_entry(line, e)) continue;
        if (!walk && std::strncmp(e.key, key, key_chars) != 0) continue;
        taken = true;
        break;
    }
    if (taken) std::memcpy(value, e.value, std::strlen(e.value) + 1);
    if (walk && key) std::memcpy(key, taken ? e.key : "", taken ? std::strlen(e.key) + 1 : 1);
    if (taken) return ini_found;
    return s.in_section ? ini_end_in_section : ini_no_section;
}

void ini_set_ev_notice(ini_ev_notice notice, void* ctx) {
    st().notice = notice;
    st().notice_ctx = ctx;
}

const char* ini_path() { return st().path.c_str(); }

void ini_reset() {
    ini_close();
    ini_state& s = st();
    s.path.clear();
    s.section.clear();
    s.in_section = false;
    s.notice = nullptr;
    s.notice_ctx = nullptr;
}

}  // namespace velm
