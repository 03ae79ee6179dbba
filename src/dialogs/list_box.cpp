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
    return Fl_Hold_Browser::handle(event);
}

TTabSheet::TTabSheet(int x, int y, int w, int h, std::string_view caption) : Fl_Group(x, y, w, h) {
    SetCaption(*this, caption);
}

int TTabSheet::handle(int event) { return event == FL_SHORTCUT ? GroupShortcut(*this) : Fl_Group::handle(event); }

}  // namespace kiv
