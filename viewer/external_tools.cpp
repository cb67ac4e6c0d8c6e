#include "viewer/external_tools.h"

#include <cctype>
#include <cstring>
#include <string>

#include "archiver/archiver.h"
#include "base/paths.h"
#include "base/text.h"
#include "config/config.h"
#include "config/ini.h"
#include "config/startup_state.h"
#include "exec/param_template.h"
#include "exec/run_program.h"
#include "platform/dos.h"
#include "platform/program_start.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"
#include "viewer/viewer.h"

namespace velm {

namespace {

tools_context g_tools;
// The generic external viewer, read once per run.
bool g_generic_read = false;
fixed_str<120> g_generic;

int attr_of(std::int16_t field) { return field & 0xFF; }

bool directory_context() { return g_tools.window_marker == 'F'; }

char archive_type() { return type_letter(catalogue().type); }

void back_to_start_dir() { change_dir(startup().start_dir.c_str()); }

const char k_pause_text[] = "Pausing to view results - Press any key to continue";

// After a run that asked for a pause: done already on the plain terminal,
// where the program's output is, unless that terminal could not.
void print_pause() {
    if (run_paused()) return;
    exec_print(k_pause_text);
    get_key(ui().input_rec, 0);
}

bool file_facts(const char* path, std::uint16_t* date, std::uint16_t* time, std::uint32_t* length) {
    int h;
    if (dos_open(path, dos_open_read, &h) != 0) return false;
    dos_get_file_time(h, date, time);
    dos_seek(h, 0, dos_seek_end, length);
    dos_close(h);
    return true;
}

// Runs a command line in a directory (when given), coming back afterwards.
int run_in(const char* cmd, const char* dir, int run_mode, int screen_mode, bool pause = false) {
    if (dir && *dir) change_dir(dir);
    run_pause_text(k_pause_text);
    int rc = run_program(cmd, run_mode, screen_mode, pause ? run_pause_after : 0);
    if (dir && *dir) back_to_start_dir();
    return rc;
}

// Copies a file byte for byte; 0 or a DOS error.
int copy_file(const char* from, const char* to) {
    int in, out;
    if (int e = dos_open(from, dos_open_read, &in)) return e;
    if (int e = dos_create_new(to, 0, &out)) {
        dos_close(in);
        return e;
    }
    char buf[4096];
    int err = 0;
    for (;;) {
        std::size_t got = 0, put = 0;
        if ((err = dos_read(in, buf, sizeof buf, &got)) != 0 || got == 0) break;
        if ((err = dos_write(out, buf, got, &put)) != 0) break;
        if (put != got) {
            err = dos_disk_full;
            break;
        }
    }
    std::uint16_t d, t;
    if (!err && dos_get_file_time(in, &d, &t) == 0) dos_set_file_time(out, d, t);
    dos_close(in);
    dos_close(out);
    if (err) dos_delete(to);
    return err;
}

// Copies path into dir under name, or under a new unique name when that one
// is taken; the copy's path, or empty when dir takes no file.
std::string copy_into(const char* path, std::string dir, const char* name) {
    if (dir.empty()) return {};
    path_add_slash(dir);
    std::string target = dir + name;
    target = text_upper(target);
    if (copy_file(path, target.c_str()) == 0) return target;
    int h;
    std::string unique;
    if (dos_create_unique(dir, 0, &h, &unique) != 0) return {};
    dos_close(h);
    dos_delete(unique);
    return copy_file(path, unique.c_str()) == 0 ? unique : std::string();
}

// An edited copy that did not go back into its archive must not be lost
// with the work directory: it goes beside the user's files (the start
// directory, else the extract directory, else the work directory's parent)
// and the box names where it is.
void rescue_edited_copy(const char* path, const char* name) {
    const startup_state& su = startup();
    std::string target;
    for (const char* dir : {g_tools.rescue_dir.empty() ? su.start_dir.c_str() : g_tools.rescue_dir.c_str(),
                            su.extract_dir.c_str(), su.velmwork_set ? "" : su.work_parent.c_str()}) {
        target = copy_into(path, dir, name);
        if (!target.empty()) break;
    }
    if (target.empty()) {
        // Nowhere to put it: it stays where the editor left it.
        error_box("Could not put the edited file back. It is kept in", path);
        return;
    }
    dos_delete(path);
    error_box("Could not put the edited file back. It is saved as", target.c_str());
}

// Puts a changed member back; 1 put back, 0 declined, -1 the archiver failed.
int put_back(bool for_editor, std::uint16_t date, std::uint16_t time) {
    const config_record& cfg = config();
    member_record& m = *g_tools.current;
    clear_screen(attr_of(cfg.normal));
    if (cfg.edit_save_ask != 'N') {
        int k = ask_choice("File was changed Save it back?", "Enter Y or N==>", "YN", 0);
        if (k == 'N' || k == 'n') return 0;
    }
    archiver_state& ar = archiver();
    path_mode_for_run mode(path_recurse);
    m.date = date;
    m.time = time;
    select_archiver(archive_type());
    reset_option_set();
    char t = ar.current.type_letter;
    ar.options.command = (!for_editor || t == 'U' || t == 'H') ? ar.current.add : ar.current.move;
    ar.options.method = ar.current.method_option;
    ar.options.extra = ar.current.extra_option;
    ar.options.work_option = ar.current.work_option;
    ar.options.work_dir = ar.current.work_dir;
    std::string dir(dir_text(m.dir));
    int rc = 1;
    if (ar.options.command) {
        build_command(g_tools.archive_path, nesting_work_dir(g_tools.nesting_depth).c_str(), m.name,
                      dir.empty() ? nullptr : dir.c_str(), side_change);
        rc = run_compress_program(0);
    }
    back_to_start_dir();
    return rc == 0 ? 1 : -1;
}

void empty_work_directory() {
    // What lies there came from archives and may hold links: they go as
    // links. A VELMWORK folder keeps what the user had there.
    empty_work_dir();
}

// The dir and name of the current member in the work directory.
void build_extracted_path(const char* replacement_cmd) {
    const member_record& m = *g_tools.current;
    std::string p = nesting_work_dir(g_tools.nesting_depth);
    p += '\\';
    std::string dir(dir_text(m.dir));
    if (!dir.empty() && archive_type() != 'L') {
        p += dir;
        if (p.back() != '\\' && p.back() != '/') p += '\\';
    }
    p += m.name;
    for (char& c : p)
        if (c == '/') c = '\\';
    if (archive_type() == 'W' && replacement_cmd) {
        // The expander wrote the name with the character the user typed for
        // the last "_"; the command ends with that name.
        std::size_t u = p.rfind('_');
        std::string name = m.name;
        std::size_t nu = name.rfind('_');
        std::size_t cl = std::strlen(replacement_cmd);
        if (u != std::string::npos && nu != std::string::npos && cl >= name.size() - nu)
            p[u] = replacement_cmd[cl - (name.size() - nu)];
    }
    g_tools.extracted_path.assign(p);
}

}  // namespace

tools_context& tools() { return g_tools; }

void tools_reset() {
    g_tools = tools_context{};
    g_generic_read = false;
    g_generic.assign("");
}

int ask_highlighted_or_tagged() {
    int k = ask_choice("Process against highlighted or all tagged?", "Enter H or T :", "HT\x1b", 0);
    return (k == 'H' || k == 'h') ? 0 : 1;
}

int extract_for_view(int index) {
    tools_context& t = g_tools;
    member_record* kept = t.current;
    if (index >= 0) t.current = &member_at(index);
    if (!t.current) return 1;
    if (!member_is_processable(*t.current)) {
        // Its name never reaches an archiver's command line.
        error_box("VELM can not process this member:", "its name is not a DOS name.");
        t.extracted_path.assign("");
        t.current = kept;
        return t.last_result = -1;
    }
    archiver_state& ar = archiver();
    select_archiver(archive_type());
    if (archive_type() == 'U') {
        ar.uc2_version_pending = true;
        ar.uc2_member_version = static_cast<int>(t.current->packed_size);
    }
    path_mode_for_run mode(path_recurse);
    reset_option_set();
    ar.options.command = exact_extract_command();
    if (archive_type() == 'U') ar.options.extra = "-F";
    std::string dir(dir_text(t.current->dir));
    // This level's own folder; where it cannot be made or changed into (the
    // work directory is gone) the archiver does not run.
    std::string level = nesting_work_dir(t.nesting_depth);
    dos_make_dir(level);
    build_command(t.archive_path, level.c_str(), t.current->name, dir.empty() ? nullptr : dir.c_str(),
                  side_extract);
    ar.uc2_version_pending = false;
    std::string cmd = ar.command.c_str();
    t.last_result = run_extract_program(0);
    // A member stored as a link would lead out of the work directory.
    dos_remove_links(level);
    back_to_start_dir();
    build_extracted_path(cmd.c_str());
    t.current = kept;
    return t.last_result;
}

namespace {

// The internal viewer full-screen, as the view commands show it; the
// viewer's own results without a screen are told here.
int internal_view(const char* path, const view_feed& feed) {
    const config_record& cfg = config();
    input_record saved = ui().input_rec;
    input_record& rec = ui().input_rec;
    rec.ctrl_keys = rec.plain_keys = rec.alt_keys = rec.shift_keys = nullptr;
    int r = view_growing_file(path, feed, attr_of(cfg.menattr), attr_of(cfg.menattr2), ui().screen.st.rows - 3, 0, 0,
                              nullptr, nullptr);
    ui().input_rec = saved;
    if (r == view_no_memory) error_box("Not enough memory to view the file.", "Lower the files per compressed file.");
    else if (r == view_cannot_open) error_box("Cannot open file", path);
    return r;
}

// A member unpacked to standard output into its work file by a program
// running in the background, while the viewer shows what has come.
struct member_stream {
    int id = -1;
    bool ended = false;
    std::uint16_t code = 0;
};

bool stream_running(void* ctx) {
    auto* m = static_cast<member_stream*>(ctx);
    if (!m->ended && dos_background_poll(m->id, &m->code) != 1) m->ended = true;
    return !m->ended;
}

void stream_cancel(void* ctx) {
    auto* m = static_cast<member_stream*>(ctx);
    if (m->ended) return;
    dos_background_cancel(m->id);
    m->ended = true;
}

// Members smaller than this unpack in a moment: they are unpacked whole, as
// before, and an archive among them is opened as one.
constexpr std::uint32_t stream_from_bytes = 1u << 20;

// Whether the member's name says it may be an archive (the archive list of
// the configuration, or a program that may be a self-extractor): those are
// unpacked whole, since the test for an inner archive needs the whole file.
bool may_be_archive(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!dot || dot[1] == '\0') return false;
    std::string ext = text_upper(dot);
    if (ext == ".EXE" || ext == ".COM") return true;
    std::string list = text_upper(config().wild_ext);
    for (std::size_t at = list.find(ext); at != std::string::npos; at = list.find(ext, at + 1)) {
        char after = at + ext.size() < list.size() ? list[at + ext.size()] : '\0';
        if (after == ',' || after == '.' || after == '\0') return true;
    }
    return false;
}

enum class stream_start { started, not_here, refused };

// Starts unpacking the current member into its work file in the
// background. not_here: the member is unpacked whole as before.
stream_start start_member_stream(member_stream& st) {
    tools_context& t = g_tools;
    const member_record& m = *t.current;
    if (catalogue().spanned || (m.size < stream_from_bytes && !(m.flags & mf_size_capped)) || may_be_archive(m.name))
        return stream_start::not_here;
    if (!member_is_processable(m)) return stream_start::not_here;  // extract_for_view says why
    archiver_state& ar = archiver();
    select_archiver(archive_type());
    const char* console = console_extract_command();
    if (!console) return stream_start::not_here;
    path_mode_for_run mode(path_recurse);
    reset_option_set();
    ar.options.command = console;
    std::string dir(dir_text(m.dir));
    std::string level = nesting_work_dir(t.nesting_depth);
    dos_make_dir(level);
    build_command(t.archive_path, level.c_str(), m.name, dir.empty() ? nullptr : dir.c_str(), side_extract);
    std::string line = extract_command_line();
    back_to_start_dir();
    if (line.empty()) return stream_start::refused;
    std::string path = level + "\\" + m.name;
    int out = -1;
    if (dos_create(path, 0, &out) != 0) return stream_start::not_here;
    std::size_t blank = line.find(' ');
    std::string program = line.substr(0, blank);
    std::string tail = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    // The program starts where the record's letter P put the current
    // directory: the level's folder.
    change_dir(level.c_str());
    int rc = dos_exec_background(program, tail, out, &st.id);
    back_to_start_dir();
    dos_close(out);
    if (rc != 0) {
        dos_delete(path);
        return stream_start::not_here;
    }
    t.extracted_path.assign(path);
    return stream_start::started;
}

// Views the current member while it unpacks. False when it was not started
// that way (the caller unpacks it whole); true when it was shown, or refused
// with the reason shown.
bool view_member_streamed(int key) {
    tools_context& t = g_tools;
    const config_record& cfg = config();
    // Only the internal viewer reads a file as it grows.
    if (!(key == key_ctrl_q || cfg.list_n[0] == '\0' || (key == key_enter && cfg.enter_qv == 'Y'))) return false;
    member_stream st;
    switch (start_member_stream(st)) {
    case stream_start::not_here: return false;
    case stream_start::refused: return true;
    case stream_start::started: break;
    }
    view_feed feed;
    feed.running = stream_running;
    feed.cancel = stream_cancel;
    feed.expected = t.current->size;
    // The copy written to standard output has no stamp of its own: the member's is shown.
    feed.date = t.current->date;
    feed.time = t.current->time;
    feed.ctx = &st;
    int r = internal_view(t.extracted_path.c_str(), feed);
    // Leaving the viewer ends the unpacking: the copy goes away.
    stream_cancel(&st);
    if (r == 0 && !viewer().cancelled && (st.code & 0xFF) != 0 && !(archive_type() == 'Z' && (st.code & 0xFF) == 1) &&
        archiver().services.program_error_box)
        archiver().services.program_error_box(st.code & 0xFF, archiver().current.extract_program);
    t.last_result = st.code & 0xFF;
    return true;
}

}  // namespace

