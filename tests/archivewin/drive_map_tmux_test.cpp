// What a new user does on the real terminal with C: mapped to a folder of
// their own, as the README advises (the host's own folders then lie on no
// drive): the default record (the DOS front ends doing the work), tmux on a
// private socket, each case a user path through the keys.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/support/tmux.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

// A folder with the default record and the help file, VELM started there
// with C: mapped to it and the host's ordinary PATH.
struct mapped_folder {
    test::temp_dir dir;
    test::tmux_server t{"seams"};
    std::string exit_file = (dir / "exit.code").string();

    bool prepare() {
        if (test::run({VELM_DEMOCFG_BIN, (dir / "velm.cfg").string()}, dir.path()) != 0) return false;
        fs::copy_file(fs::path(VELM_SOURCE_DIR) / "data" / "VELM.HLP", dir / "VELM.HLP");
        return true;
    }
    bool start(const std::string& args, const std::string& env = {}) {
        const std::string d = dir.path().string();
        std::string cmd = "cd '" + d + "' && umask 022 && VELM_DRIVE_C='" + d +
                          "' PATH=/usr/bin:/bin SHELL=/bin/sh TERM=xterm-256color " + env + " '" + VELM_BIN +
                          "' " + args + "; echo $? > '" + exit_file + "'; sleep 5";
        return t.start(cmd) == 0;
    }
    void quit() {
        for (int k = 0; k < 3 && !fs::exists(exit_file); ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            t.keys({"M-q"});
            test::wait_until([&] { return fs::exists(exit_file); }, 3);
        }
        EXPECT_EQ(test::read_file(exit_file), "0\n") << t.screen();
    }
};

