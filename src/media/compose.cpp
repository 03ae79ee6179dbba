/*
 * Builds a new picture from an image record and swaps it in with ImgReplace, or writes alpha bytes
 * straight into the record's own pixels. The border and the palette remap work on 24-bit pixels
 * and convert img first, so img may already have changed depth if a later step fails. ImgAddAlpha
 * brings both images to the depths and size that ImgReplaceAlpha requires, then leaves the byte
 * copy to it.
 */
#include "media/compose.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

#include "foundation/errors.h"
#include "foundation/misc.h"
#include "media/depth.h"
#include "media/geometry.h"
#include "media/image.h"
#include "media/palette.h"

namespace kiv {
namespace {

constexpr size_t kPaletteEntries = 256;

}  // namespace

void ImgBorder(Qimg& img, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
    Monitored("ImgBasic.ImgBorder", [&] {
        left = ClampInt(left, 0, kMaxBorder);
        top = ClampInt(top, 0, kMaxBorder);
        right = ClampInt(right, 0, kMaxBorder);
        bottom = ClampInt(bottom, 0, kMaxBorder);
        const int64_t width = int64_t{img.width} + left + right;
        const int64_t height = int64_t{img.height} + top + bottom;
        // Tested before the depth conversion, so that a call with no border leaves img at its own
        // depth as well.
        if (width <= img.width && height <= img.height) return;
        if (width > std::numeric_limits<int32_t>::max() || height > std::numeric_limits<int32_t>::max()) {
            SetError(MemoryError::InvalidRequest);
        }
        if (img.bpp != 24) ImgConvBpp(img, img, 24);
        Image bordered;
        _imgalloc_(*bordered, static_cast<int32_t>(width), static_cast<int32_t>(height), img.bpp, 5331,
                   "KivMain.KivImgBorder.newImg");
        // FillColor counts in pixels from the start of the data. A 10 x 4 image with left 2, right
        // 3 and one row above and below becomes 15 x 6: the bottom strip starts at pixel 75, and
        // row 1 gets 2 pixels at 15 and 3 at 27.
        FillColor(*bordered, 0, top * width, colour);
        FillColor(*bordered, (height - bottom) * width, bottom * width, colour);
        for (int64_t row = top; row < top + img.height; ++row) {
            FillColor(*bordered, row * width, left, colour);
            FillColor(*bordered, row * width + left + img.width, right, colour);
        }
        ImgInsert(img, *bordered, left, top);
        ImgReplace(img, bordered);
    });
}

void ImgReplaceAlpha(Qimg& img, const Qimg& alpha) {
    if (img.bpp != 32 || alpha.bpp != 8 || img.width != alpha.width || img.height != alpha.height) return;
    const int64_t pixels = ImgPixelCount(img);
    if (pixels == 0 || ImgPixelCount(alpha) != pixels) return;
    for (int64_t i = 0; i < pixels; ++i) img.data[4 * i + 3] = alpha.data[i];
}

void ImgAddAlpha(Qimg& img, const Qimg& alpha) {
    Monitored("ImgBasic.ImgAddAlpha", [&] {
        if (img.bpp != 32) ImgConvBpp(img, img, 32);
        Image changed;
        const Qimg* plane = &alpha;
        if (plane->bpp != 8) {
            ImgConvBppEx(*plane, *changed, 8, kConvGrey);
            plane = &*changed;
        }
        if (plane->width != img.width || plane->height != img.height) {
            // After a depth conversion plane already points at changed, so ImgResize then gets one
            // record as both source and target.
            ImgResize(*plane, *changed, img.width, img.height);
            plane = &*changed;
        }
        ImgReplaceAlpha(img, *plane);
    });
}

void ImgRemapToPalette(Qimg& img, const uint8_t* pal, int32_t count) {
    Monitored("ImgBasic.ImgRemapToPalette", [&] {
        if (count < 1 || static_cast<size_t>(count) > kPaletteEntries) SetError(GeneralError::OutOfRange);
        // The remap reads a whole palette; the caller's holds count entries.
        std::array<uint8_t, 3 * kPaletteEntries> entries{};
        // The count check above bounds this copy: 256 entries fill exactly the 768 bytes, fewer
        // leave the rest zero.
        std::memcpy(entries.data(), pal, 3 * static_cast<size_t>(count));
        if (img.bpp != 24) ImgConvBpp(img, img, 24);
        Image remapped;
        Remap24ToFixedPal(img, *remapped, entries.data(), count);
        ImgReplace(img, remapped);
    });
}

}  // namespace kiv
