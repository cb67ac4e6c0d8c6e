// The archiver's pick lists and prompts on the headless PC, read back from
// video memory.
#include <gtest/gtest.h>

#include <string>

#include "archiver/archiver.h"
#include "config/config.h"
#include "tests/tui/tui_fixture.h"
#include "tui/keys.h"

namespace velm::test {
namespace {

struct archiver_screen_test : ::testing::Test {
    void SetUp() override {
        reset_screen();
        config_reset();
        reset_archiver_state();
        archiver().services = default_archiver_services();
    }
};

std::string seen[4];

TEST_F(archiver_screen_test, zip_method_pick_list) {
    config().zip_ver = 204;
    init_archiver_table();
    select_archiver('Z');
    // Down twice to "-en", tag it, Enter.
    script({key_down, key_down, ' '},
           [] {
               seen[0] = row_text(1);
               seen[1] = row_text(2);
               seen[2] = row_text(5);
           },
           {key_enter});
    EXPECT_EQ(select_method(method_zip), 0);
    EXPECT_STREQ(archiver().current.method_option, "-en");
    EXPECT_EQ(seen[0].substr(1, 38), "Tag the ZIP compression factor to use.");
    EXPECT_EQ(seen[1].substr(1, 26), "Ony one item may be tagged");
    // The first item was tagged beforehand (the program's defaults) and is no longer.
    EXPECT_NE(seen[2].find("[USE PROGRAM'S DEFAULTS]"), std::string::npos);
    EXPECT_EQ(config().def_fact_zip, '0');

    // Esc keeps the choice.
    script({key_down, ' '}, nullptr, {key_esc});
    EXPECT_EQ(select_method(method_zip), -1);
    EXPECT_STREQ(archiver().current.method_option, "-en");
}

TEST_F(archiver_screen_test, path_mode_refused_for_a_format_without_dirs) {
    init_archiver_table();
    select_archiver('O');
    // "Use Dir Information"; the error box then waits for a key of its own.
    press_key(key_down);
    press_key(key_enter);
    on_first_wait([] { seen[0] = row_text(1); seen[1] = row_text(2); }, {key_enter});
    choose_path_mode();
    EXPECT_EQ(archiver().path_mode, path_no_dirs);
    EXPECT_NE(seen[0].find("Function not supported"), std::string::npos) << seen[0];
    EXPECT_NE(seen[1].find("by this compression PGM"), std::string::npos) << seen[1];
}

TEST_F(archiver_screen_test, replacement_character_box) {
    init_archiver_table();
    select_archiver('W');
    // "_" is refused and asked again; then a shifted T.
    on_first_wait(
        [] {
            seen[0] = row_text(10);
            seen[1] = row_text(11);
            press_char('_');
            set_shift(0x02);
            press_char('T');
            set_shift(0);
        },
        {});
    build_command("C:\\IN\\README.TX_", "C:\\OUT", "README.TX_", nullptr, side_extract);
    EXPECT_STREQ(archiver().command.c_str(), "C:\\IN\\README.TX_ C:\\OUT\\README.TXT");
    EXPECT_NE(seen[0].find("[ENTER REPLACEMENT CHARACTER FOR _ IN FILENAME]"), std::string::npos)
        << seen[0];
    EXPECT_NE(seen[1].find("REPLACEMENT CHAR:"), std::string::npos) << seen[1];

    on_first_wait(nullptr, {key_esc});
    build_command("C:\\IN\\README.TX_", "C:\\OUT", "README.TX_", nullptr, side_extract);
    EXPECT_STREQ(archiver().command.c_str(), "");
}

}  // namespace
}  // namespace velm::test
