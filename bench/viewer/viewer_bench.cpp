// The viewer must open any file at once: a 1 GB file opened, its last page
// shown and closed again costs what a short file costs, since only the first
// and the last 4 KB blocks are read.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "viewer/viewer.h"

namespace {

// A throw-away folder as drive C: with one sparse file of the given size.
struct sparse_drive {
    std::string dir;
    explicit sparse_drive(long size) {
        char tmpl[] = "/tmp/velmbenchXXXXXX";
        dir = mkdtemp(tmpl);
        int fd = ::open((dir + "/big.dat").c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) {
            if (::ftruncate(fd, size) != 0) size = 0;
            ::pwrite(fd, "last line\r\n", 11, size > 11 ? size - 11 : 0);
            ::close(fd);
        }
        velm::platform_reset();
        velm::dos_reset();
        velm::dos_map_drive(2, dir);
        velm::ui().screen = velm::screen_globals{};
        velm::video_detect();
    }
    ~sparse_drive() {
        ::unlink((dir + "/big.dat").c_str());
        ::rmdir(dir.c_str());
    }
};

void BM_view_open_end_close(benchmark::State& state) {
    sparse_drive d(state.range(0));
    for (auto _ : state) {
        velm::keyboard_push(static_cast<std::uint16_t>((velm::key_end - 256) << 8));
        velm::keyboard_push(0x011B);  // Esc
        int r = velm::view_file("C:\\BIG.DAT", 0x07, 0x70, 22, 0, 0, nullptr, nullptr);
        benchmark::DoNotOptimize(r);
    }
    state.SetLabel(std::to_string(state.range(0) >> 20) + " MB");
}
BENCHMARK(BM_view_open_end_close)->Arg(1L << 20)->Arg(1L << 30);

}  // namespace
