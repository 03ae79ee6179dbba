// The adapters between the conversion driver and the host's callbacks, with the picture and
// sound work that every conversion does around them.
#include <utility>

#include "engine/conv_state.h"
#include "engine/handles.h"
#include "engine/source_item.h"
#include "foundation/errors.h"
#include "media/depth.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/resample.h"
#include "media/sound.h"

namespace kiv {

namespace {

// Presets the block, lets the host describe it and counts it.
void SourceCallback(ConSourceItem& item, ActiveStream stream, KivSourceProc host, double frameRate) {
    KivRec& rec = *Conv().rec;
    // An aborted conversion ends the stream without calling the host again.
    if (rec.abort) {
        item.end = true;
        ConSetState(StopState::Keep);
        return;
    }
    const int32_t block = item.blockNumber;
    const bool end = item.end;
    // Clears what the host wrote for the previous block; the number and the end mark are carried
    // over, and the frame rate is preset for a host that leaves it alone.
    item = ConSourceItem{};
    item.blockNumber = block;
    item.end = end;
    item.frameRate = frameRate;
    rec.currentBlock = &item;
    rec.activeStream = stream;
    if (host != nullptr) {
        const HostCall call;
        host(&rec, item.blockNumber);
    }
    rec.currentBlock = nullptr;
    rec.activeStream = ActiveStream::None;
    ConvState& conv = Conv();
    // A failure that KivSrcFailed noted during the host's call is raised here, once the host has
    // returned. The exchange zeroes both fields first, so the same failure is not raised again for
    // a later block.
    if (conv.srcGroup != 0) SetError(std::exchange(conv.srcGroup, 0), std::exchange(conv.srcCode, 0));
    // A skipped block keeps its number, so block 3 stays 3; after any other kind it becomes 4. A
    // callback that describes nothing ends the stream.
    if (item.kind != SourceKind::Skip) ++item.blockNumber;
    if (item.kind == SourceKind::Undescribed) item.end = true;
}

// Lends the image or sound to the host's callback for the call, the record naming the stream.
template <typename T>
void LendToHost(KivRec& rec, ConFuncRec& fr, ActiveStream stream, HandleKind kind,
                void (*callback)(KivRec*, T*, int32_t), T* lent, int32_t position) {
    rec.currentFunc = &fr;
    rec.activeStream = stream;
    {
        // The inner scope ends the host call and then the handle before the record stops naming
        // the function and stream.
        const ScopedHandle live(kind, lent);
        const HostCall call;
        callback(&rec, lent, position);
    }
    rec.currentFunc = nullptr;
    rec.activeStream = ActiveStream::None;
}

}  // namespace

void _KivVideoSourceCallback(ConSourceItem& item) {
    SourceCallback(item, ActiveStream::Video, Conv().rec->videoSource, Conv().fps);
}

void _KivAudioSourceCallback(ConSourceItem& item) {
    SourceCallback(item, ActiveStream::Audio, Conv().rec->audioSource, K_AUTO_F);
}

// Brings one picture to the output's size and depth with the host's callback in between. img is
// the current picture and spare the scratch buffer; each converting step writes into spare and
// swaps the two. resultImage stays null on an abort or an empty picture.
void _KivVideoFuncCallback(ConFuncRec& fr) {
    ConvState& conv = Conv();
    KivRec& rec = *conv.rec;
    fr.resultImage = nullptr;
    const int32_t frame = rec.currentFrame++;
    if (rec.abort) {
        ConSetState(StopState::Keep);
        return;
    }
    Qimg* img = fr.image;
    Qimg* spare = fr.spareImage;
    // Resizing comes before the callback, so the host draws on a picture of the output's size
    // unless it asked to keep the source size.
    if (!rec.keepSourceSize && (img->width != conv.width || img->height != conv.height)) {
        ImgResample(*img, *spare, conv.width, conv.height);
        std::swap(img, spare);
    }
    if (rec.videoFunc != nullptr)
        LendToHost(rec, fr, ActiveStream::Video, HandleKind::Image, rec.videoFunc, img, frame);
    // Tested after the callback, so a picture that the host has emptied is left out as well.
    if (ImgPixelCount(*img) == 0) return;
    if (rec.forceCompatibility) {
        int32_t width = img->width;
        int32_t height = img->height;
        MakeCompatibleRes(width, height);
        if (width != img->width || height != img->height) {
            ImgResample(*img, *spare, width, height);
            std::swap(img, spare);
        }
    }
    // Depth 8 is left to the palette steps below: the first pass counts colours, and the writing
    // pass maps the picture to the reduced palette.
    if (conv.depth != 8 && conv.depth != img->bpp) {
        ImgConvBpp(*img, *spare, conv.depth);
        std::swap(img, spare);
    }
    if (rec.status == ConvStatus::PalettePass) {
        PalCountColors(*img);
    } else if (rec.palettePass) {
        PalRemap(*img, *spare, MapDitherType(rec.dithering));
        std::swap(img, spare);
    }
    fr.resultImage = img;
}

void _KivAudioFuncCallback(ConFuncRec& fr) {
    ConvState& conv = Conv();
    KivRec& rec = *conv.rec;
    if (conv.hooks.clearResult != nullptr) conv.hooks.clearResult();
    fr.resultSound = nullptr;
    SndRec* snd = fr.sound;
    SndRec* spare = fr.spareSound;
    // Positions count source frames before any conversion: pieces of 1000 and 500 frames start at
    // 0 and 1000, and the next at 1500.
    const int32_t sample = rec.currentSample;
    rec.currentSample += snd->frames;
    if (rec.abort) {
        ConSetState(StopState::Keep);
        return;
    }
    // The first piece settles the output format and clears the flag, so later pieces are converted
    // to it. The writing pass keeps a format that the palette pass found.
    if (conv.formatFromSource) {
        conv.wave = snd->format;
        AdaptAudioFormat(rec.audioFormatId, rec.videoSettings.mpegType, conv.wave);
        conv.formatFromSource = false;
    }
    if (SndFormatCmp(snd->format, conv.wave) != 0) {
        // The stream in conv carries the conversion from one piece to the next, so pieces must
        // arrive in order.
        SndConvertPiece(conv.audioStream, *snd, *spare, conv.wave, fr.lastOfBlock);
        std::swap(snd, spare);
    }
    if (rec.audioFunc != nullptr && snd->frames > 0)
        LendToHost(rec, fr, ActiveStream::Audio, HandleKind::Sound, rec.audioFunc, snd, sample);
    if (snd->SndData != nullptr && snd->frames > 0) fr.resultSound = snd;
}

void _KivProgressCallback(const ConProgressRec& pr) {
    KivRec& rec = *Conv().rec;
    rec.framesDone = pr.framesDone;
    rec.videoSeconds = pr.videoSeconds;
    rec.samplesDone = pr.samplesDone;
    rec.audioSeconds = pr.audioSeconds;
    _KivCallUserProgress();
}

void _KivCallUserProgress() {
    ConvState& conv = Conv();
    KivRec& rec = *conv.rec;
    // Comes before the test for a callback, so the hook runs even when the host gave none.
    if (conv.hooks.clearResult != nullptr) conv.hooks.clearResult();
    if (conv.progress == nullptr) return;
    ConvTrace("  _KivCallUserProgress");
    ConvTrace("    doneFrames=" + std::to_string(rec.framesDone));
    ConvTrace("    doneSamples=" + std::to_string(rec.samplesDone));
    {
        const HostCall call;
        conv.progress(&rec, static_cast<int32_t>(rec.status), rec.framesDone, rec.samplesDone);
    }
    if (rec.abort) ConSetState(StopState::Keep);
}

void _KivErrorCallback(const std::string& path, int32_t& action) {
    ConvState& conv = Conv();
    KivRec& rec = *conv.rec;
    if (conv.hooks.takeResult != nullptr) conv.hooks.takeResult();
    // The action that stands when the host has no error callback or leaves the value unchanged.
    action = static_cast<int32_t>(LoadAction::StopDelete);
    if (rec.error == nullptr) return;
    ConvTrace("  _KivErrorCallback");
    ConvTrace("    path=" + path);
    {
        const HostCall call;
        rec.error(&rec, path.c_str(), &action);
    }
    ConvTrace("    action=" + std::to_string(action));
    if (rec.abort) ConSetState(StopState::Keep);
}

}  // namespace kiv
