// UC2: the UC2 program writes its directory as text ("~D" dump); we parse it.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "catalogue/cat_io.h"
#include "catalogue/reader_table.h"
#include "catalogue/reader_util.h"
#include "config/config.h"
#include "platform/dos.h"

namespace velm {

namespace {

// The UC2 program's output is redirected into this file, and read_uc2 deletes it on both the
// failure and the success path.
constexpr char dump_file[] = "U$~LISTR.TMP";
// The run counts as successful only when this file exists afterwards; read_uc2 deletes it before
// parsing the dump.
constexpr char ok_file[] = "U$~RESLT.OK";
constexpr std::size_t max_line = 98;

// Lines of the dump. A line longer than 98 characters keeps its first 98;
// the rest is dropped rather than read as a line of its own.
class line_reader {
public:
    explicit line_reader(byte_source& s) : src_(s) {}
    // Reads one byte at a time from pos_: CR is dropped, and LF ends the line without being kept.
    // A blank line still returns true, and so does a last line that has no LF; false comes only
    // once no byte could be read.
    bool next(std::string& line) {
        line.clear();
        bool any = false;
        char ch;
        while (src_.read_at(pos_, &ch, 1) == 1) {
            ++pos_;
            any = true;
            if (ch == '\n') break;
            if (ch != '\r' && line.size() < max_line) line += ch;
        }
        return any;
    }

private:
    byte_source& src_;
    std::int64_t pos_ = 0;
};

bool begins(std::string_view line, std::string_view what) { return line.substr(0, what.size()) == what; }
// The size check keeps substr from throwing when i lies past the end.
bool at(std::string_view line, std::size_t i, std::string_view what) {
    return line.size() >= i && line.substr(i, what.size()) == what;
}
// Attribute lines are indented six blanks, and their keyword starts at column 6.
bool is_attribute(std::string_view line) { return begins(line, "      "); }

// Text between "[" and the line's last character.
std::string_view bracketed(std::string_view line, std::size_t open_at) {
    // For "      NAME=[A.TXT]" with open_at 11, this returns "A.TXT". The last character is
    // dropped unchecked, whatever it is.
    if (line.size() < open_at + 2 || line[open_at] != '[') return {};
    return line.substr(open_at + 1, line.size() - open_at - 2);
}

// Stops at the first non-digit, so "03-15-1994" read at width 2 gives 3, and a missing field gives
// 0.
unsigned number_at(std::string_view line, std::size_t i, std::size_t width) {
    unsigned v = 0;
    for (std::size_t k = i; k < i + width && k < line.size(); ++k) {
        if (line[k] < '0' || line[k] > '9') break;
        v = v * 10 + static_cast<unsigned>(line[k] - '0');
    }
    return v;
}

// Takes only the leading digits: "512 x" gives 512, and a text that starts with no digit gives 0.
unsigned long decimal(std::string_view text) {
    unsigned long v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') break;
        v = v * 10 + static_cast<unsigned long>(ch - '0');
    }
    return v;
}

// Attribute lines of one entry into m (when given); leaves the first line
// that is not one in line. Returns false at the end of the dump.
bool consume_attributes(line_reader& in, std::string& line, member_record* m) {
    while (true) {
        if (!in.next(line)) return false;
        if (!is_attribute(line)) return true;
        // With no record, the attribute lines are still read past, as for a DIR entry.
        if (!m) continue;
        std::string_view kw = std::string_view(line).substr(6);
        if (begins(kw, "NAME=")) {
            set_member_name(*m, bracketed(line, 11));
        } else if (begins(kw, "VERSION=")) {
            m->packed_size = static_cast<std::uint32_t>(decimal(kw.substr(8)));
        } else if (begins(kw, "SIZE=")) {
            m->size = static_cast<std::uint32_t>(decimal(kw.substr(5)));
        } else if (begins(kw, "DATE(MDY)=")) {
            unsigned month = number_at(line, 16, 2), day = number_at(line, 19, 2), year = number_at(line, 22, 4);
            // Years before 1980 are clamped to 1980, and that includes an unparsed year of 0.
            m->date = dos_pack_date(year >= 1980 ? static_cast<int>(year) : 1980, static_cast<int>(month), static_cast<int>(day));
        } else if (begins(kw, "TIME(HMS)=")) {
            unsigned h = number_at(line, 16, 2), mi = number_at(line, 19, 2), s = number_at(line, 22, 2);
            m->time = dos_pack_time(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s));
        } else if (begins(kw, "TAG=[OS/2 ")) {
            m->method = 1;
        }
    }
}

}  // namespace

