// The conversion record: allocation and the setters of the output.
#include <string_view>

#include "api/export_frame.h"
#include "api/handles.h"
#include "engine/conversion.h"
#include "engine/conversion_record.h"
#include "engine/output_settings.h"
#include "media/sound.h"

using namespace kiv;

namespace {

constexpr const char* kNotRecord = "mData is not a conversion record";

KivRec* LiveRec(KivRec* mData) { return Live(HandleKind::Conversion, mData, kNotRecord); }

// A string_view must not be built from a null pointer, so nil becomes an empty view. From here on
// nil and an empty text are the same.
std::string_view View(const char* text) { return text == nullptr ? std::string_view() : std::string_view(text); }

// For the exports without a frame: the record behind a live handle, or nullptr after refusing it
// (within a base of their own, so that a refusal inside a callback stays in this export).
KivRec* LiveRecUnframed(KivRec* mData) {
    // Both guards end when this function returns: they cover the check and a refusal, but not the
    // caller's later access to the record.
    const ResultScope scope;
    const ExportBase base;
    return LiveRec(mData);
}

// Runs body on the live record; a refused handle does nothing.
template <class Body>
void OnRec(KivRec* mData, Body&& body) {
    // The body receives a reference and needs no nil test. When the handle is refused, LiveRec has
    // already recorded the error and the setter just returns.
    if (KivRec* rec = LiveRec(mData)) body(*rec);
}

// Passed to KivRecConvert as its takeResult hook. The result is set to OK before ApiResult runs,
// so a value left by an earlier step does not carry over.
void TakeResult() {
    ApiSetResult(KIV_RESULT_OK);
    ApiResult();
}

// Also a hook for the conversion. The trace switch is tested for each line, so the engine can hand
// lines over without knowing whether it is on.
void TraceLine(std::string_view line) {
    if (ArgTraceOn()) LogText(line);
}

}  // namespace

