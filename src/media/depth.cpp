/*
 * Converts whole images between pixel depths through one intermediate form, a Bgr of 8-bit
 * channels: Read unpacks a source pixel, Write packs it for the target. ImgConvBppEx picks the
 * path by depths and dither code, and the switches it reaches turn run-time depths into template
 * arguments, so the pixel loops hold no depth test. The result is built in a separate Image and
 * handed over by ImgReplace last, which lets source and destination be one record. RowTo24 stands
 * apart and works on caller buffers.
 */
#include "media/depth.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "foundation/errors.h"
#include "media/image.h"
#include "media/palette.h"

namespace kiv {
namespace {

struct Bgr {
    uint32_t b, g, r;
};

// Assembled byte by byte, low byte first, so p needs no alignment: bytes 0x34, 0x12 give 0x1234.
inline uint32_t Word(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }

inline void PutWord(uint8_t* p, uint32_t w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
}

// A pixel's channels at 8 bits, the low bits of a narrower channel 0.
template <int32_t Bpp>
Bgr Read(const uint8_t* p) {
    if constexpr (Bpp == 15) {
        const uint32_t w = Word(p);
        return {(w & 0x1F) << 3, (w >> 5 & 0x1F) << 3, (w >> 10 & 0x1F) << 3};
    } else if constexpr (Bpp == 16) {
        const uint32_t w = Word(p);
        // Green has six bits here, so it moves up by 2 where the others move by 3; full channels
        // read as 248, 252, 248.
        return {(w & 0x1F) << 3, (w >> 5 & 0x3F) << 2, (w >> 11 & 0x1F) << 3};
    } else {
        return {p[0], p[1], p[2]};
    }
}

template <int32_t Bpp>
void Write(uint8_t* p, Bgr c) {
    if constexpr (Bpp == 15) {
        // Each channel must be within 0..255, or its upper bits would run into the next field.
        // Blue 255, green 128, red 8 pack as 31 | 16 << 5 | 1 << 10 = 0x061F, which reads back as
        // 248, 128, 8.
        PutWord(p, c.b >> 3 | (c.g >> 3) << 5 | (c.r >> 3) << 10);
    } else if constexpr (Bpp == 16) {
        PutWord(p, c.b >> 3 | (c.g >> 2) << 5 | (c.r >> 3) << 11);
    } else {
        p[0] = static_cast<uint8_t>(c.b);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.r);
        if constexpr (Bpp == 32) p[3] = 0;
    }
}

template <int32_t From, int32_t To>
void ConvertPixels(const Qimg& src, Qimg& dst, int64_t pixels) {
    constexpr int32_t kFrom = BytesPerPixel(From);
    constexpr int32_t kTo = BytesPerPixel(To);
    const uint8_t* s = src.data;
    uint8_t* d = dst.data;
    // Walks the data as one run of pixels, so it relies on image rows having no padding between
    // them.
    for (int64_t i = 0; i < pixels; ++i, s += kFrom, d += kTo) Write<To>(d, Read<From>(s));
}

// Each index becomes its palette entry at the target depth, looked up in a table of 256 pixels.
template <int32_t To>
void ConvertIndices(const Qimg& src, Qimg& dst, int64_t pixels) {
    constexpr int32_t kTo = BytesPerPixel(To);
    uint8_t table[256 * kTo];
    // A palette entry has the byte order of a 24-bit pixel, so Read<24> serves for it.
    for (ptrdiff_t i = 0; i < 256; ++i) Write<To>(table + kTo * i, Read<24>(src.pal + 3 * i));
    uint8_t* d = dst.data;
    for (int64_t i = 0; i < pixels; ++i, d += kTo) std::memcpy(d, table + kTo * src.data[i], kTo);
}

template <int32_t To>
bool ConvertTo(const Qimg& src, Qimg& dst, int64_t pixels) {
    switch (src.bpp) {
        case 8: ConvertIndices<To>(src, dst, pixels); return true;
        case 15: ConvertPixels<15, To>(src, dst, pixels); return true;
        case 16: ConvertPixels<16, To>(src, dst, pixels); return true;
        case 24: ConvertPixels<24, To>(src, dst, pixels); return true;
        case 32: ConvertPixels<32, To>(src, dst, pixels); return true;
        default: return false;
    }
}

// The sum of a pixel's channels at 8 bits, the dropped low bits of a narrower channel set to one.
template <int32_t Bpp>
uint32_t ChannelSum(const uint8_t* p) {
    if constexpr (Bpp == 15 || Bpp == 16) {
        const Bgr c = Read<Bpp>(p);
        // Without the set bits white would come out darker: a 5-5-5 white reads as 248 per channel
        // and would average 248, while 255 per channel averages 255.
        return (c.b | 7) + (c.g | (Bpp == 15 ? 7 : 3)) + (c.r | 7);
    } else {
        return uint32_t{p[0]} + p[1] + p[2];
    }
}

template <int32_t From>
void ConvertGrey(const Qimg& src, Qimg& dst, int64_t pixels) {
    static const auto kThird = [] {
        // Sums run from 0 to 3 * 255 = 765, hence 766 entries; the table is filled on the first
        // call and replaces a division per pixel.
        std::array<uint8_t, 766> third{};
        for (size_t i = 0; i < third.size(); ++i) third[i] = static_cast<uint8_t>(i / 3);
        return third;
    }();
    constexpr int32_t kFrom = BytesPerPixel(From);
    const uint8_t* s = src.data;
    for (int64_t i = 0; i < pixels; ++i, s += kFrom) dst.data[i] = kThird[ChannelSum<From>(s)];
    SetGrayPalette(dst.pal);
}

bool ConvertGreyFrom(const Qimg& src, Qimg& dst, int64_t pixels) {
    switch (src.bpp) {
        case 15: ConvertGrey<15>(src, dst, pixels); return true;
        case 16: ConvertGrey<16>(src, dst, pixels); return true;
        case 24: ConvertGrey<24>(src, dst, pixels); return true;
        case 32: ConvertGrey<32>(src, dst, pixels); return true;
        default: return false;
    }
}

// Writes the pixels of src into target at target's depth; false when there is no rule for the pair.
bool ConvertFixed(const Qimg& src, Qimg& target, int32_t dither, int64_t pixels) {
    switch (target.bpp) {
        case 8: return dither == kConvGrey && ConvertGreyFrom(src, target, pixels);
        case 15: return ConvertTo<15>(src, target, pixels);
        case 16: return ConvertTo<16>(src, target, pixels);
        case 24: return ConvertTo<24>(src, target, pixels);
        case 32: return ConvertTo<32>(src, target, pixels);
        default: return false;
    }
}

bool HasPalettePath(int32_t srcBpp) { return srcBpp == 15 || srcBpp == 16 || srcBpp == 24 || srcBpp == 32; }

int32_t PaletteMode(int32_t dither) {
    switch (dither) {
        case kConvErrorDiffusion: return kPalErrorDiffusion;
        case kConvOrderedDither: return kPalOrderedDither;
        default: return kPalNoDither;
    }
}

}  // namespace