bool browse_any_file() {
    int a = attr_of(config().gattr);
    char name[80] = {};
    {
        saved_area under(5, 1, 7, 76);
        open_window(5, 1, 7, 76, a, a, ui().screen.st.style_base + 1, "Enter Filespec to Browse",
                    "Press ENTER to process -- ESC to cancel");
        if (edit_line(6, 2, 74, "==>", name, 79, a) == key_esc) return false;
    }
    text_trim_right(name);
    text_trim_left(name);
    if (name[0] == '\0') return false;
    text_upper_in_place(name);
    if (check_drive(name) != 0) return false;
    if (!file_exists(name)) {
        error_box("File not found", name);
        return false;
    }
    show_with_viewer(name, key_enter);
    return true;
}

int show_with_viewer(const char* path, int key) {
    const config_record& cfg = config();
    if (key == key_ctrl_q || cfg.list_n[0] == '\0' || (key == key_enter && cfg.enter_qv == 'Y')) {
        internal_view(path, view_feed{});
    } else {
        char cmd[command_buffer_size];
        if (startup().four_dos && cfg.list_4dos == 'Y') {
            // 4DOS's own LIST, through the command processor as it stands.
            text_copy_list(cmd, sizeof cmd, {"list ", path});
            run_program(cmd, run_system, scr_none);
        } else {
            program_command(cfg.list_n, path, cmd, sizeof cmd);
            run_program(cmd, run_spawn_switch, scr_none);
        }
        video_restore();
    }
    cursor_hide();
    return 0;
}

