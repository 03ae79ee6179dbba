/*
 * Replaces libavutil's default log output with a callback that keeps the newest message of error
 * level or worse.
 */
#include "platform/libav_log.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace kiv {
namespace {

std::string lastMessage;

void KeepMessage(void*, int level, const char* format, va_list args) {
    // Smaller level numbers are more severe.
    if (level > AV_LOG_ERROR) return;
    char text[512];
    // Text beyond 511 characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    lastMessage = text;
    while (!lastMessage.empty() && lastMessage.back() == '\n') lastMessage.pop_back();
}

}  // namespace

void KeepLibraryMessages() { av_log_set_callback(KeepMessage); }
const std::string& LastLibraryMessage() { return lastMessage; }

}  // namespace kiv
