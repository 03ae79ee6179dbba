// The error state, monitoring frames and the exception that carries an error to the caller.
//
// Every routine that can fail runs its body through Monitored(): the routine's name goes on the
// trace's name stack, a frame is pushed, and an error raised inside (SetError) leaves the body as
// EMon. Blocks and files that the routine acquired are released by their owners as the exception
// unwinds, so nothing that outlives the failure points at freed memory. The frame then carries
// the error to the caller's frame, or stops it when the frame is protected: the error stays
// recorded for the caller to test with NoError().
//
// An exported function starts a new base (ExportBase): frames below it, those of a conversion
// that called the host which called this export, are neither marked nor raised by what happens
// inside it.
//
// C++ code never catches EMon itself; a caller that wants to test an error makes the callee's
// frame protected.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/error_codes.h"
#include "foundation/trace.h"

namespace kiv {

// The exception of a failing monitored routine; its message is the text of the error.
class EMon : public std::exception {
public:
    explicit EMon(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

inline constexpr int32_t kMaxFrames = 256;

// Records an error and raises it through the current frame (see the file comment). A pair with a
// zero group or code records nothing and raises nothing: routines report success this way.
// Outside every frame of the current export the error is recorded and written, not raised.
void SetErrorEx(int32_t group, int32_t code, std::string_view text, Location at);
inline void SetError(int32_t group, int32_t code, Location at = {}) { SetErrorEx(group, code, {}, at); }
inline void SetErrorText(int32_t group, std::string_view text, Location at = {}) {
    SetErrorEx(group, kTextOnlyCode, text, at);
}
template <ErrorEnum E>
void SetError(E code, Location at = {}) {
    SetErrorEx(GroupOf<E>::value, static_cast<int32_t>(code), {}, at);
}

// Records a warning; never raises.
void SetWarningEx(int32_t group, int32_t code, std::string_view text, Location at);
inline void SetWarningText(int32_t group, std::string_view text, Location at = {}) {
    SetWarningEx(group, kTextOnlyCode, text, at);
}
template <ErrorEnum E>
void SetWarning(E code, Location at = {}) {
    SetWarningEx(GroupOf<E>::value, static_cast<int32_t>(code), {}, at);
}

void ClearError();
void ClearWarning();
bool NoError();
bool NoWarning();
int32_t GetErrorGroup();
int32_t GetErrorCode();
int32_t GetWarningGroup();
int32_t GetWarningCode();
std::string GetErrorText();
std::string ErrorToText(int32_t group, int32_t code);
// As ErrorToText, but groups 1 to 3 show the last warning's detail text.
std::string WarningToText(int32_t group, int32_t code);

// While set, SetErrorEx and ClearError do nothing: errors inside the trace and inside releasing
// code must not recurse.
void ErrLock();
void ErrUnlock();
bool ErrLocked();

// Makes the next frame pushed protected without the callee's knowledge.
void MonProtectNext();

// Quiet: while alive, errors are neither recorded nor raised and frames do nothing. Owners use it
// when they release on the way out of a failing routine.
class MonQuiet {
public:
    MonQuiet();
    ~MonQuiet();
    MonQuiet(const MonQuiet&) = delete;
    MonQuiet& operator=(const MonQuiet&) = delete;

private:
    bool wasLocked_;
    bool wasSuspended_;
};

// The frame of an exported function: frames of the calls around it stay untouched.
class ExportBase {
public:
    ExportBase();
    ~ExportBase();
    ExportBase(const ExportBase&) = delete;
    ExportBase& operator=(const ExportBase&) = delete;

private:
    int32_t saved_;
};

// A call of the host's code. The exports that the host calls inside it record their own errors,
// warnings and file names; when it returns, the caller finds its own again, so that what it acts
// on and reports is what its own work left.
class HostCall {
public:
    HostCall();
    ~HostCall();
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

private:
    int32_t errorGroup_;
    int32_t errorCode_;
    std::string errorText_;
    int32_t warningGroup_;
    int32_t warningCode_;
    std::string warningText_;
    std::string fileName_;
    bool protectNext_;
};

// The frame operations that Monitored() is made of.
void MonEnterEx(bool isProtected);
void MonLeave();
void MonCatch();
int32_t MonDepth();

// The text of the exception being handled, for the error record and the trace.
std::string GetExceptMsg();

// A modal message box with the error icon and the host's title; without a display the text goes
// to standard error.
void ErrorBox(std::string_view text);

// Runs a routine's body in a monitoring frame. The name is the unit, a point and the routine,
// a string literal. Returns the body's result, or a default value when a protected frame stopped
// an error.
template <class Body>
auto MonitoredEx(const char* name, bool isProtected, Body&& body) -> std::invoke_result_t<Body> {
    using Result = std::invoke_result_t<Body>;
    TraceEnter(name);
    MonEnterEx(isProtected);
    if constexpr (std::is_void_v<Result>) {
        try {
            body();
        } catch (...) {
            MonCatch();
        }
        MonLeave();
        TraceLeave();
    } else {
        Result result{};
        try {
            result = body();
        } catch (...) {
            MonCatch();
        }
        MonLeave();
        TraceLeave();
        return result;
    }
}

template <class Body>
auto Monitored(const char* name, Body&& body) {
    return MonitoredEx(name, false, std::forward<Body>(body));
}

template <class Body>
auto MonitoredProtected(const char* name, Body&& body) {
    return MonitoredEx(name, true, std::forward<Body>(body));
}

// The error unit's report at unload: frames still open.
void MonitoringReport();

}  // namespace kiv
