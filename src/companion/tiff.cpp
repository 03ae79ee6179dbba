/*
 * Routes libtiff's errors and warnings to two callbacks held in file-level variables, so one pair
 * serves the whole process. libtiff calls the installed handler, which formats the message and
 * passes it on.
 */
#include "companion/tiff.h"

#include <cstdarg>
#include <cstdio>

namespace kiv {

namespace {

ExternMessageProc errorProc = nullptr;
ExternMessageProc warningProc = nullptr;

void Forward(ExternMessageProc proc, const char* module, const char* format, va_list args) {
    if (proc == nullptr) return;
    char text[1024];
    int used = 0;
    if (module != nullptr) used = std::snprintf(text, sizeof text, "%s: ", module);
    // snprintf returns the length it wanted, so a module name that does not fit gives 1024 or
    // more. The message then overwrites the prefix instead of starting past the buffer.
    if (used < 0 || used >= static_cast<int>(sizeof text)) used = 0;
    std::vsnprintf(text + used, sizeof text - static_cast<size_t>(used), format, args);
    proc(text);
}

void OnError(const char* module, const char* format, va_list args) { Forward(errorProc, module, format, args); }
void OnWarning(const char* module, const char* format, va_list args) { Forward(warningProc, module, format, args); }

}  // namespace

void ExternErrorSet(ExternMessageProc proc) {
    errorProc = proc;
    TIFFSetErrorHandler(OnError);
}

void ExternWarningSet(ExternMessageProc proc) {
    warningProc = proc;
    TIFFSetWarningHandler(OnWarning);
}

}  // namespace kiv