fixed_str<120> find_external_viewer(const char* path) {
    char section[32], key[ini_key_size], value[ini_value_size];
    if (!g_generic_read) {
        g_generic_read = true;
        std::strcpy(section, "[External Viewers]");
        std::strcpy(key, "generic");
        if (ini_get(section, key, value) == ini_found) g_generic.assign(value);
    }
    fixed_str<120> result;
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '\\');
    if (!dot || (slash && dot < slash)) {
        result = g_generic;
    } else {
        std::size_t n = std::strlen(dot + 1);
        if (n >= 1 && n <= 3) {
            std::strcpy(section, "[External Viewers]");
            std::strcpy(key, dot + 1);
            if (ini_get(section, key, value) == ini_found) result.assign(value);
            else result = g_generic;
        }
    }
    ini_close();
    return result;
}

int view_member(int key) {
    tools_context& t = g_tools;
    const config_record& cfg = config();
    cursor_show(cursor_underline);
    bool archive_ctx = !directory_context();
    bool external = true;
    if (!archive_ctx) {
        t.extracted_path = t.chosen_path;
    } else if (key != key_ctrl_enter && t.current && view_member_streamed(key)) {
        external = false;
    } else {
        if (extract_for_view(-1) == -1) return 0;
        if (key != key_ctrl_enter) {
            external = false;
            const catalogue_state& c = catalogue();
            if (!c.spanned && t.nesting_depth < 4 && t.push_nesting &&
                type_letter(static_cast<char>(detect_archive_type(t.extracted_path.c_str()))) != 0 &&
                t.push_nesting(t.extracted_path.c_str()))
                return 2;
            show_with_viewer(t.extracted_path.c_str(), key);
        }
    }
    if (external) {
        fixed_str<120> tpl = find_external_viewer(t.extracted_path.c_str());
        if (tpl.empty()) {
            show_with_viewer(t.extracted_path.c_str(), key_ctrl_q);
        } else {
            char cmd[command_buffer_size];
            text_copy_list(cmd, sizeof cmd, {tpl.c_str()});
            text_replace(cmd, "$F", t.extracted_path.c_str());
            run_markers mk = take_run_markers(cmd);
            int rc = run_in(cmd, mk.directory, cfg.ev_paging_default == 'Y' ? run_switch : run_spawn, scr_clear,
                            mk.pause);
            if (mk.pause) print_pause();
            if (rc == -1) error_box("EXTERNAL FILE VIEWER SHOWN BELOW WAS NOT FOUND", cmd);
        }
    }
    video_restore();
    cursor_hide();
    if (archive_ctx) {
        dos_delete(t.extracted_path.c_str());
        if (t.nesting_depth < 0) empty_work_directory();
        else dos_empty_tree(nesting_work_dir(t.nesting_depth));
    }
    return 0;
}

