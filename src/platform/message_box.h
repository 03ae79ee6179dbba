// Modal message boxes. Without a display the text goes to standard error, so that a host
// without a screen still learns of it and goes on.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

enum class MessageIcon { Error, Warning, Information, Question };

// Opens the connection to the display for the toolkit once; false when there is no display.
bool OpenDisplay();

void ShowMessageBox(std::string_view title, std::string_view text, MessageIcon icon);

// A label for the toolkit that shows the text exactly as written.
std::string EscapeLabel(std::string_view text);

}  // namespace kiv
