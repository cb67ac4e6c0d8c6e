// Pull-down menus: a bar of titles on the top line with a drop-down box of
// lettered items under each.
#pragma once

#include <cstdint>

namespace velm {

struct menu_item {
    const char* text;      // null ends the table
    const char* help;
    std::int16_t help_flag;  // -1: the menu's help topic applies
    std::int16_t owner1, owner2;  // command codes of the owner; not read here
};

struct menu_bar_entry {
    const char* title;     // null ends the bar
    const char* help;
    std::int16_t hot_key;  // upper-case letter or digit
    std::int16_t column;   // filled by menu_bar
    std::int16_t title_len;
    menu_item* items;
};

constexpr char menu_letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

constexpr std::uint32_t menu_colours(int normal, int highlight) {
    return std::uint32_t(normal & 0xFFFF) | (std::uint32_t(highlight & 0xFFFF) << 16);
}

menu_item* menu_bar(menu_bar_entry* menus, std::uint32_t colours);

}  // namespace velm
