// Error texts, the status and times of a conversion, time texts and the translation table.
#include <algorithm>
#include <cstring>
#include <string>

#include "api/export_frame.h"
#include "api/handles.h"
#include "engine/conversion_record.h"
#include "foundation/misc.h"
#include "foundation/predict.h"
#include "foundation/translator.h"

using namespace kiv;

namespace {

// Hours, minutes and seconds always shown, no fraction.
constexpr int32_t kTimeFlags = time_flags::kHours | time_flags::kMinutes | time_flags::kSeconds | time_flags::kNoMillis;

// The error group and code matter just for KIV_RESULT_ERROR; the other results have fixed texts.
// The default is needed because KivMakeErrorStr accepts a record from the host, which may hold any
// number. The English sentences are the lookup keys for translations, so rewording one detaches
// the translations set for it.
std::string ErrorText(const ApiResultRec& rec) {
    switch (rec.result) {
        case KIV_RESULT_OK: return TranGet("Finished successfully.");
        case KIV_RESULT_INVALID_OUTPUT: return TranGet("Invalid output file.");
        case KIV_RESULT_ABORTED: return TranGet("Operation aborted by user.");
        case KIV_RESULT_ERROR: return ErrorToText(rec.errorGroup, rec.errorCode);
        default: return TranGet("Unknown error.");
    }
}

// The record's text, traced under the name of the export that shows it.
std::string _KivMakeErrorStr(const ApiResultRec& rec) {
    std::string text = ErrorText(rec);
    if (ArgTraceOn()) {
        LogText("KivMakeErrorStr");
        LogText("  result=" + text);
    }
    return text;
}

constexpr const char* kNotRecord = "mData is not a conversion record";

KivRec* LiveRec(KivRec* mData) { return Live(HandleKind::Conversion, mData, kNotRecord); }

// Copies text into a host's buffer of size bytes, cut and terminated.
void CopyOut(const std::string& text, char* buffer, size_t size) {
    // The size must be at least 1, since 0 - 1 wraps around in an unsigned type. With size 5 and
    // the text "Finished", min(8, 4) copies "Fini" and the terminator goes to index 4, the last
    // byte.
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace

extern "C" {

KIV_API void KivMakeErrorStr(const ApiResultRec* rec, char* buffer) {
    // With OnException a normal call leaves the last-error record alone, so asking for a text does
    // not replace the error being asked about. A refused pointer is still recorded.
    Exported<RecordUse::OnException>("KivMain.KivMakeErrorStr", [&] {
        if (!Given(rec) || !Given(buffer)) return;
        const std::string text = _KivMakeErrorStr(*rec);
        // The host does not pass a size, so its buffer must hold KIV_MAX_TEXT bytes, terminator
        // included. The trace afterwards reads the buffer and so shows the text as cut.
        CopyOut(text, buffer, KIV_MAX_TEXT);
        TraceAfter(Text("errStr", buffer));
    });
}

KIV_API KivBool KivCheckError(void) {
    return Exported<RecordUse::Never>("KivMain.KivCheckError", [] {
        // Works on a copy, so the answer does not change if the record does while the box is open.
        // An aborted conversion returns true without a box, because the box is kept for
        // KIV_RESULT_ERROR.
        const ApiResultRec rec = ApiLastResult();
        if (rec.result == KIV_RESULT_ERROR) ErrorBox(_KivMakeErrorStr(rec));
        return rec.result != KIV_RESULT_OK;
    });
}

KIV_API int32_t KivGetStatus(KivRec* mData) {
    return Exported<RecordUse::OnException>("KivMain.KivGetStatus", [&] {
        const KivRec* rec = LiveRec(mData);
        // A refused handle reports idle, the same value as a live record that is not working.
        return rec == nullptr ? KIV_STATUS_IDLE : static_cast<int32_t>(rec->status);
    });
}

KIV_API double KivGetElapsedTime(KivRec* mData) {
    return Exported(
        "KivMain.KivGetElapsedTime",
        [&] {
            const KivRec* rec = LiveRec(mData);
            return rec == nullptr ? 0.0 : rec->videoSeconds + rec->audioSeconds;
        },
        Ptr("mData", mData));
}

KIV_API double KivGetRemainingTime(KivRec* mData, int32_t totalFrames, int32_t totalSamples) {
    return Exported(
        "KivMain.KivGetRemainingTime",
        [&] {
            KivRec* rec = LiveRec(mData);
            // Written as 0.0 because the lambda's return type is deduced, and an integer 0 would
            // clash with the double below.
            if (rec == nullptr) return 0.0;
            // Frames and samples advance at different speeds, so each has its own predictor, count
            // and elapsed time. The two estimates are added first and granulated once, as a single
            // total.
            const double video =
                Predict_GetRemainingEx(rec->videoPredictor, rec->framesDone, totalFrames, rec->videoSeconds);
            const double audio =
                Predict_GetRemainingEx(rec->audioPredictor, rec->samplesDone, totalSamples, rec->audioSeconds);
            return Predict_TimeGranulate(video + audio);
        },
        Ptr("mData", mData), Int("totalFrames", totalFrames), Int("totalSamples", totalSamples));
}

KIV_API void KivMakeTimeStr(double seconds, char* buffer) {
    Exported("KivMain.KivMakeTimeStr", [&] {
        if (!Given(buffer)) return;
        // For 3725 seconds the parts are 1 hour, 2 minutes and 5 seconds (3600 + 120 + 5). For 59
        // seconds the hours and minutes still appear, as zeros.
        const std::string text = SecToStr(kTimeFlags, seconds);
        CopyOut(text, buffer, KIV_MAX_TEXT);
        TraceAfter(Text("timeStr", buffer));
    });
}

KIV_API void KivLocaleClear(void) {
    Exported<RecordUse::Never>("KivMain.KivLocaleClear", [] { TranClear(); });
}

KIV_API void KivLocaleSet(const char* source, const char* translation) {
    Exported<RecordUse::Never>(
        "KivMain.KivLocaleSet",
        [&] {
            // Both texts are needed. If source is nil, translation is not examined, so one refusal
            // is recorded and the table stays as it was.
            if (Given(source) && Given(translation)) TranSet(source, translation);
        },
        Text("source", source), Text("translation", translation));
}

}  // extern "C"
