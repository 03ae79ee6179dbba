/*
 * Turns an item string into a toolkit menu, runs it and maps the chosen row back to the caller's
 * index. PopupAddItem writes the string with 100 added to the index; PopupDisplay parses it
 * through _PopupAddItemAPI into parallel vectors and subtracts the 100 again at the end. No
 * display, no usable item and a menu left without a choice give K_AUTO.
 */
#include "dialogs/popup.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <charconv>
#include <memory>

#include "kiv.h"
#include "platform/message_box.h"

namespace kiv {

namespace {
constexpr int32_t kFirstCommand = 100;
constexpr std::string_view kSeparator = "-";

// Cuts the text up to the next "|" from the front; false when no "|" is left.
bool CutField(std::string_view& items, std::string_view& field) {
    const size_t bar = items.find('|');
    if (bar == std::string_view::npos) return false;
    field = items.substr(0, bar);
    items.remove_prefix(bar + 1);
    return true;
}

bool ParseCommand(std::string_view text, int32_t& command) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), command);
    // The whole text has to be a number: "12x" stops before its end and fails.
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}
}  // namespace

void PopupAddItem(std::string& items, std::string_view caption, int32_t index) {
    for (const char c : caption) {
        if (c != '|') items += c;
    }
    items += '|';
    items += std::to_string(index + kFirstCommand);
    items += '|';
}

void _PopupAddItemAPI(PopupMenu& menu, int32_t command, std::string_view caption) {
    if (caption == kSeparator) {
        // A separator is no row but a divider under the row before it, so one at the start
        // vanishes and several in a row count once.
        if (!menu.separatorAfter.empty()) menu.separatorAfter.back() = true;
        return;
    }
    menu.captions.push_back(EscapeLabel(caption));
    menu.commands.push_back(command);
    menu.separatorAfter.push_back(false);
}

int32_t PopupDisplay(int32_t x, int32_t y, std::string_view items) {
    if (!OpenDisplay()) return K_AUTO;
    int mouseX = 0;
    int mouseY = 0;
    Fl::get_mouse(mouseX, mouseY);
    if (x < 0) x = mouseX;
    if (y < 0) y = mouseY;
    PopupMenu menu;
    std::string_view caption;
    while (CutField(items, caption)) {
        if (caption.empty()) continue;
        std::string_view number;
        // The last number may lack its closing "|": the swap takes the rest as the number and
        // leaves items empty, which ends the loop.
        if (!CutField(items, number)) std::swap(number, items);
        int32_t command = 0;
        if (ParseCommand(number, command)) _PopupAddItemAPI(menu, command, caption);
    }
    if (menu.captions.empty()) return K_AUTO;
    std::vector<Fl_Menu_Item> rows;
    for (size_t i = 0; i < menu.captions.size(); ++i) {
        Fl_Menu_Item row{};
        // The row borrows its text from menu.captions, which has to stay unchanged until the popup
        // returns.
        row.text = menu.captions[i].c_str();
        row.flags = menu.separatorAfter[i] ? FL_MENU_DIVIDER : 0;
        rows.push_back(row);
    }
    rows.push_back(Fl_Menu_Item{});
    // The toolkit's menus need a shown window to grab the input: without a dialog on the screen
    // a borderless one-pixel window at the position stands in for it.
    std::unique_ptr<Fl_Window> owner;
    if (Fl::first_window() == nullptr) {
        Fl_Group* saved = Fl_Group::current();
        // With no current group the window becomes top-level instead of joining a group that is
        // being built.
        Fl_Group::current(nullptr);
        owner = std::make_unique<Fl_Window>(x, y, 1, 1);
        Fl_Group::current(saved);
        owner->border(0);
        owner->show();
        Fl::flush();
    }
    // The menu takes coordinates within the window of the last event.
    const int originX = Fl::event_x_root() - Fl::event_x();
    const int originY = Fl::event_y_root() - Fl::event_y();
    const Fl_Menu_Item* chosen = rows.front().popup(x - originX, y - originY);
    if (chosen == nullptr) return K_AUTO;
    // Rows and commands were filled in step, so the row's offset is the index of its command.
    return menu.commands[static_cast<size_t>(chosen - rows.data())] - kFirstCommand;
}

}  // namespace kiv
