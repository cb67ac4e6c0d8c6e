// ZIP readers against archives made by Info-ZIP zip (compared with zipinfo -v)
// and against hand-built files for what zip does not write.
#include <gtest/gtest.h>

#include <sstream>

#include "catalogue/cat_io.h"
#include "platform/dos.h"
#include "tests/catalogue/cat_test_util.h"
#include "tests/support/test_support.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

struct zipinfo_entry {
    std::string path, method, date, time;
    std::uint32_t packed = 0, size = 0;
    bool encrypted = false;
};

std::string month_number(const std::string& mon) {
    static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (mon == names[i]) return (i < 9 ? "0" : "") + std::to_string(i + 1);
    return "??";
}

std::string value_of(const std::string& line) {
    std::size_t c = line.find(':');
    std::size_t v = line.find_first_not_of(' ', c + 1);
    return v == std::string::npos ? "" : line.substr(v);
}

// zipinfo -v, as the DOS fields of each central-directory entry.
std::vector<zipinfo_entry> zipinfo(const fs::path& zip) {
    std::string out;
    run({"zipinfo", "-v", zip.string()}, {}, &out);
    std::vector<zipinfo_entry> v;
    std::istringstream in(out);
    std::string line;
    bool want_name = false;
    while (std::getline(in, line)) {
        if (line.rfind("Central directory entry #", 0) == 0) {
            v.emplace_back();
            want_name = true;
            continue;
        }
        if (v.empty()) continue;
        auto& e = v.back();
        if (want_name && line.rfind("  ", 0) == 0) {
            e.path = line.substr(2);
            want_name = false;
        } else if (line.find("compression method:") != std::string::npos) {
            std::string m = value_of(line);
            e.method = m == "none (stored)" ? "STORED" : m == "deflated" ? "DEFLAT" : m;
        } else if (line.find("compression sub-type (deflation):") != std::string::npos) {
            std::string s = value_of(line);
            e.method += s == "normal" ? "-n" : s == "maximum" ? "-x" : s == "fast" ? "-f" : "-s";
        } else if (line.find("file security status:") != std::string::npos) {
            e.encrypted = value_of(line) == "encrypted";
        } else if (line.find("(DOS date/time):") != std::string::npos) {
            std::istringstream f(value_of(line));
            std::string y, mon, d, t;
            f >> y >> mon >> d >> t;
            e.date = y + "-" + month_number(mon) + "-" + (d.size() == 1 ? "0" : "") + d;
            e.time = t;
        } else if (line.find("  compressed size:") == 0) {
            e.packed = static_cast<std::uint32_t>(std::stoul(value_of(line)));
        } else if (line.find("  uncompressed size:") == 0) {
            e.size = static_cast<std::uint32_t>(std::stoul(value_of(line)));
        }
    }
    return v;
}

void touch(const fs::path& p, const char* stamp) { run({"touch", "-d", stamp, p.string()}); }

TEST(zip_reader, matches_zipinfo_field_by_field) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("zipinfo");
    temp_dir t;
    fs::create_directories(t / "src/deep");
    write_file(t / "readme.txt", "hello\n");
    write_file(t / "src/main.c", std::string(5000, 'x') + "int main(){}\n");
    write_file(t / "src/deep/a_very_long_name.txt", "long\n");
    write_file(t / "big.dat", std::string(20000, 'a'));
    touch(t / "readme.txt", "1999-12-31 23:59:58");
    touch(t / "src/main.c", "2001-02-03 04:05:07");
    // Directories, a long name, a comment with CR LF, then two more members
    // with other deflate levels and an encrypted member.
    ASSERT_EQ(run({"sh", "-c", "printf 'first line\\r\\nsecond   line\\r\\n' | zip -q -z -r a.zip readme.txt src"}, t.path()), 0);
    ASSERT_EQ(run({"zip", "-q", "-9", "a.zip", "big.dat"}, t.path()), 0);
    write_file(t / "secret.txt", std::string(3000, 's'));
    ASSERT_EQ(run({"zip", "-q", "-P", "secret", "-1", "a.zip", "secret.txt"}, t.path()), 0);

    listing l = read_path((t / "a.zip").string());
    ASSERT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.type, 'z');
    auto expected = zipinfo(t / "a.zip");
    ASSERT_EQ(l.members.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        const auto& m = l.members[i];
        SCOPED_TRACE(e.path);
        std::string name = e.path.substr(e.path.rfind('/') + 1);
        std::string dir = e.path.substr(0, e.path.rfind('/') + 1);
        // A non-DOS member keeps no directory.
        bool non_dos = name == "a_very_long_name.txt";
        EXPECT_EQ(m.dir, non_dos ? "" : dir);
        EXPECT_EQ(m.name, non_dos ? "NOTDOS.$$$" : name);
        EXPECT_EQ(m.packed, e.packed);
        EXPECT_EQ(m.size, e.size);
        EXPECT_EQ(m.date, e.date);
        EXPECT_EQ(m.time, e.time);
        if (e.path.back() != '/') {
            EXPECT_EQ(m.method, e.method);
        }
        EXPECT_EQ((m.flags & 1) != 0, e.encrypted);
    }
    EXPECT_EQ(l.find("main.c")->time, "04:05:08");  // zip rounds odd seconds up
    EXPECT_NE(l.find("secret.txt")->flags & 1, 0u);
    EXPECT_EQ(l.comment, "first linesecond line");
    EXPECT_EQ(catalogue().non_dos, 1);
}

}  // namespace
}  // namespace velm::test