// F10: our command processor is reached (its folder has a letter of its
// own) and starts the login shell, which finds ordinary host commands.
TEST(SeamsTerminal, F10RunsAHostCommandWithDriveCMapped) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    mapped_folder f;
    ASSERT_TRUE(f.prepare());
    test::write_file(f.dir / "one.txt", "first\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "one.txt"}, f.dir.path()), 0);
    ASSERT_TRUE(f.start("DEMO.ZIP"));
    std::string screen;
    ASSERT_TRUE(f.t.wait_for("one      txt", &screen, 15)) << screen;
    f.t.keys({"F10"});
    // The login shell on the plain terminal, with the DOS prompt; ls is a
    // host program, found on the host's PATH after the DOS folders.
    ASSERT_TRUE(f.t.wait_for("Type EXIT to return to VELM", &screen, 15)) << screen;
    ASSERT_TRUE(f.t.wait_for("C:\\>", &screen, 15)) << screen;
    f.t.keys({"ls -1 > LISTING.OUT; exit", "Enter"});
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(f.dir / "LISTING.OUT"); }, 15)) << f.t.screen();
    test::wait_until([&] { return test::read_file(f.dir / "LISTING.OUT").find("VELM.CFG") != std::string::npos; });
    std::string listing = test::read_file(f.dir / "LISTING.OUT");
    EXPECT_NE(listing.find("demo.zip\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("VELM.CFG\n"), std::string::npos) << listing;
    EXPECT_TRUE(f.t.wait_for("one      txt", &screen, 15)) << screen;
    f.quit();
}

// Alt-R to B.TXT: the DOS layer writes the new name as DOS does, so the
// front end stores "B.TXT" (in the member's own folder).
TEST(SeamsTerminal, AltRStoresTheNewNameAsDosWritesIt) {
    VELM_REQUIRE_PROGRAM("tmux");
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    mapped_folder f;
    ASSERT_TRUE(f.prepare());
    fs::create_directories(f.dir / "DOCS");
    test::write_file(f.dir / "DOCS" / "A.TXT", "member\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "demo.zip", "DOCS/A.TXT"}, f.dir.path()), 0);
    fs::remove_all(f.dir / "DOCS");
    ASSERT_TRUE(f.start("DEMO.ZIP"));
    std::string screen;
    ASSERT_TRUE(f.t.wait_for("A        TXT", &screen, 15)) << screen;
    f.t.keys({"M-r"});
    ASSERT_TRUE(f.t.wait_for("NEW-NAME=:", &screen, 15)) << screen;
    f.t.keys({"b.txt", "Enter"});
    std::string listing;
    EXPECT_TRUE(test::wait_until(
        [&] {
            listing.clear();
            test::run({"unzip", "-Z1", (f.dir / "demo.zip").string()}, {}, &listing);
            return listing.find("A.TXT") == std::string::npos;
        },
        20))
        << listing << f.t.screen();
    EXPECT_EQ(listing, "DOCS/B.TXT\n") << f.t.screen();
    std::string member;
    test::run({"unzip", "-p", (f.dir / "demo.zip").string(), "DOCS/B.TXT"}, {}, &member);
    EXPECT_EQ(member, "member\n");
    EXPECT_TRUE(f.t.wait_for("B        TXT", &screen, 15)) << screen;
    f.quit();
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Ctrl-F2 in the directory window: the copy is readable as its source was
// (0644 stays 0644), its host name is the source's; with /4 under 4DOS the
// same copy goes through our command processor and an existing target is
// replaced by the complete new file, and F4 deletes through it.
TEST(SeamsTerminal, DirectoryWindowCopyKeepsModeAndNameAlsoUnder4Dos) {
    VELM_REQUIRE_PROGRAM("tmux");
    struct copy_case {
        const char* what;
        std::string args, env;
        bool existing;
    };
    for (const copy_case& c : {copy_case{"plain", "'C:\\SRC\\*.*'", "", false},
                               copy_case{"4DOS over an existing file", "/4 'C:\\SRC\\*.*'", "VELM_4DOS=4dos", true}}) {
        SCOPED_TRACE(c.what);
        mapped_folder f;
        ASSERT_TRUE(f.prepare());
        fs::create_directories(f.dir / "src");
        fs::create_directories(f.dir / "out");
        test::write_file(f.dir / "src" / "plain.txt", "shared text\n");
        ::chmod((f.dir / "src" / "plain.txt").c_str(), 0644);
        if (c.existing) test::write_file(f.dir / "out" / "plain.txt", "old\n");
        ASSERT_TRUE(f.start(c.args, c.env));
        std::string screen;
        ASSERT_TRUE(f.t.wait_for("PLAIN    TXT", &screen, 15)) << screen;
        // ".." first, then the file.
        f.t.keys({"Down"});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        f.t.keys({"C-F2"});
        ASSERT_TRUE(f.t.wait_for("TO:", &screen, 15)) << screen;
        f.t.keys({"C:\\OUT", "Enter"});
        if (c.existing) {
            ASSERT_TRUE(f.t.wait_for("OVER-WRITE", &screen, 15)) << screen;
            f.t.keys({"y"});
        }
        ASSERT_TRUE(f.t.wait_for("FILE HAS BEEN COPIED", &screen, 15)) << screen;
        f.t.keys({"Space"});
        EXPECT_EQ(test::read_file(f.dir / "out" / "plain.txt"), "shared text\n");
        EXPECT_EQ(mode_of(f.dir / "out" / "plain.txt"), 0644u);
        int files = 0;
        for (const auto& e : fs::directory_iterator(f.dir / "out")) files += e.is_regular_file();
        EXPECT_EQ(files, 1) << "nothing left under a temporary name";
        if (c.existing) {
            // F4 on the file, Y: gone through the shell's DEL.
            ASSERT_TRUE(f.t.wait_for("PLAIN    TXT", &screen, 15)) << screen;
            f.t.keys({"F4"});
            ASSERT_TRUE(f.t.wait_for("DELETE FILE/DIR?", &screen, 15)) << screen;
            f.t.keys({"y"});
            EXPECT_TRUE(test::wait_until([&] { return !fs::exists(f.dir / "src" / "plain.txt"); }, 15)) << f.t.screen();
            screen = f.t.screen();
            EXPECT_EQ(screen.find("Unable to page out"), std::string::npos) << screen;
        }
        f.quit();
    }
}

}  // namespace
}  // namespace velm
