// The archive operations' command lines and list files for formats the
// host has no archiver for (UC2, ZOO): the runs are recorded, and the list
// file is read while its run is under way.
#include <filesystem>
#include <string>
#include <vector>

#include "archiver/operations.h"
#include "archiver_fixture.h"
#include "catalogue/catalogue.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tests/support/test_support.h"
#include "tests/tui/tui_fixture.h"
#include "tui/keys.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

struct operations_fixture : archiver_fixture {
    temp_dir tmp;
    std::vector<std::string> lists;  // the list file's text at each run

    void SetUp() override {
        archiver_fixture::SetUp();
        reset_screen();
        dos_reset();
        dos_map_drive(2, tmp.path().string());
        dos_set_current_drive(2);
        dos_change_dir("C:\\");
        fs::create_directories(tmp / "work");
        startup_state_reset();
        startup().work_dir.assign("C:\\WORK");
        operations_reset();
        catalogue_reset();
        ASSERT_GT(catalogue_allocate(100, 20), 0);
        archiver().services.run_program = [this](const char* line, int mode, int screen, const char*) {
            runs.push_back(std::to_string(mode) + "|" + std::to_string(screen) + "|" + line);
            fs::path list = tmp / "work" / "$Z.$";
            lists.push_back(fs::exists(list) ? read_file(list) : std::string("(none)"));
            return exit_code;
        };
    }
    void TearDown() override {
        catalogue_reset();
        dos_reset();
    }

    // A catalogue of the type: name, directory, version (kept in the packed
    // size, as the UC2 reader does), tagged.
    struct m {
        const char* name;
        const char* dir;
        std::uint32_t version;
        bool tagged;
    };
    void fill(char code, const char* archive, std::vector<m> members) {
        catalogue().type = code;
        dir_table_lookup("", dir_reset_only);
        for (std::size_t i = 0; i < members.size(); ++i) {
            member_record& r = member_at(static_cast<int>(i));
            r = member_record{};
            std::snprintf(r.name, sizeof r.name, "%s", members[i].name);
            r.dir = members[i].dir[0] ? dir_table_lookup(members[i].dir, 0) : 0;
            r.packed_size = members[i].version;
            r.size = 10;
            r.tag = members[i].tagged ? tag_on : 0;
        }
        catalogue().last = static_cast<int>(members.size()) - 1;
        init_archiver_table();
        operations().archive_path.assign(archive);
        operations().current = 0;
    }
};

TEST_F(operations_fixture, uc2_tagged_delete_lists_directory_name_and_version) {
    fill('u', "C:\\A.UC2", {{"README.TXT", "DOCS\\", 2, true}, {"SKIP.TXT", "", 1, false}, {"MAIN.C", "", 5, true}});
    press_key('Y');
    EXPECT_EQ(delete_tagged(), op_reread);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(lists[0], "DOCS\\README.TXT;2\nMAIN.C;5\n");
    EXPECT_NE(runs[0].find("uc.exe d "), std::string::npos) << runs[0];
    EXPECT_NE(runs[0].find("@C:\\WORK\\$z.$"), std::string::npos) << runs[0];
    // The list file went, and so did the tags.
    EXPECT_FALSE(fs::exists(tmp / "work" / "$Z.$"));
    EXPECT_EQ(member_at(0).tag & tag_on, 0);
    EXPECT_EQ(member_at(2).tag & tag_on, 0);
}

TEST_F(operations_fixture, uc2_extract_all_without_paths_goes_by_name_and_version_and_keeps_the_tags) {
    fill('u', "C:\\A.UC2", {{"ONE.TXT", "", 3, false}, {"TWO.TXT", "SUB\\", 1, true}});
    EXPECT_EQ(extract_all(), op_nothing);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(lists[0], "ONE.TXT;3\nSUB\\TWO.TXT;1\n");
    EXPECT_EQ(member_at(0).tag & tag_on, 0);
    EXPECT_EQ(member_at(1).tag & tag_on, tag_on);
}

TEST_F(operations_fixture, a_failing_run_stops_the_one_by_one_extraction_and_the_list_goes_on_failure) {
    // HAP extracts one member a run.
    fill('h', "C:\\A.HAP", {{"A.TXT", "", 0, true}, {"B.TXT", "", 0, true}, {"C.TXT", "", 0, true}});
    exit_code = 4;
    EXPECT_EQ(extract_tagged(), op_failed);
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_TRUE(operations().last_failed);
    // ARJ through its list: the list file is gone after the failed run too.
    runs.clear();
    lists.clear();
    fill('r', "C:\\A.ARJ", {{"A.TXT", "", 0, true}, {"B.TXT", "", 0, true}});
    EXPECT_EQ(extract_tagged(), op_failed);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(lists[0], "A.TXT\nB.TXT\n");
    EXPECT_FALSE(fs::exists(tmp / "work" / "$Z.$"));
}

TEST_F(operations_fixture, copy_into_a_zoo_target_adds_star) {
    fill('z', "C:\\A.ZIP", {{"A.TXT", "", 0, true}});
    write_file(tmp / "new.zoo", "ZOO");
    for (int k : {key_home, key_ctrl_end}) press_key(k);
    for (char c : std::string("C:\\NEW.ZOO")) press_key(c);
    press_key(key_enter);
    EXPECT_EQ(copy_tagged(), op_nothing);
    ASSERT_EQ(runs.size(), 2u) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_NE(runs[0].find("PKUNZIP.EXE"), std::string::npos) << runs[0];
    // The shipped ZOO version takes the alternate row's add, "ahP:".
    EXPECT_EQ(runs[1], "1|0|zoo.exe ahP: C:\\NEW.ZOO *");
    // The copy's folder inside the work directory is gone again.
    EXPECT_FALSE(fs::exists(tmp / "work" / "VELMOP"));
    EXPECT_EQ(archiver().current.type_letter, 'Z');
}

// For the directory window: a whole archive extracted with directories and
// overwriting, and a comment from a file, by the type the file itself has.
TEST_F(operations_fixture, whole_archive_and_comment_from_a_file_by_the_file_type) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("arj");
    write_file(tmp / "a.txt", "a\n");
    ASSERT_EQ(run({"zip", "-q", "x.zip", "a.txt"}, tmp.path()), 0);
    ASSERT_EQ(run({"arj", "a", "-y", "y.arj", "a.txt"}, tmp.path()), 0);
    init_archiver_table();
    EXPECT_EQ(extract_whole_archive("C:\\X.ZIP"), op_nothing);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], "1|0|PKUNZIP.EXE  -o -d C:\\X.ZIP *.*");
    EXPECT_EQ(archiver().path_mode, path_no_dirs);
    EXPECT_FALSE(archiver().overwrite);
    EXPECT_EQ(archive_comment_from_file("C:\\Y.ARJ", "C:\\CMT.TXT"), op_reread);
    EXPECT_EQ(archive_comment_from_file("C:\\X.ZIP", "C:\\CMT.TXT"), op_reread);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1], "2|20|ARJ.EXE c C:\\Y.ARJ -zC:\\CMT.TXT");
    EXPECT_EQ(runs[2], "2|20|PKZIP.EXE  -z C:\\X.ZIP < C:\\CMT.TXT");
    // A name that would be read as more than a file is refused, in a box.
    press_key(key_enter);
    EXPECT_EQ(archive_comment_from_file("C:\\X.ZIP", "C:\\A|B"), op_failed);
    EXPECT_EQ(runs.size(), 3u);
}

}  // namespace
}  // namespace velm::test
