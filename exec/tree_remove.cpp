#include "exec/tree_remove.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"

namespace velm {

void remove_tree_below(const char* path) {
    std::string base = path;
    // Gather the names first: deleting while a search runs would disturb it.
    std::vector<std::pair<std::string, bool>> entries;
    dos_find_data dta{};
    void* old = dos_get_dta();
    dos_set_dta(&dta);
    int rc = dos_find_first(base + "\\*.*", 0x37);
    while (rc == 0) {
        std::string name = dta.name;
        if (name != "." && name != "..") entries.emplace_back(base + "\\" + name, (dta.attr & dos_attr_directory) != 0);
        rc = dos_find_next();
    }
    dos_set_dta(old);
    for (const auto& [p, is_dir] : entries) {
        if (is_dir) {
            remove_tree_below(p.c_str());
            dos_remove_dir(p);
        } else {
            dos_set_attributes(p, 0);
            dos_delete(p);
        }
    }
}

}  // namespace velm
