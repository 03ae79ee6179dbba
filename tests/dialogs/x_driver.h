// Drives a modal dialog with real key and mouse events while the test's own thread waits in the
// dialog: a script of xdotool commands runs on a second thread against the window with a caption.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace kiv_test {

// The X display of the dialog tests; the tests of the rest run without one.
inline bool UseTestDisplay() {
    const char* display = std::getenv("KIV_TEST_DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    setenv("DISPLAY", display, 1);
    return true;
}

inline std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// One window, found by its caption once it is on the screen.
class XWindow {
public:
    explicit XWindow(const std::string& caption)
        : id_(Run("xdotool search --sync --onlyvisible --name '^" + caption + "$' | head -1")) {
        Run("xdotool windowfocus --sync " + id_);
    }
    const std::string& id() const { return id_; }
    // Keys as xdotool names them: "Return", "alt+k", "Tab".
    void Key(const std::string& keys) const { Run("xdotool key --delay 20 " + keys); }
    void Type(const std::string& text) const { Run("xdotool type --delay 20 '" + text + "'"); }
    void Click(int x, int y) const {
        Run("xdotool mousemove --sync --window " + id_ + " " + std::to_string(x) + " " + std::to_string(y) +
            " click 1");
    }
    // A screenshot of the window as a PNG.
    void Shot(const std::string& path) const { Run("import -window " + id_ + " '" + path + "'"); }

private:
    std::string id_;
};

// Runs the script beside the dialog that the test opens on its own thread.
class XScript {
public:
    explicit XScript(std::function<void()> script) : thread_(std::move(script)) {}
    ~XScript() { thread_.join(); }
    XScript(const XScript&) = delete;
    XScript& operator=(const XScript&) = delete;

private:
    std::thread thread_;
};

}  // namespace kiv_test
