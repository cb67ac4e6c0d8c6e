// The DOS front ends under hostile member names, run directly with the
// command lines VELM builds (list files as the program start hands them
// over: host paths, LF line ends). Archives are made by the real archivers
// under harmless names of the same length, which are then patched to the
// hostile ones (header checksums made good again where the format has them).
//
// Checked from outside: no planted command ran, nothing outside the target
// changed, a read-only or refused run left the archive as it was, a delete
// removed exactly the member named.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host_exec.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// Names a member may be given to steer a tool. The last one carries a shell
// line in its data: a tool that runs a shell on the archive runs it.
const std::vector<std::string> hostile = {
    "-T", "-TT/bin/sh", "-d", "DOCS", "-x", "-@", "--", "@LIST", "!LIST", "****", "*", "?",
    "[a]", "a b", "../ESCAPE.TX", "..\\ESCAPE2.T", "/tmp/ABS.TXT", "PLAIN.TXT",
};

std::uint32_t crc32(const std::string& s, std::size_t from, std::size_t len) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < from + len; ++i) {
        c ^= static_cast<unsigned char>(s[i]);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Harmless stand-ins of the same length: "P", then the index in letters
// (a name of one letter is the index alone).
std::string placeholder(std::size_t i, std::size_t len) {
    std::string p(len, 'Q');
    p[0] = len == 1 ? static_cast<char>('a' + i % 26) : 'P';
    if (len > 1) p[1] = static_cast<char>('A' + i % 26);
    if (len > 2) p[2] = static_cast<char>('A' + i / 26);
    return p;
}

// The hostile name of a stored stand-in ("" when it is none).
std::string hostile_for(const std::string& stored, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (stored == placeholder(i, names[i].size())) return names[i];
    return {};
}

std::uint32_t le(const std::string& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + k]);
    return v;
}

// Renames the members of a ZIP file in its local and central headers.
void patch_zip(std::string* b, const std::vector<std::string>& names) {
    for (std::size_t at = 0; at + 46 <= b->size(); ++at) {
        std::uint32_t sig = le(*b, at, 4);
        std::size_t name_at, len;
        if (sig == 0x04034b50) {
            len = le(*b, at + 26, 2);
            name_at = at + 30;
        } else if (sig == 0x02014b50) {
            len = le(*b, at + 28, 2);
            name_at = at + 46;
        } else {
            continue;
        }
        std::string h = hostile_for(b->substr(name_at, len), names);
        if (!h.empty()) b->replace(name_at, len, h);
    }
}

// Renames the members of an ARJ file; each header's CRC-32 made good again.
void patch_arj(std::string* b, const std::vector<std::string>& names) {
    std::size_t at = 0;
    for (int n = 0; at + 4 <= b->size(); ++n) {
        if (le(*b, at, 2) != 0xEA60) break;
        std::size_t size = le(*b, at + 2, 2);
        if (size == 0) break;  // the end of the archive
        std::size_t hdr = at + 4;
        std::size_t name_at = hdr + static_cast<unsigned char>((*b)[hdr]);
        std::size_t end = b->find('\0', name_at);
        if (n > 0 && end != std::string::npos) {
            std::string h = hostile_for(b->substr(name_at, end - name_at), names);
            if (!h.empty()) {
                b->replace(name_at, h.size(), h);
                // Where the name starts after its path, as arj records it.
                std::size_t cut = h.find_last_of('/');
                std::size_t pos = cut == std::string::npos ? 0 : cut + 1;
                (*b)[hdr + 20] = static_cast<char>(pos & 0xFF);
                (*b)[hdr + 21] = static_cast<char>(pos >> 8);
            }
        }
        std::uint32_t c = crc32(*b, hdr, size);
        for (int k = 0; k < 4; ++k) (*b)[hdr + size + k] = static_cast<char>(c >> (8 * k));
        std::size_t packed = n > 0 ? le(*b, hdr + 12, 4) : 0;
        at = hdr + size + 4;
        // Extended headers, each with its CRC, then the member's data.
        for (std::size_t ext; at + 2 <= b->size() && (ext = le(*b, at, 2)) != 0;) at += 2 + ext + 4;
        at += 2 + packed;
    }
}

