// A backup set split by zip -s across three disks, read disk by disk from
// A: (a throw-away folder that holds one volume at a time): VELM asks for
// each next disk and lists every member.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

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

std::string noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

TEST(BackupSet, ReadDiskByDiskFromA) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    test::temp_dir made, drive_a;
    for (int i = 0; i < 3; ++i) test::write_file(made / ("part" + std::to_string(i) + ".bin"), noise(60000, i + 1));
    test::write_file(made / "last.txt", "the last member\n");
    ASSERT_EQ(test::run({"zip", "-q", "-X", "-s", "64k", "set.zip", "part0.bin", "part1.bin", "part2.bin", "last.txt"},
                        made.path()),
              0);
    // The volumes in PKBACK# naming, one disk each.
    const std::vector<std::string> volumes = {"set.z01", "set.z02", "set.zip"};
    for (const auto& v : volumes) ASSERT_TRUE(fs::exists(made / v)) << v;
    ASSERT_FALSE(fs::exists(made / "set.z03"));
    auto insert_disk = [&](int n) {
        for (const auto& e : fs::directory_iterator(drive_a.path())) fs::remove(e.path());
        char name[16];
        std::snprintf(name, sizeof name, "PKBACK#.%03d", n);
        fs::copy_file(made / volumes[static_cast<std::size_t>(n - 1)], drive_a / name);
    };
    insert_disk(1);
    dos_map_drive(0, drive_a.path().string());
    env.write_config();
    env.put_help_file();
    std::vector<std::string> prompts;
    std::vector<std::string> listing;
    auto prompt_text = [] {
        std::string t;
        for (int r = 0; r < 25; ++r)
            if (screen_row(r).find("Insert next backup disk") != std::string::npos)
                t = screen_row(r) + screen_row(r + 1);
        return t;
    };
    env.steps({
        {{}, [&] {
             prompts.push_back(prompt_text());
             insert_disk(2);
         }},
        {{' '}, [&] {
             prompts.push_back(prompt_text());
             insert_disk(3);
         }},
        {{' '}, [&] {
             for (int r = 4; r < 8; ++r) listing.push_back(screen_row(r).substr(1, 40));
         }},
    });
    env.run({"A:\\PKBACK#.001"});
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_NE(prompts[0].find("A:\\PKBACK#.002"), std::string::npos) << prompts[0];
    EXPECT_NE(prompts[1].find("A:\\PKBACK#.003"), std::string::npos) << prompts[1];
    ASSERT_EQ(listing.size(), 4u);
    EXPECT_NE(listing[0].find("part0    bin"), std::string::npos) << listing[0];
    EXPECT_NE(listing[1].find("part1    bin"), std::string::npos) << listing[1];
    EXPECT_NE(listing[2].find("part2    bin"), std::string::npos) << listing[2];
    EXPECT_NE(listing[3].find("last     txt"), std::string::npos) << listing[3];
    dos_map_drive(0, "");
}

}  // namespace
}  // namespace velm
