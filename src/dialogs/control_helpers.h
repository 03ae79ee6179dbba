// The small helpers of the dialogs: the yes/no question, the pending window events and the busy
// cursor.
#pragma once

#include <cstdint>
#include <string_view>

namespace kiv {

// A modal question with the buttons Yes and No, titled with the host program's name. No is the
// default button unless defaultButton is 1. 'Y' when Yes was chosen, else 'N'. Without a display
// the text goes to standard error and the default button's answer is given.
char YesNo(std::string_view text, int32_t defaultButton);
// Handles the window events that are waiting.
void ProcessMessages();
// The cursor of every shown window becomes the busy cursor, or the default one.
void CursorBusy();
void CursorNormal();

}  // namespace kiv
