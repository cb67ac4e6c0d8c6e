// ARC/PAK, ZOO, SQZ, HAP, RAR, UC2 and SZDD/KWAJ readers: real archives where
// the host writes them (arc, mscompress), hand-built files for the rest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "catalogue/cat_io.h"
#include "platform/dos.h"
#include "config/config.h"
#include "tests/catalogue/cat_test_util.h"
#include "tests/support/test_support.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// Fixture date and time, expected back as "1994-05-06" and "07:08:10"; ZOO and HAP write them as
// two 16-bit fields, while SQZ and RAR join them into one 32-bit stamp with the date in the high
// half.
const std::uint16_t fx_date = make_date(1994, 5, 6);
const std::uint16_t fx_time = make_time(7, 8, 10);

// ---- ARC

TEST(arc_reader, matches_arc_listing) {
    // Both the archive and the listing it is checked against come from the host's arc program.
    VELM_REQUIRE_PROGRAM("arc");
    temp_dir t;
    std::vector<std::string> names = {"empty.txt", "f1.txt", "f2.txt", "rnd.bin"};
    write_file(t / "empty.txt", "");
    // Four contents of different shape; the loop below accepts whichever stowage arc reports for
    // each one.
    write_file(t / "f1.txt", std::string(3000, 'a') + "b");
    std::string text;
    for (int i = 0; i < 2000; ++i) text += std::to_string(i * 7919 % 1000) + "\n";
    write_file(t / "f2.txt", text);
    std::string rnd;
    for (int i = 0; i < 64; ++i) rnd += static_cast<char>(i * 37 + 11);
    write_file(t / "rnd.bin", rnd);
    // All four files get the odd second 07; the two-second steps of DOS time make the expected
    // listing time 04:05:06.
    for (const auto& n : names) run({"touch", "-d", "2001-02-03 04:05:07", (t / n).string()});
    std::vector<std::string> argv = {"arc", "a", "m.arc"};
    argv.insert(argv.end(), names.begin(), names.end());
    ASSERT_EQ(run(argv, t.path()), 0);

    listing l = read_path((t / "m.arc").string());
    ASSERT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.type, 'a');
    std::string out;
    run({"arc", "v", "m.arc"}, t.path(), &out);
    std::istringstream in(out);
    std::string line;
    std::size_t i = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string name, stowage, sf;
        std::uint32_t length = 0, now = 0;
        // Headings, separators and any line that does not parse as name, length, stowage, factor
        // and packed size are skipped, as is the Total line; each parsed line must match the next
        // member in order.
        if (!(f >> name >> length >> stowage >> sf >> now) || name == "Total") continue;
        ASSERT_LT(i, l.members.size());
        const auto& m = l.members[i++];
        SCOPED_TRACE(name);
        EXPECT_EQ(m.name, name);
        EXPECT_EQ(m.size, length);
        EXPECT_EQ(m.packed, now);
        // arc's stowage words mapped to the reader's method names; any word not listed is taken as
        // SQUASH.
        std::string want = stowage == "--" ? "STORED" : stowage == "Squeezed" ? "SQUEEZ"
                         : stowage == "Crunched" ? "CRUNCH" : stowage == "Packed" ? "PACKED" : "SQUASH";
        EXPECT_EQ(m.method, want);
        EXPECT_EQ(m.date, "2001-02-03");
        EXPECT_EQ(m.time, "04:05:06");
    }
    // Every member was matched by a listing line, and all four files came out, the empty one
    // included.
    EXPECT_EQ(i, l.members.size());
    EXPECT_EQ(i, names.size());
}

// Marker 0x1A, type, 13-byte name, packed size, date, time and a zero 16-bit field, then the data.
// For types other than 1, an original size of twice the packed size comes before the data.
std::string arc_member(int type, std::string_view name, std::string_view data) {
    bytes b;
    b.u8(0x1A).u8(static_cast<unsigned>(type)).field(name, 13).u32(static_cast<std::uint32_t>(data.size()))
        .u16(fx_date).u16(fx_time).u16(0);
    if (type != 1) b.u32(static_cast<std::uint32_t>(data.size() * 2));
    return b.b + std::string(data);
}

