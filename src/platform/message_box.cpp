#include "platform/message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace kiv {

namespace {
constexpr int kDialogFontSize = 12;
constexpr const char* kDialogScheme = "gtk+";
// Light forms, white edits and lists, a blue selection.
constexpr std::array<Fl_Color, 4> kColourSlots = {FL_FOREGROUND_COLOR, FL_BACKGROUND2_COLOR, FL_SELECTION_COLOR,
                                                  FL_INACTIVE_COLOR};
constexpr std::array<Fl_Color, 4> kColours = {0x20202000, 0xFFFFFF00, 0x3584E400, 0x90909000};
constexpr uchar kFormGrey = 0xEF;
constexpr Fl_Color kAlertColour = 0xD0302800;
constexpr Fl_Color kNoticeColour = 0x3584E400;
static_assert(FL_NUM_GRAY == 24);
}  // namespace

DialogLook::DialogLook() {
    savedFontSize_ = FL_NORMAL_SIZE;
    savedScheme_ = Fl::scheme();
    for (size_t i = 0; i < kColourSlots.size(); ++i) savedColours_[i] = Fl::get_color(kColourSlots[i]);
    for (int i = 0; i < FL_NUM_GRAY; ++i) savedGrays_[i] = Fl::get_color(static_cast<Fl_Color>(FL_GRAY_RAMP + i));
    FL_NORMAL_SIZE = kDialogFontSize;
    Fl::background(kFormGrey, kFormGrey, kFormGrey);
    for (size_t i = 0; i < kColourSlots.size(); ++i) Fl::set_color(kColourSlots[i], kColours[i]);
    Fl::scheme(kDialogScheme);
}

DialogLook::~DialogLook() {
    FL_NORMAL_SIZE = savedFontSize_;
    for (size_t i = 0; i < kColourSlots.size(); ++i) Fl::set_color(kColourSlots[i], savedColours_[i]);
    for (int i = 0; i < FL_NUM_GRAY; ++i) Fl::set_color(static_cast<Fl_Color>(FL_GRAY_RAMP + i), savedGrays_[i]);
    Fl::scheme(savedScheme_);
}

bool OpenDisplay() {
    if (fl_display != nullptr) return true;
    // The toolkit ends the process when it cannot reach a display, so the connection is made here.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    fl_open_display(display);
    return true;
}

std::string EscapeLabel(std::string_view text) {
    std::string label;
    label.reserve(text.size());
    for (const char c : text) {
        label += c;
        if (c == '@') label += '@';
    }
    return label;
}

void ShowMessageBox(std::string_view title, std::string_view text, MessageIcon icon) {
    const std::string message(text);
    if (!OpenDisplay()) {
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(title.size()), title.data(), message.c_str());
        return;
    }
    const std::string label = EscapeLabel(text);
    const DialogLook look;
    fl_message_title(std::string(title).c_str());
    Fl_Widget* sign = fl_message_icon();
    sign->box(FL_OVAL_BOX);
    sign->color(icon == MessageIcon::Error || icon == MessageIcon::Warning ? kAlertColour : kNoticeColour);
    sign->labelcolor(FL_WHITE);
    sign->labelfont(FL_HELVETICA_BOLD);
    switch (icon) {
        case MessageIcon::Error:
        case MessageIcon::Warning: fl_alert("%s", label.c_str()); break;
        case MessageIcon::Information:
        case MessageIcon::Question: fl_message("%s", label.c_str()); break;
    }
}

}  // namespace kiv
