// libavformat, libavcodec and their companions write their messages through one hook for the
// whole process: the library keeps the last error message instead, and prints nothing.
#pragma once

#include <string>

namespace kiv {

void KeepLibraryMessages();
const std::string& LastLibraryMessage();

}  // namespace kiv
