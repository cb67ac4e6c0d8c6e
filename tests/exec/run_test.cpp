// The front end on the headless screen with the real test child: run modes,
// screen modes, the DOS window and its paging, the trace, swap failure
// reports, the retry through the command processor, the exit to DOS and the
// paging switches.
#include <functional>

#include "exec/ems_xms.h"
#include "exec/exec_types.h"
#include "exec/run_program.h"
#include "platform/ems.h"
#include "platform/program_start.h"
#include "tests/exec/exec_fixture.h"
#include "tests/tui/tui_fixture.h"
#include "tui/boxes.h"
#include "tui/console.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui/ui_state.h"

namespace velm::test {
namespace {

std::vector<std::vector<std::string>>* g_waits = nullptr;
// The whole screen, attributes too, at each wait.
std::vector<std::vector<std::uint8_t>> g_wait_cells;

int attr_then(const std::vector<std::uint8_t>& cells, int row, int col) {
    return cells[static_cast<std::size_t>((row * 80 + col) * 2 + 1)];
}

// Every time the program waits for a key, the screen rows are kept and a
// key is typed, so no run can hang on a pause.
void record_wait() {
    if (!g_waits) return;
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) rows.push_back(row_text(r));
    g_waits->push_back(rows);
    g_wait_cells.push_back(snapshot());
    press_key(key_enter);
}

bool screen_has(const std::vector<std::string>& rows, const std::string& text) {
    for (const auto& r : rows)
        if (r.find(text) != std::string::npos) return true;
    return false;
}

class runner : public exec_fixture {
protected:
    void SetUp() override {
        exec_fixture::SetUp();
        reset_screen();
        dos_mark_console();  // handles 0-2 as they are now are the console
        g_waits = &waits;
        g_wait_cells.clear();
        ui().input.time_slice = record_wait;
        // What the program prints to DOS standard output outside the window.
        port().console_out = [this](const char* text) { stdout_text += text; };
    }
    void TearDown() override {
        g_waits = nullptr;
        ui().input.time_slice = nullptr;
        exec_fixture::TearDown();
    }
    std::vector<std::string> screen_rows() {
        std::vector<std::string> rows;
        for (int r = 0; r < 25; ++r) rows.push_back(row_text(r));
        return rows;
    }

    std::vector<std::vector<std::string>> waits;
    std::string stdout_text;
};

const std::string press_any = "[PRESS ANY KEY TO RETURN TO VELM]";

TEST_F(runner, dos_window_with_pause) {
    EXPECT_EQ(run_program("CHILD -x 7 hello world", run_spawn, scr_window_pause), 7);
    ASSERT_EQ(waits.size(), 1u);  // the pause, nothing else
    const auto& s = waits[0];
    EXPECT_NE(s[2].find("DOS WINDOW"), std::string::npos) << s[2];
    EXPECT_NE(s[3].find("ARG:hello"), std::string::npos) << s[3];
    EXPECT_NE(s[4].find("ARG:world"), std::string::npos) << s[4];
    EXPECT_EQ(s[23].substr(1, press_any.size()), press_any);
    EXPECT_EQ(static_cast<unsigned char>(s[23][40]), 0xCD);
    ASSERT_EQ(g_wait_cells.size(), 1u);
    EXPECT_EQ(attr_then(g_wait_cells[0], 23, 1), 0x70);
    EXPECT_EQ(attr_then(g_wait_cells[0], 3, 5), exec().dos_attr);
}

// The window goes with the run: what it covered comes back whole, and what
// the program wrote there is kept for the error box of a failure.
TEST_F(runner, the_window_gives_back_the_screen_and_keeps_the_words) {
    fill_pattern();
    auto before = snapshot();
    EXPECT_EQ(run_program("CHILD -x 3 kept words", run_spawn, scr_window), 3);
    EXPECT_TRUE(snapshot() == before);
    std::vector<std::string> kept = console_kept();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], "ARG:kept");
    EXPECT_EQ(kept[1], "ARG:words");
    // The next run forgets them.
    EXPECT_EQ(run_program("CHILD -o C:\\WORK\\OUT.TXT quiet", run_spawn, scr_window), 0);
    EXPECT_TRUE(console_kept().empty());
}

TEST_F(runner, keys_typed_reach_the_child_in_the_window) {
    press_text("hello\r");
    EXPECT_EQ(run_program("CHILD -i", run_spawn, scr_window_pause), 0);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_TRUE(screen_has(waits[0], "IN:hello")) << waits[0][3] << "|" << waits[0][4];
}

