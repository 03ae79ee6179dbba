// The description of source blocks, from inside the source callbacks of a conversion.
#include <string_view>

#include "api/export_frame.h"
#include "api/handles.h"
#include "engine/conversion.h"
#include "engine/source_buffers.h"
#include "formats/ff_basic.h"
#include "foundation/errors.h"
#include "media/sound.h"

using namespace kiv;

namespace {

// The stream that a setter's data belongs to; AnyStream leaves out the stream test in Block.
enum class Needs { AnyStream, Video, Audio };

// The block that the running source callback of mData describes; nullptr after refusing.
ConSourceItem* Block(KivRec* mData, Needs needs = Needs::AnyStream) {
    // The handle is checked first because the steps below look up its block and read its
    // activeStream.
    if (Live(HandleKind::Conversion, mData, "mData is not a conversion record") == nullptr) return nullptr;
    ConSourceItem* item = SrcCurrentBlock(mData);
    if (item == nullptr) {
        Refuse("not inside a source callback");
        return nullptr;
    }
    // Pictures fit only a video block and samples only an audio block: KivSrcSetPixels is refused
    // in an audio callback, while KivSrcSetStart works in either.
    if ((needs == Needs::Video && mData->activeStream != ActiveStream::Video) ||
        (needs == Needs::Audio && mData->activeStream != ActiveStream::Audio)) {
        Refuse("the block of this stream cannot hold it");
        return nullptr;
    }
    return item;
}

// Runs a copy into the library's buffers; its failure ends the conversion when the callback returns.
template <class Copy>
void Copying(Copy&& copy) {
    try {
        copy();
    } catch (...) {
        // Has to come before the rethrow, which leaves the function. The rethrow then lets the
        // surrounding Exported see the same exception.
        KivSrcFailed(GetErrorGroup(), GetErrorCode());
        throw;
    }
}

// Depth 15 is accepted beside 16 as a value of its own; depths such as 1 and 4 are refused.
bool SupportedDepth(int32_t bpp) { return bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32; }

}  // namespace