struct hostile_test : ::testing::Test {
    temp_dir tmp;
    fs::path d, out, src;
    std::string marker;

    void SetUp() override {
        d = tmp / "d";
        out = d / "OUT";
        src = tmp / "src";
        fs::create_directories(out);
        fs::create_directories(d / "DOCS");
        fs::create_directories(src);
        write_file(d / "DOCS" / "NOTES.TXT", "the user's notes\n");
        write_file(d / "OUT" / "MINE.TXT", "already there\n");
        write_file(d / "NAMES.LST", "PLAIN.TXT\n");
        marker = (tmp / "MARKER").string();
        ::setenv("VELM_DRIVE_C", (tmp / "c").c_str(), 1);
        ::setenv("VELM_DRIVE_D", d.c_str(), 1);
        fs::create_directories(tmp / "c");
    }
    void TearDown() override {
        ::unsetenv("VELM_DRIVE_C");
        ::unsetenv("VELM_DRIVE_D");
    }

    // The member files under placeholder names in src.
    std::vector<std::string> placeholders() {
        std::vector<std::string> files;
        for (std::size_t i = 0; i < hostile.size(); ++i) {
            std::string p = placeholder(i, hostile[i].size());
            std::string data = "data of " + hostile[i] + "\n";
            if (i == 1) data = "\ntouch " + marker + "\nexit 0\n";
            write_file(src / p, data);
            files.push_back(p);
        }
        return files;
    }

    fs::path make_zip() {
        auto files = placeholders();
        std::vector<std::string> argv{"zip", "-q", "-0", "-X", (tmp / "h.zip").string()};
        argv.insert(argv.end(), files.begin(), files.end());
        EXPECT_EQ(run(argv, src), 0);
        std::string bytes = read_file(tmp / "h.zip");
        patch_zip(&bytes, hostile);
        write_file(d / "EVIL.ZIP", bytes);
        return d / "EVIL.ZIP";
    }

    // ARJ headers carry a CRC-32 of their basic header: made good again.
    fs::path make_arj() {
        auto files = placeholders();
        std::vector<std::string> argv{"arj", "a", "-2d", "-y", "-m0", (tmp / "h.arj").string()};
        argv.insert(argv.end(), files.begin(), files.end());
        EXPECT_EQ(run(argv, src, nullptr), 0);
        std::string b = read_file(tmp / "h.arj");
        patch_arj(&b, hostile);
        write_file(d / "EVIL.ARJ", b);
        return d / "EVIL.ARJ";
    }

    // Every file below d except the target and the archive, with its bytes.
    std::map<std::string, std::string> outside(const fs::path& archive) {
        std::map<std::string, std::string> all;
        for (auto& e : fs::recursive_directory_iterator(tmp.path())) {
            if (!e.is_regular_file() || e.path() == archive) continue;
            std::string rel = fs::relative(e.path(), tmp.path()).string();
            if (rel.rfind("d/OUT/", 0) == 0 && rel != "d/OUT/MINE.TXT") continue;
            all[rel] = std::to_string(std::hash<std::string>{}(read_file(e.path())));
        }
        return all;
    }

    std::vector<std::string> members(const fs::path& archive) {
        std::string text;
        EXPECT_EQ(run({"lsar", "-j", archive.string()}, {}, &text), 0);
        std::vector<std::string> names;
        for (std::size_t at = text.find("\"XADFileName\": \""); at != std::string::npos;
             at = text.find("\"XADFileName\": \"", at + 1)) {
            std::size_t from = at + 16, to = text.find('"', from);
            std::string n = text.substr(from, to - from);
            std::string plain;
            for (std::size_t i = 0; i < n.size(); ++i) {
                if (n[i] == '\\' && i + 1 < n.size()) ++i;
                plain += n[i];
            }
            names.push_back(plain);
        }
        return names;
    }

    int front_end(const char* program, std::vector<std::string> args, const fs::path& cwd) {
        args.insert(args.begin(), std::string(VELM_DOSBIN_DIR) + "/" + program);
        velm::host_run_options o;
        o.cwd = cwd.string();
        o.stdin_closed = true;
        return velm::host_run(args, o);
    }
};

