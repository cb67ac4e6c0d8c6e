// Diskette images of any shape through the FAT reader and writer: walk every
// directory, read every file, then change the disk (new file, growth, cut,
// directory, rename, delete, label) and walk it again. The image lives in
// memory, whose storage refuses any access past its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fat_volume.h"

namespace {

using namespace velm;

void walk(fat_volume& vol, const fat_dirent& dir, int depth, int* budget) {
    std::vector<fat_dirent> entries;
    if (depth > 4 || vol.list(dir, &entries) != 0) return;
    for (const auto& e : entries) {
        if (--*budget < 0) return;
        if (e.raw[0] == '.') continue;
        if (e.is_dir()) {
            walk(vol, e, depth + 1, budget);
        } else if (!e.is_label()) {
            char buf[700];
            std::size_t got = 0;
            for (std::uint32_t at = 0; at < 20000 && vol.read(e, at, buf, sizeof buf, &got) == 0 && got; at += got) {
            }
        }
    }
}

void walk_all(fat_volume& vol) {
    int budget = 200;
    walk(vol, vol.root(), 0, &budget);
    std::string label;
    vol.label(&label);
    vol.free_clusters();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    fat_memory_storage st(std::vector<std::uint8_t>(data, data + size));
    fat_volume vol;
    if (vol.mount(st) != 0) return 0;
    walk_all(vol);

    char name[11];
    fat_name_of("FUZZ.TXT", name);
    fat_dirent root = vol.root(), f;
    std::uint8_t raw[32] = {};
    std::memcpy(raw, name, 11);
    raw[11] = 0x20;
    if (vol.add_entry(root, raw, &f) == 0) {
        std::string text(3000, 'z');
        std::size_t done = 0;
        vol.write(&f, 0, text.data(), text.size(), &done);
        vol.write(&f, 9000, text.data(), 100, &done);
        vol.resize(&f, 1500);
        char dname[11];
        fat_name_of("NEWDIR", dname);
        vol.make_dir(root, dname, 0, 0);
        std::vector<std::string> path = {std::string(dname, 11)};
        fat_dirent d;
        if (vol.lookup(path, &d) == 0) vol.move_entry(f, d, name);
    }
    // Whatever the disk held: delete what the root lists.
    std::vector<fat_dirent> entries;
    if (vol.list(vol.root(), &entries) == 0)
        for (std::size_t i = 0; i < entries.size() && i < 8; ++i) vol.remove_entry(entries[i], true);
    vol.set_label("FUZZED", 0, 0);
    walk_all(vol);
    if (st.size() != size) __builtin_trap();  // a disk never changes its size
    return 0;
}
