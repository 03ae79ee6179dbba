// Modal message boxes. Without a display the text goes to standard error, so that a host
// without a screen still learns of it and goes on.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kiv {

enum class MessageIcon { Error, Warning, Information, Question };

// Opens the connection to the display for the toolkit once; false when there is no display.
bool OpenDisplay();

void ShowMessageBox(std::string_view title, std::string_view text, MessageIcon icon);

// The look of the library's windows for as long as it lives: one scheme, light colours and the
// text size that the dialogs are laid out for. The toolkit's previous look comes back after it.
class DialogLook {
public:
    DialogLook();
    ~DialogLook();
    DialogLook(const DialogLook&) = delete;
    DialogLook& operator=(const DialogLook&) = delete;

private:
    int savedFontSize_ = 0;
    const char* savedScheme_ = nullptr;
    std::array<unsigned, 4> savedColours_{};
    std::array<unsigned, 24> savedGrays_{};
};

// A label for the toolkit that shows the text exactly as written.
std::string EscapeLabel(std::string_view text);

}  // namespace kiv
