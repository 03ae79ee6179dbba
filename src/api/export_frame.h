// The frame that every exported function runs in: no exception leaves the library, and the host
// learns of a failure through the last-error record and the function's result (0, 0.0, NULL or
// false). With the argument trace on, each call writes its name, one line per argument and its
// result.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "foundation/errors.h"
#include "foundation/trace.h"
#include "kiv.h"

namespace kiv {

// The argument-trace switch.
bool ArgTraceOn();
void SetArgTrace(bool on);

// The result code of one export while it runs. The exports that a host calls from a callback
// set the record for the host to read there; the export around them ends with its own code.
class ResultScope {
public:
    ResultScope();
    ~ResultScope();
    ResultScope(const ResultScope&) = delete;
    ResultScope& operator=(const ResultScope&) = delete;

private:
    int32_t code_ = 0;
    int32_t* outer_;
};

void ApiSetResult(int32_t code);
void ApiBegin();
void ApiCatch();
int32_t ApiResult();
ApiResultRec ApiLastResult();

std::string IntToTraceText(int32_t value);
std::string FloatToTraceText(double value);
std::string BoolToTraceText(KivBool value);
std::string PtrToTraceText(const void* value);
std::string ColorToTraceText(uint32_t colour);
std::string ImgToTraceText(const Qimg* img);
// The size text of an image that the library holds itself.
std::string ImgSizeText(const Qimg& img);
std::string SndToTraceText(const SndRec* snd);
std::string TextToTraceText(const char* text);

// One argument's trace line, made only while the argument trace is on.
template <class MakeText>
struct TraceArg {
    const char* name;
    MakeText text;  // gives the value's text
    std::string Line() const { return std::string("  ") + name + "=" + text(); }
};
template <class MakeText>
TraceArg(const char*, MakeText) -> TraceArg<MakeText>;

inline auto Int(const char* name, int32_t v) {
    return TraceArg{name, [v] { return IntToTraceText(v); }};
}
inline auto Float(const char* name, double v) {
    return TraceArg{name, [v] { return FloatToTraceText(v); }};
}
inline auto Bool(const char* name, KivBool v) {
    return TraceArg{name, [v] { return BoolToTraceText(v); }};
}
inline auto Ptr(const char* name, const void* v) {
    return TraceArg{name, [v] { return PtrToTraceText(v); }};
}
inline auto Text(const char* name, const char* v) {
    return TraceArg{name, [v] { return TextToTraceText(v); }};
}
inline auto Color(const char* name, uint32_t v) {
    return TraceArg{name, [v] { return ColorToTraceText(v); }};
}
inline auto Img(const char* name, const Qimg* v) {
    return TraceArg{name, [v] { return ImgToTraceText(v); }};
}
inline auto Snd(const char* name, const SndRec* v) {
    return TraceArg{name, [v] { return SndToTraceText(v); }};
}

// A line that takes the place of the export's name line (the first of the arguments).
struct Heading {
    std::string text;
    const std::string& Line() const { return text; }
};

template <class... Args>
inline constexpr bool kHasHeading = (std::is_same_v<Args, Heading> || ...);

// The name line unless a heading replaces it, then one line per argument.
template <class... Args>
void TraceCall(const char* name, const Args&... args) {
    if constexpr (!kHasHeading<Args...>) LogText(name);
    (LogText(args.Line()), ...);
}

// A line written after the work: an output or a changed handle.
template <class MakeText>
void TraceAfter(const TraceArg<MakeText>& arg) {
    if (ArgTraceOn()) LogText(arg.Line());
}

// What an export hands back for a body's result: a 32-bit Boolean for bool.
template <class R>
using ExportResult = std::conditional_t<std::is_same_v<R, bool>, KivBool, R>;

template <class R>
ExportResult<R> ToExport(const R& value) {
    if constexpr (std::is_same_v<R, bool>)
        return value ? KIV_TRUE : KIV_FALSE;
    else
        return value;
}

template <class R>
std::string ResultText(const R& value) {
    if constexpr (std::is_same_v<R, bool>)
        return BoolToTraceText(value ? KIV_TRUE : KIV_FALSE);
    else if constexpr (std::is_floating_point_v<R>)
        return FloatToTraceText(value);
    else if constexpr (std::is_pointer_v<R>)
        return PtrToTraceText(value);
    else
        return IntToTraceText(static_cast<int32_t>(value));
}

enum class RecordUse {
    Set,          // the whole frame: the record is set on entry and on exit
    OnException,  // the record is left alone unless an exception reaches the handler
    Never,        // the record is never touched
};

// Runs an export's body. The routine is "KivMain." and the export's name, a string literal.
template <RecordUse use = RecordUse::Set, class Body, class... Args>
auto Exported(const char* routine, Body&& body, const Args&... args) {
    using R = std::invoke_result_t<Body>;
    const char* name = routine + sizeof("KivMain.") - 1;
    TraceEnter(routine);
    const ResultScope scope;
    if constexpr (use == RecordUse::Set) ApiBegin();
    const ExportBase base;
    if constexpr (std::is_void_v<R>) {
        try {
            if (ArgTraceOn()) TraceCall(name, args...);
            body();
        } catch (...) {
            if constexpr (use != RecordUse::Never) ApiCatch();
        }
        if constexpr (use == RecordUse::Set) ApiResult();
        TraceLeave();
    } else {
        R result{};
        try {
            if (ArgTraceOn()) TraceCall(name, args...);
            result = body();
            if (ArgTraceOn()) LogText("  result=" + ResultText(result));
        } catch (...) {
            result = R{};
            if constexpr (use != RecordUse::Never) ApiCatch();
        }
        if constexpr (use == RecordUse::Set) ApiResult();
        TraceLeave();
        return ToExport(result);
    }
}

// Runs an export whose result is the code of the last-error record after the whole frame.
template <class Body, class... Args>
int32_t ExportedCode(const char* routine, Body&& body, const Args&... args) {
    Exported(routine, std::forward<Body>(body), args...);
    return ApiLastResult().result;
}

}  // namespace kiv
