// Small archives of every format, built from bytes: the damage tests cut and
// garble them, and the fuzzers start from them. No test framework here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velm::test {

using reader_fn = int (*)(const char*, std::int32_t);

struct sample {
    const char* format;   // also the fuzzer's name
    reader_fn read;
    std::string bytes;
};

std::vector<sample> sample_archives();
reader_fn reader_of(const std::string& format);

}  // namespace velm::test
