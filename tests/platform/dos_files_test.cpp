// DOS file services over real host directories.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/dos.h"
#include "platform/host_entry.h"
#include "platform/program_start.h"
#include "tests/support/test_support.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class DosFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dos_reset();
        dos_map_drive(3, tmp.path().string());
        dos_set_current_drive(3);
        dos_set_dta(&dta);
    }
    void TearDown() override { dos_reset(); }

    // Every name find first/next gives for a pattern and attribute.
    std::vector<std::string> find_all(std::string_view pattern, std::uint8_t attr, int* first_rc = nullptr) {
        std::vector<std::string> names;
        int rc = dos_find_first(pattern, attr);
        if (first_rc) *first_rc = rc;
        while (rc == 0) {
            names.emplace_back(dta.name);
            rc = dos_find_next();
        }
        EXPECT_EQ(rc, first_rc && *first_rc ? *first_rc : 18);
        return names;
    }

    std::string read_dos(std::string_view path) {
        int h = -1;
        EXPECT_EQ(dos_open(path, dos_open_read, &h), 0) << path;
        if (h < 0) return {};
        char buf[256];
        std::size_t got = 0;
        EXPECT_EQ(dos_read(h, buf, sizeof buf, &got), 0);
        dos_close(h);
        return std::string(buf, got);
    }

    test::temp_dir tmp;
    dos_find_data dta{};
};

TEST_F(DosFiles, LongNamesAndCaseCollisionsGetStableAliases) {
    write_file(tmp / "LongFileName.txt", "one");
    write_file(tmp / "longfilextra.txt", "two");
    write_file(tmp / "README.TXT", "upper");
    write_file(tmp / "readme.txt", "lower");
    write_file(tmp / "plain.dat", "plain");
    write_file(tmp / "a b.c", "blank");
    write_file(tmp / "archive.tar.gz", "tgz");
    fs::create_directory(tmp / "Program Files");

    auto names = find_all("D:\\*.*", 0x37);
    std::set<std::string> got(names.begin(), names.end());
    std::set<std::string> want{"LONGFI~1.TXT", "LONGFI~2.TXT", "README.TXT", "README~1.TXT",
                               "PLAIN.DAT",    "AB~1.C",       "ARCHIV~1.GZ", "PROGRA~1"};
    EXPECT_EQ(got, want);
    // Same directory, same aliases.
    EXPECT_EQ(find_all("D:\\*.*", 0x37), names);

    // Each alias opens its own host file; names match without regard to case.
    EXPECT_EQ(read_dos("D:\\LONGFI~1.TXT"), "one");
    EXPECT_EQ(read_dos("d:\\longfi~2.txt"), "two");
    EXPECT_EQ(read_dos("README.TXT"), "upper");
    EXPECT_EQ(read_dos("README~1.TXT"), "lower");
    EXPECT_EQ(read_dos("d:plain.dat"), "plain");
    // The long name typed as it is also opens the file.
    EXPECT_EQ(read_dos("D:\\LongFileName.TXT"), "one");
    EXPECT_EQ(dos_change_dir("\\PROGRA~1"), 0);
    std::string cwd;
    EXPECT_EQ(dos_get_current_dir(0, &cwd), 0);
    EXPECT_EQ(cwd, "PROGRA~1");
}

TEST_F(DosFiles, NamesStayWithTheirFilesWhenTheDirectoryChanges) {
    write_file(tmp / "longfile one.txt", "one");
    write_file(tmp / "readme.txt", "lower");
    std::string full;
    ASSERT_EQ(host_to_dos((tmp / "longfile one.txt").string(), &full), 0);
    EXPECT_EQ(full, "D:\\LONGFI~1.TXT");
    ASSERT_EQ(dos_find_first("README.TXT", 0), 0);
    // Names that sort first arrive: what was handed out keeps its meaning.
    write_file(tmp / "longfile a.txt", "a");
    write_file(tmp / "README.TXT", "upper");
    EXPECT_EQ(read_dos("D:\\LONGFI~1.TXT"), "one");
    EXPECT_EQ(read_dos("D:\\LONGFI~2.TXT"), "a");
    EXPECT_EQ(read_dos("README.TXT"), "lower");
    EXPECT_EQ(read_dos("README~1.TXT"), "upper");
    // A fresh start names the directory in sorted order again.
    dos_reset();
    dos_map_drive(3, tmp.path().string());
    EXPECT_EQ(read_dos("D:\\LONGFI~1.TXT"), "a");
    EXPECT_EQ(read_dos("D:\\README.TXT"), "upper");
}

