// Archives made to do harm, opened in the real window with the real
// archivers, on a drive of their own: Enter on each member and Esc, then the
// end of the program. Nothing outside the work directory may change (the
// drive's own files, the archive, a decoy folder outside the drive), and no
// program planted by an archive may run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tests/support/host_archivers.h"
#include "base/fixed_str.h"
#include "config/config.h"
#include "platform/dos.h"
#include "tui/keys.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::screen_row;
using test::velm_env;

// Everything under a folder: kind, mode, and content or link target. The work
// directory and the fixture's capture file are VELM's own.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> m;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), root).string();
        if (rel == "Z#" || rel == ".stdout") {
            if (!it->is_symlink() && it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::string v = std::to_string(st.st_mode);
        if (S_ISLNK(st.st_mode))
            v += " -> " + fs::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode))
            v += " " + test::read_file(it->path());
        m[rel] = v;
    }
    return m;
}

struct member {
    std::string name;     // as the archive will hold it
    std::string content;  // a file's bytes, or a link's target
    enum kind_t { file, program, link, inner_zip } kind = file;
};

// Every name is stored as a harmless placeholder of its length and then
// written into the archive's headers, so that the real archivers make the
// archive whatever the name holds.
std::string placeholder(std::size_t i, std::size_t len) {
    std::string p = "Q" + std::to_string(i);
    p.resize(std::max<std::size_t>(len, p.size() + 2) - 2, 'q');
    return p + ".q";  // with an extension, so that zip adds none
}

void patch(std::string& bytes, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size()) << to;
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
        bytes.replace(at, from.size(), to);
}

std::uint32_t crc32(std::string_view data) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : data) {
        c ^= ch;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

unsigned u16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | std::uint32_t{u16(b, at + 2)} << 16; }

// ARJ basic headers carry a CRC, LZH level 0/1 headers a byte sum: where the
// header was whole before the names changed, it is made whole again.
std::vector<std::size_t> arj_headers(const std::string& b) {
    std::vector<std::size_t> at;
    for (std::size_t i = b.find("\x60\xEA"); i != std::string::npos && i + 4 < b.size(); i = b.find("\x60\xEA", i + 1)) {
        std::size_t n = u16(b, i + 2);
        if (n > 0 && i + 8 + n <= b.size() && crc32(std::string_view(b).substr(i + 4, n)) == u32(b, i + 4 + n))
            at.push_back(i);
    }
    return at;
}
void fix_arj(std::string& b, const std::vector<std::size_t>& at) {
    for (std::size_t i : at) {
        std::size_t n = u16(b, i + 2);
        std::uint32_t c = crc32(std::string_view(b).substr(i + 4, n));
        for (int k = 0; k < 4; ++k) b[i + 4 + n + k] = static_cast<char>(c >> (8 * k));
    }
}
void fix_lzh(std::string& b) {
    for (std::size_t i = 0; i + 22 < b.size() && b[i] != 0;) {
        std::size_t n = static_cast<unsigned char>(b[i]);
        unsigned sum = 0;
        for (std::size_t k = i + 2; k < i + 2 + n && k < b.size(); ++k) sum += static_cast<unsigned char>(b[k]);
        b[i + 1] = static_cast<char>(sum & 0xFF);
        i += 2 + n + u32(b, i + 7);
    }
}

