// The conversion record: allocation and the setters of the output.
#include <string_view>

#include "api/export_frame.h"
#include "api/handles.h"
#include "engine/conversion_record.h"
#include "engine/output_settings.h"
#include "media/sound.h"

using namespace kiv;

namespace {

constexpr const char* kNotRecord = "mData is not a conversion record";

KivRec* LiveRec(KivRec* mData) { return Live(HandleKind::Conversion, mData, kNotRecord); }

std::string_view View(const char* text) { return text == nullptr ? std::string_view() : std::string_view(text); }

// For the exports without a frame: the record behind a live handle, or nullptr after refusing it
// (within a base of their own, so that a refusal inside a callback stays in this export).
KivRec* LiveRecUnframed(KivRec* mData) {
    const ExportBase base;
    return LiveRec(mData);
}

// Runs body on the live record; a refused handle does nothing.
template <class Body>
void OnRec(KivRec* mData, Body&& body) {
    if (KivRec* rec = LiveRec(mData)) body(*rec);
}

}  // namespace

extern "C" {

KIV_API KivRec* KivAlloc(void) {
    return Exported("KivMain.KivAlloc", [] { return KivRecAlloc(); });
}

KIV_API void KivFree(KivRec* mData) {
    Exported(
        "KivMain.KivFree", [&] { OnRec(mData, [&](KivRec& rec) { KivRecFree(&rec); }); }, Ptr("mData", mData));
}

KIV_API void KivSetOutputFile(KivRec* mData, const char* vid, const char* aud) {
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
            KivWaveFormat format{};
            SndMakePcmFormat(format, sampleRate, channels, bits);
            if (sampleRate < 1 || channels < 1 || bits % 8 != 0 || !SndCheckFormat(format)) {
                Refuse("not a PCM format");
                return;
            }
            OnRec(mData, [&](KivRec& rec) { KivRecSetAudioFormat(rec, sampleRate, channels, bits); });
        },
        Ptr("mData", mData), Int("sampleRate", sampleRate), Int("channels", channels), Int("bits", bits));
}

KIV_API void KivSetUserData(KivRec* mData, intptr_t value) {
    if (KivRec* rec = LiveRecUnframed(mData)) rec->userData = value;
}

KIV_API intptr_t KivGetUserData(KivRec* mData) {
    const KivRec* rec = LiveRecUnframed(mData);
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
            if (tagID == nullptr) {
                Refuse("tagID is nil");
                return;
            }
            OnRec(mData, [&](KivRec& rec) { FFSaveAddCustomInfo(rec.videoSettings, tagID, View(value)); });
        },
        Ptr("mData", mData), Text("tagID", tagID), Text("value", value));
}

KIV_API void KivMpegSetAspectRatio(KivRec* mData, int32_t code) {
    if (KivRec* rec = LiveRecUnframed(mData)) FFSaveSetMpegAsr(rec->videoSettings, code);
}

}  // extern "C"
