// Codec queries, and the codec options of a conversion record.
#include "api/export_frame.h"
#include "api/handles.h"
#include "engine/codecs.h"
#include "engine/output_settings.h"
#include "formats/descriptors.h"

using namespace kiv;

namespace {

// Nil and stale handles end here: Live records the refusal and gives nullptr, so the exports below
// need just one test before they touch the record.
KivRec* LiveRec(KivRec* mData) { return Live(HandleKind::Conversion, mData, "mData is not a conversion record"); }

// Runs body on the settings that the format's codec options go to; a refused handle does nothing.
template <class Body>
void OnSettings(KivRec* mData, int32_t fileFmtID, Body&& body) {
    // KivRecCodecSettings hands out a reference into the record, for some formats its
    // audioSettings, so what body changes stays with the conversion.
    if (KivRec* rec = LiveRec(mData)) body(KivRecCodecSettings(*rec, fileFmtID));
}

}  // namespace

extern "C" {

KIV_API int32_t KivCodecsInit(int32_t fileFmtID, int32_t resX, int32_t resY, int32_t bpp) {
    // Size and depth enter here; KivCodecsGetInfo passes on just a format and a codec number.
    return Exported(
        "KivMain.KivCodecsInit", [&] { return CodecsCount(fileFmtID, resX, resY, bpp); }, Int("fileFmtID", fileFmtID),
        Int("resX", resX), Int("resY", resY), Int("bpp", bpp));
}

KIV_API void KivCodecsGetInfo(int32_t fileFmtID, CodecInfo* info, int32_t codecNum) {
    Exported(
        "KivMain.KivCodecsGetInfo",
        [&] {
            // CodecDescribe takes a reference, so the pointer has to be tested before it is
            // dereferenced. After a refusal nothing is written.
            if (info == nullptr) {
                Refuse("no codec information record");
                return;
            }
            CodecDescribe(fileFmtID, codecNum, *info);
        },
        Int("fileFmtID", fileFmtID), Int("codecNum", codecNum));
}

KIV_API int32_t KivGetFileFmtID(const char* filename) {
    // A nil name is not refused here: it answers K_AUTO without a lookup. Other names are looked
    // up in the Read table, so the answer concerns formats as input.
    return Exported(
        "KivMain.KivGetFileFmtID", [&] { return filename == nullptr ? K_AUTO : FFGetFmtID(filename, DescTable::Read); },
        Text("filename", filename));
}

KIV_API void KivSetCodec(KivRec* mData, int32_t fileFmtID, int32_t codec) {
    Exported(
        "KivMain.KivSetCodec",
        [&] { OnSettings(mData, fileFmtID, [&](FFSaveRec& settings) { FFSaveSetCodec(settings, codec); }); },
        Ptr("mData", mData), Int("fileFmtID", fileFmtID), Int("codec", codec));
}

KIV_API void KivSetQuality(KivRec* mData, int32_t fileFmtID, int32_t value) {
    Exported(
        "KivMain.KivSetQuality",
        [&] { OnSettings(mData, fileFmtID, [&](FFSaveRec& settings) { FFSaveSetQuality(settings, value); }); },
        Ptr("mData", mData), Int("fileFmtID", fileFmtID), Int("value", value));
}

KIV_API void KivSetBitRate(KivRec* mData, int32_t fileFmtID, int32_t kbps, int32_t maximum, int32_t minimum,
                           KivBool constantRate) {
    Exported(
        "KivMain.KivSetBitRate",
        [&] {
            // KivBool is a number at this interface, and any nonzero constantRate counts as true.
            // The trace carries kbps alone of the four rate arguments, so a log does not show the
            // limits.
            OnSettings(mData, fileFmtID, [&](FFSaveRec& settings) {
                FFSaveSetBitRate(settings, kbps, maximum, minimum, constantRate != 0);
            });
        },
        Ptr("mData", mData), Int("fileFmtID", fileFmtID), Int("kbps", kbps));
}

KIV_API void KivSetByteRate(KivRec* mData, int32_t fileFmtID, int32_t kiloBytes, int32_t maximum, int32_t minimum,
                            KivBool constantRate) {
    Exported(
        "KivMain.KivSetByteRate",
        [&] {
            // Kilobytes go to a setter of their own. Nothing is converted between kilobits and
            // kilobytes at this level, so keep the two exports apart.
            OnSettings(mData, fileFmtID, [&](FFSaveRec& settings) {
                FFSaveSetByteRate(settings, kiloBytes, maximum, minimum, constantRate != 0);
            });
        },
        Ptr("mData", mData), Int("fileFmtID", fileFmtID), Int("kiloBytes", kiloBytes));
}

KIV_API void KivSetKeyFrameRate(KivRec* mData, int32_t fileFmtID, int32_t keyFrameEvery) {
    Exported(
        "KivMain.KivSetKeyFrameRate",
        [&] {
            // Works on videoSettings directly instead of going through OnSettings, so a format
            // whose options live in audioSettings does not divert the value. The format is set
            // first, so that the key frame rate is applied to settings that have already been
            // given fileFmtID.
            if (KivRec* rec = LiveRec(mData)) {
                FFSaveSetFormat(rec->videoSettings, fileFmtID);
                FFSaveSetKeyFrameRate(rec->videoSettings, keyFrameEvery);
            }
        },
        Ptr("mData", mData), Int("fileFmtID", fileFmtID), Int("keyFrameEvery", keyFrameEvery));
}

KIV_API KivBool KivHasCodecDlg(KivRec* mData, int32_t fileFmtID) {
    return Exported(
        "KivMain.KivHasCodecDlg",
        [&] {
            // Stays false if the handle is refused, because the body then does not run. The host
            // sees the difference in the last-error record, not in the answer.
            bool has = false;
            OnSettings(mData, fileFmtID, [&](const FFSaveRec& settings) { has = settings.hasOptions; });
            return has;
        },
        Ptr("mData", mData), Int("fileFmtID", fileFmtID));
}

KIV_API void KivGetVideoFormat(KivRec* mData, int32_t fileFmtID, int32_t resX, int32_t resY, int32_t bpp,
                               int32_t* codec, int32_t* quality, int32_t* byteRate, int32_t* keyFrameRate) {
    Exported(
        "KivMain.KivGetVideoFormat",
        [&] {
            KivRec* rec = LiveRec(mData);
            if (rec == nullptr) return;
            // All four result pointers are required; one nil refuses the whole call and leaves the
            // other variables unwritten. The record is tested earlier, so a bad handle is the
            // reason reported when both are wrong.
            if (codec == nullptr || quality == nullptr || byteRate == nullptr || keyFrameRate == nullptr) {
                Refuse("no result variable");
                return;
            }
            // The result is complete in a local before the first host variable is written, so an
            // exception in this call leaves all four as they were.
            const VideoFormat format = KivRecGetVideoFormat(*rec, fileFmtID, resX, resY, bpp);
            *codec = format.codec;
            *quality = format.quality;
            *byteRate = format.kBps;
            *keyFrameRate = format.keyFrameRate;
            // The list at the end of the export holds the inputs, so the results are traced here,
            // once they are known. The texts are built just while the trace is on.
            if (ArgTraceOn()) {
                LogText("  codec=" + IntToTraceText(format.codec));
                LogText("  quality=" + IntToTraceText(format.quality));
                LogText("  byteRate=" + IntToTraceText(format.kBps));
                LogText("  keyFrameRate=" + IntToTraceText(format.keyFrameRate));
            }
        },
        Ptr("mData", mData), Int("fileFmtID", fileFmtID), Int("resX", resX), Int("resY", resY), Int("bpp", bpp));
}

}  // extern "C"
