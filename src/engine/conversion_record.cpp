/*
 * Creates, edits and releases the record that holds a conversion's settings and state. KivRecAlloc
 * passes a fresh record through ResetKivRec and registers it as a handle; KivRecFree unregisters
 * it before deleting it. Changes of size and depth are dropped unless the record is idle.
 */
#include "engine/conversion_record.h"

#include <algorithm>
#include <cctype>

#include "engine/conversion.h"
#include "engine/handles.h"
#include "engine/output_settings.h"
#include "formats/descriptors.h"
#include "formats/ff_info.h"
#include "formats/movie/ff_mpg.h"
#include "foundation/errors.h"
#include "foundation/memory.h"
#include "foundation/misc.h"
#include "media/sound.h"

namespace kiv {

namespace {

constexpr int32_t kMpeg2Type = 2;
constexpr int32_t kCompatibleBlock = 16;

// The wanted ending must be in lower case, since only the text's characters are lowered:
// "CLIP.M2V" matches ".m2v".
bool EndsWithNoCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char wanted, char c) { return std::tolower(static_cast<unsigned char>(c)) == wanted; });
}

bool Idle(const KivRec& rec) { return rec.status == ConvStatus::Idle; }

}  // namespace

void ResetKivRec(KivRec& rec) {
    // This comes first because it overwrites the whole record, status included; the calls below
    // would otherwise lose their effect.
    rec = KivRec{};
    FFSaveReset(rec.videoSettings, kVideoSettings);
    FFSaveReset(rec.audioSettings, kAudioSettings);
    SndMakePcmFormat(rec.waveFormat, 44100, 2, 16);
    Predict_Init(rec.videoPredictor);
    Predict_Init(rec.audioPredictor);
}

KivRec* KivRecAlloc() {
    return Monitored("KivMain.KivAlloc", [] {
        Owned<KivRec> rec = MemNew<KivRec>(545, "KivMain.KivAlloc.dataP");
        ResetKivRec(*rec);
        HandleAdd(HandleKind::Conversion, rec.get());
        return rec.release();
    });
}

bool KivRecFree(KivRec* rec) {
    // Its conversion's last progress call sees it idle, and the conversion still reads it after.
    if (!Idle(*rec) || rec == RunningConversion()) return false;
    HandleRemove(HandleKind::Conversion, rec);
    // Takes the ownership back that KivRecAlloc released, so the record is deleted on return.
    const Owned<KivRec> owner(rec);
    return true;
}

int32_t _KivGetFileSaveID(std::string_view name) {
    const int32_t id = FFGetFmtID(name, DescTable::Write);
    return id != K_AUTO && FFCanSave(id) ? id : K_AUTO;
}

void KivRecSetOutputFile(KivRec& rec, std::string_view vid, std::string_view aud) {
    rec.videoName = vid;
    rec.videoFormatId = _KivGetFileSaveID(vid);
    FFSaveSetFormat(rec.videoSettings, rec.videoFormatId);
    // Sets the codec on top of the format chosen just above, so it has to follow FFSaveSetFormat.
    if (MpgGetSettings().mpeg2Enabled && rec.videoFormatId == format_id::kMpeg && EndsWithNoCase(vid, ".m2v"))
        FFSaveSetCodec(rec.videoSettings, kMpeg2Type);
    rec.audioName = aud;
    rec.audioFormatId = _KivGetFileSaveID(aud);
    FFSaveSetFormat(rec.audioSettings, rec.audioFormatId);
}

void KivRecSetResolution(KivRec& rec, int32_t resX, int32_t resY) {
    if (!Idle(rec)) return;
    // Out-of-range sizes are clamped, not refused: 0 becomes 1 and 20000 becomes 16000.
    rec.width = ClampInt(resX, 1, kMaxResolution);
    rec.height = ClampInt(resY, 1, kMaxResolution);
    rec.keepSourceSize = false;
}

void KivRecSetBpp(KivRec& rec, int32_t bpp) {
    if (!Idle(rec)) return;
    // An unsupported depth leaves the previous one in place.
    if (bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32) rec.depth = bpp;
}

void KivRecSetAudioFormat(KivRec& rec, int32_t sampleRate, int32_t channels, int32_t bits) {
    SndMakePcmFormat(rec.waveFormat, sampleRate, channels, bits);
    rec.audioFormatFromSource = false;
}

void MakeCompatibleRes(int32_t& width, int32_t& height) {
    // For example, 360 lies halfway between 352 and 368 and becomes 368, while 5 becomes 16.
    width = DivNearest(width, kCompatibleBlock);
    height = DivNearest(height, kCompatibleBlock);
}

}  // namespace kiv
