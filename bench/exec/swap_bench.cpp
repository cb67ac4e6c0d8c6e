// Cost of a swapped run without the child: VELM's memory (own block and a
// catalogue block, about 200 KB) written out to the medium and read back
// over the DOS memory chain, and of the program search along PATH.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "exec/exec_state.h"
#include "exec/exec_types.h"
#include "exec/pc_port.h"
#include "exec/program_search.h"
#include "exec/swap.h"
#include "platform/dos.h"
#include "platform/memory.h"

namespace {

struct machine {
    std::filesystem::path dir;
    machine() {
        dir = std::filesystem::temp_directory_path() / ("velm_exec_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "bin");
        for (const char* n : {"a.com", "b.exe", "tool.exe"})
            std::fclose(std::fopen((dir / "bin" / n).c_str(), "w"));
        velm::dos_reset();
        velm::memory_reset();
        velm::exec_reset();
        velm::port_reset();
        velm::dos_map_drive(2, dir.string());
        velm::dos_set_current_drive(2);
        velm::dos_change_dir("C:\\");
        velm::dos_putenv("PATH=C:\\X;C:\\Y;C:\\BIN");
        std::uint16_t seg = 0;
        velm::mem_allocate(0x0C00, &seg);
        // The child itself is not the subject here.
        velm::port().exec = [](const char*, const char*, const std::vector<std::string>*,
                               const velm::child_console&) { return 0; };
    }
    ~machine() {
        velm::port_reset();
        velm::dos_reset();
        std::filesystem::remove_all(dir);
    }
};

void swap_round_trip_file(benchmark::State& state) {
    machine m;
    for (auto _ : state) {
        int medium = velm::prepare_swap(velm::swap_file | velm::swap_create_unique, "C:\\");
        if (medium != 4) state.SkipWithError("no swap file");
        int rc = velm::start_child(medium, "C:\\BIN\\TOOL.EXE", "", velm::env_copy{}, "", "", "");
        benchmark::DoNotOptimize(rc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            velm::swap_total_paras() * 16);
}
BENCHMARK(swap_round_trip_file)->Unit(benchmark::kMillisecond);

void program_search_along_path(benchmark::State& state) {
    machine m;
    for (auto _ : state) {
        velm::fixed_str<81> name("TOOL");
        benchmark::DoNotOptimize(velm::find_program(&name));
    }
}
BENCHMARK(program_search_along_path)->Unit(benchmark::kMicrosecond);

}  // namespace
