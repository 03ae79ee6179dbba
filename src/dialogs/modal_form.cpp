/*
 * Runs a modal form as a nested event loop and turns the way it was closed into true or false. The
 * constructor leaves the form open as the current group, so widgets made before ShowModal become
 * its children. The callbacks of both buttons and of the window itself end in Close, which stores
 * the answer and hides the window; hiding is what ends the loop.
 */
#include "dialogs/modal_form.h"

#include <FL/Fl.H>

#include <cctype>

#include "foundation/errors.h"
#include "platform/message_box.h"

namespace kiv {

void RequireDisplay() {
    if (!OpenDisplay()) SetError(GeneralError::NotSupported);
}

ModalForm::ModalForm(int width, int height, std::string_view caption)
    : Fl_Double_Window(width, height), caption_(caption) {
    Fl::scheme("gtk+");
    // The toolkit keeps only the pointer to a label, so the text lives in caption_, which also
    // supplies the closing zero that a string_view may lack.
    label(caption_.c_str());
    set_modal();
    callback([](Fl_Widget* w, void*) { static_cast<ModalForm*>(w)->Close(false); });
}

Fl_Return_Button* ModalForm::AddOk(int x, int y, int w, int h) {
    auto* button = new Fl_Return_Button(x, y, w, h, "OK");
    okButton_ = button;
    button->callback([](Fl_Widget* b, void*) { static_cast<ModalForm*>(b->window())->Close(true); });
    return button;
}

Fl_Button* ModalForm::AddCancel(int x, int y, int w, int h) {
    auto* button = new Fl_Button(x, y, w, h, "Cancel");
    button->shortcut(FL_Escape);
    button->callback([](Fl_Widget* b, void*) { static_cast<ModalForm*>(b->window())->Close(false); });
    return button;
}

bool ModalForm::ShowModal() {
    end();
    ok_ = false;
    position((Fl::w() - w()) / 2, (Fl::h() - h()) / 2);
    show();
    Activated();
    while (shown()) Fl::wait();
    return ok_;
}

void ModalForm::Close(bool ok) {
    ok_ = ok;
    hide();
}

int ModalForm::handle(int event) {
    const bool enter = Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter;
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && enter && okButton_ != nullptr && okButton_->active_r()) {
        // Runs the button's own callback rather than Close(true), so that a callback set on the
        // pointer from AddOk also holds for Enter.
        okButton_->do_callback();
        return 1;
    }
    return Fl_Double_Window::handle(event);
}

TListBox::TListBox(int x, int y, int w, int h) : Fl_Hold_Browser(x, y, w, h) {
    format_char(0);
    column_char(0);
    when(FL_WHEN_CHANGED);
}

int TListBox::handle(int event) {
    // Returning 0 passes the key up from the focused list to the form, whose handle presses OK.
    if (event == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) return 0;
    return Fl_Hold_Browser::handle(event);
}

namespace {

// Alt with the letter after the caption's "&", in either case.
bool AltLetter(const char* caption) {
    if (caption == nullptr || Fl::event_state(FL_ALT) == 0 || Fl::event_length() != 1) return false;
    // In "A && &B" the doubled "&" stands for a literal one and is skipped; the first single "&"
    // decides, here with B.
    for (const char* c = caption; *c != '\0' && c[1] != '\0'; ++c) {
        if (*c != '&') continue;
        if (c[1] == '&') {
            ++c;
            continue;
        }
        return std::tolower(static_cast<unsigned char>(c[1])) ==
               std::tolower(static_cast<unsigned char>(Fl::event_text()[0]));
    }
    return false;
}

}  // namespace

TLabel::TLabel(int x, int y, int w, int h, const char* text, Fl_Widget* focus)
    : Fl_Box(x, y, w, h, text), focus_(focus) {
    align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    set_flag(SHORTCUT_LABEL);
}

int TLabel::handle(int event) {
    if (event == FL_SHORTCUT && focus_ != nullptr && focus_->active_r() && AltLetter(label())) {
        focus_->take_focus();
        return 1;
    }
    return Fl_Box::handle(event);
}

}  // namespace kiv
