#include "dialogs/list_box.h"

#include <FL/Fl.H>

#include "dialogs/controls.h"

namespace kiv {
namespace {

bool EnterKey() { return Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter; }

// The toolkit reads "@" at the start of a row as a format code and the tab as a column break.
// Control characters that no text holds take their place; 0 would make it read past a row's end.
constexpr char kNoFormat = '\x01';
constexpr char kNoColumns = '\x02';

}  // namespace

TListBox::TListBox(int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h) {
    format_char(kNoFormat);
    column_char(kNoColumns);
    when(FL_WHEN_CHANGED);
    callback([](Fl_Widget* widget, void*) {
        auto* list = static_cast<TListBox*>(widget);
        if (list->OnClick) list->OnClick();
    });
}

int TListBox::handle(int event) {
    if (event == FL_KEYBOARD && EnterKey()) return 0;
    if ((event == FL_PUSH || event == FL_DRAG) && InEmptyPart()) {
        if (event == FL_PUSH) take_focus();
        return 1;
    }
    return Fl_Hold_Browser::handle(event);
}

// Below the last row, inside the frame and beside the scroll bars.
bool TListBox::InEmptyPart() {
    int x = 0, y = 0, w = 0, h = 0;
    bbox(x, y, w, h);
    return Fl::event_inside(x, y, w, h) && find_item(Fl::event_y()) == nullptr;
}

TTabSheet::TTabSheet(int x, int y, int w, int h, std::string_view caption) : Fl_Group(x, y, w, h) {
    SetCaption(*this, caption);
}

int TTabSheet::handle(int event) { return event == FL_SHORTCUT ? GroupShortcut(*this) : Fl_Group::handle(event); }

}  // namespace kiv
