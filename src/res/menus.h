#pragma once
// Menu 128, the main frame's menu, and menu 132, the hit list's pop-ups, as
// data: the window builds its menus from them. An item with command 0 and an
// empty text is a separator; the recent-file entries are placed where the
// item ID_FILE_MRU_FILE1 stands. The text after a tab is the accelerator
// (accelerator table 128).

#include <cstddef>
#include <span>
#include <string_view>

namespace res {

struct MenuItem {
    unsigned nCommand;
    std::string_view text;
};

struct Menu {
    std::string_view text;
    std::span<const MenuItem> items;
};

std::span<const Menu> MainMenu();

// Menu 132, the pop-ups of the hit list: a document row, a program row and a
// status row, in this order.
enum : size_t {
    HIT_MENU_DOCUMENTS = 0,
    HIT_MENU_EXECUTABLES = 1,
    HIT_MENU_STATUS = 2,
};
std::span<const Menu> HitContextMenu();

// The status-bar prompt of a command: its string-table text up to a line
// feed, empty when it has none.
std::string_view CommandPrompt(unsigned command);

} // namespace res
