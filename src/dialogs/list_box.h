// The list box and the pages of a page control. Rows show exactly as written; Enter is left to
// the form's default button.
#pragma once

#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>

#include <functional>
#include <string_view>

namespace kiv {

class TListBox : public Fl_Hold_Browser {
public:
    TListBox(int x, int y, int w, int h);
    int handle(int event) override;
    // The selected row from 0, -1 when none is.
    int ItemIndex() const { return value() - 1; }
    void SetItemIndex(int index) { value(index + 1); }

    std::function<void()> OnClick;  // runs when the user selects a row

private:
    // A click there keeps the selection, as a list box of the platform does.
    bool InEmptyPart();
};

class TTabSheet : public Fl_Group {
public:
    TTabSheet(int x, int y, int w, int h, std::string_view caption);
    int handle(int event) override;
};

}  // namespace kiv
