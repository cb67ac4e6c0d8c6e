// The viewer must open any file at once: a 1 GB file opened, its last page
// shown and closed again costs what a short file costs, since only the first
// and the last 4 KB blocks are read. A 100 MB member is shown while unzip -p
// unpacks it: its first page (then Esc, which ends the unpacking) beside
// unzip -p into head, and beside the whole unpacking that came first before.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/peer.h"
#include "platform/program_start.h"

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

// C: with BIG.ZIP (one member of 100 MB of text) and U: a folder holding
// only a link to the host's unzip.
struct member_drive {
    std::string dir;
    member_drive() {
        char tmpl[] = "/tmp/velmbenchXXXXXX";
        dir = mkdtemp(tmpl);
        {
            std::ofstream big(dir + "/big.txt");
            std::string line(90, 'x');
            for (int i = 0; i < 1000000; ++i) big << i << ' ' << line << '\n';
        }
        velm::bench::run_process({"zip", "-q", "BIG.ZIP", "big.txt"}, dir);
        std::filesystem::remove(dir + "/big.txt");
        std::filesystem::create_directory(dir + "/tools");
        std::filesystem::create_symlink("/usr/bin/unzip", dir + "/tools/unzip");
    }
    ~member_drive() { std::filesystem::remove_all(dir); }
    void map() const {
        velm::platform_reset();
        velm::dos_reset();
        velm::dos_map_drive(2, dir);
        velm::dos_map_drive('U' - 'A', dir + "/tools");
        velm::ui().screen = velm::screen_globals{};
        velm::video_detect();
    }
};

member_drive& member() {
    static member_drive d;
    return d;
}

struct unpacking {
    int id = -1;
    bool ended = false;
};
bool unpacking_runs(void* ctx) {
    auto* u = static_cast<unpacking*>(ctx);
    std::uint16_t code = 0;
    if (!u->ended && velm::dos_background_poll(u->id, &code) != 1) u->ended = true;
    return !u->ended;
}
void unpacking_cancel(void* ctx) {
    auto* u = static_cast<unpacking*>(ctx);
    if (!u->ended) velm::dos_background_cancel(u->id);
    u->ended = true;
}

// When the viewer waits for a key, its first page is on the screen: Esc.
void press_esc() { velm::keyboard_push(0x011B); }

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void view_100mb_member_first_page(benchmark::State& state) {
    member().map();
    velm::set_starved_hook(press_esc);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int out = -1;
        unpacking u;
        if (velm::dos_create("C:\\BIG.TXT", 0, &out) != 0 ||
            velm::dos_exec_background("U:\\UNZIP", "-p C:\\BIG.ZIP big.txt", out, &u.id) != 0) {
            state.SkipWithError("unzip could not be started");
            break;
        }
        velm::dos_close(out);
        velm::view_feed feed;
        feed.running = unpacking_runs;
        feed.cancel = unpacking_cancel;
        feed.ctx = &u;
        velm::view_growing_file("C:\\BIG.TXT", feed, 0x07, 0x70, 22, 0, 0, nullptr, nullptr);
        unpacking_cancel(&u);
        state.SetIterationTime(seconds_since(t0));
        velm::dos_delete("C:\\BIG.TXT");
    }
    velm::set_starved_hook(nullptr);
}
BENCHMARK(view_100mb_member_first_page)->UseManualTime()->Unit(benchmark::kMillisecond);

// The member unpacked whole first, then its first page.
void view_100mb_member_after_whole_unpacking(benchmark::State& state) {
    member().map();
    velm::set_starved_hook(press_esc);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int out = -1;
        unpacking u;
        if (velm::dos_create("C:\\BIG.TXT", 0, &out) != 0 ||
            velm::dos_exec_background("U:\\UNZIP", "-p C:\\BIG.ZIP big.txt", out, &u.id) != 0) {
            state.SkipWithError("unzip could not be started");
            break;
        }
        velm::dos_close(out);
        while (unpacking_runs(&u)) std::this_thread::sleep_for(std::chrono::microseconds(200));
        velm::view_file("C:\\BIG.TXT", 0x07, 0x70, 22, 0, 0, nullptr, nullptr);
        state.SetIterationTime(seconds_since(t0));
        velm::dos_delete("C:\\BIG.TXT");
    }
    velm::set_starved_hook(nullptr);
}
BENCHMARK(view_100mb_member_after_whole_unpacking)->UseManualTime()->Unit(benchmark::kMillisecond);

void unzip_p_into_head(benchmark::State& state) {
    const std::string dir = member().dir;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (velm::bench::run_process({"sh", "-c", "unzip -p BIG.ZIP big.txt | head -c 4096"}, dir) < 0) {
            state.SkipWithError("unzip could not run");
            break;
        }
        state.SetIterationTime(seconds_since(t0));
    }
}
BENCHMARK(unzip_p_into_head)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return velm::bench::run_all(argc, argv,
                                {{"view_100mb_member_first_page", "unzip_p_into_head"},
                                 {"view_100mb_member_after_whole_unpacking", "unzip_p_into_head"}});
}