extern "C" {

// The heading is built before the lambda can refuse a null filename, so it needs its own null
// test: a std::string cannot be joined with a null pointer.
KIV_API void KivSrcSetFile(KivRec* mData, const char* filename) {
    Exported(
        "KivMain.KivSrcSetFile",
        [&] {
            // Tested before Block, so a null name is refused as such even outside a callback.
            if (filename == nullptr) {
                Refuse("filename is nil");
                return;
            }
            if (ConSourceItem* item = Block(mData)) SrcSetFile(*item, mData->activeStream, filename);
        },
        Heading{std::string("KivSrcSetFile: ") + (filename != nullptr ? filename : "")}, Ptr("mData", mData),
        Text("filename", filename));
}

KIV_API void KivSrcSetImg(KivRec* mData, const Qimg* mImg) {
    Exported(
        "KivMain.KivSrcSetImg",
        [&] {
            ConSourceItem* item = Block(mData, Needs::Video);
            if (item == nullptr) return;
            // An image that is not live is refused before anything is copied, so the block stays
            // as it was.
            if (Live(HandleKind::Image, mImg, "mImg is not an image") == nullptr) return;
            Copying([&] { SrcSetImg(*item, *mImg); });
        },
        Ptr("mData", mData), Img("mImg", mImg));
}

KIV_API void KivSrcSetDIB(KivRec* mData, const KivSurface* DIBhandle) {
    Exported(
        "KivMain.KivSrcSetDIB",
        [&] {
            ConSourceItem* item = Block(mData, Needs::Video);
            if (item == nullptr) return;
            Copying([&] { SrcSetDIB(*item, DIBhandle); });
            // Traced after the copy, because the size is taken from SrcImage() and the surface
            // pointer among the arguments shows none.
            TraceAfter(TraceArg{"img", [] { return ImgSizeText(SrcImage()); }});
        },
        Ptr("mData", mData), Ptr("DIBhandle", DIBhandle));
}

KIV_API void KivSrcSetPixels(KivRec* mData, const uint8_t* pixPtr, const uint8_t* palPtr, int32_t resX, int32_t resY,
                             int32_t bpp) {
    Exported(
        "KivMain.KivSrcSetPixels",
        [&] {
            ConSourceItem* item = Block(mData, Needs::Video);
            if (item == nullptr) return;
            // Refused here, a bad size or depth does not go through KivSrcFailed, unlike a failure
            // inside Copying. The smallest picture is 1 by 1.
            if (!SupportedDepth(bpp) || resX < 1 || resY < 1) {
                Refuse("not a supported image");
                return;
            }
            Copying([&] { SrcSetPixels(*item, pixPtr, palPtr, resX, resY, bpp); });
        },
        Ptr("mData", mData), Ptr("pixPtr", pixPtr), Ptr("palPtr", palPtr), Int("resX", resX), Int("resY", resY),
        Int("bpp", bpp));
}

KIV_API void KivSrcSetSamples(KivRec* mData, const uint8_t* sndPtr, int32_t numOfSamples, int32_t sampleRate,
                              int32_t channels, int32_t bits) {
    Exported(
        "KivMain.KivSrcSetSamples",
        [&] {
            ConSourceItem* item = Block(mData, Needs::Audio);
            if (item == nullptr) return;
            KivWaveFormat format{};
            // The filled format is not used further; only the answer counts, and it is kept
            // because a null sndPtr makes it irrelevant.
            const bool pcm = SndPcmFormat(format, sampleRate, channels, bits);
            // With a null sndPtr, a count of 0 or more passes whatever the format. With samples
            // given, at least one sample and a PCM format are needed: null with 0 passes, a
            // pointer with 0 is refused.
            if (numOfSamples < 0 || (sndPtr != nullptr && (numOfSamples < 1 || !pcm))) {
                Refuse("not a supported sound");
                return;
            }
            Copying([&] { SrcSetSamples(*item, sndPtr, numOfSamples, sampleRate, channels, bits); });
        },
        Ptr("mData", mData), Ptr("sndPtr", sndPtr), Int("numOfSamples", numOfSamples), Int("sampleRate", sampleRate),
        Int("channels", channels), Int("bits", bits));
}

KIV_API void KivSrcSetFrameRate(KivRec* mData, double fps) {
    Exported(
        "KivMain.KivSrcSetFrameRate",
        [&] {
            // Block has already refused when it gives nullptr, so the setters of this shape need
            // no message of their own.
            if (ConSourceItem* item = Block(mData)) item->frameRate = fps;
        },
        Ptr("mData", mData), Float("fps", fps));
}

KIV_API void KivSrcSetDirection(KivRec* mData, int32_t direction) {
    Exported(
        "KivMain.KivSrcSetDirection",
        [&] {
            if (ConSourceItem* item = Block(mData)) item->direction = direction;
        },
        Ptr("mData", mData), Int("direction", direction));
}

KIV_API void KivSrcSetStart(KivRec* mData, int32_t quant) {
    Exported(
        "KivMain.KivSrcSetStart",
        [&] {
            ConSourceItem* item = Block(mData);
            if (item == nullptr) return;
            // The host counts from 0 in both streams, so 0 is valid: it is stored as frame 1 in a
            // video callback and as 0 in an audio callback.
            if (quant < 0) {
                Refuse("a start before the first");
                return;
            }
            // The driver counts frames from 1 and sample frames from 0.
            item->start = mData->activeStream == ActiveStream::Video ? FFFrameFromIndex(quant) : quant;
        },
        Ptr("mData", mData), Int("quant", quant));
}

KIV_API void KivSrcSetLen(KivRec* mData, int32_t quants) {
    Exported(
        "KivMain.KivSrcSetLen",
        [&] {
            ConSourceItem* item = Block(mData);
            if (item == nullptr) return;
            // Zero is accepted and stored like any other count.
            if (quants < 0) {
                Refuse("a negative count");
                return;
            }
            item->count = quants;
        },
        Ptr("mData", mData), Int("quants", quants));
}

// The time has a field of its own beside the one that KivSrcSetStart writes. Neither setter clears
// the other's value, so a block can carry both.
KIV_API void KivSrcSetStartTime(KivRec* mData, double sec) {
    Exported(
        "KivMain.KivSrcSetStartTime",
        [&] {
            if (ConSourceItem* item = Block(mData)) item->startTime = sec;
        },
        Ptr("mData", mData), Float("sec", sec));
}

KIV_API void KivSrcSetLenTime(KivRec* mData, double sec) {
    Exported(
        "KivMain.KivSrcSetLenTime",
        [&] {
            // Likewise kept apart from the count of KivSrcSetLen, which stays as it is.
            if (ConSourceItem* item = Block(mData)) item->lengthTime = sec;
        },
        Ptr("mData", mData), Float("sec", sec));
}

KIV_API int32_t KivSrcSkip(KivRec* mData) {
    return Exported("KivMain.KivSrcSkip", [&] {
        // Only the kind changes; a start, count or frame rate set earlier stays in the item.
        if (ConSourceItem* item = Block(mData)) item->kind = SourceKind::Skip;
        // Read after Block has run, so that a refusal there can show in the returned code.
        return ApiResult();
    });
}

KIV_API void KivSrcFinished(KivRec* mData) {
    Exported(
        "KivMain.KivSrcFinished",
        [&] {
            // Marks the block as the end of its stream. The quick conversion relies on this: with
            // three files, blocks 0 to 2 get a name and block 3 ends the stream.
            if (ConSourceItem* item = Block(mData)) item->end = true;
        },
        Ptr("mData", mData));
}

}  // extern "C"
