// velm from start to its first full screen on a small ZIP (with no terminal
// it draws the archive window, finds no key and ends), beside unzip -l on
// the same file. The PATH it searches holds a large folder of programs, one
// folder reached twice through a link, and folders with long names, as a
// host PATH does; all of it below a throw-away C:.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peer.h"

namespace {

namespace fs = std::filesystem;
using velm::bench::run_process;
using velm::bench::time_process;

struct start_folder {
    fs::path root, start;
    std::string path_var;
    start_folder() {
        char tmpl[] = "/tmp/velmbench-XXXXXX";
        root = mkdtemp(tmpl);
        start = root / "work" / "start";
        fs::create_directories(start);
        for (int i = 0; i < 12; ++i) std::ofstream(start / ("note" + std::to_string(i) + ".txt")) << "note " << i;
        run_process({"zip", "-q", "SMALL.ZIP", "note0.txt", "note1.txt", "note2.txt"}, start.string());
        // 1,400 programs, a tenth with long or mixed-case names.
        fs::path bin = root / "usr" / "bin";
        fs::create_directories(bin);
        for (int i = 0; i < 1400; ++i) {
            char name[40];
            if (i % 10 == 0) std::snprintf(name, sizeof name, "Tool-number-%04d.real", i);
            else std::snprintf(name, sizeof name, "tool%04d", i);
            int fd = ::open((bin / name).c_str(), O_CREAT | O_WRONLY, 0755);
            if (fd >= 0) ::close(fd);
        }
        fs::create_directory_symlink("usr/bin", root / "bin");
        fs::create_directories(root / "home" / ".local-tools" / "bin");
        fs::create_directories(root / "opt" / "long-named-suite-2.1" / "bin");
        for (const char* d : {"home/.local-tools/bin", "opt/long-named-suite-2.1/bin", "usr/bin", "bin"}) {
            if (!path_var.empty()) path_var += ":";
            path_var += (root / d).string();
        }
        run_process({VELM_DEMOCFG, (start / "velm.cfg").string(), "$.$"}, start.string(),
                    {"VELM_DRIVE_C=" + root.string()});
    }
    ~start_folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

start_folder& folder() {
    static start_folder f;
    return f;
}

void velm_first_screen(benchmark::State& state) {
    auto& f = folder();
    time_process(state, {VELM_PROGRAM, "SMALL.ZIP"}, f.start.string(),
                 {"VELM_DRIVE_C=" + f.root.string(), "PATH=" + f.path_var, "TERM=dumb"});
}
BENCHMARK(velm_first_screen)->UseManualTime()->Unit(benchmark::kMillisecond);

void unzip_l(benchmark::State& state) {
    auto& f = folder();
    time_process(state, {"unzip", "-l", "SMALL.ZIP"}, f.start.string());
}
BENCHMARK(unzip_l)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return velm::bench::run_all(argc, argv, {{"velm_first_screen", "unzip_l"}});
}
