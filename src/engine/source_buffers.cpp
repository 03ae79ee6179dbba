/*
 * Copies what the host supplies for a source block into one shared set of buffers and points the
 * ConSourceItem at the copy. The item only borrows it: the next call that fills the same buffer
 * replaces the content, and SrcBuffersFree ends its use. All picture routines share one image,
 * while the two streams have separate names.
 */
#include "engine/source_buffers.h"

#include <cstring>
#include <string>

#include "engine/conversion.h"
#include "foundation/errors.h"
#include "foundation/misc.h"
#include "media/draw.h"
#include "media/image.h"
#include "media/sound.h"

namespace kiv {

namespace {

struct SourceBuffers {
    std::string videoName;
    std::string audioName;
    Image image;
    Sound sound;
};

SourceBuffers& Buffers() {
    static SourceBuffers buffers;
    return buffers;
}

}  // namespace

ConSourceItem* SrcCurrentBlock(const KivRec* rec) {
    // The pointer is compared with the running conversion before it is followed, so an outdated
    // one is not read.
    if (rec == nullptr || rec != RunningConversion()) return nullptr;
    return rec->currentBlock;
}

void SrcSetFile(ConSourceItem& item, ActiveStream stream, std::string_view name) {
    std::string& buffer = stream == ActiveStream::Video ? Buffers().videoName : Buffers().audioName;
    buffer = name;
    // Taken after the assignment, which may move the characters to new memory.
    item.data = buffer.c_str();
    item.kind = SourceKind::File;
    item.frameRate = K_AUTO_F;
}

void SrcSetImg(ConSourceItem& item, const Qimg& img) {
    Monitored("KivMain.KivSrcSetImg", [&] {
        // The copy comes first, so the item is still unchanged if it fails.
        ImgCopy(img, *Buffers().image);
        item.data = &*Buffers().image;
        item.kind = SourceKind::Memory;
    });
}

const Qimg& SrcImage() { return *Buffers().image; }

bool SrcSetDIB(ConSourceItem& item, const KivSurface* surface) {
    return Monitored("KivMain.KivSrcSetDIB", [&] {
        if (!HBitmapToQimg(surface, *Buffers().image)) return false;
        item.data = &*Buffers().image;
        item.kind = SourceKind::Memory;
        return true;
    });
}

void SrcSetPixels(ConSourceItem& item, const uint8_t* pixels, const uint8_t* pal, int32_t width, int32_t height,
                  int32_t bpp) {
    Monitored("KivMain.KivSrcSetPixels", [&] {
        Qimg& img = *Buffers().image;
        if (pixels != nullptr) {
            RawToQimg(img, pixels, pal, width, height, bpp);
        } else {
            _imgalloc_(img, width, height, bpp, 1971, "KivMain.KivSrcSetPixels.gImg");
            std::memset(img.data, 0, static_cast<size_t>(img.size));
            std::memset(img.pal, 0, sizeof img.pal);
            // The palette must supply as many bytes as img.pal holds; at other depths it is
            // ignored here.
            if (bpp == 8 && pal != nullptr) std::memcpy(img.pal, pal, sizeof img.pal);
        }
        item.data = &img;
        item.kind = SourceKind::Memory;
    });
}

void SrcSetSamples(ConSourceItem& item, const uint8_t* samples, int32_t frames, int32_t rate, int32_t channels,
                   int32_t bits) {
    Monitored("KivMain.KivSrcSetSamples", [&] {
        if (samples == nullptr) {
            item.kind = SourceKind::Silence;
            item.data = nullptr;
            // For example, 22050 frames at a rate of 44100 give 0.5 seconds.
            item.lengthTime = rate < 1 ? 1.0 : static_cast<double>(frames) / rate;
            return;
        }
        SndRec& snd = *Buffers().sound;
        // A size that cannot be held is refused by the allocation.
        const int64_t bytes = CheckedProduct({frames, channels, (int64_t{bits} + 7) / 8}).value_or(-1);
        // Bits are rounded up to whole bytes: 1000 frames of 2 channels at 12 bits take 4000
        // bytes. The host's samples must be at least that long, as the copy below reads them all.
        _sndalloc_(snd, bytes, 2037, "KivMain.KivSrcSetSamples.gSnd");
        SndMakePcmFormat(snd.format, rate, channels, bits);
        snd.frames = frames;
        std::memcpy(snd.SndData, samples, static_cast<size_t>(bytes));
        item.data = &snd;
        item.kind = SourceKind::Memory;
    });
}

// No item that points into these buffers may be used afterwards.
void SrcBuffersFree() {
    SourceBuffers& b = Buffers();
    b.videoName.clear();
    b.audioName.clear();
    ImgFree(*b.image);
    SndFree(*b.sound);
}

}  // namespace kiv