TEST_F(runner, screen_modes) {
    // 0: the window closes without a pause (and gives back what it covered;
    // its words are kept).
    EXPECT_EQ(run_program("CHILD -x 1 zero", run_spawn, scr_window), 1);
    EXPECT_TRUE(waits.empty());
    EXPECT_FALSE(screen_has(screen_rows(), "DOS WINDOW"));
    EXPECT_FALSE(screen_has(screen_rows(), press_any));
    ASSERT_FALSE(console_kept().empty());
    EXPECT_EQ(console_kept()[0], "ARG:zero");
    // 11: the whole screen is cleared in the normal colour, no window.
    fill_pattern();
    exec().normal_attr = 0x1E;
    EXPECT_EQ(run_program("CHILD -o C:\\WORK\\OUT.TXT eleven", run_spawn, scr_clear), 0);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(row_text(0), std::string(80, ' '));
    EXPECT_EQ(row_text(12), std::string(80, ' '));
    EXPECT_EQ(attr_at(12, 40), 0x1E);
    // 20: the screen is left alone.
    fill_pattern();
    auto before = snapshot();
    EXPECT_EQ(run_program("CHILD -o C:\\WORK\\OUT.TXT twenty", run_spawn, scr_none), 0);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(read_file(host("work/OUT.TXT")), "ARG:twenty\n");
    // Any other value behaves like 10.
    EXPECT_EQ(run_program("CHILD odd", run_spawn, 55), 0);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_TRUE(screen_has(waits[0], press_any));
}

TEST_F(runner, paging_at_each_window_full) {
    // Twenty lines fit inside the frame (rows 3 to 22).
    EXPECT_EQ(run_program("CHILD -n 45", run_spawn, scr_window_paged), 0);
    ASSERT_GE(waits.size(), 3u);  // two page pauses and the final one
    EXPECT_FALSE(screen_has(waits[0], "LINE 30"));
    EXPECT_TRUE(screen_has(waits[0], "LINE 20"));
    EXPECT_FALSE(screen_has(waits[0], press_any));
    EXPECT_TRUE(screen_has(waits.back(), "LINE 45"));
    EXPECT_TRUE(screen_has(waits.back(), press_any));
    // Without paging the same output runs through without stopping.
    waits.clear();
    EXPECT_EQ(run_program("CHILD -n 45", run_spawn, scr_window), 0);
    EXPECT_TRUE(waits.empty());
}

TEST_F(runner, system_and_switch_runs) {
    // The test child stands in for the command processor; its leading
    // parameters send what it is given to a file.
    dos_putenv("COMSPEC=C:\\BIN\\CHILD.EXE -o C:\\WORK\\CMD.TXT");
    // SYSTEM: the whole line goes to the command processor after "/c".
    EXPECT_EQ(run_program("dir a b", run_system, scr_none), 0);
    EXPECT_EQ(read_file(host("work/CMD.TXT")), "ARG:/c\nARG:dir\nARG:a\nARG:b\n");
    // SWITCH: swapped, screen cleared, "Swapping Enabled" on standard output.
    fill_pattern();
    exec().swap_flags = swap_file;
    EXPECT_EQ(run_program("CHILD -x 9 sw >out.txt", run_switch, scr_window_pause), 9);
    EXPECT_EQ(read_file(host("work/OUT.TXT")), "ARG:sw\n");
    EXPECT_EQ(row_text(10), std::string(80, ' '));
    EXPECT_TRUE(waits.empty());  // no DOS window, no pause
    EXPECT_NE(stdout_text.find("Swapping Enabled\r\n"), std::string::npos);
    // An internal command is not found and runs as "/c" + the line.
    EXPECT_EQ(run_program("COPY a b", run_switch, scr_none), 0);
    EXPECT_EQ(read_file(host("work/CMD.TXT")), "ARG:/cCOPY\nARG:a\nARG:b\n");
    // Screen mode 20 prints no "Swapping Enabled".
    stdout_text.clear();
    EXPECT_EQ(run_program("CHILD quiet >out.txt", run_switch, scr_none), 0);
    EXPECT_EQ(stdout_text, "");
}

