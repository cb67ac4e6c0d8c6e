// The directory window's costs: reading and sorting a directory of 5,000
// entries into the entry table, a folder of 10,000 files beside ls -l on it
// (CPU of each), and the copy engine's data copy of a 100 MB file side by
// side with cp on the same disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "filemgr/dir_window.h"
#include "filemgr/file_ops.h"
#include "platform/dos.h"
#include "bench/peer.h"

namespace {

namespace fs = std::filesystem;

struct temp_folder {
    temp_folder() {
        char tmpl[] = "/tmp/velmfmbench-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~temp_folder() { fs::remove_all(path); }
    std::string path;
};

void read_and_sort(benchmark::State& state) {
    temp_folder dir;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "f%07d.%s", (i * 7919) % 100000, i % 3 ? "zip" : "txt");
        int fd = ::open((dir.path + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) ::close(fd);
    }
    velm::dos_reset();
    velm::dos_map_drive(3, dir.path);
    velm::config_reset();
    velm::config().sort_yn[0] = 'N';
    std::vector<velm::dir_entry> table(static_cast<std::size_t>(n + 1));
    for (auto _ : state) {
        int rc = velm::read_directory(table.data(), n + 1, "D:\\*.*", velm::dw_manager);
        benchmark::DoNotOptimize(rc);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(read_and_sort)->Arg(5000)->Unit(benchmark::kMillisecond);

// A folder of 10,000 plain files, made once for both rows.
struct big_folder {
    temp_folder dir;
    static constexpr int files = 10000;
    big_folder() {
        for (int i = 0; i < files; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/f%05d.%s", i, i % 3 ? "zip" : "txt");
            int fd = ::open((dir.path + name).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
};

big_folder& folder_10000() {
    static big_folder f;
    return f;
}

double cpu_now() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The directory window's read of the folder: one find first/next walk with
// a stat per file, then the sort.
void dir_window_10000(benchmark::State& state) {
    auto& f = folder_10000();
    velm::dos_reset();
    velm::dos_map_drive(3, f.dir.path);
    velm::config_reset();
    std::vector<velm::dir_entry> table(big_folder::files + 2);
    for (auto _ : state) {
        // A fresh DOS layer each time: nothing of the last read is kept.
        velm::dos_reset();
        velm::dos_map_drive(3, f.dir.path);
        double t0 = cpu_now();
        int rc = velm::read_directory(table.data(), big_folder::files + 2, "D:\\*.*", velm::dw_manager);
        state.SetIterationTime(cpu_now() - t0);
        if (rc != 0) {
            state.SkipWithError("the folder could not be read");
            break;
        }
    }
}
BENCHMARK(dir_window_10000)->UseManualTime()->Unit(benchmark::kMillisecond);

void ls_l_10000(benchmark::State& state) {
    velm::bench::time_process(state, {"ls", "-l", folder_10000().dir.path});
}
BENCHMARK(ls_l_10000)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr std::size_t copy_bytes = 100u * 1024 * 1024;

struct copy_source {
    temp_folder dir;
    copy_source() {
        std::FILE* f = std::fopen((dir.path + "/big.dat").c_str(), "wb");
        std::vector<char> block(1 << 20, 'x');
        for (std::size_t i = 0; i < copy_bytes / block.size(); ++i) std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
};

// The engine's raw copy (operation X), as unsfx and every copy use it.
void copy_engine(benchmark::State& state) {
    copy_source src;
    velm::dos_reset();
    velm::dos_map_drive(3, src.dir.path);
    for (auto _ : state) {
        fs::remove(src.dir.path + "/copy.dat");
        int rc = velm::copy_move_file("D:\\BIG.DAT", 'X', "D:\\COPY.DAT", 0);
        benchmark::DoNotOptimize(rc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * copy_bytes));
}
BENCHMARK(copy_engine)->Unit(benchmark::kMillisecond)->UseRealTime();

// cp on the same disk, for comparison.
void copy_with_cp(benchmark::State& state) {
    copy_source src;
    for (auto _ : state) {
        fs::remove(src.dir.path + "/copy.dat");
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execlp("cp", "cp", (src.dir.path + "/big.dat").c_str(), (src.dir.path + "/copy.dat").c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * copy_bytes));
}
BENCHMARK(copy_with_cp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return velm::bench::run_all(argc, argv, {{"dir_window_10000", "ls_l_10000"}}); }
