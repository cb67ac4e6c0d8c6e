// The boxed pick list: choose one item, or tag several (or one) with Space.
#pragma once

#include <cstdint>

namespace velm {

struct pick_item {
    std::int16_t tag;  // set when tagged
    const char* text;  // null ends the table
};

enum pick_tag_mode : int { pick_no_tags = 0, pick_tag_many = 1, pick_tag_one = 2 };

constexpr int check_mark = 251;  // code page 437 square root sign

// Returns the index chosen with Enter, -1 for Esc or when the list cannot be shown.
int pick_list(int normal, int highlight, pick_item* items, const char* prompt1, const char* prompt2,
              int column, int tag_mode);

}  // namespace velm