void ImgConvBppEx(const Qimg& src, Qimg& dst, int32_t bpp, int32_t dither) {
    Monitored("ImgBasic.ImgConvBppEx", [&] {
        const bool inPlace = &src == &dst;
        if (src.bpp == bpp) {
            if (!inPlace) ImgCopy(src, dst);
            return;
        }
        // An empty image fails only here, after the equal-depth exit: at its own depth it is
        // copied or left alone.
        if (ImgPixelCount(src) == 0) SetError(GeneralError::OutOfRange);
        Image target;
        if (bpp == 8 && dither != kConvGrey && HasPalettePath(src.bpp)) {
            ConvTo8bit(src, *target, PaletteMode(dither));
        } else {
            if (inPlace)
                _imgalloc_(*target, src.width, src.height, bpp, 1250, "ImgBasic.ImgConvBppEx.ih_temp");
            else
                _imgalloc_(*target, src.width, src.height, bpp, 1258, "ImgBasic.ImgConvBppEx.dest");
            // A pair of depths without a rule gets a blank image rather than stale memory.
            if (!ConvertFixed(src, *target, dither, ImgPixelCount(src)))
                std::memset(target->data, 0, static_cast<size_t>(target->size));
        }
        ImgReplace(dst, target);
    });
}

// Dither code 0 matches none of the kConv codes, so a conversion to 8 bits maps colours without
// dithering.
void ImgConvBpp(const Qimg& src, Qimg& dst, int32_t bpp) { ImgConvBppEx(src, dst, bpp, 0); }

void RowTo24(bool swap, int32_t step, int64_t count, uint8_t* dst, const uint8_t* src) {
    if (step == 2) {
        for (int64_t i = 0; i < count; ++i, src += 2, dst += 3) {
            const Bgr c = Read<15>(src);
            // Without swap the word 0x7C00 becomes 248, 0, 0, and with swap 0, 0, 248; the
            // unswapped order is red first, unlike the Bgr order used above.
            const uint32_t first = swap ? c.b : c.r;
            const uint32_t third = swap ? c.r : c.b;
            dst[0] = static_cast<uint8_t>(first);
            dst[1] = static_cast<uint8_t>(c.g);
            dst[2] = static_cast<uint8_t>(third);
        }
    } else if (step == 3 || step == 4) {
        for (int64_t i = 0; i < count; ++i, src += step, dst += 3) {
            // With swap, dst must not overlap src: dst[0] is written before src[0] is read for the
            // third byte.
            dst[0] = src[swap ? 2 : 0];
            dst[1] = src[1];
            dst[2] = src[swap ? 0 : 2];
        }
    }
}

}  // namespace kiv
