/*
 * Puts the catalogue, memory and emulated DOS back to a clean state for each case, and maps a host
 * file's folder to drive X: so the readers open it by a DOS path. Reading runs either detection
 * plus read_catalogue or a single reader. The catalogue's member records are then copied into
 * plain strings and numbers for comparison. DOS date and time words are packed and unpacked here,
 * so fixtures can build stamps and read them back.
 */
#include "tests/catalogue/cat_test_util.h"

#include <cstdio>
#include <filesystem>

#include "catalogue/cat_io.h"
#include "platform/dos.h"
#include "platform/memory.h"

namespace velm::test {

void fresh_catalogue(int capacity, int npaths, const char* mask) {
    // The resets come before the allocation, so no state from an earlier case reaches the new
    // catalogue.
    catalogue_reset();
    memory_reset();
    dos_reset();
    catalogue_allocate(capacity, npaths);
    catalogue().mask.assign(mask);
}

std::string dos_date(std::uint16_t d) {
    char buf[16];
    // Year since 1980 sits in bits 9-15, month in 5-8 and day in 0-4; make_date(1995, 6, 7) reads
    // back as 1995-06-07.
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", (d >> 9) + 1980u, (d >> 5) & 15u, d & 31u);
    return buf;
}

std::string dos_time(std::uint16_t t) {
    char buf[16];
    // Seconds are stored halved, so make_time(23, 59, 59) comes back as 23:59:58.
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", t >> 11, (t >> 5) & 63u, (t & 31u) * 2);
    return buf;
}

std::uint16_t make_date(int y, int m, int d) { return static_cast<std::uint16_t>(((y - 1980) << 9) | (m << 5) | d); }
std::uint16_t make_time(int h, int mi, int s) { return static_cast<std::uint16_t>((h << 11) | (mi << 5) | (s / 2)); }

listing collect(int result) {
    listing l;
    auto& cat = catalogue();
    l.type = cat.type;
    l.result = result;
    l.comment = std::string(cat.comment.view());
    for (int i = 0; i < member_count(); ++i) {
        const member_record& m = member_at(i);
        listed x;
        x.dir = std::string(dir_text(m.dir));
        x.name = m.name;
        x.packed = m.packed_size;
        x.size = m.size;
        x.date = dos_date(m.date);
        x.time = dos_time(m.time);
        x.method = method_display(cat.type, m).c_str();
        x.flags = m.flags;
        l.members.push_back(x);
    }
    return l;
}

std::string dos_path(const std::string& host) {
    // Drive X: is the file's own folder, so the DOS form never goes through
    // an alias of a temporary folder in /tmp (aliases shift while other tests
    // make and remove folders there).
    namespace fs = std::filesystem;
    bool is_dir = fs::is_directory(host);
    fs::path folder = is_dir ? fs::path(host) : fs::path(host).parent_path();
    dos_map_drive('X' - 'A', folder.string());
    if (is_dir) return "X:\\";
    std::string d;
    // A path that host_to_dos cannot convert is handed on as the host path.
    return host_to_dos(host, &d) == 0 ? d : host;
}

listing read_path(const std::string& path, int capacity, const char* mask) {
    // The reset comes first because it also resets DOS, which would drop the X: mapping that
    // dos_path sets up next.
    fresh_catalogue(capacity, 200, mask);
    int r = read_catalogue(dos_path(path).c_str());
    return collect(r);
}

}  // namespace velm::test

namespace velm::test {

}  // namespace velm::test

#include "tests/support/test_support.h"

namespace velm::test {
listing read_direct(int (*reader)(const char*, std::int32_t), char type, const std::string& data, const char* name,
                    std::int32_t start) {
    temp_dir t;
    write_file(t / name, data);
    fresh_catalogue();
    catalogue().type = type;
    // The reader is given the start offset directly, since no detection runs to find it.
    int r = reader(dos_path((t / name).string()).c_str(), start);
    return collect(r);
}
}  // namespace velm::test
