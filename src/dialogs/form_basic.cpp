/*
 * Gives the dialogs their window, their modal loop and their handling of Enter. A derived form
 * adds its controls in its constructor and then calls Loaded. ShowModal lets Arrange settle the
 * size, centers the window, assigns the shortcuts and waits until a result is set or the window is
 * gone. A DialogSession opens the display and has to come before the form.
 */
#include "dialogs/form_basic.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "dialogs/controls.h"
#include "foundation/errors.h"
#include "platform/message_box.h"

namespace kiv {

namespace {

// The controls that act on a shortcut of their caption: buttons that do not end the form (Enter
// and Escape do that), check and radio buttons, and the labels of edits.
bool TakesShortcut(Fl_Widget& widget) {
    // Asked first, so that a button that ends the form is refused here and not accepted by the
    // general test at the end.
    if (auto* button = dynamic_cast<TButton*>(&widget)) return !button->EndsForm();
    if (auto* label = dynamic_cast<TLabel*>(&widget)) return label->focusControl != nullptr;
    return dynamic_cast<Fl_Button*>(&widget) != nullptr;
}

// Searches depth first in child order, so the first default button found wins, also one inside a
// frame.
TButton* FindDefaultButton(Fl_Group& group) {
    for (int i = 0; i < group.children(); ++i) {
        Fl_Widget* const widget = group.child(i);
        if (widget == nullptr) continue;
        Fl_Widget& child = *widget;
        if (auto* button = dynamic_cast<TButton*>(&child); button != nullptr && button->IsDefault()) return button;
        if (Fl_Group* inner = child.as_group()) {
            if (TButton* button = FindDefaultButton(*inner)) return button;
        }
    }
    return nullptr;
}

void CollectShortcuts(Fl_Group& group, std::vector<Fl_Widget*>& controls, std::string& used) {
    for (int i = 0; i < group.children(); ++i) {
        Fl_Widget* const widget = group.child(i);
        if (widget == nullptr) continue;
        Fl_Widget& child = *widget;
        const std::string caption = Caption(child);
        // A letter already marked in a caption is reserved, wherever in the form it stands:
        // "&Codec Settings..." reserves c.
        const size_t amp = caption.find('&');
        if (amp != std::string::npos && amp + 1 < caption.size()) {
            used += static_cast<char>(std::tolower(static_cast<unsigned char>(caption[amp + 1])));
        } else if (TakesShortcut(child) && !caption.empty()) {
            controls.push_back(&child);
        }
        if (Fl_Group* inner = child.as_group()) CollectShortcuts(*inner, controls, used);
    }
}

// Works in two passes, because a marked letter may come after a control that still needs one. Each
// control takes the first letter or digit of its caption that is free: with c reserved, "Codec:"
// becomes "C&odec:" if o is free. A caption with none left stays as it is.
void AssignShortcuts(Fl_Group& form) {
    std::vector<Fl_Widget*> controls;
    std::string used;
    CollectShortcuts(form, controls, used);
    for (Fl_Widget* control : controls) {
        std::string caption = Caption(*control);
        for (size_t i = 0; i < caption.size(); ++i) {
            const auto c = static_cast<unsigned char>(caption[i]);
            if (std::isalnum(c) == 0 || used.find(static_cast<char>(std::tolower(c))) != std::string::npos) continue;
            used += static_cast<char>(std::tolower(c));
            caption.insert(i, 1, '&');
            SetCaption(*control, caption);
            break;
        }
    }
}
}  // namespace

DialogSession::DialogSession() {
    if (!OpenDisplay()) SetError(GeneralError::NotSupported);
    look_.emplace();
}

DialogSession::~DialogSession() = default;

TFormBasic::TFormBasic(int32_t clientWidth, int32_t clientHeight, std::string_view caption)
    : Fl_Double_Window(clientWidth, clientHeight) {
    SetCaption(*this, caption);
    callback(CloseCallback, this);
}

void TFormBasic::Loaded() {
    // Closes the window's group, so the form must have all its controls by now.
    end();
    designClientWidth = w();
    designClientHeight = h();
    loaded_ = true;
}

// A limit of 0 means none. The maximum is applied last and so wins over a larger minimum.
void TFormBasic::ApplyTrackLimits(int& width, int& height) const {
    if (minTrackWidth > 0) width = std::max(width, minTrackWidth);
    if (minTrackHeight > 0) height = std::max(height, minTrackHeight);
    if (maxTrackWidth > 0) width = std::min(width, maxTrackWidth);
    if (maxTrackHeight > 0) height = std::min(height, maxTrackHeight);
}

void TFormBasic::resize(int x, int y, int width, int height) {
    // A plain move leaves sizeChanging false, and before Loaded no limits apply.
    sizeChanging = loaded_ && (width != w() || height != h());
    if (sizeChanging) ApplyTrackLimits(width, height);
    Fl_Double_Window::resize(x, y, width, height);
    sizeChanging = false;
}

int TFormBasic::handle(int event) {
    if (Fl_Double_Window::handle(event) != 0) return 1;
    // The toolkit's buttons have no use for Enter: it presses the push button with the focus,
    // else the default button when the control with the focus had no use for it.
    const bool enter = Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter;
    if (event != FL_KEYBOARD || !enter) return 0;
    auto* button = dynamic_cast<TButton*>(Fl::focus());
    // The focus may be in another window, whose button must not be pressed from this form.
    if (button == nullptr || !contains(button)) button = FindDefaultButton(*this);
    if (button == nullptr || !button->active_r() || !button->visible_r()) return 0;
    button->Press();
    return 1;
}

void TFormBasic::CloseCallback(Fl_Widget* /*widget*/, void* data) {
    static_cast<TFormBasic*>(data)->SetModalResult(ModalResult::Cancel);
}

ModalResult TFormBasic::ShowModal() {
    modalResult_ = ModalResult::Unset;
    Arrange();
    if (resizable() != nullptr &&
        (minTrackWidth > 0 || minTrackHeight > 0 || maxTrackWidth > 0 || maxTrackHeight > 0)) {
        // A maximum of 0 means no limit to size_range, while the minimum is kept at 1 or more.
        size_range(std::max(minTrackWidth, 1), std::max(minTrackHeight, 1), std::max(maxTrackWidth, 0),
                   std::max(maxTrackHeight, 0));
    }
    int mouseX = 0;
    int mouseY = 0;
    Fl::get_mouse(mouseX, mouseY);
    int screenX = 0, screenY = 0, screenW = 0, screenH = 0;
    Fl::screen_work_area(screenX, screenY, screenW, screenH, mouseX, mouseY);
    // Needs the size that Arrange settled: a form of 628 by 323 in a work area of 1920 by 1040 at
    // 0, 0 goes to x 646 and y 358.
    position(screenX + (screenW - w()) / 2, screenY + (screenH - h()) / 2);
    AssignShortcuts(*this);
    set_modal();
    show();
    OnShow();
    while (modalResult_ == ModalResult::Unset && shown()) Fl::wait();
    hide();
    Fl::flush();
    // The loop also ends when the window is hidden without an answer, which counts as Cancel.
    if (modalResult_ == ModalResult::Unset) modalResult_ = ModalResult::Cancel;
    return modalResult_;
}

}  // namespace kiv
