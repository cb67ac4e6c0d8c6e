// ZIP2EXE.EXE: "ZIP2EXE archive" makes NAME.EXE, a self-extracting ZIP, in
// the current directory, from Info-ZIP's unzipsfx stub and the archive, the
// offsets then fixed by zip -A. The file is made beside its place first.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dosbin/frontend.h"

namespace fs = std::filesystem;
using namespace velm::dosbin;

namespace {
// The exit codes are 0 when NAME.EXE was made, 3 for a missing archive, one that is not a ZIP or a
// failed zip -A, 16 for usage errors, and 18 when a tool is missing or the file cannot be written.
enum : int { z2e_ok = 0, z2e_bad_zip = 3, z2e_cannot = 18, z2e_usage = 16 };
}

int main(int argc, char** argv) {
    set_program_name("ZIP2EXE");
    std::string word;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        // A word starting with '-' or '/' is an option only if it has no further '/'. So "/j" is
        // an option, while "/home/a.zip" is taken as the archive.
        if (w.size() >= 2 && (w[0] == '-' || w[0] == '/') && w.find('/', 1) == std::string::npos) {
            // -j (a stub for PKZIP's junior extractor): the one stub here serves.
            if ((w[1] | 0x20) == 'j' && w.size() == 2) continue;
            say("unknown option " + w);
            return z2e_usage;
        }
        // Exactly one archive word is allowed; a second one is a usage error.
        if (!word.empty()) {
            say("usage: ZIP2EXE archive");
            return z2e_usage;
        }
        word = w;
    }
    if (word.empty()) {
        say("usage: ZIP2EXE archive");
        return z2e_usage;
    }
    std::string archive = host_path(word);
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec)) {
        say(word + " not found");
        return z2e_bad_zip;
    }
    std::string stub = host_tool("unzipsfx", "unzip");
    std::string zip = host_tool("zip", "zip");
    std::string unzip = host_tool("unzip", "unzip");
    if (stub.empty() || zip.empty() || unzip.empty()) return z2e_cannot;
    tool_options quiet;
    quiet.stdin_closed = true;
    quiet.quiet = true;
    // A quiet listing by unzip that ends with a nonzero code means the file cannot be read as a
    // ZIP.
    if (run_tool({unzip, "-qq", "-l", unzip_literal(archive)}, quiet) != 0) {
        say(word + " is not a ZIP file");
        return z2e_bad_zip;
    }
    // NAME.EXE in the current directory, its name cased as the archive's.
    std::string stem = fs::path(archive).stem().string();
    // The name is lowercased if the stem has any lowercase letter, e.g. "Tools" gives Tools.exe
    // and "TOOLS" gives TOOLS.EXE.
    bool lower = !stem.empty() && stem.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
    fs::path exe = fs::current_path() / (stem + (lower ? ".exe" : ".EXE"));
    // The work name is ".NAME.EXE.velm" in the same directory as the result.
    private_file work_file((fs::current_path() / ("." + exe.filename().string() + ".velm")).string());
    fs::path work = work_file.path();
    {
        std::ifstream a(stub, std::ios::binary), b(archive, std::ios::binary);
        std::ofstream out(work, std::ios::binary | std::ios::trunc);
        // The stub bytes are written first and the archive bytes right after them, so the
        // archive's own offsets are now short by the stub's length.
        out << a.rdbuf() << b.rdbuf();
        out.close();
        if (!out) {
            say("cannot write " + work.string());
            fs::remove(work, ec);
            return z2e_cannot;
        }
    }
    // zip -A shifts the archive's offsets to count from the start of the combined file.
    int rc = run_tool({zip, "-q", "-A", work.string()}, quiet);
    if (rc != 0) {
        say("zip -A ended with code " + std::to_string(rc));
        fs::remove(work, ec);
        return z2e_bad_zip;
    }
    // Failing to set the execute bits is not checked; the rename below reuses ec.
    fs::permissions(work, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    // On POSIX, std::filesystem::rename replaces an existing NAME.EXE.
    fs::rename(work, exe, ec);
    // keep is called only once the work file has become NAME.EXE.
    if (!ec) work_file.keep();
    if (ec) {
        say("cannot write " + exe.string() + ": " + ec.message());
        fs::remove(work, ec);
        return z2e_cannot;
    }
    return z2e_ok;
}
