#include "api/export_frame.h"

#include <cmath>

#include "engine/handles.h"
#include "foundation/misc.h"

namespace kiv {
namespace {

bool argTrace = false;
ApiResultRec last{};
int32_t* ownResult = nullptr;  // the result code of the innermost export running

}  // namespace

bool ArgTraceOn() { return argTrace; }
void SetArgTrace(bool on) { argTrace = on; }

ResultScope::ResultScope() : outer_(ownResult) { ownResult = &code_; }
ResultScope::~ResultScope() { ownResult = outer_; }

void ApiSetResult(int32_t code) {
    last = ApiResultRec{code, GetErrorGroup(), GetErrorCode()};
    if (ownResult != nullptr) *ownResult = code;
}

void ApiBegin() { ApiSetResult(KIV_RESULT_OK); }

void ApiCatch() {
    if (NoError()) ApiSetResult(KIV_RESULT_UNEXPECTED);
    if (!ArgTraceOn()) return;
    std::string names;
    GetRoutineStack(names);
    LogText("ERROR IN: " + names);
    LogText("MESSAGE: " + GetExceptMsg());
}

int32_t ApiResult() {
    if (ownResult != nullptr) last.result = *ownResult;
    last.errorGroup = GetErrorGroup();
    last.errorCode = GetErrorCode();
    if (!NoError()) last.result = KIV_RESULT_ERROR;
    return last.result;
}

ApiResultRec ApiLastResult() { return last; }

std::string IntToTraceText(int32_t value) {
    return value == K_AUTO ? "K_AUTO" : NumToStr(static_cast<uint32_t>(value), 0);
}

std::string FloatToTraceText(double value) { return SameFloat(value, K_AUTO_F) ? "K_AUTO" : FloatToText(0, 2, value); }

std::string BoolToTraceText(KivBool value) { return value != 0 ? "TRUE" : "FALSE"; }

std::string PtrToTraceText(const void* value) {
    const auto address = reinterpret_cast<uintptr_t>(value);
    if (address == 0) return "NULL";
    // A host's K_AUTO pointer holds the 32-bit value, sign-extended or not.
    if (address == static_cast<uintptr_t>(static_cast<intptr_t>(K_AUTO)) ||
        address == static_cast<uintptr_t>(static_cast<uint32_t>(K_AUTO)))
        return "K_AUTO";
    return std::to_string(address);
}

std::string ColorToTraceText(uint32_t colour) {
    return "R(" + std::to_string(colour & 0xFF) + ") G(" + std::to_string((colour >> 8) & 0xFF) + ") B(" +
           std::to_string((colour >> 16) & 0xFF) + ")";
}

// A record that is not a live handle is never followed.
std::string ImgToTraceText(const Qimg* img) {
    if (!HandleLive(HandleKind::Image, img)) return "not allocated";
    return ImgSizeText(*img);
}

std::string ImgSizeText(const Qimg& img) {
    return std::to_string(img.width) + "x" + std::to_string(img.height) + "x" + std::to_string(img.bpp);
}

std::string SndToTraceText(const SndRec* snd) {
    if (!HandleLive(HandleKind::Sound, snd)) return "not allocated";
    return std::to_string(snd->format.samplesPerSec) + "x" + std::to_string(snd->format.channels) + "x" +
           std::to_string(snd->format.bitsPerSample) + "|" + std::to_string(snd->frames);
}

std::string TextToTraceText(const char* text) { return text == nullptr ? "NULL" : text; }

}  // namespace kiv
