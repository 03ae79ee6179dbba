#include "platform/message_box.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace kiv {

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
    fl_message_title(std::string(title).c_str());
    switch (icon) {
        case MessageIcon::Error:
        case MessageIcon::Warning: fl_alert("%s", label.c_str()); break;
        case MessageIcon::Information:
        case MessageIcon::Question: fl_message("%s", label.c_str()); break;
    }
}

}  // namespace kiv
