// Mapping images onto the palette of a work block: through the inverse map alone, with an
// ordered dither, or with Floyd-Steinberg error diffusion.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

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
// only then are the cells themselves read. A value of pointers, passed by value, so that the
// pixel loops keep them in registers.
struct InverseMap {
    int32_t* cells;
    uint8_t* bytes;
    const uint8_t* palette;
    int32_t wanted;

    uint8_t operator()(int32_t r, int32_t g, int32_t b) const {
        const int32_t i = PalCell8(r, g, b);
        const uint8_t k = bytes[i];
        return k != 255 ? k : Resolve(*this, i, r, g, b);
    }
    // The index of a pixel (blue, green, red) whose cell is known; its channels are read only
    // when the cell's index is not.
    uint8_t At(int32_t i, const uint8_t* bgr) const {
        const uint8_t k = bytes[i];
        return k != 255 ? k : Resolve(*this, i, bgr[2], bgr[1], bgr[0]);
    }
    // A colour's index when it is known without a search, so that looking it up changes nothing;
    // otherwise -1.
    int32_t KnownIndex(int32_t r, int32_t g, int32_t b) const {
        const int32_t i = PalCell8(r, g, b);
        const uint8_t k = bytes[i];
        return k != 255 || cells[i] != kPalEmpty ? k : -1;
    }
    // Blue, green, red of an entry.
    const uint8_t* Entry(uint8_t index) const { return palette + 3 * ptrdiff_t{index}; }

private:
    [[gnu::noinline]] static uint8_t Resolve(InverseMap map, int32_t i, int32_t r, int32_t g, int32_t b) {
        int32_t& cell = map.cells[i];
        if (cell == kPalEmpty) {
            cell = PalFindNearest(r, g, b, map.wanted, map.palette);
            map.bytes[i] = static_cast<uint8_t>(cell);
        }
        return static_cast<uint8_t>(cell);
    }
};

// An 8-bit image through a table of the indices of its palette's colours. Only the entries that
// its pixels use are looked up: the lookup of an unused one would fill a cell that no pixel asked
// for, and change the mapping of the images after it.
void MapIndices(InverseMap map, const Qimg& src, uint8_t* out, int64_t pixels) {
    bool used[256] = {};
    for (int64_t i = 0; i < pixels; ++i) used[src.data[i]] = true;
    uint8_t table[256] = {};
    for (ptrdiff_t i = 0; i < 256; ++i) {
        const uint8_t* c = src.pal + 3 * i;
        if (used[i]) table[i] = map(c[2], c[1], c[0]);
    }
    for (int64_t i = 0; i < pixels; ++i) out[i] = table[src.data[i]];
}

