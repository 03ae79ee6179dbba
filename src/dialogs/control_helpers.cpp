/*
 * Gives the dialogs a yes-or-no question, message processing and a busy cursor, each of which
 * copes with a missing display. The question is a form that measures its translated captions and
 * its text, then sizes itself around them. Without a display the question goes to standard error
 * and the default answer is returned.
 */
#include "dialogs/control_helpers.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdio>
#include <string>

#include "dialogs/controls.h"
#include "dialogs/form_basic.h"
#include "foundation/translator.h"
#include "platform/message_box.h"
#include "platform/system_info.h"

namespace kiv {

namespace {
constexpr int kMargin = 12;
constexpr int kIconSize = 36;
constexpr int kTextWidth = 360;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kGap = 8;
constexpr int kTextInset = 8;  // the box draws its text this far inside
constexpr int kMinWidth = 280;
constexpr int kIconFontSize = 24;
constexpr Fl_Color kQuestionColour = 0x3584E400;  // red, green, blue in the top three bytes

void SetCursor(Fl_Cursor cursor) {
    // Without an open display there are no cursors to set, and the call does nothing.
    if (fl_display == nullptr) return;
    for (Fl_Window* window = Fl::first_window(); window != nullptr; window = Fl::next_window(window)) {
        window->cursor(cursor);
    }
}

// The question's text beside its icon, Yes and No below, each button as wide as its translated
// caption needs.
class TfrmYesNo : public TFormBasic {
public:
    // The form starts at 1 by 1 because its size depends on measured text; the buttons are created
    // first, as their captions must exist to be measured.
    TfrmYesNo(std::string_view text, bool yesIsDefault) : TFormBasic(1, 1, ProgramName()) {
        yes_ = Add<TButton>(*this, 0, 0, kButtonWidth, kButtonHeight, TranGet("Yes"), ModalResult::OK);
        no_ = Add<TButton>(*this, 0, 0, kButtonWidth, kButtonHeight, TranGet("No"), ModalResult::Cancel);
        const int yesW = std::max(kButtonWidth, CaptionWidth(*yes_));
        const int noW = std::max(kButtonWidth, CaptionWidth(*no_));
        const std::string label = EscapeLabel(text);
        // fl_measure uses the current font, so it is set first. textW goes in as the width to wrap
        // at and comes back as the width used.
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        int textW = kTextWidth;
        int textH = 0;
        fl_measure(label.c_str(), textW, textH, 0);
        textW += kTextInset;
        const int textX = kMargin + kIconSize + kMargin;
        const int buttonsW = yesW + kGap + noW;
        // For text 100 wide and buttons of 80, the text needs 60 + 108 + 12 = 180 and the buttons
        // 168 + 24 = 192, so the minimum of 280 wins and Yes starts at 280 - 12 - 168 = 100.
        const int clientW = std::max({textX + textW + kMargin, buttonsW + 2 * kMargin, kMinWidth});
        const int bodyH = std::max(kIconSize, textH);
        const int clientH = kMargin + bodyH + kMargin + kButtonHeight + kMargin;
        size(clientW, clientH);
        auto* icon = Add<Fl_Box>(*this, FL_OVAL_BOX, kMargin, kMargin, kIconSize, kIconSize, "?");
        icon->color(kQuestionColour);
        icon->labelcolor(FL_WHITE);
        icon->labelfont(FL_HELVETICA_BOLD);
        icon->labelsize(kIconFontSize);
        auto* message = Add<Fl_Box>(*this, textX, kMargin, textW, bodyH);
        message->copy_label(label.c_str());
        message->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
        const int buttonY = clientH - kMargin - kButtonHeight;
        const int yesX = clientW - kMargin - buttonsW;
        yes_->resize(yesX, buttonY, yesW, kButtonHeight);
        no_->resize(yesX + yesW + kGap, buttonY, noW, kButtonHeight);
        default_ = yesIsDefault ? yes_ : no_;
        default_->SetDefault(true);
        Loaded();
    }

    // Focus goes to the default button once the form is shown.
    void OnShow() override { default_->take_focus(); }

private:
    TButton* yes_ = nullptr;
    TButton* no_ = nullptr;
    TButton* default_ = nullptr;
};
}  // namespace

char YesNo(std::string_view text, int32_t defaultButton) {
    // Only the value 1 makes Yes the default; any other number means No.
    const bool yesIsDefault = defaultButton == 1;
    if (!OpenDisplay()) {
        // The text is a view that need not end in a null, so its length is passed along.
        std::fprintf(stderr, "%s: %.*s\n", ProgramName().c_str(), static_cast<int>(text.size()), text.data());
        return yesIsDefault ? 'Y' : 'N';
    }
    const DialogSession session;
    TfrmYesNo form(text, yesIsDefault);
    // Any result other than OK counts as No.
    return form.ShowModal() == ModalResult::OK ? 'Y' : 'N';
}

void ProcessMessages() {
    if (fl_display != nullptr) Fl::check();
}

void CursorBusy() { SetCursor(FL_CURSOR_WAIT); }
void CursorNormal() { SetCursor(FL_CURSOR_DEFAULT); }

}  // namespace kiv