int tools_copy_file(const char* from, const char* to) { return copy_file(from, to); }

int edit_member() {
    tools_context& t = g_tools;
    const config_record& cfg = config();
    if (cfg.editor[0] == '\0' || !t.current) return 0;
    if (extract_for_view(-1) == -1) return 0;
    std::string path = t.extracted_path.c_str();
    char cmd[command_buffer_size];
    program_command(cfg.editor, path.c_str(), cmd, sizeof cmd);
    cursor_show(cursor_underline);
    int result = run_program(cmd, cfg.paging == 'Y' ? run_switch : run_spawn, scr_none);
    bool keep_copy = false;
    if (result == 0) {
        std::uint16_t d = 0, tm = 0;
        std::uint32_t len = 0;
        const member_record& m = *t.current;
        // A copy the editor removed has nothing to put back.
        if (file_facts(path.c_str(), &d, &tm, &len) && !(m.date == d && m.time == tm && m.size == len)) {
            int r = put_back(true, d, tm);
            if (r == -1) {
                rescue_edited_copy(path.c_str(), m.name);
                keep_copy = true;
            }
            result = r == 1 ? 1 : 0;
        }
    }
    if (!keep_copy) dos_delete(path);
    video_restore();
    cursor_hide();
    back_to_start_dir();
    return result;
}

