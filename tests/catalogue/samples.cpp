/*
 * Builds one small archive of each format the catalogue reads, byte by byte in memory, and pairs
 * each with the reader function that lists it. The ZIP helpers compute a bitwise CRC-32 and write
 * local headers, then a central directory and end record that point back at the offsets recorded
 * while writing. sample_archives builds every sample again on each call. reader_of searches that
 * list by format name, answers "detect" and "uc2" first, and returns nullptr for a name it does
 * not know.
 */
#include "tests/catalogue/samples.h"

#include "catalogue/catalogue.h"
#include "tests/catalogue/cat_test_util.h"

namespace velm::test {

// ZIP fixtures, shared with the tests.
std::uint32_t crc32_of(std::string_view data) {
    // Bitwise reflected CRC-32 with the polynomial 0xEDB88320, starting from all ones and inverted
    // at the end, so empty data gives 0.
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : data) {
        c ^= ch;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

std::string zip_local(const zentry& e) {
    bytes b;
    // Both size fields are the raw data length whatever the method field says, and the data is
    // written as it is.
    b.str("PK\x03\x04").u16(20).u16(e.flags).u16(e.method).u16(e.time).u16(e.date).u32(crc32_of(e.data))
        .u32(static_cast<std::uint32_t>(e.data.size())).u32(static_cast<std::uint32_t>(e.data.size()))
        .u16(static_cast<unsigned>(e.name.size())).u16(0).str(e.name).str(e.data);
    return b.b;
}

std::string build_zip(const std::vector<zentry>& entries, std::string_view comment, std::string_view prefix) {
    std::string out(prefix);
    std::vector<std::uint32_t> offsets;
    for (const auto& e : entries) {
        // Offsets are taken after the prefix, so a stub in front shifts every local-header offset
        // the central directory records.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out += zip_local(e);
    }
    std::uint32_t cd = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        bytes b;
        // Central entry: made-by and needed versions 20, the same fields as the local header, then
        // zero comment length, disk number and internal attributes, then the external attributes
        // and the local header's offset, followed by the name and the extra field.
        b.str("PK\x01\x02").u16(20).u16(20).u16(e.flags).u16(e.method).u16(e.time).u16(e.date).u32(crc32_of(e.data))
            .u32(static_cast<std::uint32_t>(e.data.size())).u32(static_cast<std::uint32_t>(e.data.size()))
            .u16(static_cast<unsigned>(e.name.size())).u16(static_cast<unsigned>(e.extra.size())).u16(0)
            .u16(0).u16(0).u32(e.ext_attr).u32(offsets[i]).str(e.name).str(e.extra);
        out += b.b;
    }
    std::uint32_t cd_size = static_cast<std::uint32_t>(out.size()) - cd;
    bytes end;
    // End record on disk 0 with the entry count twice, the directory's size and offset, and the
    // comment; counts and lengths are cast to 16-bit fields.
    end.str("PK\x05\x06").u16(0).u16(0).u16(static_cast<unsigned>(entries.size()))
        .u16(static_cast<unsigned>(entries.size())).u32(cd_size).u32(cd)
        .u16(static_cast<unsigned>(comment.size())).str(comment);
    return out + end.b;
}


namespace {

// Fits parse_uc2_dump to reader_fn; the offset argument is ignored.
int uc2_reader(const char* path, std::int32_t) { return parse_uc2_dump(path); }
// Runs only detection: a type letter, which is any code above 2, counts as 0, and codes up to 2
// are passed on as the result.
int detect_only(const char* path, std::int32_t) {
    int code = detect_archive_type(path);
    return code <= 2 ? code : 0;
}

// One 32-bit date-and-time word shared by every sample below that takes a stamp.
const std::uint32_t stamp = 0x20A54A21u;

std::string arj_hdr(std::uint8_t flags, std::uint8_t type, std::uint32_t csize, std::string_view name,
                    std::string_view comment) {
    bytes basic;
    // The first byte, 30, is the length of the fixed part before the name: eight single bytes,
    // four 32-bit fields and three 16-bit fields. The original size is twice csize, and the name
    // and the comment each end with a zero byte.
    basic.u8(30).u8(11).u8(1).u8(0).u8(flags).u8(1).u8(type).u8(0).u32(stamp).u32(csize).u32(csize * 2)
        .u32(0).u16(0).u16(0x20).u16(0).str(name).u8(0).str(comment).u8(0);
    bytes h;
    // Marker bytes 0x60 0xEA, the basic header's length, the basic header itself, its CRC-32, and
    // a zero 16-bit field.
    h.u8(0x60).u8(0xEA).u16(static_cast<unsigned>(basic.size())).str(basic.b).u32(crc32_of(basic.b)).u16(0);
    return h.b;
}

std::string lzh_entry(int level, std::string_view name, std::string_view data) {
    bytes b;
    if (level == 0) {
        // Level 0: the first byte, 22 plus the name length, counts the header after its first two
        // bytes.
        b.u8(static_cast<unsigned>(22 + name.size())).u8(0).str("-lh5-").u32(static_cast<std::uint32_t>(data.size()))
            .u32(99).u32(stamp).u8(0x20).u8(0).u8(static_cast<unsigned>(name.size())).str(name).u16(0);
    } else if (level == 1) {
        std::string dir = std::string("\x02") + "SRC\xFF";
        // Level 1: 25 plus the name length covers the base header, and the packed size adds the
        // dir.size() + 2 extension bytes that follow it, namely the directory extension and its
        // closing zero length.
        b.u8(static_cast<unsigned>(25 + name.size())).u8(0).str("-lh1-")
            .u32(static_cast<std::uint32_t>(data.size() + dir.size() + 2)).u32(99).u32(stamp).u8(0x20).u8(1)
            .u8(static_cast<unsigned>(name.size())).str(name).u16(0).u8('M')
            .u16(static_cast<unsigned>(dir.size() + 2)).str(dir).u16(0);
    } else {
        std::string nm = std::string("\x01") + std::string(name);
        std::string dir = std::string("\x02") + "D\xFF";
        // Level 2 has one 16-bit total for the whole header: 26 fixed bytes plus each extension
        // with its 2-byte length field. It carries its own time value instead of stamp.
        std::size_t total = 26 + nm.size() + 2 + dir.size() + 2;
        b.u8(static_cast<unsigned>(total & 0xFF)).u8(static_cast<unsigned>(total >> 8)).str("-lh0-")
            .u32(static_cast<std::uint32_t>(data.size())).u32(99).u32(900000000).u8(0x20).u8(2).u16(0).u8('U')
            .u16(static_cast<unsigned>(nm.size() + 2)).str(nm).u16(static_cast<unsigned>(dir.size() + 2)).str(dir)
            .u16(0);
    }
    return b.b + std::string(data);
}

std::string arc_entry(int type, std::string_view name, std::string_view data) {
    bytes b;
    b.u8(0x1A).u8(static_cast<unsigned>(type)).field(name, 13).u32(static_cast<std::uint32_t>(data.size()))
        .u32(stamp).u16(0);
    if (type != 1) b.u32(99);
    return b.b + std::string(data);
}

std::string zoo_archive() {
    const std::uint32_t tag = 0xFDC4A7DCu;
    bytes out;
    out.field("ZOO 2.10 Archive.\x1A", 20).u32(tag).u32(34).u32(0).u16(0);
    std::uint32_t pos = 34;
    for (int i = 0; i < 3; ++i) {
        // Four data bytes per entry put the entries 55 bytes apart; the second one, Z1.TXT, is
        // marked deleted.
        std::uint32_t next = pos + 51 + 4;
        out.u32(tag).u8(2).u8(1).u32(next).u32(pos + 51).u32(stamp).u16(0).u32(500).u32(4).u16(0)
            .u8(i == 1 ? 1 : 0).fill(7).field("Z" + std::to_string(i) + ".TXT", 13).str("dddd");
        pos = next;
    }
    out.u32(tag).u8(2).u8(0).u32(0).u32(0).fill(51 - 14);
    return out.b;
}

std::string sqz_archive() {
    bytes b;
    b.str("HLSQZ1").u16(0);
    auto file = [&](std::string_view name, std::string_view data) {
        b.u8(static_cast<unsigned>(18 + name.size())).u8(0).u8(2).u32(static_cast<std::uint32_t>(data.size()))
            .u32(1000).u32(stamp).u8(0x20).u32(0).str(name).str(data);
    };
    file("DIR\\A.TXT", "12345");
    // Only block types 1, 2, 5 and 9 are used, placed between the two files.
    b.u8(1).u16(0).u16(3).u8(0).u32(0).str("abc");
    b.u8(2).u16(4).u8(0).str("xyz");
    b.u8(5).u16(12).u32(0).u8(0).u32(0).str("abc");
    b.u8(9).u16(1).str("z");
    file("B.TXT", "");
    b.u8(0);
    return b.b;
}

std::string hap_archive() {
    bytes b;
    b.u8(0x91).u8(0x33).str("HF").u32(6).fill(7).str("hi\r\nyo");
    for (int i = 0; i < 3; ++i)
        b.fill(4).u32(3).fill(10).u32(stamp).u32(900).field("H" + std::to_string(i) + ".DAT", 13).u8(21 + i).str("ppp");
    return b.b;
}

std::string rar_block(unsigned type, unsigned flags, std::string_view body) {
    bytes b;
    b.u16(0).u8(type).u16(flags).u16(static_cast<unsigned>(7 + body.size())).str(body);
    return b.b;
}

std::string rar_archive() {
    auto file = [](std::string_view name, std::string_view data, unsigned flags) {
        bytes body;
        body.u32(static_cast<std::uint32_t>(data.size())).u32(4321).u8(0).u32(0).u32(stamp).u8(20).u8('3')
            .u16(static_cast<unsigned>(name.size())).u32(0x20).str(name);
        return rar_block(0x74, flags | 0x8000, body.b) + std::string(data);
    };
    // Main block with flag 0x20, then a member, a type-0x7A block followed by 3 data bytes, a
    // member with flag 4, and the closing block.
    return std::string("Rar!\x1A\x07\x00", 7) + rar_block(0x73, 0x20, std::string(6, '\0')) +
           file("SRC\\MAIN.C", "12345", 0) + rar_block(0x7A, 0x8000, std::string("\x03\x00\x00\x00", 4)) + "sss" +
           file("KEY.TXT", "xx", 4) + rar_block(0x7B, 0, "");
}

const char* uc2_dump =
    "LIST [\\]\r\n   FILE\r\n      NAME=[README.TXT]\r\n      VERSION=3\r\n      SIZE=1234\r\n"
    "      DATE(MDY)=05 06 1994\r\n      TIME(HMS)=07 08 11\r\n   DIR\r\n      NAME=[SRC]\r\nEND\r\n"
    "LIST [\\SRC\\]\r\n   FILE\r\n      NAME=[MAIN.C]\r\n      TAG=[OS/2 EA]\r\nEND\r\n";

std::string spanned() {
    // Starts with PK 07 08 and holds two local entries. It ends with a central-header signature
    // and 42 zero bytes, and has no end record.
    std::string out("PK\x07\x08", 4);
    zentry a;
    a.name = "A.TXT", a.data = "aaaa";
    zentry b;
    b.name = "DIR/B.TXT", b.data = "bbbbbb";
    return out + zip_local(a) + zip_local(b) + "PK\x01\x02" + std::string(42, '\0');
}

}  // namespace

std::vector<sample> sample_archives() {
    std::vector<zentry> z(3);
    z[0].name = "README.TXT", z[0].data = "hello";
    // Method 8 and flag 2 are header values only; zip_local stores the text unchanged.
    z[1].name = "SRC/MAIN.C", z[1].data = "int main(){}", z[1].method = 8, z[1].flags = 2;
    z[2].name = "AUTH.DAT", z[2].extra = std::string("\x07\x00\x00\x00", 4);
    // Archive header, then a member with flag 0x10, then one with flags 0x41 and a comment. A
    // header of length 0 closes the archive, and in the sample list 100 'M' bytes come in front.
    std::string arj = arj_hdr(0, 2, 0, "T.ARJ", "comment") + arj_hdr(0x10, 0, 3, "DIR/A.TXT", "") + "aaa" +
                      arj_hdr(0x41, 4, 2, "B.TXT", "note") + "bb" + std::string("\x60\xEA\x00\x00", 4);
    std::string lzh = lzh_entry(0, "DIR\\A.TXT", "aaa") + lzh_entry(1, "B.TXT", "bb") + lzh_entry(2, "C.TXT", "c") +
                      std::string(1, '\0');
    std::string arc = arc_entry(1, "OLD.TXT", "abc") + arc_entry(8, "NEW.TXT", "xy") + std::string("\x1A\x00", 2);
    bytes szdd;
    // Signature, the bytes 'A' and 'T', expanded length 5000, and 40 filler bytes.
    szdd.str("SZDD\x88\xF0\x27\x33").u8('A').u8('T').u32(5000).fill(40, 'x');
    bytes kwaj;
    // The flags word is 1, so the following 32-bit field, 777, is read as a length.
    kwaj.str("KWAJ\x88\xF0\x27\xD1").u16(2).u16(18).u16(1).u32(777).fill(40, 'k');
    // Two entries share the name compressed_file; reader_of returns the first, which has the same
    // reader.
    return {
        {"zip", read_zip, build_zip(z, "a\r\nb")},
        {"zip_spanned", read_zip_spanned, spanned()},
        {"arj", read_arj, std::string(100, 'M') + arj},
        {"lzh", read_lzh, lzh},
        {"arc", read_arc, arc},
        {"zoo", read_zoo, zoo_archive()},
        {"sqz", read_sqz, sqz_archive()},
        {"hap", read_hap, hap_archive()},
        {"rar", read_rar, rar_archive()},
        {"uc2", uc2_reader, uc2_dump},
        {"compressed_file", read_compressed_file, szdd.b},
        {"compressed_file", read_compressed_file, kwaj.b},
    };
}

// "detect" has no sample, and "uc2" is answered before the list is built, so both are checked
// first.
reader_fn reader_of(const std::string& format) {
    if (format == "detect") return detect_only;
    if (format == "uc2") return uc2_reader;
    for (const auto& s : sample_archives())
        if (format == s.format) return s.read;
    return nullptr;
}

}  // namespace velm::test