TEST(arc_reader, old_style_member_capacity_and_end_marker) {
    std::string a = arc_member(1, "OLD.TXT", "abc");
    // One type-1 member and 300 type-8 ones, 301 in all, against a catalogue capacity of 200.
    for (int i = 0; i < 300; ++i) a += arc_member(8, "F" + std::to_string(i) + ".TXT", "xy");
    fresh_catalogue(200);
    temp_dir t;
    // The bytes 0x1A 0x00, a header of type 0, end the archive.
    write_file(t / "BIG.ARC", a + std::string("\x1A\x00", 2));
    catalogue().type = 'a';
    EXPECT_EQ(read_arc((t / "BIG.ARC").string().c_str(), 0), rd_ok);
    listing l = collect(rd_ok);
    // With capacity 200 the reader keeps 199 members and sets the full flag, and still returns
    // rd_ok.
    ASSERT_EQ(l.members.size(), 199u);
    EXPECT_TRUE(catalogue().full);
    EXPECT_EQ(l.members[0].size, 3u);  // type 1 has no uncompressed size: the packed one
    EXPECT_EQ(l.members[1].method, "CRUNCH");
    // Still walked to the end: a file without its end marker is refused.
    write_file(t / "CUT.ARC", a);
    fresh_catalogue(200);
    EXPECT_EQ(read_arc((t / "CUT.ARC").string().c_str(), 0), rd_bad_header);
    // Type 12 is refused as a bad header, while a type-2 header cut to 20 of its 29 bytes gives
    // rd_no_structure.
    EXPECT_EQ(read_direct(read_arc, 'a', arc_member(12, "X", "")).result, rd_bad_header);
    EXPECT_EQ(read_direct(read_arc, 'a', arc_member(2, "X", "").substr(0, 20)).result, rd_no_structure);
}

// ---- ZOO

std::string zoo_archive(const std::vector<std::pair<std::string, bool>>& members) {
    // Header of 34 bytes, then each entry of 51 bytes followed by its data,
    // then the closing entry whose data position is 0.
    const std::uint32_t tag = 0xFDC4A7DCu;
    // The 20-byte text, the tag, first-entry position 34 and six zero bytes make up the 34-byte
    // header.
    bytes out;
    out.field("ZOO 2.10 Archive.\x1A", 20).u32(tag).u32(34).u32(0).u16(0);
    std::uint32_t pos = 34;
    for (const auto& [name, deleted] : members) {
        // Each entry is 51 header bytes plus 5 data bytes, so with the first at 34 the next ones
        // start at 90, 146 and so on.
        std::uint32_t next = pos + 51 + 5;
        // Method 1, data right after the header, original size 500, packed size 5; the flag byte
        // after the zero 16-bit field marks the entries the reader must leave out.
        out.u32(tag).u8(2).u8(1).u32(next).u32(pos + 51).u16(fx_date).u16(fx_time).u16(0).u32(500).u32(5)
            .u16(0).u8(deleted ? 1 : 0).fill(7).field(name, 13).str("ddddd");
        pos = next;
    }
    // The closing entry's tag, type, method 0 and zero next and data positions take 14 bytes,
    // padded to the 51 bytes of a full entry.
    out.u32(tag).u8(2).u8(0).u32(0).u32(0).fill(51 - 14);
    return out.b;
}

TEST(zoo_reader, lists_all_but_deleted_entries) {
    // The static temp_dir outlives the lambda, so the returned path still names the file when
    // read_path opens it.
    listing l = read_path([&] {
        static temp_dir t;
        write_file(t / "A.ZOO", zoo_archive({{"ONE.TXT", false}, {"GONE.TXT", true}, {"TWO.TXT", false}}));
        return (t / "A.ZOO").string();
    }());
    ASSERT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.type, 'o');
    ASSERT_EQ(l.members.size(), 2u);
    EXPECT_EQ(l.members[0].name, "ONE.TXT");
    EXPECT_EQ(l.members[1].name, "TWO.TXT");
    EXPECT_EQ(l.members[1].packed, 5u);
    EXPECT_EQ(l.members[1].size, 500u);
    EXPECT_EQ(l.members[1].method, "COMPRE");
    EXPECT_EQ(l.members[1].date, "1994-05-06");
}

