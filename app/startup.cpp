#include "app/startup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "archiver/archiver.h"
#include "archiver/virus.h"
#include "archivewin/archive_window.h"
#include "catalogue/catalogue.h"
#include "exec/ems_xms.h"
#include "exec/exec_config.h"
#include "exec/exec_state.h"
#include "exec/run_program.h"
#include "filemgr/dir_window.h"
#include "platform/end_signals.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "config/config.h"
#include "config/ini.h"
#include "config/startup_state.h"
#include "tools/help_viewer.h"
#include "tui/boxes.h"
#include "base/format.h"
#include "tui/hooks.h"
#include "tui/keys.h"
#include "tui/mouse_zones.h"
#include "base/paths.h"
#include "tui/screen.h"
#include "base/text.h"
#include "base/timetext.h"
#include "tui/ui_state.h"

namespace velm {

namespace {

constexpr const char* prompt_text = "PROMPT=Type EXIT to return to VELM$_$P$G";

struct exit_state {
    bool registered = false;
    bool ran = false;
    process_ender ender = nullptr;
    screen_takeover takeover = nullptr;
    int cursor_row = 0, cursor_col = 0;
    std::uint16_t cursor_shape = 0;
    std::vector<std::uint8_t> dos_screen;
    std::uint16_t dir_tables_seg = 0;
    std::uint16_t xms_handle = 0;
    std::uint16_t ems_handle = 0;
    std::uint16_t ems_frame = 0;
    bool screen_taken = false;  // step 33 has run: output goes to the PC's screen
};
exit_state g_exit;

// Before the screen is taken start-up talks on the plain terminal; after it,
// where DOS would show standard output: the screen, at the cursor.
void out(const char* text) {
    if (!g_exit.screen_taken) {
        std::fputs(text, stdout);
        return;
    }
    for (; *text; ++text) {
        if (*text == '\n') video_teletype('\r');
        video_teletype(*text);
    }
}

template <class... A>
void outf(const char* fmt, const A&... a) {
    if (!g_exit.screen_taken) {
        format_file(stdout, fmt, a...);
        return;
    }
    char line[256];
    format_string(line, fmt, a...);
    out(line);
}

const char* env(const char* name) { return dos_getenv(name); }

std::string current_dir_text(int drive) {
    std::string dir;
    dos_get_current_dir(drive + 1, &dir);
    return std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
}

int wait_key() { return bios_key(); }

// Free conventional memory in bytes: the memory chain counts paragraphs.
std::uint32_t free_bytes() { return mem_total_free() * 16u; }

bool yn(char c) { return c == 'Y' || c == 'N'; }

// The setting repairs of start-up, applied to the record in memory.
void repair_settings(config_record& cfg) {
    startup_state& su = startup();
    if (cfg.awork_dsk[0] && drive_exists(cfg.awork_dsk[0])) {
        char d = static_cast<char>(std::toupper(static_cast<unsigned char>(cfg.awork_dsk[0])));
        copy_field(cfg.awork_dsk, std::string(1, d) + ":");
    } else {
        copy_field(cfg.awork_dsk, "");
    }
    if (cfg.f9_dirs < 100 || cfg.f9_dirs > 500) cfg.f9_dirs = 100;
    // The member count velmcfg offers is the most start-up takes.
    if (cfg.f_per_arc > f_per_arc_max) cfg.f_per_arc = static_cast<std::int16_t>(f_per_arc_max);
    if (cfg.scan_mem > 500000 || cfg.scan_mem < 200000) cfg.scan_mem = 4000000;
    if (!yn(cfg.time_slice)) cfg.time_slice = 'Y';
    if (!yn(cfg.list_4dos)) cfg.list_4dos = 'N';
    if (!yn(cfg.zoom)) cfg.zoom = 'N';
    if (!yn(cfg.get_break)) cfg.get_break = 'N';
    if (!yn(cfg.enter_qv)) cfg.enter_qv = 'Y';
    if (cfg.sfi == 'Y') ui().screen.sfi = true;
    if (cfg.dos4_show != '1' && cfg.dos4_show != '2') cfg.dos4_show = '2';
    if (!yn(cfg.retain_date)) cfg.retain_date = 'Y';
    if (cfg.use_mouse == 'n' || cfg.use_mouse == 'N') {
        ui().input_rec.mouse_present = 0;
    } else {
        bool fast = cfg.fast_mouse == 'Y' || cfg.fast_mouse == 'y';
        if (!mouse_detect(ui().input_rec) || mouse_reset(ui().input_rec, fast ? 1 : 0) == 0) {
            ui().input_rec.mouse_present = 0;
            cfg.use_mouse = 'N';
        }
    }
    cfg.xms_ems[2] = '\0';
    if (cfg.dos_attr == 0) cfg.dos_attr = 0x70;
    if (!yn(cfg.info_zip)) cfg.info_zip = 'N';
    // PKTMP for the archivers, when the user has not set it.
    if (!env("PKTMP") && cfg.awork_dsk[0]) dos_putenv(std::string("PKTMP=") + cfg.awork_dsk);
    (void)su;
}

void copy_colours(const config_record& cfg) {
    ui_colours& c = ui().screen.colours;
    c.hattr = static_cast<std::uint8_t>(cfg.hattr);
    c.hattr2 = static_cast<std::uint8_t>(cfg.hattr2);
    c.menattr = static_cast<std::uint8_t>(cfg.menattr);
    c.menattr3 = static_cast<std::uint8_t>(cfg.menattr3);
    c.highlight_func_attr = static_cast<std::uint8_t>(cfg.highlight_func_attr);
    c.background_high = cfg.background_high == 'Y';
}

void set_extract_dir(const std::string& e_option) {
    startup_state& su = startup();
    config_record& cfg = config();
    std::string ex;
    if (const char* v = env("VELMEX")) ex = v;
    if (cfg.default_ex_dir[0] && cfg.default_ex_dir[0] != '*') ex = cfg.default_ex_dir;
    if (!e_option.empty() && is_directory(e_option.c_str())) {
        ex = e_option;
        if (cfg.default_ex_dir[0] == '*') copy_field(cfg.default_ex_dir, "");
    }
    if (!ex.empty()) {
        ex = text_upper(ex);
        if (ex.size() >= 2 && ex[1] == ':') su.extract_drive = ex[0] - 'A' + 1;
        path_add_slash(ex);
    }
    su.extract_dir.assign(ex);
}

// Work directory: "Z#" under the current directory of the work drive, or
// VELMWORK as it is. Returns 0 to go on, else the exit code.
int make_work_directory(int work_drive) {
    startup_state& su = startup();
    if (const char* vw = env("VELMWORK")) {
        // A host path (as a shell completes it) names the same folder in DOS
        // form, as VELMLOG does; one outside every drive cannot be reached.
        std::string given = vw, dos;
        bool host_form = given.find('/') != std::string::npos;
        if (given[0] == '/' && host_to_dos(given, &dos) == 0) {
            given = dos;
            host_form = false;
        }
        std::string w = text_upper(given);
        if (w.size() > 3 && w.back() == '\\') w.pop_back();
        su.velmwork_set = true;
        su.work_dir.assign(w);
        su.work_parent.assign(w);
        if (!is_directory(w.c_str())) dos_make_dir(w);
        if (!is_directory(w.c_str())) {
            outf("Working Dir %s\n", w.c_str());
            out("specified by environment variable VELMWORK, does not exist.\n");
            if (host_form || w.size() < 3 || w[1] != ':' || w[2] != '\\')
                out("VELMWORK takes a DOS path with a drive letter, such as C:\\WORK.\n");
            std::fflush(stdout);
            wait_key();
            return 2;  // exit code 0, asked for by the caller
        }
        // The exit empties the work directory: a drive root, or the start
        // directory or one above it, would take the user's files with it.
        std::string full, start = text_upper(su.start_dir.c_str());
        if (dos_full_path(w, &full) != 0) full = w;
        if (full.size() > 3 && full.back() == '\\') full.pop_back();
        bool above_start = start == full || start.compare(0, full.size() + 1, full + "\\") == 0;
        if (full.size() <= 3 || above_start ||
            dos_tree_entries(full, &su.work_kept) != 0) {
            outf("Working Dir %s\n", w.c_str());
            out("specified by environment variable VELMWORK, can not be used:\n");
            out("it may not be a drive root, the start directory or one above it.\n");
            std::fflush(stdout);
            wait_key();
            return 2;
        }
        return 0;
    }
    std::string parent = current_dir_text(work_drive);
    su.work_parent.assign(parent);
    std::string work = parent + (parent.back() == '\\' ? "Z#" : "\\Z#");
    su.work_dir.assign(work);
    if (dos_make_dir(work) != 0) {
        outf("The VELM working directory %s already exists\n", work.c_str());
        out("Enter a U to use or an A to terminate VELM (U or A?)->");
        std::fflush(stdout);
        char c = 0;
        wait_key_in(&c, "UA");
        out("\n");
        if (std::toupper(static_cast<unsigned char>(c)) == 'A') return 2;
        // A Z# that is a link to elsewhere is refused rather than emptied.
        if (dos_empty_tree(work) != 0) {
            outf("The VELM working directory %s could not be emptied\n", work.c_str());
            std::fflush(stdout);
            return 2;
        }
    }
    return 0;
}

bool allocate_conventional(std::uint32_t bytes, std::uint16_t* seg) {
    std::uint16_t max = 0;
    std::uint16_t paras = static_cast<std::uint16_t>((bytes + 15) / 16);
    return mem_allocate(paras, seg, &max) == 0;
}

// The eight 8000-byte screen buffers in one 64 KB block of extended memory.
void reserve_xms_buffers() {
    startup_state& su = startup();
    if (env("VELMXMS") || xms_detect() != 0) return;
    std::uint16_t handle = 0;
    if (xms_allocate(64, &handle) != 0) return;
    g_exit.xms_handle = handle;
    su.xms_in_use = true;
}

// Or in four EMS pages mapped into the page frame; any failing step gives EMS up.
void reserve_ems_buffers() {
    startup_state& su = startup();
    if (env("VELMEMS") || su.xms_in_use || ems_detect() != 0) return;
    std::uint16_t frame = 0, handle = 0;
    if (ems_status() != 0 || ems_page_frame(&frame) != 0 || ems_allocate(4, &handle) != 0) return;
    if (ems_map_four(0, 1, 2, 3, handle) != 0) {
        ems_free(handle);
        return;
    }
    std::uint8_t version = 0;
    if (ems_version(&version) == 0 && version > 0x27) {
        const char name[8] = {'V', 'E', 'L', 'M', ' ', ' ', ' ', ' '};
        ems_set_handle_name(handle, name);
    }
    g_exit.ems_handle = handle;
    g_exit.ems_frame = frame;
    su.ems_in_use = true;
    exec().ems_data_handle = handle;
}

void reserve_screen_buffers(char medium) {
    if (medium == 'E') reserve_ems_buffers();
    else if (medium == 'X') reserve_xms_buffers();
}

}  // namespace

void set_process_ender(process_ender ender) { g_exit.ender = ender; }
void set_screen_takeover(screen_takeover fn) { g_exit.takeover = fn; }
void startup_exit_reset() { g_exit = exit_state{}; }

void program_end(int code) {
    if (g_exit.registered && !g_exit.ran) program_exit();
    std::fflush(stdout);
    if (g_exit.ender) g_exit.ender(code);
    std::exit(code);
}

bool drive_exists(char letter) {
    int d = std::toupper(static_cast<unsigned char>(letter)) - 'A';
    if (d < 0 || d > 25) return false;
    return dos_drive_mapped(d);
}

void detect_multitasker() {
    startup_state& su = startup();
    su.windows = su.os2 = su.desqview = false;
    regs r;
    r.ax = 0x1600;
    int2f(r);
    std::uint8_t al = r.al();
    if (al != 0x00 && al != 0x80 && al != 0x10 && al != 0xFF && al >= 3) {
        su.windows = true;
        return;
    }
    if ((dos_version() & 0xFF) > 19) {
        su.os2 = true;
        return;
    }
    regs d;
    d.ax = 0x2B01;
    d.cx = 0x4445;
    d.dx = 0x5351;
    desqview_presence(d);
    if (d.al() != 0xFF) su.desqview = true;
}

void release_time_slice() {
    const config_record& cfg = config();
    startup_state& su = startup();
    if (cfg.time_slice == 'N') return;
    regs r;
    if (su.os2 || su.windows) {
        r.ax = 0x1680;
        int2f(r);
    } else if (su.desqview) {
        for (std::uint16_t f : {0x101A, 0x1000, 0x1025}) {
            regs q;
            q.ax = f;
            int15(q);
        }
    }
}

void set_lcd_colours() {
    config_record& cfg = config();
    cfg.attr = 0x0F;
    cfg.hattr = 0x70;
    cfg.normal = 0x0F;
    cfg.iattr = 0x70;
    cfg.gattr = 0x70;
    cfg.fattr = 0x0F;
    cfg.fattr2 = 0x07;
    cfg.high = 0x70;
    cfg.menattr = 0x70;
    cfg.menattr2 = 0x0F;
    cfg.hattr2 = 0x70;
    cfg.func_key_attr = 0x0F;
    cfg.highlight_func_attr = 0x70;
    cfg.dos_attr = 0x70;
    copy_colours(cfg);
    video_set_blink(1);
}

void report_memory_shortage() {
    const config_record& cfg = config();
    clear_screen(cfg.normal & 0xFF);
    out("Insufficient memory for current allocation scheme.\n");
    outf("Amount of memory initially available = %lu\n", static_cast<unsigned long>(startup().initial_memory));
    // The record is packed: its fields go to the format engine as copies,
    // never as references to unaligned storage.
    const int per_arc = cfg.f_per_arc, per_dir = cfg.file1_s;
    outf("Files Per COMPR to handle = %d Files per dir=%d\n", per_arc, per_dir);
    out("\nPress any key to continue");
    std::fflush(stdout);
    wait_key();
}

namespace {

// What the early steps pass on to the later ones.
struct start_context {
    std::string e_option;  // the /E directory
    bool c_option = false; // /C named the configuration file
    const char* comspec = nullptr;
    int work_drive = 0;
};

// Steps 2-4: the program's directory and CPU, the start drive and directory,
// the environment.
void take_program_environment(int argc, const char* const* argv, start_context& ctx) {
    startup_state& su = startup();
    // 2.
    std::string prog = argc > 0 && argv[0] ? argv[0] : "";
    std::size_t bs = prog.rfind('\\');
    su.program_dir.assign(bs == std::string::npos ? std::string() : prog.substr(0, bs + 1));
    su.cpu = machine_cpu();
    su.start_spec.clear();
    su.config_path.clear();
    // 3.
    su.start_drive = dos_get_current_drive();
    su.start_dir.assign(current_dir_text(su.start_drive));
    su.extract_drive = su.start_drive + 1;
    ctx.work_drive = su.start_drive;
    // 4.
    dos_putenv(prompt_text);
    if (const char* t = env("TRACE")) su.trace.assign(t);
    ctx.comspec = env("COMSPEC");
}

// Step 5: the command line. /? ends the program after the option list.
void parse_command_line(int argc, const char* const* argv, start_context& ctx) {
    startup_state& su = startup();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.empty()) continue;
        if (arg[0] != '/') {
            su.start_spec.assign(arg);
            continue;
        }
        std::string up = text_upper(arg);
        char opt = up.size() > 1 ? up[1] : 0;
        if (up == "/?") {
            out("VELM Command line options are:\n\n");
            out("/E{EXTRACT-DIRECTORY}\n");
            out("/L running on LCD monitor\n");
            out("/PLAY={macro file to play at startup}\n");
            out("/C{config-file-name}\n");
            out("/4 activate 4DOS description display\n");
            std::fflush(stdout);
            program_end(0);
        } else if (up.rfind("/PLAY=", 0) == 0) {
            std::string name = arg.substr(6);
            if (file_exists(name.c_str())) su.macro_file.assign(name);
            else if (file_exists((std::string(su.program_dir.c_str()) + name).c_str()))
                su.macro_file.assign(std::string(su.program_dir.c_str()) + name);
        } else if (opt == 'E') {
            std::string d = arg.substr(2);
            if (d.size() >= 2 && d[1] == ':') ctx.e_option = d;
        } else if (opt == 'L') {
            su.lcd = true;
        } else if (opt == 'C') {
            su.config_path.assign(arg.substr(2));
            ctx.c_option = true;
        } else if (opt == '4') {
            su.four_dos = true;
        } else if (opt == 'D') {
            su.trace.assign("1");
        }
    }
}

