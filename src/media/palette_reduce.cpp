// Reduction of the histogram to a palette: boxes of the colour cube are cut along the axis of
// greatest weighted variance until there are as many boxes as entries wanted, and each box gives
// its mean colour and its cells their index.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "media/palette.h"
#include "media/palette_work.h"

namespace kiv {
namespace {

constexpr int32_t kAxes = 3;
constexpr int32_t kAxisWeight[kAxes] = {900, 3481, 121};  // red, green, blue

struct Bounds {
    int32_t lo[kAxes];
    int32_t hi[kAxes];
};

Bounds BoundsOf(const PalBox& box) { return {{box.rMin, box.gMin, box.bMin}, {box.rMax, box.gMax, box.bMax}}; }

// Per plane of each axis: the cells seen in it and the sum of their values (pixels - 1).
struct Planes {
    int64_t seen[kAxes][64];
    int64_t value[kAxes][64];

    int64_t Weight(int32_t axis, int32_t plane) const { return seen[axis][plane] + value[axis][plane]; }
};

void SumPlanes(const PalWork& work, const Bounds& box, Planes& planes) {
    std::memset(&planes, 0, sizeof planes);
    for (int32_t b = box.lo[2]; b <= box.hi[2]; ++b) {
        for (int32_t g = box.lo[1]; g <= box.hi[1]; ++g) {
            const int32_t* row = work.cells + PalCell(0, g, b);
            for (int32_t r = box.lo[0]; r <= box.hi[0]; ++r) {
                const int32_t v = row[r];
                if (v < 0) continue;
                const int32_t at[kAxes] = {r, g, b};
                for (int32_t a = 0; a < kAxes; ++a) {
                    ++planes.seen[a][at[a]];
                    planes.value[a][at[a]] += v;
                }
            }
        }
    }
}

// sum / total rounded to the nearest integer, halves to even.
int32_t RoundedQuotient(int64_t sum, int64_t total) {
    int64_t q = sum / total;
    const int64_t twice = 2 * (sum - q * total);
    if (twice > total || (twice == total && q % 2 == 1)) ++q;
    return static_cast<int32_t>(q);
}

// Shrinks the box to its seen cells and computes its extent, variances and split planes.
void Measure(const PalWork& work, PalBox& box) {
    Bounds bounds = BoundsOf(box);
    Planes planes;
    SumPlanes(work, bounds, planes);
    for (int32_t a = 0; a < kAxes; ++a) {
        int32_t lo = bounds.lo[a];
        int32_t hi = bounds.hi[a];
        while (lo <= hi && planes.seen[a][lo] == 0) ++lo;
        while (hi >= lo && planes.seen[a][hi] == 0) --hi;
        if (lo > hi) break;  // nothing seen: the box keeps its bounds
        bounds.lo[a] = lo;
        bounds.hi[a] = hi;
    }
    int64_t total = 0;
    for (int32_t r = bounds.lo[0]; r <= bounds.hi[0]; ++r) total += planes.Weight(0, r);

    double variance[kAxes];
    int32_t split[kAxes];
    for (int32_t a = 0; a < kAxes; ++a) {
        int64_t sum = 0;
        for (int32_t p = bounds.lo[a]; p <= bounds.hi[a]; ++p) sum += p * planes.Weight(a, p);
        const int32_t mean = total == 0 ? 0 : RoundedQuotient(sum, total);
        const auto term = [&](int32_t p) {
            return static_cast<double>(planes.value[a][p]) *
                   static_cast<double>((p - mean) * (p - mean) * kAxisWeight[a]);
        };
        variance[a] = 0.0;
        for (int32_t p = bounds.lo[a]; p <= bounds.hi[a]; ++p) variance[a] += term(p);
        split[a] = bounds.lo[a];
        double acc = 0.0;
        for (int32_t p = bounds.lo[a]; p < bounds.hi[a]; ++p) {
            acc += term(p);
            if (acc > 0.5 * variance[a]) break;
            split[a] = p;
        }
    }

    box.rMin = bounds.lo[0], box.rMax = bounds.hi[0];
    box.gMin = bounds.lo[1], box.gMax = bounds.hi[1];
    box.bMin = bounds.lo[2], box.bMax = bounds.hi[2];
    box.rLen = box.rMax - box.rMin;
    box.gLen = box.gMax - box.gMin;
    box.bLen = box.bMax - box.bMin;
    box.extent = box.rLen * box.rLen * 900 + box.gLen * box.gLen * 3481 + box.bLen * box.bLen * 121;
    box.varR = variance[0], box.varG = variance[1], box.varB = variance[2];
    box.splitR = split[0], box.splitG = split[1], box.splitB = split[2];
}

// The box and axis of greatest variance among the boxes of more than one cell, the first on a
// tie; an axis along which the box is one plane thick cannot be cut and is passed over.
std::pair<int32_t, int32_t> ChooseCut(const PalWork& work) {
    double best = -1.0;
    std::pair<int32_t, int32_t> choice{-1, 0};
    for (int32_t i = 0; i < work.boxCount; ++i) {
        const PalBox& box = work.boxes[i];
        if (box.extent <= 0) continue;
        const int32_t length[kAxes] = {box.rLen, box.gLen, box.bLen};
        const double variance[kAxes] = {box.varR, box.varG, box.varB};
        for (int32_t a = 0; a < kAxes; ++a) {
            if (length[a] > 0 && variance[a] > best) {
                best = variance[a];
                choice = {i, a};
            }
        }
    }
    return choice;
}

void SplitBoxes(PalWork& work) {
    work.boxes[0] = PalBox{0, 63, 0, 63, 0, 63, 0, 0, 0, 0, 0.0, 0.0, 0.0, 0, 0, 0};
    work.boxCount = 1;
    Measure(work, work.boxes[0]);
    while (work.boxCount < work.wanted) {
        const auto [chosen, axis] = ChooseCut(work);
        if (chosen < 0) break;
        PalBox& lower = work.boxes[chosen];
        PalBox& upper = work.boxes[work.boxCount++];
        upper = lower;
        switch (axis) {
            case 0: lower.rMax = lower.splitR, upper.rMin = lower.splitR + 1; break;
            case 1: lower.gMax = lower.splitG, upper.gMin = lower.splitG + 1; break;
            default: lower.bMax = lower.splitB, upper.bMin = lower.splitB + 1; break;
        }
        Measure(work, lower);
        Measure(work, upper);
    }
}

void SetEntry(PalWork& work, int32_t index, int32_t r8, int32_t g8, int32_t b8) {
    uint8_t* entry = work.palette + 3 * static_cast<ptrdiff_t>(index);
    entry[0] = static_cast<uint8_t>(work.correction[b8]);
    entry[1] = static_cast<uint8_t>(work.correction[g8]);
    entry[2] = static_cast<uint8_t>(work.correction[r8]);
}

// Each box's unrounded mean colour becomes its entry, and every cell of the box its index.
void MakeHighPalette(PalWork& work) {
    Planes planes;
    for (int32_t i = 0; i < work.boxCount; ++i) {
        const Bounds box = BoundsOf(work.boxes[i]);
        SumPlanes(work, box, planes);
        int64_t total = 0;
        int64_t sum[kAxes] = {};
        for (int32_t a = 0; a < kAxes; ++a) {
            for (int32_t p = box.lo[a]; p <= box.hi[a]; ++p) {
                sum[a] += p * planes.Weight(a, p);
                if (a == 0) total += planes.Weight(a, p);
            }
        }
        const auto channel = [&](int32_t a) { return total == 0 ? 0 : static_cast<int32_t>(4 * sum[a] / total); };
        SetEntry(work, i, channel(0), channel(1), channel(2));
        for (int32_t b = box.lo[2]; b <= box.hi[2]; ++b)
            for (int32_t g = box.lo[1]; g <= box.hi[1]; ++g)
                std::fill(work.cells + PalCell(box.lo[0], g, b), work.cells + PalCell(box.hi[0], g, b) + 1, i);
    }
}

// One entry per colour seen, in the order of the cells.
void MakeLowPalette(PalWork& work) {
    int32_t k = 0;
    for (int32_t cell = 0; cell < kPalCells; ++cell) {
        if (work.cells[cell] == kPalEmpty) continue;
        SetEntry(work, k, 4 * (cell & 63), 4 * (cell >> 6 & 63), 4 * (cell >> 12));
        work.cells[cell] = k++;
    }
}

void MoveDarkestFirst(PalWork& work) {
    const int32_t k = PalFindNearest(0, 0, 0, work.wanted, work.palette);
    if (k == 0) return;
    for (int32_t c = 0; c < 3; ++c) std::swap(work.palette[c], work.palette[3 * k + c]);
    for (int32_t& cell : work.cells) {
        if (cell == 0)
            cell = k;
        else if (cell == k)
            cell = 0;
    }
}

}  // namespace

void PalReduceWork(PalWork& work, int32_t n) {
    std::memset(work.palette, 255, sizeof work.palette);
    work.wanted = std::clamp(n, 2, 256);
    work.distinct = static_cast<int32_t>(
        std::count_if(std::begin(work.cells), std::end(work.cells), [](int32_t v) { return v != kPalEmpty; }));
    for (int32_t i = 0; i < 256; ++i) work.correction[i] = i < 4 ? 0 : i;
    if (work.distinct > work.wanted) {
        SplitBoxes(work);
        MakeHighPalette(work);
    } else {
        MakeLowPalette(work);
    }
    MoveDarkestFirst(work);
}

}  // namespace kiv