TEST(zoo_reader, broken_chains_end) {
    std::string z = zoo_archive({{"ONE.TXT", false}, {"TWO.TXT", false}});
    std::string loop = z;
    // 34 bytes of header and 56 of the first entry reach the second entry; 6 more, past its tag,
    // type and method, land on its next-position field, set here to 34.
    loop.replace(34 + 56 + 6, 4, std::string("\x22\x00\x00\x00", 4));  // second entry points at the first
    EXPECT_EQ(read_direct(read_zoo, 'o', loop).result, rd_bad_header);
    // Cut at 110 bytes: the second entry starts at 90 but needs 51 header bytes.
    std::string cut = z.substr(0, 34 + 56 + 20);
    EXPECT_EQ(read_direct(read_zoo, 'o', cut).result, rd_bad_header);
    std::string bad_tag = z;
    // A broken tag on the second entry stops the walk; the first member is kept, yet the result is
    // rd_bad_header.
    bad_tag[34 + 56] = 'x';
    listing l = read_direct(read_zoo, 'o', bad_tag);
    EXPECT_EQ(l.result, rd_bad_header);
    EXPECT_EQ(l.members.size(), 1u);
}

// ---- SQZ

std::string sqz_file(std::string_view name, std::string_view data) {
    bytes b;
    std::uint32_t stamp = (std::uint32_t{fx_date} << 16) | fx_time;
    // The length byte, 18 plus the name length, counts the header from its third byte on. Then
    // come method 2, the data length as packed size, original size 1000, and one stamp with the
    // date in the high half.
    b.u8(static_cast<unsigned>(18 + name.size())).u8(0).u8(2).u32(static_cast<std::uint32_t>(data.size()))
        .u32(1000).u32(stamp).u8(0x20).u32(0).str(name).str(data);
    return b.b;
}

// One block of each type from 1 to 18, none of them a file, so the reader must step over every
// kind to reach the file after them.
std::string sqz_every_block() {
    bytes b;
    b.u8(1).u16(0).u16(3).u8(0).u32(0).str("abc");
    b.u8(2).u16(4).u8(0).str("xyz");
    b.u8(3).u16(2).str("ab");
    b.u8(4).u16(6).u16(0).u16(0).str("wxyz");
    b.u8(5).u16(12).u32(0).u8(0).u32(0).str("abc");
    b.u8(6).u16(8).u8(0).u32(0).u8(0).str("ab");
    b.u8(7).u16(9).u16(0).u8(0).u32(0).str("ab");
    for (unsigned t = 8; t <= 18; ++t) b.u8(t).u16(1).str("z");
    return b.b;
}

TEST(sqz_reader, passes_every_block_type) {
    // Eight-byte signature, a file in a subdirectory, the blocks, an empty file, and a zero byte
    // that ends the list.
    std::string s = std::string("HLSQZ1\0\0", 8) + sqz_file("DIR\\A.TXT", "12345") + sqz_every_block() +
                    sqz_file("B.TXT", "") + std::string(1, '\0');
    temp_dir t;
    write_file(t / "S.SQZ", s);
    listing l = read_path((t / "S.SQZ").string());
    ASSERT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.type, 's');
    ASSERT_EQ(l.members.size(), 2u);
    // The stored name is split after its last backslash into directory and name.
    EXPECT_EQ(l.members[0].dir, "DIR\\");
    EXPECT_EQ(l.members[0].name, "A.TXT");
    EXPECT_EQ(l.members[0].packed, 5u);
    EXPECT_EQ(l.members[0].size, 1000u);
    EXPECT_EQ(l.members[0].method, "METH2");
    EXPECT_EQ(l.members[0].time, "07:08:10");
    EXPECT_EQ(l.members[1].name, "B.TXT");

    // Every failure is code 3; a length that would step back too.
    struct c { std::string data; const char* why; } cases[] = {
        {"HLSQ", "short header"},
        {std::string("HLSQZ1\0\0", 8) + sqz_file("A.TXT", "1"), "no end block"},
        {std::string("HLSQZ1\0\0", 8) + std::string("\x02\x00\x00\x00", 4) + std::string(1, '\0'), "backwards"},
        {std::string("HLSQZ1\0\0", 8) + sqz_file("A.TXT", "").substr(0, 20), "short name"},
    };
    // Each malformed input, a block whose length would move the reader back included, must give
    // rd_cannot_open.
    for (const auto& k : cases) EXPECT_EQ(read_direct(read_sqz, 's', k.data).result, rd_cannot_open) << k.why;
}

// ---- HAP