// Steps 6-8: where the configuration file is, and the command processor.
// 0 to go on, 1 when there is none.
int locate_configuration(const start_context& ctx) {
    startup_state& su = startup();
    // 6.
    if (!ctx.c_option) {
        if (const char* vc = env("VELMCFG")) {
            su.config_path.assign(vc);
        } else {
            char found[81];
            if (search_path("velm.cfg", found, sizeof found)) su.config_path.assign(found);
        }
    }
    // 7.
    if (su.config_path.empty() || !file_exists(su.config_path.c_str())) {
        outf("%s\n", velm_version_text);
        outf("The VELM configuration file %s could not be found.\n", su.config_path.c_str());
        out("This release of VELM must have an external config file.\n");
        if (std::strchr(su.config_path.c_str(), '/'))
            out("VELMCFG takes a DOS path with a drive letter, such as C:\\VELM\\VELM.CFG.\n");
        out("Use the VELMCFG program to create the config file.\n");
        std::fflush(stdout);
        return 1;
    }
    // 8.
    if (const char* log = env("VELMLOG")) {
        // A host path (as a shell completes it) names the same file in DOS form.
        std::string dos = log;
        if (log[0] == '/' && host_to_dos(log, &dos) != 0) dos.clear();
        virus().log_path.assign(dos);
    }
    su.comspec.assign(ctx.comspec ? ctx.comspec : "COMMAND.COM");
    return 0;
}

