// FILE_ID.DIZ: the description file an archive carries. Alt-F1 shows it
// (offering to write one when there is none), Ctrl-F1 hands it, made one
// line, to the 4DOS "describe" command as the archive's description.
#include <string>

#include "archiver/archiver.h"
#include "base/paths.h"
#include "catalogue/catalogue.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "exec/exec_types.h"
#include "exec/run_program.h"
#include "filemgr/file_ops.h"
#include "filemgr/fm_internal.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "viewer/external_tools.h"
#include "viewer/viewer.h"

namespace velm {

using namespace fm_detail;

namespace {

// Runs the archive's own program with the current record's command on the
// work directory; the links an archive may hold never stay there.
void run_on_work(const char* archive, const char* command, const char* members, bool extract) {
    archiver_state& ar = archiver();
    const startup_state& su = startup();
    path_mode_for_run mode(path_no_dirs);
    reset_option_set();
    ar.options.command = command;
    build_command(archive, extract ? su.work_dir.c_str() : nullptr, members, nullptr,
                  extract ? side_extract : side_change);
    if (extract) run_extract_program(0);
    else run_compress_program(0);
    dos_remove_links(su.work_dir.c_str());
    change_dir(su.start_dir.c_str());
}

}  // namespace

int file_id_diz(const char* archive_path, const char* archive_name, int key) {
    config_record& cfg = config();
    const startup_state& su = startup();
    if (cfg.desc_len < 20 || cfg.desc_len > 500) cfg.desc_len = 20;
    std::string work = su.work_dir.c_str();
    char letter = type_letter(static_cast<char>(detect_archive_type(archive_path)));
    if (!letter || work.empty() || select_archiver(letter) != 0) return 0;
    archiver_state& ar = archiver();
    // The record's own extract command: the names are matched as DOS
    // matches them, whatever case the archive stores them in.
    run_on_work(archive_path, ar.current.extract, "file_id.diz desc.sdi ", true);
    std::string found = work + "\\FILE_ID.DIZ";
    if (!file_exists(found.c_str())) found = work + "\\DESC.SDI";
    int result = 0;
    if (!file_exists(found.c_str())) {
        if (key == key_alt_f1 && cfg.editor[0]) {
            std::string q = std::string("FILE_ID.DIZ not in ") + archive_name;
            int k = ask_choice(q.c_str(), "Create? (YN)->", "YN" VELM_ESC_TEXT, 0);
            std::string diz = work + "\\file_id.diz";
            if (k == 'Y' || k == 'y') {
                edit_file(diz.c_str());
                if (file_exists(diz.c_str())) {
                    change_dir(work.c_str());
                    select_archiver(letter);
                    run_on_work(archive_path, ar.current.add, "FILE_ID.DIZ", false);
                    dos_delete(diz);
                }
            }
        } else if (key == key_alt_f1) {
            std::string in = std::string("in ") + archive_path;
            error_box("Neither FILE_ID.DIZ or DESC.SDI files exist", in.c_str());
        }
        result = 13;
    } else if (key == key_ctrl_f1) {
        std::string flat = work + "\\xyz.diz";
        if (flatten_description(found.c_str(), flat.c_str(), cfg.desc_len) == 0) {
            std::string line = std::string("describe ") + archive_path + " < " + flat;
            run_program(line.c_str(), run_switch, 0);
        }
        result = 0;
    } else {
        std::string title = std::string("FILE_ID.DIZ for ") + archive_name;
        result = view_file(found.c_str(), attr_of(cfg.menattr), attr_of(cfg.menattr2), ui().screen.st.rows - 3, 3, 0,
                           "ENTER TO REMOVE | CTL-ENTER to VIEW", title.c_str());
    }
    video_restore();
    dos_empty_tree(work);
    return result;
}

}  // namespace velm
