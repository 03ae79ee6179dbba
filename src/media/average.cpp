// The running average of a series of frames: one sum of blue, green and red per pixel.
#include <cstdint>
#include <cstring>
#include <limits>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/filters.h"
#include "media/image.h"

namespace kiv {

namespace {

// The state that ImgAverage and ImgAverageGet share. The first frame fixes the size and allocates
// three sums per pixel, row after row; valid then stays true until ImgAverageClear, and later
// frames must have the same size.
struct AverageRec {
    bool valid = false;
    Buffer<uint32_t> sums;
    int32_t width = 0;
    int32_t height = 0;
    int32_t count = 0;
};

AverageRec average;

// More frames than this could carry a sum of full-intensity channels past 32 bits.
constexpr int64_t kMaxAveraged = std::numeric_limits<uint32_t>::max() / 255;

// One row of img as blue, green, red bytes.
void RowToBgr(const Qimg& img, int32_t y, uint8_t* bgr) {
    const uint8_t* in = ImgRow(img, y).data();
    const int64_t width = img.width;
    switch (img.bpp) {
        case 8:
            // Each palette entry is 3 bytes, so pixel value 5 copies bytes 15 to 17.
            for (int64_t x = 0; x < width; ++x) std::memcpy(bgr + 3 * x, img.pal + ptrdiff_t{3} * in[x], 3);
            break;
        case 15: Conv15To24(width, bgr, in); break;
        case 16: Conv16To24(width, bgr, in); break;
        case 24: std::memcpy(bgr, in, static_cast<size_t>(3 * width)); break;
        default: Conv32To24(width, bgr, in); break;
    }
}

}  // namespace

// A fresh record also drops the size, so the next series may start with another one.
void ImgAverageClear() { average = AverageRec{}; }

void ImgAverage(const Qimg& img) {
    Monitored("Impress.ImgAverage", [&] {
        if (ImgPixelCount(img) == 0) SetError(GeneralError::OutOfRange);
        if (img.bpp != 8 && img.bpp != 15 && img.bpp != 16 && img.bpp != 24 && img.bpp != 32)
            SetError(ImageError::NotSupported);
        if (average.valid && (img.width != average.width || img.height != average.height))
            SetError(GeneralError::OutOfRange);
        // The limit is 4294967295 / 255 = 16843009 frames: that many white frames just fill a
        // 32-bit sum.
        if (average.count >= kMaxAveraged) SetError(GeneralError::OutOfRange);
        Buffer<uint8_t> row(int64_t{img.width} * 3, 2523, "Impress.ImgAverage.row");
        if (!average.valid) {
            average.sums.Allocate(int64_t{img.width} * img.height * 3, 2522, "Impress.ImgAverage.AverageRec.buffer");
            average.sums.Zero();
            average.count = 0;
            average.valid = true;
            average.width = img.width;
            average.height = img.height;
        }
        for (int32_t y = 0; y < img.height; ++y) {
            RowToBgr(img, y, row.data());
            // The cast makes the whole product 64 bits wide, so that a large image does not
            // overflow the row offset.
            uint32_t* sum = average.sums.data() + int64_t{y} * img.width * 3;
            for (int64_t i = 0; i < row.size(); ++i) sum[i] += row[i];
        }
        ++average.count;
    });
}

void ImgAverageGet(Qimg& img) {
    Monitored("Impress.ImgAverageGet", [&] {
        if (!average.valid) SetError(group::kImage, kTextOnlyCode);
        _imgalloc_(img, average.width, average.height, 24, 2582, "Impress.ImgAverageGet.imgResult");
        const auto count = static_cast<uint32_t>(average.count);
        // The division drops the fraction: 255 and 254 sum to 509 and give 254. The sums stay as
        // they are, so more frames can be added and the average read again.
        for (int64_t i = 0; i < average.sums.size(); ++i) img.data[i] = static_cast<uint8_t>(average.sums[i] / count);
    });
}

}  // namespace kiv
