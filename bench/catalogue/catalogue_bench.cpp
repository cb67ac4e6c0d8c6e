// Reading a 3,499-member ZIP and ARJ into the catalogue, beside the host's own
// listers (zipinfo, arj l) on the same archives.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "platform/dos.h"

namespace {

namespace fs = std::filesystem;
// read_into_catalogue expects exactly this many members, so a partial read is reported as an
// error.
constexpr int members = 3499;

// The child sends stdout and stderr to /dev/null, changes to dir if one is given, and execs
// argv[0] through PATH. A failed chdir or exec exits with 127. The return value is the child's
// exit code, or -1 if it did not exit normally.
int run_quiet(const std::vector<std::string>& argv, const fs::path& dir) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The two archives, made once per run with the real archivers.
struct archives {
    fs::path dir, zip, arj;
    archives() {
        char tmpl[] = "/tmp/velmbench-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir / "src");
        std::ofstream list(dir / "list.txt");
        for (int i = 0; i < members; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "src/F%04d.TXT", i);
            std::ofstream(dir / name) << "member " << i << "\n";
            list << name << "\n";
        }
        list.close();
        zip = dir / "big.zip";
        arj = dir / "big.arj";
        // zip reads member names from standard input, so the redirect needs a shell; arj takes the
        // same list as a "!list.txt" argument. The exit codes are ignored, so a missing archiver
        // shows up later as the "archive not read whole" error.
        run_quiet({"sh", "-c", "zip -q big.zip -@ < list.txt"}, dir);
        run_quiet({"arj", "a", "-2d", "-y", "big.arj", "!list.txt"}, dir);
    }
    ~archives() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The function-local static builds both archives on the first call, so only benchmarks that use
// them pay for this. The folder is removed when the program exits.
archives& the_archives() {
    static archives a;
    return a;
}

// The host path is turned into a DOS path once, and the catalogue is allocated once outside the
// loop. Each iteration then reads the same archive again into the same catalogue.
void read_into_catalogue(benchmark::State& state, const fs::path& host) {
    velm::dos_reset();
    std::string path;
    velm::host_to_dos(host.string(), &path);
    velm::catalogue_reset();
    velm::catalogue_allocate(members + 100, 50);
    for (auto _ : state) {
        int r = velm::read_catalogue(path.c_str());
        // Both a failing return and a member count other than 3,499 stop the loop at once.
        if (r != 0 || velm::member_count() != members) {
            state.SkipWithError("archive not read whole");
            break;
        }
        benchmark::DoNotOptimize(velm::member_at(members - 1).size);
    }
}

void BM_read_catalogue_zip(benchmark::State& state) { read_into_catalogue(state, the_archives().zip); }
void BM_read_catalogue_arj(benchmark::State& state) { read_into_catalogue(state, the_archives().arj); }

void BM_zipinfo(benchmark::State& state) {
    auto& a = the_archives();
    for (auto _ : state) run_quiet({"zipinfo", a.zip.string()}, {});
}
void BM_arj_l(benchmark::State& state) {
    auto& a = the_archives();
    for (auto _ : state) run_quiet({"arj", "l", a.arj.string()}, {});
}

// The directory-name table as a reader fills it: 10,000 members in 250
// folders, each folder's members together (as archivers store them), and
// the same count of members without a folder.
void BM_dir_table(benchmark::State& state) {
    // The folder count comes from the Arg. For 250, i * 250 / 10000 is i / 40, so forty
    // consecutive members share each MODULEnnn folder. For 1, all members share MODULE000. For 0,
    // every path is empty.
    const int folders = static_cast<int>(state.range(0));
    velm::dos_reset();
    velm::catalogue_reset();
    velm::catalogue_allocate(100, 300);
    std::vector<std::string> paths;
    for (int i = 0; i < 10000; ++i) {
        char p[40];
        std::snprintf(p, sizeof p, "SOURCE/MODULE%03d/", folders ? i * folders / 10000 : 0);
        paths.push_back(folders ? p : "");
    }
    for (auto _ : state) {
        bool first = true;
        for (const auto& p : paths) {
            if (p.empty()) continue;  // a member without a folder needs no lookup
            // The second argument is 1 only on the first lookup of each pass and 0 on all the
            // others.
            benchmark::DoNotOptimize(velm::dir_table_lookup(p, first ? 1 : 0));
            first = false;
        }
    }
    // This counts 10,000 items per pass even for Arg(0), where every path is skipped without a
    // lookup.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_dir_table)->Arg(0)->Arg(1)->Arg(250);

BENCHMARK(BM_read_catalogue_zip)->Unit(benchmark::kMillisecond);
// The peers do their work in a child process, so they are timed by wall clock rather than by this
// process's CPU time.
BENCHMARK(BM_zipinfo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_catalogue_arj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_arj_l)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
