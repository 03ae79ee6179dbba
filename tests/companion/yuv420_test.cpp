// The conversion to 4:2:0 video against ffmpeg's conversion of the same pixels with a box filter
// for chroma, and against the standard's values of the primaries.
#include "companion/yuv420.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_util.h"

namespace {

using namespace kiv;
using Bytes = std::vector<uint8_t>;

struct Converted {
    Bytes y, cb, cr;
};

// Our conversion of tightly packed rows, through strides with a margin that must stay untouched.
Converted Ours(const Bytes& bgr, ptrdiff_t w, ptrdiff_t h) {
    constexpr uint8_t kMargin = 0xA5;
    const ptrdiff_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const ptrdiff_t inStride = 3 * w + 7, yStride = w + 5, cStride = cw + 3;
    Bytes in(static_cast<size_t>(inStride * h), 0xFF);
    for (ptrdiff_t r = 0; r < h; ++r) std::copy_n(bgr.data() + 3 * w * r, 3 * w, in.data() + r * inStride);
    Bytes y(static_cast<size_t>(yStride * h), kMargin), cb(static_cast<size_t>(cStride * ch), kMargin), cr = cb;
    BgrToYuv420(in.data(), inStride, static_cast<int32_t>(w), static_cast<int32_t>(h),
                {y.data(), cb.data(), cr.data(), yStride, cStride});
    Converted out;
    const auto take = [&](const Bytes& plane, ptrdiff_t stride, ptrdiff_t pw, ptrdiff_t ph, Bytes& to) {
        for (ptrdiff_t r = 0; r < ph; ++r) {
            const uint8_t* row = plane.data() + r * stride;
            to.insert(to.end(), row, row + pw);
            EXPECT_TRUE(std::all_of(row + pw, row + stride, [](uint8_t v) { return v == kMargin; }))
                << "margin of row " << r;
        }
    };
    take(y, yStride, w, h, out.y);
    take(cb, cStride, cw, ch, out.cb);
    take(cr, cStride, cw, ch, out.cr);
    return out;
}

// ffmpeg's conversion: accurate rounding, every pixel's chroma, and the area filter, which
// shrinks by two as the mean of each 2 x 2 block. An odd size is first made even by repeating
// the last column or row, which gives the edge samples their stated meaning; luma is then cut
// back to the size.
Converted Theirs(const Bytes& bgr, ptrdiff_t w, ptrdiff_t h) {
    const ptrdiff_t ew = w + w % 2, eh = h + h % 2;
    Bytes even;
    for (ptrdiff_t r = 0; r < eh; ++r) {
        const uint8_t* row = bgr.data() + 3 * w * std::min(r, h - 1);
        even.insert(even.end(), row, row + 3 * w);
        if (ew != w) even.insert(even.end(), row + 3 * (w - 1), row + 3 * w);
    }
    kiv_test::TempDir dir;
    {
        std::ofstream raw(dir / "in.bgr", std::ios::binary);
        raw.write(reinterpret_cast<const char*>(even.data()), static_cast<std::streamsize>(even.size()));
    }
    const std::string size = std::to_string(ew) + "x" + std::to_string(eh);
    const std::string command = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgr24 -s " + size + " -i " +
                                (dir / "in.bgr") + " -sws_flags area+accurate_rnd+full_chroma_inp -pix_fmt yuv420p " +
                                "-f rawvideo " + (dir / "out.yuv");
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "out.yuv", std::ios::binary);
    const Bytes yuv{std::istreambuf_iterator<char>(in), {}};
    const auto ys = static_cast<size_t>(ew * eh), cs = ys / 4;
    if (yuv.size() != ys + 2 * cs) {
        ADD_FAILURE() << "ffmpeg gave " << yuv.size() << " bytes";
        return {};
    }
    Converted out{{}, Bytes(yuv.begin() + ys, yuv.begin() + ys + cs), Bytes(yuv.begin() + ys + cs, yuv.end())};
    for (ptrdiff_t r = 0; r < h; ++r) out.y.insert(out.y.end(), yuv.data() + ew * r, yuv.data() + ew * r + w);
    return out;
}

int MaxDifference(const Bytes& a, const Bytes& b) {
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

TEST(BgrToYuv420, AgreesWithFfmpegAtOddAndEvenSizes) {
    // 600 columns cross the converter's blocks of pixels.
    for (const auto& [w, h] :
         {std::pair<ptrdiff_t, ptrdiff_t>{16, 16}, {17, 9}, {1, 1}, {6, 3}, {33, 30}, {600, 6}, {515, 7}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Bytes bgr = kiv_test::Noise(static_cast<size_t>(3 * w * h), static_cast<uint32_t>(w * 31 + h));
        const Converted ours = Ours(bgr, w, h), theirs = Theirs(bgr, w, h);
        ASSERT_EQ(ours.y.size(), theirs.y.size());
        ASSERT_EQ(ours.cb.size(), theirs.cb.size());
        EXPECT_LE(MaxDifference(ours.y, theirs.y), 1);
        EXPECT_LE(MaxDifference(ours.cb, theirs.cb), 1);
        EXPECT_LE(MaxDifference(ours.cr, theirs.cr), 1);
    }
}

TEST(BgrToYuv420, PrimariesAndGreysTakeTheStandardValues) {
    struct Colour {
        uint8_t b, g, r, y, cb, cr;
    };
    for (const Colour& c :
         {Colour{0, 0, 0, 16, 128, 128}, Colour{255, 255, 255, 235, 128, 128}, Colour{128, 128, 128, 126, 128, 128},
          Colour{0, 0, 255, 81, 90, 240}, Colour{0, 255, 0, 145, 54, 34}, Colour{255, 0, 0, 41, 240, 110}}) {
        Bytes bgr;
        for (int i = 0; i < 5 * 3; ++i) bgr.insert(bgr.end(), {c.b, c.g, c.r});
        const Converted out = Ours(bgr, 5, 3);
        EXPECT_EQ(out.y, Bytes(15, c.y));
        EXPECT_EQ(out.cb, Bytes(6, c.cb));
        EXPECT_EQ(out.cr, Bytes(6, c.cr));
    }
}

}  // namespace
