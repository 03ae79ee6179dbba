/*
 * Counts the colours of images into a histogram of 6-bit cells and drives its reduction to a
 * palette and the mapping of images through it. The public steps share one heap block, while
 * ConvTo8bit runs the same sequence on a local one. Reduction turns the cells from counts into
 * palette indices, so the shared block must be cleared before another set of images is counted.
 * Remap24ToFixedPal needs no block: it searches the given palette directly, through a small cache.
 */
#include "media/palette.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/image.h"
#include "media/palette_work.h"

namespace kiv {
namespace {

constexpr int32_t kCellMax = std::numeric_limits<int32_t>::max();

// The block of the running conversion; PalDone frees it.
PalWork* quantP = nullptr;

// Reports an error when a step runs while no block exists, that is, before PalInit.
PalWork& SharedWork() {
    if (quantP == nullptr) SetError(MemoryError::ManagerFault);
    return *quantP;
}

// Adds 0 or 1 without a branch. The first pixel takes an empty cell from -1 to 0, so a cell holds
// its pixels minus one.
inline void CountOne(int32_t& cell) { cell += static_cast<int32_t>(cell != kCellMax); }

void CountBytes(int32_t* cells, const uint8_t* p, int32_t step, int64_t pixels) {
    PalForEachCell(p, step, pixels, [cells](int64_t, int32_t cell) { CountOne(cells[cell]); });
}

// Five-bit channels are doubled to the 6-bit scale of the cells, so 31 becomes 62; only the green
// of a 16-bit word already has six bits.
template <bool Green6>
void CountWords(int32_t* cells, const uint8_t* p, int64_t pixels) {
    for (int64_t i = 0; i < pixels; ++i, p += 2) {
        const int32_t w = p[0] | p[1] << 8;
        const int32_t b6 = (w & 0x1F) << 1;
        if constexpr (Green6)
            CountOne(cells[PalCell((w >> 11 & 0x1F) << 1, w >> 5 & 0x3F, b6)]);
        else
            CountOne(cells[PalCell((w >> 10 & 0x1F) << 1, (w >> 5 & 0x1F) << 1, b6)]);
    }
}

void CountIndices(int32_t* cells, const Qimg& img, int64_t pixels) {
    int64_t used[256] = {};
    for (int64_t i = 0; i < pixels; ++i) ++used[img.data[i]];
    for (ptrdiff_t i = 0; i < 256; ++i) {
        if (used[i] == 0) continue;
        const uint8_t* c = img.pal + 3 * i;
        int32_t& cell = cells[PalCell8(c[2], c[1], c[0])];
        // Several entries may fall into one cell, so their counts add up. The sum is taken in 64
        // bits and then capped; an empty cell and 5 pixels give -1 + 5 = 4.
        cell = static_cast<int32_t>(std::min<int64_t>(cell + used[i], kCellMax));
    }
}

// The nearest entries of the colours met last, each colour in a slot chosen by its hash.
class NearestCache {
public:
    NearestCache()
        : keys_(kSlots, 1391, "PalOpt.Remap24ToFixedPal.cache"),
          indices_(kSlots, 1392, "PalOpt.Remap24ToFixedPal.indices") {
        // Key 0 marks a free slot, so the keys must start at zero. The indices need no clearing,
        // being read only after their key has been set.
        keys_.Zero();
    }