TEST_F(runner, start_failures) {
    EXPECT_EQ(run_program("NOSUCH x", run_spawn, scr_none), -1);
    std::string long_tail = "CHILD " + std::string(130, 'x');
    EXPECT_EQ(run_program(long_tail.c_str(), run_spawn, scr_none), -1);  // longer than DOS allows
    // SPAWN-SWITCH: the spawn fails, the swapped retry has no command
    // processor for its "/c" form: a swap failure report, result stays -1.
    EXPECT_EQ(run_program("NOSUCH x", run_spawn_switch, scr_none), -1);
    EXPECT_EQ(stdout_text,
              "\r\nUnable to page out VELM reason code = 519\r\n"
              "Attempting to execute the following program:\r\nNOSUCH\r\n"
              "Please make a note of this error and contact the author\r\n");
    EXPECT_EQ(waits.size(), 1u);  // the report waits for a key
    // Swapped, a tail longer than DOS allows is refused and reported; the
    // result says that nothing ran.
    stdout_text.clear();
    std::string long_switch = "CHILD " + std::string(127, 'z');
    EXPECT_EQ(run_program(long_switch.c_str(), run_switch, scr_none), -1);
    EXPECT_NE(stdout_text.find("reason code = 520"), std::string::npos) << stdout_text;
    // A command line that does not fit the 260-byte buffer runs nothing.
    std::string huge = "CHILD " + std::string(300, 'y');
    EXPECT_EQ(run_program(huge.c_str(), run_switch, scr_none), -1);
}

// An archiver line whose program is not found is not handed to the command
// processor, where "|" in a member name would start another program.
TEST_F(runner, archiver_lines_never_reach_the_command_processor) {
    dos_putenv("COMSPEC=C:\\BIN\\CHILD.EXE -o C:\\WORK\\CMD.TXT");
    exec().swap_flags = swap_file;
    EXPECT_EQ(run_program("NOSUCH -x a|b", run_switch, scr_none, run_no_command_processor), -1);
    EXPECT_FALSE(std::filesystem::exists(host("work/CMD.TXT")));
    EXPECT_EQ(stdout_text, "");  // no swap failure report either
    // Other callers keep the retry through "/c".
    EXPECT_EQ(run_program("NOSUCH -x", run_switch, scr_none), 0);
    EXPECT_EQ(read_file(host("work/CMD.TXT")), "ARG:/cNOSUCH\nARG:-x\n");
}

TEST_F(runner, exit_code_through_the_error_box) {
    int rc = run_program("CHILD -o C:\\WORK\\OUT.TXT -x 12", run_spawn, scr_none);
    ASSERT_EQ(rc, 12);
    program_error_box(rc, "CHILD");
    ASSERT_FALSE(waits.empty());
    EXPECT_TRUE(screen_has(waits.back(), "ERROR CODE=12")) << waits.back()[12];
}

TEST_F(runner, trace_lines) {
    exec().trace = '1';
    EXPECT_EQ(run_program("CHILD -x 3 t1", run_spawn, scr_window_pause), 3);
    ASSERT_EQ(waits.size(), 3u);  // after the trace lines, after the result, the pause
    EXPECT_EQ(waits[0][3].substr(1, 11), "CWD=C:\\WORK");
    EXPECT_EQ(waits[0][4].substr(1, 15), "cmd=CHILD -x 3 ");
    EXPECT_EQ(waits[0][5].substr(1, 19), "EXEC type is SPAWN ");
    EXPECT_FALSE(screen_has(waits[0], "ARG:t1"));
    EXPECT_TRUE(screen_has(waits[1], "Trace=1 rc1=3"));

    waits.clear();
    exec().trace = '2';
    EXPECT_EQ(run_program("CHILD -x 3 t2", run_spawn_switch, scr_none), 0);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(stdout_text, "CWD=C:\\WORK\r\ncmd=CHILD -x 3 t2\r\nEXEC type is SPAWN-SWITCH\r\n");
    stdout_text.clear();
    EXPECT_EQ(run_program(nullptr, run_system, scr_none), 0);
    EXPECT_EQ(stdout_text, "CWD=C:\\WORK\r\nNull passed as cmd_line\r\nEXEC type is SYSTEM\r\n");
    // Outside a window, standard output is the console: the lines are on screen.
    port_reset();
    clear_screen(0x07);
    cursor_put(0, 0);
    EXPECT_EQ(run_program("CHILD x", run_switch, scr_none), 0);
    EXPECT_EQ(row_text(0).substr(0, 11), "CWD=C:\\WORK");
    EXPECT_EQ(row_text(1).substr(0, 13), "cmd=CHILD x  ");
    EXPECT_EQ(row_text(2).substr(0, 20), "EXEC type is SWITCH ");
}

