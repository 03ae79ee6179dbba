// Image operations: filters and geometry applied to an image handle in place.
#include <array>
#include <cstddef>
#include <cstring>

#include "api/export_frame.h"
#include "api/handles.h"
#include "media/compose.h"
#include "media/filters.h"
#include "media/geometry.h"
#include "media/image.h"
#include "media/image_op.h"
#include "media/resample.h"

using namespace kiv;

namespace {

// Applies filters, geometry and blending to images that the host names by handle. The usual path
// is from Exported to OnImage, which resolves the handle, and on to one media function that often
// gets the same image as source and destination. A handle that is not live ends the call with the
// image operation not run. The averaging calls also share an accumulator that belongs to no
// handle: clear it, add images, then fetch the result.
constexpr size_t kTableSize = 256;
// An 8-bit pixel can tell 256 palette entries apart.
constexpr int32_t kMaxPaletteColours = 256;

// Runs op on the live image behind mImg.
template <class Op>
void OnImage(Qimg* mImg, Op&& op) {
    // op receives a reference and need not test for null. It runs before OnImage returns, which is
    // why the exports may pass lambdas that capture their parameters by reference.
    if (Qimg* img = Live(HandleKind::Image, mImg, kNoImage)) op(*img);
}

}  // namespace

extern "C" {

KIV_API void KivImgGamma(Qimg* mImg, double R, double G, double B) {
    // The same image is passed as source and destination, here and in the filters below, so the
    // unfiltered pixels are gone afterwards. A host that wants them back has to take a KivImgCopy
    // first.
    Exported(
        "KivMain.KivImgGamma", [&] { OnImage(mImg, [&](Qimg& img) { ImgGamma(img, img, R, G, B); }); },
        Img("mImg", mImg), Float("R", R), Float("G", G), Float("B", B));
}

KIV_API void KivImgBrightness(Qimg* mImg, int32_t R, int32_t G, int32_t B) {
    Exported(
        "KivMain.KivImgBrightness", [&] { OnImage(mImg, [&](Qimg& img) { ImgBrightness(img, img, R, G, B); }); },
        Img("mImg", mImg), Int("R%", R), Int("G%", G), Int("B%", B));
}

KIV_API void KivImgContrast(Qimg* mImg, int32_t R, int32_t G, int32_t B) {
    Exported(
        "KivMain.KivImgContrast", [&] { OnImage(mImg, [&](Qimg& img) { ImgContrast(img, img, R, G, B); }); },
        Img("mImg", mImg), Int("R%", R), Int("G%", G), Int("B%", B));
}

KIV_API void KivImgSaturation(Qimg* mImg, int32_t pct) {
    Exported(
        "KivMain.KivImgSaturation", [&] { OnImage(mImg, [&](Qimg& img) { ImgSaturation(img, img, pct); }); },
        Img("mImg", mImg), Int("pct", pct));
}

KIV_API void KivImgWhiteBalance(Qimg* mImg, int32_t R, int32_t G, int32_t B) {
    Exported(
        "KivMain.KivImgWhiteBalance", [&] { OnImage(mImg, [&](Qimg& img) { ImgWhiteBalance(img, img, R, G, B); }); },
        Img("mImg", mImg), Int("R", R), Int("G", G), Int("B", B));
}

KIV_API void KivImgSoften(Qimg* mImg) {
    Exported(
        "KivMain.KivImgSoften", [&] { OnImage(mImg, [](Qimg& img) { ImgSoften(img, img); }); }, Img("mImg", mImg));
}

KIV_API void KivImgSharpen(Qimg* mImg) {
    Exported(
        "KivMain.KivImgSharpen", [&] { OnImage(mImg, [](Qimg& img) { ImgSharpen(img, img); }); }, Img("mImg", mImg));
}

KIV_API void KivImgFindEdges(Qimg* mImg) {
    Exported(
        "KivMain.KivImgFindEdges", [&] { OnImage(mImg, [](Qimg& img) { ImgFindEdges(img, img); }); },
        Img("mImg", mImg));
}

KIV_API void KivImgEdgeEnhance(Qimg* mImg) {
    Exported(
        "KivMain.KivImgEdgeEnhance", [&] { OnImage(mImg, [](Qimg& img) { ImgEdgeEnhance(img, img); }); },
        Img("mImg", mImg));
}

KIV_API void KivImgResize(Qimg* mImg, int32_t resX, int32_t resY) {
    Exported(
        "KivMain.KivImgResize",
        [&] {
            OnImage(mImg, [&](Qimg& img) {
                // One differing side is enough to run the resize: 640x480 to 640x240 does, 640x480
                // to 640x480 does not. In the equal case the image is not touched at all, so pixel
                // addresses obtained earlier stay good.
                if (img.width != resX || img.height != resY) ImgResize(img, img, resX, resY);
            });
        },
        Img("mImg", mImg), Int("resX", resX), Int("resY", resY));
}

KIV_API void KivImgResample(Qimg* mImg, int32_t resX, int32_t resY) {
    Exported(
        "KivMain.KivImgResample",
        [&] {
            OnImage(mImg, [&](Qimg& img) {
                // The test for equal size also spares the pixels a needless pass through the
                // resampling filter.
                if (img.width != resX || img.height != resY) ImgResample(img, img, resX, resY);
            });
        },
        Img("mImg", mImg), Int("resX", resX), Int("resY", resY));
}

KIV_API void KivImgBorder(Qimg* mImg, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color) {
    Exported(
        "KivMain.KivImgBorder",
        [&] { OnImage(mImg, [&](Qimg& img) { ImgBorder(img, left, top, right, bottom, color); }); }, Img("mImg", mImg),
        Int("left", left), Int("top", top), Int("right", right), Int("bottom", bottom), Color("color", color));
}

KIV_API void KivImgRemap(Qimg* mImg, const uint8_t* redP, const uint8_t* greenP, const uint8_t* blueP) {
    Exported(
        "KivMain.KivImgRemap",
        [&] {
            // The tables are checked before the handle is looked up, so a missing table is refused
            // without reference to the image.
            if (!Given(redP) || !Given(greenP) || !Given(blueP)) return;
            OnImage(mImg, [&](Qimg& img) {
                // ImgRemap takes one block, so the three tables are joined into 768 bytes: red at
                // 0, green at 256, blue at 512. The entry for green value 10 thus sits at index
                // 266. Each host pointer must cover 256 bytes, whatever the depth of the image.
                std::array<uint8_t, 3 * kTableSize> tables{};
                std::memcpy(tables.data(), redP, kTableSize);
                std::memcpy(tables.data() + kTableSize, greenP, kTableSize);
                std::memcpy(tables.data() + 2 * kTableSize, blueP, kTableSize);
                ImgRemap(img, img, tables.data());
            });
        },
        Img("mImg", mImg), Ptr("redP", redP), Ptr("greenP", greenP), Ptr("blueP", blueP));
}

KIV_API void KivImgCrop(Qimg* mImg, int32_t newX, int32_t newY, int32_t resX, int32_t resY) {
    // Offsets and size go to ImgCrop as given; they are not compared with the image's dimensions
    // here.
    Exported(
        "KivMain.KivImgCrop", [&] { OnImage(mImg, [&](Qimg& img) { ImgCrop(img, img, newX, newY, resX, resY); }); },
        Img("mImg", mImg), Int("newX", newX), Int("newY", newY), Int("resX", resX), Int("resY", resY));
}

KIV_API void KivImgRotate(Qimg* mImg, int32_t direction) {
    Exported(
        "KivMain.KivImgRotate", [&] { OnImage(mImg, [&](Qimg& img) { ImgRotate(img, img, direction); }); },
        Img("mImg", mImg), Int("direction", direction));
}

KIV_API void KivImgFlipVertical(Qimg* mImg) {
    Exported(
        "KivMain.KivImgFlipVertical", [&] { OnImage(mImg, [](Qimg& img) { ImgFlipV(img, img); }); }, Img("mImg", mImg));
}

KIV_API void KivImgFlipHorizontal(Qimg* mImg) {
    Exported(
        "KivMain.KivImgFlipHorizontal", [&] { OnImage(mImg, [](Qimg& img) { ImgFlipH(img, img); }); },
        Img("mImg", mImg));
}

KIV_API void KivImgInsert(Qimg* mImgDest, const Qimg* mImgSrc, int32_t destX, int32_t destY) {
    Exported(
        "KivMain.KivImgInsert",
        [&] {
            // The source is resolved first and is only read. If it is not live, the destination is
            // neither looked up nor changed.
            const Qimg* src = Live(HandleKind::Image, mImgSrc, kNoImage);
            if (src != nullptr) OnImage(mImgDest, [&](Qimg& dst) { ImgInsert(*src, dst, destX, destY); });
        },
        Img("mImgDest", mImgDest), Img("mImgSrc", mImgSrc), Int("destX", destX), Int("destY", destY));
}

// Starts a new average. No handle names the accumulator, so a host cannot keep two averages apart
// and has to finish one before it clears for the next. This call returns a code, while
// KivImgAverageAdd and KivImgAverageGet return nothing.
KIV_API int32_t KivImgAverageClear(void) {
    return ExportedCode("KivMain.KivImgAverageClear", [] { ImgAverageClear(); });
}

KIV_API void KivImgAverageAdd(const Qimg* mImg) {
    Exported(
        "KivMain.KivImgAverageAdd",
        [&] {
            // The image is passed as const: it contributes to the accumulator and is not altered.
            if (const Qimg* img = Live(HandleKind::Image, mImg, kNoImage)) ImgAverage(*img);
        },
        Img("mImg", mImg));
}

KIV_API void KivImgAverageGet(Qimg* mImg) {
    // The result is written into an existing image, so the host must allocate a handle for it
    // beforehand.
    Exported(
        "KivMain.KivImgAverageGet", [&] { OnImage(mImg, [](Qimg& img) { ImgAverageGet(img); }); }, Img("mImg", mImg));
}

// Flag and field number run in opposite directions: keepEven 1 selects field 0 and keepEven 0
// selects field 1. Any nonzero flag counts as true. The name given to Exported is
// KivMain.KivDeinterlace, which is the one to search for in a trace.
KIV_API void KivImgDeinterlace(Qimg* mImg, KivBool keepEven, KivBool interpolate) {
    // Field 0 of the deinterlacer is the even rows.
    const int32_t field = keepEven != 0 ? 0 : 1;
    Exported(
        "KivMain.KivDeinterlace",
        [&] { OnImage(mImg, [&](Qimg& img) { ImgDeinterlace(img, img, field, interpolate != 0); }); },
        Img("mImg", mImg), Bool("keepEven", keepEven), Bool("interpolate", interpolate));
}

KIV_API void KivImgRemapToCustomPalette(Qimg* mImg, const uint8_t* palPtr, int32_t numColors) {
    Exported(
        "KivMain.KivImgRemapToCustomPalette",
        [&] {
            if (!Given(palPtr)) return;
            // Both ends are allowed: 1 and 256 pass, 0 and 257 are refused. The test comes before
            // OnImage, so a bad count leaves the image unchanged.
            if (numColors < 1 || numColors > kMaxPaletteColours) {
                Refuse("palette size out of range");
                return;
            }
            OnImage(mImg, [&](Qimg& img) { ImgRemapToPalette(img, palPtr, numColors); });
        },
        Img("mImg", mImg), Ptr("palPtr", palPtr), Int("numColors", numColors));
}

KIV_API void KivImgAddAlpha(Qimg* mImg, const Qimg* mImgAlpha) {
    Exported(
        "KivMain.KivImgAddAlpha",
        [&] {
            // The alpha image is only read and stays the host's, which still has to free it.
            const Qimg* alpha = Live(HandleKind::Image, mImgAlpha, kNoImage);
            if (alpha != nullptr) OnImage(mImg, [&](Qimg& img) { ImgAddAlpha(img, *alpha); });
        },
        Img("mImg", mImg), Img("mImgAlpha", mImgAlpha));
}

KIV_API void KivImgSkip(Qimg* mImg) {
    // Releases what the image holds but keeps the handle live, so the host can load into it again.
    // KivImgFree, in contrast, gives up the handle as well.
    Exported(
        "KivMain.KivImgSkip", [&] { OnImage(mImg, [](Qimg& img) { ImgFree(img); }); }, Img("mImg", mImg));
}

}  // extern "C"
