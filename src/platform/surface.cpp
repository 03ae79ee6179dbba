/*
 * Draws one pixel surface onto another with scaling, mirroring, clipping and depth conversion.
 * SurfaceDraw checks its arguments first, so a refused draw writes nothing. Axis then turns each
 * direction into a list of source positions for the visible target pixels, held in a Job. Two
 * switches, on the source depth and in RowsFrom on the target depth, choose the Rows instantiation
 * that copies or converts the pixels.
 */
#include "platform/surface.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kiv {
namespace {

// Blue first, the byte order of palette entries and of 24-bit and 32-bit pixels here.
struct Bgr {
    uint8_t b, g, r;
};

int32_t Word(const uint8_t* p) { return p[0] | p[1] << 8; }
// Moves a channel to the top of the byte and leaves the low bits zero: a 5-bit 31 becomes 248.
// Write shifts the same bits back down, so narrowing to the same width again loses nothing.
uint8_t Widen(int32_t channel, int bits) { return static_cast<uint8_t>(channel << (8 - bits)); }
void PutWord(uint8_t* p, int32_t w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
}

// The 8-bit case reads three bytes per palette entry and needs a palette, which SurfaceDraw
// ensures before it converts. For 32 bits the fourth byte is ignored.
template <int Bpp>
Bgr Read(const uint8_t* p, const uint8_t* palette) {
    if constexpr (Bpp == 8) {
        const uint8_t* e = palette + 3 * std::ptrdiff_t{p[0]};
        return {e[0], e[1], e[2]};
    } else if constexpr (Bpp == 15) {
        const int32_t w = Word(p);
        return {Widen(w & 0x1F, 5), Widen((w >> 5) & 0x1F, 5), Widen((w >> 10) & 0x1F, 5)};
    } else if constexpr (Bpp == 16) {
        const int32_t w = Word(p);
        return {Widen(w & 0x1F, 5), Widen((w >> 5) & 0x3F, 6), Widen((w >> 11) & 0x1F, 5)};
    } else {
        return {p[0], p[1], p[2]};
    }
}

template <int Bpp>
void Write(uint8_t* p, Bgr c) {
    if constexpr (Bpp == 15) {
        PutWord(p, c.b >> 3 | (c.g >> 3) << 5 | (c.r >> 3) << 10);
    } else if constexpr (Bpp == 16) {
        PutWord(p, c.b >> 3 | (c.g >> 2) << 5 | (c.r >> 3) << 11);
    } else {
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        if constexpr (Bpp == 32) p[3] = 0;
    }
}

// Rounds up, so that 15 bits take (15 + 7) / 8 = 2 bytes.
constexpr int32_t BytesOf(int32_t bpp) { return (bpp + 7) / 8; }

// One draw: the visible target columns and rows, and the source pixel of each.
struct Job {
    // References, so a Job must not outlive the draw that made it.
    const KivSurface& target;
    const KivSurface& source;
    int32_t x0 = 0, y0 = 0;        // the first visible target column and row
    std::vector<int32_t> columns;  // source column of each visible column, from x0 on
    std::vector<int32_t> rows;     // source row of each visible row, from y0 on
};

// Offset within `count` source pixels of output pixel i of n, sampled at its centre.
int32_t Sample(int64_t i, int64_t n, int64_t count, bool mirror) {
    const int64_t k = mirror ? n - 1 - i : i;
    // Shrinking 4 pixels to 2 takes offsets 1 and 3; stretching 2 to 4 takes 0, 0, 1, 1. As 2k + 1
    // is below 2n, the result stays below count. The product of 32-bit sizes needs the 64-bit
    // arithmetic.
    return static_cast<int32_t>((2 * k + 1) * count / (2 * n));
}

template <int From, int To>
void Rows(const Job& job) {
    constexpr int64_t in = BytesOf(From), out = BytesOf(To);
    for (size_t j = 0; j < job.rows.size(); ++j) {
        // A stride may be negative, in which case row 0 lies at pixels and later rows at lower
        // addresses; the 64-bit product keeps the sign and cannot overflow.
        const auto* src = static_cast<const uint8_t*>(job.source.pixels) + int64_t{job.rows[j]} * job.source.stride;
        auto* dst = static_cast<uint8_t*>(job.target.pixels) + (job.y0 + static_cast<int64_t>(j)) * job.target.stride +
                    job.x0 * out;
        for (const int32_t column : job.columns) {
            const uint8_t* p = src + column * in;
            // Equal depths are copied byte for byte: 8-bit indices stay as they are without a
            // palette lookup, and a 32-bit pixel keeps its fourth byte, which Write would set to
            // 0.
            if constexpr (From == To) {
                std::memcpy(dst, p, static_cast<size_t>(out));
            } else {
                Write<To>(dst, Read<From>(p, job.source.palette));
            }
            dst += out;
        }
    }
}

template <int From>
bool RowsFrom(const Job& job) {
    switch (job.target.bpp) {
        case 8:
            // Decided at compile time, so no conversion from a deeper source to palette indices is
            // ever instantiated.
            if constexpr (From == 8) {
                Rows<8, 8>(job);
                return true;
            } else {
                return false;
            }
        case 15: Rows<From, 15>(job); return true;
        case 16: Rows<From, 16>(job); return true;
        case 24: Rows<From, 24>(job); return true;
        // SurfaceIsValid has let through five depths, so what remains here is 32.
        default: Rows<From, 32>(job); return true;
    }
}

bool Inside(const SurfaceRect& r, const KivSurface& s) {
    // The sums are taken in 64 bits, since a large x plus width could overflow 32.
    return r.x >= 0 && r.y >= 0 && r.width >= 1 && r.height >= 1 && int64_t{r.x} + r.width <= s.width &&
           int64_t{r.y} + r.height <= s.height;
}

// The source pixel of each visible target pixel of an extent of n pixels from `start` on an axis
// of `size` pixels; first is the first visible one.
std::vector<int32_t> Axis(int64_t start, int64_t n, int32_t size, int32_t from, int32_t count, bool mirror,
                          int32_t& first) {
    // Start -3 with 10 pixels on an axis of 5 gives first 0 and last 5, sampling output pixels 3
    // to 7, so clipping does not shift the picture. An extent wholly outside clamps both ends to
    // the same value and gives an empty list, as does n = 0, so Sample never divides by zero.
    first = static_cast<int32_t>(std::clamp<int64_t>(start, 0, size));
    const auto last = static_cast<int32_t>(std::clamp<int64_t>(start + n, 0, size));
    std::vector<int32_t> offsets;
    offsets.reserve(static_cast<size_t>(last - first));
    for (int64_t t = first; t < last; ++t) offsets.push_back(from + Sample(t - start, n, count, mirror));
    return offsets;
}

}  // namespace