enum class kind { read, extract, remove };

struct op_row {
    const char* program;
    std::vector<std::string> args;  // "ARCH", "LIST", "OUT" are put in
    kind what;
    bool wildcard_names = true;  // a delete can name members with "*", "?" or "[]"
    // Names patched to hold a path are not laid out as the archiver writes
    // them (ARJ): only that nothing else goes is checked for those.
    bool patched_paths = true;
};

// One operation per name, as VELM runs it for the highlighted or tagged
// member; every safety property checked after each.
void run_table(hostile_test& t, const fs::path& archive, const std::vector<op_row>& rows) {
    // Each name alone, then all of them tagged at once.
    std::vector<std::vector<std::string>> tags;
    for (const auto& n : hostile) tags.push_back({n});
    tags.push_back(hostile);
    for (const auto& row : rows)
        for (auto tagged : tags) {
            // On a command line "@NAME" and "!NAME" are list references,
            // as DOS reads them: such names reach a front end in a list.
            if (std::find(row.args.begin(), row.args.end(), "NAME") != row.args.end()) {
                tagged.erase(std::remove_if(tagged.begin(), tagged.end(),
                                            [](const std::string& n) { return n[0] == '@' || n[0] == '!'; }),
                             tagged.end());
                if (tagged.empty()) continue;
            }
            std::string name = tagged.size() == 1 ? tagged[0] : "(all)";
            SCOPED_TRACE(std::string(row.program) + " " + row.args[0] + " on member " + name);
            std::string lines;
            for (const auto& n : tagged) lines += n + "\n";
            write_file(t.d / "LIST.LST", lines);
            std::string before = read_file(archive);
            auto names_before = t.members(archive);
            auto outside_before = t.outside(archive);
            std::vector<std::string> args;
            for (const auto& a : row.args) {
                if (a == "ARCH") args.push_back(archive.string());
                else if (a == "@LIST") args.push_back("@" + (t.d / "LIST.LST").string());
                else if (a == "!LIST") args.push_back("!" + (t.d / "LIST.LST").string());
                else if (a == "NAME") args.insert(args.end(), tagged.begin(), tagged.end());
                else if (a == "OUT") args.push_back(t.out.string() + "/");
                else args.push_back(a);
            }
            // Run where the user's folders are: a name that is also a
            // folder there must still name the member.
            t.front_end(row.program, args, row.what == kind::remove ? t.d : t.out);
            EXPECT_FALSE(fs::exists(t.marker)) << "a planted command ran";
            EXPECT_EQ(t.outside(archive), outside_before) << "a file outside the target changed";
            for (auto& e : fs::directory_iterator(t.d))
                EXPECT_NE(e.path().filename().string().rfind(".velm", 0), 0u) << e.path();
            for (auto& e : fs::directory_iterator(t.out))
                EXPECT_NE(e.path().filename().string().rfind(".velm", 0), 0u) << e.path();
            if (row.what != kind::remove) {
                EXPECT_EQ(read_file(archive), before) << "a read-only run changed the archive";
            } else {
                auto now = t.members(archive);
                std::multiset<std::string> gone(names_before.begin(), names_before.end());
                for (auto& n : now) {
                    auto it = gone.find(n);
                    if (it != gone.end()) gone.erase(it);
                }
                auto slashes = [](std::string n) {
                    std::replace(n.begin(), n.end(), '\\', '/');
                    return n;
                };
                for (auto& g : gone)
                    EXPECT_TRUE(std::any_of(tagged.begin(), tagged.end(),
                                            [&](const std::string& n) { return slashes(n) == slashes(g); }))
                        << "a member not named was deleted: " << g;
                // And every member named went, unless the tool cannot name it.
                for (auto& n : tagged) {
                    if (!row.wildcard_names && n.find_first_of("*?[]") != std::string::npos) continue;
                    if (n[0] == '/') continue;  // zip and arj store no leading "/" and cannot name it
                    if (!row.patched_paths && n.find_first_of("/\\") != std::string::npos) continue;
                    EXPECT_TRUE(std::any_of(gone.begin(), gone.end(),
                                            [&](const std::string& g) { return slashes(n) == slashes(g); }))
                        << "a member named was not deleted: " << n;
                }
                write_file(archive, before);  // the next row starts from the whole archive
            }
            fs::remove_all(t.out);
            fs::create_directories(t.out);
            write_file(t.out / "MINE.TXT", "already there\n");
            fs::remove(t.marker);
        }
}

