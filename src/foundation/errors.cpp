/*
 * Records the last error and warning and carries errors outward through a stack of monitoring
 * frames, all held in the one state g. Raising an error records and logs it, marks the current
 * frame and throws EMon. MonitoredEx pushes a frame, runs the body, calls MonCatch inside the
 * handler if something was thrown, and then pops with MonLeave, which either throws on into the
 * caller's frame or stops at a protected one. Frames at or below g.base belong to calls around the
 * current export and are neither marked nor popped.
 */
#include "foundation/errors.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/files.h"
#include "foundation/translator.h"
#include "platform/message_box.h"
#include "platform/system_info.h"

namespace kiv {
namespace {

// One call of a monitored routine. A zero group or code means that the routine has not failed;
// MonLeave copies the pair back into the global record.
struct MonFrame {
    bool raised = false;  // an EMon is on its way out of the frame's routine
    bool isProtected = false;
    int32_t group = 0;
    int32_t code = 0;
};

struct ErrorState {
    int32_t errorGroup = 0;
    int32_t errorCode = 0;
    std::string errorText;
    int32_t warningGroup = 0;
    int32_t warningCode = 0;
    std::string warningText;
    // The two switches differ: locked stops errors from being recorded or cleared, while suspended
    // stops frames from being pushed, popped, marked or raised through.
    bool locked = false;
    bool suspended = false;
    bool protectNext = false;
    int32_t depth = 0;  // frames are numbered from 1; the current one is frames[depth]
    int32_t base = 0;   // frames up to this one belong to calls around the current export
    // Slot 0 is never a frame, so the extra element keeps index kMaxFrames valid when the stack is
    // full.
    std::array<MonFrame, kMaxFrames + 1> frames{};
};

// Lives from before any other unit's state to after it, so that every unit can raise and trace
// from its own finalisation.
[[gnu::init_priority(101)]] ErrorState g;

constexpr size_t kMaxExceptText = 1024;

bool HasPair(int32_t group, int32_t code) { return group != 0 && code != 0; }

// The texts stand in the order of the enum values, which start at 1, with the general text last; a
// new code needs its text inserted at the matching place. Groups without a list give null, and
// PairText then tries the platform prefixes.
const char* ListText(int32_t group, int32_t code) {
    static constexpr std::array kGeneral = {"Out of range.", "Not supported.", "Invalid variable type.",
                                            "General \"GEN\" error."};
    static constexpr std::array kMemory = {"Memory allocation fault.",   "Memory manager fault.",
                                           "Memory reallocation fault.", "Memory could not be deallocated.",
                                           "Invalid memory request.",    "Fatal memory manager error.",
                                           "General memory fault."};
    static constexpr std::array kFile = {
        "Cannot open file: ",       "Cannot create file: ",      "Cannot read from file.",
        "Cannot write to file.",    "Cannot seek in file.",      "Cannot delete file: ",
        "Cannot append to file: ",  "Cannot close file.",        "File not exist.",
        "File name change failed.", "Fatal file manager fault.", "General file handling fault."};
    static constexpr std::array kImage = {"Image format not supported.",
                                          "Invalid image format.",
                                          "Cannot decompress image data.",
                                          "Image header invalid.",
                                          "Cannot compress image data.",
                                          "Cannot initialize image function.",
                                          "Cannot initialize image compression data.",
                                          "Cannot open image file.",
                                          "Image data corrupted.",
                                          "Cannot realize palette.",
                                          "Cannot create image file.",
                                          "General image handling fault."};
    static constexpr std::array kAudio = {"Audio conversion error.", "Audio conversion error (ACM).",
                                          "Audio conversion error (WAVE).", "Invalid audio format.",
                                          "General audio handling fault."};
    static constexpr std::array kAvi = {"Cannot read from AVI file.",
                                        "Cannot write to AVI file.",
                                        "Cannot read audio data from AVI file.",
                                        "Cannot write audio data to AVI file.",
                                        "Cannot open AVI file.",
                                        "Cannot create AVI file.",
                                        "Cannot initialize AVI codec.",
                                        "AVI audio stream not valid (decompressor not found?), ignoring audio",
                                        "General AVI handling fault."};
    static constexpr std::array kMovie = {"Invalid movie format.",
                                          "Cannot write to movie file.",
                                          "Cannot decompress movie image data.",
                                          "Cannot compress movie image data.",
                                          "Movie format not supported.",
                                          "Cannot open movie file.",
                                          "End of movie reached.",
                                          "Cannot create movie file.",
                                          "General \"MVI\" handling fault."};
    static constexpr std::array kWav = {"Cannot open WAV file.",      "Cannot create WAV file.",
                                        "Cannot read from WAV file.", "Cannot write to WAV file.",
                                        "Cannot seek in WAV file.",   "general \"WAV\" handling fault."};
    static constexpr std::array kHav = {"End of HAV movie reached.", "General \"HAV\" handling fault."};
    static constexpr std::array kUni = {"UNI protocol fault.", "General \"UNI\" handling fault."};
    static constexpr std::array kFlic = {"End of FLIC movie reached.", "General \"FLIC\" handling fault."};

    auto pick = [code](const auto& list) {
        // File code 9 gives index 8, "File not exist."; code 12 gives index 11, which is not below
        // 11, so the general text is used. Code 0 and negative codes wrap to large unsigned values
        // and end there too.
        const auto index = static_cast<uint32_t>(code) - 1U;  // the last text stands for every other code
        return index < list.size() - 1 ? list[index] : list.back();
    };
    switch (group) {
        case group::kGeneral: return pick(kGeneral);
        case group::kMemory: return pick(kMemory);
        case group::kFile: return pick(kFile);
        case group::kImage: return pick(kImage);
        case group::kAudio: return pick(kAudio);
        case group::kAvi: return pick(kAvi);
        case group::kMovie:
        case group::kFormat: return pick(kMovie);
        case group::kWav: return pick(kWav);
        case group::kHav: return pick(kHav);
        case group::kUni: return pick(kUni);
        case group::kFlic: return pick(kFlic);
        default: return nullptr;
    }
}

const char* PlatformPrefix(int32_t group) {
    switch (group) {
        case group::kAviPlatform: return "AVI subsystem malfunction: ";
        case group::kVideoPlatform: return "Video For Windows malfunction: ";
        case group::kAudioPlatform: return "Fatal error in Audio Compression Manager: ";
        case group::kMmPlatform: return "Fatal error in Win-MM: ";
        default: return nullptr;
    }
}

// These are the file texts that end in a colon and a space, so the two lists must be changed
// together.
bool NamesCurrentFile(int32_t group, int32_t code) {
    if (group != group::kFile) return false;
    const auto e = static_cast<FileError>(code);
    return e == FileError::CannotOpen || e == FileError::CannotCreate || e == FileError::CannotDelete ||
           e == FileError::CannotAppend;
}

std::string PairText(int32_t group, int32_t code, const std::string& detail) {
    if (!HasPair(group, code)) return "No errors.";
    // Groups 1 to 3 have no fixed texts; the caller passes the error's or the warning's detail,
    // whichever record it is reading.
    if (group >= group::kDetail && group <= group::kUnexpected) return detail;
    if (const char* text = ListText(group, code)) {
        std::string message = text;
        // The name is the one current when the text is built, as it is not stored with the error.
        if (NamesCurrentFile(group, code)) message += CurrentFileName();
        return message;
    }
    // The cast shows a negative result value as its unsigned equivalent: -1 is passed on as
    // 4294967295.
    if (const char* prefix = PlatformPrefix(group)) return prefix + NumToStr(static_cast<uint32_t>(code), 0);
    return "Undefined error: " + NumToStr(static_cast<uint32_t>(group), 0) + ":" +
           NumToStr(static_cast<uint32_t>(code), 0);
}

// Marks the current frame and throws. It returns quietly when frames are suspended, when the
// current export has no frame of its own, or when the pair means success, so code after SetError
// can still be reached.
void MonError(int32_t group, int32_t code) {
    if (g.suspended || g.depth <= g.base || !HasPair(group, code)) return;
    MonFrame& frame = g.frames[static_cast<size_t>(g.depth)];
    // A frame raises once. A further error, say from a destructor during unwinding, must not throw
    // again, and the frame keeps the first pair, which MonLeave later puts back in the record.
    if (frame.raised) return;
    frame.group = group;
    frame.code = code;
    frame.raised = true;
    throw EMon(ErrorToText(group, code));
}

std::string Demangle(const char* name) {
    int status = 0;
    // The demangler allocates its result with malloc, so the owner releases it with free, not
    // delete.
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

std::string ModuleName() {
    Dl_info info{};
    // Looking up this function's own address finds the library that contains this code, wherever
    // the exception was thrown.
    if (dladdr(reinterpret_cast<void*>(&ModuleName), &info) == 0 || info.dli_fname == nullptr) return "libkiv";
    std::string path = info.dli_fname;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // kept.
    return path.substr(path.find_last_of('/') + 1);
}

}  // namespace

void SetErrorEx(int32_t group, int32_t code, std::string_view text, Location at) {
    if (g.locked) return;
    // Held while logging, so that an error raised by the log or the trace is dropped instead of
    // coming back in here.
    g.locked = true;
    if (HasPair(group, code)) {
        g.errorGroup = group;
        g.errorCode = code;
        // An empty text leaves the previous detail in place; PairText reads it only for groups 1
        // to 3.
        if (!text.empty()) g.errorText = text;
        LogErrorLine('!', group, code, at.value);
        // The routines that the exception leaves do not pop their names.
        TraceClearStack();
    }
    // The lock must be off before MonError, which may leave by exception; otherwise all later
    // errors would be ignored.
    g.locked = false;
    MonError(group, code);
}

// Unlike SetErrorEx, a pair with a zero clears the record here, and the lock is not consulted.
void SetWarningEx(int32_t group, int32_t code, std::string_view text, Location at) {
    if (!HasPair(group, code)) {
        ClearWarning();
        return;
    }
    g.warningGroup = group;
    g.warningCode = code;
    if (!text.empty()) g.warningText = text;
    LogErrorLine('?', group, code, at.value);
}

// Only the pair is reset. The detail text stays, but is not shown while the pair is zero.
void ClearError() {
    if (g.locked) return;
    g.errorGroup = 0;
    g.errorCode = 0;
}

void ClearWarning() {
    g.warningGroup = 0;
    g.warningCode = 0;
}

bool NoError() { return g.errorGroup == 0 && g.errorCode == 0; }
bool NoWarning() { return g.warningGroup == 0 && g.warningCode == 0; }
int32_t GetErrorGroup() { return g.errorGroup; }
int32_t GetErrorCode() { return g.errorCode; }
int32_t GetWarningGroup() { return g.warningGroup; }
int32_t GetWarningCode() { return g.warningCode; }
std::string GetErrorText() { return ErrorToText(g.errorGroup, g.errorCode); }
std::string ErrorToText(int32_t group, int32_t code) { return PairText(group, code, g.errorText); }
std::string WarningToText(int32_t group, int32_t code) { return PairText(group, code, g.warningText); }

void ErrLock() { g.locked = true; }
void ErrUnlock() { g.locked = false; }
bool ErrLocked() { return g.locked; }

void MonProtectNext() {
    // While suspended, MonEnterEx returns before it uses up the flag, so setting it then would
    // protect an unrelated frame later.
    if (!g.suspended) g.protectNext = true;
}

// The former values are kept so that quiet sections can nest: an inner one ending restores true
// and leaves the outer one in force.
MonQuiet::MonQuiet() : wasLocked_(g.locked), wasSuspended_(g.suspended) {
    g.locked = true;
    g.suspended = true;
}

MonQuiet::~MonQuiet() {
    g.locked = wasLocked_;
    g.suspended = wasSuspended_;
}

// With three frames open the base becomes 3, and the export's first frame is number 4. Until that
// frame is pushed, MonError has nothing to raise through and only the record is made.
ExportBase::ExportBase() : saved_(g.base) { g.base = g.depth; }
ExportBase::~ExportBase() { g.base = saved_; }

HostCall::HostCall()
    : errorGroup_(g.errorGroup),
      errorCode_(g.errorCode),
      errorText_(g.errorText),
      warningGroup_(g.warningGroup),
      warningCode_(g.warningCode),
      warningText_(g.warningText),
      fileName_(CurrentFileName()),
      protectNext_(g.protectNext) {
    g.protectNext = false;  // meant for the caller's next frame, not for one of the host's calls
}

// Puts the pairs back directly rather than through SetErrorEx, which would log and raise the
// caller's old error again.
HostCall::~HostCall() {
    g.errorGroup = errorGroup_;
    g.errorCode = errorCode_;
    g.errorText = std::move(errorText_);
    g.warningGroup = warningGroup_;
    g.warningCode = warningCode_;
    g.warningText = std::move(warningText_);
    SetCurrentFileName(std::move(fileName_));
    g.protectNext = protectNext_;
}

// Pushes a frame and starts it with a clean record. MonitoredEx calls this outside its try block,
// so a throw from here goes straight to the caller's body and no MonLeave follows for a frame that
// was never pushed.
void MonEnterEx(bool isProtected) {
    if (g.suspended) return;
    if (g.depth == kMaxFrames) {
        constexpr const char* kOverflow = "Fatal error: internal monitoring overflow.";
        ShowMessageBox("Error", kOverflow, MessageIcon::Error, TranGet("Close"));
        SetError(GeneralError::OutOfRange);
        // Only reached when no frame of this export can carry the error.
        throw EMon(ErrorToText(group::kGeneral, static_cast<int32_t>(GeneralError::OutOfRange)));
    }
    // The slot is reused, so the whole frame is overwritten; a raised flag left by an earlier
    // routine would silence this one's errors.
    g.frames[static_cast<size_t>(++g.depth)] = MonFrame{.isProtected = isProtected || g.protectNext};
    // After a callee returns, NoError() therefore speaks of that callee alone; a caller must test
    // it before entering another monitored routine.
    ClearError();
    ClearWarning();
    g.protectNext = false;
}

// Pops the frame and decides where its error goes. Suppose frame 2 is protected and frame 3 fails:
// popping 3 marks frame 2 and throws, then popping 2 leaves the pair in the record and returns
// normally, with frame 1 unmarked.
void MonLeave() {
    if (g.suspended || g.depth <= g.base) return;
    const MonFrame popped = g.frames[static_cast<size_t>(g.depth--)];
    // On success this writes zeros, which also wipes an error that a protected callee left and the
    // routine chose to pass over.
    g.errorGroup = popped.group;
    g.errorCode = popped.code;
    if (popped.isProtected) return;
    const bool failed = HasPair(popped.group, popped.code);
    if (g.depth > g.base) {
        MonFrame& outer = g.frames[static_cast<size_t>(g.depth)];
        outer.group = popped.group;
        outer.code = popped.code;
        // Marked before the throw below, so that errors raised while the outer routine unwinds do
        // not throw a second time.
        if (failed) outer.raised = true;
    }
    // This also throws when the popped frame was the export's first; an error stays inside only if
    // that frame is protected.
    if (failed && popped.raised) throw EMon(ErrorToText(popped.group, popped.code));
}

// Must be called from within a catch block, since it rethrows the current exception to learn its
// type. It leaves the frame in place for MonLeave to pop.
void MonCatch() {
    if (g.suspended || g.depth <= g.base) return;
    MonFrame& frame = g.frames[static_cast<size_t>(g.depth)];
    try {
        throw;
    } catch (const EMon&) {
        return;  // an error of this scheme, already carried by the frame
    } catch (...) {
    }
    if (!NoError()) {
        // Something failed after an error that a protected callee recorded: the routine fails with
        // that error rather than returning as if all went well.
        frame = MonFrame{.raised = true, .isProtected = frame.isProtected, .group = g.errorGroup, .code = g.errorCode};
        return;
    }
    std::string text = GetExceptMsg();
    if (text.size() > kMaxExceptText) text.resize(kMaxExceptText);
    // Written directly because SetErrorEx would throw from inside the handler, and MonitoredEx
    // would then skip MonLeave and leave the frame on the stack.
    g.errorGroup = group::kUnexpected;
    g.errorCode = kTextOnlyCode;
    g.errorText = std::move(text);
    frame =
        MonFrame{.raised = true, .isProtected = frame.isProtected, .group = group::kUnexpected, .code = kTextOnlyCode};
    LogErrorLine('!', group::kUnexpected, kTextOnlyCode, 0);
}

int32_t MonDepth() { return g.depth; }

// The message and address of the exception being handled, when it is a standard one.
std::string CurrentWhat(const void*& address) {
    try {
        throw;
    } catch (const std::exception& e) {
        // Caught by reference, so this is the address of the exception object itself and not of a
        // copy.
        address = &e;
        return e.what();
    } catch (...) {
        // Anything not derived from std::exception has no message, and address keeps the null that
        // the caller set.
        return {};
    }
}

std::string GetExceptMsg() {
    if (!std::current_exception()) return {};
    // The type can be null for an exception that did not come from C++, hence the "unknown"
    // fallback.
    const std::type_info* type = abi::__cxa_current_exception_type();
    const std::string typeName = type != nullptr ? Demangle(type->name()) : std::string("unknown");
    const void* address = nullptr;
    const std::string message = CurrentWhat(address);
    // A 64-bit address needs at most 19 characters here: "0x", 16 digits and the terminating zero.
    char where[32];
    std::snprintf(where, sizeof where, "%p", address);
    return "Exception " + typeName + " in module " + ModuleName() + " at " + where + ".\n" + message;
}

void ErrorBox(std::string_view text) { ShowMessageBox(ProgramName(), text, MessageIcon::Error, TranGet("Close")); }

void MonitoringReport() {
    // Counts from frame 1 and not from the base, so frames around an unfinished export are
    // included.
    if (g.depth > 0)
        LogText("Monitoring failure: " + NumToStr(static_cast<uint32_t>(g.depth), 0) + " hanging processes.");
}

}  // namespace kiv
