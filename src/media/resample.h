// Smooth resampling: rows and columns that are dropped are averaged into those kept, rows and
// columns that are added are interpolated from their neighbours. Fixed point: 100000 stands for
// one source pixel or row.
#pragma once

#include <cstdint>

#include "kiv.h"

namespace kiv {

// dst becomes src resampled to width x height at 24 bits; src and dst may be the same record.
// A width or height below 1 is (4, 1) and leaves dst as it was.
void ImgResample(const Qimg& src, Qimg& dst, int32_t width, int32_t height);

// The resampling itself, between two blocks of 24-bit pixels with rows of width x 3 bytes.
void Resample24(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, uint8_t* dst, int32_t width, int32_t height);

}  // namespace kiv
