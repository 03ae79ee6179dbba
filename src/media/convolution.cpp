// The 3 x 3 convolution filters. Each channel byte is computed from the same channel of the nine
// pixels around it; the first and last row stand in for the missing rows above and below, and at
// either end of a row the pixel itself stands in for its missing neighbour.
#include <cstdint>
#include <cstring>

#include "foundation/errors.h"
#include "media/filters.h"
#include "media/image.h"
#include "media/image_op.h"

namespace kiv {

namespace {

// Coefficients row above left to right, then the pixel's row, then the row below.
struct FilterKernel {
    int16_t c[9];
    int16_t shift;
    int16_t bias;
};

constexpr FilterKernel kSoften{{1, 1, 1, 1, 8, 1, 1, 1, 1}, 4, 0};
constexpr FilterKernel kSharpen{{0, -1, 0, -1, 8, -1, 0, -1, 0}, 2, 0};
constexpr FilterKernel kFindEdges{{-1, -3, -1, -3, 16, -3, -1, -3, -1}, 0, 0};
constexpr FilterKernel kEdgeEnhance{{-1, -2, -1, -2, 16, -2, -1, -2, -1}, 2, 0};

enum class Kernel { Soften, Sharpen, FindEdges, EdgeEnhance };

// The products are added with 16-bit wrap-around and the sum taken as signed; the shift is
// arithmetic.
template <FilterKernel K>
[[gnu::always_inline]] inline uint8_t Tap(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8) {
    const auto sum = static_cast<int16_t>(K.c[0] * a0 + K.c[1] * a1 + K.c[2] * a2 + K.c[3] * a3 + K.c[4] * a4 +
                                          K.c[5] * a5 + K.c[6] * a6 + K.c[7] * a7 + K.c[8] * a8);
    const int v = (sum >> K.shift) + K.bias;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One pixel whose neighbours to the left and right lie l and r bytes away (0 at a row's ends).
template <FilterKernel K>
[[gnu::always_inline]] inline void Edge(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out,
                                        int64_t l, int64_t r) {
    for (int c = 0; c < 3; ++c)
        out[c] = Tap<K>(up[c - l], up[c], up[c + r], mid[c - l], mid[c], mid[c + r], down[c - l], down[c], down[c + r]);
}

template <FilterKernel K>
[[gnu::always_inline]] inline void Rows(const ImgOpWork& work) {
    const int64_t width = work.dstWidth;
    const int64_t height = work.dstHeight;
    const int64_t row = work.srcRow;
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* mid = work.srcData + y * row;
        const uint8_t* up = y > 0 ? mid - row : mid;
        const uint8_t* down = y + 1 < height ? mid + row : mid;
        uint8_t* out = work.dstData + y * work.dstRow;
        if (width == 1) {
            Edge<K>(up, mid, down, out, 0, 0);
            continue;
        }
        Edge<K>(up, mid, down, out, 0, 3);
        const int64_t last = (width - 1) * 3;
        for (int64_t j = 3; j < last; ++j)
            out[j] =
                Tap<K>(up[j - 3], up[j], up[j + 3], mid[j - 3], mid[j], mid[j + 3], down[j - 3], down[j], down[j + 3]);
        Edge<K>(up + last, mid + last, down + last, out + last, 3, 0);
    }
}

// The loops are compiled twice: for AVX2 where the processor has it, and for any x86-64.
[[gnu::target_clones("avx2", "default")]] void Convolve(Kernel kernel, const ImgOpWork& work) {
    switch (kernel) {
        case Kernel::Soften: Rows<kSoften>(work); break;
        case Kernel::Sharpen: Rows<kSharpen>(work); break;
        case Kernel::FindEdges: Rows<kFindEdges>(work); break;
        case Kernel::EdgeEnhance: Rows<kEdgeEnhance>(work); break;
    }
}

void AutoFilter_(ImgOp op, Kernel kernel, const Qimg& src, Qimg& dst) {
    Monitored("Impress.AutoFilter_",
              [&] { ImgApply(op, src, dst, [&](const ImgOpWork& work) { Convolve(kernel, work); }); });
}

}  // namespace

void ImgSoften(const Qimg& src, Qimg& dst) {
    Monitored("Impress.ImgSoften", [&] { AutoFilter_(ImgOp::Soften, Kernel::Soften, src, dst); });
}

void ImgSharpen(const Qimg& src, Qimg& dst) {
    Monitored("Impress.ImgSharpen", [&] { AutoFilter_(ImgOp::Sharpen, Kernel::Sharpen, src, dst); });
}

void ImgFindEdges(const Qimg& src, Qimg& dst) {
    Monitored("Impress.ImgFindEdges", [&] { AutoFilter_(ImgOp::FindEdges, Kernel::FindEdges, src, dst); });
}

void ImgEdgeEnhance(const Qimg& src, Qimg& dst) {
    Monitored("Impress.ImgEdgeEnhance", [&] { AutoFilter_(ImgOp::EdgeEnhance, Kernel::EdgeEnhance, src, dst); });
}

}  // namespace kiv
