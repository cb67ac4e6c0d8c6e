/*
 * saved_area copies its rectangle into its own buffer when constructed and writes it back once,
 * through restore or the destructor. try_save_area turns an allocation failure into false.
 */
#include "tui/screen.h"

#include <new>

namespace velm {

saved_area::saved_area(int t, int l, int b, int r)
    : t_(t), l_(l), b_(b), r_(r), cells_(static_cast<std::size_t>(area_bytes(t, l, b, r))) {
    save_area(0, t_, l_, b_, r_, cells_.data());
}

void saved_area::restore() {
    if (!pending_) return;
    pending_ = false;
    restore_area(0, t_, l_, b_, r_, cells_.data());
}

bool try_save_area(std::optional<saved_area>& into, int t, int l, int b, int r) {
    try {
        into.emplace(t, l, b, r);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace velm
