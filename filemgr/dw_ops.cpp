// The directory window's commands that act on files: they take the
// highlighted or tagged entries and hand them to the file operations.
#include <cstring>
#include <string>

#include "base/paths.h"
#include "base/text.h"
#include "config/config.h"
#include "filemgr/dw_internal.h"
#include "filemgr/file_ops.h"
#include "filemgr/fm_internal.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/window.h"

namespace velm {

using namespace fm_detail;

// F2: the change-of-specification prompt.
bool dw::ask_specification(char* spec, int size) {
    file_manager_hooks& h = file_manager().hooks;
    if (h.ask_specification) return h.ask_specification(spec, size);
    const config_record& cfg = config();
    int a = attr_of(cfg.gattr);
    char text[80] = {};
    std::strncpy(text, spec, 79);
    {
        saved_area under(7, 5, 9, 76);
        open_window(7, 5, 9, 76, a, a, screen.st.style_base + 1, "ENTER DRIVE:\\PATH\\SPEC TO SWITCH TO:",
                    "ESC to cancel");
        if (edit_line(8, 6, 66, "==>", text, 79, a) == key_esc) return false;
    }
    text_trim_right(text);
    text_trim_left(text);
    if (!text[0] || check_drive(text) != 0) return false;
    std::string s = upper_text(text);
    if (s.size() > 3 && s.back() == '\\') s.pop_back();
    if (is_directory(s.c_str())) s += s.back() == '\\' ? "*.*" : "\\*.*";
    std::strncpy(spec, s.c_str(), static_cast<std::size_t>(size - 1));
    spec[size - 1] = '\0';
    return true;
}

int dw::menu_key(dwin& w) { return not_built(w); }
int dw::delete_key(dwin& w) { return not_built(w); }
int dw::execute_key(dwin& w) { return not_built(w); }
int dw::pkzipfix_key(dwin& w) { return not_built(w); }
int dw::describe_key(dwin& w) { return not_built(w); }
int dw::copy_one(dwin& w) { return not_built(w); }
int dw::move_one(dwin& w) { return not_built(w); }
int dw::rename_one(dwin& w) { return not_built(w); }
int dw::copy_tagged(dwin& w) { return not_built(w); }
int dw::move_tagged(dwin& w) { return not_built(w); }
int dw::rename_tagged(dwin& w) { return not_built(w); }
int dw::delete_tagged(dwin& w) { return not_built(w); }
int dw::smart_copy(dwin& w) { return not_built(w); }
int dw::smart_move(dwin& w) { return not_built(w); }
int dw::make_directory_key(dwin& w) { return not_built(w); }
int dw::remove_tree_key(dwin& w) { return not_built(w); }
int dw::diz_import_key(dwin& w) { return not_built(w); }
int dw::diz_view_key(dwin& w) { return not_built(w); }
int dw::attributes_key(dwin& w) { return not_built(w); }
int dw::disk_info_key(dwin& w) { return not_built(w); }

void file_ops_reset() {}

}  // namespace velm