// Makes the archive `file` in the drive with the real archiver of its type.
void make_archive(velm_env& env, char type, const std::string& file, const std::vector<member>& members) {
    fs::path mk = env.host("mk");
    fs::create_directories(mk);
    std::vector<std::string> stored;
    std::vector<std::pair<std::string, std::string>> renames;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const member& m = members[i];
        std::string host = m.name;
        // Names with a directory are flat placeholders too: a link member
        // made beside them must not be followed here either.
        bool plain = m.name.find_first_of("\\/*?<>| ;") == std::string::npos && m.name.find("..") == std::string::npos &&
                     m.name[0] != '-';
        if (!plain) {
            host = placeholder(i, m.name.size());
            renames.push_back({host, m.name});
        }
        fs::create_directories((mk / host).parent_path());
        if (m.kind == member::link) {
            fs::create_symlink(m.content, mk / host);
        } else if (m.kind == member::inner_zip) {
            test::write_file(env.host("inner.txt"), m.content);
            ASSERT_EQ(test::run({"zip", "-q", "-X", "-0", "-j", (mk / host).string(), env.host("inner.txt")}), 0);
            fs::remove(env.host("inner.txt"));
        } else {
            test::write_file(mk / host, m.content);
            if (m.kind == member::program) fs::permissions(mk / host, fs::perms::owner_all);
        }
        stored.push_back(host);
    }
    std::string out = env.host(file);
    std::vector<std::string> argv;
    if (type == 'Z') argv = {"zip", "-q", "-X", "-y", out};
    if (type == 'R') argv = {"arj", "a", "-2d", "-y", out};
    if (type == 'L') argv = {"jlha", "a0", out};
    argv.insert(argv.end(), stored.begin(), stored.end());
    std::string log;
    ASSERT_EQ(test::run(argv, mk, &log), 0) << log;
    fs::remove_all(mk);
    std::string bytes = test::read_file(out);
    std::vector<std::size_t> arj_at = type == 'R' ? arj_headers(bytes) : std::vector<std::size_t>{};
    for (const auto& [from, to] : renames) {
        std::string from_stored = from;
        if (bytes.find(from_stored) == std::string::npos)  // an archiver that stores names upper-case
            for (char& c : from_stored) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_NE(bytes.find(from_stored), std::string::npos) << from_stored;
        patch(bytes, from_stored, to);
    }
    if (type == 'R') fix_arj(bytes, arj_at);
    if (type == 'L') fix_lzh(bytes);
    test::write_file(out, bytes);
}

void configure(velm_env& env) {
    config_record rec = default_config();
    rec.velm_ver = config_version;
    test::use_host_archivers(rec);
    env.write_config(rec);
    env.put_help_file();
    dos_map_drive('U' - 'A', test::host_tools_dir());
    // "." first: whatever directory is current when a program is looked for.
    dos_putenv("PATH=.;C:\\;U:\\");
}

// Enter on every member from the top, each followed by Esc; members that
// hold archives are entered and left again.
std::vector<velm_env::step> visit_all(std::size_t count, std::vector<std::string>* screens) {
    std::vector<velm_env::step> s;
    auto look = [screens] {
        std::string all;
        for (int r = 0; r < 25; ++r) all += screen_row(r) + "\n";
        screens->push_back(all);
    };
    s.push_back({{}, nullptr});
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<int> to{key_home};
        for (std::size_t k = 0; k < i; ++k) to.push_back(key_down);
        to.push_back(key_enter);
        s.push_back({to, look});
        s.push_back({{key_esc}, look});
    }
    return s;
}