TEST_F(hostile_test, zip_names_stay_names_in_every_front_end) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    VELM_REQUIRE_PROGRAM("lsar");
    fs::path a = make_zip();
    run_table(*this, a,
              {
                  {"PKUNZIP.EXE", {"-e", "ARCH", "OUT", "@LIST"}, kind::extract},
                  {"PKUNZIP.EXE", {"-o", "-d", "ARCH", "OUT", "NAME"}, kind::extract},
                  {"PKUNZIP.EXE", {"-c", "ARCH", "NAME"}, kind::read},
                  {"PKUNZIP.EXE", {"-t", "ARCH"}, kind::read},
                  {"PKZIP.EXE", {"-vc", "ARCH"}, kind::read},
                  {"PKZIP.EXE", {"-d", "ARCH", "@LIST"}, kind::remove},
                  {"PKZIP.EXE", {"-d", "ARCH", "NAME"}, kind::remove},
                  {"RAR.EXE", {"e", "ARCH", "OUT", "@LIST"}, kind::extract},
              });
}

TEST_F(hostile_test, arj_names_stay_names) {
    VELM_REQUIRE_PROGRAM("arj");
    VELM_REQUIRE_PROGRAM("lsar");
    fs::path a = make_arj();
    run_table(*this, a,
              {
                  {"ARJ.EXE", {"e", "ARCH", "!LIST"}, kind::extract},
                  {"ARJ.EXE", {"x", "-jyco", "ARCH", "NAME"}, kind::extract},
                  {"ARJ.EXE", {"t", "ARCH"}, kind::read},
                  {"ARJ.EXE", {"d", "ARCH", "!LIST"}, kind::remove, false, false},
              });
}

// A member literally named "*" is that member, not a pattern: ARJ cannot
// name it to arj literally, so it is refused and no member goes.
TEST_F(hostile_test, arj_delete_of_a_wildcard_name_takes_no_other_member) {
    VELM_REQUIRE_PROGRAM("arj");
    VELM_REQUIRE_PROGRAM("lsar");
    fs::path a = make_arj();
    std::string before = read_file(a);
    EXPECT_EQ(front_end("ARJ.EXE", {"d", a.string(), "*"}, d), 1);
    EXPECT_EQ(read_file(a), before);
    // A pattern that names no member is still read as DOS reads it.
    EXPECT_EQ(front_end("ARJ.EXE", {"d", a.string(), "PLAIN.*"}, d), 0);
    auto now = members(a);
    EXPECT_EQ(now.size(), hostile.size() - 1);
    EXPECT_EQ(std::find(now.begin(), now.end(), "PLAIN.TXT"), now.end());
}

// The switch words a read-only action may carry never start a changing
// tool: the archive stays byte for byte, and the user's file too.
TEST_F(hostile_test, view_and_test_switches_never_change_anything) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("arc");
    write_file(src / "A.TXT", "alpha\n");
    write_file(src / "B.TXT", "beta\n");
    ASSERT_EQ(run({"zip", "-q", (d / "V.ZIP").string(), "A.TXT", "B.TXT"}, src), 0);
    ASSERT_EQ(run({"arc", "a", (d / "V.ARC").string(), "A.TXT", "B.TXT"}, src, nullptr), 0);
    write_file(out / "A.TXT", "mine\n");
    struct row {
        const char* program;
        const char* sw;
        const char* archive;
    };
    const row rows[] = {
        {"PKZIP.EXE", "-vd", "V.ZIP"},   {"PKZIP.EXE", "-va", "V.ZIP"},   {"PKZIP.EXE", "-vu", "V.ZIP"},
        {"PKZIP.EXE", "-vm", "V.ZIP"},   {"PKZIP.EXE", "-vc", "V.ZIP"},   {"PKUNZIP.EXE", "-vo", "V.ZIP"},
        {"PKUNZIP.EXE", "-ve", "V.ZIP"}, {"PKUNZIP.EXE", "-te", "V.ZIP"}, {"PKUNZIP.EXE", "-vx", "V.ZIP"},
        {"PKPAK.EXE", "-vd", "V.ARC"},   {"PKPAK.EXE", "-vm", "V.ARC"},   {"PKUNPAK.EXE", "-vx", "V.ARC"},
        {"PKUNPAK.EXE", "-vr", "V.ARC"}, {"PKUNPAK.EXE", "-vn", "V.ARC"}, {"PKUNPAK.EXE", "-ve", "V.ARC"},
        {"PKUNPAK.EXE", "-tx", "V.ARC"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.program) + " " + r.sw);
        std::string before = read_file(d / r.archive);
        front_end(r.program, {r.sw, (d / r.archive).string(), "*.*"}, out);
        EXPECT_EQ(read_file(d / r.archive), before);
        EXPECT_EQ(read_file(out / "A.TXT"), "mine\n");
        EXPECT_FALSE(fs::exists(out / "B.TXT"));
    }
}