// Step 9: display, multitasker, 4DOS, UltraVision, the video mode, the rows at start.
void detect_machine_and_display() {
    startup_state& su = startup();
    video_detect();
    detect_multitasker();
    if (multiplex_installed()) {
        regs r;
        r.ax = 0xD44D;
        int2f(r);
        bool found = r.ax == 0x44DD;
        if (!found) {
            regs n;
            n.ax = 0xE44D;
            int2f(n);
            found = n.ax == 0x44EE;
        }
        if (!found) su.four_dos = false;
    } else {
        su.four_dos = false;
    }
    if (ultra_present()) {
        su.ultra_present = true;
        ui().screen.ultra_active = true;
        if (ui().screen.st.columns != 80 || ui().screen.st.rows > 50) {
            ultra_off();
            su.ultra_off = true;
            video_mode_set(3);
            video_detect();
        }
    }
    int mode = video_mode_get();
    if (ui().screen.st.colour_adapter && mode == 2) {
        ui().screen.st.mono_look = 1;
    } else if (ui().screen.st.colour_adapter && mode != 3) {
        video_mode_set(3);
        video_detect();
    } else if (ui().screen.st.mono_adapter && mode != 7) {
        video_mode_set(7);
        video_detect();
    }
    su.rows_at_start = ui().screen.st.rows;
}

