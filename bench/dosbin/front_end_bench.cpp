// What a DOS front end costs over calling the host tool directly: each pair
// runs the same work both ways in a throw-away folder (C: mapped to it).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/host_exec.h"

namespace {

namespace fs = std::filesystem;

// The folder name carries the process id. VELM_DRIVE_C is set in this process's environment, so
// each front end started later inherits C: mapped to the folder.
struct place {
    fs::path dir;
    place() {
        dir = fs::temp_directory_path() / ("velm-fe-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir / "OUT");
        ::setenv("VELM_DRIVE_C", dir.c_str(), 1);
        for (int i = 0; i < 20; ++i) {
            std::ofstream f(dir / ("F" + std::to_string(i) + ".TXT"));
            // Twenty text files of 200 lines each become the members of X.ZIP and X.ARJ.
            for (int k = 0; k < 200; ++k) f << "line " << k << " of a small text file\n";
        }
        velm::host_run_options o;
        o.cwd = dir.string();
        o.stdout_null = true;
        o.stdin_closed = true;
        std::vector<std::string> zip{velm::host_find_program("zip", ""), "-q", "X.ZIP"};
        std::vector<std::string> arj{velm::host_find_program("arj", ""), "a", "-2d", "-y", "X.ARJ"};
        for (int i = 0; i < 20; ++i) {
            zip.push_back("F" + std::to_string(i) + ".TXT");
            arj.push_back("F" + std::to_string(i) + ".TXT");
        }
        velm::host_run(zip, o);
        velm::host_run(arj, o);
        // Archives of 1,000 and 14,000 small members, and VELM's list file
        // tagging every one of them.
        for (int n : {1000, 14000}) {
            fs::path src = dir / ("M" + std::to_string(n));
            fs::create_directories(src);
            std::ofstream names(dir / ("T" + std::to_string(n) + ".LST"));
            for (int i = 0; i < n; ++i) {
                std::string name = "M" + std::to_string(i) + ".TXT";
                std::ofstream(src / name) << "member " << i << "\n";
                names << name << "\r\n";
            }
            velm::host_run_options in_src = o;
            in_src.cwd = src.string();
            // Both archivers run from inside src, so the members are stored without the M1000 or
            // M14000 folder in their names.
            velm::host_run({velm::host_find_program("zip", ""), "-q", "-r", (dir / ("M" + std::to_string(n) + ".ZIP")).string(), "."}, in_src);
            velm::host_run({velm::host_find_program("arj", ""), "a", "-2d", "-y", (dir / ("M" + std::to_string(n) + ".ARJ")).string(), "*"}, in_src);
        }
    }
    ~place() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The place is built on first use by any benchmark, and removed at program exit.
place& here() {
    static place p;
    return p;
}

// Every program runs in OUT with stdout and stderr discarded and stdin closed. A non-zero exit
// reports the benchmark as an error.
void run_quiet(benchmark::State& state, std::vector<std::string> argv) {
    velm::host_run_options o;
    o.cwd = (here().dir / "OUT").string();
    o.stdout_null = true;
    o.stderr_null = true;
    o.stdin_closed = true;
    for (auto _ : state)
        if (velm::host_run(argv, o) != 0) state.SkipWithError("the program failed");
}

// VELM_DOSBIN_DIR is a compile-time macro naming the folder that holds the built front ends.
std::string front_end(const char* name) { return std::string(VELM_DOSBIN_DIR) + "/" + name; }
std::string tool(const char* name) { return velm::host_find_program(name, ""); }
// Calling here() builds the place, so the first benchmark that names a file pays for making the
// archives.
std::string file(const char* name) { return (here().dir / name).string(); }

void zip_test_direct(benchmark::State& s) { run_quiet(s, {tool("unzip"), "-tq", file("X.ZIP")}); }
void zip_test_front_end(benchmark::State& s) { run_quiet(s, {front_end("PKUNZIP.EXE"), "-t", file("X.ZIP")}); }
void zip_extract_direct(benchmark::State& s) {
    run_quiet(s, {tool("unzip"), "-qq", "-o", file("X.ZIP"), "-d", (here().dir / "OUT").string()});
}
void zip_extract_front_end(benchmark::State& s) {
    // The front end names no output folder, so it extracts into run_quiet's working folder, OUT,
    // the same place the direct run is given with -d.
    run_quiet(s, {front_end("PKUNZIP.EXE"), "-o", file("X.ZIP"), "*.*"});
}
// Tagged extraction: every member through the list file, against the tool
// extracting the whole archive itself.
void tagged_zip_direct(benchmark::State& s) {
    // The Arg is 1000 or 14000 and chooses both the archive and its list file, so the Args must
    // match the counts built in place.
    std::string n = std::to_string(s.range(0));
    // -j drops stored folders. -o overwrites the files left by earlier iterations, so no prompt
    // can block the run.
    run_quiet(s, {tool("unzip"), "-qq", "-o", "-j", file(("M" + n + ".ZIP").c_str()), "-d", (here().dir / "OUT").string()});
}
void tagged_zip_front_end(benchmark::State& s) {
    std::string n = std::to_string(s.range(0));
    run_quiet(s, {front_end("PKUNZIP.EXE"), "-o", file(("M" + n + ".ZIP").c_str()), "@" + file(("T" + n + ".LST").c_str())});
}
void tagged_arj_direct(benchmark::State& s) {
    std::string n = std::to_string(s.range(0));
    run_quiet(s, {tool("arj"), "e", "-y", file(("M" + n + ".ARJ").c_str())});
}
void tagged_arj_front_end(benchmark::State& s) {
    std::string n = std::to_string(s.range(0));
    // The front end receives the whole member list through "!", while the direct arj extracts
    // everything with no list.
    run_quiet(s, {front_end("ARJ.EXE"), "e", "-y", file(("M" + n + ".ARJ").c_str()), "!" + file(("T" + n + ".LST").c_str())});
}
void arj_test_direct(benchmark::State& s) { run_quiet(s, {tool("arj"), "t", "-y", file("X.ARJ")}); }
// Unlike arj_test_direct, the front end is run without -y.
void arj_test_front_end(benchmark::State& s) { run_quiet(s, {front_end("ARJ.EXE"), "t", file("X.ARJ")}); }

}  // namespace

BENCHMARK(zip_test_direct)->Unit(benchmark::kMillisecond);
BENCHMARK(zip_test_front_end)->Unit(benchmark::kMillisecond);
BENCHMARK(zip_extract_direct)->Unit(benchmark::kMillisecond);
BENCHMARK(zip_extract_front_end)->Unit(benchmark::kMillisecond);
BENCHMARK(tagged_zip_direct)->Arg(1000)->Arg(14000)->Unit(benchmark::kMillisecond);
BENCHMARK(tagged_zip_front_end)->Arg(1000)->Arg(14000)->Unit(benchmark::kMillisecond);
BENCHMARK(tagged_arj_direct)->Arg(1000)->Arg(14000)->Unit(benchmark::kMillisecond);
BENCHMARK(tagged_arj_front_end)->Arg(1000)->Arg(14000)->Unit(benchmark::kMillisecond);
BENCHMARK(arj_test_direct)->Unit(benchmark::kMillisecond);
BENCHMARK(arj_test_front_end)->Unit(benchmark::kMillisecond);
