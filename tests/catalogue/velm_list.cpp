// Developer listing: what VELM makes of a file, one tab-separated line per
// member, for comparing VELM's reading with another tool's listing.
//   velm-list [-m MASK] [-c CAPACITY] PATH
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>

#include "catalogue/catalogue.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
    using namespace velm;
    const char* path = nullptr;
    const char* mask = nullptr;
    int capacity = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-m") == 0 && i + 1 < argc) mask = argv[++i];
        else if (std::strcmp(argv[i], "-c") == 0 && i + 1 < argc) capacity = std::atoi(argv[++i]);
        else path = argv[i];
    }
    if (!path) {
        std::fprintf(stderr, "usage: velm-list [-m MASK] [-c CAPACITY] PATH\n");
        return 2;
    }
    // A host path is given in its DOS form; anything else is taken as a DOS path.
    dos_reset();  // C: is the host root
    std::string dos_form = path;
    char real[PATH_MAX];
    if (realpath(path, real)) {
        // Drive X: is the file's folder: a short DOS form, whatever the host path.
        std::string folder(real);
        folder.resize(folder.rfind('/') + 1);
        dos_map_drive('X' - 'A', folder);
        if (host_to_dos(real, &dos_form) != 0) dos_form = path;
    }
    path = dos_form.c_str();
    catalogue_allocate(capacity, 1000);
    auto& cat = catalogue();
    if (mask) cat.mask.assign(mask);
    cat.hooks.prompt = [](const char* a, const char* b, const char* c) {
        std::fprintf(stderr, "[%s / %s / %s]\n", a, b, c);
    };
    // The detection of read_catalogue is the one shown, as VELM opens a file
    // once; only a file it could not type is asked again for the reason.
    int result = read_catalogue(path);
    int code = cat.type;
    if (code == 0) code = detect_archive_type(path);
    if (code > 2) std::printf("type\t%c\n", static_cast<char>(code));
    else std::printf("type\t%d\n", code);
    std::printf("sfx\t%s\t%d\n", cat.sfx_label.c_str(), cat.sfx_index);
    std::printf("start\t%d\n", static_cast<int>(cat.start_offset));
    std::printf("comment\t%s\n", cat.comment.c_str());
    std::printf("result\t%d\n", result);
    std::printf("full\t%d\tauthenticity\t%d\tnondos\t%d\tspanned\t%d\n", cat.full ? 1 : 0, cat.authenticity,
                cat.non_dos, cat.spanned ? 1 : 0);
    // One line per member, made by hand: at thousands of members the
    // format parsing of printf was a good part of the whole run.
    std::string out;
    out.reserve(static_cast<std::size_t>(member_count()) * 64);
    auto number = [&out](unsigned v, int width) {
        char digits[16];
        auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) out.push_back('0');
        out.append(digits, end);
    };
    for (int i = 0; i < member_count(); ++i) {
        const member_record& m = member_at(i);
        std::string_view dir = dir_text(m.dir);
        dir = dir.substr(0, dir.find('\0'));
        unsigned d = m.date, t = m.time;
        out.append(dir);
        out.push_back('\t');
        out.append(m.name, std::strlen(m.name));
        out.push_back('\t');
        number(static_cast<unsigned>(m.packed_size), 0);
        out.push_back('\t');
        number(static_cast<unsigned>(m.size), 0);
        out.push_back('\t');
        number((d >> 9) + 1980, 4);
        out.push_back('-');
        number((d >> 5) & 15, 2);
        out.push_back('-');
        number(d & 31, 2);
        out.push_back('\t');
        number(t >> 11, 2);
        out.push_back(':');
        number((t >> 5) & 63, 2);
        out.push_back(':');
        number((t & 31) * 2, 2);
        out.push_back('\t');
        out.append(method_display(cat.type, m).c_str());
        out.push_back('\t');
        number(static_cast<unsigned>(m.flags), 0);
        out.push_back('\t');
        number(static_cast<unsigned>(m.tag), 0);
        out.push_back('\n');
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