int edit_file(const char* path) {
    const config_record& cfg = config();
    if (cfg.editor[0] == '\0') return 0;
    int rows = ui().screen.st.rows;
    int last = ui().input.mouse_help_row > 0 && ui().input.mouse_help_row < rows ? ui().input.mouse_help_row : rows - 1;
    saved_area under(0, 0, last, 79);
    char cmd[command_buffer_size];
    program_command(cfg.editor, path, cmd, sizeof cmd);
    cursor_show(cursor_underline);
    clear_screen(attr_of(cfg.normal));
    run_program(cmd, cfg.paging == 'Y' ? run_switch : run_spawn, scr_clear);
    video_restore();
    cursor_hide();
    return 0;
}

int run_user_program() {
    tools_context& t = g_tools;
    const config_record& cfg = config();
    const startup_state& su = startup();
    cursor_show(cursor_underline);
    char spec_drive[4], spec_dir[81], ext_drive[4], ext_dir[81];
    const char* spec = t.file_spec ? t.file_spec : "";
    path_drive(spec, spec_drive, sizeof spec_drive);
    path_directory(spec, spec_dir, sizeof spec_dir);
    path_drive(su.extract_dir.c_str(), ext_drive, sizeof ext_drive);
    path_directory(su.extract_dir.c_str(), ext_dir, sizeof ext_dir);
    bool archive_ctx = !directory_context();
    if (!archive_ctx) t.extracted_path = t.chosen_path;
    else if (extract_for_view(-1) == -1) return 1;
    std::string extracted = t.extracted_path.c_str();

    char cmd[command_buffer_size];
    text_copy_list(cmd, sizeof cmd, {t.user_program.c_str()});
    placeholder_values v;
    v.file = extracted.c_str();
    v.archive = archive_ctx ? (t.archive_path ? t.archive_path : "") : " ";
    v.member = archive_ctx ? (t.current ? t.current->name : "") : " ";
    v.spec_drive = spec_drive;
    v.spec_dir = spec_dir;
    v.extract_drive = ext_drive;
    v.extract_dir = ext_dir;
    replace_placeholders(cmd, sizeof cmd, v);

    if (std::strstr(cmd, "$?")) {
        int a = attr_of(cfg.gattr);
        open_window(14, 5, 17, 76, a, a, ui().screen.st.style_base + 1, "ENTER PARMAMETERS TO PASS TO PROGRAM:",
                    "PRESS ENTER TO SAVE, ESC to cancel");
        put_text(16, 6, a, "==>");
        char typed[80] = {};
        int k = edit_line(16, 9, 66, nullptr, typed, 79, a);
        if (k == key_esc) {
            if (archive_ctx) dos_delete(extracted);
            cursor_hide();
            return 0;
        }
        text_replace(cmd, "$?", typed);
    }
    run_markers mk = take_run_markers(cmd);
    run_in(cmd, mk.directory, run_switch, scr_clear, mk.pause);
    if (mk.pause) print_pause();

    if (archive_ctx && t.current) {
        std::uint16_t d = 0, tm = 0;
        std::uint32_t len = 0;
        const member_record& m = *t.current;
        if (file_facts(extracted.c_str(), &d, &tm, &len) && (m.date < d || m.time < tm)) {
            if (put_back(false, d, tm) == -1) {
                rescue_edited_copy(extracted.c_str(), m.name);
                extracted.clear();
            }
        }
    }
    video_restore();
    cursor_hide();
    back_to_start_dir();
    if (archive_ctx && !extracted.empty()) dos_delete(extracted);
    return 1;
}

int user_menu_handler(int item) {
    tools_context& t = g_tools;
    const startup_state& su = startup();
    if (item < 0 || item >= su.user_menu_count) return 0;
    t.user_program = su.user_menu[item].program;
    if (directory_context()) {
        int tagged = t.for_each_tagged_file ? t.for_each_tagged_file(nullptr) : 0;
        if (tagged == 0 || ask_highlighted_or_tagged() == 0) return run_user_program();
        t.for_each_tagged_file([](const char* path) {
            g_tools.chosen_path.assign(path);
            run_user_program();
        });
        return 1;
    }
    int tagged = 0;
    for (int i = 0; i < member_count(); ++i)
        if (member_at(i).tag & 1) ++tagged;
    if (tagged == 0 || ask_highlighted_or_tagged() == 0) return run_user_program();
    member_record* kept = t.current;
    for (int i = 0; i < member_count(); ++i) {
        member_record& m = member_at(i);
        if ((m.tag & 1) && m.name[0]) {
            t.current = &m;
            run_user_program();
        }
    }
    t.current = kept;
    return 1;
}

}  // namespace velm
