// 4DOS/NDOS descriptions: the shell keeps one text file, descript.ion, per
// directory, a line per file ("NAME.EXT description"). VELM reads it to show
// the descriptions and lets the shell itself change them.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "config/startup_state.h"
#include "filemgr/file_ops.h"
#include "filemgr/fm_internal.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "base/text.h"
#include "tui/boxes.h"

namespace velm {

using namespace fm_detail;

namespace {

// The text read is capped at description_text_max and stored from offset 1, so the leading newline
// and the closing NUL always fit within these bytes.
constexpr std::size_t description_bytes = 30000;
constexpr std::size_t description_text_max = 29990;
// The longest description returned, in characters; found has one more byte for its NUL.
constexpr std::size_t description_max = 201;

// load_descriptions fills buf and find_description copies each hit into found, so a returned
// description stays valid only until the next lookup.
struct description_store {
    std::vector<char> buf;  // allocated once, on first use
    bool loaded = false;
    char found[description_max + 1] = {};
};
description_store g_desc;

// Bytes that end the loaded text or a description: NUL, 0x04, carriage return and 0x1A.
bool ends_text(char c) { return c == '\0' || c == 0x04 || c == '\r' || c == 0x1A; }

}  // namespace

// Asks through the multiplex interrupt with two request values and reports the shell present if
// either gets its matching reply; with no multiplex handler installed it answers false without
// asking.
bool detect_4dos() {
    if (!multiplex_installed()) return false;
    regs r;
    r.ax = 0xD44D;
    r.bx = 0;
    int2f(r);
    if (r.ax == 0x44DD) return true;
    regs n;
    n.ax = 0xE44D;
    n.bx = 0;
    int2f(n);
    return n.ax == 0x44EE;
}

// Null until a load succeeds, so the result can go straight to find_description, which gives null
// for a null buffer.
const char* description_buffer() { return g_desc.loaded ? g_desc.buf.data() : nullptr; }

const char* load_descriptions(const char* path) {
    // A null path frees the buffer entirely; otherwise the buffer is allocated once and refilled
    // on each load.
    if (!path) {
        g_desc.buf.clear();
        g_desc.buf.shrink_to_fit();
        g_desc.loaded = false;
        return nullptr;
    }
    // Cleared first, so a failed load or a shell not detected at startup leaves description_buffer
    // null rather than showing the previous directory's text.
    g_desc.loaded = false;
    if (!startup().four_dos) return nullptr;
    if (g_desc.buf.empty()) g_desc.buf.assign(description_bytes, '\0');
    std::string p = path;
    // The directory keeps its trailing backslash; with no backslash only a drive prefix is kept,
    // e.g. "C:FOO.TXT" gives "C:" and "FOO.TXT" gives "", the current directory.
    std::size_t slash = p.rfind('\\');
    std::string dir = slash == std::string::npos ? (p.size() >= 2 && p[1] == ':' ? p.substr(0, 2) : "")
                                                 : p.substr(0, slash + 1);
    int h = -1;
    if (dos_open(dir + "descript.ion", dos_open_read, &h) != 0) return nullptr;
    std::size_t got = 0;
    // Text goes in from offset 1 so the newline put at offset 0 lets the first line pass
    // find_description's start-of-line test.
    dos_read(h, g_desc.buf.data() + 1, description_text_max, &got);
    dos_close(h);
    // An empty file counts as no descriptions.
    if (got == 0) return nullptr;
    g_desc.buf[0] = '\n';
    g_desc.buf[got + 1] = '\0';
    g_desc.loaded = true;
    return g_desc.buf.data();
}

const char* find_description(const char* name, const char* buf) {
    if (!buf || !name || !name[0]) return nullptr;
    // The trailing space means the name must be followed by a space in the file, so "FOO.TXT" does
    // not match "FOO.TXTX".
    std::string key = std::string(name) + ' ';
    const char* at = buf;
    while ((at = text_find_nocase(at, key.c_str())) != nullptr) {
        // Only a hit that starts a line counts (XFOO.TXT is not FOO.TXT).
        if (at > buf && at[-1] == '\n') {
            // Spaces between name and text are skipped; if only end bytes follow, the result is
            // null.
            const char* p = at + key.size();
            while (*p == ' ') ++p;
            if (ends_text(*p)) return nullptr;
            // Copies up to description_max characters, stopping at a newline or an end byte, so a
            // carriage return before the newline is not copied.
            std::size_t n = 0;
            while (n < description_max && !ends_text(p[n]) && p[n] != '\n') ++n;
            std::memcpy(g_desc.found, p, n);
            g_desc.found[n] = '\0';
            return g_desc.found;
        }
        // Steps past a mid-line hit so the search resumes at the next occurrence.
        ++at;
    }
    return nullptr;
}

// Returns 0 only when the cleaned text was written to out_path in full, else 1; a negative max_len
// means no length limit.
int flatten_description(const char* in_path, const char* out_path, int max_len) {
    int h = -1;
    if (dos_open(in_path, dos_open_read, &h) != 0) return 1;
    std::string text;
    char block[600];
    std::size_t got = 0;
    // Whole blocks are read until at least 600 bytes are held or the file ends, so text can exceed
    // 600; the joining below trims it.
    while (text.size() < 600 && dos_read(h, block, sizeof block, &got) == 0 && got > 0)
        text.append(block, got);
    dos_close(h);
    // Read as text: Ctrl-Z ends it.
    std::size_t eof = text.find('\x1a');
    if (eof != std::string::npos) text.resize(eof);
    // Lines of at most 600 characters, joined while the total stays within 600.
    std::string joined;
    std::size_t pos = 0;
    while (pos < text.size() && joined.size() < 600) {
        std::size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl + 1 - pos);
        if (line.size() > 600) line.resize(600);
        // E.g. with 550 characters joined and an 80-character line, the line is cut to 50 and the
        // loop ends at 600.
        if (joined.size() + line.size() > 600) line.resize(600 - joined.size());
        joined += line;
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    for (char& c : joined)
        if (c == '\r' || c == '\n') c = ' ';
    // One of each space pair is erased until none remain, e.g. "A\r\nB" becomes "A  B" above and
    // "A B" here.
    std::size_t dbl;
    while ((dbl = joined.find("  ")) != std::string::npos) joined.erase(dbl, 1);
    std::string clean;
    for (char c : joined) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x1A && u <= 0x7D) clean += c;
    }
    if (max_len >= 0 && clean.size() > static_cast<std::size_t>(max_len)) clean.resize(static_cast<std::size_t>(max_len));
    int out = -1;
    if (dos_create(out_path, 0, &out) != 0) return 1;
    std::size_t written = 0;
    int rc = dos_write(out, clean.data(), clean.size(), &written);
    dos_close(out);
    return rc == 0 && written == clean.size() ? 0 : 1;
}

}  // namespace velm
