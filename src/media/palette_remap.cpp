// Mapping images onto the palette of a work block: through the inverse map alone, with an
// ordered dither, or with Floyd-Steinberg error diffusion.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/image.h"
#include "media/palette.h"
#include "media/palette_work.h"

namespace kiv {
namespace {

// A colour's index through the cell of its 6-bit colour; an empty cell gets the nearest entry,
// which the later colours of that cell reuse. The lookups read a copy of the cells' low bytes,
// small enough to stay in the processor's cache; a byte of 255 may stand for an empty cell, and
// only then are the cells themselves read.
class InverseMap {
public:
    explicit InverseMap(PalWork& work)
        : cells_(work.cells),
          palette_(work.palette),
          wanted_(work.wanted),
          bytes_(kPalCells, 1252, "PalOpt.PalRemap.map") {
        uint8_t* bytes = bytes_.data();
        for (int32_t i = 0; i < kPalCells; ++i) bytes[i] = static_cast<uint8_t>(cells_[i]);
    }

    uint8_t operator()(int32_t r, int32_t g, int32_t b) const {
        const int32_t i = PalCell(r >> 2, g >> 2, b >> 2);
        const uint8_t k = bytes_[i];
        return k != 255 ? k : Resolve(i, r, g, b);
    }
    // Blue, green, red of an entry.
    const uint8_t* Entry(uint8_t index) const { return palette_ + 3 * ptrdiff_t{index}; }

private:
    uint8_t Resolve(int32_t i, int32_t r, int32_t g, int32_t b) const {
        int32_t& cell = cells_[i];
        if (cell == kPalEmpty) {
            cell = PalFindNearest(r, g, b, wanted_, palette_);
            bytes_[i] = static_cast<uint8_t>(cell);
        }
        return static_cast<uint8_t>(cell);
    }