bool SurfaceIsValid(const KivSurface& surface) {
    const int32_t bpp = surface.bpp;
    if (surface.pixels == nullptr || surface.width < 1 || surface.height < 1) return false;
    if (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    return std::llabs(int64_t{surface.stride}) >= int64_t{surface.width} * BytesOf(bpp);
}

bool SurfaceDraw(const KivSurface& target, SurfaceRect to, const KivSurface& source, SurfaceRect from) {
    if (!SurfaceIsValid(target) || !SurfaceIsValid(source) || !Inside(from, source)) return false;
    // Palette indices copied between two 8-bit surfaces need no palette.
    if (source.bpp == 8 && target.bpp != 8 && source.palette == nullptr) return false;
    if (source.bpp != 8 && target.bpp == 8) return false;
    const bool mirrorX = to.width < 0, mirrorY = to.height < 0;
    // An x of 100 with width -40 covers columns 60 to 99, filled from the source's right edge to
    // its left.
    const int64_t x = mirrorX ? int64_t{to.x} + to.width : to.x;
    const int64_t y = mirrorY ? int64_t{to.y} + to.height : to.y;
    const int64_t w = std::llabs(int64_t{to.width}), h = std::llabs(int64_t{to.height});
    Job job{target, source, 0, 0, {}, {}};
    job.columns = Axis(x, w, target.width, from.x, from.width, mirrorX, job.x0);
    job.rows = Axis(y, h, target.height, from.y, from.height, mirrorY, job.y0);
    // A target rectangle with nothing visible counts as a successful draw.
    if (job.columns.empty() || job.rows.empty()) return true;
    switch (source.bpp) {
        case 8: return RowsFrom<8>(job);
        case 15: return RowsFrom<15>(job);
        case 16: return RowsFrom<16>(job);
        case 24: return RowsFrom<24>(job);
        default: return RowsFrom<32>(job);
    }
}

}  // namespace kiv
