/*
 * Opens the option dialog that fits an output's format and reports the answer as a KIV value.
 * FFSaveDlg chooses by format and mode and passes the settings' own fields on to the dialog
 * functions. AviDialog handles the codec choice, which goes through the AVI module's current
 * codec.
 */
#include "dialogs/ff_save_dlg.h"

#include "dialogs/dlg_avi.h"
#include "dialogs/ff_dlg.h"
#include "engine/output_settings.h"
#include "formats/ff_info.h"
#include "formats/movie/avi_codecs.h"
#include "foundation/errors.h"
#include "kiv.h"
#include "platform/message_box.h"

namespace kiv {
namespace {

constexpr int32_t kNoDialog = -1;
constexpr int32_t kOggLow = 0;
constexpr int32_t kOggHigh = 10;
constexpr int32_t kMpegAudioLow = 32;
constexpr int32_t kMpegAudioHigh = 384;

int32_t Result(bool accepted) { return accepted ? KIV_TRUE : KIV_FALSE; }

// The record's codec is made current before the choice and read back only when the user accepted.
// The texts travel through rec.infoTexts and return to the record whatever the answer.
int32_t AviDialog(FFSaveRec& rec, int32_t width, int32_t height, int32_t depth) {
    AviSetCurrentVC(rec.aviCodec);
    FFSaveInfoFromCustom_(rec);
    MonProtectNext();
    const bool accepted = AviSelectVC(width, height, depth, rec.infoTexts);
    FFSaveCustomFromInfo_(rec);
    if (accepted) rec.aviCodec = AviGetCurrentVC();
    return Result(accepted);
}

}  // namespace

int32_t FFSaveDlg(FFSaveRec& rec, int32_t width, int32_t height, int32_t depth) {
    return Monitored("FF_Save.FFSaveDlg", [&] {
        // Checked before the display is opened, so settings without options need no display.
        if (!rec.hasOptions) return kNoDialog;
        // Each format's dialog shows its own errors in a box; that there is no display to show
        // one on is the caller's to learn.
        if (!OpenDisplay()) SetError(GeneralError::NotSupported);
        const bool video = rec.mode == kVideoSettings;
        switch (rec.formatId) {
            case format_id::kTga: return Result(FFDlgTGA(rec.tgaRle));
            // AVI and HAV have a dialog for video settings only.
            case format_id::kAvi: return video ? AviDialog(rec, width, height, depth) : kNoDialog;
            case format_id::kHav: return video ? Result(FFDlgHAV(rec.havMethod, rec.havKeyFrameRate)) : kNoDialog;
            case format_id::kJpeg: return Result(FFDlgJPG(rec.jpegQuality));
            case format_id::kPng: return Result(FFDlgPNG(rec.pngLevel));
            case format_id::kTiff: return Result(FFDlgTIF(rec.tiffCompression));
            // Both ids share one path, on which the mode decides: video settings get the full MPEG
            // dialog, others the audio bit rate from 32 to 384.
            case format_id::kMpeg:
            case format_id::kMpegAudio:
                if (!video) return Result(FFDlgMPA(rec.mpegAudioBitRate, kMpegAudioLow, kMpegAudioHigh));
                return Result(FFDlgMPG(rec.mpegType, rec.mpegBitRate, rec.mpegMaxBitRate, rec.mpegMinBitRate,
                                       rec.mpegConstantRate, rec.mpegQualityFlag, rec.mpegAspectRatio));
            case format_id::kSgi: return Result(FFDlgSGI(rec.sgiRle));
            case format_id::kSun: return Result(FFDlgRAS(rec.rasRle));
            case format_id::kPnm: return Result(FFDlgPNM(rec.pnmAscii));
            case format_id::kOgg: return Result(FFDlgOGG(rec.oggQuality, kOggLow, kOggHigh));
            default: return kNoDialog;
        }
    });
}

}  // namespace kiv
