// Extraction and deletion of members: the highlighted one, the tagged ones
// (through the list file or one run per member, as the record says), all of
// them, only the newer ones.
#include "archiver/operations.h"

#include <cstdint>
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "archiver/operations_internal.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "base/paths.h"

namespace velm {

namespace {
// The single operations state behind operations(); the ops_detail helpers and the extract and
// delete entry points all read and write it.
operations_state g_ops;
}  // namespace

operations_state& operations() { return g_ops; }

// Replaces every field with its default, dropping any overrides, the archive path and the cursor
// together.
void operations_reset() { g_ops = operations_state{}; }

namespace ops_detail {

char open_type() { return type_letter(catalogue().type); }

// True only when select_archiver accepts the open archive's type letter, which makes that format's
// record current for the later command building.
bool select_open_record() { return select_archiver(open_type()) == 0; }

// A per-operation override wins over the startup extract directory; when both are empty the result
// is null, and that null is what build_command gets as the target.
const char* extract_target() {
    const operations_state& o = g_ops;
    if (!o.extract_override.empty()) return o.extract_override.c_str();
    const startup_state& su = startup();
    return su.extract_dir.empty() ? nullptr : su.extract_dir.c_str();
}

const char* extract_command() {
    const archiver_state& ar = archiver();
    // The overwrite flag picks between the record's two extract commands.
    return ar.overwrite ? ar.current.extract_overwrite : ar.current.extract;
}

// Callers run this after reset_option_set, so the record's work option and directory are in the
// slots when the command is built.
void fill_work_slots() {
    archiver_state& ar = archiver();
    ar.options.work_option = ar.current.work_option;
    ar.options.work_dir = ar.current.work_dir;
}

// When a span option is set it alone fills the extra slot and the function returns early, so the
// work slots are not filled; otherwise a non-empty extra override replaces the record's extra
// option.
void fill_change_slots(const char* command) {
    archiver_state& ar = archiver();
    reset_option_set();
    ar.options.command = command;
    ar.options.method = ar.current.method_option;
    if (!g_ops.span_option.empty()) {
        ar.options.extra = g_ops.span_option.c_str();
        return;
    }
    ar.options.extra = g_ops.extra_override.empty() ? ar.current.extra_option : g_ops.extra_override.c_str();
    fill_work_slots();
}

std::string member_dir(const member_record& m) { return std::string(dir_text(m.dir)); }

// Stops at the first member whose tag has the tag_on bit set.
bool any_tagged() {
    for (int i = 0; i < member_count(); ++i)
        if (member_at(i).tag & tag_on) return true;
    return false;
}

void not_processable_box() { error_box("VELM can not process this member:", "its name is not a DOS name."); }

member_record* highlighted() {
    const operations_state& o = g_ops;
    // Null for a cursor outside the member list, such as -1 or any index on an empty list; callers
    // then return op_nothing.
    if (o.current < 0 || o.current >= member_count()) return nullptr;
    return &member_at(o.current);
}

// Points letter Z at the member's UC2 version (kept in its packed size).
void pend_version(const member_record& m) {
    archiver_state& ar = archiver();
    // Only UC2 records (type letter U) carry a member version; for any other type the pending flag
    // is left as it is.
    if (ar.current.type_letter != 'U') return;
    ar.uc2_version_pending = true;
    ar.uc2_member_version = static_cast<int>(m.packed_size);
}

void clear_version() { archiver().uc2_version_pending = false; }

int run_member(const member_record& m, const char* target, int side, int screen_mode) {
    std::string dir = member_dir(m);
    // The version stays pending only while build_command runs, so it cannot reach a command built
    // later for another member.
    pend_version(m);
    build_command(g_ops.archive_path.c_str(), target, m.name, dir.empty() ? nullptr : dir.c_str(), side);
    clear_version();
    // side_extract runs the extract program; any other side runs the compress program.
    return side == side_extract ? run_extract_program(screen_mode) : run_compress_program(screen_mode);
}

// Info-ZIP's zip takes "-j" (what letter A gives for path mode 0) to match
// names without their directories too, so a delete of DOCS/A.TXT would find
// nothing: its deletes run without it.
delete_mode::delete_mode() : kept(archiver().path_mode) {
    archiver_state& ar = archiver();
    // Only Info-ZIP ZIP records in no-directory mode are switched; the destructor restores the
    // kept mode, so the change lasts just for the enclosing scope.
    if (ar.current.type_letter == 'Z' && ar.info_zip && ar.path_mode == path_no_dirs) ar.path_mode = path_dirs;
}

delete_mode::~delete_mode() { archiver().path_mode = kept; }

bool write_text_file(const std::string& path, const std::string& text) {
    int h = -1;
    if (dos_create(path, 0, &h) != 0) return false;
    std::size_t written = 0;
    int rc = dos_write(h, text.data(), text.size(), &written);
    dos_close(h);
    // A failed or short write deletes the partial file and returns false, so no truncated list is
    // handed to a program.
    if (rc != 0 || written != text.size()) {
        dos_delete(path);
        return false;
    }
    return true;
}

// The list file lives only for one run: it goes whatever the run did.
list_file::~list_file() {
    if (written) dos_delete(path);
}

// The path is taken fresh on each write; on failure the box names it and written stays false, so
// the destructor deletes nothing.
bool list_file::write(const std::string& text) {
    path = list_file_path();
    written = write_text_file(path, text);
    if (!written) error_box("Unable to write the list file", path.c_str());
    return written;
}

}  // namespace ops_detail

using namespace ops_detail;

// A configured list file name wins; otherwise $z.$ goes into the work directory, or stands alone
// as a relative name when no work directory is set.
std::string list_file_path() {
    const startup_state& su = startup();
    if (!su.list_file.empty()) return su.list_file.c_str();
    std::string w = su.work_dir.c_str();
    if (!w.empty()) path_add_slash(w);
    return w + "$z.$";
}

int extract_highlighted() {
    member_record* m = highlighted();
    if (!m || !select_open_record()) return op_nothing;
    if (!member_is_processable(*m)) {
        not_processable_box();
        return op_failed;
    }
    reset_option_set();
    archiver().options.command = extract_command();
    // A nonzero authenticity value runs this extraction in screen mode 1 instead of 0.
    int screen_mode = catalogue().authenticity != 0 ? 1 : 0;
    int rc = run_member(*m, extract_target(), side_extract, screen_mode);
    return rc == 0 ? op_nothing : op_failed;
}

// Mode 'D' deletes and any other mode extracts; newer picks the extract-newer command. Without
// list support each tagged member gets its own run and the loop stops at the first nonzero exit
// code; with it, one list file names every processable tagged member and a single run reads it.
// Members without DOS names are skipped either way and reported once at the end.
int tagged_members(char mode, bool newer) {
    operations_state& o = g_ops;
    if (!select_open_record()) return op_nothing;
    archiver_state& ar = archiver();
    const archiver_record& r = ar.current;
    const char* command = mode == 'D' ? r.delete_ : newer ? r.extract_newer : extract_command();
    if (mode == 'D') {
        // Only an explicit Y goes on; N and Esc return before any tag is touched.
        if (ask_choice("Delete tagged files from COMPR file?", "(Y or N)->", "YN\x1b", 0) != 'Y') return op_nothing;
    }
    o.last_failed = false;
    bool skipped = false;
    int rc = 0;
    const char* target = extract_target();
    // The record keeps separate list flags for deletes and for extractions.
    bool by_list = (mode == 'D' ? r.list_delete : r.list_extract) != 0;
    if (!by_list) {
        for (int i = 0; i < member_count() && rc == 0; ++i) {
            member_record& m = member_at(i);
            if (!(m.tag & tag_on)) continue;
            if (!member_is_processable(m)) {
                skipped = true;
                continue;
            }
            reset_option_set();
            ar.options.command = command;
            if (mode == 'D') {
                fill_work_slots();
                // Constructed after fill_work_slots and destroyed at the end of this branch, so
                // the path mode is restored before the next member.
                delete_mode plain;
                rc = run_member(m, nullptr, side_change, 0);
            } else {
                rc = run_member(m, target, side_extract, 0);
            }
        }
    } else {
        std::string text;
        for (int i = 0; i < member_count(); ++i) {
            const member_record& m = member_at(i);
            if (!(m.tag & tag_on)) continue;
            if (!member_is_processable(m)) {
                skipped = true;
                continue;
            }
            // Type K entries get no directory part; UC2 entries end in ;version from the packed
            // size, so a member A.TXT of version 3 ends its line in A.TXT;3.
            if (r.type_letter != 'K') text += member_dir(m);
            text += m.name;
            if (r.type_letter == 'U') text += ";" + std::to_string(m.packed_size);
            text += '\n';
        }
        // When nothing was tagged or every tagged member was skipped, no program runs and rc stays
        // 0.
        if (!text.empty()) {
            list_file list;
            if (!list.write(text)) {
                rc = 1;
            } else {
                reset_option_set();
                ar.options.command = command;
                // The list reference goes into the member-name slot of build_command, with no
                // directory.
                fixed_str<90> ref = list_reference(list.path.c_str());
                if (mode == 'D') {
                    fill_work_slots();
                    delete_mode plain;
                    build_command(o.archive_path.c_str(), nullptr, ref.c_str(), nullptr, side_change);
                    rc = run_compress_program(0);
                } else {
                    build_command(o.archive_path.c_str(), target, ref.c_str(), nullptr, side_extract);
                    rc = run_extract_program(0);
                }
            }
        }
    }
    reset_option_set();
    if (skipped) error_box("Members whose names are not DOS names", "were left out.");
    // An extraction keeps the tags and records only whether it failed; a delete clears all tags
    // and asks for a reread whatever rc was, since the archive may have changed.
    if (mode == 'E') {
        o.last_failed = rc != 0;
        return rc == 0 ? op_nothing : op_failed;
    }
    untag_all();
    return op_reread;
}

int extract_tagged() { return tagged_members('E', false); }

int delete_tagged() { return tagged_members('D', false); }

namespace {

// UC2 in no-directory mode goes through tagged_members with every member tagged, and each original
// tag byte is restored afterwards; newer is true when the command pointer equals the record's
// extract-newer one. Any other case is a single run over a wildcard.
int extract_everything(const char* command) {
    if (!select_open_record()) return op_nothing;
    archiver_state& ar = archiver();
    if (ar.current.type_letter == 'U' && ar.path_mode == path_no_dirs) {
        // UC2 extracts every member by name and version, as tagged ones.
        std::vector<std::uint8_t> kept(static_cast<std::size_t>(member_count()));
        for (int i = 0; i < member_count(); ++i) {
            kept[static_cast<std::size_t>(i)] = member_at(i).tag;
            member_at(i).tag |= tag_on;
        }
        int r = tagged_members('E', command == ar.current.extract_newer);
        for (int i = 0; i < member_count(); ++i) member_at(i).tag = kept[static_cast<std::size_t>(i)];
        return r;
    }
    reset_option_set();
    ar.options.command = command;
    // Type O takes * as its all-members pattern, every other type *.*.
    const char* all = ar.current.type_letter == 'O' ? "*" : "*.*";
    build_command(g_ops.archive_path.c_str(), extract_target(), all, nullptr, side_extract);
    int screen_mode = catalogue().authenticity != 0 ? 1 : 0;
    return run_extract_program(screen_mode) == 0 ? op_nothing : op_failed;
}

}  // namespace

int extract_all() {
    if (!select_open_record()) return op_nothing;
    return extract_everything(extract_command());
}

int extract_newer() {
    if (!select_open_record()) return op_nothing;
    // With tags present only the tagged members are refreshed; without them every member is.
    if (any_tagged()) return tagged_members('E', true);
    return extract_everything(archiver().current.extract_newer);
}

int delete_highlighted() {
    member_record* m = highlighted();
    if (!m || !select_open_record()) return op_nothing;
    if (!member_is_processable(*m)) {
        not_processable_box();
        return op_failed;
    }
    std::string q = std::string("Delete ") + m->name + " From COMPR file?";
    if (ask_choice(q.c_str(), "(Y or N)->", "YN\x1b", 0) != 'Y') return op_nothing;
    reset_option_set();
    archiver().options.command = archiver().current.delete_;
    fill_work_slots();
    delete_mode plain;
    run_member(*m, nullptr, side_change, 0);
    // Even a failed run may have touched the archive: show what it holds now.
    return op_reread;
}

// Acts on the tags whenever any exist, otherwise on the highlighted member.
int delete_key() { return any_tagged() ? delete_tagged() : delete_highlighted(); }

}  // namespace velm