// Steps 10-12: the record read and checked. 0 to go on, 1 on failure.
int load_and_check_record() {
    startup_state& su = startup();
    config_record& cfg = config();
    // 10.
    if (read_config(su.config_path.c_str(), cfg) != 0) {
        outf("Error reading cfg file %s\n", su.config_path.c_str());
        std::fflush(stdout);
        return 1;
    }
    // 11.
    if (cfg.velm_ver < 101) {
        out("VELM.CFG has not been updated for this version of VELM.\n");
        out("Run the VELMCFG program and go through all the screens\n");
        out("To set any new options.\n");
        std::fflush(stdout);
        return 1;
    }
    // 12.
    if (!config_markers_valid(cfg)) {
        outf("Configuration file %s is corrupt\n", su.config_path.c_str());
        std::fflush(stdout);
        return 1;
    }
    return 0;
}

// Steps 13-17: the authenticity switch, the repairs, the extract directory,
// the colours, the work drive and the screen options.
void apply_record(start_context& ctx) {
    startup_state& su = startup();
    config_record& cfg = config();
    // 13-15.
    if (const char* av = env("VELMAV"); av && av[0] == 'Y') su.zip_authenticity = true;
    repair_settings(cfg);
    set_extract_dir(ctx.e_option);
    copy_colours(cfg);
    // 16-17.
    if (cfg.work_dsk[0] && drive_exists(cfg.work_dsk[0]))
        ctx.work_drive = std::toupper(static_cast<unsigned char>(cfg.work_dsk[0])) - 'A';
    ui().screen.st.style_base = cfg.xwin == 1 ? 10 : 0;
    ui().screen.st.bios_output = cfg.cbios == 1 ? 1 : 0;
    ui().screen.cfg_bios = ui().screen.st.bios_output;
    if (cfg.cmono == 1) ui().screen.st.mono_look = 1;
}