// A lookup of one name, made before anything else in the directory, gives
// what a lookup after listing the whole directory gives.
TEST_F(DosFiles, SingleLookupsAgreeWithTheFullListing) {
    write_file(tmp / "README.TXT", "upper");
    write_file(tmp / "Readme.txt", "mixed");
    write_file(tmp / "readme.txt", "lower");
    write_file(tmp / "Xvfb", "x");
    write_file(tmp / "zip", "z");
    write_file(tmp / "Longer Name.txt", "long");
    fs::create_directory(tmp / "Zip");
    fs::create_directory(tmp / "Dir");
    fs::permissions(tmp / "Xvfb", fs::perms::owner_all);
    fs::permissions(tmp / "zip", fs::perms::owner_all);
    fs::create_directory_symlink("Dir", tmp / "link");
    fs::create_symlink("nowhere", tmp / "gone");
    auto probe = [&](const std::string& p) {
        std::string out, host, back;
        out += std::to_string(dos_to_host(p, &host)) + " " + host;
        if (!host.empty() && host_to_dos(host, &back) == 0) out += " " + back;
        std::uint8_t attr = 0;
        out += " " + std::to_string(dos_get_attributes(p, &attr)) + "/" + std::to_string(attr);
        int rc = dos_find_first(p, 0x37);
        out += " " + std::to_string(rc) + (rc == 0 ? std::string(" ") + dta.name : std::string());
        return out;
    };
    auto fresh = [&] {
        dos_reset();
        dos_map_drive(3, tmp.path().string());
        dos_set_current_drive(3);
        dos_set_dta(&dta);
    };
    std::vector<std::string> probes = find_all("D:\\*.*", 0x37);
    for (const char* p : {"README.TXT", "readme.txt", "XVFB.EXE", "XVFB.COM", "ZIP.EXE", "ZIP", "LINK", "GONE",
                          "Longer Name.txt", "LONGER NAME.TXT", "READMEXX.TXT", "READMEFILE.TXT", "LINK\\..",
                          "NOSUCH.TXT", "NOSUCH\\FILE.TXT", "XVFB.", "PRN", "README~9.TXT"})
        probes.emplace_back(p);
    for (const auto& p : probes) {
        fresh();
        find_all("D:\\*.*", 0x37);
        std::string listed = probe(p);
        fresh();
        EXPECT_EQ(probe(p), listed) << p;
    }
    // Case twins are named in byte order; NAME.EXE finds an executable NAME
    // but not a directory holding the plain name.
    struct {
        const char* dos;
        const char* host;  // "" when nothing answers
    } answers[] = {{"README.TXT", "README.TXT"},     {"readme.txt", "README.TXT"},
                   {"README~1.TXT", "Readme.txt"},   {"README~2.TXT", "readme.txt"},
                   {"XVFB.EXE", "Xvfb"},             {"ZIP.EXE", ""},
                   {"ZIP~1.EXE", "zip"},             {"LONGER NAME.TXT", "Longer Name.txt"},
                   {"README.TXTX", "README.TXT"}, {"GONE", ""}};
    for (const auto& a : answers) {
        fresh();
        std::string want = *a.host ? (tmp / a.host).string() : "";
        std::string host, dos = a.dos;
        std::uint8_t attr = 0;
        int rc = dos.ends_with(".EXE") ? resolve_program(dos, &host)
                                       : dos_get_attributes(dos, &attr) ?: dos_to_host(dos, &host);
        EXPECT_EQ(rc == 0 ? host : "", want) << a.dos;
    }
}

// Names handed out by single lookups stay with their files when names that
// sort first arrive, as those of a listing do.
TEST_F(DosFiles, SingleLookupsKeepTheirNamesWhenTheDirectoryChanges) {
    write_file(tmp / "readme.txt", "lower");
    write_file(tmp / "tool", "t");
    fs::permissions(tmp / "tool", fs::perms::owner_all);
    ASSERT_EQ(dos_find_first("README.TXT", 0), 0);
    std::uint8_t attr = 0;
    ASSERT_EQ(dos_get_attributes("TOOL.EXE", &attr), 0);
    write_file(tmp / "README.TXT", "upper");
    write_file(tmp / "TOOL", "other");
    EXPECT_EQ(read_dos("README.TXT"), "lower");
    EXPECT_EQ(read_dos("README~1.TXT"), "upper");
    std::string host;
    ASSERT_EQ(dos_to_host("TOOL", &host), 0);
    EXPECT_EQ(host, (tmp / "tool").string());
    EXPECT_EQ(find_all("D:\\TOOL*", 0x37), (std::vector<std::string>{"TOOL~1", "TOOL"}));
}

// What another program does to a folder right after a lookup is seen by the
// next one, even within the same tick of the folder's time.
TEST_F(DosFiles, ChangesMadeRightAfterALookupAreSeen) {
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_NE(dos_find_first("NEW" + n + ".TXT", 0), 0);
        write_file(tmp / ("new" + n + ".txt"), "n");
        EXPECT_EQ(dos_find_first("NEW" + n + ".TXT", 0), 0) << i;
        EXPECT_EQ(find_all("D:\\*.TXT", 0), std::vector<std::string>{"NEW" + n + ".TXT"});
        fs::rename(tmp / ("new" + n + ".txt"), tmp / ("old" + n + ".txt"));
        EXPECT_NE(dos_find_first("NEW" + n + ".TXT", 0), 0) << i;
        EXPECT_EQ(dos_find_first("OLD" + n + ".TXT", 0), 0) << i;
        fs::remove(tmp / ("old" + n + ".txt"));
        EXPECT_NE(dos_find_first("OLD" + n + ".TXT", 0), 0) << i;
        EXPECT_EQ(find_all("D:\\*.TXT", 0), std::vector<std::string>{});
    }
}

