#include "tools/uuencode.h"

#include <cstring>
#include <string>

#include "base/paths.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tools/line_reader.h"
#include "tui/boxes.h"
#include "tui/keys.h"

namespace velm {

namespace {

uu_state g_uu;

constexpr int line_bytes = 45;

char enc(int v) { return v == 0 ? '`' : static_cast<char>(0x20 + v); }
int dec(char c) { return (static_cast<unsigned char>(c) - 0x20) & 0x3F; }

// Name and extension of a DOS path.
const char* name_of(const char* path) {
    const char* p = path;
    for (const char* s = path; *s; ++s)
        if (*s == '\\' || *s == '/' || *s == ':') p = s + 1;
    return p;
}

bool write_all(int h, const char* text, std::size_t n) {
    std::size_t put = 0;
    return dos_write(h, text, n, &put) == 0 && put == n;
}

// Reads up to n bytes, as many as the file still has.
std::size_t read_up_to(int h, unsigned char* buf, std::size_t n) {
    std::size_t total = 0;
    while (total < n) {
        std::size_t got = 0;
        if (dos_read(h, buf + total, n - total, &got) != 0 || got == 0) break;
        total += got;
    }
    return total;
}

}  // namespace

uu_state& uu() { return g_uu; }

void uu_reset() { g_uu = uu_state{}; }

int uu_encode_file(const char* input, fixed_str<81>& target) {
    if (!input || !*input) return uu_cannot_open;
    int in;
    if (dos_open(input, dos_open_read, &in) != 0) {
        const char msg[] = "UUENCODE: Unable to open Input File\r\n";
        std::size_t put;
        dos_write(2, msg, sizeof msg - 1, &put);
        return uu_cannot_open;
    }
    std::string name = name_of(input);
    std::size_t dot = name.rfind('.');
    std::string out_name = (dot == std::string::npos ? name : name.substr(0, dot)) + ".UUE";
    target.append(out_name.c_str());
    int out;
    if (dos_create(target.c_str(), 0, &out) != 0) {
        dos_close(in);
        return uu_cannot_create;
    }
    // The file is text in DOS's own form: every line ends in CR LF.
    std::string text = "\r\nbegin 644 " + name + "\r\n";
    bool ok = write_all(out, text.data(), text.size());
    unsigned char buf[line_bytes + 3];
    for (;;) {
        std::memset(buf, 0, sizeof buf);  // the filler of a last partial group
        int n = static_cast<int>(read_up_to(in, buf, line_bytes));
        char line[2 + line_bytes / 3 * 4 + 2];
        int k = 0;
        line[k++] = enc(n);
        for (int i = 0; i < n; i += 3) {
            int b1 = buf[i], b2 = buf[i + 1], b3 = buf[i + 2];
            line[k++] = enc(b1 >> 2);
            line[k++] = enc(((b1 & 3) << 4) | (b2 >> 4));
            line[k++] = enc(((b2 & 0x0F) << 2) | (b3 >> 6));
            line[k++] = enc(b3 & 0x3F);
        }
        line[k++] = '\r';
        line[k++] = '\n';
        ok = ok && write_all(out, line, static_cast<std::size_t>(k));
        if (n == 0 || !ok) break;
    }
    ok = ok && write_all(out, "end\r\n", 5);
    dos_close(in);
    dos_close(out);
    if (!ok) {
        // A full disk must not leave half a file that looks like a result.
        dos_delete(target.c_str());
        return uu_cannot_create;
    }
    return uu_done;
}

int uu_decode_file(const char* input, fixed_str<81>& target) {
    if (!input || !*input) return uu_cannot_open;
    int in;
    if (dos_open(input, dos_open_read, &in) != 0) return uu_cannot_open;
    line_reader rd(in);
    char line[81];  // 79 characters, the line end and the NUL
    bool begun = false;
    while (rd.next(line, sizeof line))
        if (std::strncmp(line, "begin ", 6) == 0) {
            begun = true;
            break;
        }
    char name[21] = {};
    if (begun) {
        const char* p = line + 6;
        while (*p == ' ') ++p;
        while (*p >= '0' && *p <= '7') ++p;  // the mode: read, not used
        while (*p == ' ') ++p;
        int n = 0;
        while (*p && *p != ' ' && *p != '\n' && n < 20) name[n++] = *p++;
    }
    // The name comes from outside: only its last part is used, so a text
    // cannot write anywhere but into the chosen directory.
    const char* base = name_of(name);
    if (!begun || !*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) {
        dos_close(in);
        return uu_invalid;
    }
    std::string dir = target.c_str();
    target.append(base);
    bool existed = file_exists(target.c_str()) != 0;
    if (existed && g_uu.may_replace && !g_uu.may_replace(target.c_str())) {
        dos_close(in);
        return uu_kept;
    }
    int out;
    std::string temp;
    if (dos_create_unique(dir, 0, &out, &temp) != 0) {
        dos_close(in);
        return uu_cannot_create;
    }
    int result = uu_invalid;
    bool write_ok = true;
    while (rd.next(line, sizeof line)) {
        int n = dec(line[0]);
        if (n == 0) {
            // The zero-length line; "end" must follow it.
            if (rd.next(line, sizeof line) && (std::strcmp(line, "end\n") == 0 || std::strcmp(line, "end") == 0))
                result = uu_done;
            break;
        }
        std::size_t len = std::strlen(line);
        if (len > 0 && line[len - 1] == '\n') line[--len] = '\0';
        unsigned char bytes[64];
        int written = 0;
        for (std::size_t i = 1; written < n; i += 4) {
            // Characters missing at the line's end (blanks cut by a mailer) count as 0.
            int c[4];
            for (int j = 0; j < 4; ++j) c[j] = i + j < len ? dec(line[i + j]) : 0;
            unsigned char b[3] = {static_cast<unsigned char>((c[0] << 2) | (c[1] >> 4)),
                                  static_cast<unsigned char>((c[1] << 4) | (c[2] >> 2)),
                                  static_cast<unsigned char>((c[2] << 6) | c[3])};
            for (int j = 0; j < 3 && written < n; ++j) bytes[written++] = b[j];
        }
        if (!write_all(out, reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(written))) {
            write_ok = false;
            break;
        }
    }
    dos_close(in);
    dos_close(out);
    if (!write_ok) result = uu_cannot_create;
    if (result == uu_done && ((existed && dos_delete(target.c_str()) != 0) || dos_rename(temp, target.c_str()) != 0))
        result = uu_cannot_create;
    // Only the file this decode made goes; the user's own stays as it was.
    if (result != uu_done) dos_delete(temp);
    return result;
}

bool uu_ask_replace(const char* path) {
    if (config().ask_overwrite == 'N') return true;
    int k = ask_choice(path, "OUTPUT FILE EXISTS. OVER-WRITE THE FILE? Y OR N->", "YN" VELM_ESC_TEXT, 0);
    return k == 'Y' || k == 'y';
}

int uu_command(const char* path, char mode) {
    uu_state& u = g_uu;
    if (mode == 'Z') {
        u.target.assign("");
        u.directory.assign("");
        return uu_done;
    }
    if (u.directory.empty()) {
        // The prompt edits the extract directory; the command only borrows it.
        startup_state& su = startup();
        fixed_str<81> kept = su.extract_dir;
        if (u.ask_output_dir) u.ask_output_dir();
        u.directory = su.extract_dir;
        su.extract_dir = kept;
    }
    if (u.directory.empty()) return uu_cannot_open;
    if (u.directory.c_str()[u.directory.size() - 1] != '\\') u.directory.append("\\");
    u.target = u.directory;
    bool batch = mode == 'e' || mode == 'd';
    int r = (mode == 'E' || mode == 'e') ? uu_encode_file(path, u.target) : uu_decode_file(path, u.target);
    switch (r) {
    case uu_done: info_box(u.target.c_str(), "Created", " ", batch ? 1 : 0); break;
    case uu_cannot_open: error_box(path, "Could not open"); break;
    case uu_cannot_create: error_box(u.target.c_str(), "Could not open"); break;
    case uu_kept: break;  // the user's answer: nothing to report
    default: error_box(path, "Invalid encoded file"); break;
    }
    if (!batch) {
        u.target.assign("");
        u.directory.assign("");
    }
    return r;
}

}  // namespace velm