namespace velm::test {
namespace {

listing read_bytes(const std::string& data, const char* name = "T.ZIP", int capacity = 5000) {
    temp_dir t;
    write_file(t / name, data);
    return read_path((t / name).string(), capacity);
}

TEST(zip_reader, name_rules_and_warning_bits) {
    std::vector<zentry> e(7);
    e[0].name = "LONGFILENAME.TXT";
    e[1].name = "README.TEXT";
    e[2].name = "DIR/READMEFILE.T";
    e[3].name = "ABCDEFGHIJ.C";
    e[4].name = "LABEL";
    e[4].ext_attr = 0x08;
    e[5].name = "AUTH.DAT";
    e[5].extra = std::string("\x07\x00\x02\x00xy", 6);
    e[6].name = "DEFL.DAT";
    e[6].method = 8;
    e[6].flags = 6;  // super-fast
    listing l = read_bytes(build_zip(e, "a\r\nb"));
    ASSERT_EQ(l.result, rd_ok);
    ASSERT_EQ(l.members.size(), 7u);
    EXPECT_EQ(l.members[0].name, "NOTDOS.$$$");
    EXPECT_EQ(l.members[1].name, "NOTDOS.$$$");
    // Under 13 characters with a short extension a name is kept, even with
    // more than 8 before the dot.
    EXPECT_EQ(l.members[2].name, "READMEFILE.T");
    EXPECT_EQ(l.members[2].dir, "DIR/");
    EXPECT_EQ(l.members[3].name, "ABCDEFGHIJ.C");
    EXPECT_EQ(l.members[4].flags, mf_volume);
    EXPECT_EQ(l.members[6].method, "DEFLAT-s");
    EXPECT_EQ(l.comment, "ab");
    EXPECT_EQ(catalogue().non_dos, 1);
    EXPECT_EQ(catalogue().authenticity, 1);  // extra field 07 00, flag bit 13 clear

    std::vector<zentry> one(1);
    one[0].name = "A.TXT";
    one[0].flags = 1u << 13;
    l = read_bytes(build_zip(one));
    EXPECT_EQ(catalogue().authenticity, 1);
    EXPECT_EQ(catalogue().non_dos, 0);
}

// Names that would be read as switches, redirections, other paths or several
// words on an archiver's command line are no DOS paths: they become non-DOS
// members without a directory.
TEST(zip_reader, names_that_are_no_dos_paths) {
    const char* hostile[] = {
        "* -d /tmp/x", "x >C:\\TMP\\VICTIM.TXT/x", "..\\A", "../A", "A/../../B.TXT",
        "/ETC/PASSWD", "C:/TMP/X/A.TXT", "SUB/A B.TXT", "x -T -TT *;touch${IFS}/tmp/P;/A",
        "A|B", "A\x01B", "DIR//A.TXT", "./A.TXT", "A.B.C", "NAME.", "LONGDIRNAME13/A.TXT", "SUB:X/A.TXT",
        "A+B", "A=B", "[A]", "A,B", "\"A\"",
    };
    std::vector<zentry> e;
    for (const char* n : hostile) {
        zentry z;
        z.name = n;
        e.push_back(z);
    }
    e.push_back(zentry{});
    e.back().name = "GOOD/SUB/-README.TX";  // legal, if odd: kept
    listing l = read_bytes(build_zip(e));
    ASSERT_EQ(l.result, rd_ok);
    ASSERT_EQ(l.members.size(), e.size());
    for (std::size_t i = 0; i + 1 < e.size(); ++i) {
        SCOPED_TRACE(e[i].name);
        EXPECT_EQ(l.members[i].name, "NOTDOS.$$$");
        EXPECT_EQ(l.members[i].dir, "");
    }
    EXPECT_EQ(l.members.back().name, "-README.TX");
    EXPECT_EQ(l.members.back().dir, "GOOD/SUB/");
    EXPECT_EQ(catalogue().non_dos, 1);
}

TEST(zip_reader, end_record_search_limits) {
    std::vector<zentry> e(1);
    e[0].name = "A.TXT";
    e[0].data = "data";
    // A 60,000-byte comment: found, but not shown.
    listing l = read_bytes(build_zip(e, std::string(60000, 'c')));
    EXPECT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.members.size(), 1u);
    EXPECT_EQ(l.comment, "");
    // A comment of exactly 256 characters is shown.
    l = read_bytes(build_zip(e, std::string(256, 'c')));
    EXPECT_EQ(l.comment.size(), 256u);
    // Junk after the end record: within 65,200 bytes still found, beyond not.
    std::string zip = build_zip(e);
    EXPECT_EQ(read_bytes(zip + std::string(65200 - 22, 'j')).result, rd_ok);
    EXPECT_EQ(read_bytes(zip + std::string(65200, 'j')).result, rd_no_structure);
    // The tail is searched in two pieces, the nearer 16,384 bytes first: an
    // end record lying across the seam is found whichever way it is cut.
    for (std::size_t across = 0; across <= 4; ++across) {
        SCOPED_TRACE(across);
        std::string junk(16384 - 22 + across, 'j');
        EXPECT_EQ(read_bytes(zip + junk).result, rd_ok);
    }
}

TEST(zip_reader, later_end_signature_wins) {
    // A member whose data holds an end signature near the true end record:
    // the one nearer the end of the file is used.
    std::vector<zentry> e(2);
    e[0].name = "A.TXT";
    e[0].data = "xx";
    e[1].name = "FAKE.BIN";
    e[1].data = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    listing l = read_bytes(build_zip(e));
    EXPECT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.members.size(), 2u);
}

