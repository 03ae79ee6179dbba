// Helpers for the tests of the codecs that stand on libtiff, libjpeg and libpng: ImageMagick makes
// the fixtures and decodes what we write, and images are compared as RGBA bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "kiv.h"
#include "test_util.h"

namespace kiv_test {

// A deterministic colour pattern of 37 x 23 pixels, and the same with an alpha gradient.
inline const std::string kPattern = "-size 37x23 -seed 7 plasma:";
inline const std::string kPatternAlpha =
    kPattern + " \\( -size 37x23 gradient: \\) -alpha off -compose CopyOpacity -composite";

inline bool Magick(const std::string& args) { return std::system(("convert " + args + " 2>/dev/null").c_str()) == 0; }

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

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

struct ErrorPair {
    int32_t group = 0;
    int32_t code = 0;
    bool operator==(const ErrorPair&) const = default;
};
inline constexpr int32_t kText = 0x7FFFFFFF;  // a library's message of group 1

// Runs a routine as an export would and gives the error it raised, (0, 0) for none.
template <class Body>
ErrorPair Outcome(Body&& body) {
    const kiv::ExportBase base;
    kiv::ClearError();
    try {
        kiv::Monitored("Test.Routine", body);
    } catch (const kiv::EMon&) {
        return {kiv::GetErrorGroup(), kiv::GetErrorCode()};
    }
    return {};
}

inline std::ostream& operator<<(std::ostream& out, const ErrorPair& e) {
    return out << "(" << e.group << ", " << e.code << ")";
}

}  // namespace kiv_test