TEST_F(runner, directory_backslashes_and_break_hooks) {
    int off = 0, on = 0;
    exec().get_break = 'Y';
    exec().break_off = [&] { ++off; };
    exec().break_on = [&] { ++on; };
    // The child moves the current directory (as a command processor's CD
    // would); VELM is back where it was afterwards.
    auto real_exec = port().exec;
    port().exec = [&](const char* p, const char* t, const std::vector<std::string>* e,
                      const child_console& c) {
        dos_change_dir("C:\\BIN");
        return real_exec(p, t, e, c);
    };
    EXPECT_EQ(run_program("C:\\\\BIN\\\\\\CHILD.EXE -o C:\\WORK\\\\OUT.TXT a\\\\b", run_spawn, scr_none), 0);
    EXPECT_EQ(read_file(host("work/OUT.TXT")), "ARG:a\\b\n");
    std::string cwd;
    dos_get_current_dir(0, &cwd);
    EXPECT_EQ(cwd, "WORK");
    EXPECT_EQ(off, 1);
    EXPECT_EQ(on, 1);
}

TEST_F(runner, ems_data_mapping_kept_around_a_run) {
    ems_reset();
    std::uint16_t h = 0;
    ASSERT_EQ(ems_allocate(4, &h), 0);
    ASSERT_EQ(ems_map_four(0, 1, 2, 3, h), 0);
    exec().ems_data_handle = h;
    // The child's run maps other pages; VELM's data is back afterwards.
    auto real_exec = port().exec;
    port().exec = [&](const char* p, const char* t, const std::vector<std::string>* e,
                      const child_console& c) {
        ems_map_four(3, 2, 1, 0, h);
        return real_exec(p, t, e, c);
    };
    EXPECT_EQ(run_program("CHILD -o C:\\WORK\\OUT.TXT", run_spawn, scr_none), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ems().mapped[i], (h << 16) | i) << i;

    // A failing EMS call around a run ends the program with exit code 1.
    struct ended {
        int code;
    };
    exec().exit_program = [](int code) { throw ended{code}; };
    exec().ems_data_handle = 200;  // no such handle
    int code = -1;
    try {
        run_program("CHILD", run_spawn, scr_none);
    } catch (const ended& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    ASSERT_FALSE(waits.empty());
    EXPECT_TRUE(screen_has(waits.back(), "Expanded memory error has occurred."));
    EXPECT_TRUE(screen_has(waits.back(), "EMS ERROR CODE = 0083"));
}

TEST_F(runner, exit_to_dos) {
    std::vector<std::string> runs;
    auto real_exec = port().exec;
    port().exec = [&](const char* p, const char* t, const std::vector<std::string>* e,
                      const child_console& c) {
        std::string cwd;
        dos_get_current_dir(0, &cwd);
        runs.push_back(std::string(p) + "|" + t + "|" + cwd);
        return real_exec(p, t, e, c);
    };
    dos_putenv("COMSPEC=C:\\BIN\\CHILD.EXE");
    std::filesystem::create_directories(host("extract"));
    shell_to_dos(key_alt_f10, 'N', 'N', "C:\\EXTRACT");
    EXPECT_TRUE(runs.empty());  // switched off
    shell_to_dos(key_alt_f10, 'Y', 'N', "C:\\EXTRACT");
    shell_to_dos(key_f10, 'Y', 'Y', "C:\\EXTRACT");  // F10 with paging: swapped
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], "C:\\BIN\\CHILD.EXE||EXTRACT");
    EXPECT_EQ(runs[1], "C:\\BIN\\CHILD.EXE||WORK");
    std::string cwd;
    dos_get_current_dir(0, &cwd);
    EXPECT_EQ(cwd, "WORK");
}

TEST_F(runner, paging_switch_commands) {
    char paging = 'N';
    ui().input.time_slice = nullptr;
    press_key(key_down);
    press_key(key_space);
    press_key(key_enter);
    paging_switch_command(0, &paging, 0x70, 0x1F);
    EXPECT_EQ(paging, 'Y');
    press_key(key_esc);
    paging_switch_command(1, &paging, 0x70, 0x1F);
    EXPECT_EQ(paging, 'Y');  // Esc changes nothing
    press_key(key_space);
    press_key(key_enter);
    paging_switch_command(1, &paging, 0x70, 0x1F);
    EXPECT_EQ(paging, 'N');
}

}  // namespace
}  // namespace velm::test