// Steps 18-22: the archiver table, the sort key, the archive type pick list.
void prepare_archiver_choices() {
    startup_state& su = startup();
    const config_record& cfg = config();
    // 18.
    init_archiver_table();
    if (su.zip_authenticity) archiver().authenticity = true;
    // 19. The virus check reads scan_all from the record when it runs.
    // 20. The default methods were chosen with the table in 18.
    // 21.
    archive_window_state& w = archive_window();
    if (cfg.sort_arc != 0) w.sort_key = (cfg.sort_arc == 'X' || cfg.sort_arc == 'U') ? 0 : cfg.sort_arc;
    // 22.
    struct type_prog {
        const char* name;
        const char* prog;
    };
    const type_prog types[] = {{"ZIP", cfg.arc_n},  {"ARC", cfg.unarc_p}, {"ARJ", cfg.arj_p},  {"HAP", cfg.hap_pgm},
                               {"LZH", cfg.lharc_p}, {"PAK", cfg.pak_p},   {"SQZ", cfg.sqz_p},  {"UC2", cfg.uc_pgm},
                               {"ZOO", cfg.zoo_p},   {"RAR", cfg.rar_pgm}};
    su.archive_type_count = 0;
    for (const auto& t : types)
        if (t.prog[0]) su.archive_types[su.archive_type_count++].assign(t.name);
}

// Step 23, for the runner: the work directory in full (no program is ever
// taken from it).
void tell_runner_work_directory() {
    const startup_state& su = startup();
    std::string full;
    exec().work_dir.assign(dos_full_path(su.work_dir.view(), &full) == 0 ? full : su.work_dir.c_str());
}

// Steps 24-25: the swap media, the default name and extension, the work
// file pattern.
void swap_media_and_defaults() {
    startup_state& su = startup();
    const config_record& cfg = config();
    archive_window_state& w = archive_window();
    // 24.
    su.swap_media = 0;
    if (cfg.use_xms == 'Y') su.swap_media |= 0x12;
    if (cfg.use_ems == 'Y') su.swap_media |= 0x01;
    // 25.
    std::string init = cfg.initial_spec;
    std::size_t slash = init.rfind('\\');
    std::string file = slash == std::string::npos ? init : init.substr(slash + 1);
    if (file.size() >= 2 && file[1] == ':') file = file.substr(2);
    std::size_t dot = file.find('.');
    std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    w.default_name.assign(name.empty() ? "*" : name);
    w.default_ext.assign(ext.empty() ? ".zip" : ext);
    su.work_pattern.assign(std::string(su.work_dir.c_str()) + "\\*.*");
}

