// The operations that chain several runs: copying tagged members into
// another archive, renaming a member, smart extraction while space lasts,
// and creating a new archive. Each works in a folder of its own inside the
// work directory, so that an inner archive opened from the work directory
// is never touched, and empties it on every way out.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "archiver/operations.h"
#include "archiver/operations_internal.h"
#include "base/paths.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

using namespace ops_detail;

namespace ops_detail {

// The work directory with any final backslash dropped, plus "\VELMOP": a work directory of
// "C:\TMP\" and one of "C:\TMP" both give "C:\TMP\VELMOP".
std::string operation_dir() {
    std::string w = startup().work_dir.c_str();
    if (!w.empty() && w.back() == '\\') w.pop_back();
    return w + "\\VELMOP";
}

// The result of making the folder is not checked, because it may already exist. Readiness is
// decided by emptying it of anything left from an earlier run and then checking that it is a
// directory. When either step fails the box is shown here, so callers just return on !ready.
operation_folder::operation_folder() {
    dos_make_dir(path);
    ready = dos_empty_tree(path) == 0 && is_directory(path.c_str());
    if (!ready) error_box("Unable to prepare the work directory", path.c_str());
}

// Runs on every way out of the operation's scope, ready or not, so the folder is emptied and
// removed after a failure as well as after success.
operation_folder::~operation_folder() {
    dos_empty_tree(path);
    dos_remove_dir(path);
}

// The record and switches an operation changes for its duration.
struct keep_archiver {
    // Copies the current record and path mode when constructed. The destructor puts them back and
    // resets the option set, so select_archiver switching to another format, or a path_mode
    // change, lasts only for the operation. Declared after the operation_folder, it is destroyed
    // before it.
    archiver_record record = archiver().current;
    int path_mode = archiver().path_mode;
    ~keep_archiver() {
        archiver().current = record;
        archiver().path_mode = path_mode;
        reset_option_set();
    }
};

// Splits on backslashes and drops empty pieces: "A\B\" gives {"A","B"} and "\X" gives {"X"}.
std::vector<std::string> split_path(const std::string& sub) {
    std::vector<std::string> parts;
    std::size_t p = 0;
    while (p < sub.size()) {
        std::size_t e = sub.find('\\', p);
        if (e == std::string::npos) e = sub.size();
        if (e > p) parts.push_back(sub.substr(p, e - p));
        p = e + 1;
    }
    return parts;
}

// For a path that starts with a drive, that drive is made current first (0 = A), because changing
// the directory alone does not change the current drive in DOS. The result of the drive change is
// not checked; only the directory change decides true.
bool change_to(const std::string& dir) {
    if (dir.size() >= 2 && dir[1] == ':') dos_set_current_drive(text_upper(dir.substr(0, 1))[0] - 'A');
    return dos_change_dir(dir) == 0;
}

}  // namespace ops_detail

namespace {

struct ext_type {
    const char* ext;
    char type;
};

// The formats a copy may go to, in the order their extensions are looked for.
constexpr ext_type copy_targets[] = {{".ARJ", 'R'}, {".ARC", 'A'}, {".ZIP", 'Z'}, {".LZH", 'L'}, {".ZOO", 'O'},
                                     {".PAK", 'K'}, {".SQZ", 'S'}, {".UC2", 'U'}, {".HAP", 'H'}};

// The extension is found anywhere in the name, and the first table entry wins, so "X.ARJ.ZIP"
// gives 'R'. 0 means no known extension.
char type_by_extension(const std::string& upper_name, const ext_type* table, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (upper_name.find(table[i].ext) != std::string::npos) return table[i].type;
    return 0;
}

// Adds everything in the current directory to archive with the current
// record: "*" for ZOO, "*.*" otherwise.
int add_everything(const char* archive) {
    // Works relative to the current directory, so callers change into the operation folder first.
    // Returns the archiver's exit code.
    fill_change_slots(archiver().current.add);
    build_command(archive, nullptr, archiver().current.type_letter == 'O' ? "*" : "*.*", nullptr, side_change);
    return run_compress_program(0);
}

// The F9 handler of the copy-to box. A word without wildcards is cut to its directory plus "*.*",
// so "D:\UTY\ANY.ZIP" lists "D:\UTY\*.*". The copy-target hook is tried first, then the file hook,
// then the built-in pick list. The choice replaces the whole field, truncated to length - 1.
bool pick_target_file(char* text, int length) {
    std::vector<std::string> words = split_words(text);
    std::string spec = words.empty() ? archive_dir() + "*.*" : words.back();
    if (!std::strpbrk(spec.c_str(), "*?")) {
        std::size_t cut = spec.find_last_of("\\:");
        spec = (cut == std::string::npos ? std::string() : spec.substr(0, cut + 1)) + "*.*";
    }
    char chosen[81] = {};
    const operations_hooks& h = operations().hooks;
    bool got = h.pick_copy_target ? h.pick_copy_target(spec.c_str(), chosen, sizeof chosen)
               : h.pick_file      ? h.pick_file(spec.c_str(), chosen, sizeof chosen)
                                  : pick_one_file(spec.c_str(), chosen, sizeof chosen);
    if (!got) return false;
    std::strncpy(text, chosen, static_cast<std::size_t>(length - 1));
    text[length - 1] = '\0';
    return true;
}

}  // namespace

