// Pop-ups and list redraws must feel immediate: a full-screen window opened
// and closed, and a whole 50-row screen redrawn, each well under a millisecond.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/dos.h"
#include "platform/platform.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace {

void start(int rows) {
    velm::platform_reset();
    velm::dos_reset();
    velm::ui().screen = velm::screen_globals{};
    velm::video_detect();
    velm::video_set_rows(rows);
}

void BM_open_close_full_screen_window(benchmark::State& state) {
    start(int(state.range(0)));
    int bottom = velm::ui().screen.st.rows - 1;
    static std::uint8_t saved[50 * 160];
    for (auto _ : state) {
        velm::save_area(0, 0, 0, bottom, 79, saved);
        velm::open_window(0, 0, bottom, 79, 0x1F, 0x1E, velm::style_frame_shadow, "ARCHIVE", "F1=HELP");
        velm::restore_area(0, 0, 0, bottom, 79, saved);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_open_close_full_screen_window)->Arg(25)->Arg(50);

// A list window's redraw: every row formatted and written, then its bar.
void BM_redraw_50_rows(benchmark::State& state) {
    start(50);
    bool bios = state.range(0) != 0;
    velm::ui().screen.st.bios_output = bios ? 1 : 0;
    for (auto _ : state) {
        for (int r = 0; r < 50; ++r)
            velm::put_fmt(r, 0, 0x17, "%-12.12s %,10lu %,10lu %3d%%  %02d-%02d-%02d %02d:%02d %-20.20s", "MEMBER.TXT",
                          123456L + r, 65432L, 47, 12, 31, 99, 23, 59, "SUBDIR\\");
        velm::set_attr_run(10, 0, 0x70, 80);
        benchmark::ClobberMemory();
    }
    state.SetLabel(bios ? "through the BIOS" : "direct");
}
BENCHMARK(BM_redraw_50_rows)->Arg(0)->Arg(1);

}  // namespace
