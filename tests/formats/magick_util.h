// Helpers for the tests of the codecs that stand on libtiff, libjpeg and libpng: ImageMagick makes
// the fixtures and decodes what we write, and images are compared as RGBA bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "formats/image_check.h"
#include "foundation/errors.h"
#include "foundation/memory.h"
#include "kiv.h"
#include "media/depth.h"
#include "media/image.h"
#include "test_util.h"

namespace kiv_test {

// A deterministic colour pattern of 37 x 23 pixels, and the same with an alpha gradient.
inline const std::string kPattern = "-size 37x23 -seed 7 plasma:";
inline const std::string kPatternAlpha =
    kPattern + " \\( -size 37x23 gradient: \\) -alpha off -compose CopyOpacity -composite";

inline bool Magick(const std::string& args) { return Shell("convert " + args) == 0; }

// ImageMagick's decoding of a file as 8-bit RGBA.
inline std::vector<uint8_t> MagickRgba(const TempDir& dir, const std::string& file) {
    const std::string out = dir / "magick.rgba";
    if (!Magick(file + " -colorspace sRGB -depth 8 rgba:" + out)) return {};
    return ReadBytes(out);
}

// Our image as 8-bit RGBA: palettes looked up, no alpha taken as opaque.
inline std::vector<uint8_t> OurRgba(const Qimg& img) {
    std::vector<uint8_t> rgba;
    for (int64_t i = 0; i < int64_t{img.width} * img.height; ++i) {
        const uint8_t* p = img.data + i * img.bypp;
        const uint8_t* bgr = img.bypp == 1 ? img.pal + 3 * p[0] : p;
        rgba.insert(rgba.end(), {bgr[2], bgr[1], bgr[0], img.bypp == 4 ? p[3] : uint8_t{255}});
    }
    return rgba;
}

// The largest difference of any byte; 256 when the sizes differ.
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

using ErrorPair = std::pair<int32_t, int32_t>;
inline constexpr ErrorPair kNoError{0, 0};
inline constexpr int32_t kText = 0x7FFFFFFF;  // a library's message of group 1

// A 16-bit image of 5-6-5 pixels, and what it is at 24 bits.
struct Rgb565 {
    kiv::Image img;
    kiv::Image expected;
    Rgb565() {
        kiv::_imgalloc_(*img, 11, 7, 16, 1, "Test.img");
        for (int32_t i = 0; i < img->size; ++i) img->data[i] = static_cast<uint8_t>(i * 37 + 11);
        kiv::ImgConvBpp(*img, *expected, 24);
    }
};

}  // namespace kiv_test
