// Detection code -> directory reader.
#pragma once

#include <cstdint>

#include "catalogue/cat_io.h"
#include "catalogue/catalogue.h"

namespace velm {

// A reader reads from src, opening path there when src is not open yet (the
// forms in catalogue.h open a source of their own).
using reader_fn = int (*)(byte_source& src, const char* path, std::int32_t start);

struct reader_entry {
    char code;
    const char* format;
    reader_fn read;
};

extern const reader_entry reader_table[];
extern const int reader_count;
const reader_entry* find_reader(char code);

int detect_archive_type(byte_source& src, const char* path);
int arj_find_header(byte_source& src, const char* path, std::int32_t* pos);
// The same search begun at from instead of the file's start.
int arj_find_header_from(byte_source& src, const char* path, std::int32_t from, std::int32_t* pos);
int rar_find_marker(byte_source& src, const char* path, std::int32_t* pos);
int read_zip(byte_source& src, const char* path, std::int32_t start);
int read_zip_spanned(byte_source& src, const char* path, std::int32_t start);
int read_arj(byte_source& src, const char* path, std::int32_t start);
int read_lzh(byte_source& src, const char* path, std::int32_t start);
int read_arc(byte_source& src, const char* path, std::int32_t start);
int read_zoo(byte_source& src, const char* path, std::int32_t start);
int read_sqz(byte_source& src, const char* path, std::int32_t start);
int read_hap(byte_source& src, const char* path, std::int32_t start);
int read_rar(byte_source& src, const char* path, std::int32_t start);
int read_uc2(byte_source& src, const char* path, std::int32_t start);
int read_compressed_file(byte_source& src, const char* path, std::int32_t start);

}  // namespace velm
