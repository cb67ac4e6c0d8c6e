// Start-up reads the printers and the user menu from velm.ini, and the
// external viewers look the file's extension up on every view.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "config/ini.h"

namespace {

struct ini_fixture {
    std::filesystem::path dir;
    ini_fixture() {
        char tmpl[] = "/tmp/velm-ini-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        std::ofstream f(dir / "velm.ini");
        for (int p = 1; p <= 3; ++p)
            f << "[Printer" << p << "]\r\nname = Printer " << p << "\r\nsetup = $1BE\r\nchars-per-line = 80\r\n";
        f << "[User-menu]\r\n";
        for (int i = 0; i < 20; ++i) f << "name = Item " << i << "\r\nprogram = PROG" << i << " $F\r\n";
        f << "[External Viewers]\r\ngeneric = LIST $F\r\n";
        for (int i = 0; i < 60; ++i) f << "x" << i << " = VIEW" << i << " $F ; comment\r\n";
        f << "gif = SHOWPIC $F\r\n";
        velm::dos_reset();
        velm::dos_map_drive(3, dir.string());
        velm::dos_set_current_drive(3);
    }
    ~ini_fixture() {
        velm::dos_reset();
        std::filesystem::remove_all(dir);
    }
};

// A viewer lookup: open, find the last key of the last section, close.
void BM_viewer_lookup(benchmark::State& state) {
    ini_fixture fx;
    for (auto _ : state) {
        char section[] = "[External Viewers]";
        char key[] = "gif";
        char value[velm::ini_value_size];
        int rc = velm::ini_get(section, key, value);
        velm::ini_close();
        benchmark::DoNotOptimize(rc);
    }
}
BENCHMARK(BM_viewer_lookup);

// The user menu walk of start-up, the file kept open.
void BM_user_menu_walk(benchmark::State& state) {
    ini_fixture fx;
    for (auto _ : state) {
        int items = 0;
        char section[] = "[User-menu]";
        for (;;) {
            char key[velm::ini_key_size] = "";
            char value[velm::ini_value_size];
            if (velm::ini_get(section, key, value) != velm::ini_found) break;
            ++items;
        }
        benchmark::DoNotOptimize(items);
    }
    velm::ini_close();
}
BENCHMARK(BM_user_menu_walk);

}  // namespace