// The dump is made of "LIST [dir]" groups, each holding FILE and DIR entries with "FILE" or "DIR"
// at column 3, and each closed by END. Parsing stops at the first line outside a group, when the
// catalogue is full, or once the directory table is full.
int parse_uc2_dump(const char* dump_path) {
    begin_read();
    byte_source src;
    if (!src.open(dump_path)) return rd_bad_header;
    line_reader in(src);
    std::string line;
    int result = rd_ok;
    bool first_lookup = true;
    bool more = in.next(line);
    while (more && begins(line, "LIST") && !catalogue_full() && result == rd_ok) {
        std::string_view d = bracketed(line, 5);
        // The leading backslash is stripped, so "\" becomes empty and "\SUB\" becomes "SUB\".
        // Directories shorter than two characters are given no directory entry.
        if (!d.empty() && d[0] == '\\') d.remove_prefix(1);
        std::string dir(d);
        more = in.next(line);
        while (more && !begins(line, "LIST") && !begins(line, "END") && !catalogue_full()) {
            if (at(line, 3, "FILE")) {
                member_record m{};
                more = consume_attributes(in, line, &m);
                std::string_view name(m.name, field_len(m.name, sizeof m.name));
                // The mask is checked before any directory lookup, so a filtered member never
                // takes a table slot. Continuing is correct because line already holds the next
                // line.
                if (!catalogue().mask.empty() && !mask_match(name, catalogue().mask.view())) continue;
                // A directory without a trailing separator gets one only for this check: "SUB" is
                // tested as "SUB\".
                if (dir.size() >= 2 && !is_dos_member_path(dir.back() == '\\' ? dir : dir + '\\', "", '\\')) {
                    set_member_name(m, "?");  // the directory fails the DOS rule
                } else if (dir.size() >= 2) {
                    m.dir = dir_table_lookup(dir, first_lookup ? 1 : 0);
                    first_lookup = false;
                    // A return of 0 means the directory table is full. The member is still stored
                    // with dir 0, and then both loops end.
                    if (m.dir == 0) result = rd_dir_full;
                }
                store_member(m);
                if (result != rd_ok) break;
            } else if (at(line, 3, "DIR")) {
                more = consume_attributes(in, line, nullptr);
            } else {
                more = in.next(line);  // not expected here: passed over
            }
        }
        // Consumes END so that the outer loop sees the next LIST line.
        if (more && begins(line, "END")) more = in.next(line);
    }
    return result;
}

int read_uc2(const char* path, std::int32_t start) {
    byte_source src;
    return read_uc2(src, path, start);
}

// For program "UC" and path "A.UC2", this runs "UC ~D A.UC2 > U$~LISTR.TMP" and then parses that
// file.
int read_uc2(byte_source& /*src: the UC2 program reads the archive*/, const char* path, std::int32_t /*start*/) {
    auto& cat = catalogue();
    begin_read();
    const char* program = config().uc_pgm;
    std::size_t len = field_len(program, sizeof config().uc_pgm);
    if (len == 0 || !cat.hooks.run_uc2) return rd_bad_header;
    std::string cmd = std::string(program, len) + " ~D " + path + " > " + dump_file;
    cat.hooks.run_uc2(cmd.c_str());
    if (!cat_file_exists(ok_file)) {
        cat_delete_file(dump_file);
        return rd_bad_header;
    }
    cat_delete_file(ok_file);
    int result = parse_uc2_dump(dump_file);
    cat_delete_file(dump_file);
    return result;
}

}  // namespace velm
