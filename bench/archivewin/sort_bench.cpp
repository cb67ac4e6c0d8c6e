// The archive window's sorts (F9 and a key) over a catalogue of 14,089
// members, each key beside the name sort: every key should cost about what
// the name sort costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archivewin/archive_window.h"
#include "bench/peer.h"
#include "catalogue/catalogue.h"
#include "platform/dos.h"

namespace {

// The number of records built and sorted; the catalogue is allocated for ten more than this, and
// BM_sort sets the last index to members - 1.
constexpr int members = 14089;
// One benchmark is registered for each letter, named "sort/" plus the letter, and passed to
// sort_catalogue as the sort key; 'N' is the baseline every other key is paired with.
const char* const keys = "NEDSPT";

// Names and extensions of the kinds a large source archive holds, in the
// archive's own (unsorted) order.
std::vector<velm::member_record>& unsorted() {
    // Built once on first call and reused by every key's benchmark. The DOS layer and catalogue
    // are reset and allocated first because dir_table_lookup stores each member's folder in the
    // catalogue.
    static std::vector<velm::member_record> records = [] {
        velm::dos_reset();
        velm::catalogue_reset();
        velm::catalogue_allocate(members + 10, 300);
        const char* const exts[] = {"C", "H", "CPP", "TXT", "", "OBJ", "EXE", "ASM", "DOC", "ZIP"};
        std::vector<velm::member_record> v;
        std::uint32_t x = 1;
        for (int i = 0; i < members; ++i) {
            // A fixed linear congruential step from x = 1, so every run builds the same records in
            // the same order.
            x = x * 1664525u + 1013904223u;
            velm::member_record m{};
            char name[13];
            const char* ext = exts[(x >> 8) % 10];
            // The letter comes from the top five bits: (x >> 27) is 0 to 31, and % 26 keeps it in
            // 'A' to 'Z'. The longest name is letter, five digits, dot and three letters, ten
            // characters, which fits name[13] with its terminator.
            std::snprintf(name, sizeof name, "%c%05u%s%s", 'A' + int(x >> 27) % 26, unsigned((x >> 4) % 100000),
                          *ext ? "." : "", ext);
            std::memcpy(m.name, name, sizeof m.name);
            char dir[16];
            std::snprintf(dir, sizeof dir, "SRC\\D%03u\\", unsigned(x % 250));
            m.dir = velm::dir_table_lookup(dir, 0);
            m.packed_size = x % 100000;
            m.size = x % 300000;
            m.date = static_cast<std::uint16_t>(x >> 16);
            m.time = static_cast<std::uint16_t>(x);
            // Bit 8 tags about half the members.
            m.tag = (x & 0x100) ? velm::tag_on : 0;
            v.push_back(m);
        }
        return v;
    }();
    return records;
}

void BM_sort(benchmark::State& state, char key) {
    auto& v = unsorted();
    velm::catalogue().type = 'z';
    velm::catalogue().last = members - 1;
    velm::archive_window().sort_key = key;
    velm::archive_window().sort_dir = 'A';
    for (auto _ : state) {
        // Each iteration copies the unsorted records back over the catalogue's member slots before
        // sorting. Without this, every iteration after the first would sort input that is already
        // in order.
        std::memcpy(&velm::member_at(0), v.data(), v.size() * sizeof v[0]);
        velm::sort_catalogue();
        benchmark::DoNotOptimize(velm::member_at(0).name[0]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    velm::bench::pairs rows;
    for (const char* k = keys; *k; ++k) {
        std::string name = std::string("sort/") + *k;
        benchmark::RegisterBenchmark(name.c_str(), BM_sort, *k)->Unit(benchmark::kMillisecond);
        // Every key except N is paired with sort/N, so run_all can set each key's time beside the
        // name sort's.
        if (*k != 'N') rows.push_back({name, "sort/N"});
    }
    return velm::bench::run_all(argc, argv, rows);
}
