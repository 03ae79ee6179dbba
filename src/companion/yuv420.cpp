#include "companion/yuv420.h"

#include <algorithm>

namespace kiv {
namespace {

// The matrix in 16-bit fixed point, for values 0 to 255: luma spans 219 steps, chroma 224.
constexpr int kShift = 16;
constexpr double kLuma = 219.0 / 255.0, kChroma = 224.0 / 255.0;
constexpr double kKr = 0.299, kKb = 0.114;

constexpr int32_t Fixed(double v) { return static_cast<int32_t>(v * (1 << kShift) + (v >= 0 ? 0.5 : -0.5)); }

constexpr int32_t kYr = Fixed(kKr * kLuma), kYg = Fixed((1 - kKr - kKb) * kLuma), kYb = Fixed(kKb * kLuma);
// Each chroma row sums to zero, so that every grey has 128.
constexpr int32_t kCbb = Fixed(0.5 * kChroma), kCbr = Fixed(-0.5 * kKr / (1 - kKb) * kChroma), kCbg = -kCbb - kCbr;
constexpr int32_t kCrr = Fixed(0.5 * kChroma), kCrb = Fixed(-0.5 * kKb / (1 - kKr) * kChroma), kCrg = -kCrr - kCrb;
constexpr int32_t kYBase = (16 << kShift) + (1 << (kShift - 1));
// Chroma comes from sums of four pixels, two more bits.
constexpr int kCShift = kShift + 2;
constexpr int32_t kCBase = (128 << kCShift) + (1 << (kCShift - 1));

// Pixels at a time: the chroma terms of a block wait on the stack for their pairs.
constexpr ptrdiff_t kBlock = 256;

uint8_t Chroma(int32_t fourPixels) { return static_cast<uint8_t>((fourPixels + kCBase) >> kCShift); }

}  // namespace

// The loops are compiled twice: for AVX2 where the processor has it, and for any x86-64. Their
// results are the same integers either way. The matrix is linear, so that summing each pixel's
// chroma terms gives exactly the terms of the summed colour.
[[gnu::target_clones("avx2", "default")]] void BgrToYuv420(const uint8_t* bgr, ptrdiff_t bgrStride, int32_t width,
                                                           int32_t height, const Yuv420Planes& out) {
    int32_t cbTerms[kBlock], crTerms[kBlock];
    for (ptrdiff_t row = 0; row < height; row += 2) {
        const bool pair = row + 1 < height;
        const uint8_t* top = bgr + row * bgrStride;
        const uint8_t* bottom = pair ? top + bgrStride : top;
        uint8_t* yTop = out.y + row * out.yStride;
        uint8_t* yBottom = pair ? yTop + out.yStride : yTop;
        uint8_t* cb = out.cb + row / 2 * out.cStride;
        uint8_t* cr = out.cr + row / 2 * out.cStride;
        for (ptrdiff_t x0 = 0; x0 < width; x0 += kBlock) {
            const ptrdiff_t n = std::min<ptrdiff_t>(kBlock, width - x0);
            const uint8_t* t = top + 3 * x0;
            const uint8_t* u = bottom + 3 * x0;
            for (ptrdiff_t x = 0; x < n; ++x) {
                const int32_t b0 = t[3 * x], g0 = t[3 * x + 1], r0 = t[3 * x + 2];
                const int32_t b1 = u[3 * x], g1 = u[3 * x + 1], r1 = u[3 * x + 2];
                yTop[x0 + x] = static_cast<uint8_t>((kYb * b0 + kYg * g0 + kYr * r0 + kYBase) >> kShift);
                yBottom[x0 + x] = static_cast<uint8_t>((kYb * b1 + kYg * g1 + kYr * r1 + kYBase) >> kShift);
                const int32_t b = b0 + b1, g = g0 + g1, r = r0 + r1;
                cbTerms[x] = kCbb * b + kCbg * g + kCbr * r;
                crTerms[x] = kCrb * b + kCrg * g + kCrr * r;
            }
            for (ptrdiff_t i = 0; i < n / 2; ++i) {
                cb[x0 / 2 + i] = Chroma(cbTerms[2 * i] + cbTerms[2 * i + 1]);
                cr[x0 / 2 + i] = Chroma(crTerms[2 * i] + crTerms[2 * i + 1]);
            }
            if (n % 2 != 0) {
                cb[x0 / 2 + n / 2] = Chroma(2 * cbTerms[n - 1]);
                cr[x0 / 2 + n / 2] = Chroma(2 * crTerms[n - 1]);
            }
        }
    }
}

}  // namespace kiv
