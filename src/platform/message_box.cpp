/*
 * Shows a one-button modal box through FLTK, or prints the message to standard error when no
 * display opens. ShowMessageBox first secures the display, then holds a DialogLook and a
 * MessageBoxStyle while the box is up. Both save toolkit globals on construction and put them back
 * on destruction, so the host's settings return once the box closes. A count of living looks lets
 * nested ones leave the globals alone.
 */
#include "platform/message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kiv {

namespace {
constexpr int kDialogFontSize = 12;
constexpr const char* kDialogScheme = "gtk+";
// Light forms, white edits and lists, a blue selection.
constexpr std::array<Fl_Color, 4> kColourSlots = {FL_FOREGROUND_COLOR, FL_BACKGROUND2_COLOR, FL_SELECTION_COLOR,
                                                  FL_INACTIVE_COLOR};
// FLTK colours as red, green and blue bytes; the low byte is zero because a nonzero one would be a
// colour map index. The order matches kColourSlots.
constexpr std::array<Fl_Color, 4> kColours = {0x20202000, 0xFFFFFF00, 0x3584E400, 0x90909000};
constexpr uchar kFormGrey = 0xEF;
constexpr Fl_Color kAlertColour = 0xD0302800;
constexpr Fl_Color kNoticeColour = 0x3584E400;
// DialogLook's savedGrays_ has 24 entries, and the loops over it run to FL_NUM_GRAY.
static_assert(FL_NUM_GRAY == 24);

int g_looks = 0;  // looks alive; only the outermost changes anything
constexpr const char* kSchemeVariable = "FLTK_SCHEME";

// Returns the environment's own "NAME=value" string, not a copy, which is the form that putenv
// takes back.
char* SchemeVariable() {
    // The "=" keeps a longer variable name with the same beginning from matching.
    const std::string prefix = std::string(kSchemeVariable) + "=";
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::string_view(*entry).starts_with(prefix)) return *entry;
    }
    return nullptr;
}

// The toolkit keeps its message box for the process: what a box changes of it comes back after.
class MessageBoxStyle {
public:
    MessageBoxStyle(std::string_view button, MessageIcon icon)
        : sign_(*fl_message_icon()),
          box_(sign_.box()),
          colour_(sign_.color()),
          labelColour_(sign_.labelcolor()),
          labelFont_(sign_.labelfont()),
          button_(EscapeLabel(button)),
          savedButton_(fl_close) {
        // fl_close holds a bare pointer into button_, so the string has to live as long as the
        // caption is in use. The destructor resets the pointer before the members are destroyed.
        fl_close = button_.c_str();
        sign_.box(FL_OVAL_BOX);
        sign_.color(icon == MessageIcon::Error || icon == MessageIcon::Warning ? kAlertColour : kNoticeColour);
        sign_.labelcolor(FL_WHITE);
        sign_.labelfont(FL_HELVETICA_BOLD);
    }
    ~MessageBoxStyle() {
        fl_close = savedButton_;
        sign_.box(box_);
        sign_.color(colour_);
        sign_.labelcolor(labelColour_);
        sign_.labelfont(labelFont_);
    }
    MessageBoxStyle(const MessageBoxStyle&) = delete;
    MessageBoxStyle& operator=(const MessageBoxStyle&) = delete;

private:
    Fl_Widget& sign_;
    Fl_Boxtype box_;
    Fl_Color colour_;
    Fl_Color labelColour_;
    Fl_Font labelFont_;
    std::string button_;
    const char* savedButton_;
};
}  // namespace

// The count rises for inner looks too, and the destructor lowers it before its early return, so
// the two stay balanced.
DialogLook::DialogLook() : outermost_(g_looks++ == 0) {
    if (!outermost_) return;
    savedFontSize_ = FL_NORMAL_SIZE;
    if (const char* scheme = Fl::scheme()) savedScheme_ = scheme;
    savedSchemeVariable_ = SchemeVariable();
    savedFont_ = fl_font();
    savedFontHeight_ = fl_size();
    for (size_t i = 0; i < kColourSlots.size(); ++i) savedColours_[i] = Fl::get_color(kColourSlots[i]);
    // Fl::background below recomputes the whole gray ramp, so it is saved entry by entry
    // beforehand.
    for (int i = 0; i < FL_NUM_GRAY; ++i) savedGrays_[i] = Fl::get_color(static_cast<Fl_Color>(FL_GRAY_RAMP + i));
    FL_NORMAL_SIZE = kDialogFontSize;
    Fl::background(kFormGrey, kFormGrey, kFormGrey);
    for (size_t i = 0; i < kColourSlots.size(); ++i) Fl::set_color(kColourSlots[i], kColours[i]);
    Fl::scheme(kDialogScheme);
}

DialogLook::~DialogLook() {
    --g_looks;
    if (!outermost_) return;
    FL_NORMAL_SIZE = savedFontSize_;
    for (size_t i = 0; i < kColourSlots.size(); ++i) Fl::set_color(kColourSlots[i], savedColours_[i]);
    for (int i = 0; i < FL_NUM_GRAY; ++i) Fl::set_color(static_cast<Fl_Color>(FL_GRAY_RAMP + i), savedGrays_[i]);
    // The toolkit keeps the scheme in the environment too, for child processes: the host's entry
    // comes back as it was, or none.
    Fl::scheme(savedScheme_ ? savedScheme_->c_str() : "none");
    // This has to follow Fl::scheme, which writes the variable itself and would replace the
    // restored entry.
    if (savedSchemeVariable_ != nullptr) {
        // putenv puts this very pointer into the environment instead of copying the text.
        putenv(savedSchemeVariable_);
    } else {
        unsetenv(kSchemeVariable);
    }
    // Font -1 is the toolkit's state before any font was chosen.
    if (savedFontHeight_ > 0) {
        fl_font(savedFont_, savedFontHeight_);
    } else {
        fl_font(-1, 0);
    }
}

bool OpenDisplay() {
    // A connection that already exists is kept, so repeated calls open no second one.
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
        // FLTK labels take "@" as the start of a symbol and "@@" as a plain one: "a@b" becomes
        // "a@@b".
        label += c;
        if (c == '@') label += '@';
    }
    return label;
}

void ShowMessageBox(std::string_view title, std::string_view text, MessageIcon icon, std::string_view button) {
    const std::string message(text);
    if (!OpenDisplay()) {
        // A string_view need not end in a null, hence the explicit length for the title.
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(title.size()), title.data(), message.c_str());
        return;
    }
    const std::string label = EscapeLabel(text);
    // The look and the style are named objects because they must outlive the modal call below;
    // they are undone in reverse order.
    const DialogLook look;
    const MessageBoxStyle style(button, icon);
    fl_message_title(std::string(title).c_str());
    switch (icon) {
        case MessageIcon::Error:
        // The text goes through "%s" so that percent signs in it are not read as format
        // directives.
        case MessageIcon::Warning: fl_alert("%s", label.c_str()); break;
        case MessageIcon::Information:
        case MessageIcon::Question: fl_message("%s", label.c_str()); break;
    }
}

}  // namespace kiv
