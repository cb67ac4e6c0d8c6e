// Detection code -> directory reader.
#pragma once

#include <cstdint>

#include "catalogue/catalogue.h"

namespace velm {

using reader_fn = int (*)(const char* path, std::int32_t start);

struct reader_entry {
    char code;
    const char* format;
    reader_fn read;
};

extern const reader_entry reader_table[];
extern const int reader_count;
const reader_entry* find_reader(char code);

}  // namespace velm