// New host names are what DOS writes (upper case, so a host program that
// stores them, an archiver, stores the DOS name); an existing host name, in
// whatever case, stays with its file.
TEST_F(DosFiles, NewNamesAreAsDosWritesThemUnlessAMatchExists) {
    write_file(tmp / "Keep.Txt", "old");
    write_file(tmp / "lower.txt", "low");
    int h;
    ASSERT_EQ(dos_create("D:\\newfile.dat", 0, &h), 0);
    dos_close(h);
    ASSERT_EQ(dos_create("D:\\KEEP.TXT", 0, &h), 0);  // truncates the existing file
    std::size_t w;
    dos_write(h, "new", 3, &w);
    dos_close(h);
    ASSERT_EQ(dos_make_dir("D:\\SubDir"), 0);
    // An over-long name is cut to 8.3 as DOS does; a trailing dot means no extension.
    ASSERT_EQ(dos_create("D:\\VERYLONGNAME.TEXT", 0, &h), 0);
    dos_close(h);
    ASSERT_EQ(dos_create("D:\\ARCHIVE.", 0, &h), 0);
    dos_close(h);
    // A rename to a new name writes the DOS name; one to the same name in
    // another case names the same file and changes nothing.
    ASSERT_EQ(dos_rename("D:\\NEWFILE.DAT", "D:\\b.txt"), 0);
    ASSERT_EQ(dos_rename("D:\\LOWER.TXT", "D:\\Lower.Txt"), 0);
    // Missing folders on the way of a path handed to a host program, too.
    EXPECT_EQ(translate_argument("D:\\newdir\\x.zip", nullptr), (tmp / "NEWDIR" / "X.ZIP").string());
    std::set<std::string> host;
    for (auto& e : fs::directory_iterator(tmp.path())) host.insert(e.path().filename());
    EXPECT_EQ(host, (std::set<std::string>{"Keep.Txt", "lower.txt", "B.TXT", "SUBDIR", "VERYLONG.TEX", "ARCHIVE"}));
    EXPECT_EQ(read_file(tmp / "Keep.Txt"), "new");
    std::string p;
    ASSERT_EQ(dos_to_host("D:\\SUBDIR\\ARCHIVE.", &p), 0);
    EXPECT_EQ(p, (tmp / "SUBDIR" / "ARCHIVE").string());
    // Names DOS cannot hold are refused.
    EXPECT_EQ(dos_create("D:\\A+B.TXT", 0, &h), dos_access_denied);
    EXPECT_EQ(dos_create("D:\\*.TXT", 0, &h), dos_path_not_found);
}

