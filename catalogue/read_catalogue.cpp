// Opening an archive: detect its type, then let the type's reader fill the
// catalogue.
#include "catalogue/cat_io.h"
#include "catalogue/catalogue.h"
#include "catalogue/reader_table.h"

namespace velm {

int read_catalogue(const char* path) {
    auto& cat = catalogue();
    // One opening of the file serves the detection and the reader.
    byte_source src;
    int code = detect_archive_type(src, path);
    cat.type = 0;
    cat.comment.clear();
    cat.last = -1;
    // A file that cannot be opened or typed is shown in the viewer instead.
    if (code == detect_cannot_open) return rd_bad_header;
    if (code == detect_unknown) return rd_no_structure;
    const reader_entry* r = find_reader(static_cast<char>(code));
    if (!r) return rd_no_structure;
    cat.type = static_cast<char>(code);
    if (cat.hooks.archiver_configured && !cat.hooks.archiver_configured(type_letter(cat.type)))
        return rd_no_program;
    dir_table_lookup({}, dir_reset_only);
    cat.full = false;
    cat.authenticity = 0;
    cat.non_dos = 0;
    // A backup set given by a later volume is read from its first.
    if (!cat.first_volume.empty()) path = cat.first_volume.c_str();
    return r->read(src, path, cat.start_offset);
}

}  // namespace velm
