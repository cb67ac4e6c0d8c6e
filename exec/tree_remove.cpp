#include "exec/tree_remove.h"

#include "platform/dos.h"

namespace velm {

// What lies in the work directory came from archives and may hold symbolic
// links: the platform's emptying removes them as links and never leaves the
// directory it was given.
void remove_tree_below(const char* path) { dos_empty_tree(path); }

}  // namespace velm
