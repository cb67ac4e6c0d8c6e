// A backup set split by zip -s across three disks, read disk by disk from
// A: (a throw-away folder that holds one volume at a time, or diskette
// images): VELM asks for each next disk and lists every member.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

// The volumes of a set split by zip -s across three disks, in made.
std::vector<std::string> make_set(const fs::path& made) {
    for (int i = 0; i < 3; ++i) test::write_file(made / ("part" + std::to_string(i) + ".bin"), noise(60000, i + 1));
    test::write_file(made / "last.txt", "the last member\n");
    EXPECT_EQ(test::run({"zip", "-q", "-X", "-s", "64k", "set.zip", "part0.bin", "part1.bin", "part2.bin", "last.txt"},
                        made),
              0);
    const std::vector<std::string> volumes = {"set.z01", "set.z02", "set.zip"};
    for (const auto& v : volumes) EXPECT_TRUE(fs::exists(made / v)) << v;
    EXPECT_FALSE(fs::exists(made / "set.z03"));
    return volumes;
}

// Opens A:\PKBACK#.001 with disk 1 in the drive, puts in the next disk at
// each prompt and checks the prompts and the listing of every member.
void read_set_disk_by_disk(velm_env& env, const std::function<void(int)>& insert_disk) {
    insert_disk(1);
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
}

TEST(BackupSet, ReadDiskByDiskFromA) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    test::temp_dir made, drive_a;
    const auto volumes = make_set(made.path());
    // A: is a folder that holds one volume at a time.
    dos_map_drive(0, drive_a.path().string());
    read_set_disk_by_disk(env, [&](int n) {
        for (const auto& e : fs::directory_iterator(drive_a.path())) fs::remove(e.path());
        char name[16];
        std::snprintf(name, sizeof name, "PKBACK#.%03d", n);
        fs::copy_file(made / volumes[static_cast<std::size_t>(n - 1)], drive_a / name);
    });
    dos_map_drive(0, "");
}

// velm A:\PKBACK#.002: after "Insert first disk of backup set" the first
// disk's file is opened and read through to the end, disk by disk; the
// window names the first volume.
TEST(BackupSet, OpenedFromALaterDiskReadsTheFirst) {
    VELM_REQUIRE_PROGRAM("zip");
    velm_env env;
    test::temp_dir made, drive_a;
    const auto volumes = make_set(made.path());
    dos_map_drive(0, drive_a.path().string());
    auto insert_disk = [&](int n) {
        for (const auto& e : fs::directory_iterator(drive_a.path())) fs::remove(e.path());
        char name[16];
        std::snprintf(name, sizeof name, "PKBACK#.%03d", n);
        fs::copy_file(made / volumes[static_cast<std::size_t>(n - 1)], drive_a / name);
    };
    insert_disk(2);
    env.write_config();
    env.put_help_file();
    auto screen = [] {
        std::string t;
        for (int r = 0; r < 25; ++r) t += screen_row(r) + "\n";
        return t;
    };
    std::vector<std::string> seen;
    env.steps({
        {{}, [&] {
             seen.push_back(screen());
             insert_disk(1);
         }},
        {{' '}, [&] {
             seen.push_back(screen());
             insert_disk(2);
         }},
        {{' '}, [&] {
             seen.push_back(screen());
             insert_disk(3);
         }},
        {{' '}, [&] { seen.push_back(screen()); }},
    });
    int code = env.run({"A:\\PKBACK#.002"});
    ASSERT_EQ(seen.size(), 4u) << "ended with " << code;
    EXPECT_NE(seen[0].find("Insert first disk of backup set"), std::string::npos) << seen[0];
    EXPECT_NE(seen[1].find("A:\\PKBACK#.002"), std::string::npos) << seen[1];
    EXPECT_NE(seen[2].find("A:\\PKBACK#.003"), std::string::npos) << seen[2];
    EXPECT_NE(seen[3].find("[A:\\PKBACK#.001]"), std::string::npos) << seen[3];
    EXPECT_NE(seen[3].find("last     txt"), std::string::npos) << seen[3];
    EXPECT_EQ(code, 0);  // Alt-Q after the last look
    dos_map_drive(0, "");
}

// The same set on three diskette images, the drive's image a link that is
// pointed at the next diskette as the user changes disks.
TEST(BackupSet, ReadDiskByDiskFromDisketteImages) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("mformat");
    VELM_REQUIRE_PROGRAM("mcopy");
    velm_env env;
    test::temp_dir made, disks;
    const auto volumes = make_set(made.path());
    for (int n = 1; n <= 3; ++n) {
        std::string img = (disks / ("disk" + std::to_string(n) + ".img")).string();
        ASSERT_EQ(test::run({"mformat", "-C", "-f", "360", "-i", img, "::"}), 0);
        char name[16];
        std::snprintf(name, sizeof name, "::/PKBACK#.%03d", n);
        ASSERT_EQ(test::run({"mcopy", "-i", img, (made / volumes[static_cast<std::size_t>(n - 1)]).string(), name}), 0);
    }
    const fs::path drive = disks / "a.img";
    dos_map_floppy(0, drive.string());
    read_set_disk_by_disk(env, [&](int n) {
        fs::remove(drive);
        fs::create_symlink(disks / ("disk" + std::to_string(n) + ".img"), drive);
    });
    dos_map_floppy(0, "");
}

}  // namespace
}  // namespace velm
