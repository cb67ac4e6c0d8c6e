// The archive operations through the window's keys, with real archives and
// the real archivers: Info-ZIP's zip/unzip as they are, and the DOS front
// ends (PKZIP, PKUNZIP, ARJ) over the host's programs. The host's arj itself
// is left out: it matches member names only with "/", and VELM hands it the
// DOS form. Each result is checked from outside (the host's
// lister, the extracted bytes) and through the window after its re-read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archiver/host_profile.h"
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

// How one format is made and which programs VELM is configured with.
struct format_case {
    const char* label;
    const char* archive;  // DOS name in C:\ .
    bool front_ends;      // the shipped DOS program names, through dosbin/
    const char* maker;    // host program that makes the fixture
};

const format_case formats[] = {
    {"zip_info", "TEST.ZIP", false, "zip"},
    {"zip_pkzip", "TEST.ZIP", true, "zip"},
    {"arj_front", "TEST.ARJ", true, "arj"},
};

std::string name_of(const ::testing::TestParamInfo<format_case>& i) { return i.param.label; }

struct operations_test : ::testing::TestWithParam<format_case> {
    velm_env env;

    void SetUp() override {
        const format_case& f = GetParam();
        if (!test::have_program(f.maker)) GTEST_SKIP() << f.maker << " not installed";
        if (f.maker == std::string("zip") && !test::have_program("unzip")) GTEST_SKIP() << "unzip not installed";
        fs::create_directories(env.host("src/docs"));
        fs::create_directories(env.host("out"));
        test::write_file(env.host("src/alpha.txt"), std::string(1000, 'a'));
        test::write_file(env.host("src/beta.txt"), "beta\n");
        test::write_file(env.host("src/docs/gamma.txt"), std::string(300, 'g'));
        std::vector<std::string> members{"alpha.txt", "beta.txt", "docs/gamma.txt"};
        std::vector<std::string> argv;
        if (f.maker == std::string("zip")) argv = {"zip", "-q", "-X", "../" + lower(f.archive)};
        else argv = {"arj", "a", "-2d", "-y", "../" + lower(f.archive)};
        argv.insert(argv.end(), members.begin(), members.end());
        ASSERT_EQ(test::run(argv, env.host("src")), 0);

        config_record rec = default_config();
        rec.velm_ver = config_version;
        if (!f.front_ends) apply_host_profile(rec);
        copy_field(rec.default_ex_dir, "C:\\OUT");
        env.write_config(rec);
        env.put_help_file();
        // The host's archivers on a drive of their own, the front ends on another.
        dos_map_drive('U' - 'A', "/usr/bin");
        dos_map_drive('E' - 'A', VELM_DOSBIN_DIR);
        dos_putenv(f.front_ends ? "PATH=C:\\;E:\\;U:\\" : "PATH=C:\\;U:\\");
    }

    static std::string lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    // Member names as the host's lister sees them, sorted.
    std::vector<std::string> host_listing() {
        std::string out;
        std::string path = env.host(lower(GetParam().archive));
        std::vector<std::string> names;
        bool zip = GetParam().maker == std::string("zip");
        if (zip) test::run({"unzip", "-Z1", path}, {}, &out);
        else test::run({"arj", "v", path}, {}, &out);
        std::size_t p = 0;
        while (p < out.size()) {
            std::size_t e = out.find('\n', p);
            if (e == std::string::npos) e = out.size();
            std::string line = out.substr(p, e - p);
            p = e + 1;
            if (zip) {
                if (!line.empty()) names.push_back(line);
            } else if (line.size() > 5 && line[3] == ')' && std::isdigit(static_cast<unsigned char>(line[0]))) {
                names.push_back(line.substr(5));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The member names the window shows (rows 4 on: name and extension columns).
    static std::vector<std::string> window_names() {
        std::vector<std::string> names;
        for (int r = 4; r < 24; ++r) {
            std::string row = screen_row(r);
            std::string name = row.substr(3, 8), ext = row.substr(12, 3);
            while (!name.empty() && name.back() == ' ') name.pop_back();
            while (!ext.empty() && ext.back() == ' ') ext.pop_back();
            if (name.empty()) continue;
            names.push_back(lower(ext.empty() ? name : name + "." + ext));
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string out_file(const std::string& name) {
        fs::path p = fs::path(env.host("out")) / name;
        return fs::exists(p) ? test::read_file(p) : std::string("(missing)");
    }
};

TEST_P(operations_test, e_extracts_the_highlighted_member_and_ctrl_e_the_tagged_ones) {
    std::vector<std::string> shown;
    // E on the first member; then tag the second and third, Ctrl-E.
    env.steps({{{'E'}, [&] {}},
               {{key_down, key_space, key_space, key_ctrl_e}, [&] { shown = window_names(); }}});
    env.run({GetParam().archive});
    EXPECT_EQ(out_file("alpha.txt"), std::string(1000, 'a')) << env.out();
    EXPECT_EQ(out_file("beta.txt"), "beta\n");
    // Path mode 0: the member's directory is not recreated.
    EXPECT_EQ(out_file("gamma.txt"), std::string(300, 'g'));
    // Extraction leaves the archive as it was.
    EXPECT_EQ(host_listing(), (std::vector<std::string>{"alpha.txt", "beta.txt", "docs/gamma.txt"}));
    EXPECT_EQ(shown, (std::vector<std::string>{"alpha.txt", "beta.txt", "gamma.txt"}));
}

TEST_P(operations_test, alt_x_extracts_all_and_alt_n_skips_older_copies) {
    test::write_file(env.host("out/beta.txt"), "kept\n");
    ASSERT_EQ(test::run({"touch", "-d", "2099-01-01 00:00:00", "beta.txt"}, env.host("out")), 0);
    env.steps({{{key_alt_n}, [&] {}}});
    env.run({GetParam().archive});
    EXPECT_EQ(out_file("alpha.txt"), std::string(1000, 'a')) << env.out();
    EXPECT_EQ(out_file("beta.txt"), "kept\n");
    EXPECT_EQ(out_file("gamma.txt"), std::string(300, 'g'));
}

TEST_P(operations_test, del_deletes_the_highlighted_member_after_y_and_the_window_rereads) {
    std::vector<std::string> after_del, after_n, after_ctrl_d;
    // Del on the first member, N: nothing. Del, Y: one fewer.
    env.steps({{{key_del, 'N'}, [&] { after_n = window_names(); }},
               {{key_del, 'Y'}, [&] { after_del = window_names(); }}});
    env.run({GetParam().archive});
    EXPECT_EQ(after_n.size(), 3u) << env.out();
    EXPECT_EQ(after_del, (std::vector<std::string>{"beta.txt", "gamma.txt"}));
    EXPECT_EQ(host_listing(), (std::vector<std::string>{"beta.txt", "docs/gamma.txt"}));
}

TEST_P(operations_test, ctrl_d_deletes_the_tagged_members) {
    std::vector<std::string> after;
    env.steps({{{key_space, key_space, key_ctrl_d, 'Y'}, [&] { after = window_names(); }}});
    env.run({GetParam().archive});
    EXPECT_EQ(host_listing().size(), 1u) << env.out();
    EXPECT_EQ(after.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(formats, operations_test, ::testing::ValuesIn(formats), name_of);

}  // namespace
}  // namespace velm