// A replacement takes the old file's place in one step under the old host
// name; a copy's permissions are the source's, as cp gives them.
TEST_F(DosFiles, ReplaceKeepsTheTargetNameAndCopiesKeepTheSourceMode) {
    write_file(tmp / "old.txt", "old");
    write_file(tmp / "NEW.TMP", "new");
    ASSERT_EQ(dos_replace("D:\\NEW.TMP", "D:\\OLD.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "old.txt"), "new");
    EXPECT_FALSE(fs::exists(tmp / "NEW.TMP"));
    EXPECT_FALSE(fs::exists(tmp / "OLD.TXT"));
    // Nothing to replace, a read-only target, another drive: refused, both stay.
    write_file(tmp / "NEW.TMP", "newer");
    EXPECT_EQ(dos_replace("D:\\NEW.TMP", "D:\\NONE.TXT"), dos_file_not_found);
    fs::permissions(tmp / "old.txt", fs::perms::owner_read);
    EXPECT_EQ(dos_replace("D:\\NEW.TMP", "D:\\OLD.TXT"), dos_access_denied);
    fs::permissions(tmp / "old.txt", fs::perms::owner_read | fs::perms::owner_write);
    test::temp_dir other;
    dos_map_drive(4, other.path().string());
    write_file(other / "t.txt", "t");
    EXPECT_EQ(dos_replace("D:\\NEW.TMP", "E:\\T.TXT"), dos_not_same_device);
    EXPECT_EQ(read_file(tmp / "NEW.TMP"), "newer");
    EXPECT_EQ(read_file(tmp / "old.txt"), "new");

    struct mode_case {
        mode_t source, umask, copy;
    };
    for (auto c : {mode_case{0644, 022, 0644}, mode_case{0600, 022, 0600}, mode_case{0755, 022, 0755},
                   mode_case{0666, 022, 0644}, mode_case{0664, 002, 0664}, mode_case{0444, 022, 0444}}) {
        SCOPED_TRACE(c.source);
        write_file(tmp / "SRC.BIN", "x");
        ::chmod((tmp / "SRC.BIN").c_str(), c.source);
        mode_t old_mask = ::umask(c.umask);
        int in = -1, out = -1;
        std::string temp;
        ASSERT_EQ(dos_open("D:\\SRC.BIN", dos_open_read, &in), 0);
        ASSERT_EQ(dos_create_unique("D:\\", 0, &out, &temp), 0);
        EXPECT_EQ(dos_copy_access(in, out), 0);
        dos_close(in);
        dos_close(out);
        ::umask(old_mask);
        std::string host;
        ASSERT_EQ(dos_to_host(temp, &host), 0);
        struct stat st {};
        ASSERT_EQ(::stat(host.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.copy);
        ::chmod(host.c_str(), 0644);
        fs::remove(host);
        ::chmod((tmp / "SRC.BIN").c_str(), 0644);
    }
}

TEST_F(DosFiles, FindFirstFiltersByAttributeAndPattern) {
    fs::create_directories(tmp / "sub" / "inner");
    write_file(tmp / "sub" / "a.txt", "a");
    write_file(tmp / "sub" / "b.doc", "bb");
    write_file(tmp / "sub" / "noext", "c");
    write_file(tmp / "sub" / "hid.txt", "h");
    write_file(tmp / "sub" / "sys.txt", "s");
    ASSERT_EQ(dos_set_attributes("D:\\SUB\\HID.TXT", dos_attr_hidden), 0);
    ASSERT_EQ(dos_set_attributes("D:\\SUB\\SYS.TXT", dos_attr_system | dos_attr_archive), 0);

    struct row {
        const char* pattern;
        std::uint8_t attr;
        std::vector<std::string> want;
    };
    const row rows[] = {
        {"D:\\SUB\\*.*", 0, {"A.TXT", "B.DOC", "NOEXT"}},
        {"D:\\SUB\\*.*", dos_attr_directory, {".", "..", "A.TXT", "B.DOC", "INNER", "NOEXT"}},
        {"D:\\SUB\\*.*", 0x16, {".", "..", "A.TXT", "B.DOC", "HID.TXT", "INNER", "NOEXT", "SYS.TXT"}},
        {"D:\\SUB\\*.TXT", dos_attr_hidden, {"A.TXT", "HID.TXT"}},
        {"D:\\SUB\\*", 0, {"NOEXT"}},
        {"D:\\SUB\\?.*", 0, {"A.TXT", "B.DOC"}},
        {"D:\\SUB\\B.DOC", 0, {"B.DOC"}},
        {"D:\\*.*", dos_attr_directory, {"SUB"}},  // no "." or ".." in the root
    };
    for (const auto& r : rows) {
        auto names = find_all(r.pattern, r.attr);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, r.want) << r.pattern << " attr " << int(r.attr);
    }
    ASSERT_EQ(dos_find_first("D:\\SUB\\B.DOC", 0), 0);
    EXPECT_EQ(std::uint32_t{dta.size}, 2u);
    EXPECT_EQ(dta.attr, dos_attr_archive);

    EXPECT_EQ(dos_find_first("D:\\SUB\\*.ZZZ", 0), dos_no_more_files);
    EXPECT_EQ(dos_find_first("D:\\SUB\\NONE.TXT", 0), dos_file_not_found);
    EXPECT_EQ(dos_find_first("D:\\NODIR\\*.*", 0), dos_path_not_found);
    EXPECT_EQ(dos_get_extended_error().code, dos_path_not_found);
}

// A listing reads the kept attributes only in a folder marked as keeping
// some: set ones show, in their folder and after a move into another one;
// folders without the mark list every file with the attributes its host
// facts give.
TEST_F(DosFiles, ListingsReadKeptAttributesWhereAFolderKeepsThem) {
    fs::create_directory(tmp / "keep");
    fs::create_directory(tmp / "other");
    write_file(tmp / "keep" / "hid.txt", "h");
    write_file(tmp / "keep" / "plain.txt", "p");
    write_file(tmp / "other" / "o.txt", "o");
    write_file(tmp / "other" / ".dot", "d");
    char mark = 0;
    if (::setxattr((tmp / "keep" / "plain.txt").c_str(), "user.velm.probe", "1", 1, 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system";
    EXPECT_NE(::getxattr((tmp / "keep").c_str(), "user.velm.keepsattr", &mark, 1), 1);
    ASSERT_EQ(dos_set_attributes("D:\\KEEP\\HID.TXT", dos_attr_hidden | dos_attr_system), 0);
    EXPECT_EQ(::getxattr((tmp / "keep").c_str(), "user.velm.keepsattr", &mark, 1), 1);
    EXPECT_NE(::getxattr((tmp / "other").c_str(), "user.velm.keepsattr", &mark, 1), 1);

    auto attr_of = [&](std::string_view path) {
        EXPECT_EQ(dos_find_first(path, 0x37), 0) << path;
        return int{dta.attr};
    };
    auto listed_attr = [&](std::string_view pattern, std::string_view name) {
        int a = -1;
        for (int rc = dos_find_first(pattern, 0x37); rc == 0; rc = dos_find_next())
            if (name == dta.name) a = dta.attr;
        return a;
    };
    EXPECT_EQ(listed_attr("D:\\KEEP\\*.*", "HID.TXT"), dos_attr_hidden | dos_attr_system);
    EXPECT_EQ(listed_attr("D:\\KEEP\\*.*", "PLAIN.TXT"), dos_attr_archive);
    EXPECT_EQ(listed_attr("D:\\OTHER\\*.*", "O.TXT"), dos_attr_archive);
    EXPECT_EQ(listed_attr("D:\\OTHER\\*.*", ".DOT") & dos_attr_hidden, dos_attr_hidden);
    // Moved to the other folder, the file keeps its attributes there.
    ASSERT_EQ(dos_rename("D:\\KEEP\\HID.TXT", "D:\\OTHER\\HID.TXT"), 0);
    EXPECT_EQ(listed_attr("D:\\OTHER\\*.*", "HID.TXT"), dos_attr_hidden | dos_attr_system);
    EXPECT_EQ(listed_attr("D:\\OTHER\\*.*", "O.TXT"), dos_attr_archive);
    EXPECT_EQ(attr_of("D:\\OTHER\\HID.TXT"), dos_attr_hidden | dos_attr_system);
}

TEST_F(DosFiles, FindNextWalksTheDirectoryAsItWasAtFindFirst) {
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) write_file(tmp / n, n);
    ASSERT_EQ(dos_find_first("*.TXT", 0), 0);
    std::vector<std::string> names{dta.name};
    // Files made meanwhile (even with names sorting first) change nothing.
    write_file(tmp / "0 new.txt", "x");
    write_file(tmp / "aa.txt", "x");
    while (dos_find_next() == 0) names.emplace_back(dta.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
}

TEST_F(DosFiles, AttributesAndDatesRoundTrip) {
    write_file(tmp / "f.txt", "x");
    for (std::uint8_t a : {std::uint8_t(0), std::uint8_t(dos_attr_read_only),
                           std::uint8_t(dos_attr_hidden | dos_attr_system | dos_attr_archive),
                           std::uint8_t(dos_attr_archive | dos_attr_read_only)}) {
        ASSERT_EQ(dos_set_attributes("F.TXT", a), 0);
        std::uint8_t got = 0xFF;
        ASSERT_EQ(dos_get_attributes("F.TXT", &got), 0);
        EXPECT_EQ(got, a);
    }
    EXPECT_EQ(dos_set_attributes("F.TXT", dos_attr_directory), dos_access_denied);
    std::uint8_t da;
    fs::create_directory(tmp / "d");
    ASSERT_EQ(dos_get_attributes("D", &da), 0);
    EXPECT_EQ(da & dos_attr_directory, dos_attr_directory);

    ASSERT_EQ(dos_set_attributes("F.TXT", 0), 0);
    int h;
    ASSERT_EQ(dos_open("F.TXT", dos_open_read_write, &h), 0);
    const std::uint16_t date = ((2001 - 1980) << 9) | (7 << 5) | 15;
    const std::uint16_t time = (13 << 11) | (45 << 5) | (58 / 2);
    ASSERT_EQ(dos_set_file_time(h, date, time), 0);
    std::uint16_t d2, t2;
    ASSERT_EQ(dos_get_file_time(h, &d2, &t2), 0);
    EXPECT_EQ(d2, date);
    EXPECT_EQ(t2, time);
    dos_close(h);
    ASSERT_EQ(dos_find_first("F.TXT", 0), 0);
    EXPECT_EQ(std::uint16_t{dta.date}, date);
    EXPECT_EQ(std::uint16_t{dta.time}, time);
}

TEST_F(DosFiles, ErrorsCarryDosCodes) {
    write_file(tmp / "ro.txt", "r");
    write_file(tmp / "a.txt", "a");
    write_file(tmp / "b.txt", "b");
    fs::create_directories(tmp / "full" / "x");
    fs::create_directory(tmp / "empty");
    ASSERT_EQ(dos_set_attributes("RO.TXT", dos_attr_read_only), 0);
    int h;
    EXPECT_EQ(dos_open("RO.TXT", dos_open_write, &h), dos_access_denied);
    EXPECT_EQ(dos_delete("RO.TXT"), dos_access_denied);
    EXPECT_EQ(dos_create("RO.TXT", 0, &h), dos_access_denied);
    EXPECT_EQ(dos_delete("MISSING.TXT"), dos_file_not_found);
    EXPECT_EQ(dos_open("MISSING.TXT", 0, &h), dos_file_not_found);
    EXPECT_EQ(dos_open("NODIR\\A.TXT", 0, &h), dos_path_not_found);
    EXPECT_EQ(dos_open("FULL", 0, &h), dos_access_denied);
    EXPECT_EQ(dos_create_new("A.TXT", 0, &h), dos_file_exists);
    EXPECT_EQ(dos_rename("A.TXT", "B.TXT"), dos_access_denied);
    EXPECT_EQ(dos_rename("NONE.TXT", "C.TXT"), dos_file_not_found);
    EXPECT_EQ(dos_rename("A.TXT", "C:\\TMP\\A.TXT"), dos_not_same_device);
    EXPECT_EQ(dos_remove_dir("FULL"), dos_access_denied);
    EXPECT_EQ(dos_remove_dir("NOPE"), dos_path_not_found);
    EXPECT_EQ(dos_change_dir("NOPE"), dos_path_not_found);
    EXPECT_EQ(dos_make_dir("FULL"), dos_access_denied);
    EXPECT_EQ(dos_close(9999), dos_invalid_handle);
    ASSERT_EQ(dos_change_dir("EMPTY"), 0);
    EXPECT_EQ(dos_remove_dir("D:\\EMPTY"), dos_remove_current_dir);
    ASSERT_EQ(dos_change_dir(".."), 0);
    EXPECT_EQ(dos_remove_dir("EMPTY"), 0);
    // The error and the files are as they were.
    EXPECT_EQ(read_file(tmp / "b.txt"), "b");
    EXPECT_TRUE(fs::exists(tmp / "ro.txt"));

    // Rename moves between directories of one drive, and back to writable delete works.
    ASSERT_EQ(dos_rename("A.TXT", "FULL\\X\\MOVED.TXT"), 0);
    EXPECT_EQ(read_file(tmp / "full" / "x" / "MOVED.TXT"), "a");
    ASSERT_EQ(dos_set_attributes("RO.TXT", 0), 0);
    EXPECT_EQ(dos_delete("RO.TXT"), 0);
}

TEST_F(DosFiles, HandlesReadWriteSeekTruncateAndDuplicate) {
    int h;
    ASSERT_EQ(dos_create("DATA.BIN", 0, &h), 0);
    std::size_t n;
    ASSERT_EQ(dos_write(h, "0123456789", 10, &n), 0);
    EXPECT_EQ(n, 10u);
    std::uint32_t pos;
    ASSERT_EQ(dos_seek(h, -4, dos_seek_end, &pos), 0);
    EXPECT_EQ(pos, 6u);
    ASSERT_EQ(dos_write(h, "", 0, &n), 0);  // truncates here
    ASSERT_EQ(dos_seek(h, 2, dos_seek_set, &pos), 0);
    char buf[16];
    ASSERT_EQ(dos_read(h, buf, sizeof buf, &n), 0);
    EXPECT_EQ(std::string(buf, n), "2345");
    int d;
    ASSERT_EQ(dos_dup(h, &d), 0);
    EXPECT_NE(d, h);
    ASSERT_EQ(dos_seek(d, 0, dos_seek_set, &pos), 0);  // shares the file position
    ASSERT_EQ(dos_read(h, buf, 2, &n), 0);
    EXPECT_EQ(std::string(buf, n), "01");
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dos_close(h), dos_invalid_handle);
    EXPECT_EQ(dos_close(d), 0);
    EXPECT_EQ(read_file(tmp / "DATA.BIN"), "012345");

    std::string unique;
    ASSERT_EQ(dos_make_dir("SWAP"), 0);
    ASSERT_EQ(dos_create_unique("D:\\SWAP\\", 0, &h, &unique), 0);
    dos_close(h);
    EXPECT_EQ(unique.rfind("D:\\SWAP\\", 0), 0u) << unique;
    EXPECT_EQ(dos_get_attributes(unique, reinterpret_cast<std::uint8_t*>(buf)), 0);
}

TEST_F(DosFiles, PathsTranslateBothWays) {
    fs::create_directories(tmp / "Data Files" / "deep");
    write_file(tmp / "Data Files" / "deep" / "archive", "a");
    std::string host, dos;
    ASSERT_EQ(dos_to_host("D:\\DATAFI~1\\DEEP\\ARCHIVE.", &host), 0);
    EXPECT_EQ(host, (tmp / "Data Files" / "deep" / "archive").string());
    ASSERT_EQ(host_to_dos(host, &dos), 0);
    EXPECT_EQ(dos, "D:\\DATAFI~1\\DEEP\\ARCHIVE");
    ASSERT_EQ(dos_change_dir("DATAFI~1/deep"), 0);
    ASSERT_EQ(dos_full_path("..\\.\\DEEP\\NEW.TXT", &dos), 0);
    EXPECT_EQ(dos, "D:\\DATAFI~1\\DEEP\\NEW.TXT");
    // Paths outside every drive but C: come out on C:.
    ASSERT_EQ(host_to_dos("/usr/bin", &dos), 0);
    EXPECT_EQ(dos, "C:\\USR\\BIN");
    ASSERT_EQ(dos_get_current_dir(0, &dos), 0);
    EXPECT_EQ(dos, "DATAFI~1\\DEEP");
    ASSERT_EQ(dos_get_current_dir(3, &dos), 0);  // C: kept its own
    EXPECT_EQ(dos, "");
    ASSERT_EQ(dos_get_current_dir(4, &dos), 0);  // 4 = D:
    EXPECT_EQ(dos, "DATAFI~1\\DEEP");
}

// Command-line arguments in host form: the file specification and the path
// after /C, /E and /PLAY= reach VELM as DOS paths; DOS forms stay.
TEST_F(DosFiles, HostArgumentsBecomeDosPaths) {
    fs::create_directories(tmp / "cfg");
    write_file(tmp / "cfg" / "velm.cfg", "c");
    write_file(tmp / "big.zip", "z");
    const std::string t = tmp.path().string();
    struct {
        std::string arg, dos;
    } cases[] = {
        {t + "/big.zip", "D:\\BIG.ZIP"},
        {t + "/*.zip", "D:\\*.ZIP"},
        {"/C" + t + "/cfg/velm.cfg", "/CD:\\CFG\\VELM.CFG"},
        {"/c" + t + "/cfg/new.cfg", "/cD:\\CFG\\NEW.CFG"},
        {"/E" + t + "/cfg", "/ED:\\CFG"},
        {"/play=" + t + "/cfg/start.mac", "/play=D:\\CFG\\START.MAC"},
        {"/CC:\\VELM\\VELM.CFG", "/CC:\\VELM\\VELM.CFG"},
        {"/EC:\\OUT", "/EC:\\OUT"},
        {"/4", "/4"},
        {"/L", "/L"},
        {"DEMO.ZIP", "DEMO.ZIP"},
    };
    for (const auto& k : cases) EXPECT_EQ(host_argument_dos_form(k.arg), k.dos) << k.arg;
}

// Records what the critical-error handler was told and answers as asked.
struct hook_log {
    int calls = 0;
    critical_error last{};
    std::uint8_t answer = critical_fail;
    std::string map_on_retry;
};

std::uint8_t log_handler(const critical_error& e, void* ctx) {
    auto* log = static_cast<hook_log*>(ctx);
    ++log->calls;
    log->last = e;
    if (log->answer == critical_retry && !log->map_on_retry.empty()) dos_map_drive(16, log->map_on_retry);
    return log->answer;
}

TEST_F(DosFiles, UnmappedDriveIsNotReadyThroughTheCriticalErrorHook) {
    hook_log log;
    dos_set_critical_hook({log_handler, &log});
    EXPECT_EQ(dos_find_first("Q:\\*.*", 0), dos_fail_on_int24);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.last.code, 2);                    // drive not ready
    EXPECT_EQ(log.last.ax & 0xFF, 16);              // drive Q
    EXPECT_EQ(log.last.ax & 0x8000, 0);             // a disk error
    EXPECT_NE((log.last.ax >> 8) & 0x08, 0);        // Fail allowed

    // A floppy drive without an image is just as not ready.
    int h;
    EXPECT_EQ(dos_open("A:\\X.TXT", 0, &h), dos_fail_on_int24);
    EXPECT_EQ(log.last.ax & 0xFF, 0);

    // Retry looks again: the handler puts the "diskette" in.
    log.answer = critical_retry;
    log.map_on_retry = tmp.path().string();
    write_file(tmp / "here.txt", "x");
    EXPECT_EQ(dos_find_first("Q:\\*.*", 0), 0);
    EXPECT_STREQ(dta.name, "HERE.TXT");
    dos_set_critical_hook({});
}

TEST_F(DosFiles, VolumeLabelThroughExtendedFcbs) {
    std::uint8_t area[44];
    auto make_fcb = [&](std::string_view name) {
        std::memset(area, ' ', sizeof area);
        area[0] = 0xFF;
        std::memset(area + 1, 0, 5);
        area[6] = dos_attr_volume;
        area[7] = 4;  // D:
        std::memcpy(area + 8, name.data(), name.size());
    };
    std::uint8_t result[44];
    dos_set_dta(result);
    make_fcb("???????????");
    EXPECT_EQ(dos_fcb_find_first(area), 0xFF);  // no label yet
    make_fcb("MY ARCHIVES");
    EXPECT_EQ(dos_fcb_create(area), 0);
    EXPECT_EQ(dos_fcb_create(area), 0xFF);      // one label per drive
    make_fcb("???????????");
    ASSERT_EQ(dos_fcb_find_first(area), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(result + 8), 11), "MY ARCHIVES");
    std::string label;
    ASSERT_EQ(dos_get_volume_label(4, &label), 0);
    EXPECT_EQ(label, "MY ARCHIVES");
    dos_set_dta(&dta);
    ASSERT_EQ(dos_find_first("D:\\*.*", dos_attr_volume), 0);
    EXPECT_STREQ(dta.name, "MY ARCHI.VES");
    // The label's own file never shows as a file.
    EXPECT_EQ(find_all("D:\\*.*", 0x37), std::vector<std::string>{});
    make_fcb("???????????");
    EXPECT_EQ(dos_fcb_delete(area), 0);
    ASSERT_EQ(dos_get_volume_label(4, &label), 0);
    EXPECT_EQ(label, "");
}

TEST_F(DosFiles, FreeSpaceComesFromTheHostFileSystemBelowTwoGigabytes) {
    dos_disk_space s{};
    ASSERT_EQ(dos_get_free_space(0, &s), 0);
    struct statvfs sv {};
    ASSERT_EQ(::statvfs(tmp.path().c_str(), &sv), 0);
    const std::uint64_t cluster = std::uint64_t{s.bytes_per_sector} * s.sectors_per_cluster;
    const std::uint64_t total = cluster * s.total_clusters, host = std::uint64_t{sv.f_blocks} * sv.f_frsize;
    EXPECT_LT(total, 1ull << 31);  // what a DOS program can hold in a long
    if (host < (1ull << 30)) {
        EXPECT_NEAR(double(total), double(host), double(cluster));
    }
    EXPECT_LE(s.available_clusters, s.total_clusters);
    hook_log log;
    dos_set_critical_hook({log_handler, &log});
    EXPECT_EQ(dos_get_free_space(17, &s), dos_fail_on_int24);  // Q: is not mapped
    EXPECT_EQ(log.calls, 1);
    dos_set_critical_hook({});
}

TEST(DosStamp, UnpackGivesBackThePackedFields) {
    struct {
        int y, mo, d, h, mi, s;
        int s_back;  // two-second steps: an odd second comes back one less
    } cases[] = {{1980, 1, 1, 0, 0, 0, 0},       {2107, 12, 31, 23, 59, 59, 58}, {2001, 7, 15, 13, 45, 58, 58},
                 {1999, 12, 31, 23, 59, 1, 0}, {2000, 2, 29, 12, 0, 30, 30}};
    for (const auto& c : cases) {
        dos_date_fields d = dos_unpack_date(dos_pack_date(c.y, c.mo, c.d));
        dos_time_fields t = dos_unpack_time(dos_pack_time(c.h, c.mi, c.s));
        EXPECT_EQ(d.year, c.y);
        EXPECT_EQ(d.month, c.mo);
        EXPECT_EQ(d.day, c.d);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.second, c.s_back) << c.s;
    }
    // Fields laid out by hand, as disk directories and archive headers hold them.
    dos_date_fields d = dos_unpack_date(((2001 - 1980) << 9) | (7 << 5) | 15);
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20010715);
    dos_time_fields t = dos_unpack_time((13 << 11) | (45 << 5) | (58 / 2));
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 134558);
    // A zero date (no date recorded) keeps its zero month and day.
    d = dos_unpack_date(0);
    EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 19800000);
}

