/*
 * Runs one conversion from the host's record: it resolves the outputs, installs the adapters in
 * the driver and makes one or two passes over the sources. Output of depth 8 needs a first pass
 * that gathers colours and a second that writes with the reduced palette; other output takes the
 * writing pass alone. The adapters reach the shared state through Conv(), which is valid between
 * Begin and the final reset in KivRecConvert. Errors are kept aside during the cleanup and raised
 * at the end.
 */
#include "engine/conversion.h"

#include "engine/conv_state.h"
#include "engine/output_settings.h"
#include "engine/source_buffers.h"
#include "formats/descriptors.h"
#include "formats/ff_basic.h"
#include "formats/ff_info.h"
#include "formats/movie/ff_mpg.h"
#include "formats/movie/ff_ogg.h"
#include "foundation/error_codes.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "media/palette.h"

namespace kiv {

namespace {

using namespace format_id;

// The single state of the program, so one conversion can run at a time; starting another inside a
// callback would overwrite it.
ConvState conv;

constexpr uint32_t kCinepak = FFMakeFourCC('c', 'v', 'i', 'd');
constexpr int32_t kPaletteColours = 256;

// A format without flags, reported as K_AUTO, carries nothing.
bool Carries(int32_t formatId, int32_t flag) {
    const int32_t flags = FFGetFlags(formatId, DescTable::Write);
    return flags != K_AUTO && (flags & flag) != 0;
}

bool TakesFrameRate(int32_t formatId) { return formatId == kAvi || formatId == kHav || formatId == kFlic; }

// After FFSavePrepare an AVI depth of 0 or K_AUTO means that no codec took the pictures.
bool CodecRefused(const FFSaveRec& settings) {
    return settings.formatId == kAvi && (settings.depth == 0 || settings.depth == K_AUTO);
}

// One name for both streams writes each stream into the file only when its format holds it, and
// leaves out the other when that one has a source. A stream with a source that no output holds
// is (12, 5), before any source is read.
void DropWhatNoOutputHolds(const KivRec& rec, bool video) {
    const bool videoSource = rec.videoSource != nullptr;
    const bool audioSource = rec.audioSource != nullptr;
    const bool shared = video && !conv.audioName.empty() && FSameFile(conv.audioName, rec.videoName);
    const bool picturesFit = Carries(rec.videoFormatId, format_flags::kImages);
    // With a shared name the sound goes into the video file, so the video format decides whether
    // it fits. If that format holds pictures but no sound and both sources exist, the sound is
    // dropped without an error; under a name of its own, a format that cannot hold it is an error.
    const bool soundFits = Carries(shared ? rec.videoFormatId : rec.audioFormatId, format_flags::kAudio);
    if (video && !picturesFit) {
        if (videoSource && !(shared && soundFits && audioSource)) SetError(MovieError::NotSupported);
        conv.videoName.clear();
    }
    if (!conv.audioName.empty() && !soundFits) {
        if (audioSource && !(shared && picturesFit && videoSource)) SetError(MovieError::NotSupported);
        conv.audioName.clear();
    }
}

// Resolves the outputs; false (with KIV_RESULT_INVALID_OUTPUT in code) when none can be written.
bool _KivPrepareOutput(KivRec& rec, int32_t& code) {
    ConvTrace("  _KivPrepareOutput");
    FFSaveSetFormat(rec.videoSettings, rec.videoFormatId);
    FFSaveSetFormat(rec.audioSettings, rec.audioFormatId);
    conv.videoName = rec.videoFormatId != K_AUTO ? rec.videoName : std::string();
    conv.audioName = rec.audioName;
    conv.width = rec.width;
    conv.height = rec.height;
    conv.depth = rec.depth;
    conv.fps = rec.frameRate;
    conv.wave = rec.waveFormat;
    conv.formatFromSource = rec.audioFormatFromSource;
    const bool video = rec.videoFormatId != K_AUTO;
    if (video) {
        if (rec.forceCompatibility) MakeCompatibleRes(conv.width, conv.height);
        // MPEG gets the rate that MpgFrameRate returns for the wanted one. The other formats that
        // take a rate need one above 0; the negated comparison refuses NaN too.
        if (rec.videoFormatId == kMpeg)
            conv.fps = MpgFrameRate(conv.fps);
        else if (TakesFrameRate(rec.videoFormatId) && !(conv.fps > 0.0))
            SetError(GeneralError::OutOfRange);
    }
    if (rec.audioFormatId != K_AUTO) {
        // Must come before FFSavePrepare, which is given the adapted wave format.
        AdaptAudioFormat(rec.audioFormatId, rec.videoSettings.mpegType, conv.wave);
    } else if (!video) {
        code = KIV_RESULT_INVALID_OUTPUT;
        return false;
    } else {
        conv.audioName.clear();
    }
    ConSetCutAudio(rec.truncateAudio);
    // Prepared as a copy, so the size, depth and codec settled below do not overwrite the host's
    // video settings.
    conv.settings = rec.videoSettings;
    FFSavePrepare(conv.settings, conv.width, conv.height, conv.depth, rec.audioSettings, conv.wave, conv.wave);
    DropWhatNoOutputHolds(rec, video);
    if (!video) return true;
    if (CodecRefused(conv.settings)) {
        if (!rec.forceCompatibility) {
            if (NoError()) SetError(AviError::CannotInitCodec);
            SetError(GetErrorGroup(), GetErrorCode());
        }
        ConvTrace("    codec rejected for videoFF=" + std::to_string(rec.videoFormatId));
        // With forced compatibility a refused codec is replaced by Cinepak and the settings are
        // prepared once more.
        FFSaveSetCodec(conv.settings, static_cast<int32_t>(kCinepak));
        FFSavePrepare(conv.settings, conv.width, conv.height, conv.depth, rec.audioSettings, conv.wave, conv.wave);
        if (CodecRefused(conv.settings)) {
            // A pending error would make KivRecConvert return KIV_RESULT_ERROR instead of the code
            // set here.
            ClearError();
            code = KIV_RESULT_INVALID_OUTPUT;
            return false;
        }
    }
    if (rec.forceCompatibility) {
        // Takes over what the codec settled on, so the video adapter converts each picture to that
        // size and depth.
        if (conv.settings.depth > 0) conv.depth = conv.settings.depth;
        conv.width = conv.settings.width;
        conv.height = conv.settings.height;
    }
    // Set after the depth is final. Output without video returns earlier and keeps the false from
    // Begin.
    rec.palettePass = conv.depth == 8;
    return true;
}

void InstallAdapters(const KivRec& rec) {
    const bool video = rec.videoSource != nullptr;
    const bool audio = rec.audioSource != nullptr;
    ConSetVideoSource(video ? _KivVideoSourceCallback : nullptr);
    ConSetVideoFunc(video ? _KivVideoFuncCallback : nullptr);
    ConSetAudioSource(audio ? _KivAudioSourceCallback : nullptr);
    ConSetAudioFunc(audio ? _KivAudioFuncCallback : nullptr);
    ConSetCallbacks(_KivProgressCallback, _KivErrorCallback);
    ConSetFrames(rec.expectedFrames);
    ConSetFrameRate(rec.keepDuration, conv.fps);
}

void Passes(KivRec& rec, int32_t& code) {
    // Lets the host abort before any output is prepared.
    _KivCallUserProgress();
    if (rec.abort || !_KivPrepareOutput(rec, code)) return;
    InstallAdapters(rec);
    QConReport report;
    if (rec.palettePass) {
        ConvTrace("  computing palette");
        PalInit();
        PalClearVars();
        rec.status = ConvStatus::PalettePass;
        rec.currentFrame = 0;
        rec.currentSample = 0;
        conv.audioStream = SndStream{};
        ConStart("", "", conv.settings, report);
        // Reduces the counted colours to 256 before the writing pass maps pictures to them.
        if (!rec.abort) PalReduce(kPaletteColours);
    }
    if (rec.abort) return;
    ConvTrace("  writing to file");
    rec.status = ConvStatus::Writing;
    // Both passes count from 0, so the host's callbacks see the same frame and sample numbers
    // twice.
    rec.currentFrame = 0;
    rec.currentSample = 0;
    conv.audioStream = SndStream{};
    // Undoes a stop state that the palette pass may have left.
    ConSetState(StopState::Run);
    ConStart(conv.videoName, conv.audioName, conv.settings, report);
}

void Begin(KivRec& rec, const ConvHooks& hooks) {
    conv = ConvState{};
    conv.rec = &rec;
    conv.progress = rec.progress;
    conv.hooks = hooks;
    rec.abort = false;
    rec.palettePass = false;
    rec.status = ConvStatus::Preparing;
    Predict_Init(rec.videoPredictor);
    Predict_Init(rec.audioPredictor);
    rec.framesDone = 0;
    rec.samplesDone = 0;
    rec.videoSeconds = 0;
    rec.audioSeconds = 0;
}

}  // namespace

ConvState& Conv() { return conv; }

void ConvTrace(std::string_view line) {
    if (conv.hooks.trace != nullptr) conv.hooks.trace(line);
}

KivRec* RunningConversion() { return conv.rec; }

void KivSrcFailed(int32_t group, int32_t code) {
    // Keeps the first failure until SourceCallback takes it; a group of 0 means that there is
    // none.
    if (conv.srcGroup != 0) return;
    conv.srcGroup = group;
    conv.srcCode = code;
}

int32_t KivRecConvert(KivRec& rec, const ConvHooks& hooks) {
    Begin(rec, hooks);
    int32_t code = KIV_RESULT_OK;
    MonitoredProtected("KivMain.KivConvert", [&] { Passes(rec, code); });
    // Read before the cleanup, because ClearError below wipes the pending error.
    const int32_t group = GetErrorGroup();
    const int32_t errorCode = GetErrorCode();
    {
        const MonQuiet quiet;
        if (PalGetWork() != nullptr) PalDone();
        ConDone();
    }
    rec.status = ConvStatus::Idle;
    // Still needs conv.rec and the hooks, so the state is reset further down, after the last trace
    // line.
    _KivCallUserProgress();
    // An abort in the last progress call stops nothing more; the next conversion starts afresh.
    ConDone();
    SrcBuffersFree();
    ConvTrace("===== KivConvert: Done =====");
    conv = ConvState{};
    ClearError();
    // An error outranks an abort, and an abort outranks the code from the preparation.
    if (group != 0 || errorCode != 0) {
        SetError(group, errorCode);
        return KIV_RESULT_ERROR;
    }
    if (rec.abort) return KIV_RESULT_ABORTED;
    return code;
}

// Changes the format in place; formats other than these three leave it as it is.
void AdaptAudioFormat(int32_t formatId, int32_t mpegType, KivWaveFormat& format) {
    if (formatId == kMpeg) MpgAudioFormat(format, format, MpgEffectiveType(mpegType));
    if (formatId == kMpegAudio) MpgAudioFormat(format, format, mpeg_type::kMpeg1);
    if (formatId == kOgg) {
        // The copy keeps the source values intact while OggAdjustFormat writes the result into
        // format.
        const KivWaveFormat source = format;
        OggAdjustFormat(source, format);
    }
}

int32_t MapDitherType(int32_t dithering) {
    switch (dithering) {
        case KIV_DITHER_ORDERED: return kPalOrderedDither;
        case KIV_DITHER_DIFFUSION: return kPalErrorDiffusion;
        default: return kPalNoDither;
    }
}

}  // namespace kiv