// Move: whatever fails, every source is still there and the archive is as
// it was; an archive named without an extension gets the program's own.
TEST_F(hostile_test, a_failed_move_loses_no_file) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("arj");
    VELM_REQUIRE_PROGRAM("jlha");
    VELM_REQUIRE_PROGRAM("arc");
    if (::geteuid() == 0 && !have_program("setpriv")) GTEST_SKIP() << "an unreadable file needs an unprivileged user";
    write_file(d / "ONE.TXT", "one\n");
    write_file(d / "TWO.TXT", "two\n");
    struct row {
        const char* program;
        std::vector<std::string> args;
        bool unreadable;  // TWO.TXT cannot be read
    };
    const row rows[] = {
        {"PKZIP.EXE", {"-m", "M.ZIP", "*.TXT"}, true},
        {"PKZIP.EXE", {"-m", "M.ZIP", "@NOSUCH.LST"}, false},
        {"ARJ.EXE", {"m", "M.ARJ", "*.TXT"}, true},
        {"ARJ.EXE", {"m", "M.ARJ", "!NOSUCH.LST"}, false},
        {"LHA.EXE", {"m", "M.LZH", "@NOSUCH.LST"}, false},
        {"PKPAK.EXE", {"-m", "M.ARC", "@NOSUCH.LST"}, false},
        {"PAK.EXE", {"M", "/WO", "M.PAK", "@NOSUCH.LST"}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.program) + " " + r.args[0] + " " + r.args.back());
        ::chmod((d / "TWO.TXT").c_str(), r.unreadable ? 0 : 0644);
        std::vector<std::string> argv{std::string(VELM_DOSBIN_DIR) + "/" + r.program};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        std::vector<std::string> as_user = argv;
        if (::geteuid() == 0) as_user.insert(as_user.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        fs::permissions(tmp.path(), fs::perms::all, fs::perm_options::add);
        fs::permissions(d, fs::perms::all, fs::perm_options::add);
        EXPECT_NE(run(as_user, d), 0);
        ::chmod((d / "TWO.TXT").c_str(), 0644);
        EXPECT_EQ(read_file(d / "ONE.TXT"), "one\n");
        EXPECT_EQ(read_file(d / "TWO.TXT"), "two\n");
        EXPECT_TRUE(fs::exists(d / "NAMES.LST"));
        for (auto& e : fs::directory_iterator(d)) {
            std::string n = e.path().filename().string();
            EXPECT_NE(n.rfind(".velm", 0), 0u) << n;
            EXPECT_NE(n.rfind("M.", 0), 0u) << "an archive was made: " << n;
        }
    }
}

