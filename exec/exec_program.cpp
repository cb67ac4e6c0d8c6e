#include "exec/exec_program.h"

#include <cstring>

#include "exec/exec_state.h"
#include "exec/exec_types.h"
#include "exec/pc_port.h"
#include "exec/program_search.h"
#include "exec/swap.h"

namespace velm {

namespace {

// The DOS 2 way to a unique swap file name: "$$AAAAAA.AAA", counted up from
// the right while a file of that name exists.
bool unique_name_dos2(std::string* dir) {
    std::string name = *dir + "$$AAAAAA.AAA";
    std::size_t pos = name.size() - 1;
    const std::size_t first = dir->size();
    for (int guard = 0; guard < 100000; ++guard) {
        std::uint16_t attr = 0;
        if (port().get_attr(name.c_str(), &attr) != 0) {
            *dir = name;
            return true;
        }
        if (name[pos] == 'Z') {
            if (pos == first) return false;
            --pos;
            if (name[pos] == '.') --pos;
        }
        ++name[pos];
    }
    return false;
}

// Frees the executor's environment copy when it goes out of scope.
struct env_block {
    env_copy c;
    ~env_block() {
        if (c.seg) port().mem_free(c.seg);
    }
};

}  // namespace

int exec_program(const char* program, const char* params, std::uint16_t flags,
                 std::uint16_t paras_needed, const std::vector<std::string>* env) {
    exec_state& st = exec();
    fixed_str<81> prog(program ? program : "");
    std::string caller(params ? params : "");

    find_command_processor();
    int kind = find_program(&prog);
    if (kind <= 0) return ex_not_found | (-kind);

    std::string tail;
    if (kind == prog_batch || kind == prog_comspec) {
        if (st.comspec.empty()) return ex_no_comspec;
        tail = std::string(st.comspec_args.view());
        if (kind == prog_batch) tail += "/c " + std::string(prog.view()) + " ";
        tail += caller;
        prog = st.comspec;
    } else {
        tail = caller;
    }

    redirections redir;
    if (tail.find_first_of("<>") != std::string::npos &&
        split_redirection(&tail, &redir) != 0)
        return ex_redir_syntax;
    // DOS hands a child at most 126 characters; a longer tail would reach it
    // cut at an arbitrary place (a member name halved), so it is refused.
    if (tail.size() > dos_tail_max) return ex_no_memory;

    env_block envb;
    // A DOS environment holds at most 32 KB: a longer one is passed
    // shortened (every string that still fits, in order) rather than
    // failing every run.
    std::vector<std::string> fitted;
    if (env) {
        std::uint32_t room = 0x7FFF - 1, used = 0;
        for (const std::string& s : *env) {
            if (used + s.size() + 1 > room) continue;
            used += static_cast<std::uint32_t>(s.size() + 1);
            fitted.push_back(s);
        }
        env = &fitted;
    }
    if (env) {
        std::uint32_t total = 0;
        for (const std::string& s : *env) total += static_cast<std::uint32_t>(s.size() + 1);
        if (total != 0) {
            if (total > 0x7FFF) return ex_env_memory;
            std::uint16_t paras = static_cast<std::uint16_t>((total + 32) / 16);
            std::uint16_t seg = 0, largest = 0;
            if (port().mem_alloc(paras, &seg, &largest) != 0) return ex_env_memory;
            std::uint8_t* p = port().mem(seg, 0, paras * 16u);
            if (!p) {
                port().mem_free(seg);
                return ex_env_memory;
            }
            std::uint32_t off = 0;
            for (const std::string& s : *env) {
                std::memcpy(p + off, s.c_str(), s.size() + 1);
                off += static_cast<std::uint32_t>(s.size() + 1);
            }
            p[off++] = 0;
            envb.c = env_copy{seg, static_cast<std::uint16_t>(off)};
        }
    }

    int medium = 0;
    if (flags != 0) {
        std::uint16_t seg = 0, largest = 0;
        if (port().mem_alloc(0xFFFF, &seg, &largest) == 0) {
            port().mem_free(seg);  // a whole megabyte free: nothing to gain
            largest = 0xFFFF;
        }
        bool swap = !(paras_needed < largest);
        std::string swap_name;
        if (swap && (flags & swap_file)) {
            if (find_swap_directory(&swap_name) == 0) {
                flags &= static_cast<std::uint16_t>(~swap_file);
                if (!(flags & (swap_ems | swap_xms | swap_file))) swap = false;
            } else if ((port().dos_version() >> 8) >= 3) {
                flags |= swap_create_unique;
            } else if (!unique_name_dos2(&swap_name)) {
                flags &= static_cast<std::uint16_t>(~swap_file);
                if (!(flags & (swap_ems | swap_xms))) swap = false;
            }
        }
        if (swap) {
            if (!env || envb.c.seg == 0) flags |= swap_keep_env;
            int r = prepare_swap(flags, swap_name);
            if (r < 0) return 0x0100 | (-r);
            medium = r;
        }
    }
    return start_child(medium, prog.c_str(), tail.c_str(), envb.c, redir.in, redir.out,
                       redir.err);
}

}  // namespace velm