    uint8_t Find(const uint8_t* bgr, int32_t count, const uint8_t* pal) {
        const uint32_t colour = bgr[0] | bgr[1] << 8 | static_cast<uint32_t>(bgr[2]) << 16;
        // The top 15 bits of the product give a slot from 0 to 32767. Colours that share a slot
        // evict each other, which costs a new search but never a wrong index.
        const uint32_t slot = (colour * 0x9E3779B1u) >> (32 - kSlotBits);
        if (keys_[slot] != colour + 1) {
            keys_[slot] = colour + 1;
            indices_[slot] = static_cast<uint8_t>(PalFindNearest(bgr[2], bgr[1], bgr[0], count, pal));
        }
        return indices_[slot];
    }

private:
    static constexpr int32_t kSlotBits = 15;
    static constexpr int64_t kSlots = int64_t{1} << kSlotBits;
    Buffer<uint32_t> keys_;  // colour + 1; 0 for an empty slot
    Buffer<uint8_t> indices_;
};

}  // namespace

[[gnu::target_clones("avx2", "default")]] void PalCellsOf(const uint8_t* p, int32_t step, int32_t* cells,
                                                          int32_t count) {
    if (step == 4) {
        for (ptrdiff_t i = 0; i < count; ++i) cells[i] = PalCell8(p[4 * i + 2], p[4 * i + 1], p[4 * i]);
    } else {
        for (ptrdiff_t i = 0; i < count; ++i) cells[i] = PalCell8(p[3 * i + 2], p[3 * i + 1], p[3 * i]);
    }
}

void PalClearWork(PalWork& work) {
    std::fill(std::begin(work.cells), std::end(work.cells), kPalEmpty);
    work.distinct = 0;
}

void PalCountWork(PalWork& work, const Qimg& img) {
    const int64_t pixels = ImgPixelCount(img);
    switch (pixels == 0 ? 0 : img.bpp) {
        case 8: CountIndices(work.cells, img, pixels); break;
        case 15: CountWords<false>(work.cells, img.data, pixels); break;
        case 16: CountWords<true>(work.cells, img.data, pixels); break;
        case 24: CountBytes(work.cells, img.data, 3, pixels); break;
        case 32: CountBytes(work.cells, img.data, 4, pixels); break;
        default: break;
    }
}

void PalInit() {
    Monitored("PalOpt.PalInit", [&] {
        if (quantP == nullptr) {
            MemAlloc(quantP, 1, 116, "PalOpt.PalInit.quantP");
            std::memset(quantP, 0, sizeof *quantP);  // a remap before any reduction reads defined values
        }
        // Zeroed cells would each count as one pixel, so they are set to kPalEmpty here, also when
        // the block already existed.
        PalClearVars();
    });
}

void PalClearVars() {
    Monitored("PalOpt.PalClearVars", [&] { PalClearWork(SharedWork()); });
}

void PalCountColors(const Qimg& img) {
    Monitored("PalOpt.PalCountColors", [&] { PalCountWork(SharedWork(), img); });
}

void PalReduce(int32_t n) {
    Monitored("PalOpt.PalReduce", [&] { PalReduceWork(SharedWork(), n); });
}

void PalRemap(const Qimg& src, Qimg& dst, int32_t mode) {
    Monitored("PalOpt.PalRemap", [&] { PalRemapWork(SharedWork(), src, dst, mode); });
}

void PalDone() {
    TraceEnter("PalOpt.PalDone");
    MemFree(quantP);
    TraceLeave();
}

const PalWork* PalGetWork() { return quantP; }

int32_t PalFindNearest(int32_t r, int32_t g, int32_t b, int32_t count, const uint8_t* pal) {
    const int32_t entries = std::clamp(count, 1, 256);
    int32_t best = kCellMax;
    int32_t result = 0;
    for (int32_t i = 0; i < entries; ++i, pal += 3) {
        const int32_t dg = (g - pal[1]) * (g - pal[1]) * 3481;
        // The green term alone rules out most distant entries early. With 8-bit channels the full
        // distance is at most 255 * 255 * 4502 = 292742550, which fits 32 bits and lets entry 0
        // always replace the initial best.
        if (dg > best) continue;
        const int32_t d = (r - pal[2]) * (r - pal[2]) * 900 + dg + (b - pal[0]) * (b - pal[0]) * 121;
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

void Remap24ToFixedPal(const Qimg& src, Qimg& dst, const uint8_t* pal, int32_t count) {
    Monitored("PalOpt.Remap24ToFixedPal", [&] {
        const int64_t pixels = ImgPixelCount(src);
        if (pixels == 0 || src.bpp != 24) return;
        Image out;
        _imgalloc_(*out, src.width, src.height, 8, 1390, "PalOpt.Remap24ToFixedPal.img8bit");
        NearestCache cache;
        const uint8_t* p = src.data;
        uint8_t index = 0;
        for (int64_t i = 0; i < pixels; ++i, p += 3) {
            // A run of equal pixels keeps the last index; the test for i == 0 prevents a read
            // before the first pixel.
            if (i == 0 || std::memcmp(p, p - 3, 3) != 0) index = cache.Find(p, count, pal);
            out->data[i] = index;
        }
        std::memcpy(out->pal, pal, sizeof out->pal);
        ImgReplace(dst, out);
    });
}

void ConvTo8bit(const Qimg& src, Qimg& dst, int32_t mode) {
    Monitored("PalOpt.ConvTo8bit", [&] {
        // A block of its own: a host may call this from inside a conversion that holds the shared one.
        const Buffer<PalWork> work(1, 117, "PalOpt.ConvTo8bit.quantP");
        PalClearWork(work[0]);
        PalCountWork(work[0], src);
        PalReduceWork(work[0], 256);
        PalRemapWork(work[0], src, dst, mode);
    });
}

std::array<int32_t, 513> MakeErrTable(int32_t weight) {
    std::array<int32_t, 513> t{};
    for (int32_t i = 0; i < 20; ++i) {
        // i * weight / 16 rounded to the nearest integer, halves to even.
        int32_t e = i * weight / 16;
        const int32_t rest = i * weight % 16;
        if (rest > 8 || (rest == 8 && e % 2 == 1)) ++e;
        t[256 + i] = e;
        t[256 - i] = -e;
        // The ranges meet at 275 and 294, where i = 0 writes a zero that i = 19 later overwrites,
        // so i must ascend. For weight 7, i = 8 gives 3.5, rounded to 4, and errors 8, 27 and 46
        // pass on 4, 2 and 1.
        t[275 + i] = e / 2;
        t[237 - i] = -(e / 2);
        t[294 + i] = e / 4;
        t[218 - i] = -(e / 4);
    }
    return t;
}

}  // namespace kiv
