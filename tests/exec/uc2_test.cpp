// The UC2 reader's program run: the dump command goes through run_program
// (swapped, screen untouched), the catalogue's dump parser reads the result,
// and neither temporary file is left behind, listed or not.
#include "catalogue/catalogue.h"
#include "exec/uc2_run.h"
#include "base/fixed_str.h"
#include "platform/program_start.h"
#include "config/config.h"
#include "tests/exec/exec_fixture.h"
#include "tests/tui/tui_fixture.h"
#include "tui/keys.h"
#include "tui/ui_state.h"

namespace velm::test {
namespace {

class uc2_listing : public exec_fixture {
protected:
    void SetUp() override {
        exec_fixture::SetUp();
        reset_screen();
        ui().input.time_slice = [] { press_key(key_enter); };  // no run may hang on a key
        std::filesystem::create_symlink(VELM_FAKE_UC, tmp / "bin" / "uc");
        catalogue_reset();
        ASSERT_GT(catalogue_allocate(100, 10), 0);
        copy_field(config().uc_pgm, "UC.EXE");
        catalogue().hooks.run_uc2 = run_uc2_listing;
    }
    void TearDown() override {
        ui().input.time_slice = nullptr;
        catalogue_reset();
        config_reset();
        exec_fixture::TearDown();
    }
    // Everything in the current directory but the archive.
    std::vector<std::string> leftovers() {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(host("work")))
            if (e.path().extension() != ".uc2") v.push_back(e.path().filename().string());
        return v;
    }
};

TEST_F(uc2_listing, dump_read_into_the_catalogue) {
    touch("work/good.uc2", "UC2\x1a");
    ASSERT_EQ(read_uc2("C:\\WORK\\GOOD.UC2", 0), rd_ok);
    ASSERT_EQ(member_count(), 2);
    EXPECT_STREQ(member_at(0).name, "README.TXT");
    EXPECT_EQ(std::uint32_t{member_at(0).packed_size}, 3u);  // the member's UC2 version
    EXPECT_EQ(std::uint32_t{member_at(0).size}, 1234u);
    EXPECT_STREQ(member_at(1).name, "GUIDE.DOC");
    EXPECT_EQ(dir_text(std::uint32_t{member_at(1).dir}), "DOCS");
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
}

TEST_F(uc2_listing, refused_archive_leaves_nothing) {
    touch("work/bad.uc2", "UC2\x1a");
    EXPECT_EQ(read_uc2("C:\\WORK\\BAD.UC2", 0), rd_bad_header);
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    // No UC2 program at all: the run fails, still nothing left behind.
    copy_field(config().uc_pgm, "C:\\NOWHERE\\UC.EXE");
    EXPECT_EQ(read_uc2("C:\\WORK\\BAD.UC2", 0), rd_bad_header);
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
}

}  // namespace
}  // namespace velm::test
