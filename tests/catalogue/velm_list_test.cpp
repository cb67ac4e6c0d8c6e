// The developer listing command on a real archive: its lines are what other
// tools' listings get compared with.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace velm::test {
namespace {

TEST(velm_list, prints_detection_and_member_lines) {
    VELM_REQUIRE_PROGRAM("zip");
    temp_dir t;
    std::filesystem::create_directories(t / "doc");
    write_file(t / "doc/readme.txt", std::string(4000, 'r'));
    run({"touch", "-d", "2003-04-05 06:07:08", (t / "doc/readme.txt").string()});
    ASSERT_EQ(run({"zip", "-q", "-9", "a.zip", "doc/readme.txt"}, t.path()), 0);
    std::string out;
    ASSERT_EQ(run({VELM_LIST, (t / "a.zip").string()}, {}, &out), 0);
    EXPECT_NE(out.find("type\tz\n"), std::string::npos) << out;
    EXPECT_NE(out.find("result\t0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("doc/\treadme.txt\t"), std::string::npos) << out;
    EXPECT_NE(out.find("\t4000\t2003-04-05\t06:07:08\tDEFLAT-x\t2\t0\n"), std::string::npos) << out;

    out.clear();
    run({VELM_LIST, "-m", "*.DOC", (t / "a.zip").string()}, {}, &out);
    EXPECT_EQ(out.find("readme.txt"), std::string::npos) << out;
}

}  // namespace
}  // namespace velm::test
