/*
 * Plays a GIF as a movie of equally long frames. Opening builds an index of image positions and
 * repeat counts, either by a full scan or from the first image alone. Advance composes the next
 * frame on a canvas that carries over from image to image, SeekTo repeats that until the wanted
 * frame is reached, and Deliver copies the canvas out. Going back therefore means composing again
 * from the first image. The position in GIFFile consists of currentFrame, imageIndex and
 * repeatsLeft, which have to change together. One cache shared by the functions here keeps the
 * last full scan.
 */
#include "formats/still/ff_gif.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "formats/ff_bounds.h"
#include "foundation/errors.h"
#include "media/image.h"

namespace kiv {
namespace {

constexpr char kCompression[] = "Variable-Length-Code LZW (Lempel-Ziv & Welch)";
constexpr uint8_t kFillWithoutTable = 255;

// The last fully scanned file, so that opening it again while it is unchanged reads no image
// data. Its record holds the scan's results and never an open file.
struct GifCache {
    bool valid = false;
    int64_t size = 0;
    std::filesystem::file_time_type age{};
    std::string name;
    GIFFile record;
};

GifCache cache;

// The returned function holds a reference, so the file must outlive the GifInput that uses it. It
// seeks before each read and so does not depend on where another reader left the file; a short
// count is passed on as it is.
GifInput::Source FileSource(const OpenFile& file) {
    return [&file](int64_t position, std::span<uint8_t> buffer) {
        file.Seek(position);
        int64_t got = 0;
        file.ReadEx(buffer, got);
        return static_cast<size_t>(got);
    };
}

// Copies field by field so that the target keeps its own open file, canvas and position.
void CopyScan(const GIFFile& from, GIFFile& to) {
    to.width = from.width;
    to.height = from.height;
    to.frameCount = from.frameCount;
    to.imageCount = from.imageCount;
    to.fps = from.fps;
    to.fileSize = from.fileSize;
    to.background = from.background;
    to.partialImages = from.partialImages;
    to.screen = from.screen;
    // At least one element, so a file without images does not ask for an empty allocation.
    to.index.Allocate(std::max(from.imageCount, 1), 4310, "FF_GIF.GIFOpen.index");
    if (from.imageCount > 0)
        std::memcpy(to.index.data(), from.index.data(), sizeof(GifIndexEntry) * static_cast<size_t>(from.imageCount));
}

void AddEntry(GIFFile& gif, const GifImageHeader& header) {
    // Capacity starts at 16 and doubles; the earlier entries have to survive Allocate. imageCount
    // is raised by the caller, not here.
    if (gif.imageCount >= gif.index.size())
        gif.index.Allocate(std::max<int64_t>(16, gif.index.size() * 2), 4310, "FF_GIF.GIFOpen.index");
    // The repeats field holds the raw delay for now. SetTiming, or OpenQuick for its single image,
    // replaces it with a count.
    gif.index[gif.imageCount] = GifIndexEntry{header.position, header.delay};
}

bool Partial(const GifImageHeader& h, int32_t screenWidth, int32_t screenHeight) {
    // An offset at or beyond the screen's edge does not count by itself; an image smaller than the
    // screen in either direction does.
    return (h.left != 0 && h.left < screenWidth) || (h.top != 0 && h.top < screenHeight) || h.width < screenWidth ||
           h.height < screenHeight;
}

// Each image lasts a whole number of frames of the smallest non-zero delay (halves round to
// even); the frames that do not fit 31 bits are cut off with their images.
void SetTiming(GIFFile& gif, int32_t minDelay) {
    // Delays are in hundredths of a second. Delays of 5, 10 and 12 give 20 frames per second,
    // repeats of 1, 2 and 2, and 5 frames in all.
    gif.fps = minDelay > 0 ? 100.0 / minDelay : 0.0;
    int64_t frames = 0;
    for (int32_t i = 0; i < gif.imageCount; ++i) {
        const int32_t delay = gif.index[i].repeats;
        const int32_t repeats = minDelay == 0 || delay == 0
                                    ? 1
                                    : static_cast<int32_t>(std::nearbyint(static_cast<double>(delay) / minDelay));
        if (frames + repeats > std::numeric_limits<int32_t>::max()) {
            gif.imageCount = i;
            break;
        }
        gif.index[i].repeats = repeats;
        frames += repeats;
    }
    gif.frameCount = static_cast<int32_t>(frames);
}

void Scan(GIFFile& gif, GifInput& in) {
    GifImageHeader header;
    int32_t minDelay = 0;
    while (FindGifImage(in, gif.imageCount > 0, header)) {
        // Must come before imageCount is raised, as the count is the index of the new entry.
        AddEntry(gif, header);
        if (header.delay > 0 && (minDelay == 0 || header.delay < minDelay)) minDelay = header.delay;
        // The first image is exempt, whatever part of the screen it covers.
        if (gif.imageCount > 0 && Partial(header, gif.width, gif.height)) gif.partialImages = true;
        // Steps over the local palette, the code size and the data blocks in the order they are
        // stored, so no pixels are decoded during a scan.
        in.Skip(int64_t{3} * header.localColors);
        in.Get();  // the minimum code size
        SkipGifSubBlocks(in);
        ++gif.imageCount;
    }
    SetTiming(gif, minDelay);
}

void OpenQuick(GIFFile& gif, GifInput& in) {
    GifImageHeader header;
    // Without an image the counts keep the defaults from GIFOpen.
    if (!FindGifImage(in, false, header)) return;
    AddEntry(gif, header);
    // A quick open presents the file as a movie of one frame and does not touch the cache.
    gif.index[0].repeats = 1;
    gif.imageCount = 1;
    gif.frameCount = 1;
    gif.fps = header.delay > 0 ? 100 / header.delay : 0;
}

void OpenFull(GIFFile& gif, const std::string& name, GifInput& in) {
    std::error_code pathFailed, ageFailed;
    // The absolute, normalised name keeps a relative one from matching a different file after a
    // change of directory. The error codes take the place of exceptions: if either call fails, the
    // file is scanned but not cached.
    const std::string fullName = std::filesystem::absolute(name, pathFailed).lexically_normal().string();
    const auto age = std::filesystem::last_write_time(name, ageFailed);
    const bool known = !pathFailed && !ageFailed;
    if (known && cache.valid && cache.name == fullName && cache.size == gif.fileSize && cache.age == age) {
        CopyScan(cache.record, gif);
        return;
    }
    // Cleared before the scan and set again as the last step, so a failure in between cannot leave
    // a half-replaced record that still counts as valid.
    cache.valid = false;
    Scan(gif, in);
    if (!known) return;
    CopyScan(gif, cache.record);
    cache.name = fullName;
    cache.size = gif.fileSize;
    cache.age = age;
    cache.valid = true;
}

void Rewind(GIFFile& gif) {
    // The canvas stays as it is; Advance resets it when it meets image 0.
    gif.currentFrame = 0;
    gif.imageIndex = 0;
    gif.repeatsLeft = 0;
}

// The next image's header, palette and pixels, decoded into the part that the screen shows.
void DecodeNext(GIFFile& gif, GifImageHeader& header, GifPalette& palette, GifRect& visible, Buffer<uint8_t>& pixels) {
    // The screen takes one byte per pixel, and the product is formed in 64 bits so that it can be
    // compared with the 31-bit limit.
    if (gif.width < 1 || gif.height < 1 || int64_t{gif.width} * gif.height > std::numeric_limits<int32_t>::max())
        SetError(ImageError::HeaderInvalid);
    GifInput in(FileSource(gif.file));
    in.Seek(gif.index[gif.imageIndex].position);
    if (!FindGifImage(in, false, header)) SetError(ImageError::DataCorrupted);
    // The screen's palette serves unless the image brings its own colours.
    palette = gif.screen.palette;
    if (header.localColors > 0 && !ReadGifPalette(in, header.localColors, palette)) SetError(ImageError::DataCorrupted);
    int32_t minCodeSize = 0;
    ByteWriter data(4311, "FF_GIF.GIFLoadNext.data");
    if (!ReadGifImageData(in, minCodeSize, data)) SetError(ImageError::DataCorrupted);
    // The claimed image size is held against the amount of compressed data before decoding starts.
    if (!FFDescribable(header.width, header.height, 1, static_cast<int64_t>(data.Data().size()), kLzwExpansion))
        SetError(ImageError::DataCorrupted);
    visible = GifVisible(header, gif.width, gif.height);
    if (!GifDecodeImage(header, data.Data(), minCodeSize, visible, pixels)) SetError(ImageError::CannotDecompress);
}

// Composes the next frame on the canvas. Every step that can fail comes before the canvas or the
// position changes.
void Advance(GIFFile& gif) {
    // The canvas already shows this frame, so passing a repeat needs no file access.
    if (gif.repeatsLeft > 0) {
        --gif.repeatsLeft;
        ++gif.currentFrame;
        return;
    }
    if (gif.imageIndex >= gif.imageCount) SetError(MovieError::EndReached);
    GifImageHeader header;
    GifPalette palette{};
    GifRect visible;
    Buffer<uint8_t> pixels;
    DecodeNext(gif, header, palette, visible, pixels);
    const bool first = gif.imageIndex == 0;
    // Also true after a Rewind, which is how a replay gets rid of the old canvas content.
    if (first)
        GifCanvasReset(gif.canvas, gif.width, gif.height,
                       gif.background >= 0 ? static_cast<uint8_t>(gif.background) : kFillWithoutTable,
                       gif.screen.palette);
    GifCanvasReserve(gif.canvas, header, visible);

    // Disposal deals with the image drawn before and must precede the new one, which would
    // otherwise be affected too.
    GifCanvasDispose(gif.canvas);
    GifCanvasDraw(gif.canvas, header, visible, pixels.span(), palette);
    const bool local = header.localColors > 0;
    // Leaving an image with a local palette counts as a change as well, so this reads localPalette
    // and palette before the next lines overwrite them.
    gif.paletteChanged = first || local || gif.localPalette || palette != gif.palette;
    gif.localPalette = local;
    gif.palette = palette;
    // This call shows the first of the repeats: a count of 3 leaves 2.
    gif.repeatsLeft = gif.index[gif.imageIndex].repeats - 1;
    ++gif.imageIndex;
    ++gif.currentFrame;
}

// Brings the canvas to the frame given (0: before the first). A frame that is not the next one
// may follow another palette, so the palette counts as changed.
void SeekTo(GIFFile& gif, int32_t frame) {
    // Taken before Rewind changes currentFrame.
    const bool jump = frame != gif.currentFrame + 1;
    if (frame < gif.currentFrame) Rewind(gif);
    while (gif.currentFrame < frame) {
        // An image may last thousands of frames; passing its repeats changes nothing but the count.
        const int32_t repeats = std::min(gif.repeatsLeft, frame - gif.currentFrame);
        // With 998 repeats left at frame 2, a seek to frame 500 takes 498 of them in one step and
        // decodes nothing.
        gif.repeatsLeft -= repeats;
        gif.currentFrame += repeats;
        if (gif.currentFrame < frame) Advance(gif);
    }
    if (jump) gif.paletteChanged = true;
}

// Hands the canvas to the caller: as the image, and as the alpha plane of the current image's
// transparent index; either may be left out.
void Deliver(GIFFile& gif, Qimg* img, Qimg* alpha) {
    // Both results are completed before either is handed over, so a failed allocation leaves both
    // of the caller's images alone.
    Image frame;
    if (img != nullptr) {
        _imgalloc_(*frame, gif.width, gif.height, 8, 4312, "FF_GIF.GIFLoadNext.img");
        GifPalette palette{};
        GifCanvasFrame(gif.canvas, frame->data, palette);
        std::memcpy(frame->pal, palette.data(), sizeof frame->pal);
    }
    Image plane;
    if (alpha != nullptr) {
        _imgalloc_(*plane, gif.width, gif.height, 8, 4313, "FF_GIF.GIFLoadNext.alpha");
        SetGrayPalette(plane->pal);
        GifCanvasAlpha(gif.canvas, plane->data);
    }
    if (img != nullptr) ImgReplace(*img, frame);
    if (alpha != nullptr) ImgReplace(*alpha, plane);
}

// Adapts GIFFile to the common movie interface. It opens with the full scan because frame counts
// and seeking need the whole index.
class GifMovie final : public MviFile {
public:
    explicit GifMovie(const std::string& name) { GIFOpen(gif_, name, false); }

