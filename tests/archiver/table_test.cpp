// Start-up adjustments, method and span lists, switches and the UC2 command.
#include "tests/archiver/archiver_fixture.h"

namespace velm::test {
namespace {

using table_test = archiver_fixture;

TEST_F(table_test, select_archiver_copies_the_row_of_the_letter) {
    init_archiver_table();
    // Eleven type letters, each of which must select and become the current row's letter.
    const char letters[] = "ZALOKRSUHWQ";
    for (const char* l = letters; *l; ++l) {
        ASSERT_EQ(select_archiver(*l), 0) << *l;
        EXPECT_EQ(archiver().current.type_letter, *l);
    }
    // An unknown letter returns 1 and leaves the current row as the last good selection ('Q').
    EXPECT_EQ(select_archiver('X'), 1);
    EXPECT_EQ(archiver().current.type_letter, 'Q');  // unchanged
}

TEST_F(table_test, start_up_needs_only_init_archiver_table) {
    // Start-up calls nothing else: init starts from the table as defined, also
    // after an earlier run of it changed rows.
    for (auto& row : archiver().table) row = archiver_record{};
    config().zip_ver = 204;
    init_archiver_table();
    // Running init twice must give the same rows as once, not adjust already adjusted values
    // again.
    init_archiver_table();
    select_archiver('Z');
    EXPECT_STREQ(archiver().current.move, "-m-");
    EXPECT_STREQ(archiver().current.template_, "9 3 CX EF AB 1 2 $ I P WZ");
    EXPECT_STREQ(archiver().current.compress_program, "PKZIP.EXE");
}

TEST_F(table_test, program_fields_follow_the_configuration_record) {
    init_archiver_table();
    select_archiver('R');
    // The field is read back without selecting again, so the current row's program reflects the
    // configuration record as changed.
    copy_field(config().arj_p, "C:\\BIN\\ARJ.EXE");
    EXPECT_STREQ(archiver().current.compress_program, "C:\\BIN\\ARJ.EXE");
    select_archiver('H');
    EXPECT_STREQ(archiver().current.compress_program, "hap.exe");
    EXPECT_STREQ(archiver().current.extract_program, "pah.exe");
    // HAP has no self-extractor program in its row.
    EXPECT_EQ(archiver().current.sfx_program, nullptr);
}

TEST_F(table_test, configuration_repairs) {
    auto& c = config();
    c.unzip_ver = 89;
    c.zip_ver = 204;
    c.info_zip = 'y';
    // Values outside a list's range fall back to '0', values inside it are kept: zip '6' and arj
    // '/' and rar '8' become '0', uc2 '4' stays.
    c.def_fact_zip = '6';  // one past the 1.93 list
    c.def_fact_arj = '/';  // below "0"
    c.def_fact_uc2 = '4';
    c.def_fact_rar = '8';
    init_archiver_table();
    EXPECT_EQ(int{c.unzip_ver}, 204);
    // A lower-case 'y' is not taken as yes: the field becomes 'N' and the archiver's info_zip flag
    // stays false.
    EXPECT_EQ(c.info_zip, 'N');
    EXPECT_FALSE(archiver().info_zip);
    EXPECT_EQ(c.def_fact_zip, '0');
    EXPECT_EQ(c.def_fact_arj, '0');
    EXPECT_EQ(c.def_fact_uc2, '4');
    EXPECT_EQ(c.def_fact_rar, '0');
    // The zip default item '0' is the program's defaults item, whose option text is empty; uc2
    // item '4' gives "-tst".
    EXPECT_EQ(archiver().method_buffer[method_zip], "");
    EXPECT_EQ(archiver().method_buffer[method_uc2], "-tst");
}

TEST_F(table_test, zip_method_list_follows_versions) {
    struct {
        std::int16_t zip_ver;
        char info_zip;
        int count;
        const char* last_option;
    } cases[] = {{192, 'N', 4, "-es"}, {193, 'N', 6, "-e0"}, {300, 'Y', 10, "-9"}};
    for (auto& k : cases) {
        SetUp();
        config().zip_ver = k.zip_ver;
        config().info_zip = k.info_zip;
        // The default factor is set to the last item, so the method buffer must hold the last
        // option; e.g. zip 1.93 has 6 items, '5' gives "-e0".
        config().def_fact_zip = static_cast<char>('0' + k.count - 1);
        init_archiver_table();
        EXPECT_EQ(method_items(method_zip).count, k.count) << k.zip_ver;
        EXPECT_EQ(archiver().method_buffer[method_zip], k.last_option) << k.zip_ver;
    }
}

TEST_F(table_test, method_item_options) {
    // The option is the text before the bracketed description with trailing blanks removed; an
    // item that is only a description gives "".
    EXPECT_EQ(method_item_option("[USE PROGRAM'S DEFAULTS]"), "");
    EXPECT_EQ(method_item_option("-m1 -jm1 [BEST,FASTER MAX COMP]"), "-m1 -jm1");
    EXPECT_EQ(method_item_option("-m0      [STORE ONLY]"), "-m0");
    EXPECT_EQ(method_item_option("-m5 -s [BEST/SOLID]"), "-m5 -s");
}

TEST_F(table_test, select_method_takes_the_tagged_item_for_this_run_only) {
    auto& c = config();
    c.def_fact_arj = '1';
    init_archiver_table();
    select_archiver('R');
    // Default factor '1' of ARJ gives "-m0" at selection.
    EXPECT_STREQ(archiver().current.method_option, "-m0");

    // The fake pick list answers 3 with item 6 tagged; the tagged item, not the answer, decides
    // the option "-m1 -jm".
    pick_answers = {3};
    pick_tags = {{6}};
    EXPECT_EQ(select_method(method_arj), 0);
    EXPECT_STREQ(archiver().current.method_option, "-m1 -jm");
    EXPECT_EQ(c.def_fact_arj, '1');  // the configured default is not changed
    EXPECT_EQ(pick_prompts.back(),
              "Tag the ARJ compression factor to use.|Ony one item may be tagged");

    // Esc returns -1 and the option of the earlier pick stays.
    pick_answers = {-1};  // Esc
    pick_tags = {{2}};
    EXPECT_EQ(select_method(method_arj), -1);
    EXPECT_STREQ(archiver().current.method_option, "-m1 -jm");
}

TEST_F(table_test, select_method_pretags_the_current_choice) {
    config().def_fact_rar = '3';
    init_archiver_table();
    bool tagged[8] = {};
    // The pick list is replaced to look at the items as passed: mode 2 is asserted, and returning
    // -1 acts as Esc.
    archiver().services.pick_list = [&](int, int, archiver_pick_item* items, int count,
                                        const char*, const char*, int, int mode) {
        EXPECT_EQ(mode, 2);
        for (int i = 0; i < count; ++i) tagged[i] = items[i].tagged;
        return -1;
    };
    select_method(method_rar);
    // Only item 3 is pretagged, matching def_fact_rar '3'.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(tagged[i], i == 3) << i;
}

TEST_F(table_test, path_mode_pick_list) {
    init_archiver_table();
    select_archiver('R');
    // Answer 2 picks path_recurse; Esc afterwards leaves it as it was.
    pick_answers = {2};
    choose_path_mode();
    EXPECT_EQ(archiver().path_mode, path_recurse);
    EXPECT_EQ(pick_prompts.back(),
              "Highlight option to be used when adding and extracting|to/from compressed files");
    pick_answers = {-1};
    choose_path_mode();
    EXPECT_EQ(archiver().path_mode, path_recurse);

    // ARC stores no directories.
    select_archiver('A');
    // ARC refuses the dir mode picked by answer 1 with the not-supported box, and the mode ends as
    // path_no_dirs.
    pick_answers = {1};
    choose_path_mode();
    EXPECT_EQ(archiver().path_mode, path_no_dirs);
    EXPECT_EQ(boxes, std::vector<std::string>{"Function not supported|by this compression PGM"});
}

TEST_F(table_test, authenticity_needs_pkzip_1_10) {
    // Below PKZIP 1.10 the toggle leaves authenticity off; at 1.10 it turns it on.
    config().zip_ver = 109;
    toggle_authenticity();
    EXPECT_FALSE(archiver().authenticity);
    config().zip_ver = 110;
    toggle_authenticity();
    EXPECT_TRUE(archiver().authenticity);
}

TEST_F(table_test, hap_texts_by_version_and_processor) {
    struct {
        std::int16_t hap_var;
        bool is386;
        const char* add;
        const char* move;
    } cases[] = {{313, true, "a ", nullptr}, {314, false, "a ", "m "}, {314, true, "a3", "m3"}};
    for (auto& k : cases) {
        SetUp();
        config().hap_var = k.hap_var;
        is_386 = k.is386;
        init_archiver_table();
        select_archiver('H');
        EXPECT_STREQ(archiver().current.add, k.add);
        if (k.move)
            EXPECT_STREQ(archiver().current.move, k.move);
        else
            EXPECT_EQ(archiver().current.move, nullptr);
    }
}

TEST_F(table_test, span_options) {
    // Each span item's option is its text before the description, in list order.
    const char* expected[span_option_count] = {"-&", "-&f", "-&fl", "-&u", "-&ul", "-&w"};
    for (int i = 0; i < span_option_count; ++i)
        EXPECT_EQ(span_item_option(span_option_items[i]), expected[i]);
}

TEST_F(table_test, option_set_reset_points_slot_two_at_the_password) {
    init_archiver_table();
    select_archiver('R');
    copy_field(archiver().password, "pw");
    // Every slot is filled first so the reset can be seen clearing each one.
    archiver().options = option_set{"e", nullptr, "-m1", "x", "-w", "D:"};
    reset_option_set();
    const option_set& o = archiver().options;
    EXPECT_EQ(o.command, nullptr);
    // After the reset only the password slot is set, pointing at the archiver's own password
    // buffer.
    EXPECT_EQ(o.password, archiver().password);
    EXPECT_EQ(o.method, nullptr);
    EXPECT_EQ(o.extra, nullptr);
    EXPECT_EQ(o.work_option, nullptr);
    EXPECT_EQ(o.work_dir, nullptr);
}

TEST_F(table_test, configure_uc2) {
    configure_uc2();
    // The configuration run of UC2 is recorded once with the program from the configuration.
    EXPECT_EQ(runs, std::vector<std::string>{"3|11|uc.exe"});
    // A nonzero exit code from the configuration run records no program box.
    exit_code = 7;  // not reported
    configure_uc2();
    EXPECT_TRUE(prog_boxes.empty());
    config().uc_pgm[0] = '\0';
    // With no UC2 program configured nothing more runs and a box says UC2 is not configured.
    configure_uc2();
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(boxes, std::vector<std::string>{"VELM not configured for UC2| "});
}

}  // namespace
}  // namespace velm::test
