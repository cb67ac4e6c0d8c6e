// One directory reader (or type detection) on whatever bytes libFuzzer makes:
// it must return a code, stay inside its buffers and keep the catalogue's
// limits.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "platform/dos.h"
#include "tests/catalogue/samples.h"

namespace {
std::string g_host, g_dos;
velm::test::reader_fn g_read = nullptr;
}  // namespace

// The format comes from the program's name: fuzz_zip reads ZIP, and so on.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::string self = *argc > 0 ? (*argv)[0] : "";
    std::size_t at = self.rfind("fuzz_");
    g_read = at == std::string::npos ? nullptr : velm::test::reader_of(self.substr(at + 5));
    if (!g_read) std::abort();
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/velmfuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    g_host = tmpl + "/F.DAT";
    velm::dos_reset();
    if (velm::host_to_dos(g_host, &g_dos) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(g_host.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    velm::catalogue_reset();
    velm::catalogue_allocate(60, 10);
    int r = g_read(g_dos.c_str(), 0);
    if (r < 0 || r > 4) std::abort();
    if (velm::member_count() > 59) std::abort();
    for (int i = 0; i < velm::member_count(); ++i)
        if (std::memchr(velm::member_at(i).name, 0, 13) == nullptr) std::abort();
    return 0;
}
