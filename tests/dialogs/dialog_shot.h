// Actions for a user script (user_script.h) that write the dialog's window, $W, as NAME.png to
// the folder in KIV_SCREENSHOTS, when it is set.
#pragma once

#include <string>

namespace kiv_test {

inline std::string WindowShot(const std::string& name) {
    return "[ -z \"$KIV_SCREENSHOTS\" ] || import -window $W \"$KIV_SCREENSHOTS/" + name + ".png\"; ";
}

// A click at a point of the window $W.
inline std::string ClickAt(int x, int y) {
    return "xdotool mousemove --sync --window $W " + std::to_string(x) + " " + std::to_string(y) + " click 1; ";
}

// Waits until the box of that title has closed, then gives the focus back to $W.
inline std::string AfterBox(const std::string& title) {
    return "while xdotool search --onlyvisible --name '^" + title +
           "$' >/dev/null; do sleep 0.1; done; xdotool windowfocus --sync $W; ";
}

}  // namespace kiv_test