// Compiled apart from PalRemapWork, whose other paths would otherwise take the registers of its loop.
template <int Step>
[[gnu::noinline]] void MapPlain(InverseMap map, const uint8_t* p, uint8_t* out, int64_t pixels) {
    PalForEachCell(p, Step, pixels, [&](int64_t i, int32_t cell) { out[i] = map.At(cell, p + i * Step); });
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
// matrix, and the moved colour is mapped; a lookup that fills a cell comes after every lookup of
// the pixels before it. Runs of pixels within the matrix's width: their nearest entries first,
// then the moved colours, then their indices. A run's first pixel may fill a cell; the pixels
// after it join the run while their nearest entries are known.
template <int Step>
void MapOrdered(InverseMap map, const Qimg& src, uint8_t* out) {
    constexpr int32_t kTile = 128;
    uint8_t thresholds[3 * kTile], pixels[3 * kTile], entries[3 * kTile], moved[3 * kTile];
    for (int32_t y = 0; y < src.height; ++y) {
        for (ptrdiff_t x = 0; x < kTile; ++x) std::memset(thresholds + 3 * x, kDitherMatrix[y % kTile][x], 3);
        const uint8_t* row = ImgRow(src, y).data();
        for (int32_t x0 = 0; x0 < src.width; x0 += kTile) {
            const uint8_t* p = row + ptrdiff_t{x0} * Step;
            const int32_t n = std::min(kTile, src.width - x0);
            for (ptrdiff_t from = 0, to = 0; from < n; from = to) {
                do {
                    const uint8_t* q = p + to * Step;
                    int32_t k = map.KnownIndex(q[2], q[1], q[0]);
                    if (k < 0) {
                        if (to > from) break;
                        k = map(q[2], q[1], q[0]);
                    }
                    std::memcpy(pixels + 3 * to, q, 3);
                    std::memcpy(entries + 3 * to, map.Entry(static_cast<uint8_t>(k)), 3);
                    ++to;
                } while (to < n);
                MoveChannels(entries + 3 * from, pixels + 3 * from, thresholds + 3 * from, moved + 3 * from,
                             static_cast<int32_t>(3 * (to - from)));
                for (ptrdiff_t i = from; i < to; ++i) *out++ = map(moved[3 * i + 2], moved[3 * i + 1], moved[3 * i]);
            }
        }
    }
}

// The four shares of an error in one word, a byte each from the low end: for the pixel below
// right (1/16), below (5/16), below left (3/16) and right (7/16); indexed by the error + 256. And
// the sum of a channel and a share clamped to 0 .. 255, indexed by the sum + 8.
struct Diffusion {
    std::array<int32_t, 513> shares = [] {
        const std::array<int32_t, 513> right = MakeErrTable(7), lowerLeft = MakeErrTable(3), lower = MakeErrTable(5),
                                       lowerRight = MakeErrTable(1);
        std::array<int32_t, 513> s{};
        for (size_t i = 0; i < 513; ++i)
            s[i] = static_cast<int32_t>((lowerRight[i] & 0xFF) | (lower[i] & 0xFF) << 8 | (lowerLeft[i] & 0xFF) << 16 |
                                        static_cast<uint32_t>(right[i]) << 24);
        return s;
    }();
    std::array<uint8_t, 256 + 2 * 8> clamped = [] {
        std::array<uint8_t, 256 + 2 * 8> c{};
        for (int32_t i = 0; i < 256 + 2 * 8; ++i) c[i] = static_cast<uint8_t>(std::clamp(i - 8, 0, 255));
        return c;
    }();

    int32_t Shares(ptrdiff_t error) const { return shares[error + 256]; }
    uint8_t Clamp(ptrdiff_t sum) const { return clamped[sum + 8]; }
};

const Diffusion kDiffusion;

// The share in byte k of a word of shares.
int32_t Share(int32_t shares, int32_t k) { return static_cast<int8_t>(shares >> (8 * k)); }

// The channel values of the pixels from .. to - 1 of a row, with what the row above passed down:
// each channel receives the share of the pixel above left, above and above right, in that order,
// clamped after each. passed holds the row above's words of shares with a pixel of zeros at each
// end. A loop without lookups, so that it runs on vectors.
[[gnu::target_clones("avx2", "default")]] void ReceiveFromAbove(const uint8_t* __restrict pixels,
                                                                const int32_t* __restrict passed,
                                                                int32_t* __restrict values, ptrdiff_t from,
                                                                ptrdiff_t to) {
    for (ptrdiff_t i = 3 * from; i < 3 * to; ++i) {
        const int32_t v = std::clamp(pixels[i] + Share(passed[i - 3], 0), 0, 255);
        const int32_t w = std::clamp(v + Share(passed[i], 1), 0, 255);
        values[i] = std::clamp(w + Share(passed[i + 3], 2), 0, 255);
    }
}

// One row being diffused, a pixel at a time from the left: its channel values as received from
// the row above (with a pixel of margin at the end), the pixel being mapped with what its left
// neighbour passed on, and the words of shares it passes down.
class DiffusedRow {
public:
    DiffusedRow(InverseMap map, const int32_t* values, int32_t* passed, uint8_t* out)
        : map_(map), values_(values), passed_(passed), out_(out) {}

    // Takes the first pixel's values, once they have arrived.
    void Start() { std::copy(values_, values_ + 3, v_); }

    template <bool Passes = true>
    void Map(ptrdiff_t x) {
        Take<Passes>(x, map_(static_cast<int32_t>(v_[2]), static_cast<int32_t>(v_[1]), static_cast<int32_t>(v_[0])));
    }

    // Maps pixel x when its colour's index is known, so that mapping it now fills no cell; tells
    // whether it did.
    bool MapKnown(ptrdiff_t x) {
        const int32_t k =
            map_.KnownIndex(static_cast<int32_t>(v_[2]), static_cast<int32_t>(v_[1]), static_cast<int32_t>(v_[0]));
        if (k >= 0) Take(x, static_cast<uint8_t>(k));
        return k >= 0;
    }

private:
    // Gives pixel x the index k and passes its error on.
    template <bool Passes = true>
    void Take(ptrdiff_t x, uint8_t k) {
        const Diffusion& d = kDiffusion;
        out_[x] = k;
        const uint8_t* e = map_.Entry(k);
        for (ptrdiff_t c = 0; c < 3; ++c) {
            const int32_t shares = d.Shares(Passes ? v_[c] - e[c] : 0);
            const ptrdiff_t at = 3 * x + c;
            passed_[at] = shares;
            v_[c] = d.Clamp(values_[at + 3] + Share(shares, 3));
        }
    }

    InverseMap map_;
    const int32_t* values_;
    int32_t* passed_;
    uint8_t* out_;
    ptrdiff_t v_[3] = {};
};

// Floyd-Steinberg error diffusion of a 24-bit image: rows from the top, pixels from the left; the
// error of each pixel goes to its right neighbour (7/16) and to the three below it (3/16, 5/16,
// 1/16), where they exist. The first pixel of each even row passes nothing on. A pixel receives
// its shares in the order of the pixels that pass them, and is clamped after each: the three
// from the row above, then the one from its left.
//
// Each pixel waits on the lookup of its left neighbour, so two rows are mapped side by side for
// the processor to overlap: an even row, and the odd row below it two blocks of pixels behind,
// where all that the even row passes down to a block has arrived. The odd row runs ahead of the
// end of the even row only while its colours' indices are known; at the first that would fill a
// cell it waits until the even row is done, so that cells are filled in the order of the pixels.
void MapDiffused(InverseMap map, const Qimg& src, uint8_t* out) {
    constexpr ptrdiff_t kBlock = 32;
    const ptrdiff_t width = src.width;
    const ptrdiff_t channels = 3 * width;
    // Two rows of channel values with a pixel of margin, and two rows of words of shares with a
    // pixel of zeros at each end: those of the even row, which the odd row receives, and those of
    // the odd row, which the next even row receives.
    const ptrdiff_t size = 2 * (channels + 3) + 2 * (channels + 6);
    const Buffer<int32_t> rows(size, 1251, "PalOpt.PalRemap.rows");
    int32_t* evenValues = rows.data();
    int32_t* oddValues = evenValues + channels + 3;
    std::fill(evenValues, evenValues + size, 0);
    int32_t* fromEven = oddValues + channels + 3 + 3;
    int32_t* fromOdd = fromEven + channels + 6;
    const ptrdiff_t blocks = (width + kBlock - 1) / kBlock;
    const auto pixel = [&](ptrdiff_t block) { return std::clamp(block * kBlock, ptrdiff_t{0}, width); };
    for (int32_t y = 0; y < src.height; y += 2) {
        ReceiveFromAbove(ImgRow(src, y).data(), fromOdd, evenValues, 0, width);
        DiffusedRow even(map, evenValues, fromEven, out + y * width);
        even.Start();
        even.Map<false>(0);
        if (y + 1 == src.height) {
            for (ptrdiff_t x = 1; x < width; ++x) even.Map(x);
            break;
        }
        const uint8_t* below = ImgRow(src, y + 1).data();
        DiffusedRow odd(map, oddValues, fromOdd, out + (y + 1) * width);
        ptrdiff_t oddNext = 0;
        bool oddWaits = false;
        for (ptrdiff_t b = 0; b < blocks + 2; ++b) {
            // The pixels of block b of the even row, after its first pixel, and those of block
            // b - 2 of the odd row that it has not mapped yet.
            const ptrdiff_t evenFrom = std::max(pixel(b), ptrdiff_t{1});
            const ptrdiff_t evenCount = std::max(pixel(b + 1), ptrdiff_t{1}) - evenFrom;
            // With the first pixel after them, which the last of them passes its right share to.
            ReceiveFromAbove(below, fromEven, oddValues, pixel(b - 2), std::min(pixel(b - 1) + 1, width));
            if (b == 2) odd.Start();
            const ptrdiff_t oddEnd = pixel(b - 1);
            const auto mapOdd = [&] {
                oddWaits = !odd.MapKnown(oddNext);
                oddNext += oddWaits ? 0 : 1;
            };
            ptrdiff_t i = 0;
            for (; i < evenCount && oddNext < oddEnd && !oddWaits; ++i) {
                even.Map(evenFrom + i);
                mapOdd();
            }
            for (; i < evenCount; ++i) even.Map(evenFrom + i);
            while (oddNext < oddEnd && !oddWaits) mapOdd();
        }
        for (; oddNext < width; ++oddNext) odd.Map(oddNext);
    }
}

template <int Step>
void MapPixels(InverseMap map, const Qimg& src, uint8_t* out, int32_t mode, int64_t pixels) {
    if (mode == kPalOrderedDither)
        MapOrdered<Step>(map, src, out);
    else
        MapPlain<Step>(map, src.data, out, pixels);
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
    } else if (src.bpp == 32 && mode == kPalErrorDiffusion) {
        _imgalloc_(*wide, src.width, src.height, 24, 1253, "PalOpt.PalRemap.temp24");
        Conv32To24(pixels, wide->data, src.data);
        from = &*wide;
    }
    Image out;
    _imgalloc_(*out, src.width, src.height, 8, 1249, "PalOpt.PalRemap.img8bit");
    std::memcpy(out->pal, work.palette, sizeof out->pal);
    Buffer<uint8_t> bytes(kPalCells, 1252, "PalOpt.PalRemap.map");
    for (int32_t i = 0; i < kPalCells; ++i) bytes[i] = static_cast<uint8_t>(work.cells[i]);
    const InverseMap map{work.cells, bytes.data(), work.palette, work.wanted};
    if (from->bpp == 8)
        MapIndices(map, *from, out->data, pixels);
    else if (mode == kPalErrorDiffusion)
        MapDiffused(map, *from, out->data);
    else if (from->bpp == 32)
        MapPixels<4>(map, *from, out->data, mode, pixels);
    else
        MapPixels<3>(map, *from, out->data, mode, pixels);
    ImgReplace(dst, out);
}

}  // namespace kiv
