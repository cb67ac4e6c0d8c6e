// What an operation adds to the archiver's own run: extracting one member
// through VELM (option set, command, program search, run, DOS window) against
// running unzip on the same member directly.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <filesystem>
#include <string>

#include "archiver/archiver.h"
#include "base/fixed_str.h"
#include "archiver/operations.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "exec/exec_state.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "tui/boxes.h"
#include "tui/console.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"

namespace {

namespace fs = std::filesystem;

// Runs argv without a shell, its output dropped; the exit code or -1.
int run(const std::vector<std::string>& argv, const fs::path& dir = {}) {
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(127);
        std::FILE* null = std::fopen("/dev/null", "w");
        if (null) {
            ::dup2(::fileno(null), 1);
            ::dup2(::fileno(null), 2);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh folder, removed at the end.
struct temp_folder {
    fs::path path;
    temp_folder() {
        std::string t = (fs::temp_directory_path() / "velm_ops_bench_XXXXXX").string();
        std::vector<char> name(t.begin(), t.end());
        name.push_back('\0');
        if (::mkdtemp(name.data())) path = name.data();
    }
    ~temp_folder() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

struct machine {
    temp_folder dir;
    bool ready = false;
    machine() {
        if (dir.path.empty()) return;
        fs::create_directories(dir.path / "out");
        std::ofstream(dir.path / "a.txt") << std::string(20000, 'a');
        if (run({"zip", "-q", "-X", "a.zip", "a.txt"}, dir.path) != 0) return;
        velm::platform_reset();
        velm::ui_reset();
        velm::video_detect();
        velm::dos_reset();
        velm::exec_reset();
        velm::dos_map_drive(2, dir.path.string());
        // The host's programs through links in a folder of our own: no
        // drive is mapped to a system folder.
        fs::create_directories(dir.path / "bin");
        for (const char* p : {"zip", "unzip"}) fs::create_symlink(fs::path("/usr/bin") / p, dir.path / "bin" / p);
        velm::dos_map_drive('U' - 'A', (dir.path / "bin").string());
        velm::dos_set_current_drive(2);
        velm::dos_change_dir("C:\\");
        velm::dos_putenv("PATH=C:\\;U:\\");
        velm::config_reset();
        // Info-ZIP's zip and unzip called directly, as a user with them
        // configures VELM: the run is then the same as unzip's own.
        velm::copy_field(velm::config().arc_n, "zip");
        velm::copy_field(velm::config().xarc_n, "unzip");
        velm::config().info_zip = 'Y';
        velm::config().zip_ver = 300;
        velm::config().unzip_ver = 600;
        velm::startup_state_reset();
        velm::startup().extract_dir.assign("C:\\OUT\\");
        velm::catalogue_reset();
        velm::catalogue_allocate(100, 20);
        velm::reset_archiver_state();
        velm::archiver().services = velm::default_archiver_services();
        velm::init_archiver_table();
        velm::catalogue().hooks.archiver_configured = velm::select_archiver_for_catalogue;
        if (velm::read_catalogue("C:\\A.ZIP") != velm::rd_ok) return;
        velm::operations_reset();
        velm::operations().archive_path.assign("C:\\A.ZIP");
        velm::operations().current = 0;
        velm::archiver().overwrite = true;
        ready = true;
    }
    ~machine() {
        velm::catalogue_reset();
        velm::dos_reset();
    }
};

void extract_one_member_through_velm(benchmark::State& state) {
    machine m;
    if (!m.ready) {
        state.SkipWithError("zip or unzip missing");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(velm::extract_highlighted());
}
BENCHMARK(extract_one_member_through_velm)->Unit(benchmark::kMillisecond);

void extract_one_member_with_unzip(benchmark::State& state) {
    machine m;
    if (!m.ready) {
        state.SkipWithError("zip or unzip missing");
        return;
    }
    std::string zip = (m.dir.path / "a.zip").string(), out = (m.dir.path / "out").string();
    for (auto _ : state) benchmark::DoNotOptimize(run({"unzip", "-o", "-qq", "-j", zip, "a.txt", "-d", out}));
}
BENCHMARK(extract_one_member_with_unzip)->Unit(benchmark::kMillisecond);

}  // namespace