// Steps 26-27: the file specification, its drive probed, made absolute.
// 0 to go on, 1 when its drive failed.
int settle_file_specification() {
    startup_state& su = startup();
    const archive_window_state& w = archive_window();
    // 26.
    if (su.start_spec.empty()) su.start_spec.assign(config().initial_spec);
    if (check_drive(su.start_spec.c_str()) != 0) {
        if (!su.velmwork_set) dos_remove_dir(su.work_dir.view());
        return 1;
    }
    // 27.
    std::string spec = su.start_spec.c_str();
    std::string full;
    if (dos_full_path(spec, &full) == 0) {
        spec = full;
        if (is_directory(spec.c_str())) {
            // A directory: the default archive name in it.
            path_add_slash(spec);
            spec = complete_spec(spec, {w.default_name.c_str(), w.default_ext.c_str(), "", nullptr, nullptr});
            collapse_backslashes(spec);
        }
    } else {
        // Not a path DOS can resolve: the start drive and directory go in
        // front of a bare name, and the text is left to fail where it is used.
        std::string start_dir = std::string(su.start_dir.c_str()).substr(2) + "\\";
        auto start_dir_unless_named = [&](const std::string&, bool named) { return named ? std::string() : start_dir; };
        spec = complete_spec(spec, {"", "", std::string(1, static_cast<char>('A' + su.start_drive)) + ":",
                                    start_dir_unless_named, nullptr});
        collapse_backslashes(spec);
    }
    su.start_spec.assign(spec);
    return 0;
}

// Steps 28-31: LCD colours, VELMUSE, and the screen buffers in extended memory.
void reserve_extended_memory() {
    startup_state& su = startup();
    config_record& cfg = config();
    // 28-30.
    if (su.lcd) set_lcd_colours();
    if (const char* use = env("VELMUSE")) {
        if (use[0]) cfg.xms_ems[0] = use[0];
        if (use[0] && use[1]) cfg.xms_ems[1] = use[1];
    }
    cfg.xms_ems[2] = '\0';
    for (char& c : cfg.xms_ems) c = text_upper_char(c);
    // 31. By the first choice, then the second.
    reserve_screen_buffers(cfg.xms_ems[0]);
    if (!su.xms_in_use && !su.ems_in_use) reserve_screen_buffers(cfg.xms_ems[1]);
}

// Steps 32-33: the DOS screen kept, the screen taken, the exit routine
// registered: from here on it runs at every end.
void take_the_screen() {
    startup_state& su = startup();
    const config_record& cfg = config();
    // 32. A conventional copy when no extended block holds it.
    int rows = ui().screen.st.rows;
    if (cfg.save_dos_screen != 'N') {
        if (!su.xms_in_use && !su.ems_in_use && free_bytes() < static_cast<std::uint32_t>(rows) * 160) {
            report_memory_shortage();
            program_end(0);
        }
        g_exit.dos_screen.assign(static_cast<std::size_t>(rows) * 160, 0);
        save_area(0, 0, 0, rows - 1, 79, g_exit.dos_screen.data());
    }
    // 33.
    std::fflush(stdout);
    if (g_exit.takeover) g_exit.takeover();
    g_exit.screen_taken = true;
    ui().boxes.plain = false;
    cursor_get(&g_exit.cursor_row, &g_exit.cursor_col);
    g_exit.registered = true;
    g_exit.ran = false;
    // SIGTERM, SIGINT and SIGHUP end VELM through the exit routine as well.
    end_signals_install([](int sig) { program_end(128 + sig); });
}

// Step 35: the help file along the PATH; without it the program ends.
void open_help_file() {
    char found[81];
    if (search_path("VELM.hlp", found, sizeof found)) {
        help_init(found, key_f1);
        ui().input.help_topic = "main";
    } else {
        error_box("Help file VELM.HLP not found", "Program ending");
        program_end(0);
    }
}

// Steps 37-38: the number of rows, then the archive window's rows.
void set_rows() {
    startup_state& su = startup();
    const config_record& cfg = config();
    // 37.
    int want = cfg.screen_set;
    bool mono = ui().screen.st.mono_adapter || ui().screen.st.mono_look;
    if (mono || su.lcd) want = 25;
    if (want != 25 && want != 43 && want != 50) want = 25;
    if (want > 25 && !ui().screen.st.ega) want = 25;
    if (want == 50 && !ui().screen.st.vga) want = 43;
    if (!mono && want < su.rows_at_start) want = su.rows_at_start;
    if (want != ui().screen.st.rows && !ui().screen.ultra_active) video_set_rows(want);
    if (ui().screen.st.ega && cfg.background_high == 'Y') video_set_blink(0);
    // 38.
    int rows = ui().screen.st.rows;
    archive_window_geometry(rows, ui().input_rec.mouse_present != 0);
    ui().input.fkey_row = archive_window().fkey_row;
    ui().input.mouse_help_row = rows - 1;
    // The driver's reset kept the rows of that moment: at 43 or 50 rows the
    // lower lines would be out of its reach.
    if (ui().input_rec.mouse_present) {
        mouse_set_range();
        mouse_speed_ratio();
    }
}

