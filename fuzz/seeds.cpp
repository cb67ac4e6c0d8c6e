// Writes the sample archives as starting points for the fuzzers:
//   velm_fuzz_seeds DIR  ->  DIR/<format>/<n>
// and a few member names for the command-line fuzzer (DIR/command/<n>).
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/catalogue/samples.h"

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
    fs::path dir = fs::path(argv[1]) / "command";
    fs::create_directories(dir);
    int k = 0;
    for (const std::string& s : names) std::ofstream(dir / std::to_string(k++), std::ios::binary) << s;
    return 0;
}
