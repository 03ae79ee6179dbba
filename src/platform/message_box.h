// Modal message boxes. Without a display the text goes to standard error, so that a host
// without a screen still learns of it and goes on.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

enum class MessageIcon { Error, Warning, Information, Question };

// Opens the connection to the display for the toolkit once; false when there is no display.
bool OpenDisplay();

// The box has one button, with the caption given.
void ShowMessageBox(std::string_view title, std::string_view text, MessageIcon icon, std::string_view button);

// The look of the library's windows for as long as it lives: one scheme, light colours and the
// text size that the dialogs are laid out for. When the outermost look ends, the toolkit and the
// process are as they were before it: scheme, the environment variable in which the toolkit
// keeps the scheme, colours, text size and the current font. Looks nest: an inner one changes
// nothing.
class DialogLook {
public:
    DialogLook();
    ~DialogLook();
    DialogLook(const DialogLook&) = delete;
    DialogLook& operator=(const DialogLook&) = delete;

private:
    bool outermost_ = false;
    int savedFontSize_ = 0;
    std::optional<std::string> savedScheme_;
    char* savedSchemeVariable_ = nullptr;  // the environment's entry itself; null without one
    int savedFont_ = 0;
    int savedFontHeight_ = 0;
    std::array<unsigned, 4> savedColours_{};
    std::array<unsigned, 24> savedGrays_{};
};

// A label for the toolkit that shows the text exactly as written.
std::string EscapeLabel(std::string_view text);

}  // namespace kiv