extern "C" {

// The returned address is the handle that LiveRec checks in the other exports; the host keeps it
// until it calls KivFree.
KIV_API KivRec* KivAlloc(void) {
    return Exported("KivMain.KivAlloc", [] { return KivRecAlloc(); });
}

KIV_API void KivFree(KivRec* mData) {
    // Nil is refused like any handle that is not live, whereas KivFileClose accepts nil quietly.
    // The check comes before KivRecFree, so an unknown address is never freed.
    Exported(
        "KivMain.KivFree", [&] { OnRec(mData, [&](KivRec& rec) { KivRecFree(&rec); }); }, Ptr("mData", mData));
}

KIV_API void KivSetOutputFile(KivRec* mData, const char* vid, const char* aud) {
    // A nil vid or aud reaches the engine as an empty name. The views point into the host's
    // strings, which must stay valid during the call.
    Exported(
        "KivMain.KivSetOutputFile",
        [&] { OnRec(mData, [&](KivRec& rec) { KivRecSetOutputFile(rec, View(vid), View(aud)); }); },
        Ptr("mData", mData), Text("vid", vid), Text("aud", aud));
}

KIV_API void KivSetFrameRate(KivRec* mData, double fps) {
    Exported(
        "KivMain.KivSetFrameRate", [&] { OnRec(mData, [&](KivRec& rec) { rec.frameRate = fps; }); },
        Ptr("mData", mData), Float("fps", fps));
}

KIV_API void KivSetKeepDuration(KivRec* mData, KivBool keepDuration) {
    Exported(
        "KivMain.KivSetKeepDuration", [&] { OnRec(mData, [&](KivRec& rec) { rec.keepDuration = keepDuration != 0; }); },
        Ptr("mData", mData), Bool("keepDuration", keepDuration));
}

KIV_API void KivSetResolution(KivRec* mData, int32_t resX, int32_t resY) {
    // Size, depth and audio format go through engine functions, while simple values such as
    // frameRate and dithering are written straight into the record.
    Exported(
        "KivMain.KivSetResolution", [&] { OnRec(mData, [&](KivRec& rec) { KivRecSetResolution(rec, resX, resY); }); },
        Ptr("mData", mData), Int("resX", resX), Int("resY", resY));
}

KIV_API void KivSetBpp(KivRec* mData, int32_t bpp) {
    Exported(
        "KivMain.KivSetBpp", [&] { OnRec(mData, [&](KivRec& rec) { KivRecSetBpp(rec, bpp); }); }, Ptr("mData", mData),
        Int("bpp", bpp));
}

KIV_API void KivSetDithering(KivRec* mData, int32_t ditheringType) {
    Exported(
        "KivMain.KivSetDithering", [&] { OnRec(mData, [&](KivRec& rec) { rec.dithering = ditheringType; }); },
        Ptr("mData", mData), Int("ditheringType", ditheringType));
}

KIV_API void KivForceCompatibility(KivRec* mData, KivBool turnOn) {
    Exported(
        "KivMain.KivForceCompatibility",
        [&] { OnRec(mData, [&](KivRec& rec) { rec.forceCompatibility = turnOn != 0; }); }, Ptr("mData", mData),
        Bool("turnOn", turnOn));
}

KIV_API void KivSetAudioFormat(KivRec* mData, int32_t sampleRate, int32_t channels, int32_t bits) {
    Exported(
        "KivMain.KivSetAudioFormat",
        [&] {
            // This local is filled just to learn whether the three numbers make a PCM format, and
            // is then dropped. The test comes before the handle check, so a bad format is the
            // reason reported even with a bad handle, and a refused format leaves the record's
            // settings unchanged.
            KivWaveFormat format{};
            if (!SndPcmFormat(format, sampleRate, channels, bits)) {
                Refuse("not a PCM format");
                return;
            }
            OnRec(mData, [&](KivRec& rec) { KivRecSetAudioFormat(rec, sampleRate, channels, bits); });
        },
        Ptr("mData", mData), Int("sampleRate", sampleRate), Int("channels", channels), Int("bits", bits));
}

KIV_API void KivSetUserData(KivRec* mData, intptr_t value) {
    // The value is wide enough for a pointer, but the record stores it as a plain number: whatever
    // it points to remains the host's to keep and free.
    if (KivRec* rec = LiveRecUnframed(mData)) rec->userData = value;
}

KIV_API intptr_t KivGetUserData(KivRec* mData) {
    const KivRec* rec = LiveRecUnframed(mData);
    // Zero is returned for a refused handle as well as for a stored 0, so the value alone does not
    // tell the two apart.
    return rec != nullptr ? rec->userData : 0;
}

KIV_API void KivAviClearCustomInfo(KivRec* mData) {
    Exported(
        "KivMain.KivAviClearCustomInfo",
        [&] { OnRec(mData, [&](KivRec& rec) { FFSaveClearCustomInfo(rec.videoSettings); }); }, Ptr("mData", mData));
}

KIV_API void KivAviAddCustomInfo(KivRec* mData, const char* tagID, const char* value) {
    Exported(
        "KivMain.KivAviAddCustomInfo",
        [&] {
            // A tag is required, while a nil value is allowed and becomes an empty text through
            // View. The tag is tested before the handle.
            if (tagID == nullptr) {
                Refuse("tagID is nil");
                return;
            }
            OnRec(mData, [&](KivRec& rec) { FFSaveAddCustomInfo(rec.videoSettings, tagID, View(value)); });
        },
        Ptr("mData", mData), Text("tagID", tagID), Text("value", value));
}

KIV_API void KivMpegSetAspectRatio(KivRec* mData, int32_t code) {
    // Goes to videoSettings without a format argument. As there is no export frame, the call and
    // its code leave no line of their own in the argument trace.
    if (KivRec* rec = LiveRecUnframed(mData)) FFSaveSetMpegAsr(rec->videoSettings, code);
}

KIV_API void KivAssignVideoSource(KivRec* mData, KivSourceProc funcPtr) {
    // The cast to a plain pointer serves the trace alone; the record keeps the function with its
    // proper type. The other callback setters that trace their pointer do the same.
    Exported(
        "KivMain.KivAssignVideoSource", [&] { OnRec(mData, [&](KivRec& rec) { rec.videoSource = funcPtr; }); },
        Ptr("mData", mData), Ptr("funcPtr", reinterpret_cast<const void*>(funcPtr)));
}

KIV_API void KivAssignVideoFunc(KivRec* mData, KivVideoFuncProc funcName) {
    Exported(
        "KivMain.KivAssignVideoFunc", [&] { OnRec(mData, [&](KivRec& rec) { rec.videoFunc = funcName; }); },
        Ptr("mData", mData), Ptr("funcName", reinterpret_cast<const void*>(funcName)));
}

KIV_API void KivAssignAudioSource(KivRec* mData, KivSourceProc funcName) {
    Exported(
        "KivMain.KivAssignAudioSource", [&] { OnRec(mData, [&](KivRec& rec) { rec.audioSource = funcName; }); },
        Ptr("mData", mData), Ptr("funcName", reinterpret_cast<const void*>(funcName)));
}

KIV_API void KivAssignAudioFunc(KivRec* mData, KivAudioFuncProc funcPtr) {
    Exported("KivMain.KivAssignAudioFunc", [&] { OnRec(mData, [&](KivRec& rec) { rec.audioFunc = funcPtr; }); });
}

KIV_API void KivAssignProgress(KivRec* mData, KivProgressProc funcPtr) {
    Exported("KivMain.KivAssignProgress", [&] { OnRec(mData, [&](KivRec& rec) { rec.progress = funcPtr; }); });
}

KIV_API void KivAssignError(KivRec* mData, KivErrorProc funcPtr) {
    Exported(
        "KivMain.KivAssignError", [&] { OnRec(mData, [&](KivRec& rec) { rec.error = funcPtr; }); }, Ptr("mData", mData),
        Ptr("funcPtr", reinterpret_cast<const void*>(funcPtr)));
}

KIV_API void KivTruncateAudioToVideo(KivRec* mData, KivBool truncateAudio) {
    Exported(
        "KivMain.KivTruncateAudioToVideo",
        [&] { OnRec(mData, [&](KivRec& rec) { rec.truncateAudio = truncateAudio != 0; }); }, Ptr("mData", mData),
        Bool("truncateAudio", truncateAudio));
}

KIV_API void KivAbort(KivRec* mData) {
    // Sets a flag and returns without waiting. The host must not take the return as the end of the
    // conversion, nor free the record on the strength of it.
    Exported(
        "KivMain.KivAbort", [&] { OnRec(mData, [&](KivRec& rec) { rec.abort = true; }); }, Ptr("mData", mData));
}

KIV_API int32_t KivConvert(KivRec* mData) {
    return Exported(
        "KivMain.KivConvert",
        [&] {
            KivRec* rec = LiveRec(mData);
            if (rec == nullptr) return KIV_RESULT_ERROR;
            // RunningConversion is asked without naming a record, so a conversion of one record
            // also blocks a start on another, including a start from inside a callback.
            if (RunningConversion() != nullptr) {
                Refuse("a conversion is running");
                return KIV_RESULT_ERROR;
            }
            // The engine gets the result and trace functions as hooks: ApiBegin clears the result,
            // TakeResult picks it up and TraceLine writes to the log.
            const int32_t code =
                KivRecConvert(*rec, ConvHooks{.clearResult = ApiBegin, .takeResult = TakeResult, .trace = TraceLine});
            // The hooks change the stored result while the conversion runs, and TakeResult sets it
            // to OK. Writing the final code last makes the stored result agree with the returned
            // one.
            ApiSetResult(code);
            return code;
        },
        Heading{"===== KivConvert - Init ====="}, Ptr("mData", mData));
}

}  // extern "C"