// Step 41: the first diagnostics block, trace level 2.
void show_machine_diagnostics() {
    const startup_state& su = startup();
    const config_record& cfg = config();
    outf("User mouse option is set to %c\n", cfg.use_mouse);
    if (ui().input_rec.mouse_present) outf("Mouse driver was found with %d Buttons\n", ui().input_rec.buttons);
    else out("Mouse driver was not found\n");
    outf("Initial memory available = %lu\n", static_cast<unsigned long>(su.initial_memory));
    outf("Size of zip structure = %d\n", static_cast<int>(sizeof(member_record)));
    outf("Size of file struct = %d\n", 23);
    outf("Desqview detection flag=%d\n", su.desqview ? 1 : 0);
    out("Monitor information:\n");
    const screen_state& st = ui().screen.st;
    outf("  Color=%d Mono=%d Cga=%d EGA=%d Vga=%d\n", st.colour_adapter, st.mono_adapter, st.retrace_wait, st.ega,
         st.vga);
    outf("  Rows=%d Cols=%d Video-sgement=%4.4x\n", st.rows, st.columns, st.video_seg);
    outf("Size of opt=%d\n", static_cast<int>(sizeof(config_record)));
    outf("OSMAJOR = %d\n", dos_version() & 0xFF);
    outf("CPU TYPE=%d\n", su.cpu);
    std::fflush(stdout);
    wait_key();
}

// Step 43: the second diagnostics block, trace level 2.
void show_memory_diagnostics(std::uint32_t dir_bytes) {
    const config_record& cfg = config();
    outf("Size of file area = %u\n", static_cast<unsigned>(dir_bytes));
    outf("Size of arc area = %lu\n", static_cast<unsigned long>((cfg.f_per_arc + 2) * 34));
    outf("memory now available = %lu\n", static_cast<unsigned long>(free_bytes()));
    outf("CFG-FILE=%s\n", startup().config_path.c_str());
    std::fflush(stdout);
    wait_key();
}

// The capacity that fits goes back into velm.cfg (that field alone, the
// rest of the file as it was), so the next start needs no adjusting and the
// notice with its pause comes once. A file that cannot be written keeps it.
void store_lowered_capacity(int cap) {
    const char* path = startup().config_path.c_str();
    config_record on_disk{};
    if (read_config(path, on_disk) != 0 || !config_markers_valid(on_disk)) return;
    on_disk.f_per_arc = static_cast<std::int16_t>(cap);
    write_config(on_disk, path);
}

// Steps 40-46: the screen cleared, the directory tables, the catalogue and
// the directory-name table; short of memory the program ends.
void allocate_tables() {
    startup_state& su = startup();
    config_record& cfg = config();
    bool trace2 = su.trace.c_str()[0] == '2';
    // 40.
    clear_screen(cfg.normal & 0xFF);
    su.initial_memory = free_bytes();
    // 41.
    if (trace2) show_machine_diagnostics();
    // 42. Two of file1_s entries of 23 bytes.
    std::uint32_t dir_bytes = static_cast<std::uint32_t>(cfg.file1_s) * 23u;
    bool tables_ok = allocate_conventional(dir_bytes * 2, &g_exit.dir_tables_seg);
    if (tables_ok) {
        mem_fill(far_addr(g_exit.dir_tables_seg, 0), 0, dir_bytes * 2);
        far_ptr first = far_addr(g_exit.dir_tables_seg, 0);
        file_manager_set_tables(first, first + dir_bytes, cfg.file1_s);
    }
    // 43.
    if (trace2) show_memory_diagnostics(dir_bytes);
    // 44-46.
    int npaths = cfg.npaths < 10 ? 10 : cfg.npaths;
    int cap = catalogue_allocate(cfg.f_per_arc, npaths);
    if (cap > 0 && cap != cfg.f_per_arc) {
        outf("Files per compressed file adjusted to %d.\n", cap);
        std::fflush(stdout);
        cfg.f_per_arc = static_cast<std::int16_t>(cap);
        store_lowered_capacity(cap);
        delay_centis(100);
    }
    if (!tables_ok || cap == 0) {
        report_memory_shortage();
        program_end(0);
    }
    su.initial_memory = free_bytes();
}

// Steps 47-48: the default printer port, the printer names and the user menu
// from velm.ini.
void read_ini_lists() {
    startup_state& su = startup();
    const config_record& cfg = config();
    // 47.
    char port[5] = "lpt ";
    port[3] = (cfg.init_lpt >= '1' && cfg.init_lpt <= '3') ? cfg.init_lpt : '1';
    su.default_printer.assign(port);
    // 48.
    if (ini_open() != 0) return;
    su.printer_count = 0;
    for (int i = 1; i <= 3; ++i) {
        char section[40], key[40] = "name", value[200] = "";
        format_string(section, "[Printer%d]", i);
        if (ini_get(section, key, value) != 0) break;
        su.printer_names[su.printer_count++].assign(value);
    }
    su.user_menu_count = 0;
    for (int i = 0; i < 20; ++i) {
        char section[40] = "[User-menu]", key[40] = "", value[200] = "";
        int r = ini_get(section, key, value);
        if (r != 0 || std::strcmp(key, "NAME") != 0) break;
        std::string name = value;
        char key2[40] = "", value2[200] = "";
        char section2[40] = "[User-menu]";
        r = ini_get(section2, key2, value2);
        if (r != 0 || std::strcmp(key2, "PROGRAM") != 0) break;
        su.user_menu[su.user_menu_count].name.assign(name);
        su.user_menu[su.user_menu_count].program.assign(value2);
        ++su.user_menu_count;
    }
    ini_close();
}

}  // namespace