TEST(DosCountry, DateOrderFromTheLocaleFormat) {
    struct row {
        const char* fmt;
        int order;
    };
    for (auto r : {row{"%m/%d/%y", 0}, row{"%d/%m/%Y", 1}, row{"%d.%m.%Y", 1}, row{"%Y-%m-%d", 2},
                   row{"%D", 0}, row{"%F", 2}, row{"%Y年%m月%d日", 2}, row{"%e %b %Y", 1}})
        EXPECT_EQ(date_order_from_format(r.fmt), r.order) << r.fmt;
}

TEST(DosSetup, LongStartDirectoryGetsItsOwnDrive) {
    test::temp_dir tmp;
    fs::path deep = tmp.path();
    for (int i = 0; i < 8; ++i) deep /= "directory" + std::to_string(i);
    fs::create_directories(deep);
    auto old = fs::current_path();
    fs::current_path(deep);
    dos_reset();
    ::setenv("VELM_DATE_ORDER", "ymd", 1);
    dos_configure_from_host();
    ::unsetenv("VELM_DATE_ORDER");
    fs::current_path(old);
    int drive = dos_get_current_drive();
    EXPECT_EQ(drive, 3);  // D:, the first free letter
    EXPECT_EQ(dos_drive_root(drive), deep.string());
    std::string cwd;
    ASSERT_EQ(dos_get_current_dir(0, &cwd), 0);
    EXPECT_EQ(cwd, "");
    dos_country_info ci;
    dos_get_country(&ci);
    EXPECT_EQ(std::uint16_t{ci.date_format}, 2);
    // PATH is the host PATH in DOS form.
    const char* path = dos_getenv("PATH");
    ASSERT_NE(path, nullptr);
    EXPECT_NE(std::string(path).find("C:\\USR\\BIN"), std::string::npos) << path;
    // COMSPEC names our COMMAND.COM, startable under that DOS name.
    const char* comspec = dos_getenv("COMSPEC");
    ASSERT_NE(comspec, nullptr);
    if (std::getenv("COMSPEC") || std::getenv("VELM_COMSPEC")) GTEST_SKIP() << "COMSPEC set by the host";
    EXPECT_EQ(std::string(comspec).substr(std::string(comspec).size() - 12), "\\COMMAND.COM");
    std::uint8_t attr = 0;
    EXPECT_EQ(dos_get_attributes(comspec, &attr), 0) << comspec;
    dos_reset();
}

