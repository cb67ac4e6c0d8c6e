// Writes the sample archives as starting points for the fuzzers:
//   velm_fuzz_seeds DIR  ->  DIR/<format>/<n>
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
    return 0;
}
