/*
 * Moves a single picture between a Qimg and a named file, opening and closing the file within one
 * call. ImgLoadFirst branches by format and falls back on ImgLoadSingle for frame 0. ImgSaveSingle
 * builds fresh settings, has FFSavePrepare resolve them and writes one frame.
 */
#include "engine/single_image.h"

#include <exception>

#include "engine/output_settings.h"
#include "formats/descriptors.h"
#include "formats/ff_info.h"
#include "formats/movie/ff_mpg.h"
#include "formats/still/ff_gif.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/errors.h"
#include "foundation/misc.h"
#include "media/image.h"
#include "media/sound.h"

namespace kiv {
namespace {

constexpr double kSingleFps = 30.0;
constexpr int32_t kSoundRate = 44100;
constexpr int32_t kSoundChannels = 2;
constexpr int32_t kSoundBits = 16;

// Closes an output on the way out of a failure, so that its writer finishes the file or leaves
// none (a movie without a frame).
class ClosedOnFailure {
public:
    explicit ClosedOnFailure(UniRec& uni) : uni_(uni) {}
    ~ClosedOnFailure() {
        // A count above the one taken at construction means that this scope is being left by an
        // exception. Comparing the two stays right when the object is made while another exception
        // is already under way.
        if (std::uncaught_exceptions() <= failures_) return;
        const MonQuiet quiet;
        UniClose(uni_);
    }
    ClosedOnFailure(const ClosedOnFailure&) = delete;
    ClosedOnFailure& operator=(const ClosedOnFailure&) = delete;

private:
    UniRec& uni_;
    int failures_ = std::uncaught_exceptions();
};

}  // namespace

void ImgLoadSingle(Qimg& img, const std::string& name, int32_t frame) {
    Monitored("KivMain.ImgLoadSingle", [&] {
        QUniInfo info;
        if (!UniInfo(name, info, 1, false, FileScan{})) SetError(FileError::NotExist);
        UniRec uni;
        UniOpen(uni, info);
        // The parameter counts from 0 and UniImgLoad from 1: of 10 frames, a request for 25 is
        // clamped to 9 and loaded as 10. A frame count of 0 leads to frame 1.
        const int32_t last = info.video.frames > 0 ? info.video.frames - 1 : 0;
        UniImgLoad(uni, img, ClampInt(frame, 0, last) + 1, 0);
        UniClose(uni);
    });
}

void ImgLoadFirst(Qimg& img, const std::string& name) {
    Monitored("KivMain.ImgLoadFirst", [&] {
        switch (FFGetFmtID(name, DescTable::Read)) {
            case format_id::kGif: GIFLoadFirst(name, img, nullptr); break;
            case format_id::kMpeg: {
                // The reader's quick path reports no error of its own: no picture is the failure.
                Image first;
                MpgGetFirstFrame(*first, name);
                if (ImgPixelCount(*first) == 0) SetError(MovieError::CannotOpen);
                // Decoding into a local image leaves img unchanged when no picture is found.
                ImgReplace(img, first);
                break;
            }
            default: ImgLoadSingle(img, name, 0);
        }
    });
}

void ImgSaveSingle(const Qimg& img, const std::string& name, int32_t codec) {
    Monitored("KivMain.ImgSaveSingle", [&] {
        const int32_t formatId = FFGetFmtID(name, DescTable::Write);
        if (formatId == K_AUTO) SetError(ImageError::NotSupported);
        FFSaveRec video;
        FFSaveReset(video, kVideoSettings);
        // The format has to be set first, because the quality and codec setters choose their field
        // by it.
        FFSaveSetFormat(video, formatId);
        if (codec != K_AUTO) {
            if (formatId == format_id::kJpeg)
                FFSaveSetQuality(video, codec);
            else
                FFSaveSetCodec(video, codec);
        }
        FFSaveRec audio;
        FFSaveReset(audio, kAudioSettings);
        KivWaveFormat wave{};
        SndMakePcmFormat(wave, kSoundRate, kSoundChannels, kSoundBits);
        FFSavePrepare(video, img.width, img.height, img.bpp, audio, wave, wave);
        UniRec uni;
        // Declared after uni, so that it is destroyed while uni still exists, and before
        // UniCreate, so that a failure there is covered too.
        const ClosedOnFailure closer(uni);
        UniCreate(uni, name);
        UniSetFps(uni, kSingleFps);
        UniSetSaveSettings(uni, video);
        UniImgSave(uni, img);
        // The guard does nothing on success, so the normal close happens here.
        UniClose(uni);
    });
}

}  // namespace kiv
