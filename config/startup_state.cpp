/*
 * Holds the one startup_state and derives work folders from it; the emptying functions hand
 * platform_seam::empty_tree the work_kept list only for a VELMWORK folder.
 */
#include "config/startup_state.h"

#include "base/platform_seam.h"

namespace velm {

namespace {
startup_state g_startup;
}

startup_state& startup() { return g_startup; }
void startup_state_reset() { g_startup = startup_state{}; }

std::string nesting_work_dir(int depth) {
    std::string work = g_startup.work_dir.c_str();
    if (depth < 0 && !g_startup.velmwork_set) return work;
    // Depth 0 gives work_dir + "\NEST1"; depth -1 with VELMWORK set gives "\NEST0".
    return work + "\\NEST" + static_cast<char>('0' + (depth + 1));
}

int empty_work_dir() {
    if (g_startup.work_dir.empty()) return 0;
    return platform_seam::empty_tree(g_startup.work_dir.view(), g_startup.velmwork_set ? &g_startup.work_kept : nullptr,
                          &g_startup.work_spared);
}

int empty_work_folder(const std::string& dir) {
    // Routed through empty_work_dir so a VELMWORK folder's earlier files stay.
    if (dir == g_startup.work_dir.c_str()) return empty_work_dir();
    return platform_seam::empty_tree(dir, nullptr, &g_startup.work_spared);
}

}  // namespace velm
