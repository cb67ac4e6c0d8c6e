/*
 * Implements the shared test helpers with POSIX calls and std::filesystem. temp_dir creates its
 * folder with mkdtemp and deletes it recursively in its destructor. host_tools_dir keeps one such
 * folder in a function-local static, filled with links to /usr/bin, for the rest of the program.
 * run forks and execs without a shell, optionally draining the child's output through a pipe
 * before waiting for it.
 */
#include "tests/support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <fstream>
#include <sstream>

namespace velm::test {

namespace fs = std::filesystem;

temp_dir::temp_dir() {
    // A valid 8.3 name, so its DOS form never depends on an alias that other
    // folders in /tmp could shift.
    std::string tmpl = (fs::temp_directory_path() / "vtXXXXXX").string();
    // mkdtemp rewrites the six Xs in place, which needs the writable buffer std::string::data
    // gives. The "vt" prefix plus six characters stays within eight.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // Tests may leave read-only files behind; make them removable first.
    // A link is passed over: changing its mode would change its target's.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); it.increment(ec))
        if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

fs::path corpus_dir() {
    const char* env = std::getenv("VELM_SHARED");
    // VELM_SHARED in the environment overrides the build-time VELM_SHARED_DIR.
    fs::path dir = (env ? fs::path(env) : fs::path(VELM_SHARED_DIR)) / "corpus";
    return fs::is_directory(dir) ? dir : fs::path();
}

fs::path corpus_file(std::string_view name) {
    fs::path dir = corpus_dir();
    if (dir.empty()) return {};
    fs::path p = dir / name;
    return fs::exists(p) ? p : fs::path();
}

const std::string& host_tools_dir() {
    struct tools {
        temp_dir dir;
        std::string path;
        // Link errors are ignored, so a program that cannot be linked is simply absent from the
        // folder.
        tools() : path(dir.path().string()) {
            std::error_code ec;
            // Tests that run VELM as another user reach the programs too.
            fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec, ec);
            for (const auto& e : fs::directory_iterator("/usr/bin", ec))
                fs::create_symlink(e.path(), dir.path() / e.path().filename(), ec);
        }
    };
    // Built on the first call, with initialisation the language makes thread-safe. Later calls get
    // the same path, and the folder is removed when statics are destroyed at exit.
    static tools t;
    return t.path;
}

bool have_program(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        // An empty PATH entry stands for the current directory.
        fs::path p = fs::path(dir.empty() ? "." : dir) / name;
        if (access(p.c_str(), X_OK) == 0) return true;
    }
    return false;
}

int run(const std::vector<std::string>& argv, const fs::path& dir, std::string* out) {
    int pipefd[2];
    if (out && pipe(pipefd) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (out) {
            // Standard output and error share one pipe, so their text interleaves in *out.
            dup2(pipefd[1], 1);
            dup2(pipefd[1], 2);
            close(pipefd[0]);
            close(pipefd[1]);
        }
        // A failed chdir or exec ends the child with 127.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (out) {
        close(pipefd[1]);
        char buf[4096];
        ssize_t n;
        while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<std::size_t>(n));
        close(pipefd[0]);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    // A child ended by a signal gives -1, the same as a start failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace velm::test