int program_startup(int argc, const char* const* argv) {
    start_context ctx;
    g_exit.screen_taken = false;
    ui().boxes.plain = true;  // until step 33 takes the screen
    // 1: the archiver table waits for step 18.
    take_program_environment(argc, argv, ctx);                 // 2-4
    parse_command_line(argc, argv, ctx);                        // 5
    if (locate_configuration(ctx) != 0) return 1;               // 6-8
    detect_machine_and_display();                               // 9
    if (load_and_check_record() != 0) return 1;                 // 10-12
    apply_record(ctx);                                          // 13-17
    prepare_archiver_choices();                                 // 18-22
    if (make_work_directory(ctx.work_drive) != 0) program_end(0);  // 23
    tell_runner_work_directory();                               // 23
    swap_media_and_defaults();                                  // 24-25
    if (settle_file_specification() != 0) return 1;             // 26-27
    reserve_extended_memory();                                  // 28-31
    take_the_screen();                                          // 32-33
    if (check_drive(startup().start_spec.c_str()) != 0) return 1;  // 34
    open_help_file();                                           // 35
    startup().list_file.assign(std::string(startup().work_dir.c_str()) + "\\$z.$");  // 36
    set_rows();                                                 // 37-38
    allocate_tables();                                          // 40-46
    read_ini_lists();                                           // 47-48
    // The program runner takes its settings from the record as start-up left it.
    exec_settings_from_config(config(), startup().trace.c_str()[0]);
    return 0;                                                   // 49
}

namespace {

// Exit steps 1-2: out of the work directory, its contents removed.
void empty_work_directory() {
    const startup_state& su = startup();
    if (!su.velmwork_set && !su.work_parent.empty()) change_dir(su.work_parent.c_str());
    // Only what VELM put there goes; links are removed, never followed.
    empty_work_dir();
}

// Exit step 3: the break intercept given back, the mouse pointer hidden.
void release_keyboard_and_mouse() {
    if (config().get_break == 'Y') break_hook_remove();
    mouse_pointer_off(ui().input_rec);
}

// Exit step 4: the work directory itself, unless VELMWORK named it.
void remove_work_directory() {
    const startup_state& su = startup();
    if (!su.velmwork_set && !su.work_dir.empty()) dos_remove_dir(su.work_dir.view());
}

// Exit steps 6-7: the rows at start, then the DOS screen and cursor, or a
// cleared screen.
void restore_dos_screen() {
    const startup_state& su = startup();
    const config_record& cfg = config();
    if (ui().screen.st.rows != su.rows_at_start) video_set_rows(su.rows_at_start);
    if (cfg.save_dos_screen == 'N' || g_exit.dos_screen.empty()) {
        clear_screen(cfg.normal & 0xFF);
        cursor_put(0, 0);
    } else {
        if (su.ems_in_use) ems_map_four(0, 1, 2, 3, g_exit.ems_handle);
        restore_area(0, 0, 0, su.rows_at_start - 1, 79, g_exit.dos_screen.data());
        cursor_put(g_exit.cursor_row, g_exit.cursor_col);
    }
}

// Exit step 8: the XMS block and the EMS pages given back.
void free_extended_memory() {
    startup_state& su = startup();
    if (su.xms_in_use) xms_free(g_exit.xms_handle);
    if (su.ems_in_use) {
        ems_free(g_exit.ems_handle);
        exec().ems_data_handle = -1;
    }
    su.xms_in_use = su.ems_in_use = false;
}

// Exit steps 9-10: blinking back on, UltraVision back on.
void restore_display_modes() {
    if (ui().screen.st.ega && config().background_high == 'Y') video_set_blink(1);
    if (startup().ultra_off) ultra_on();
}

// Exit step 11: the start directory, or the extract directory when asked for.
void return_to_start_directory() {
    const startup_state& su = startup();
    change_dir(su.start_dir.c_str());
    if (su.exit_to_extract && !su.extract_dir.empty()) change_dir(su.extract_dir.c_str());
}

}  // namespace

void program_exit() {
    if (g_exit.ran) return;
    g_exit.ran = true;
    empty_work_directory();        // 1-2
    release_keyboard_and_mouse();  // 3
    remove_work_directory();       // 4
    help_close();                  // 5
    restore_dos_screen();          // 6-7
    free_extended_memory();        // 8
    restore_display_modes();       // 9-10
    return_to_start_directory();   // 11
}

int velm_main(int argc, const char* const* argv) {
    connect_program();
    int r = program_startup(argc, argv);
    if (r != 0) program_end(r);
    if (config().get_break == 'Y') break_hook_install();
    archive_window().spec = startup().start_spec;
    int code = archive_window_loop();
    program_end(code);  // 12
}

}  // namespace velm
