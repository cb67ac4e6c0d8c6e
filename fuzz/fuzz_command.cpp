// Member names, as an archive may spell them, on their way to an archiver's
// command line: build_command for every format, side and path mode, and the
// redirection splitter of the runner's executor on what comes out of it.
//
// Input: byte 0 picks the format, byte 1 the side, operation, path mode and
// separator; the rest is "directory NUL name NUL target".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "archiver/archiver.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "exec/program_search.h"

namespace {

using namespace velm;

constexpr char type_letters[] = "ZALOKRSUHWQ";

int g_runs = 0;

void connect_services() {
    auto& sv = archiver().services;
    sv.error_box = [](const char*, const char*) {};
    sv.program_error_box = [](int code, const char*) { return code; };
    sv.pick_list = [](int, int, archiver_pick_item*, int, const char*, const char*, int, int) { return -1; };
    sv.ask_replacement_char = [] { return 'T'; };
    sv.run_program = [](const char*, int, int, const char*) {
        ++g_runs;
        return 0;
    };
    sv.change_directory = [](const char*) { return 0; };
    sv.find_on_path = [](const char* n) { return std::string(n); };
    sv.resolve_program = [](const char* n) { return std::string(n); };
    sv.free_memory = [] { return 600000L; };
    sv.cpu_386 = [] { return true; };
    sv.sfx_index = [] { return 0; };
    sv.detection_letter = [] { return 'z'; };
}

struct request {
    char type;
    int side;
    const char* archiver_record::*op;
    int path_mode;
    bool info_zip;
    char sep;
};

const char* archiver_record::*const ops[] = {&archiver_record::extract, &archiver_record::delete_,
                                             &archiver_record::freshen, &archiver_record::add,
                                             &archiver_record::test,    &archiver_record::update};

struct built {
    std::string command;
    bool unsafe;
    bool too_long;
    bool failed;
    int runs;
};

built build(const request& q, const std::string& dir, const std::string& name, const std::string& target) {
    reset_archiver_state();
    connect_services();
    init_archiver_table();
    if (select_archiver(q.type) != 0) std::abort();
    auto& s = archiver();
    s.path_mode = q.path_mode;
    s.info_zip = q.info_zip;
    const archiver_record& r = s.current;
    s.options.command = r.*q.op;
    s.options.method = r.method_option;
    s.options.extra = r.extra_option;
    s.options.work_option = r.work_option;
    s.options.work_dir = r.work_dir;
    const char* out = build_command("C:\\ARC\\X.ZIP", target.empty() ? nullptr : target.c_str(), name.c_str(),
                                    dir.empty() ? nullptr : dir.c_str(), q.side);
    built b{out, s.command_unsafe, s.command_too_long, s.target_failed, 0};
    if (b.command.size() > 259 || std::strlen(s.command.c_str()) != b.command.size()) std::abort();
    g_runs = 0;
    if (q.side == side_change)
        run_compress_program(0);
    else
        run_extract_program(0);
    b.runs = g_runs;
    return b;
}

// The same shape with every character of a name a plain letter: what the
// command looks like when the name can do nothing.
std::string plain(const std::string& text, char sep) {
    std::string p = text;
    for (char& c : p)
        if (c != sep) c = 'A';
    return p;
}

void check_splitter(std::string tail) {
    const std::size_t before = tail.size();
    redirections r;
    int rc = split_redirection(&tail, &r);
    if (rc != 0 && rc != -1) std::abort();
    if (rc == 0 && tail.find_first_of("<>") != std::string::npos) std::abort();
    if (tail.size() > before) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    config_reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 400) return 0;
    request q;
    q.type = type_letters[data[0] % (sizeof type_letters - 1)];
    q.side = (data[1] & 3) % 3;
    q.op = ops[(data[1] >> 2) % (sizeof ops / sizeof ops[0])];
    q.path_mode = (data[1] >> 5) % 3;
    q.info_zip = data[0] & 0x80;
    q.sep = (data[1] & 0x80) ? '\\' : '/';
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string part[3];
    for (int i = 0, at = 0; i < 3; ++i) {
        std::size_t nul = rest.find('\0', at);
        part[i] = rest.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
        if (nul == std::string::npos) break;
        at = static_cast<int>(nul) + 1;
    }
    const std::string& dir = part[0];
    const std::string& name = part[1];
    const std::string& target = part[2];

    check_splitter(rest);
    check_splitter(name);

    const bool list_like = name.rfind("-@ < ", 0) == 0 || name.rfind("@", 0) == 0 || name.rfind("!", 0) == 0;
    built b = build(q, dir, name, target);
    if ((b.unsafe || b.too_long || b.failed) && b.runs != 0) std::abort();  // refused, yet it ran
    if (!b.unsafe) {
        for (unsigned char c : b.command)
            if (c < ' ' || c == 0x7F || c == '|') std::abort();
        if (!list_like && b.command.find_first_of("<>") != std::string::npos) std::abort();
        std::string tail = b.command;
        redirections r;
        if (!list_like && (split_redirection(&tail, &r) != 0 || !r.in.empty() || !r.out.empty() || !r.err.empty()))
            std::abort();
    }

    // A name that passes the archive readers' DOS rule adds no word, no blank,
    // no redirection and no switch to the command: compared with the same
    // shape made of plain letters, a character that differs is never a blank
    // or a redirection, and never starts a word as "-", "@" or "!" unless the
    // command was refused.
    if (!target.empty() || !is_dos_member_path(dir, name, q.sep)) return 0;
    built ref = build(q, plain(dir, q.sep), plain(name, q.sep), target);
    if (ref.unsafe) return 0;
    if (b.command.size() != ref.command.size()) std::abort();
    for (std::size_t i = 0; i < b.command.size(); ++i) {
        char c = b.command[i];
        if (c == ref.command[i]) continue;
        if (c == ' ' || c == '<' || c == '>' || c == '|') std::abort();
        bool word_start = i == 0 || b.command[i - 1] == ' ';
        if (word_start && (c == '-' || c == '@' || c == '!') && !b.unsafe) std::abort();
    }
    return 0;
}
