// A user beside a modal dialog: a shell process that waits for the window of the given title,
// gives it the focus and acts on it with xdotool (real key and mouse events through the display)
// while the test's own call runs the dialog. With KIV_SCREENSHOTS set to a folder, it writes
// the window as <name>.png there before acting.
#pragma once

#include <gtest/gtest.h>
// After the test framework's headers: X11 defines None.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

extern char** environ;

namespace kiv_test {

inline constexpr double kWatchdogSeconds = 60;

// Closes every window when the script never ends the dialog, so that a broken test fails.
inline void CloseAllWindows(void*) {
    while (Fl_Window* window = Fl::first_window()) window->hide();
}

inline std::string ByTitle(const std::string& title) { return "--name '^" + title + "$'"; }
// A pop-up menu has no title.
inline std::string AnyWindow() { return "--class FLTK"; }

class UserScript {
public:
    // window: xdotool's search arguments (see ByTitle); actions: shell commands run once the
    // window has the focus, with $W its window id; "shot NAME" in them writes the whole screen,
    // "click_menu X Y" clicks the window there and waits for the menu that opens, "more_than N"
    // waits until more than N windows are shown.
    UserScript(const std::string& window, const std::string& actions, const std::string& screenshot = "") {
        std::string script =
            "shot() { [ -z \"$KIV_SCREENSHOTS\" ] || import -window root \"$KIV_SCREENSHOTS/$1.png\"; }; "
            "windows() { xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | wc -l; }; "
            "more_than() { i=0; until [ $(windows) -gt $1 ] || [ $i -ge 300 ]; do sleep 0.1; i=$((i+1)); done; "
            "sleep 0.2; }; "
            "click_menu() { n=$(windows); xdotool mousemove --window $W $1 $2 click 1; more_than $n; }; "
            "W=$(timeout 30 xdotool search --sync --onlyvisible " +
            window + " | head -n 1); [ -n \"$W\" ] || exit 3; xdotool windowfocus --sync $W; sleep 0.3; ";
        if (!screenshot.empty()) {
            script += "[ -z \"$KIV_SCREENSHOTS\" ] || import -window $W \"$KIV_SCREENSHOTS/" + screenshot + ".png\"; ";
        }
        script += actions;
        const char* argv[] = {"sh", "-ec", script.c_str(), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        Fl::add_timeout(kWatchdogSeconds, CloseAllWindows);
    }
    ~UserScript() { Finish(); }
    UserScript(const UserScript&) = delete;
    UserScript& operator=(const UserScript&) = delete;

    // Waits for the script; true when it ran to its end.
    bool Finish() {
        if (pid_ <= 0) return ok_;
        Fl::remove_timeout(CloseAllWindows);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return ok_;
    }

private:
    pid_t pid_ = 0;
    bool ok_ = false;
};

// Runs a check on the window of the given title from inside the dialog's own event loop, once
// the window is shown, or, untilClosed, again and again while it is: what the user sees, read
// from the controls themselves.
class WhileShown {
public:
    WhileShown(std::string title, std::function<void(Fl_Window&)> check, bool untilClosed = false)
        : title_(std::move(title)), check_(std::move(check)), untilClosed_(untilClosed) {
        Fl::add_timeout(kPollSeconds, Poll, this);
    }
    ~WhileShown() { Fl::remove_timeout(Poll, this); }
    WhileShown(const WhileShown&) = delete;
    WhileShown& operator=(const WhileShown&) = delete;

    bool Ran() const { return ran_; }

private:
    static constexpr double kPollSeconds = 0.1;

    static void Poll(void* data) {
        auto* self = static_cast<WhileShown*>(data);
        for (Fl_Window* window = Fl::first_window(); window != nullptr; window = Fl::next_window(window)) {
            if (window->label() == nullptr || self->title_ != window->label() || !window->visible()) continue;
            self->check_(*window);
            self->ran_ = true;
            if (self->untilClosed_) Fl::repeat_timeout(kPollSeconds, Poll, data);
            return;
        }
        if (!self->ran_) Fl::repeat_timeout(kPollSeconds, Poll, data);
    }

    std::string title_;
    std::function<void(Fl_Window&)> check_;
    bool untilClosed_;
    bool ran_ = false;
};

}  // namespace kiv_test