std::string hap_archive(std::string_view comment, int members) {
    bytes b;
    // Bytes 0x91 0x33 and "HF", then the comment length, seven filler bytes and the comment.
    b.u8(0x91).u8(0x33).str("HF").u32(static_cast<std::uint32_t>(comment.size())).fill(7).str(comment);
    for (int i = 0; i < members; ++i) {
        // Each member: packed size 3, time before date, original size 900, a 13-byte name, a
        // method byte and three data bytes. Method 21 is expected as STORED, 22 as LEARN and 7 as
        // UNKNOWN.
        b.fill(4).u32(3).fill(10).u16(fx_time).u16(fx_date).u32(900).field("M" + std::to_string(i) + ".DAT", 13)
            .u8(i == 0 ? 21 : i == 1 ? 22 : 7).str("ppp");
    }
    return b.b;
}

TEST(hap_reader, comments_and_methods) {
    temp_dir t;
    write_file(t / "H.HAP", hap_archive("line one\r\n  line two", 3));
    listing l = read_path((t / "H.HAP").string());
    ASSERT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.type, 'h');
    // The CR LF and the spaces after it fold into one space.
    EXPECT_EQ(l.comment, "line one line two");
    ASSERT_EQ(l.members.size(), 3u);
    EXPECT_EQ(l.members[0].method, "STORED");
    EXPECT_EQ(l.members[1].method, "LEARN");
    EXPECT_EQ(l.members[2].method, "UNKNOWN");
    EXPECT_EQ(l.members[2].packed, 3u);
    EXPECT_EQ(l.members[2].size, 900u);
    EXPECT_EQ(l.members[2].date, "1994-05-06");

    // A 300-byte comment is dropped to an empty one, but both members behind it are still listed.
    write_file(t / "L.HAP", hap_archive(std::string(300, 'c'), 2));
    l = read_path((t / "L.HAP").string());
    EXPECT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.comment, "");
    EXPECT_EQ(l.members.size(), 2u);
    // The four signature bytes alone, with no comment length after them, are a bad header.
    EXPECT_EQ(read_direct(read_hap, 'h', "\x91\x33HF").result, rd_bad_header);
}

// ---- RAR 2.x

std::string rar_block(unsigned type, unsigned flags, std::string_view body) {
    bytes b;
    // Zero CRC, type, flags, and a size of 7 plus the body, so the size includes the block's own
    // seven bytes.
    b.u16(0).u8(type).u16(flags).u16(static_cast<unsigned>(7 + body.size())).str(body);
    return b.b;
}
std::string rar_file(std::string_view name, std::string_view data, unsigned flags, char method) {
    bytes body;
    std::uint32_t stamp = (std::uint32_t{fx_date} << 16) | fx_time;
    // Packed size of the data, original size 4321, host byte, zero CRC, the stamp, version 20, the
    // method character, name length, attribute 0x20 and the name. Flag 0x8000 is always added, and
    // the data follows the block.
    body.u32(static_cast<std::uint32_t>(data.size())).u32(4321).u8(0).u32(0).u32(stamp).u8(20)
        .u8(static_cast<unsigned>(method)).u16(static_cast<unsigned>(name.size())).u32(0x20).str(name);
    return rar_block(0x74, flags | 0x8000, body.b) + std::string(data);
}
std::string rar_archive(unsigned main_flags, const std::string& members) {
    // Seven-byte marker, a main block with a six-byte zero body and the given flags, the members,
    // and a closing block of type 0x7B.
    return std::string("Rar!\x1A\x07\x00", 7) + rar_block(0x73, main_flags, std::string(6, '\0')) + members +
           rar_block(0x7B, 0, "");
}

