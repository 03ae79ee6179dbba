/*
 * Translates colours between packed values, stored pixels and drawing surfaces. A colour value
 * carries red in its low byte while 24-bit pixels lie in memory as blue, green, red, so the
 * functions swap or split channels wherever the two meet. The solid fill and the boxed image build
 * a small or resized source first and leave the drawing to the surface routines. Nothing here
 * keeps state of its own between calls.
 */
#include "media/pixels.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

#include "foundation/errors.h"
#include "foundation/misc.h"
#include "media/draw.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/resample.h"
#include "platform/surface.h"

namespace kiv {

uint32_t ColourToPixel(int32_t bpp, uint32_t colour) {
    int32_t r = 0, g = 0, b = 0;
    SplitRGB(colour, r, g, b);
    switch (bpp) {
        // The low bits of each channel are dropped, not rounded: red 255, green 128, blue 8 give
        // 31 << 10 | 16 << 5 | 1 = 32257.
        case 15: return static_cast<uint32_t>((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
        case 16: return static_cast<uint32_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        case 32: return SwapRB(colour);
        default: return colour;
    }
}

void ImgGetPixelRGB(const Qimg& img, int32_t x, int32_t y, int32_t& r, int32_t& g, int32_t& b) {
    if (x < 0 || x >= img.width || y < 0 || y >= img.height || ImgPixelCount(img) == 0) {
        r = g = b = -1;
        return;
    }
    // Rows follow each other without padding; the 64-bit product keeps the offset of a large image
    // from overflowing.
    const uint8_t* p = img.data + (int64_t{y} * img.width + x) * img.bypp;
    std::array<uint8_t, 3> bgr{};
    switch (img.bpp) {
        // Palette entries are three bytes, blue first, so index 2 reads bytes 6 to 8.
        case 8: std::memcpy(bgr.data(), img.pal + ptrdiff_t{3} * p[0], 3); break;
        case 15: Conv15To24(1, bgr.data(), p); break;
        case 16: Conv16To24(1, bgr.data(), p); break;
        case 24:
        case 32: std::memcpy(bgr.data(), p, 3); break;
        default: return;
    }
    b = bgr[0];
    g = bgr[1];
    r = bgr[2];
}

void PixelReorder(const uint8_t* in, int32_t bpp, int32_t order, uint8_t* out, int64_t count) {
    if ((bpp != 24 && bpp != 32) || order != 0) return;
    const int64_t step = bpp / 8;
    for (int64_t i = 0; i < count; ++i, in += step, out += step) {
        // Saved before any write, because with out equal to in the store to out[0] overwrites it.
        const uint8_t first = in[0];
        out[1] = in[1];
        out[0] = in[2];
        out[2] = first;
        if (step == 4) out[3] = in[3];
    }
}

void ClearDC(const KivSurface& dc, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    if (!SurfaceIsValid(dc) || w < 1 || h < 1) return;
    int32_t r = 0, g = 0, b = 0;
    SplitRGB(colour, r, g, b);
    // One source pixel of the colour, stretched over the rectangle.
    std::array<uint8_t, 3> pixel{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
    KivSurface one{pixel.data(), 1, 1, 3, 24, nullptr};
    // Declared at function level because the source surface may point at this ramp until the draw
    // returns.
    std::array<uint8_t, 768> grey{};
    if (SurfaceHasPalette(dc)) {
        const uint8_t* pal = dc.palette;
        if (pal == nullptr) {
            SetGrayPalette(grey.data());
            pal = grey.data();
        }
        pixel[0] = static_cast<uint8_t>(PalFindNearest(r, g, b, 256, pal));
        one = KivSurface{pixel.data(), 1, 1, 1, 8, const_cast<uint8_t*>(pal)};
    }
    SurfaceDraw(dc, {x, y, w, h}, one, {0, 0, 1, 1});
}

void ImgPutInRect(const Qimg& img, KivSurface& dc, int32_t x, int32_t y, int32_t w, int32_t h, bool enlarge) {
    Monitored("ImgBasic.ImgPutInRect", [&] {
        if (ImgPixelCount(img) == 0 || w < 1 || h < 1) return;
        const BoxFit fit = CalcBoxResize(img.width, img.height, w, h, enlarge);
        // Summed in 64 bits, since x near the int32_t maximum plus the centring offset would
        // overflow before the check below.
        const int64_t left = int64_t{x} + fit.offX;
        const int64_t top = int64_t{y} + fit.offY;
        if (left > std::numeric_limits<int32_t>::max() || top > std::numeric_limits<int32_t>::max())
            return;  // beyond every surface
        // Must outlive the branch that fills it: drawn may point into it up to the final ImgPut.
        Image resampled;
        const Qimg* drawn = &img;
        if (fit.outW != img.width || fit.outH != img.height) {
            ImgResample(img, *resampled, fit.outW, fit.outH);
            drawn = &*resampled;
        }
        PalPut(drawn->pal, dc);
        ImgPut(*drawn, dc, static_cast<int32_t>(left), static_cast<int32_t>(top));
    });
}

}  // namespace kiv
