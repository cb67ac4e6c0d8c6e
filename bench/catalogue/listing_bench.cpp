// Listing archives against the formats' own listers, on archives the real
// archivers make at bench time: ZIP with 100, 3,500 and 14,000 members and
// with a 60,000-byte comment; LZH, ARC and ARJ with 500 members of 40 KB.
// Whole processes (our developer lister against zipinfo, unzip -l, lhasa l,
// arc l, arj l), and the same reads inside one process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peer.h"
#include "catalogue/catalogue.h"
#include "platform/dos.h"

namespace {

namespace fs = std::filesystem;
using velm::bench::run_process;
using velm::bench::time_process;

// LZH, ARC and ARJ each get this many members of big_size bytes.
constexpr int big_members = 500;
constexpr std::size_t big_size = 40 * 1024;

struct archives {
    fs::path dir;
    archives() {
        char tmpl[] = "/tmp/velmbench-XXXXXX";
        dir = mkdtemp(tmpl);
        // Makes Z100.ZIP, Z3500.ZIP and Z14000.ZIP.
        for (int n : {100, 3500, 14000}) make_zip(n);
        make_big();
        // The 100-member ZIP again, behind a 60,000-byte comment.
        fs::copy_file(dir / "Z100.ZIP", dir / "ZCOMMENT.ZIP");
        std::string comment;
        while (comment.size() < 60000) comment += "A comment line of the kind a BBS adds to every file.\n";
        comment.resize(60000);
        std::ofstream(dir / "comment.txt", std::ios::binary) << comment;
        // zip's -z option sets the archive comment. comment.txt is passed to run_process as the
        // last argument for that purpose.
        run_process({"zip", "-q", "-z", "ZCOMMENT.ZIP"}, dir.string(), {}, (dir / "comment.txt").string());
    }
    ~archives() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Members go into folders D00 to D49 by i % 50. Because i % 50 equals i for i < 50, the first
    // fifty members create each folder once. For example, member 73 becomes D23/F00073.TXT.
    void make_zip(int n) {
        std::string number = std::to_string(n);
        fs::path src = dir / std::string("m").append(number);
        fs::create_directories(src);
        std::ofstream list(src / "list.txt");
        for (int i = 0; i < n; ++i) {
            char folder[8], name[32];
            std::snprintf(folder, sizeof folder, "D%02d", i % 50);
            std::snprintf(name, sizeof name, "%s/F%05d.TXT", folder, i);
            if (i < 50) fs::create_directories(src / folder);
            std::ofstream(src / name) << "member " << i << "\n";
            list << name << "\n";
        }
        list.close();
        std::string zip = (dir / std::string("Z").append(number).append(".ZIP")).string();
        // zip's -@ option reads the member names from the list. The list's paths are relative to
        // src, which is why src is the working folder.
        run_process({"zip", "-q", zip, "-@"}, src.string(), {}, (src / "list.txt").string());
    }
    // Incompressible members, so that every archiver stores 40 KB of data
    // between two headers.
    void make_big() {
        fs::path src = dir / "big";
        fs::create_directories(src);
        std::vector<std::string> names;
        // Each byte is the top byte of the next state in a fixed sequence. The generator keeps
        // running across members, so each member gets different data.
        std::uint32_t x = 12345;
        std::string data(big_size, '\0');
        for (int i = 0; i < big_members; ++i) {
            for (char& c : data) {
                x = x * 1664525u + 1013904223u;
                c = static_cast<char>(x >> 24);
            }
            char name[16];
            std::snprintf(name, sizeof name, "F%03d.BIN", i);
            std::ofstream(src / name, std::ios::binary) << data;
            names.push_back(name);
        }
        // Copies the archiver's own arguments and appends the 500 names, so that each archiver
        // gets the same member list.
        auto with = [&](std::vector<std::string> argv) {
            argv.insert(argv.end(), names.begin(), names.end());
            return argv;
        };
        run_process(with({"lha", "a0q", (dir / "BIG.LZH").string()}), src.string());
        run_process(with({"arc", "a", (dir / "BIG.ARC").string()}), src.string());
        run_process(with({"arj", "a", "-2d", "-y", "-m0", (dir / "BIG.ARJ").string()}), src.string());
    }
    std::string path(const char* name) const { return (dir / name).string(); }
};

archives& the_archives() {
    static archives a;
    return a;
}

// Order sets registration order. Each name's extension chooses its peers, both here and in main.
const char* const files[] = {"Z100.ZIP", "Z3500.ZIP", "Z14000.ZIP", "ZCOMMENT.ZIP", "BIG.LZH", "BIG.ARC", "BIG.ARJ"};

// Our lister as a whole process, like the peers.
void BM_velm_list(benchmark::State& state, const char* file) {
    auto& a = the_archives();
    // The lister runs as its own process. The archive folder is passed in VELM_DRIVE_C, the same
    // folder BM_read_catalogue maps to drive C.
    time_process(state, {VELM_LIST_TOOL, "-c", "20000", a.path(file)}, {}, {"VELM_DRIVE_C=" + a.dir.string()});
}

// argv is taken by value, so appending the archive path leaves the registered peer command
// unchanged for later runs.
void BM_peer(benchmark::State& state, std::vector<std::string> argv, const char* file) {
    argv.push_back(the_archives().path(file));
    time_process(state, argv);
}

// The same read inside one process: detection and reader only.
void BM_read_catalogue(benchmark::State& state, const char* file) {
    auto& a = the_archives();
    velm::dos_reset();
    velm::dos_map_drive(2, a.dir.string());
    velm::catalogue_reset();
    velm::catalogue_allocate(20000, 100);
    // Drive 2 is C, so this names the file in the mapped archive folder.
    std::string path = std::string("C:\\") + file;
    for (auto _ : state) {
        int r = velm::read_catalogue(path.c_str());
        if (r != 0 || velm::member_count() == 0) {
            state.SkipWithError("archive not read");
            break;
        }
    }
    // Items are members, so the rate reads as members per second for each archive.
    state.SetItemsProcessed(state.iterations() * velm::member_count());
}

void register_all() {
    for (const char* f : files) {
        std::string name(f);
        benchmark::RegisterBenchmark(("velm_list/" + name).c_str(), BM_velm_list, f)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        std::vector<std::vector<std::string>> peers;
        // Any name that is not ZIP, LZH or ARC, which here is only BIG.ARJ, gets arj l.
        if (name.ends_with(".ZIP")) peers = {{"unzip", "-l"}, {"zipinfo"}};
        else if (name.ends_with(".LZH")) peers = {{"lhasa", "l"}};
        else if (name.ends_with(".ARC")) peers = {{"arc", "l"}};
        else peers = {{"arj", "l"}};
        for (const auto& p : peers) {
            std::string label = p[0];
            // The label is the program, then "_" and the first option with its leading dashes
            // removed: {"unzip", "-l"} gives "unzip_l", and {"zipinfo"} stays "zipinfo". main's
            // row names must match these labels.
            if (p.size() > 1) label.append("_").append(p[1].substr(p[1].find_first_not_of('-')));
            benchmark::RegisterBenchmark((label + "/" + name).c_str(), BM_peer, p, f)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
        // The in-process read is much shorter than a whole process, hence microseconds.
        benchmark::RegisterBenchmark(("read_catalogue/" + name).c_str(), BM_read_catalogue, f)
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    velm::bench::pairs rows;
    for (const char* f : files) {
        std::string name(f), ours = "velm_list/" + name;
        if (name.ends_with(".ZIP")) {
            // Each row pairs our lister with one peer by benchmark name. These strings must match
            // the names register_all produced, or the pair has nothing to compare.
            rows.push_back({ours, "unzip_l/" + name});
            rows.push_back({ours, "zipinfo/" + name});
        } else if (name.ends_with(".LZH")) {
            rows.push_back({ours, "lhasa_l/" + name});
        } else if (name.ends_with(".ARC")) {
            rows.push_back({ours, "arc_l/" + name});
        } else {
            rows.push_back({ours, "arj_l/" + name});
        }
    }
    return velm::bench::run_all(argc, argv, rows);
}
