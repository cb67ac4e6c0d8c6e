// A self-extracting file turned back into the plain archive it carries: the
// bytes from the archive's start are copied into a file of the archive's
// own extension beside it, and a ZIP's offsets are made to count from its
// new start. The self-extractor itself is never touched.
#include <string>

#include "base/paths.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "filemgr/file_ops.h"
#include "filemgr/fm_internal.h"
#include "tui/boxes.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

using namespace fm_detail;

namespace {

const char* extension_of(int code) {
    switch (code) {
    case 'a': return "ARC";
    case 'k': return "PAK";
    case 'l': return "LZH";
    case 'q': return "RAR";
    case 'r': return "ARJ";
    case 'z': return "ZIP";
    default: return nullptr;
    }
}

}  // namespace

int unsfx(const char* path) {
    std::string old_name = text_upper(path ? path : "");
    int code = detect_archive_type(old_name.c_str());
    std::int32_t offset = catalogue().start_offset;
    if (offset <= 0 || code == detect_cannot_open || code == detect_unknown) {
        error_box("This file is not a", "Self extracting file");
        return 1;
    }
    const char* ext = extension_of(code);
    if (!ext) {
        error_box("The type of SFX file", "could not be determined");
        return 1;
    }
    spec_parts p = split_spec(old_name);
    std::string new_name = p.drive + p.dir + p.name + "." + ext;
    if (file_exists(new_name.c_str())) {
        error_box(new_name.c_str(), "Already exists.");
        return 1;
    }
    int a = attr_of(config().hattr2);
    saved_area under(8, 10, 15, 71);
    open_window(8, 10, 14, 70, a, a, style_frame_shadow, nullptr, "PRESS ANY KEY");
    put_fmt(9, 11, a, "%|59.59s", "CONVERTING");
    put_fmt(10, 11, a, "%|59.59s", old_name.c_str());
    put_fmt(11, 11, a, "%|59.59s", "TO:");
    put_fmt(12, 11, a, "%|59.59s", new_name.c_str());
    bool failed = copy_move_file(old_name.c_str(), 'X', new_name.c_str(), static_cast<std::uint32_t>(offset)) != 0;
    if (!failed && code == 'z') failed = zip_rebase(new_name.c_str(), offset) != 0;
    if (failed) {
        error_box("An error was encountered", "converting the sfx file");
        return 1;
    }
    put_fmt(13, 11, a, "%|59.59s", "CONVERSION COMPLETE");
    get_key(ui().input_rec, 0);
    return 0;
}

}  // namespace velm