// The README's way: C: mapped to a folder of one's own. The command
// processor's folder is then on no drive: it gets a free letter of its own,
// and COMSPEC names it there; host programs get the host's PATH after the
// DOS-visible folders.
TEST(DosSetup, MappedDriveCStillReachesTheCommandProcessorAndTheHostPath) {
    if (std::getenv("COMSPEC") || std::getenv("VELM_COMSPEC")) GTEST_SKIP() << "COMSPEC set by the host";
    test::temp_dir tmp;
    auto old = fs::current_path();
    fs::current_path(tmp.path());
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("VELM_DRIVE_C", tmp.path().c_str(), 1);
    ::setenv("PATH", ("/nowhere/bin:" + old_path).c_str(), 1);
    dos_reset();
    dos_configure_from_host();
    ::unsetenv("VELM_DRIVE_C");
    ::setenv("PATH", old_path.c_str(), 1);
    fs::current_path(old);
    EXPECT_EQ(dos_get_current_drive(), 2);
    const char* comspec = dos_getenv("COMSPEC");
    ASSERT_NE(comspec, nullptr);
    std::string cs = comspec;
    EXPECT_NE(cs.substr(0, 2), "C:") << cs;
    std::uint8_t attr = 0;
    EXPECT_EQ(dos_get_attributes(cs, &attr), 0) << cs;
    ASSERT_EQ(dos_exec(cs, "/C EXIT 7"), 0) << cs;
    EXPECT_EQ(dos_get_return_code(), 7);
    // The host folders follow the DOS ones, none twice, none lost.
    std::string path;
    for (const auto& e : child_environment(dos_environment()))
        if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
    std::vector<std::string> dirs;
    for (std::size_t i = 0; i <= path.size();) {
        std::size_t j = path.find(':', i);
        if (j == std::string::npos) j = path.size();
        dirs.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    auto at = [&](const std::string& d) { return std::find(dirs.begin(), dirs.end(), d) - dirs.begin(); };
    // The DOS PATH's folders come first, then the host's (this one is on no drive).
    std::string dos_path = dos_getenv("PATH") ? dos_getenv("PATH") : "";
    long dos_dirs = 0;
    for (std::size_t i = 0; i < dos_path.size();) {
        std::size_t j = dos_path.find(';', i);
        if (j == std::string::npos) j = dos_path.size();
        if (j > i) ++dos_dirs;
        i = j + 1;
    }
    EXPECT_EQ(at("/nowhere/bin"), dos_dirs) << path << " / " << dos_path;
    std::set<std::string> unique(dirs.begin(), dirs.end());
    EXPECT_EQ(unique.size(), dirs.size()) << path;
    for (const char* d : {"/usr/bin", "/bin"}) {
        if (old_path.find(d) != std::string::npos) {
            EXPECT_LT(at(d), static_cast<long>(dirs.size())) << path;
        }
    }

    // The processor named by a path with ".." in it (as found beside the
    // running program in a build tree) is reached all the same.
    fs::path cmd = VELM_COMMAND;
    std::string roundabout = (cmd.parent_path() / ".." / cmd.parent_path().filename() / cmd.filename()).string();
    fs::current_path(tmp.path());
    ::setenv("VELM_DRIVE_C", tmp.path().c_str(), 1);
    ::setenv("VELM_COMSPEC", roundabout.c_str(), 1);
    dos_reset();
    dos_configure_from_host();
    ::unsetenv("VELM_COMSPEC");
    ::unsetenv("VELM_DRIVE_C");
    fs::current_path(old);
    comspec = dos_getenv("COMSPEC");
    ASSERT_NE(comspec, nullptr) << roundabout;
    ASSERT_EQ(dos_exec(comspec, "/C EXIT 5"), 0) << comspec;
    EXPECT_EQ(dos_get_return_code(), 5);
    dos_reset();
}

}  // namespace
}  // namespace velm