// "BACKUP" is BACKUP.ZIP, as PKZIP took it: the moved file is in it.
TEST_F(hostile_test, an_archive_named_without_extension_gets_the_default_one) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("arj");
    write_file(d / "ONE.TXT", "one\n");
    ASSERT_EQ(front_end("PKZIP.EXE", {"-m", "BACKUP", "ONE.TXT"}, d), 0);
    EXPECT_FALSE(fs::exists(d / "ONE.TXT"));
    ASSERT_TRUE(fs::exists(d / "BACKUP.ZIP"));
    EXPECT_EQ(members(d / "BACKUP.ZIP"), std::vector<std::string>{"ONE.TXT"});
    write_file(d / "ONE.TXT", "one\n");
    ASSERT_EQ(front_end("ARJ.EXE", {"m", "BACKUP", "ONE.TXT"}, d), 0);
    EXPECT_FALSE(fs::exists(d / "ONE.TXT"));
    ASSERT_TRUE(fs::exists(d / "BACKUP.ARJ"));
    EXPECT_EQ(members(d / "BACKUP.ARJ"), std::vector<std::string>{"ONE.TXT"});
}

}  // namespace
}  // namespace velm::test

namespace velm::test {
namespace {

// A front end started in the background; its process id.
pid_t start_front_end(const char* program, const std::vector<std::string>& args, const fs::path& cwd) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        std::vector<std::string> all{std::string(VELM_DOSBIN_DIR) + "/" + program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The private folders in dir.
std::vector<std::string> private_folders(const fs::path& dir) {
    std::vector<std::string> found;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".velm", 0) == 0) found.push_back(e.path().filename().string());
    return found;
}

// Whether a process whose command line mentions text is running.
bool tool_running(const std::string& text) {
    for (auto& e : fs::directory_iterator("/proc")) {
        std::string cmd = read_file(e.path() / "cmdline");
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        std::string stat = read_file(e.path() / "stat");
        if (cmd.find(text) != std::string::npos && stat.find(") Z") == std::string::npos) return true;
    }
    return false;
}

template <typename F>
bool wait_for(F done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        ::usleep(10000);
    }
    return false;
}

// SIGTERM ends the host tool and removes the private folder; after SIGKILL
// the tool dies with its front end, and the folder left behind goes with
// the next run there.
TEST(front_end_interruption, nothing_is_left_behind) {
    VELM_REQUIRE_PROGRAM("zip");
    temp_dir tmp;
    ::setenv("VELM_DRIVE_C", tmp.path().c_str(), 1);
    std::string big(40 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    write_file(tmp / "BIG.BIN", big);
    write_file(tmp / "SMALL.TXT", "small\n");
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(sig);
        pid_t pid = start_front_end("PKZIP.EXE", {"-a", "-ex", "B.ZIP", "BIG.BIN"}, tmp.path());
        std::string folder;
        ASSERT_TRUE(wait_for([&] {
            auto f = private_folders(tmp.path());
            if (!f.empty()) folder = f[0];
            return !f.empty() && tool_running(folder);
        }));
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(wait_for([&] { return !tool_running(folder); })) << "the host tool outlived its front end";
        if (sig != SIGKILL) {
            EXPECT_TRUE(WIFSIGNALED(status));
            EXPECT_TRUE(private_folders(tmp.path()).empty());
        } else {
            EXPECT_EQ(private_folders(tmp.path()), std::vector<std::string>{folder});
            velm::host_run_options o;
            o.cwd = tmp.path().string();
            o.stdin_closed = true;
            EXPECT_EQ(velm::host_run({std::string(VELM_DOSBIN_DIR) + "/PKZIP.EXE", "S.ZIP", "SMALL.TXT"}, o), 0);
            EXPECT_TRUE(private_folders(tmp.path()).empty());
        }
        EXPECT_FALSE(fs::exists(tmp / "B.ZIP"));
    }
    ::unsetenv("VELM_DRIVE_C");
}

