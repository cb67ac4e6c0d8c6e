// The boxes behind the notices of the INI reader and the catalogue.
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "config/ini.h"
#include "tests/support/test_support.h"
#include "tui/boxes.h"
#include "tui/keys.h"
#include "tui/screen.h"
#include "tui_fixture.h"

namespace velm {
namespace {

using test::row_text;

// Strips spaces at both ends only. When the text is empty or all spaces, find_first_not_of gives
// npos and the early "" return keeps b - a + 1 from being computed on npos.
std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The INI reader finds only velm.ev in the current DOS directory and reports it through the
// callback set below. The box is read at its first key wait, and Enter closes it.
TEST(Notices, VelmEvInPlaceOfVelmIniShowsTheWarningBox) {
    test::reset_screen();
    dos_reset();
    ini_reset();
    velm::test::temp_dir dir;
    velm::test::write_file(dir / "velm.ev", "[PRINTERS]\r\nLASER=HP\r\n");
    std::string dos_dir;
    ASSERT_EQ(host_to_dos(dir.path().string(), &dos_dir), 0);
    ASSERT_EQ(dos_change_dir(dos_dir), 0);
    ini_set_ev_notice(info_notice, nullptr);
    // Static, because the capture lambda given to script converts to a plain function pointer and
    // cannot capture locals.
    static std::vector<std::string> rows;
    rows.clear();
    test::script({}, [] { for (int r = 0; r <= 3; ++r) rows.push_back(row_text(r)); }, {key_enter});
    EXPECT_EQ(ini_open(), 0);
    ini_close();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_NE(rows[0].find("[INFO/WARNING MESSAGE]"), std::string::npos);
    // substr(1, 78) leaves out the frame cells at columns 0 and 79 before trimming, so only the
    // centred message is compared.
    EXPECT_EQ(trim(rows[1].substr(1, 78)), "Using VELM.EV instead of VELM.INI");
    EXPECT_EQ(trim(rows[2].substr(1, 78)), "PLEASE READ DOCS ABOUT VELM.EV CHANGES!!");
    EXPECT_NE(rows[3].find("[NEXT RELEASE WILL NOT SUPPORT VELM.EV]"), std::string::npos);
    ini_reset();
}

TEST(Notices, BackupDiskPromptIsAnInfoBox) {
    test::reset_screen();
    static std::vector<std::string> rows;
    rows.clear();
    // Rows 1 to 3 are the box's two lines and its bottom frame. The prompt line is not a row of
    // the box body; it appears bracketed in the frame at row 3.
    test::script({}, [] { for (int r = 1; r <= 3; ++r) rows.push_back(row_text(r)); }, {key_enter});
    info_notice("Insert next backup disk", "A:\\PKBACK#.002", "Press any key when ready.", nullptr);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(trim(rows[0].substr(1, 78)), "Insert next backup disk");
    EXPECT_EQ(trim(rows[1].substr(1, 78)), "A:\\PKBACK#.002");
    EXPECT_NE(rows[2].find("[Press any key when ready.]"), std::string::npos);
}

}  // namespace
}  // namespace velm
