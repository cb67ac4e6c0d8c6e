// EXPAND.EXE: "EXPAND source destination", as VELM runs it for files that
// Microsoft's COMPRESS made (README.TX_). SZDD files go through msexpand;
// KWAJ files that are stored, XOR-ed or LZSS-packed (the SZDD method) are
// unpacked here or through msexpand, the other KWAJ methods are refused; a
// file that is not compressed is copied, as EXPAND does. The result is
// written beside the destination first and replaces it only when complete.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dosbin/frontend.h"

namespace fs = std::filesystem;
using namespace velm::dosbin;

namespace {

enum : int { ex_ok = 0, ex_error = 1 };

const char szdd_magic[] = "SZDD\x88\xf0\x27\x33";
const char kwaj_magic[] = "KWAJ\x88\xf0\x27\xd1";

std::uint16_t le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

std::uint32_t le32(const std::string& s, std::size_t at) {
    return le16(s, at) | static_cast<std::uint32_t>(le16(s, at + 2)) << 16;
}

bool write_all(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) say("cannot write " + path + ": the disk may be full or write-protected");
    return static_cast<bool>(out);
}

// msexpand's output, checked against the length the SZDD header states:
// msexpand ends with 0 on a file cut short.
int msexpand(const std::string& in, const std::string& out, const std::string& shown) {
    std::string tool = host_tool("msexpand", "mscompress");
    if (tool.empty()) return ex_error;
    std::string header;
    {
        std::ifstream f(in, std::ios::binary);
        header.resize(14);
        if (!f.read(header.data(), 14)) {
            say(shown + " is a damaged compressed file");
            return ex_error;
        }
    }
    std::uint32_t want = le32(header, 10);
    tool_options o;
    o.stdin_file = in;
    std::string bytes;
    o.capture = &bytes;
    if (run_tool({tool}, o) != 0 || bytes.size() != want) {
        say(shown + " is damaged: it gave " + std::to_string(bytes.size()) + " of the " + std::to_string(want) +
            " bytes its header states");
        return ex_error;
    }
    return write_all(out, bytes) ? ex_ok : ex_error;
}

// KWAJ: method at 8, data offset at 10, flags at 12; bit 0 of the flags puts
// the unpacked length right after them.
int kwaj(const std::string& data, const std::string& src, const std::string& out, const std::string& work) {
    if (data.size() < 14) {
        say(src + " is a damaged KWAJ file");
        return ex_error;
    }
    unsigned method = le16(data, 8), offset = le16(data, 10), flags = le16(data, 12);
    if (offset < 14 || offset > data.size()) {
        say(src + " is a damaged KWAJ file");
        return ex_error;
    }
    std::string body = data.substr(offset);
    switch (method) {
        case 0: return write_all(out, body) ? ex_ok : ex_error;
        case 1:
            for (auto& c : body) c = static_cast<char>(c ^ 0xFF);
            return write_all(out, body) ? ex_ok : ex_error;
        case 2: {
            // The SZDD method with another header: msexpand takes it under an SZDD one.
            if (!(flags & 1) || data.size() < 18) break;
            std::string szdd(szdd_magic, 8);
            szdd += "A";
            szdd += '\0';
            szdd += data.substr(14, 4);
            szdd += body;
            private_file tmp(work + ".szdd");
            if (!write_all(tmp.path(), szdd)) return ex_error;
            return msexpand(tmp.path(), out, src);
        }
        default: break;
    }
    return refuse("KWAJ", "expanding method " + std::to_string(method),
                  "Microsoft EXPAND for DOS (no host tool unpacks this KWAJ method)", ex_error);
}

}  // namespace

int main(int argc, char** argv) {
    set_program_name("EXPAND");
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        // "-r" (rename) of later EXPANDs: the destination is always given here.
        if (w == "-r" || w == "-R" || w == "/r" || w == "/R") continue;
        words.push_back(w);
    }
    if (words.size() != 2) {
        say("usage: EXPAND source destination");
        return ex_error;
    }
    std::string src = host_path(words[0]);
    std::string dest = host_path(words[1]);
    std::error_code ec;
    if (fs::is_directory(dest, ec) || words[1].back() == '\\') dest = (fs::path(dest) / fs::path(src).filename()).string();
    std::ifstream in(src, std::ios::binary);
    if (!in) {
        say(words[0] + " not found");
        return ex_error;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    private_file work_file((fs::path(dest).parent_path() / ("." + fs::path(dest).filename().string() + ".velm")).string());
    const std::string& work = work_file.path();
    int rc;
    if (data.compare(0, 8, szdd_magic, 8) == 0) rc = msexpand(src, work, words[0]);
    else if (data.compare(0, 8, kwaj_magic, 8) == 0) rc = kwaj(data, words[0], work, work);
    else rc = write_all(work, data) ? ex_ok : ex_error;
    if (rc == ex_ok) {
        fs::rename(work, dest, ec);
        if (ec) {
            say("cannot write " + dest + ": " + ec.message());
            rc = ex_error;
        }
    }
    fs::remove(work, ec);
    return rc;
}
