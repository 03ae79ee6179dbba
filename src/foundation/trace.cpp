/*
 * Keeps a stack of routine names and writes a text log, both governed by one shared on switch.
 * LogStart creates the file anew and turns the switch on only if that succeeds; while it is off,
 * the other writers return at once. They all end in LogWrite, which opens the file, appends one
 * line and closes it again, so nothing waits for LogStop to be written. LogErrorLine joins both
 * halves by printing the stack below the error.
 */
#include "foundation/trace.h"

#include <array>
#include <chrono>
#include <ctime>

#include "foundation/errors.h"
#include "foundation/files.h"
#include "platform/system_info.h"

namespace kiv {
namespace {

struct TraceState {
    bool on = false;
    std::string fileName = "/trace.txt";
    std::array<const char*, kMaxRoutineNames> names{};
    int32_t depth = 0;
};

// Built before static objects without a priority of their own, so that a trace call from their
// constructors finds a finished state.
[[gnu::init_priority(101)]] TraceState t;

std::string Digits(uint64_t value) { return std::to_string(value); }

std::string Grouped(uint64_t value) {
    std::string digits = Digits(value);
    std::string out;
    const size_t lead = digits.size() % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each full group of three: 1234567 has a lead of 1, so commas come
        // before indexes 1 and 4 and give 1,234,567.
        if (i != 0 && (i + 3 - lead) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string PadLeft(std::string text, int32_t width, char fill) {
    // A width of 0 or less pads nothing; without the first test a negative one would turn into a
    // huge size.
    if (width > 0 && text.size() < static_cast<size_t>(width))
        text.insert(0, static_cast<size_t>(width) - text.size(), fill);
    return text;
}

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d, %H:%M", &local);
    return text;
}

std::string KiB(uint64_t bytes) { return NumToStr(bytes / 1024, 100); }

}  // namespace

void TraceEnter(const char* name) noexcept {
    if (!t.on || t.depth >= kMaxRoutineNames) return;
    t.names[static_cast<size_t>(t.depth++)] = name;
}

void TraceLeave() noexcept {
    // The depth may be 0 here: when the trace is switched on inside a routine, that routine leaves
    // without having entered its name.
    if (t.on && t.depth >= 1) --t.depth;
}

void TraceClearStack() noexcept { t.depth = 0; }

bool GetRoutineStack(std::string& text) {
    if (!t.on) return false;
    text.clear();
    for (int32_t i = 0; i < t.depth; ++i) {
        if (i != 0) text += ':';
        text += t.names[static_cast<size_t>(i)];
    }
    return true;
}

bool TraceIsOn() noexcept { return t.on; }

void LogSetFileName(std::string_view name) { t.fileName = name; }

void LogStart(std::string_view banner) {
    const bool wasLocked = ErrLocked();
    ErrLock();
    t.on = false;
    t.depth = 0;
    std::string currentName = CurrentFileName();  // the name that a pending error's text shows
    int32_t handle = kAutoHandle;
    // The creation is tried only after FDelete reports 0; if either step fails, the trace stays
    // off.
    const bool created = FDelete(t.fileName) == 0 && TXTOpen(handle, t.fileName, file_flags::kCreate) == 0;
    if (created) TXTClose(handle);
    SetCurrentFileName(std::move(currentName));
    if (!wasLocked) ErrUnlock();
    if (!created) return;
    t.on = true;
    const OsVersion os = GetOsVersion();
    LogWrite(banner);
    LogWrite("Trace started at " + NowText());
    LogWrite("OS: " + os.name + " v" + Digits(os.major) + "." + Digits(os.minor) + " - build " +
             Digits(os.build & 0xFFFFU));
    LogWrite("CPU: " + GetProcessorName() + ", processors: " + Digits(GetProcessorCount()));
    LogWrite(std::string(40, '-'));
}

void LogStop() noexcept {
    t.on = false;
    t.depth = 0;
}

void LogWrite(std::string_view line) {
    if (!t.on) return;
    // A lock that the caller already holds must survive this call, so only a lock taken here is
    // released.
    const bool wasLocked = ErrLocked();
    ErrLock();
    t.on = false;                                 // nothing that the file operations trace or report comes back here
    std::string currentName = CurrentFileName();  // a copy: the file operations change it
    int32_t handle = kAutoHandle;
    if (TXTOpen(handle, t.fileName, file_flags::kAppend) == 0) {
        TXTWrite(handle, line);
        TXTClose(handle);
    }
    SetCurrentFileName(std::move(currentName));
    t.on = true;
    if (!wasLocked) ErrUnlock();
}

void LogText(std::string_view text) {
    if (!t.on) return;
    for (;;) {
        const size_t end = text.find('\n');
        // Without a further line end, end is npos and substr takes the rest. "a\r\nb\n" becomes
        // "#a" and "#b"; an empty text still writes one "#".
        std::string_view piece = text.substr(0, end);
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        LogWrite("#" + std::string(piece));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
        if (text.empty()) break;  // no empty line after the last line end
    }
}

void LogErrorLine(char mark, int32_t group, int32_t code, int32_t location) {
    if (!t.on) return;
    const std::string message = mark == '?' ? WarningToText(group, code) : ErrorToText(group, code);
    LogWrite(std::string(1, mark) + NumToStr(static_cast<uint32_t>(group), 0) + ":" +
             NumToStr(static_cast<uint32_t>(code), 0) + ";\"" + message + "\"");
    std::string names;
    GetRoutineStack(names);
    LogWrite("@" + names + ";" + NumToStr(static_cast<uint32_t>(location), 0));
    LogMemoryStatus();
    LogDiskSpace("/");
}

void LogMemoryStatus() {
    if (!t.on) return;
    MemoryStatus m{};
    GetMemoryStatus(m);
    LogText("Physical memory:");
    LogText("  total: " + KiB(m.totalPhysical) + "k, free: " + KiB(m.availablePhysical) + "k");
    LogText("Swap memory:");
    LogText("  total: " + KiB(m.totalSwap) + "k, free: " + KiB(m.availableSwap) + "k");
}

void LogDiskSpace(const std::string& path) {
    if (!t.on) return;
    uint64_t total = 0;
    uint64_t available = 0;
    GetDiskSpace(path, total, available);
    LogText("Drive " + path);
    LogText("  total: " + KiB(total) + "k, free: " + KiB(available) + "k");
}

std::string NumToStr(uint32_t value, int32_t code) { return NumToStr(static_cast<uint64_t>(value), code); }

std::string NumToStr(uint64_t value, int32_t code) {
    // Examples: 7 with code 203 gives 007; 1234567 with code 112 gives 1,234,567 behind three
    // spaces; code 100 groups without padding.
    if (code >= 200) return PadLeft(Digits(value), code - 200, '0');
    if (code >= 100) return PadLeft(Grouped(value), code - 100, ' ');
    return PadLeft(Digits(value), code, ' ');
}

}  // namespace kiv
