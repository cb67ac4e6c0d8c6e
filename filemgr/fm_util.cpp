// Small helpers of the file manager: specification pieces, the sort key and
// the free space of a drive.
#include <cctype>
#include <string>

#include "config/config.h"
#include "filemgr/fm_internal.h"
#include "platform/dos.h"
#include "base/text.h"

namespace velm::fm_detail {

char sort_key() {
    char k = static_cast<char>(std::toupper(static_cast<unsigned char>(config().sort_yn[0])));
    return k == 'N' || k == 'E' || k == 'D' || k == 'S' || k == 'T' ? k : ' ';
}

void drive_space(const char* path, std::uint32_t* free_bytes, std::uint32_t* total) {
    *free_bytes = 0;
    *total = 0;
    int drive = 0;
    if (path && path[0] && path[1] == ':') drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A' + 1;
    dos_disk_space ds{};
    if (dos_get_free_space(drive, &ds) != 0) return;
    std::uint32_t cluster = static_cast<std::uint32_t>(ds.sectors_per_cluster) * ds.bytes_per_sector;
    *free_bytes = cluster * ds.available_clusters;
    *total = cluster * ds.total_clusters;
}

}  // namespace velm::fm_detail