    int32_t* cells_;
    const uint8_t* palette_;
    int32_t wanted_;
    Buffer<uint8_t> bytes_;
};

void MapIndices(const InverseMap& map, const Qimg& src, uint8_t* out, int64_t pixels) {
    uint8_t table[256];
    for (ptrdiff_t i = 0; i < 256; ++i) {
        const uint8_t* c = src.pal + 3 * i;
        table[i] = map(c[2], c[1], c[0]);
    }
    for (int64_t i = 0; i < pixels; ++i) out[i] = table[src.data[i]];
}

template <int Step>
void MapPlain(const InverseMap& map, const uint8_t* p, uint8_t* out, int64_t pixels) {
    for (int64_t i = 0; i < pixels; ++i, p += Step) out[i] = map(p[2], p[1], p[0]);
}

// Moves each channel away from the entry by its error times 2 t / 255 for its threshold t. A loop
// without lookups, so that it runs on vectors.
void MoveChannels(const uint8_t* __restrict entry, const uint8_t* __restrict pixel, const uint8_t* __restrict threshold,
                  uint8_t* __restrict moved, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        moved[i] =
            static_cast<uint8_t>(std::clamp(entry[i] + (pixel[i] - entry[i]) * (2 * threshold[i]) / 255, 0, 255));
}

// Each pixel's colour moves away from its nearest entry by the threshold of its place in the
// matrix, and the moved colour is mapped. The matrix's width of pixels at a time: their nearest
// entries first, then the moved colours, then their indices.
template <int Step>
void MapOrdered(const InverseMap& map, const Qimg& src, uint8_t* out) {
    constexpr int32_t kTile = 128;
    uint8_t thresholds[3 * kTile], pixels[3 * kTile], entries[3 * kTile], moved[3 * kTile];
    for (int32_t y = 0; y < src.height; ++y) {
        for (ptrdiff_t x = 0; x < kTile; ++x) std::memset(thresholds + 3 * x, kDitherMatrix[y % kTile][x], 3);
        const uint8_t* p = ImgRow(src, y).data();
        for (int32_t x0 = 0; x0 < src.width; x0 += kTile) {
            const int32_t n = std::min(kTile, src.width - x0);
            for (ptrdiff_t i = 0; i < n; ++i, p += Step) {
                std::memcpy(pixels + 3 * i, p, 3);
                std::memcpy(entries + 3 * i, map.Entry(map(p[2], p[1], p[0])), 3);
            }
            MoveChannels(entries, pixels, thresholds, moved, 3 * n);
            for (ptrdiff_t i = 0; i < n; ++i) *out++ = map(moved[3 * i + 2], moved[3 * i + 1], moved[3 * i]);
        }
    }
}

struct ErrorShares {
    std::array<int32_t, 513> right = MakeErrTable(7);
    std::array<int32_t, 513> lowerLeft = MakeErrTable(3);
    std::array<int32_t, 513> lower = MakeErrTable(5);
    std::array<int32_t, 513> lowerRight = MakeErrTable(1);
};

// Blue, green, red of a pixel while its errors are added.
struct Colour {
    int32_t c[3];
};

// Adds the shares of an error (per channel, offset by 256) to a pixel.
inline void Pass(Colour& pixel, const std::array<int32_t, 513>& share, const int32_t* error) {
    for (int32_t c = 0; c < 3; ++c) pixel.c[c] = std::clamp(pixel.c[c] + share[error[c]], 0, 255);
}

Colour Load(const uint8_t* p) { return {{p[0], p[1], p[2]}}; }

// Rows from the top, pixels from the left; the error of each pixel goes to its right neighbour
// (7/16) and to the three below it (3/16, 5/16, 1/16), where they exist. The first pixel of each
// even row passes nothing on. A pixel below receives its shares in the order of the pixels
// that pass them, and is clamped after each; the row below is kept in three variables (left of,
// under and right of the pixel) and stored when it has received all that this row gives.
template <int Step>
void MapDiffused(const InverseMap& map, const Qimg& src, uint8_t* out) {
    static const ErrorShares shares;
    const int32_t width = src.width;
    const Buffer<Colour> rows(2 * int64_t{width}, 1251, "PalOpt.PalRemap.rows");
    Colour* row = rows.data();
    Colour* below = row + width;
    for (ptrdiff_t x = 0; x < width; ++x) row[x] = Load(src.data + x * Step);
    for (int32_t y = 0; y < src.height; ++y) {
        // Under the last row there is nothing: what it passes down lands in a row never read.
        const uint8_t* under = ImgRow(src, y + 1 < src.height ? y + 1 : y).data();
        Colour v = row[0];
        Colour left{};
        Colour centre = Load(under);
        for (int32_t x = 0; x < width; ++x) {
            const bool hasRight = x + 1 < width;
            Colour next = hasRight ? row[x + 1] : Colour{};
            Colour right = hasRight ? Load(under + static_cast<ptrdiff_t>(x + 1) * Step) : Colour{};
            const uint8_t k = map(v.c[2], v.c[1], v.c[0]);
            *out++ = k;
            if (x > 0 || y % 2 == 1) {
                const uint8_t* e = map.Entry(k);
                const int32_t error[3] = {v.c[0] - e[0] + 256, v.c[1] - e[1] + 256, v.c[2] - e[2] + 256};
                if (hasRight) Pass(next, shares.right, error);
                if (x > 0) Pass(left, shares.lowerLeft, error);
                Pass(centre, shares.lower, error);
                if (hasRight) Pass(right, shares.lowerRight, error);
            }
            if (x > 0) below[x - 1] = left;
            left = centre;
            centre = right;
            v = next;
        }
        below[width - 1] = left;
        std::swap(row, below);
    }
}

template <int Step>
void MapPixels(const InverseMap& map, const Qimg& src, uint8_t* out, int32_t mode, int64_t pixels) {
    switch (mode) {
        case kPalOrderedDither: MapOrdered<Step>(map, src, out); break;
        case kPalErrorDiffusion: MapDiffused<Step>(map, src, out); break;
        default: MapPlain<Step>(map, src.data, out, pixels); break;
    }
}

bool Remappable(int32_t bpp) { return bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32; }

}  // namespace

void PalRemapWork(PalWork& work, const Qimg& src, Qimg& dst, int32_t mode) {
    if (src.width < 4 || src.height < 4) mode = kPalNoDither;
    if (mode < kPalNoDither || mode > kPalErrorDiffusion || !Remappable(src.bpp)) return;
    const int64_t pixels = ImgPixelCount(src);
    if (pixels == 0) SetError(GeneralError::OutOfRange);
    Image wide;
    const Qimg* from = &src;
    if (src.bpp == 15 || src.bpp == 16) {
        const bool is15 = src.bpp == 15;
        _imgalloc_(*wide, src.width, src.height, 24, is15 ? 1255 : 1260, "PalOpt.PalRemap.temp24");
        (is15 ? Conv15To24 : Conv16To24)(pixels, wide->data, src.data);
        from = &*wide;
    }
    Image out;
    _imgalloc_(*out, src.width, src.height, 8, 1249, "PalOpt.PalRemap.img8bit");
    std::memcpy(out->pal, work.palette, sizeof out->pal);
    const InverseMap map(work);
    if (from->bpp == 8)
        MapIndices(map, *from, out->data, pixels);
    else if (from->bpp == 32)
        MapPixels<4>(map, *from, out->data, mode, pixels);
    else
        MapPixels<3>(map, *from, out->data, mode, pixels);
    ImgReplace(dst, out);
}

}  // namespace kiv
