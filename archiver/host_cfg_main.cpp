// velm_host_cfg: writes velm.cfg in the current directory with the shipped
// defaults and the host profile, for the demo and for trying VELM with the
// host's own zip, unzip and arj.
#include <cstdio>

#include "archiver/host_profile.h"
#include "platform/dos.h"
#include "config/config.h"

int main() {
    velm::dos_configure_from_host();
    velm::config_record rec = velm::default_config();
    velm::apply_host_profile(rec);
    if (velm::write_config(rec) != 0) {
        std::fputs("velm_host_cfg: velm.cfg could not be written here\n", stderr);
        return 1;
    }
    std::puts("velm.cfg written: zip/unzip (Info-ZIP) for ZIP, arj for ARJ");
    return 0;
}
