// Pop-up menus built from an item string: for each item its caption, "|", its command number in
// decimal and "|". A caption of "-" is a separator.
#pragma once

#include <FL/Fl_Menu_Item.H>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// A menu being built; the captions live as long as the menu.
struct PopupMenu {
    std::vector<std::string> captions;
    std::vector<int32_t> commands;
    std::vector<bool> separatorAfter;
};

// Appends the caption, without any "|" in it, with the command number index + 100.
void PopupAddItem(std::string& items, std::string_view caption, int32_t index);
void _PopupAddItemAPI(PopupMenu& menu, int32_t command, std::string_view caption);
// Shows the items at the screen position (a negative coordinate takes the mouse's) and returns
// the chosen command minus 100, or K_AUTO when nothing was chosen.
int32_t PopupDisplay(int32_t x, int32_t y, std::string_view items);

}  // namespace kiv
