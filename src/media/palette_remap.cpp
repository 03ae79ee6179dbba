// Mapping images onto the palette of a work block: through the inverse map alone, with an
// ordered dither, or with Floyd-Steinberg error diffusion.
#include <algorithm>
#include <array>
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
// which the later colours of that cell reuse.
class InverseMap {
public:
    explicit InverseMap(PalWork& work) : cells_(work.cells), palette_(work.palette), wanted_(work.wanted) {}

    uint8_t operator()(int32_t r, int32_t g, int32_t b) const {
        int32_t& cell = cells_[PalCell(r >> 2, g >> 2, b >> 2)];
        if (cell == kPalEmpty) cell = PalFindNearest(r, g, b, wanted_, palette_);
        return static_cast<uint8_t>(cell);
    }
    // Blue, green, red of an entry.
    const uint8_t* Entry(uint8_t index) const { return palette_ + 3 * index; }

private:
    int32_t* cells_;
    const uint8_t* palette_;
    int32_t wanted_;
};

void MapIndices(const InverseMap& map, const Qimg& src, uint8_t* out, int64_t pixels) {
    uint8_t table[256];
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t* c = src.pal + 3 * i;
        table[i] = map(c[2], c[1], c[0]);
    }
    for (int64_t i = 0; i < pixels; ++i) out[i] = table[src.data[i]];
}

template <int Step>
void MapPlain(const InverseMap& map, const uint8_t* p, uint8_t* out, int64_t pixels) {
    for (int64_t i = 0; i < pixels; ++i, p += Step) out[i] = map(p[2], p[1], p[0]);
}

// Each channel moves away from the nearest entry by its error times 2 t / 255 for the threshold t
// of the pixel's place, and the moved colour is mapped.
template <int Step>
void MapOrdered(const InverseMap& map, const Qimg& src, uint8_t* out) {
    for (int32_t y = 0; y < src.height; ++y) {
        const uint8_t* p = ImgRow(src, y).data();
        const uint8_t* thresholds = kDitherMatrix[y % 128];
        for (int32_t x = 0; x < src.width; ++x, p += Step) {
            const uint8_t* e = map.Entry(map(p[2], p[1], p[0]));
            const int32_t t = 2 * thresholds[x % 128];
            const auto moved = [&](int32_t c) { return std::clamp(e[c] + (p[c] - e[c]) * t / 255, 0, 255); };
            *out++ = map(moved(2), moved(1), moved(0));
        }
    }
}

struct ErrorShares {
    std::array<int32_t, 513> right = MakeErrTable(7);
    std::array<int32_t, 513> lowerLeft = MakeErrTable(3);
    std::array<int32_t, 513> lower = MakeErrTable(5);
    std::array<int32_t, 513> lowerRight = MakeErrTable(1);
};

// Adds the shares of an error (per channel, offset by 256) to a pixel of a working row.
inline void Pass(int32_t* pixel, const std::array<int32_t, 513>& share, const int32_t* error) {
    for (int32_t c = 0; c < 3; ++c) pixel[c] = std::clamp(pixel[c] + share[error[c]], 0, 255);
}

template <int Step>
void LoadRow(int32_t* row, const uint8_t* p, int32_t width) {
    for (int32_t x = 0; x < width; ++x, p += Step, row += 3)
        for (int32_t c = 0; c < 3; ++c) row[c] = p[c];
}

// Rows from the top, pixels from the left; the error of each pixel goes to its right neighbour
// (7/16) and to the three below it (3/16, 5/16, 1/16), where they exist. The first pixel of each
// even row passes nothing on.
template <int Step>
void MapDiffused(const InverseMap& map, const Qimg& src, uint8_t* out) {
    static const ErrorShares shares;
    const int32_t width = src.width;
    const Buffer<int32_t> rows(6 * int64_t{width}, 1251, "PalOpt.PalRemap.rows");
    int32_t* row = rows.data();
    int32_t* below = row + 3 * static_cast<ptrdiff_t>(width);
    LoadRow<Step>(row, src.data, width);
    for (int32_t y = 0; y < src.height; ++y) {
        const bool hasBelow = y + 1 < src.height;
        if (hasBelow) LoadRow<Step>(below, ImgRow(src, y + 1).data(), width);
        for (int32_t x = 0; x < width; ++x) {
            int32_t* v = row + 3 * x;
            const uint8_t k = map(v[2], v[1], v[0]);
            *out++ = k;
            if (x == 0 && y % 2 == 0) continue;
            const uint8_t* e = map.Entry(k);
            const int32_t error[3] = {v[0] - e[0] + 256, v[1] - e[1] + 256, v[2] - e[2] + 256};
            const bool hasRight = x + 1 < width;
            if (hasRight) Pass(v + 3, shares.right, error);
            if (!hasBelow) continue;
            int32_t* under = below + 3 * x;
            if (x > 0) Pass(under - 3, shares.lowerLeft, error);
            Pass(under, shares.lower, error);
            if (hasRight) Pass(under + 3, shares.lowerRight, error);
        }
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
