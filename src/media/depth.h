// Depth conversion of images between 8, 15, 16, 24 and 32 bits per pixel. Widening a channel
// shifts it left (the low bits 0), narrowing shifts it right; 8 bits get an optimised palette of
// the image's own colours or a grey ramp.
#pragma once

#include <cstdint>

#include "kiv.h"

namespace kiv {

// The dither codes of ImgConvBppEx, used when the target has 8 bits; any other code maps the
// colours without dithering.
inline constexpr int32_t kConvErrorDiffusion = 1;
inline constexpr int32_t kConvOrderedDither = 2;
inline constexpr int32_t kConvGrey = 3;

// dst becomes src at bpp bits per pixel; src and dst may be the same record. After a failure
// dst is as it was.
void ImgConvBppEx(const Qimg& src, Qimg& dst, int32_t bpp, int32_t dither);
void ImgConvBpp(const Qimg& src, Qimg& dst, int32_t bpp);

// Converts count pixels of step bytes into 3-byte pixels: step 3 or 4 takes the first three bytes
// of each, exchanging the first and the third when swap is set; step 2 widens a 5-5-5 word into
// red, green, blue bytes, or blue, green, red when swap is set. Another step writes nothing.
void RowTo24(bool swap, int32_t step, int64_t count, uint8_t* dst, const uint8_t* src);

// The column of a depth in the tables that hold a value for each of 8, 15, 16, 24 and 32 bits per
// pixel and a sixth for any other depth.
inline constexpr int32_t kOtherDepthColumn = 5;
constexpr int32_t DepthColumn(int32_t bpp) {
    switch (bpp) {
        case 8: return 0;
        case 15: return 1;
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return kOtherDepthColumn;
    }
}

}  // namespace kiv
