// Helpers every test folder shares: temporary folders, the corpus of real
// archives beside the checkout, host programs and small file utilities.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velm::test {

// A fresh folder under the system temp dir, removed with everything in it.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The shared corpus folder, or empty when it is absent (a clone without the
// shared folder beside it).
std::filesystem::path corpus_dir();
// Path of a file of the shared corpus, or empty when it is not there.
std::filesystem::path corpus_file(std::string_view name);

// A throw-away folder holding a link to every program of /usr/bin, made once
// per test program and removed at its end. Tests map the drive their DOS PATH
// reaches the host's programs through to it, never to the system folder, so
// nothing a test does on that drive can touch /usr/bin itself.
const std::string& host_tools_dir();

// True when a program of that name is on the host PATH.
bool have_program(std::string_view name);

// Runs argv (no shell) in dir; returns the exit code, or -1 when it could not start.
// Standard output and error are captured into *out when given.
int run(const std::vector<std::string>& argv, const std::filesystem::path& dir = {},
        std::string* out = nullptr);

void write_file(const std::filesystem::path& p, std::string_view bytes);
std::string read_file(const std::filesystem::path& p);

}  // namespace velm::test

// Skips the current test when the corpus folder is absent, saying so; a
// file missing from a corpus that is there fails it, naming the file.
#define VELM_REQUIRE_CORPUS(var, name)                                          \
    if (::velm::test::corpus_dir().empty())                                     \
        GTEST_SKIP() << "the shared corpus folder is absent";                   \
    auto var = ::velm::test::corpus_file(name);                                 \
    if (var.empty())                                                            \
    GTEST_FAIL() << "corpus file " << (name) << " is missing from " << ::velm::test::corpus_dir()

#define VELM_REQUIRE_PROGRAM(name)                                              \
    if (!::velm::test::have_program(name)) GTEST_SKIP() << "host program " << (name) << " not installed"
