// Operations on archive files chosen in the directory window rather than on
// the open archive: extracting a whole archive, and giving an archive its
// comment from a text file.
#include <string>

#include "archiver/archiver.h"
#include "archiver/operations.h"
#include "archiver/operations_internal.h"
#include "catalogue/catalogue.h"
#include "exec/exec_types.h"
#include "platform/dos.h"
#include "tui/boxes.h"

namespace velm {

using namespace ops_detail;

namespace {

// The type letter of an archive file, 0 when it is none.
char file_type(const char* path) {
    int code = detect_archive_type(path);
    if (code == detect_cannot_open || code == detect_unknown) return 0;
    return type_letter(static_cast<char>(code));
}

// What these operations change, put back when they end.
struct keep_state {
    archiver_record record = archiver().current;
    int path_mode = archiver().path_mode;
    bool overwrite = archiver().overwrite;
    fixed_str<81> archive = operations().archive_path;
    ~keep_state() {
        archiver().current = record;
        archiver().path_mode = path_mode;
        archiver().overwrite = overwrite;
        operations().archive_path = archive;
        reset_option_set();
    }
};

}  // namespace

int extract_whole_archive(const char* archive) {
    char t = file_type(archive);
    if (!t) return op_nothing;
    keep_state kept;
    archiver_state& ar = archiver();
    if (select_archiver(t) != 0) return op_nothing;
    ar.path_mode = path_recurse;
    ar.overwrite = true;
    operations().archive_path.assign(archive);
    reset_option_set();
    ar.options.command = extract_command();
    build_command(archive, extract_target(), t == 'O' ? "*" : "*.*", nullptr, side_extract);
    return run_extract_program(scr_window) == 0 ? op_nothing : op_failed;
}

int archive_comment_from_file(const char* archive, const char* comment_file) {
    char t = file_type(archive);
    if (!t) return op_nothing;
    // The name goes to the command processor beside a redirection: it must
    // be one plain word.
    if (std::string(comment_file).find_first_of(" <>|\t") != std::string::npos || !comment_file[0]) {
        error_box("VELM can not pass this name", comment_file);
        return op_failed;
    }
    keep_state kept;
    archiver_state& ar = archiver();
    std::uint16_t date = 0, time = 0;
    bool stamped = false;
    int h = -1;
    if (dos_open(archive, 0, &h) == 0) {
        stamped = dos_get_file_time(h, &date, &time) == 0;
        dos_close(h);
    }
    if (select_archiver(t) != 0) return op_nothing;
    reset_option_set();
    ar.options.command = ar.current.archive_comment;
    build_command(archive, nullptr, "", nullptr, side_read);
    // The archiver reads the comment from the file: ARJ by its option, the
    // others from standard input, which the command processor redirects.
    std::string cmd = ar.command.c_str();
    while (!cmd.empty() && cmd.back() == ' ') cmd.pop_back();
    if (t == 'R') cmd += std::string(" -z") + comment_file;
    else cmd += std::string(" < ") + comment_file;
    int rc = 1;
    if (cmd.size() > 259) {
        reset_option_set();
    } else {
        ar.command.assign(cmd);
        rc = run_compress_program(9);
    }
    if (stamped && dos_open(archive, 2, &h) == 0) {
        dos_set_file_time(h, date, time);
        dos_close(h);
    }
    return rc == 0 ? op_reread : op_failed;
}

}  // namespace velm
