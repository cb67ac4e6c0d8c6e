/*
 * Runs VELM in-process against a temporary folder mapped as drive C:, feeding it scripted keys and
 * capturing what it writes to standard output. The constructor resets program, screen and DOS
 * state and installs two hooks: a process ender that turns an exit into a program_ended exception,
 * and on_starved, which steps through the queue that steps() fills. steps() must be called before
 * run(), because run() types only the first step's keys and every later step is typed from
 * on_starved. steady_screen blanks the parts of a screen that change from run to run, so that
 * screens can be compared as text.
 */
#include "velm_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>

#include "archiver/archiver.h"
#include "archiver/operations.h"
#include "archivewin/archive_window.h"
#include "catalogue/catalogue.h"
#include "exec/ems_xms.h"
#include "exec/exec_state.h"
#include "filemgr/dir_window.h"
#include "platform/end_signals.h"
#include "platform/dos.h"
#include "platform/program_start.h"
#include "platform/keyboard.h"
#include "app/startup.h"
#include "app/wiring.h"
#include "config/startup_state.h"
#include "tools/help_viewer.h"
#include "tui_fixture.h"

namespace velm::test {

namespace {

// The front step is the one whose keys have already been typed and whose look callback has not yet
// run.
std::deque<velm_env::step> g_steps;
bool g_quit_sent = false;

// With steps {A, B}, run() types A's keys. The first call runs A.look and types B's keys. The
// second call runs B.look, finds the queue empty and types Alt-Q. Every call after that types
// Escape.
void on_starved() {
    if (!g_steps.empty()) {
        velm_env::step s = std::move(g_steps.front());
        g_steps.pop_front();
        if (s.look) s.look();
        if (!g_steps.empty())
            for (int k : g_steps.front().keys) press_key(k);
        else {
            press_key(key_alt_q);
            g_quit_sent = true;
        }
        return;
    }
    // Nothing more to type: leave, whatever is on the screen.
    if (!g_quit_sent) {
        press_key(key_alt_q);
        g_quit_sent = true;
    } else {
        press_key(key_esc);
    }
}

// Thrown so that capture() can end the body and still return the exit code.
[[noreturn]] void throw_end(int code) { throw program_ended{code}; }

}  // namespace

// Drive index 2 is C:, counting A: as 0. The step queue and the quit flag are cleared here so that
// a previous test's script cannot carry over into this one.
velm_env::velm_env() {
    reset_program_state();
    reset_screen();
    dos_reset();
    dos_map_drive(2, dir_.path().string());
    dos_set_current_drive(2);
    dos_change_dir("C:\\");
    dos_putenv("PATH=C:\\");
    set_process_ender(throw_end);
    set_starved_hook(on_starved);
    g_steps.clear();
    g_quit_sent = false;
}

velm_env::~velm_env() {
    // The hook is removed first, so that nothing can reach on_starved while the rest of the state
    // is being reset.
    set_starved_hook(nullptr);
    end_signals_remove();
    help_reset();
    catalogue_reset();
}

void velm_env::write_config(const config_record& rec) {
    std::ofstream f(host("velm.cfg"), std::ios::binary | std::ios::trunc);
    // The record's raw bytes become the file, so its layout must be the one VELM reads back.
    f.write(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// For "/bin/sh", K: is mapped to "/bin" and COMSPEC becomes "K:\sh.COM". K is drive index 10.
void velm_env::use_command_processor(const std::string& host_path) {
    std::size_t slash = host_path.rfind('/');
    dos_map_drive('K' - 'A', host_path.substr(0, slash));
    dos_set_command_processor(host_path);
    dos_putenv("COMSPEC=K:\\" + host_path.substr(slash + 1) + ".COM");
}

void velm_env::write_config() {
    config_record rec = default_config();
    rec.velm_ver = config_version;
    write_config(rec);
}

void velm_env::put_help_file() {
    std::filesystem::copy_file(std::filesystem::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", host("velm.hlp"),
                               std::filesystem::copy_options::overwrite_existing);
}

// Standard output is flushed before the switch, so earlier output stays out of the file, and
// flushed again after the body, so all of the body's output lands in it. fd 1 is pointed at a
// scratch file and then restored from the duplicate kept in saved.
int velm_env::capture(const std::function<int()>& body) {
    std::fflush(stdout);
    std::string file = host(".stdout");
    int saved = dup(1);
    std::FILE* f = std::fopen(file.c_str(), "w+");
    dup2(fileno(f), 1);
    int code;
    try {
        code = body();
    } catch (const program_ended& e) {
        code = e.code;
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(f);
    out_ = read_file(file);
    std::filesystem::remove(file);
    return code;
}

int velm_env::startup(std::vector<std::string> args) {
    // VELM sees "C:\VELM.EXE" as its argv[0].
    args.insert(args.begin(), "C:\\VELM.EXE");
    return capture([&] {
        std::vector<const char*> av;
        for (const auto& a : args) av.push_back(a.c_str());
        connect_program();  // as velm_main does before start-up
        return program_startup(static_cast<int>(av.size()), av.data());
    });
}

int velm_env::run(std::vector<std::string> args) {
    args.insert(args.begin(), "C:\\VELM.EXE");
    // Only the first step's keys are typed here; on_starved types the keys of every later step.
    if (!g_steps.empty())
        for (int k : g_steps.front().keys) press_key(k);
    return capture([&] {
        std::vector<const char*> av;
        for (const auto& a : args) av.push_back(a.c_str());
        return velm_main(static_cast<int>(av.size()), av.data());
    });
}

void velm_env::steps(std::vector<step> s) { g_steps.assign(s.begin(), s.end()); }

std::string screen_row(int r) { return row_text(r); }

// Example: in "NAME   [3/12]x", positions 7 to 12 become blanks. "[FREE=123]" becomes
// "#########]", keeping only its closing bracket. The clock "[10:45am]" becomes "[#######]".
std::string steady_screen(const std::string& text) {
    std::string out;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        std::string row = text.substr(p, e - p);
        p = e + 1;
        // The position counter sits in the heading's blanks: blanks without it.
        std::size_t counter = row.find("NAME   [");
        // The position counter is matched only when its closing bracket sits exactly 12 characters
        // after the start of "NAME" and at least one more character follows it on the row.
        if (counter != std::string::npos && counter + 13 < row.size() && row[counter + 12] == ']')
            row.replace(counter + 7, 6, 6, ' ');
        for (const char* figure : {"[FREE=", "[mem-avail="}) {
            std::size_t at = row.find(figure);
            std::size_t end = at == std::string::npos ? at : row.find(']', at);
            if (end != std::string::npos) row.replace(at, end - at, end - at, '#');
        }
        // The clock: "[hh:mmam]" / "[hh:mmpm]".
        for (std::size_t at = row.find('['); at != std::string::npos; at = row.find('[', at + 1))
            if (at + 8 < row.size() && row[at + 3] == ':' && row[at + 7] == 'm' && row[at + 8] == ']')
                row.replace(at + 1, 7, 7, '#');
        out += row + "\n";
    }
    return out;
}

}  // namespace velm::test
