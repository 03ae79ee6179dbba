// Blue, green, red pixels to the planes of 4:2:0 video in BT.601 limited range (Y 16 to 235,
// Cb and Cr 16 to 240), as MPEG encoders take them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv {

struct Yuv420Planes {
    uint8_t* y;
    uint8_t* cb;
    uint8_t* cr;
    ptrdiff_t yStride, cStride;
};

// Rows of width * 3 bytes, top row first, bgrStride bytes apart. Each sample is the nearest
// integer to the exact value of its matrix; a chroma sample is that of the mean colour of its
// 2 x 2 pixels (its last column and row repeat the edge pixels at odd sizes). The chroma planes
// hold (width + 1) / 2 by (height + 1) / 2 samples.
void BgrToYuv420(const uint8_t* bgr, ptrdiff_t bgrStride, int32_t width, int32_t height, const Yuv420Planes& out);

}  // namespace kiv