namespace velm {
namespace {

// Host device nodes and pipes are no DOS files: writing, deleting or
// renaming one through a DOS path is refused and the node stays (C: is the
// host root, so C:\DEV\NULL or a disk would otherwise be within reach).
TEST(DosFilesSpecial, DeviceNodesAndPipesAreNeitherWrittenNorRemoved) {
    test::temp_dir tmp;
    dos_reset();
    dos_map_drive(3, tmp.path().string());
    std::vector<std::pair<std::string, std::string>> nodes = {{"pipe", "D:\\PIPE"}};
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0666), 0);
    if (geteuid() == 0 && ::mknod((tmp / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        nodes.push_back({"null", "D:\\NULL"});
    for (const auto& [host, dos] : nodes) {
        SCOPED_TRACE(dos);
        int h = -1;
        EXPECT_EQ(dos_create(dos, 0, &h), dos_access_denied);
        EXPECT_EQ(dos_open(dos, dos_open_write, &h), dos_access_denied);
        EXPECT_EQ(dos_open(dos, dos_open_read_write, &h), dos_access_denied);
        EXPECT_EQ(dos_delete(dos), dos_access_denied);
        EXPECT_EQ(dos_rename(dos, "D:\\OTHER"), dos_access_denied);
        struct stat st {};
        ASSERT_EQ(::lstat((tmp / host).c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        EXPECT_FALSE(fs::exists(tmp / "other"));
    }
    // A file beside them still is one.
    int h = -1;
    ASSERT_EQ(dos_create("D:\\PLAIN.TXT", 0, &h), 0);
    dos_close(h);
    EXPECT_EQ(dos_rename("D:\\PLAIN.TXT", "D:\\OTHER.TXT"), 0);
    EXPECT_EQ(dos_delete("D:\\OTHER.TXT"), 0);
    dos_reset();
}

}  // namespace
}  // namespace velm