// Extracts the tagged members into the operation folder, switches to the target's record and adds
// everything in the folder to the target. It returns op_nothing on every path, because the open
// archive itself is not changed.
int copy_tagged() {
    operations_state& o = operations();
    if (!select_open_record()) return op_nothing;
    if (!any_tagged()) {
        error_box("NO FILES HAVE BEEN TAGGED", "TAG FILES FIRST THEN PRESS CTRL-Y");
        return op_nothing;
    }
    std::string target;
    char type = 0;
    char text[80] = {};
    for (;;) {
        int k = boxed_line("ENTER DRIVE:\\PATH\\NAME OF COMPRESSED FILE TO COPY TO:",
                           "PRESS ESC CANCEL -or- F9 for FILE LIST", "==>", text, 80, 71, pick_target_file);
        if (k == key_esc) return op_nothing;
        std::string name = text_upper(text);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        while (!name.empty() && name[0] == ' ') name.erase(0, 1);
        if (name.empty()) continue;
        // The extension is checked before the drive, so a name lacking both gets only the
        // extension box.
        type = type_by_extension(name, copy_targets, std::size(copy_targets));
        if (!type) {
            error_box("YOU MUST SUPPLY A FILE EXT", "OF ARC,ZIP,LZH,ZOO,SQZ,HAP or PAK");
            continue;
        }
        if (name.size() < 2 || name[1] != ':') {
            error_box("You must specify a drive Letter", "I.E. D:\\UTY\\ANY.ZIP");
            continue;
        }
        std::string full;
        if (dos_full_path(name, &full) == 0) name = text_upper(full);
        std::string open_full;
        // Both names are compared as full upper-case paths, so a relative spelling of the open
        // archive is also refused.
        if (dos_full_path(o.archive_path.view(), &open_full) == 0 && text_upper(open_full) == name) {
            // Adding its own members back would only rewrite the archive.
            error_box("The file to copy to is the", "compressed file being shown.");
            continue;
        }
        // F10 accepts a target that does not exist yet; the add is then run on that name.
        if (!file_exists(name.c_str())) {
            int key = info_box("File to copy to does not exist", "Press F10 to create a new comp. file",
                               "Press any other key to re-enter file spec.", 0);
            if (key != key_f10) continue;
        }
        target = name;
        break;
    }

    operation_folder folder;
    if (!folder.ready) return op_nothing;
    keep_current_dir here;
    keep_archiver kept;
    // The override sends tagged_members' extraction into the folder. It is cleared at once, so
    // later extractions go to the extract directory again. Any result other than op_nothing counts
    // as failure.
    o.extract_override.assign(folder.path + "\\");
    int rc = tagged_members('E', false);
    o.extract_override.clear();
    if (rc != op_nothing) {
        error_box("AN ERROR OCCURRED WHILE EXTRACTING", "COPY FUNCTION ABORTED");
        return op_nothing;
    }
    // Changes the current record to the target's format; kept restores the open archive's record
    // on return.
    if (select_archiver(type) != 0) return op_nothing;
    if (!change_to(folder.path)) {
        error_box("Unable to change to the work directory", folder.path.c_str());
        return op_nothing;
    }
    // The open archive may be a self-extractor; the target is not.
    int sfx = catalogue().sfx_index;
    catalogue().sfx_index = 0;
    // The exit code of the add is not used.
    add_everything(target.c_str());
    catalogue().sfx_index = sfx;
    return op_nothing;
}

