// VELM in a real terminal: tmux runs the program on a ZIP made by zip, and
// the screen is read back with capture-pane.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "archiver/host_profile.h"
#include "config/config.h"
#include "tests/support/test_support.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

// A server of our own: the machine's default tmux server is not ours to use.
std::string socket_name() { return "velm-tmux-test" + std::to_string(getpid()); }

std::string capture(const std::string& session) {
    std::string out;
    test::run({"tmux", "-L", socket_name(), "capture-pane", "-p", "-t", session}, {}, &out);
    return out;
}

// Waits until the pane shows the text (or gives up after a while).
bool wait_for(const std::string& session, const std::string& text, std::string* screen) {
    for (int i = 0; i < 100; ++i) {
        *screen = capture(session);
        if (screen->find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(Terminal, VelmShowsARealZipInTmux) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    test::temp_dir dir;
    test::write_file(dir / "readme.txt", std::string(2000, 'r'));
    test::write_file(dir / "notes.txt", "short notes\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt", "notes.txt"}, dir.path()), 0);
    ASSERT_EQ(test::run({VELM_DEMOCFG_BIN, (dir / "velm.cfg").string()}), 0);
    fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");

    std::string session = "velmtest" + std::to_string(getpid());
    std::string exit_file = (dir / "exit.code").string();
    std::string cmd = "cd '" + dir.path().string() + "' && TERM=xterm-256color '" + VELM_BIN +
                      "' demo.zip; echo $? > '" + exit_file + "'; sleep 5";
    ASSERT_EQ(test::run({"tmux", "-L", socket_name(), "new-session", "-d", "-s", session, "-x", "80", "-y", "25", cmd}), 0);
    std::string screen;
    bool shown = wait_for(session, "notes    txt", &screen);
    EXPECT_TRUE(shown) << screen;
    EXPECT_NE(screen.find("The Archive Attendant"), std::string::npos) << screen;
    EXPECT_NE(screen.find("readme   txt"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[ZIP      ]"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\\DEMO.ZIP]\u2550"), std::string::npos) << screen;  // the path in the top frame
    // Help on F1, then quit with Alt-Q.
    test::run({"tmux", "-L", socket_name(), "send-keys", "-t", session, "F1"});
    EXPECT_TRUE(wait_for(session, "ESC=RETURN", &screen)) << screen;
    test::run({"tmux", "-L", socket_name(), "send-keys", "-t", session, "Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    test::run({"tmux", "-L", socket_name(), "send-keys", "-t", session, "M-q"});
    for (int i = 0; i < 100 && !fs::exists(exit_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    test::run({"tmux", "-L", socket_name(), "kill-server"});
    EXPECT_EQ(test::read_file(exit_file), "0\n");
    EXPECT_FALSE(fs::exists(dir / "z#"));  // the work directory is gone
}

// A second copy in the same folder asks "U or A" on the plain terminal: one
// key press answers, other keys (Enter too) are passed over, and nothing
// aborts.
TEST(Terminal, SecondCopyQuestionTakesOneKey) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    for (const char* answer : {"u", "a"}) {
        SCOPED_TRACE(answer);
        test::temp_dir dir;
        test::write_file(dir / "readme.txt", "text\n");
        ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt"}, dir.path()), 0);
        ASSERT_EQ(test::run({VELM_DEMOCFG_BIN, (dir / "velm.cfg").string()}), 0);
        fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");
        fs::create_directories(dir / "z#");
        test::write_file(dir / "z#/first.tmp", "the first copy's\n");

        const std::string socket = "velm-s13-ua" + std::to_string(getpid());
        auto tmux = [&](std::vector<std::string> args) {
            args.insert(args.begin(), {"tmux", "-L", socket});
            return test::run(args);
        };
        auto screen = [&] {
            std::string out;
            test::run({"tmux", "-L", socket, "capture-pane", "-p", "-t", "ua"}, {}, &out);
            return out;
        };
        auto wait_text = [&](const std::string& text) {
            for (int i = 0; i < 100; ++i) {
                if (screen().find(text) != std::string::npos) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return false;
        };
        std::string d = dir.path().string();
        std::string cmd = "cd '" + d + "' && VELM_DRIVE_C='" + d + "' VELM_DRIVE_U=/usr/bin TERM=xterm-256color '" +
                          VELM_BIN + "' demo.zip; echo $? > exit.code; sleep 5";
        ASSERT_EQ(tmux({"new-session", "-d", "-s", "ua", "-x", "80", "-y", "25", cmd}), 0);
        EXPECT_TRUE(wait_text("(U or A?)->")) << screen();
        tmux({"send-keys", "-t", "ua", "x"});
        tmux({"send-keys", "-t", "ua", "Enter"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::string asked = screen();
        EXPECT_EQ(asked.find("->x"), std::string::npos) << asked;  // not echoed
        EXPECT_FALSE(fs::exists(dir / "exit.code")) << asked;      // still asking
        tmux({"send-keys", "-t", "ua", answer});
        if (std::string(answer) == "u") {
            EXPECT_TRUE(wait_text("readme")) << screen();
            EXPECT_FALSE(fs::exists(dir / "z#/first.tmp"));  // "U" empties it, as asked
            std::string cursor;
            test::run({"tmux", "-L", socket, "display", "-p", "-t", "ua", "#{cursor_flag}"}, {}, &cursor);
            EXPECT_EQ(cursor, "0\n");  // the bar marks the member, no cursor beside it
            tmux({"send-keys", "-t", "ua", "M-q"});
        }
        for (int i = 0; i < 100 && !fs::exists(dir / "exit.code"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        tmux({"kill-server"});
        EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");
        if (std::string(answer) == "a") EXPECT_TRUE(fs::exists(dir / "z#/first.tmp"));
    }
}

// The mouse on the real terminal, with the driver left to find out for
// itself whether the terminal reports it: with use_mouse Y the help line is
// there and the terminal tracks the mouse; a click held a while (press, a
// pause, release) opens help once and the program goes on. With use_mouse N
// the terminal keeps its own text selection.
TEST(Terminal, MouseOnlyWhenUsedAndAHeldClickEnds) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    for (char use : {'Y', 'N'}) {
        SCOPED_TRACE(use);
        test::temp_dir dir;
        test::write_file(dir / "readme.txt", "text\n");
        ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "readme.txt"}, dir.path()), 0);
        config_record rec = default_config();
        rec.velm_ver = config_version;
        apply_host_profile(rec);
        rec.use_mouse = use;
        test::write_file(dir / "velm.cfg", std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
        fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");

        const std::string socket = "velm-s13-mouse" + std::to_string(getpid());
        auto screen = [&] {
            std::string out;
            test::run({"tmux", "-L", socket, "capture-pane", "-p", "-t", "m"}, {}, &out);
            return out;
        };
        auto flag = [&](const char* f) {
            std::string out;
            test::run({"tmux", "-L", socket, "display", "-p", "-t", "m", f}, {}, &out);
            return out;
        };
        auto send = [&](std::vector<std::string> keys) {
            keys.insert(keys.begin(), {"tmux", "-L", socket, "send-keys", "-t", "m"});
            test::run(keys);
        };
        auto wait_text = [&](const std::string& text) {
            for (int i = 0; i < 100; ++i) {
                if (screen().find(text) != std::string::npos) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return false;
        };
        std::string d = dir.path().string();
        std::string cmd = "cd '" + d + "' && env -u VELM_MOUSE VELM_DRIVE_C='" + d +
                          "' VELM_DRIVE_U=/usr/bin TERM=xterm-256color '" + VELM_BIN +
                          "' demo.zip; echo $? > exit.code; sleep 5";
        ASSERT_EQ(test::run({"tmux", "-L", socket, "new-session", "-d", "-s", "m", "-x", "80", "-y", "25", cmd}), 0);
        EXPECT_TRUE(wait_text("readme")) << screen();
        const bool help_line = screen().find("[PUp][PDn]") != std::string::npos;
        EXPECT_EQ(help_line, use == 'Y') << screen();
        EXPECT_EQ(flag("#{mouse_any_flag}"), use == 'Y' ? "1\n" : "0\n");
        if (use == 'Y') {
            // [Help] on the mouse help line: row 25, column 55 as the terminal counts.
            send({"-l", "\x1b[<0;55;25M"});
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            send({"-l", "\x1b[<0;55;25m"});
            EXPECT_TRUE(wait_text("ESC=RETURN")) << screen();
            send({"Escape"});
            EXPECT_TRUE(wait_text("readme")) << screen();
        }
        send({"M-q"});
        for (int i = 0; i < 100 && !fs::exists(dir / "exit.code"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        test::run({"tmux", "-L", socket, "kill-server"});
        EXPECT_EQ(test::read_file(dir / "exit.code"), "0\n");
    }
}

}  // namespace
}  // namespace velm