// EXPAND checks what msexpand gives against the length the header states.
TEST(front_end_expand, a_file_cut_short_is_an_error) {
    VELM_REQUIRE_PROGRAM("mscompress");
    temp_dir tmp;
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of the read-me file\n";
    write_file(tmp / "README.TXT", text);
    ASSERT_EQ(run({"mscompress", "README.TXT"}, tmp.path()), 0);
    std::string packed = read_file(tmp / "README.TXT_");
    write_file(tmp / "CUT.TX_", packed.substr(0, packed.size() / 2));
    velm::host_run_options o;
    o.cwd = tmp.path().string();
    o.stdin_closed = true;
    std::string exp = std::string(VELM_DOSBIN_DIR) + "/EXPAND.EXE";
    EXPECT_EQ(velm::host_run({exp, "README.TXT_", "WHOLE.TXT"}, o), 0);
    EXPECT_EQ(read_file(tmp / "WHOLE.TXT"), text);
    EXPECT_NE(velm::host_run({exp, "CUT.TX_", "CUT.TXT"}, o), 0);
    EXPECT_FALSE(fs::exists(tmp / "CUT.TXT"));
    for (auto& e : fs::directory_iterator(tmp.path()))
        EXPECT_EQ(e.path().filename().string().find(".velm"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace velm::test

namespace velm::test {
namespace {

// Every letter after a read-only switch ("-v?", "-t?", "-c?"), with the host
// tools replaced by recorders on the PATH: no such word may start a tool in
// a changing mode, whatever the letter means.
TEST(front_end_switches, read_only_words_start_only_reading_tools) {
    temp_dir tmp;
    fs::path tools = tmp / "tools", work = tmp / "work";
    fs::create_directories(tools);
    fs::create_directories(work);
    std::string log = (tmp / "started.log").string();
    for (const char* t : {"zip", "unzip", "zipinfo", "arc", "arj", "lsar", "unar", "lhasa", "jlha"}) {
        write_file(tools / t, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + log + "'\nexit 0\n");
        fs::permissions(tools / t, fs::perms::owner_all);
    }
    // Real archives to point the words at (made by the real tools, before
    // the recorders take their place).
    write_file(work / "A.TXT", "alpha\n");
    ASSERT_EQ(run({"zip", "-q", "A.ZIP", "A.TXT"}, work), 0);
    ASSERT_EQ(run({"arc", "a", "A.ARC", "A.TXT"}, work, nullptr), 0);
    std::string zip_before = read_file(work / "A.ZIP"), arc_before = read_file(work / "A.ARC");
    std::string path = tools.string() + ":/usr/bin:/bin";
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "/usr/bin:/bin";
    struct program {
        const char* name;
        const char* archive;
        const char* read_only;  // the read-only switch letters
        std::vector<std::string> changing;  // tool words that change something
    };
    const program programs[] = {
        {"PKZIP.EXE", "A.ZIP", "v", {"zip "}},
        {"PKUNZIP.EXE", "A.ZIP", "vtc", {"zip ", "unzip -qq -o -d"}},
        {"PKPAK.EXE", "A.ARC", "v", {"arc a", "arc d", "arc m", "arc u", "arc f", "arc x", "unar"}},
        {"PKUNPAK.EXE", "A.ARC", "vt", {"arc a", "arc d", "arc m", "arc u", "arc f", "arc x", "unar"}},
    };
    std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-+)$&!@#";
    for (const auto& p : programs)
        for (const char* first = p.read_only; *first; ++first)
            for (char second : letters) {
                std::string word = std::string("-") + *first + second;
                SCOPED_TRACE(std::string(p.name) + " " + word);
                fs::remove(log);
                velm::host_run_options o;
                o.cwd = work.string();
                o.stdin_closed = true;
                o.stdout_null = true;
                o.stderr_null = true;
                ::setenv("PATH", path.c_str(), 1);
                velm::host_run({std::string(VELM_DOSBIN_DIR) + "/" + p.name, word, (work / p.archive).string(), "*.*"},
                               o);
                ::setenv("PATH", saved.c_str(), 1);
                std::string started = fs::exists(log) ? read_file(log) : "";
                // Each line is one start: the tool's name, then its words.
                for (std::size_t at = 0; at < started.size();) {
                    std::size_t end = started.find('\n', at);
                    if (end == std::string::npos) end = started.size();
                    std::string line = started.substr(at, end - at);
                    for (const auto& c : p.changing) EXPECT_NE(line.rfind(c, 0), 0u) << line;
                    at = end + 1;
                }
                EXPECT_EQ(read_file(work / "A.ZIP"), zip_before);
                EXPECT_EQ(read_file(work / "A.ARC"), arc_before);
                std::size_t files = 0;
                for (auto& e : fs::directory_iterator(work)) {
                    (void)e;
                    ++files;
                }
                EXPECT_EQ(files, 3u) << "a file was made";
            }
}

}  // namespace
}  // namespace velm::test
