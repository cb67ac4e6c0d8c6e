// How fast the emulated PC does what a full-screen redraw and typing need.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "platform/terminal_keys.h"

namespace {

using namespace velm;

// A whole changed screen turned into terminal cells (what every key wait
// costs after a list redraw).
void headless_refresh_changed_screen(benchmark::State& state) {
    platform_reset();
    headless_terminal* h = headless();
    std::uint8_t n = 0;
    for (auto _ : state) {
        poke8(video_base(), ++n);  // one cell changed forces a new picture
        h->refresh();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(headless_refresh_changed_screen);

// The same wait with nothing changed: only the comparison.
void headless_refresh_unchanged(benchmark::State& state) {
    platform_reset();
    headless_terminal* h = headless();
    h->refresh();
    for (auto _ : state) h->refresh();
}
BENCHMARK(headless_refresh_unchanged);

// Scrolling the whole screen through INT 10h.
void bios_scroll_full_screen(benchmark::State& state) {
    platform_reset();
    for (auto _ : state) {
        regs r;
        r.ax = 0x0601;
        r.bx = 0x1F00;
        r.cx = 0x0000;
        r.dx = 0x184F;
        int10(r);
    }
}
BENCHMARK(bios_scroll_full_screen);

// Decoding typed input: text mixed with function and cursor keys.
void decode_terminal_input(benchmark::State& state) {
    const std::string chunk = "hello world\x1b[A\x1b[1;5D\x1bOP\x1b[21;2~\r";
    std::vector<input_event> out;
    for (auto _ : state) {
        key_decoder d;
        out.clear();
        d.feed(chunk, 0, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
}
BENCHMARK(decode_terminal_input);

// A key through the queue: pushed, then read by INT 16h.
void key_push_and_read(benchmark::State& state) {
    platform_reset();
    for (auto _ : state) {
        keyboard_push(0x1E61);
        regs r;
        r.ax = 0x0000;
        int16(r);
        benchmark::DoNotOptimize(r.ax);
    }
}
BENCHMARK(key_push_and_read);

// Allocating and freeing DOS memory blocks with a few others in the chain.
void dos_block_allocate_free(benchmark::State& state) {
    platform_reset();
    std::uint16_t keep[8];
    for (std::uint16_t& k : keep) mem_allocate(0x100, &k);
    for (int i = 0; i < 8; i += 2) mem_free(keep[i]);
    for (auto _ : state) {
        std::uint16_t seg = 0;
        mem_allocate(0x80, &seg);
        mem_free(seg);
    }
}
BENCHMARK(dos_block_allocate_free);

}  // namespace