TEST(zip_reader, damage_gives_codes) {
    std::vector<zentry> e(2);
    e[0].name = "A.TXT";
    e[1].name = std::string(151, 'N');
    EXPECT_EQ(read_bytes(build_zip(e)).result, rd_no_structure);  // name above 150
    e[1].name = "B.TXT";
    std::string zip = build_zip(e);
    std::size_t cd = zip.find("PK\x01\x02");
    std::string bad = zip;
    bad[cd + 46 + 5] = 'X';  // the second entry's signature
    bad.replace(zip.find("PK\x01\x02", cd + 4), 4, "PKxx");
    listing l = read_bytes(bad);
    EXPECT_EQ(l.result, rd_no_structure);
    EXPECT_EQ(l.members.size(), 1u);  // what was read stays
}

TEST(zip_reader, capacity_leaves_room_for_two) {
    std::vector<zentry> e(199);
    for (int i = 0; i < 199; ++i) e[i].name = "F" + std::to_string(i);
    listing l = read_bytes(build_zip(e), "T.ZIP", 200);
    EXPECT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.members.size(), 199u);
    EXPECT_TRUE(catalogue().full);  // even though no member follows
    e.resize(198);
    read_bytes(build_zip(e), "T.ZIP", 200);
    EXPECT_FALSE(catalogue().full);
}

