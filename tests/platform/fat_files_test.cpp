// DOS files on diskette images mapped as A:, checked against mtools both
// ways and against fsck.fat after every change; a full disk; damaged images.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/dos.h"
#include "platform/program_start.h"
#include "tests/support/test_support.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

std::string noise(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

// Answers every critical error Fail and notes its code.
critical_hook failing_hook(int* code) {
    return {[](const critical_error& e, void* ctx) -> std::uint8_t {
                *static_cast<int*>(ctx) = e.code;
                return critical_fail;
            },
            code};
}

class FatImage : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* p : {"mformat", "mcopy", "mattrib", "mlabel", "mmd", "fsck.fat"})
            if (!test::have_program(p)) GTEST_SKIP() << "host program " << p << " not installed";
        dos_reset();
        dos_map_drive(2, tmp.path().string());
        image = (tmp / "a.img").string();
        // mtools reads its drive table from here only, never the host's own.
        test::write_file(tmp / "mtoolsrc", "drive a: file=\"" + image + "\"\nmtools_skip_check=1\n");
        ::setenv("MTOOLSRC", (tmp / "mtoolsrc").c_str(), 1);
        dos_map_floppy(0, image);
    }
    void TearDown() override {
        ::unsetenv("MTOOLSRC");
        dos_reset();
    }

    void format(const char* size_kb) { ASSERT_EQ(test::run({"mformat", "-C", "-f", size_kb, "a:"}), 0); }

    // fsck.fat's verdict: empty when the file system is clean.
    std::string fsck_complaints() {
        std::string out;
        int rc = test::run({"fsck.fat", "-n", image}, {}, &out);
        return rc == 0 ? std::string() : out;
    }

    // A file as mtools reads it from the image.
    std::string mtools_read(const std::string& name) {
        fs::path out = tmp / "mread.out";
        fs::remove(out);
        if (test::run({"mcopy", "-n", "-o", "a:" + name, out.string()}) != 0) return "<mcopy failed>";
        return test::read_file(out);
    }

    void mtools_put(const std::string& name, const std::string& bytes) {
        fs::path in = tmp / "mput.in";
        test::write_file(in, bytes);
        ASSERT_EQ(test::run({"mcopy", "-o", in.string(), "a:" + name}), 0) << name;
    }

    // A file as VELM reads it through DOS handles, in odd-sized pieces.
    std::string velm_read(const std::string& path, int* error = nullptr) {
        int h = -1;
        int rc = dos_open(path, dos_open_read, &h);
        if (error) *error = rc;
        if (rc) return "<open failed>";
        std::string out;
        char buf[777];
        for (;;) {
            std::size_t got = 0;
            rc = dos_read(h, buf, sizeof buf, &got);
            if (rc) {
                if (error) *error = rc;
                break;
            }
            if (got == 0) break;
            out.append(buf, got);
        }
        dos_close(h);
        return out;
    }

    int velm_write(const std::string& path, const std::string& bytes, std::size_t* written = nullptr) {
        int h = -1;
        if (int rc = dos_create(path, 0, &h)) return rc;
        std::size_t done = 0;
        int rc = dos_write(h, bytes.data(), bytes.size(), &done);
        if (written) *written = done;
        int crc = dos_close(h);
        return rc ? rc : crc;
    }

    std::vector<std::string> velm_names(const std::string& pattern, std::uint8_t attr) {
        dos_find_data dta{};
        dos_dta_guard g(&dta);
        std::vector<std::string> out;
        for (int rc = dos_find_first(pattern, attr); rc == 0; rc = dos_find_next()) out.emplace_back(dta.name);
        return out;
    }

    test::temp_dir tmp;
    std::string image;
};