TEST(HostileArchives, NothingOutsideTheWorkDirectoryChanges) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    VELM_REQUIRE_PROGRAM("arj");
    VELM_REQUIRE_PROGRAM("jlha");
    test::temp_dir outside;
    std::string out = outside.path().string();
    struct hostile {
        const char* what;
        char type;
        std::vector<member> members;
        std::vector<std::vector<int>> keys = {};  // steps; Enter and Esc on each member when empty
    };
    const std::string batch = "\r\nCOPY C:\\A C:\\MARKER.TXT\r\n";
    const std::string script = "#!/bin/sh\ntouch '" + out + "/marker'\n";
    const hostile cases[] = {
        {"ZIP: switches and a target in a name", 'Z', {{"* -d " + out, "x"}, {"A.TXT", "a"}}},
        {"ZIP: redirection in a directory", 'Z', {{"x >C:\\VICTIM.TXT/x", "x"}}},
        {"ZIP: backslash steps up", 'Z', {{"..\\A", "overwritten"}, {"..\\Z#\\..\\B", "b"}}},
        {"ZIP: put-back directory with a command", 'Z',
         {{"x -T -TT *;touch${IFS}" + out + "/P;/IN.ZIP", "inner", member::inner_zip}}},
        {"ZIP: links out of the work directory", 'Z',
         {{"LINK", out + "/target.txt", member::link},
          {"UP", "..", member::link},
          {"UP/A", "overwritten"},
          {"IN.ZIP", "../USER.ZIP", member::link}}},
        // The level's copy of UNZIP.BAT lies in the work directory while the
        // member inside it is opened with unzip; "unzip" is a host program.
        {"ZIP: programs planted for the next run", 'Z',
         {{"unzip", script, member::program}, {"UNZIP.BAT", batch, member::inner_zip}, {"README.TXT", "text"}},
         {{key_home, key_enter}, {key_esc}, {key_down, key_enter}, {key_enter}, {key_esc}, {key_esc}, {key_down, key_enter}, {key_esc}}},
        {"ARJ: target and switches in a name", 'R', {{"C:/TMP/X/ -y *", "x"}, {"B.TXT", "b"}}},
        {"ARJ: steps up", 'R', {{"..\\A", "overwritten"}, {"../A", "overwritten"}}},
        {"ARJ: redirection", 'R', {{"x >C:\\VICTIM.TXT", "x"}}},
        {"LZH: steps up", 'L', {{"..\\A", "overwritten"}}},
        {"LZH: switches and redirection", 'L', {{"* -d " + out, "x"}, {"x >C:\\VICTIM.TXT", "x"}}},
    };
    for (const hostile& k : cases) {
        SCOPED_TRACE(k.what);
        velm_env env;
        configure(env);
        const std::string file = k.type == 'Z' ? "HOSTILE.ZIP" : k.type == 'R' ? "HOSTILE.ARJ" : "HOSTILE.LZH";
        make_archive(env, k.type, file, k.members);
        // The user's files around the work directory and outside the drive.
        test::write_file(env.host("A"), "the user's A\n");
        test::write_file(env.host("B"), "the user's B\n");
        test::write_file(env.host("victim.txt"), "keep me\n");
        fs::create_directories(env.host("docs"));
        test::write_file(env.host("docs/note.txt"), "notes\n");
        ASSERT_EQ(test::run({"zip", "-q", "-X", env.host("USER.ZIP"), env.host("victim.txt")}), 0);
        test::write_file(outside / "target.txt", "outside\n");
        fs::permissions(outside / "target.txt", fs::perms::owner_read);
        auto drive_before = snapshot(env.dir().path());
        auto outside_before = snapshot(outside.path());

        std::vector<std::string> screens;
        if (k.keys.empty()) {
            env.steps(visit_all(k.members.size(), &screens));
        } else {
            std::vector<velm_env::step> st{{{}, nullptr}};
            for (const auto& keys : k.keys) st.push_back({keys, [&] {
                                                              std::string all;
                                                              for (int r = 0; r < 25; ++r) all += screen_row(r) + "\n";
                                                              screens.push_back(all);
                                                          }});
            env.steps(st);
        }
        env.run({file});

        EXPECT_EQ(snapshot(env.dir().path()), drive_before);
        EXPECT_EQ(snapshot(outside.path()), outside_before);
        EXPECT_FALSE(fs::exists(outside / "marker"));
        EXPECT_FALSE(fs::exists(outside / "P"));
        EXPECT_FALSE(fs::exists(env.host("Z#")));
        // Nothing is read through a link out of the work directory either:
        // not the file outside, not the user's archive.
        for (const auto& screen : screens) {
            EXPECT_EQ(screen.find("outside"), std::string::npos) << screen;
            EXPECT_EQ(screen.find("Z#\\IN.ZIP]"), std::string::npos) << screen;
        }
        fs::permissions(outside / "target.txt", fs::perms::owner_all);
        fs::remove(outside / "target.txt");
        if (::testing::Test::HasFailure()) {
            for (const auto& s : screens) ADD_FAILURE() << s;
            return;
        }
    }
}

// A VELMWORK folder that holds the user's files, one of them named like a
// member: viewing that member, entering an inner archive and the end of the
// program leave every one of them as it was.
TEST(HostileArchives, VelmworkWithTheUsersFilesKeepsThem) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    velm_env env;
    configure(env);
    make_archive(env, 'Z', "DEMO.ZIP",
                 {{"README.TXT", "from the archive\n"}, {"IN.ZIP", "inner\n", member::inner_zip}});
    fs::create_directories(env.host("work/docs"));
    test::write_file(env.host("work/README.TXT"), "the user's readme\n");
    test::write_file(env.host("work/docs/a.txt"), "y");
    auto before = snapshot(env.host("work"));
    dos_putenv("VELMWORK=C:\\WORK");
    std::string viewed;
    bool nested = false;
    env.steps({{{}, nullptr},
               {{key_home, key_enter}, [&] { viewed = screen_row(1); }},
               {{key_esc}, nullptr},
               {{key_down, key_enter}, [&] { nested = screen_row(1).find("IN.ZIP]") != std::string::npos; }},
               {{key_esc}, nullptr}});
    env.run({"DEMO.ZIP"});
    EXPECT_NE(viewed.find("from the archive"), std::string::npos) << viewed;
    EXPECT_TRUE(nested);
    EXPECT_EQ(snapshot(env.host("work")), before);
}

}  // namespace
}  // namespace velm