TEST(zip_reader, member_mask) {
    std::vector<zentry> e(3);
    e[0].name = "README.TXT";
    e[1].name = "README";
    e[2].name = "SUB/NOTES.TXT";
    temp_dir t;
    write_file(t / "M.ZIP", build_zip(e));
    listing l = read_path((t / "M.ZIP").string(), 5000, "*.TXT");
    ASSERT_EQ(l.members.size(), 2u);
    EXPECT_EQ(l.members[1].name, "NOTES.TXT");
}

// A backup set over three volumes: the second member's data runs from the
// first volume into the second, the third member's from the second into the
// third, which uses the blank-for-dot name.
TEST(zip_spanned, walks_volumes_and_asks_for_each) {
    zentry a, b, c;
    a.name = "A.TXT", a.data = std::string(100, 'a');
    b.name = "DIR/B.TXT", b.data = std::string(300, 'b');
    c.name = "C.TXT", c.data = std::string(50, 'c');
    std::string all = std::string("PK\x07\x08", 4) + zip_local(a) + zip_local(b) + zip_local(c) +
                      std::string("PK\x01\x02", 4) + std::string(42, '\0');
    std::size_t cut1 = 4 + zip_local(a).size() + 30 + 9 + 120;
    std::size_t cut2 = cut1 + 232;  // inside the third member's data
    temp_dir t;
    write_file(t / "PKBACK#.001", all.substr(0, cut1));
    write_file(t / "PKBACK#.002", all.substr(cut1, cut2 - cut1));
    write_file(t / "PKBACK# 003", all.substr(cut2));
    fresh_catalogue();
    dos_map_drive(0, t.path().string());
    std::vector<std::string> boxes;
    catalogue().hooks.prompt = [&](const char* l1, const char* l2, const char*) {
        boxes.push_back(std::string(l1) + "|" + l2);
    };
    int r = read_catalogue("A:\\PKBACK#.001");
    listing l = collect(r);
    EXPECT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.type, 'x');
    EXPECT_TRUE(catalogue().spanned);
    ASSERT_EQ(l.members.size(), 3u);
    EXPECT_EQ(l.members[1].dir, "DIR/");
    EXPECT_EQ(l.members[2].name, "C.TXT");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Insert next backup disk|A:\\PKBACK#.002");
    EXPECT_EQ(boxes[1], "Insert next backup disk|A:\\PKBACK#.003");

    // The third volume missing: result 1.
    fs::remove(t / "PKBACK# 003");
    EXPECT_EQ(read_catalogue("A:\\PKBACK#.001"), rd_bad_header);

    // Opening a later volume asks for the first; without it the open fails.
    boxes.clear();
    fs::remove(t / "PKBACK#.001");
    EXPECT_EQ(detect_archive_type("A:\\PKBACK#.002"), detect_cannot_open);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Insert first disk of backup set| ");
}

TEST(zip_rebase, self_extractor_becomes_plain_zip) {
    VELM_REQUIRE_PROGRAM("unzip");
    std::vector<zentry> e(2);
    e[0].name = "A.TXT";
    e[0].data = "alpha\n";
    e[1].name = "B.TXT";
    e[1].data = "beta\n";
    const std::int32_t stub = 15348;
    std::string sfx = build_zip(e, "", std::string(stub, '\x90'));
    temp_dir t;
    write_file(t / "SFX.EXE", sfx);
    fresh_catalogue();
    EXPECT_EQ(detect_archive_type((t / "SFX.EXE").string().c_str()), 'z');
    EXPECT_EQ(catalogue().start_offset, stub);
    EXPECT_EQ(catalogue().sfx_label.view(), "[ZIP204g  ]");
    write_file(t / "PLAIN.ZIP", sfx.substr(stub));
    ASSERT_EQ(zip_rebase((t / "PLAIN.ZIP").string().c_str(), stub), 0);
    EXPECT_EQ(read_file(t / "PLAIN.ZIP").size(), sfx.size() - stub);
    std::string out;
    EXPECT_EQ(run({"unzip", "-t", (t / "PLAIN.ZIP").string()}, {}, &out), 0) << out;
    EXPECT_EQ(zip_rebase((t / "NONE.ZIP").string().c_str(), stub), 1);
    write_file(t / "JUNK.ZIP", "not a zip at all");
    EXPECT_EQ(zip_rebase((t / "JUNK.ZIP").string().c_str(), stub), 2);
}

}  // namespace
}  // namespace velm::test
