/*
 * Tests the help viewer against a help file written into the fixture's C: drive, where each line
 * that starts with '*' names a topic. The first test opens the file itself through dos_open and
 * sets the viewer's handle and open flag before calling help_find_topic. The other tests leave
 * opening to help_show. Scripted key steps capture all 25 screen rows at each wait, so a test can
 * check what each page showed after help_show returns.
 */
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "tools/help_viewer.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_fixture.h"
#include "velm_fixture.h"

namespace velm {
namespace {

using test::screen_row;
using test::velm_env;

std::string topic_file(int lines, int width = 0) {
    std::string s = "*other\nnot this\n*main words after the name\n";
    for (int i = 1; i <= lines; ++i) {
        std::string l = "line " + std::to_string(i);
        l.resize(std::max<std::size_t>(l.size(), static_cast<std::size_t>(width)), '.');
        s += l + "\n";
    }
    s += "*toolongname\nlong one\n*end\n*after\nnever found\n";
    return s;
}

TEST(Help, TopicsAreFoundByTheirFirstEightCharacters) {
    velm_env env;
    test::write_file(env.host("velm.hlp"), topic_file(3));
    help_init("C:\\VELM.HLP", key_f1);
    int h;
    ASSERT_EQ(dos_open("C:\\VELM.HLP", 0, &h), 0);
    // The handle and flag are set by hand so that help_find_topic can read the file without
    // help_show.
    help().handle = h;
    help().file_open = true;
    EXPECT_EQ(help_find_topic("main"), 0);
    EXPECT_EQ(help().lines, 4);
    EXPECT_EQ(help().width, 23);
    EXPECT_EQ(help_find_topic("toolongn"), 0);
    EXPECT_EQ(help_find_topic("after"), 1);  // behind *end
    EXPECT_EQ(help_find_topic("Main"), 1);   // names are compared exactly
    help_close();
}

TEST(Help, ShortTopicIsCentredAndShownAgainOnAnyKey) {
    velm_env env;
    test::write_file(env.host("velm.hlp"), topic_file(10));
    help_init("C:\\VELM.HLP", key_f1);
    std::vector<std::string> first, again;
    env.steps({{{}, [&] { for (int r = 0; r < 25; ++r) first.push_back(screen_row(r)); }},
               {{'x'}, [&] { for (int r = 0; r < 25; ++r) again.push_back(screen_row(r)); }},
               {{key_esc}, nullptr}});
    // Start the first wait with nothing typed.
    help_show("main");
    ASSERT_EQ(first.size(), 25u);
    // N = 11 on 25 rows: top 7, bottom 17, W = 23.
    // A narrow window: the page number and the topic name cover its title.
    EXPECT_EQ(first[7].substr(28, 23), "\xD5(PAGE 1)HEL{    main}\xB8");
    // The topic fills the window to its bottom frame row.
    EXPECT_EQ(first[17].substr(28, 8), "\xD4line 10");
    EXPECT_EQ(first[8].substr(29, 6), "line 1");
    // With a one-page topic, 'x' redraws the same page instead of leaving.
    EXPECT_EQ(again[8].substr(29, 6), "line 1");
    EXPECT_FALSE(help().open);
}

TEST(Help, LongTopicPagesWithTheLongFooter) {
    velm_env env;
    test::write_file(env.host("velm.hlp"), topic_file(40, 50));
    help_init("C:\\VELM.HLP", key_f1);
    std::vector<std::string> page1, page2;
    env.steps({{{}, [&] { for (int r = 0; r < 25; ++r) page1.push_back(screen_row(r)); }},
               {{'x'}, [&] { for (int r = 0; r < 25; ++r) page2.push_back(screen_row(r)); }},
               {{key_esc}, nullptr}});
    help_show("main");
    ASSERT_EQ(page1.size(), 25u);
    EXPECT_NE(page1[1].find("(PAGE 1)"), std::string::npos) << page1[1];
    EXPECT_NE(page1[23].find("ESC=RETURN] [ANY-OTHER-KEY=NEXT/PREV"), std::string::npos) << page1[23];
    EXPECT_NE(page1[2].find("line 1."), std::string::npos);
    EXPECT_NE(page1[22].find("line 21."), std::string::npos) << page1[22];
    EXPECT_NE(page2[1].find("(PAGE 2)"), std::string::npos);
    EXPECT_NE(page2[2].find("line 22."), std::string::npos) << page2[2];
}

}  // namespace
}  // namespace velm
