// The steps of palette optimisation on a given work block, shared by the routines on the
// process-wide block and by ConvTo8bit on its own.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kiv.h"
#include "media/palette.h"

namespace kiv {

void PalClearWork(PalWork& work);
void PalCountWork(PalWork& work, const Qimg& img);
void PalReduceWork(PalWork& work, int32_t n);
void PalRemapWork(PalWork& work, const Qimg& src, Qimg& dst, int32_t mode);

// The pixels that the colour loops take at a time: first their cells, in a loop that runs on
// vectors, then the cells' values.
inline constexpr int32_t kPalRun = 1024;
// The cells of count pixels of step bytes (3 or 4, blue, green and red first).
void PalCellsOf(const uint8_t* p, int32_t step, int32_t* cells, int32_t count);

// Calls take(pixel number, cell) for each of the pixels of step bytes, their cells worked out
// kPalRun at a time.
template <typename Take>
void PalForEachCell(const uint8_t* p, int32_t step, int64_t pixels, Take&& take) {
    int32_t run[kPalRun];
    for (int64_t i = 0; i < pixels; i += kPalRun) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kPalRun, pixels - i));
        PalCellsOf(p + i * step, step, run, n);
        for (int32_t j = 0; j < n; ++j) take(i + j, run[j]);
    }
}

// The ordered-dither thresholds: the 64 levels round(k * 255 / 63), each 256 times, scattered
// as blue noise over a tile of 128 x 128 that repeats with no shorter period.
extern const uint8_t kDitherMatrix[128][128];

}  // namespace kiv
