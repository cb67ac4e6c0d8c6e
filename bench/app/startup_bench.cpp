// velm from start to its first full screen on a small ZIP (with no terminal
// it draws the archive window, finds no key and ends), beside unzip -l on
// the same file. The PATH it searches holds a large folder of programs, one
// folder reached twice through a link, and folders with long names, as a
// host PATH does; all of it below a throw-away C:.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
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

// Wall time of a whole process with its output thrown away: what a user
// waits, idle time at exit included.
double run_process_wall(const std::vector<std::string>& argv, const std::string& dir,
                        const std::vector<std::string>& env = {}, const std::string& input = {}) {
    auto t0 = std::chrono::steady_clock::now();
    if (run_process(argv, dir, env, input) < 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void time_wall(benchmark::State& state, const std::vector<std::string>& argv, const std::string& dir,
               const std::vector<std::string>& env = {}, const std::string& input = {}) {
    for (auto _ : state) {
        double t = run_process_wall(argv, dir, env, input);
        if (t < 0) {
            state.SkipWithError(("could not run " + argv[0]).c_str());
            break;
        }
        state.SetIterationTime(t);
    }
}

void velm_first_screen_wall(benchmark::State& state) {
    auto& f = folder();
    time_wall(state, {VELM_PROGRAM, "SMALL.ZIP"}, f.start.string(),
              {"VELM_DRIVE_C=" + f.root.string(), "PATH=" + f.path_var, "TERM=dumb"});
}
BENCHMARK(velm_first_screen_wall)->UseManualTime()->Unit(benchmark::kMillisecond);

void unzip_l_wall(benchmark::State& state) { time_wall(state, {"unzip", "-l", "SMALL.ZIP"}, folder().start.string()); }
BENCHMARK(unzip_l_wall)->UseManualTime()->Unit(benchmark::kMillisecond);

// An archive of nearly 14,000 members, and a velm.cfg whose member capacity
// holds them; a PATH of an empty folder.
struct big_archive {
    fs::path root, start;
    big_archive() {
        char tmpl[] = "/tmp/velmbench-XXXXXX";
        root = mkdtemp(tmpl);
        start = root / "start";
        fs::create_directories(start / "m");
        {
            std::ofstream names(start / "names.lst");
            for (int i = 0; i < 13990; ++i) {  // within the capacity below: no "area full" box
                char n[32];
                std::snprintf(n, sizeof n, "m/f%05d.txt", i);
                std::ofstream(start / n) << i;
                names << n << '\n';
            }
        }
        run_process({"sh", "-c", "zip -q -0 MANY.ZIP -@ < names.lst"}, start.string());
        fs::remove_all(start / "m");
        fs::create_directories(root / "tools");
        run_process({VELM_DEMOCFG, (start / "velm.cfg").string(), "$.$"}, start.string(),
                    {"VELM_DRIVE_C=" + root.string()});
        // f_per_arc (offset 193) raised to the most start-up takes.
        std::fstream cfg(start / "velm.cfg", std::ios::in | std::ios::out | std::ios::binary);
        cfg.seekp(193);
        const char cap[2] = {static_cast<char>(14000 & 0xFF), static_cast<char>(14000 >> 8)};
        cfg.write(cap, 2);
    }
    ~big_archive() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::vector<std::string> env() const {
        return {"VELM_DRIVE_C=" + root.string(), "PATH=" + (root / "tools").string(), "TERM=dumb"};
    }
};

big_archive& many() {
    static big_archive a;
    return a;
}

void velm_first_screen_14000(benchmark::State& state) {
    time_process(state, {VELM_PROGRAM, "MANY.ZIP"}, many().start.string(), many().env());
}
BENCHMARK(velm_first_screen_14000)->UseManualTime()->Unit(benchmark::kMillisecond);

void unzip_l_14000(benchmark::State& state) { time_process(state, {"unzip", "-l", "MANY.ZIP"}, many().start.string()); }
BENCHMARK(unzip_l_14000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return velm::bench::run_all(argc, argv,
                                {{"velm_first_screen", "unzip_l"},
                                 {"velm_first_screen_wall", "unzip_l_wall"},
                                 {"velm_first_screen_14000", "unzip_l_14000"}});
}