// Extracts the member with its directory into the operation folder, renames the copy, adds the
// folder back recursively, then deletes the old member. From the add on, failures return
// op_reread, because the archive may already hold the new copy.
int rename_member() {
    member_record* m = highlighted();
    if (!m || !select_open_record()) return op_nothing;
    if (!member_is_processable(*m)) {
        not_processable_box();
        return op_nothing;
    }
    archiver_state& ar = archiver();
    const member_record old = *m;
    const std::string dir = member_dir(old);
    // 13 characters of input, room for an 8.3 name of 12, plus the terminator.
    char fresh[14] = {};
    {
        int a = box_attr();
        saved_area under(5, 1, 9, 78);
        open_window(5, 1, 8, 76, a, a, ui().screen.st.style_base + 1, "RENAME FILE IN COMPRSSED FILE",
                    "Press ENTER to rename, ESC to cancel");
        put_fmt(6, 2, a, "OLD-NAME=:%s", old.name);
        if (edit_line(7, 2, 23, "NEW-NAME=:", fresh, 13, a) == key_esc) return op_nothing;
    }
    std::string name = fresh;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name[0] == ' ') name.erase(0, 1);
    if (name.empty()) return op_nothing;
    if (!is_dos_name(name)) {
        error_box("The new name is not a DOS file name", "Rename terminating");
        return op_nothing;
    }
    // A member of that name in the same directory would be replaced by the add.
    for (int i = 0; i < member_count(); ++i) {
        const member_record& other = member_at(i);
        if (i != operations().current && member_dir(other) == dir && text_upper(other.name) == text_upper(name)) {
            error_box("A file of that name is already in", "the compressed file. Rename terminating");
            return op_nothing;
        }
    }

    operation_folder folder;
    if (!folder.ready) return op_nothing;
    keep_current_dir here;
    keep_archiver kept;
    // Recursive path mode, so the member's directory is recreated under the folder and the rename
    // happens there.
    ar.path_mode = path_recurse;
    reset_option_set();
    ar.options.command = exact_extract_command();
    if (run_member(old, (folder.path + "\\").c_str(), side_extract, 0) != 0) {
        error_box("Error extracting file", "Rename terminating");
        return op_nothing;
    }
    std::string sub = dir;
    for (char& c : sub)
        if (c == '/') c = '\\';
    std::string from = folder.path + "\\" + sub + old.name;
    std::string to = folder.path + "\\" + sub + name;
    // Used only when the copy is not under its directory but is found at the top of the folder.
    if (!file_exists(from.c_str()) && !sub.empty() && file_exists((folder.path + "\\" + old.name).c_str())) {
        // A program that cannot recreate directories when extracting (LHA 2.05
        // and later in this table) leaves the copy at the top: put it under
        // its directory, so that the add stores it there again.
        from = folder.path + "\\" + old.name;
        std::string made = folder.path;
        // Each level is made in turn, because making a directory does not create its parents;
        // errors, such as a level that already exists, are ignored.
        for (const std::string& part : split_path(sub)) {
            made += "\\" + part;
            dos_make_dir(made);
        }
    }
    if (dos_rename(from, to) != 0) {
        error_box("Error renaming extracted file", "Rename terminating");
        return op_nothing;
    }
    if (!change_to(folder.path)) {
        error_box("Error adding renamed file", "Rename terminating");
        return op_nothing;
    }
    select_open_record();
    // Recursive again for the add, so the renamed file is stored under the same directory as the
    // old member.
    ar.path_mode = path_recurse;
    if (add_everything(operations().archive_path.c_str()) != 0) {
        error_box("Error adding renamed file", "Rename terminating");
        return op_reread;
    }
    // The old member goes as a plain delete would take it.
    ar.path_mode = kept.path_mode;
    reset_option_set();
    ar.options.command = ar.current.delete_;
    fill_work_slots();
    delete_mode plain;
    if (run_member(old, nullptr, side_change, 0) != 0) {
        error_box("Error deleting old file", "Rename terminating");
        return op_reread;
    }
    return op_reread;
}

namespace {

// Letter to 1-based drive (A = 1). Without the hook DOS is asked: 1,000 free clusters of 4 sectors
// of 512 bytes give 2,048,000. A failed query gives 0, which skips every member.
long long free_bytes(char drive_letter) {
    const operations_hooks& h = operations().hooks;
    int drive = drive_letter - 'A' + 1;
    if (h.free_space) return h.free_space(drive);
    dos_disk_space sp{};
    if (dos_get_free_space(drive, &sp) != 0) return 0;
    return static_cast<long long>(sp.available_clusters) * sp.sectors_per_cluster * sp.bytes_per_sector;
}

}  // namespace

int smart_extract() {
    if (!select_open_record()) return op_nothing;
    archiver_state& ar = archiver();
    if (ar.current.type_letter == 'U') {
        info_box("Smart Extract not supported", "for UC2 compressed files.", "Press any key to continue", 0);
        return op_nothing;
    }
    const char* target = extract_target();
    std::string dir = target ? text_upper(target) : std::string();
    // Nothing is done, silently, unless the target starts with a drive letter A-Z.
    if (dir.size() < 2 || dir[1] != ':' || dir[0] < 'A' || dir[0] > 'Z') return op_nothing;
    long long space = free_bytes(dir[0]);
    // Largest first; the catalogue itself keeps its order.
    std::vector<int> order;
    for (int i = 0; i < member_count(); ++i)
        if (member_at(i).tag & tag_on) order.push_back(i);
    // Only the indices are sorted, by size, largest first; members of equal size keep their
    // catalogue order.
    std::stable_sort(order.begin(), order.end(),
                     [](int a, int b) { return member_at(a).size > member_at(b).size; });
    bool skipped = false;
    for (int i : order) {
        member_record& m = member_at(i);
        // Greedy: a member too large for the space left stays tagged, while smaller ones after it
        // may still fit.
        if (static_cast<long long>(m.size) > space || !member_is_processable(m)) {
            skipped = true;
            continue;
        }
        reset_option_set();
        ar.options.command = ar.current.extract;
        // The exit code is not checked; the tag is cleared whether or not the extraction
        // succeeded.
        run_member(m, target, side_extract, 0);
        m.tag &= static_cast<std::uint8_t>(~tag_on);
        // Free space is read again after each member rather than subtracting its size, so the
        // space actually used on the disk is what counts.
        space = free_bytes(dir[0]);
    }
    if (skipped) info_box("Some files still tagged", "due to insufficient space", "Press any key to continue", 0);
    // Tags have changed, so the window only needs to draw again.
    return op_redraw;
}

}  // namespace velm
