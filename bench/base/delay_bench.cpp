// What waiting costs: a one-second delay (timed boxes, the capacity notice)
// should leave the processor to others, under 10 ms of CPU.
#include <benchmark/benchmark.h>
#include <time.h>

#include "base/timetext.h"

namespace {

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void BM_delay_one_second(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        double before = process_cpu_ms();
        velm::delay_centis(100);
        cpu += process_cpu_ms() - before;
    }
    state.counters["cpu_ms_per_second"] = cpu / double(state.iterations());
}
BENCHMARK(BM_delay_one_second)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