TEST(rar_reader, fields_encryption_and_authenticity) {
    // Between the members sits a type-0x7A block with flag 0x8000 whose 4-byte body gives 5,
    // followed by 5 bytes the reader must skip. Method '3' is expected as NORMAL, '5' as BEST, and
    // flag 0x04 as encrypted.
    std::string members = rar_file("SRC\\MAIN.C", "12345", 0, '3') + rar_file("KEY.TXT", "xx", 0x04, '0') +
                          rar_block(0x7A, 0x8000, std::string("\x05\x00\x00\x00", 4)) + "sssss" +
                          rar_file("LAST.TXT", "", 0x20, '5');
    temp_dir t;
    write_file(t / "A.RAR", rar_archive(0, members));
    listing l = read_path((t / "A.RAR").string());
    ASSERT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.type, 'q');
    ASSERT_EQ(l.members.size(), 3u);
    EXPECT_EQ(l.members[0].dir, "SRC\\");
    EXPECT_EQ(l.members[0].name, "MAIN.C");
    EXPECT_EQ(l.members[0].packed, 5u);
    EXPECT_EQ(l.members[0].size, 4321u);
    EXPECT_EQ(l.members[0].method, "NORMAL");
    EXPECT_EQ(l.members[0].date, "1994-05-06");
    EXPECT_EQ(l.members[1].flags, mf_encrypted);
    EXPECT_EQ(l.members[2].method, "BEST");
    EXPECT_EQ(catalogue().authenticity, 0);  // bit 5 of a file block is not the archive's

    // Flag 0x20 on the main block, not on a file block, is what sets authenticity.
    write_file(t / "B.RAR", rar_archive(0x20, members));
    l = read_path((t / "B.RAR").string());
    EXPECT_EQ(catalogue().authenticity, 1);

    // Behind a stub of 3,000 bytes: found by the marker search.
    write_file(t / "S.EXE", std::string(3000, 'M') + rar_archive(0, members));
    // The 3,000-byte stub becomes the start offset, and the file gets the RAR self-extractor
    // label.
    l = read_path((t / "S.EXE").string());
    EXPECT_EQ(l.result, rd_ok);
    EXPECT_EQ(catalogue().start_offset, 3000);
    EXPECT_EQ(catalogue().sfx_label.view(), "[RAR      ]");
    EXPECT_EQ(l.members.size(), 3u);

    std::string cut = rar_archive(0, members);
    EXPECT_EQ(read_direct(read_rar, 'q', cut.substr(0, 10)).result, rd_bad_header);
    // Ten bytes end inside the 13-byte main block. 41 bytes end inside the first file block, which
    // starts at byte 20 and is 42 bytes long with its 10-character name.
    EXPECT_EQ(read_direct(read_rar, 'q', cut.substr(0, 14 + 7 + 20)).result, rd_bad_header);
}

// ---- UC2 dump

const char* uc2_dump =
    "LIST [\\]\r\n"
    "   FILE\r\n"
    "      NAME=[README.TXT]\r\n"
    "      VERSION=3\r\n"
    "      SIZE=1234\r\n"
    "      DATE(MDY)=05 06 1994\r\n"
    "      TIME(HMS)=07 08 11\r\n"
    "      ATTRIB=A\r\n"
    "   DIR\r\n"
    "      NAME=[SRC]\r\n"
    "      DATE(MDY)=05 06 1994\r\n"
    "   STRANGE LINE\r\n"
    "END\r\n"
    "LIST [\\SRC\\]\r\n"
    "   FILE\r\n"
    "      NAME=[MAIN.C]\r\n"
    "      VERSION=1\r\n"
    "      SIZE=99\r\n"
    "      TAG=[OS/2 EA]\r\n"
    "END\r\n";

TEST(uc2_reader, parses_the_dump) {
    temp_dir t;
    write_file(t / "DUMP.TXT", uc2_dump);
    fresh_catalogue();
    catalogue().type = 'u';
    EXPECT_EQ(parse_uc2_dump((t / "DUMP.TXT").string().c_str()), rd_ok);
    listing l = collect(rd_ok);
    // The DIR entry and the unknown STRANGE LINE add no member, so the two FILE entries give two
    // members.
    ASSERT_EQ(l.members.size(), 2u);
    EXPECT_EQ(l.members[0].name, "README.TXT");
    EXPECT_EQ(l.members[0].dir, "");
    EXPECT_EQ(l.members[0].packed, 3u);  // the version number
    EXPECT_EQ(l.members[0].size, 1234u);
    // DATE is read as month, day, year; the odd second 11 comes back as 10, as in DOS time.
    EXPECT_EQ(l.members[0].date, "1994-05-06");
    EXPECT_EQ(l.members[0].time, "07:08:10");
    // Without a TAG line the method is a single space; the tag OS/2 EA shows as OS/2-EA.
    EXPECT_EQ(l.members[0].method, " ");
    // The path in the LIST heading, without its leading backslash, becomes the directory of the
    // members under it.
    EXPECT_EQ(l.members[1].dir, "SRC\\");
    EXPECT_EQ(l.members[1].method, "OS/2-EA");

    // A line longer than 98 characters keeps its start; the rest is not a line.
    write_file(t / "LONG.TXT", "LIST [\\]\n   FILE\n      NAME=[A.TXT]" + std::string(200, ' ') +
                                   "\n      SIZE=5\nEND\n");
    fresh_catalogue();
    EXPECT_EQ(parse_uc2_dump((t / "LONG.TXT").string().c_str()), rd_ok);
    ASSERT_EQ(member_count(), 1);
    std::uint32_t size = member_at(0).size;
    EXPECT_EQ(size, 5u);
}