    MviState State() const override {
        MviState state;
        state.width = gif_.width;
        state.height = gif_.height;
        state.bypp = gif_.bypp;
        state.bpp = gif_.bpp;
        state.fps = gif_.fps;
        state.frameCount = gif_.frameCount;
        state.currentFrame = gif_.currentFrame;
        return state;
    }
    void SetPos(int32_t frame) override { GIFSetPos(gif_, frame); }
    void ImgLoad(Qimg& img, int32_t frame, int32_t flags, Qimg* alpha) override {
        GIFLoad(gif_, img, frame, flags, alpha);
    }
    bool FillsAlpha() const override { return true; }
    void Close() override { GIFClose(gif_); }

private:
    GIFFile gif_;
};

}  // namespace

void GIFOpen(GIFFile& gif, const std::string& name, bool quick) {
    Monitored("FF_GIF.GIFOpen", [&] {
        gif = GIFFile{};
        gif.file.Open(name, file_flags::kRead);
        // Set before OpenFull, which compares it with the cached size.
        gif.fileSize = gif.file.Size();
        GifInput in(FileSource(gif.file));
        // Leaves the input behind the screen header, where the search for the first image begins.
        ReadGifScreen(in, gif.screen);
        gif.width = gif.screen.width;
        gif.height = gif.screen.height;
        gif.background = gif.screen.background;
        if (quick)
            OpenQuick(gif, in);
        else
            OpenFull(gif, name, in);
    });
}

void GIFLoadNext(GIFFile& gif, Qimg& img, Qimg* alpha) {
    Monitored("FF_GIF.GIFLoadNext", [&] {
        Advance(gif);
        Deliver(gif, &img, alpha);
    });
}

void GIFLoad(GIFFile& gif, Qimg& img, int32_t frame, int32_t flags, Qimg* alpha) {
    Monitored("FF_GIF.GIFLoad", [&] {
        if (frame < 0 || frame > gif.frameCount) SetError(MovieError::InvalidFormat);
        // Frame 0 asks for the next one. After the last frame that is frameCount + 1, and Advance
        // then reports the end.
        const int32_t target = frame == 0 ? gif.currentFrame + 1 : frame;
        if (gif.canvas.pixels.empty()) {
            Rewind(gif);  // nothing composed yet, or closed
        } else if (target == gif.currentFrame && (flags & mvi_flags::kSequential) != 0) {
            // Sequential callers still have this frame in img, so at most the alpha plane is
            // rebuilt.
            if (alpha != nullptr) Deliver(gif, nullptr, alpha);  // the image holds the frame already
            return;
        }
        SeekTo(gif, target);
        Deliver(gif, &img, alpha);
    });
}

void GIFSetPos(GIFFile& gif, int32_t frame) {
    Monitored("FF_GIF.GIFSetPos", [&] {
        if (frame < 1 || frame > gif.frameCount) SetError(MovieError::InvalidFormat);
        // Stops one frame short, so that the next load with frame 0 delivers the requested one:
        // position 5 composes up to frame 4, and position 1 just rewinds.
        SeekTo(gif, frame - 1);
    });
}

void GIFClose(GIFFile& gif) {
    Monitored("FF_GIF.GIFClose", [&] {
        // The empty canvas is what makes GIFLoad start from the first image again.
        gif.canvas = GifCanvas{};
        gif.index.Free();
        gif.file.Close();
    });
}

void GIFInfo(const std::string& name, FFInfoRec& info, bool fullScan) {
    Monitored("FF_GIF.GIFInfo", [&] {
        GIFFile gif;
        // Without the full scan the counts describe at most the first image.
        GIFOpen(gif, name, !fullScan);
        info.fileSize = static_cast<double>(gif.fileSize);
        info.width = gif.width;
        info.height = gif.height;
        info.bypp = gif.bypp;
        info.bpp = gif.bpp;
        info.frames = gif.frameCount;
        info.fps = gif.fps;
        info.videoCompression = kCompression;
        info.hasVideo = info.videoReadable = gif.width > 0;
        GIFClose(gif);
    });
}

void GIFLoadFirst(const std::string& name, Qimg& img, Qimg* alpha) {
    Monitored("FF_GIF.GIFLoadFirst", [&] {
        GIFFile gif;
        // One index entry is enough for the single Advance that follows.
        GIFOpen(gif, name, true);
        GIFLoadNext(gif, img, alpha);
        GIFClose(gif);
    });
}

Owned<MviFile> GIFMviOpen(const std::string& name, const FileScan& /*scan*/) {
    // The scan argument is unused, since GIFOpen inspects the file itself.
    return MviNew<GifMovie>(4314, "ConForm.MviOpen.mf.GIF", name);
}

}  // namespace kiv
