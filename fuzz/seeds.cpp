// Writes the sample archives as starting points for the fuzzers:
//   velm_fuzz_seeds DIR  ->  DIR/<format>/<n>
// a few member names for the command-line fuzzer (DIR/command/<n>) and a
// small diskette image for the FAT fuzzer (DIR/fat/0).
#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fat_volume.h"
#include "tests/catalogue/samples.h"

namespace {

// A small formatted diskette (64 sectors, 16 root entries, one sector per
// cluster) holding a file, a directory and a file in it.
std::string small_diskette() {
    using namespace velm;
    std::vector<std::uint8_t> img(64 * 512, 0);
    const std::uint8_t boot[] = {0xEB, 0x3C, 0x90, 'S', 'E', 'E', 'D', ' ', ' ', ' ', ' ', 0x00, 0x02, 1, 1, 0,
                                 2, 16, 0, 64, 0, 0xF8, 1, 0, 8, 0, 1, 0};
    std::memcpy(img.data(), boot, sizeof boot);
    img[38] = 0x29;  // serial, label and type follow
    std::memcpy(img.data() + 43, "NO NAME    FAT12   ", 19);
    img[510] = 0x55;
    img[511] = 0xAA;
    for (std::size_t fat : {512u, 1024u}) {
        img[fat] = 0xF8;
        img[fat + 1] = 0xFF;
        img[fat + 2] = 0xFF;
    }
    fat_memory_storage st(img);
    fat_volume vol;
    if (vol.mount(st) != 0) return {};
    char name[11];
    fat_name_of("SUB", name);
    vol.make_dir(vol.root(), name, 0x5A21, 0x6000);
    fat_dirent sub, f;
    vol.lookup({std::string(name, 11)}, &sub);
    for (const auto& [dir, n, len] : {std::tuple{vol.root(), "README.TXT", 1300}, std::tuple{sub, "IN.BIN", 70}}) {
        std::uint8_t raw[32] = {};
        fat_name_of(n, name);
        std::memcpy(raw, name, 11);
        raw[11] = 0x20;
        if (vol.add_entry(dir, raw, &f) != 0) return {};
        std::string text(static_cast<std::size_t>(len), 'r');
        std::size_t done = 0;
        vol.write(&f, 0, text.data(), text.size(), &done);
    }
    vol.set_label("SEED", 0x5A21, 0x6000);
    return std::string(st.bytes().begin(), st.bytes().end());
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 2) return 2;
    int n = 0;
    for (const auto& s : velm::test::sample_archives()) {
        for (const std::string fmt : {std::string(s.format), std::string("detect")}) {
            fs::path dir = fs::path(argv[1]) / fmt;
            fs::create_directories(dir);
            std::ofstream(dir / std::to_string(n), std::ios::binary) << s.bytes;
        }
        ++n;
    }
    // Format byte, side/operation byte, then directory NUL name NUL target.
    using namespace std::string_literals;
    const std::string names[] = {
        "\x00\x01"s "DOCS/\0README.TXT\0D:\\OUT"s,
        "\x05\x81"s "SRC\\\0MAIN.C"s,
        "\x00\x04"s "\0* -d /tmp/x"s,
        "\x05\x01"s "C:/TMP/X/ -y *\0A"s,
        "\x00\x01"s "\0x >C:\\TMP\\VICTIM.TXT/x"s,
        "\x02\x08"s "SUB/\0-Y.TXT"s,
        "\x00\x00"s "x -T -TT *;touch${IFS}/tmp/P;/\0IN.ZIP"s,
        "\x07\x05"s "A/B/\0@LIST|X"s,
    };
    fs::create_directories(fs::path(argv[1]) / "fat");
    std::ofstream(fs::path(argv[1]) / "fat" / "0", std::ios::binary) << small_diskette();
    fs::path dir = fs::path(argv[1]) / "command";
    fs::create_directories(dir);
    int k = 0;
    for (const std::string& s : names) std::ofstream(dir / std::to_string(k++), std::ios::binary) << s;
    return 0;
}