TEST(uc2_reader, runs_the_program_and_cleans_up) {
    temp_dir t;
    fresh_catalogue();
    // The dump lands in the current directory, the DOS one.
    ASSERT_EQ(dos_change_dir(dos_path(t.path().string())), 0);
    dos_set_current_drive('X' - 'A');
    config_reset();
    copy_field(config().uc_pgm, "UC.EXE");
    std::string seen;
    bool succeed = true;
    // The hook stands in for the UC2 program: it records the command and writes the dump as the
    // program's output, plus the result file only while succeed is set.
    catalogue().hooks.run_uc2 = [&](const char* cmd) {
        seen = cmd;
        write_file(t / "u$~listr.tmp", uc2_dump);
        if (succeed) write_file(t / "u$~reslt.ok", "");
        return 0;
    };
    EXPECT_EQ(read_uc2("C:\\ARC\\X.UC2", 0), rd_ok);
    // The configured program, ~D and the archive path, with output redirected to U$~LISTR.TMP.
    EXPECT_EQ(seen, "UC.EXE ~D C:\\ARC\\X.UC2 > U$~LISTR.TMP");
    EXPECT_EQ(member_count(), 2);
    succeed = false;
    // Without the result file the read fails, and both temporary files are gone afterwards.
    EXPECT_EQ(read_uc2("C:\\ARC\\X.UC2", 0), rd_bad_header);
    EXPECT_FALSE(fs::exists(t / "u$~listr.tmp"));
    EXPECT_FALSE(fs::exists(t / "u$~reslt.ok"));
    config().uc_pgm[0] = '\0';  // no UC2 program configured: not even run
    seen.clear();
    EXPECT_EQ(read_uc2("C:\\ARC\\X.UC2", 0), rd_bad_header);
    EXPECT_EQ(seen, "");
    // Restores the default configuration so later tests do not see UC.EXE.
    config_reset();
}

// ---- SZDD / KWAJ

TEST(compressed_file_reader, szdd_from_mscompress_and_kwaj) {
    VELM_REQUIRE_PROGRAM("mscompress");
    temp_dir t;
    std::string text;
    for (int i = 0; i < 3000; ++i) text += std::to_string(i) + "\n";
    write_file(t / "README.TXT", text);
    ASSERT_EQ(run({"mscompress", "README.TXT"}, t.path()), 0);
    // mscompress names its output with a trailing underscore; it is renamed to the DOS-style
    // README.TX_.
    fs::rename(t / "README.TXT_", t / "README.TX_");
    listing l = read_path((t / "README.TX_").string());
    ASSERT_EQ(l.result, rd_ok);
    EXPECT_EQ(l.type, 'w');
    ASSERT_EQ(l.members.size(), 1u);
    EXPECT_EQ(l.members[0].name, "README.TX_");
    EXPECT_EQ(l.members[0].method, "WIN3.1");
    EXPECT_EQ(l.members[0].packed, text.size());  // the expanded length, as the header says
    // The size field holds the compressed file's own length on disk.
    EXPECT_EQ(l.members[0].size, fs::file_size(t / "README.TX_"));

    bytes k;
    // Eight-byte signature, then 16-bit fields 2, 18 and flags 1, then the 32-bit length 777777
    // and 40 filler bytes.
    k.str("KWAJ\x88\xF0\x27\xD1").u16(2).u16(18).u16(1).u32(777777).fill(40, 'k');
    write_file(t / "SETUP.EX_", k.b);
    l = read_path((t / "SETUP.EX_").string());
    ASSERT_EQ(l.members.size(), 1u);
    EXPECT_EQ(l.members[0].method, "WIN/WG");
    EXPECT_EQ(l.members[0].packed, 777777u);
    // Without flag bit 0 the field is not a length.
    k.b[12] = 0;
    l = read_direct(read_compressed_file, 'w', k.b, "SETUP.EX_");
    EXPECT_EQ(l.members[0].packed, 0u);
    // The four signature letters alone are too short for a header.
    EXPECT_EQ(read_direct(read_compressed_file, 'w', "SZDD").result, rd_bad_header);
}

}  // namespace
}  // namespace velm::test
