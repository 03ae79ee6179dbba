// The trace log: a text file that the host switches on, and the stack of routine names that its
// error lines show. Nothing here raises; a line that cannot be written is lost. With the trace
// off, entering and leaving a routine costs two tests and allocates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

inline constexpr int32_t kMaxRoutineNames = 256;

// Routine names are string literals: the stack keeps the pointers.
void TraceEnter(const char* name) noexcept;
void TraceLeave() noexcept;
void TraceClearStack() noexcept;
// The names from the outermost routine to the innermost, joined by ":". With the trace off the
// text is left as it was and the result is false.
bool GetRoutineStack(std::string& text);

bool TraceIsOn() noexcept;
void LogSetFileName(std::string_view name);
void LogStart(std::string_view banner);
void LogStop() noexcept;
void LogWrite(std::string_view line);
// Writes each line of the text (lines end with "\r\n" or "\n") with the prefix "#".
void LogText(std::string_view text);
// An error ('!') or warning ('?') line with its message, the routine names that led to it, and
// the memory and disk lines.
void LogErrorLine(char mark, int32_t group, int32_t code, int32_t location);
void LogMemoryStatus();
void LogDiskSpace(const std::string& path);

// Decimal digits of a value read as unsigned. Code 0..99: right-aligned to that width; 100..199:
// grouped by three with "," and right-aligned to code - 100; 200 and more: zero-padded to
// code - 200. A longer number is never cut.
std::string NumToStr(uint32_t value, int32_t code);
std::string NumToStr(uint64_t value, int32_t code);

}  // namespace kiv
