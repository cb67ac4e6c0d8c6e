// Listing a large host directory through find first/next, and opening a
// file by its alias: the costs behind the directory window.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dos.h"

namespace {

namespace fs = std::filesystem;

// A directory of n files, half of them long names that need aliases.
struct big_dir {
    explicit big_dir(int n) {
        char tmpl[] = "/tmp/velmbench-XXXXXX";
        path = ::mkdtemp(tmpl);
        for (int i = 0; i < n; ++i) {
            char name[64];
            if (i % 2) std::snprintf(name, sizeof name, "long file name number %05d.text", i);
            else std::snprintf(name, sizeof name, "f%07d.dat", i);
            int fd = ::open((path + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) ::close(fd);
        }
        // Old enough that listings are cached, as an idle directory is.
        timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), old, 0);
    }
    ~big_dir() { fs::remove_all(path); }
    std::string path;
};

void list_directory(benchmark::State& state) {
    big_dir dir(static_cast<int>(state.range(0)));
    velm::dos_reset();
    velm::dos_map_drive(3, dir.path);
    velm::dos_find_data dta{};
    velm::dos_set_dta(&dta);
    for (auto _ : state) {
        int n = 0;
        for (int rc = velm::dos_find_first("D:\\*.*", 0x37); rc == 0; rc = velm::dos_find_next()) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(list_directory)->Arg(500)->Arg(2500);

void open_by_alias(benchmark::State& state) {
    big_dir dir(2500);
    velm::dos_reset();
    velm::dos_map_drive(3, dir.path);
    for (auto _ : state) {
        int h = -1;
        if (velm::dos_open("D:\\LONGFI~9.TEX", 0, &h) == 0) velm::dos_close(h);
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(open_by_alias);

}  // namespace
