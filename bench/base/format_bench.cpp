// The format engine runs for every line the archive window draws.
#include <benchmark/benchmark.h>

#include "base/format.h"

namespace {

// One member line as the archive window formats it.
void BM_member_line(benchmark::State& state) {
    char buf[160];
    long packed = 1234567, unpacked = 7654321;
    for (auto _ : state) {
        int n = velm::format_string(buf, "%-12.12s %,11lu %,11lu %3d%% %-8.8s %02d:%02d", "README.TXT", unpacked,
                                    packed, 84, "Deflate", 13, 45);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_member_line);

void BM_centred_message(benchmark::State& state) {
    char buf[160];
    for (auto _ : state) {
        int n = velm::format_string(buf, "%|78.78s", "Insufficient memory for current allocation scheme.");
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_centred_message);

}  // namespace