// Each step changes the diskette one way (VELM or mtools) and the other side
// must see exactly the change; fsck.fat checks the disk after every step.
TEST_F(FatImage, OperationsAgreeWithMtoolsBothWays) {
    format("1440");
    const std::string big = noise(70000, 1), small = noise(1000, 2), theirs = noise(5000, 3);
    struct step {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<step> steps = {
        {"VELM writes a file of many clusters", [&] {
             ASSERT_EQ(velm_write("A:\\BIG.BIN", big), 0);
             EXPECT_EQ(mtools_read("/BIG.BIN"), big);
         }},
        {"VELM makes directories and a file in them", [&] {
             ASSERT_EQ(dos_make_dir("A:\\SUB"), 0);
             ASSERT_EQ(dos_make_dir("A:\\SUB\\DEEPER"), 0);
             ASSERT_EQ(velm_write("A:\\SUB\\DEEPER\\small.dat", small), 0);
             EXPECT_EQ(mtools_read("/sub/deeper/SMALL.DAT"), small);
         }},
        {"a directory grows past its first cluster", [&] {
             for (int i = 0; i < 40; ++i)
                 ASSERT_EQ(velm_write("A:\\SUB\\F" + std::to_string(i) + ".TXT", std::to_string(i)), 0) << i;
             EXPECT_EQ(mtools_read("/SUB/F39.TXT"), "39");
             EXPECT_EQ(velm_names("A:\\SUB\\F3*.TXT", 0).size(), 11u);
         }},
        {"mtools writes, VELM reads and lists", [&] {
             mtools_put("/Theirs.dat", theirs);
             ASSERT_EQ(test::run({"mmd", "a:/made"}), 0);
             mtools_put("/made/a long name.text", "long");
             EXPECT_EQ(velm_read("A:\\THEIRS.DAT"), theirs);
             EXPECT_EQ(velm_read("a:/made/alongn~1.tex"), "long");
             EXPECT_EQ(velm_names("A:\\*.*", dos_attr_directory),
                       (std::vector<std::string>{"BIG.BIN", "SUB", "THEIRS.DAT", "MADE"}));
             EXPECT_EQ(velm_names("A:\\MADE\\*.*", dos_attr_directory),
                       (std::vector<std::string>{".", "..", "ALONGN~1.TEX"}));
         }},
        {"VELM overwrites part of a file and seeks past its end", [&] {
             int h = -1;
             ASSERT_EQ(dos_open("A:\\THEIRS.DAT", dos_open_read_write, &h), 0);
             std::uint32_t pos = 0;
             ASSERT_EQ(dos_seek(h, 100, dos_seek_set, &pos), 0);
             std::size_t n = 0;
             ASSERT_EQ(dos_write(h, "HELLO", 5, &n), 0);
             ASSERT_EQ(dos_seek(h, 3000, dos_seek_end, &pos), 0);
             EXPECT_EQ(pos, 8000u);
             ASSERT_EQ(dos_write(h, "END", 3, &n), 0);
             ASSERT_EQ(dos_close(h), 0);
             std::string want = theirs;
             want.replace(100, 5, "HELLO");
             want += std::string(3000, '\0') + "END";
             EXPECT_EQ(mtools_read("/THEIRS.DAT"), want);
             EXPECT_EQ(velm_read("A:\\THEIRS.DAT"), want);
         }},
        {"a write of nothing cuts the file", [&] {
             int h = -1;
             ASSERT_EQ(dos_open("A:\\BIG.BIN", dos_open_write, &h), 0);
             ASSERT_EQ(dos_seek(h, 1234, dos_seek_set, nullptr), 0);
             std::size_t n = 9;
             ASSERT_EQ(dos_write(h, "", 0, &n), 0);
             ASSERT_EQ(dos_close(h), 0);
             EXPECT_EQ(mtools_read("/BIG.BIN"), big.substr(0, 1234));
         }},
        {"renames in place and across directories", [&] {
             ASSERT_EQ(dos_rename("A:\\BIG.BIN", "A:\\MADE\\CUT.BIN"), 0);
             ASSERT_EQ(dos_rename("A:\\MADE\\ALONGN~1.TEX", "A:\\SHORT.TXT"), 0);
             ASSERT_EQ(dos_rename("A:\\SUB\\DEEPER", "A:\\MOVED"), 0);
             EXPECT_EQ(mtools_read("/made/cut.bin"), big.substr(0, 1234));
             EXPECT_EQ(mtools_read("/SHORT.TXT"), "long");
             EXPECT_EQ(mtools_read("/MOVED/SMALL.DAT"), small);
             EXPECT_EQ(dos_rename("A:\\SHORT.TXT", "A:\\THEIRS.DAT"), dos_access_denied);
             EXPECT_EQ(dos_rename("A:\\MOVED", "A:\\MOVED\\IN"), dos_access_denied);
             EXPECT_EQ(dos_rename("A:\\SHORT.TXT", "C:\\SHORT.TXT"), dos_not_same_device);
         }},
        {"attributes both ways", [&] {
             ASSERT_EQ(dos_set_attributes("A:\\SHORT.TXT", dos_attr_hidden | dos_attr_read_only), 0);
             std::string out;
             test::run({"mattrib", "a:/SHORT.TXT"}, {}, &out);
             EXPECT_NE(out.find("HR"), std::string::npos) << out;
             EXPECT_EQ(dos_delete("A:\\SHORT.TXT"), dos_access_denied);
             int h = -1;
             EXPECT_EQ(dos_open("A:\\SHORT.TXT", dos_open_write, &h), dos_access_denied);
             EXPECT_EQ(velm_names("A:\\SHORT.*", 0).size(), 0u);
             EXPECT_EQ(velm_names("A:\\SHORT.*", dos_attr_hidden).size(), 1u);
             ASSERT_EQ(test::run({"mattrib", "-h", "-r", "+s", "a:/SHORT.TXT"}), 0);
             std::uint8_t a = 0;
             ASSERT_EQ(dos_get_attributes("A:\\SHORT.TXT", &a), 0);
             EXPECT_EQ(a & (dos_attr_hidden | dos_attr_read_only | dos_attr_system), dos_attr_system);
             ASSERT_EQ(dos_get_attributes("A:\\MOVED", &a), 0);
             EXPECT_TRUE(a & dos_attr_directory);
         }},
        {"file dates both ways", [&] {
             int h = -1;
             ASSERT_EQ(dos_open("A:\\MOVED\\SMALL.DAT", dos_open_read, &h), 0);
             ASSERT_EQ(dos_set_file_time(h, dos_pack_date(1994, 7, 15), dos_pack_time(13, 45, 30)), 0);
             ASSERT_EQ(dos_close(h), 0);
             std::string out;
             test::run({"mdir", "a:/MOVED/SMALL.DAT"}, {}, &out);
             EXPECT_NE(out.find("1994-07-15  13:45"), std::string::npos) << out;
             std::uint16_t d = 0, t = 0;
             ASSERT_EQ(dos_open("A:\\THEIRS.DAT", dos_open_read, &h), 0);
             ASSERT_EQ(dos_get_file_time(h, &d, &t), 0);
             dos_close(h);
             EXPECT_GE(d >> 9, 2000 - 1980);  // today's date, not zero
         }},
        {"volume label both ways", [&] {
             ASSERT_EQ(test::run({"mlabel", "a:THEIRS"}), 0);
             std::string label;
             ASSERT_EQ(dos_get_volume_label(1, &label), 0);
             EXPECT_EQ(label, "THEIRS");
             std::uint8_t fcb[44] = {0xFF, 0, 0, 0, 0, 0, dos_attr_volume, 1};
             std::memcpy(fcb + 8, "???????????", 11);
             ASSERT_EQ(dos_fcb_delete(fcb), 0);
             std::memcpy(fcb + 8, "VELM DISK  ", 11);
             ASSERT_EQ(dos_fcb_create(fcb), 0);
             std::string out;
             test::run({"mlabel", "-s", "a:"}, {}, &out);
             EXPECT_NE(out.find("VELM DISK"), std::string::npos) << out;
         }},
        {"find next goes on after the file just found is deleted", [&] {
             for (const char* n : {"A:\\SUB\\F1.TXT", "A:\\SUB\\F2.TXT", "A:\\SUB\\F3.TXT"})
                 ASSERT_EQ(dos_delete(n), 0);
             dos_find_data dta{};
             dos_dta_guard g(&dta);
             int deleted = 0;
             for (int rc = dos_find_first("A:\\SUB\\F*.TXT", 0); rc == 0; rc = dos_find_next()) {
                 ASSERT_EQ(dos_delete(std::string("A:\\SUB\\") + dta.name), 0) << dta.name;
                 ++deleted;
             }
             EXPECT_EQ(deleted, 37);
             EXPECT_EQ(velm_names("A:\\SUB\\*.*", 0).size(), 0u);
         }},
        {"delete and remove directories", [&] {
             EXPECT_EQ(dos_remove_dir("A:\\MOVED"), dos_access_denied);  // not empty
             ASSERT_EQ(dos_delete("A:\\MOVED\\SMALL.DAT"), 0);
             ASSERT_EQ(dos_change_dir("A:\\MOVED"), 0);
             EXPECT_EQ(dos_remove_dir("A:\\MOVED"), dos_remove_current_dir);
             std::string cur;
             ASSERT_EQ(dos_get_current_dir(1, &cur), 0);
             EXPECT_EQ(cur, "MOVED");
             ASSERT_EQ(dos_change_dir("A:\\"), 0);
             ASSERT_EQ(dos_remove_dir("A:\\MOVED"), 0);
             std::string out;
             EXPECT_NE(test::run({"mdir", "a:/MOVED"}, {}, &out), 0);
             EXPECT_EQ(velm_read("A:\\MOVED\\SMALL.DAT"), "<open failed>");
         }},
        {"errors as DOS gives them", [&] {
             int h = -1, err = 0;
             velm_read("A:\\NONE.TXT", &err);
             EXPECT_EQ(err, dos_file_not_found);
             velm_read("A:\\NODIR\\X.TXT", &err);
             EXPECT_EQ(err, dos_path_not_found);
             EXPECT_EQ(dos_create_new("A:\\THEIRS.DAT", 0, &h), dos_file_exists);
             EXPECT_EQ(dos_create("A:\\BAD|NAME", 0, &h), dos_access_denied);
             EXPECT_EQ(dos_make_dir("A:\\SUB"), dos_access_denied);
             EXPECT_EQ(dos_open("A:\\SUB", dos_open_read, &h), dos_access_denied);
             std::string full;
             ASSERT_EQ(dos_full_path("a:sub\\..\\made\\cut.bin", &full), 0);
             EXPECT_EQ(full, "A:\\MADE\\CUT.BIN");
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        EXPECT_EQ(fsck_complaints(), "") << s.what;
    }
}

// A diskette that fills up: the write comes back short with no error, as on
// DOS, the FAT stays clean and what did fit reads back.
TEST_F(FatImage, FullDiskGivesShortWriteAndCleanFat) {
    format("360");
    dos_disk_space sp{};
    ASSERT_EQ(dos_get_free_space(1, &sp), 0);
    std::uint32_t free_bytes = std::uint32_t{sp.available_clusters} * sp.sectors_per_cluster * sp.bytes_per_sector;
    ASSERT_GT(free_bytes, 300000u);
    const std::string data = noise(free_bytes + 5000, 7);
    std::size_t written = 0;
    ASSERT_EQ(velm_write("A:\\FILL.BIN", data, &written), 0);
    EXPECT_EQ(written, free_bytes);
    ASSERT_EQ(dos_get_free_space(1, &sp), 0);
    EXPECT_EQ(sp.available_clusters, 0);
    EXPECT_EQ(fsck_complaints(), "");
    EXPECT_EQ(mtools_read("/FILL.BIN"), data.substr(0, free_bytes));
    // A new file still gets its entry, with no room for a byte; a directory
    // needs a cluster and is refused.
    ASSERT_EQ(velm_write("A:\\MORE.BIN", "x", &written), 0);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(dos_make_dir("A:\\DIR"), dos_access_denied);
    EXPECT_EQ(fsck_complaints(), "");
    ASSERT_EQ(dos_delete("A:\\FILL.BIN"), 0);
    ASSERT_EQ(dos_get_free_space(1, &sp), 0);
    EXPECT_EQ(std::uint32_t{sp.available_clusters} * sp.sectors_per_cluster * sp.bytes_per_sector, free_bytes);
    EXPECT_EQ(fsck_complaints(), "");
}

TEST_F(FatImage, FullRootDirectoryRefusesNewFiles) {
    format("360");  // 112 root entries
    int i = 0;
    int rc = 0;
    for (; i < 200 && rc == 0; ++i) rc = velm_write("A:\\F" + std::to_string(i), "");
    EXPECT_EQ(rc, dos_access_denied);
    EXPECT_EQ(i - 1, 112);
    EXPECT_EQ(fsck_complaints(), "");
}

// A write-protected diskette (an image without write permission) raises the
// critical error; Fail ends the call with 83.
TEST_F(FatImage, WriteProtectedImageRaisesCriticalError) {
    format("720");
    mtools_put("/KEEP.TXT", "kept");
    ASSERT_EQ(::chmod(image.c_str(), 0444), 0);
    int seen_code = -1;
    dos_set_critical_hook(failing_hook(&seen_code));
    int h = -1;
    EXPECT_EQ(dos_create("A:\\NEW.TXT", 0, &h), dos_fail_on_int24);
    EXPECT_EQ(seen_code, 0);
    EXPECT_EQ(dos_delete("A:\\KEEP.TXT"), dos_fail_on_int24);
    EXPECT_EQ(velm_read("A:\\KEEP.TXT"), "kept");  // reading goes on
    // A host program that only reads the diskette runs without a word.
    fs::create_directories(tmp / "bin");
    fs::copy_file(VELM_TEST_CHILD, tmp / "bin" / "child");
    seen_code = -1;
    ASSERT_EQ(dos_exec("C:\\BIN\\CHILD.EXE", "type A:\\KEEP.TXT"), 0);
    EXPECT_EQ(dos_get_return_code() & 0xFF, 0);
    EXPECT_EQ(seen_code, -1);
    ::chmod(image.c_str(), 0644);
}

// A program started with an empty A: as the current drive runs as it
// would on DOS: nothing asks for the diskette unless the program names it.
TEST_F(FatImage, ProgramsRunFromAnEmptyCurrentDrive) {
    fs::create_directories(tmp / "bin");
    fs::copy_file(VELM_TEST_CHILD, tmp / "bin" / "child");
    dos_set_current_drive(0);
    ASSERT_EQ(dos_exec("C:\\BIN\\CHILD.EXE", "exit 3"), 0);
    EXPECT_EQ(dos_get_return_code() & 0xFF, 3);
    dos_set_current_drive(2);
}

// A name on a damaged diskette that no DOS name can be (a slash in it)
// stops a host program's copy of the disk before the program runs: it could
// neither be copied out safely nor left out without being deleted after.
TEST_F(FatImage, HostProgramRefusesADisketteWithBadNames) {
    fs::create_directories(tmp / "bin");
    fs::copy_file(VELM_TEST_CHILD, tmp / "bin" / "child");
    format("720");
    mtools_put("/AB.TXT", "text");
    std::string img = test::read_file(image);
    img[512 * 7 + 1] = '/';  // the first root entry: "A/      TXT"
    test::write_file(image, img);
    // The copy is made under TMPDIR: nothing of it may stay.
    fs::create_directories(tmp / "t");
    const char* was = std::getenv("TMPDIR");
    const std::string kept = was ? was : "";
    ::setenv("TMPDIR", (tmp / "t").c_str(), 1);
    EXPECT_EQ(dos_exec("C:\\BIN\\CHILD.EXE", "exit 0 A:\\X"), dos_general_failure);
    if (was) {
        ::setenv("TMPDIR", kept.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(test::read_file(image), img);
    EXPECT_TRUE(fs::is_empty(tmp / "t"));
}

TEST_F(FatImage, NoDisketteIsDriveNotReady) {
    int seen_code = -1;
    dos_set_critical_hook(failing_hook(&seen_code));
    int h = -1;
    EXPECT_EQ(dos_open("A:\\X.TXT", dos_open_read, &h), dos_fail_on_int24);  // the image file is absent
    EXPECT_EQ(seen_code, 2);
    test::write_file(image, std::string(4096, '\xF6'));  // a blank, unformatted diskette
    EXPECT_EQ(dos_open("A:\\X.TXT", dos_open_read, &h), dos_general_failure);
}

// Damaged images: each damage makes the call fail with a DOS error code;
// nothing crashes and the image never grows.
TEST_F(FatImage, DamagedImagesFailWithDosErrors) {
    struct damage {
        const char* what;
        std::function<void(std::string& img)> apply;
        const char* path;
        bool write;  // try a write too
        int want;
        bool chain_broken = false;  // deleting must fail too
    };
    // The 720 KB layout mformat makes: 1 reserved sector, 2 FATs of 3
    // sectors, 112 root entries (7 sectors), 2 sectors per cluster.
    constexpr std::size_t fat_at = 512, root_at = 512 * 7, data_at = 512 * 14, cluster = 1024;
    auto set12 = [&](std::string& img, unsigned c, unsigned v) {
        for (std::size_t copy = 0; copy < 2; ++copy) {
            auto* f = reinterpret_cast<std::uint8_t*>(img.data() + fat_at + copy * 3 * 512);
            std::size_t at = c + c / 2;
            unsigned old = get_u16le(f + at);
            put_u16le(f + at, static_cast<std::uint16_t>((c & 1) ? (old & 0xF) | (v << 4) : (old & 0xF000) | v));
        }
    };
    auto root_entry = [&](std::string& img, int i) { return reinterpret_cast<std::uint8_t*>(img.data() + root_at + 32 * i); };
    const std::vector<damage> damages = {
        {"a FAT chain that loops", [&](std::string& img) { set12(img, 3, 2); }, "A:\\FILE.BIN", true,
         dos_general_failure, true},
        {"a chain leaving the disk", [&](std::string& img) { set12(img, 2, 0xFEE); }, "A:\\FILE.BIN", true,
         dos_general_failure, true},
        {"a chain into a free cluster", [&](std::string& img) { set12(img, 2, 0); }, "A:\\FILE.BIN", true,
         dos_general_failure, true},
        {"a first cluster past the disk", [&](std::string& img) { put_u16le(root_entry(img, 0) + 26, 0xF00); },
         "A:\\FILE.BIN", true, dos_general_failure, true},
        {"a size beyond the chain", [&](std::string& img) { put_u32le(root_entry(img, 0) + 28, 900000); },
         "A:\\FILE.BIN", true, dos_general_failure},
        {"a directory entry pointing past the disk",
         [&](std::string& img) { put_u16le(root_entry(img, 1) + 26, 0xFF0); }, "A:\\DIR\\IN.TXT", false,
         dos_general_failure},
        {"a directory whose chain loops", [&](std::string& img) {
             // DIR's cluster points at itself.
             unsigned c = get_u16le(root_entry(img, 1) + 26);
             set12(img, c, c);
         }, "A:\\DIR\\IN.TXT", false, dos_general_failure},
        {"an image cut short", [&](std::string& img) { img.resize(data_at + cluster); }, "A:\\FILE.BIN", true,
         dos_read_fault},
        {"a boot sector of nonsense", [&](std::string& img) { std::memset(img.data() + 11, 0xFF, 25); },
         "A:\\FILE.BIN", true, dos_general_failure},
    };
    format("720");
    mtools_put("/FILE.BIN", noise(5000, 9));  // clusters 2..6
    ASSERT_EQ(test::run({"mmd", "a:/DIR"}), 0);
    mtools_put("/DIR/IN.TXT", "inside");
    const std::string good = test::read_file(image);
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        std::string img = good;
        d.apply(img);
        test::write_file(image, img);
        int err = 0;
        velm_read(d.path, &err);
        EXPECT_EQ(err, d.want);
        if (d.write) {
            // Growing the damaged file fails too, and so does deleting it
            // where the chain is broken (its clusters are not freed blindly).
            int h = -1;
            if (dos_open(d.path, dos_open_read_write, &h) == 0) {
                ASSERT_EQ(dos_seek(h, 0, dos_seek_end, nullptr), 0);
                std::string more(3000, 'm');
                std::size_t n = 0;
                EXPECT_NE(dos_write(h, more.data(), more.size(), &n), 0);
                dos_close(h);
            }
            if (d.chain_broken) {
                EXPECT_NE(dos_delete(d.path), 0);
            }
        }
        // Listing the damaged disk ends in an answer, never a crash.
        velm_names("A:\\DIR\\*.*", dos_attr_directory);
        EXPECT_EQ(fs::file_size(image), img.size());
    }
}

// A host program (the real zip) writing to A: works on a copy of the
// diskette's tree; what it wrote lands on the image, and a disk too small
// for it makes the run fail instead of losing the archive silently.
TEST_F(FatImage, HostArchiverWritesToDiskette) {
    VELM_REQUIRE_PROGRAM("zip");
    VELM_REQUIRE_PROGRAM("unzip");
    std::string zip_path;
    test::run({"sh", "-c", "command -v zip"}, {}, &zip_path);
    while (!zip_path.empty() && zip_path.back() == '\n') zip_path.pop_back();
    fs::create_directories(tmp / "bin");
    fs::copy_file(zip_path, tmp / "bin" / "zip");
    test::write_file(tmp / "one.txt", "first member\n");
    test::write_file(tmp / "big.bin", noise(400000, 5));
    format("360");
    mtools_put("/OLD.TXT", "stays");
    ASSERT_EQ(dos_exec("C:\\BIN\\ZIP.EXE", "-q -j A:\\SET.ZIP C:\\ONE.TXT"), 0);
    EXPECT_EQ(dos_get_return_code() & 0xFF, 0);
    EXPECT_EQ(fsck_complaints(), "");
    test::write_file(tmp / "set.zip", mtools_read("/SET.ZIP"));
    std::string listing;
    ASSERT_EQ(test::run({"unzip", "-p", (tmp / "set.zip").string(), "one.txt"}, {}, &listing), 0);
    EXPECT_EQ(listing, "first member\n");
    EXPECT_EQ(mtools_read("/OLD.TXT"), "stays");
    EXPECT_EQ(dos_drive_root(0), "");  // the drive is the diskette again

    // From A: as the current drive, a relative name; then a disk too small.
    dos_set_current_drive(0);
    ASSERT_EQ(dos_exec("C:\\BIN\\ZIP.EXE", "-q -j -0 SET.ZIP C:\\BIG.BIN"), 0);
    EXPECT_NE(dos_get_return_code() & 0xFF, 0);
    EXPECT_EQ(fsck_complaints(), "");
    // The archive as it was before the run that could not fit.
    test::write_file(tmp / "set.zip", mtools_read("/SET.ZIP"));
    listing.clear();
    EXPECT_EQ(test::run({"unzip", "-p", (tmp / "set.zip").string(), "one.txt"}, {}, &listing), 0);
    EXPECT_EQ(listing, "first member\n");
    dos_set_current_drive(2);
}

}  // namespace
}  // namespace velm
