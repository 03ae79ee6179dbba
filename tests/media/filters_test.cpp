/*
 * Checks the colour, convolution, deinterlacing and averaging filters against hand-worked pixels
 * or a plain reference version. Most filters take a source and a target, which may be the same
 * image, so several tests run in place. Averaging instead gathers frames in state kept between
 * calls, and its steps depend on the order in which they run.
 */
#include "media/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "image_fixture.h"
#include "media/depth.h"

namespace {

using namespace kiv;
using kiv_test::Bytes;
using kiv_test::FromBytes;
using kiv_test::Raised;
using kiv_test::RandomImage;

// One 24-bit pixel given as red, green, blue.
Image Rgb(int r, int g, int b) {
    // Takes red first but stores blue first, the order of pixels in memory.
    return FromBytes(1, 1, 24, {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)});
}

std::vector<uint8_t> Bgr(int r, int g, int b) {
    return {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)};
}

// A grey ramp image: pixel i has all three channels i.
Image Ramp() {
    std::vector<uint8_t> bytes;
    // One row, so the result for level v starts at byte 3 * v and a filter's whole table can be
    // read from the output.
    for (int i = 0; i < 256; ++i) bytes.insert(bytes.end(), 3, static_cast<uint8_t>(i));
    return FromBytes(256, 1, 24, bytes);
}

TEST(TableFilters, BrightnessAndContrast) {
    Image img = Rgb(10, 10, 10);
    ImgBrightness(*img, *img, 100, 0, -100);
    EXPECT_EQ(Bytes(*img), Bgr(255, 10, 0));
    img = Rgb(10, 10, 10);
    // The percentage is of 255 and the fraction is cut: 50% adds 127, so 10 becomes 137, while
    // minus 50% falls below 0 and is clamped.
    ImgBrightness(*img, *img, 50, 50, -50);
    EXPECT_EQ(Bytes(*img), Bgr(137, 137, 0));

    // Contrast turns about the middle: minus 100% brings both ends to 128, and 100% sends 127 to 0
    // and 128 to 255.
    struct Case {
        double percent;
        int in, out;
    } cases[] = {{0, 77, 77},    {-100, 0, 128}, {-100, 255, 128}, {100, 127, 0}, {100, 128, 255},
                 {50, 200, 237}, {50, 50, 11},   {-50, 200, 163},  {-50, 50, 89}};
    const Image ramp = Ramp();
    for (const auto& c : cases) {
        Image out;
        ImgContrast(*ramp, *out, c.percent, c.percent, c.percent);
        EXPECT_EQ(out->data[ptrdiff_t{3} * c.in], c.out) << c.percent << "% on " << c.in;
        EXPECT_EQ(out->data[ptrdiff_t{3} * c.in + 2], c.out);
    }
}

TEST(TableFilters, Gamma) {
    const Image ramp = Ramp();
    Image out;
    ImgGamma(*ramp, *out, 1.0, 1.0, 1.0);
    EXPECT_EQ(Bytes(*out), Bytes(*ramp));
    ImgGamma(*ramp, *out, 2.0, 2.0, 9.0);
    // Byte 194 is 3 * 64 + 2, the red of level 64. Gamma 2 gives 255 * sqrt(64 / 255) = 127.7,
    // rounded to 128.
    EXPECT_EQ(out->data[194], 128);
    EXPECT_EQ(out->data[0], 0);
    EXPECT_EQ(out->data[765], 255);
    // The blue value 9 is clamped to 5; a value that is not a number is neutral.
    Image five;
    ImgGamma(*ramp, *five, 5.0, 5.0, 5.0);
    EXPECT_EQ(out->data[192], five->data[192]);
    ImgGamma(*ramp, *out, std::nan(""), 1.0, 2.0);
    EXPECT_EQ(out->data[194], 64);
}

TEST(TableFilters, PalettesAndThirtyTwoBits) {
    Image indexed = FromBytes(2, 1, 8, {3, 4});
    SetGrayPalette(indexed->pal);
    ImgBrightness(*indexed, *indexed, 10, 10, 10);
    EXPECT_EQ(indexed->bpp, 8);
    EXPECT_EQ(Bytes(*indexed), (std::vector<uint8_t>{3, 4}));
    // At 8 bits the palette changes and the indices stay. Entry 3 was grey 3, and 10% adds 25.
    EXPECT_EQ(indexed->pal[9], 28);

    const Image four = FromBytes(1, 1, 32, {10, 20, 30, 40});
    Image out;
    ImgBrightness(*four, *out, 10, 10, 10);
    EXPECT_EQ(Bytes(*out), (std::vector<uint8_t>{35, 45, 55, 40}));
    ImgGamma(*four, *out, 2, 2, 2);
    // Brightness kept 32 bits and the fourth byte; gamma delivers 24 bits.
    EXPECT_EQ(out->bpp, 24);
}

TEST(Saturation, MovesChannelsApartOrTogether) {
    // In the first case the outer channels move away from 150 by as much as they were off it. With
    // 0 and 255 already at the limits, the middle channel alone moves, from 30 to 60. At minus 300
    // the channels meet at their mean, (0 + 90 + 30) / 3 = 40, and do not cross.
    struct Case {
        int percent;
        std::vector<uint8_t> in, out;
    } cases[] = {
        {100, Bgr(200, 150, 100), Bgr(250, 150, 50)},
        {-100, Bgr(200, 150, 100), Bgr(150, 150, 150)},
        // Green and red tie; green ranks as the maximum.
        {51, Bgr(200, 200, 100), Bgr(226, 225, 75)},
        {100, Bgr(0, 255, 30), Bgr(0, 255, 60)},
        {-300, Bgr(0, 90, 30), Bgr(40, 40, 40)},
        {0, Bgr(1, 2, 3), Bgr(1, 2, 3)},
    };
    for (const auto& c : cases) {
        Image img = FromBytes(1, 1, 24, c.in);
        ImgSaturation(*img, *img, c.percent);
        EXPECT_EQ(Bytes(*img), c.out) << c.percent;
    }
}

TEST(WhiteBalance, TheGivenColourBecomesWhite) {
    const Image img = FromBytes(2, 1, 24, {255, 255, 200, 255, 255, 100});
    Image out;
    ImgWhiteBalance(*img, *out, 200, 255, 255);
    // The given colour, red 200 with full green and blue, comes out neutral but at 248, not 255.
    // The second pixel's red rises with it, from 100 to 121.
    EXPECT_EQ(Bytes(*out), (std::vector<uint8_t>{248, 248, 248, 248, 248, 121}));
    ImgWhiteBalance(*img, *out, 255, 255, 255);
    EXPECT_EQ(Bytes(*out), Bytes(*img));
}

// Nine weights row by row from the top left, and the right shift that scales their sum.
struct Kernel {
    int c[9];
    int shift;
};
// The weights add up to 16, which the shift by 4 divides out, so flat areas keep their level.
// Sharpen and edge enhance add up to 4 with a shift of 2 for the same reason.
const Kernel kSoften{{1, 1, 1, 1, 8, 1, 1, 1, 1}, 4};
const Kernel kSharpen{{0, -1, 0, -1, 8, -1, 0, -1, 0}, 2};
// The weights cancel out, so a flat area turns black.
const Kernel kFindEdges{{-1, -3, -1, -3, 16, -3, -1, -3, -1}, 0};
const Kernel kEdgeEnhance{{-1, -2, -1, -2, 16, -2, -1, -2, -1}, 2};

// The convolution as it reads: nine products added in 16 bits, the sum signed, shifted, clamped;
// a missing neighbour is the pixel at the edge.
Image Convolved(const Qimg& src, const Kernel& k) {
    Image out;
    ImgCopy(src, *out);
    const int w = src.width, h = src.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                // Negative products wrap around in 16 unsigned bits and the signed cast below
                // restores them. Nothing is lost: with weights of at most 16 on one side, the sum
                // stays within 16 * 255 = 4080 either way.
                uint16_t sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int yy = std::clamp(y + dy, 0, h - 1), xx = std::clamp(x + dx, 0, w - 1);
                        sum = static_cast<uint16_t>(sum +
                                                    k.c[(dy + 1) * 3 + dx + 1] * src.data[(yy * w + xx) * 3 + channel]);
                    }
                const int v = static_cast<int16_t>(sum) >> k.shift;
                out->data[(y * w + x) * 3 + channel] = static_cast<uint8_t>(std::clamp(v, 0, 255));
            }
    return out;
}

TEST(Convolution, AgreesWithThePlainSumAtAwkwardSizes) {
    struct Filter {
        const char* name;
        void (*run)(const Qimg&, Qimg&);
        const Kernel& kernel;
    } filters[] = {{"soften", ImgSoften, kSoften},
                   {"sharpen", ImgSharpen, kSharpen},
                   {"find edges", ImgFindEdges, kFindEdges},
                   {"edge enhance", ImgEdgeEnhance, kEdgeEnhance}};
    const struct {
        int32_t w, h;
    } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 7}, {17, 3}, {33, 5}, {67, 9}, {100, 4}};
    for (const auto& f : filters)
        for (const auto& s : sizes) {
            // The seed comes from the size, so a failing case can be repeated with the same
            // pixels.
            const Image src = RandomImage(s.w, s.h, 24, static_cast<uint32_t>(s.w * 100 + s.h));
            const Image expected = Convolved(*src, f.kernel);
            Image out;
            f.run(*src, *out);
            EXPECT_EQ(Bytes(*out), Bytes(*expected)) << f.name << " " << s.w << "x" << s.h;
            Image inPlace;
            ImgCopy(*src, *inPlace);
            // In place, a filter must not take neighbours it has already overwritten; comparing
            // with the result from a separate source shows if it does.
            f.run(*inPlace, *inPlace);
            EXPECT_EQ(Bytes(*inPlace), Bytes(*expected)) << f.name << " in place";
        }
}

TEST(Convolution, UniformImagesAndOtherDepths) {
    Image grey = FromBytes(3, 3, 24, std::vector<uint8_t>(27, 90));
    Image out;
    ImgSoften(*grey, *out);
    EXPECT_EQ(Bytes(*out), Bytes(*grey));
    ImgFindEdges(*grey, *out);
    EXPECT_EQ(Bytes(*out), std::vector<uint8_t>(27, 0));

    const Image words = RandomImage(5, 4, 16);
    Image wide;
    ImgConvBpp(*words, *wide, 24);
    ImgSharpen(*words, *out);
    EXPECT_EQ(out->bpp, 24);
    // Other depths are widened to 24 bits before the sum, so the reference starts from the widened
    // image.
    EXPECT_EQ(Bytes(*out), Bytes(*Convolved(*wide, kSharpen)));
}

TEST(Deinterlace, KeepsOneFieldAndRebuildsTheOther) {
    // Field 0 keeps rows 0 and 2, field 1 rows 1 and 3. A missing row repeats a kept neighbour or,
    // interpolated, takes the mean of both: (10 + 50) / 2 = 30 and (99 + 77) / 2 = 88. At the top
    // or bottom edge there is one neighbour, which is repeated.
    struct Case {
        int32_t field;
        bool interpolate;
        std::vector<uint8_t> rows;
    } cases[] = {
        {0, false, {10, 10, 50, 50}},
        {0, true, {10, 30, 50, 50}},
        {1, false, {99, 99, 99, 77}},
        {1, true, {99, 99, 88, 77}},
    };
    for (const auto& c : cases) {
        Image img = FromBytes(1, 4, 8, {10, 99, 50, 77});
        // With a grey palette the index equals the level, so the first byte of a pixel can be
        // compared at 8 and at 24 bits.
        SetGrayPalette(img->pal);
        Image out;
        ImgDeinterlace(*img, *out, c.field, c.interpolate);
        // A mean may be missing from the palette, so interpolation delivers 24 bits.
        ASSERT_EQ(out->bpp, c.interpolate ? 24 : 8);
        for (int32_t y = 0; y < 4; ++y)
            EXPECT_EQ(out->data[ptrdiff_t{y} * out->bypp], c.rows[y])
                << c.field << (c.interpolate ? " interpolated" : "");
        if (!c.interpolate) {
            EXPECT_EQ(out->pal[297], 99);
        }
    }
    for (const int32_t field : {0, 1}) {
        Image one = FromBytes(2, 1, 24, {1, 2, 3, 4, 5, 6});
        // A single row has no other field to rebuild from and stays as it is, even when field 1 is
        // asked for.
        ImgDeinterlace(*one, *one, field, true);
        EXPECT_EQ(Bytes(*one), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    }
    Image two = FromBytes(1, 2, 24, {1, 2, 3, 4, 5, 6});
    ImgDeinterlace(*two, *two, 1, true);
    EXPECT_EQ(Bytes(*two), (std::vector<uint8_t>{4, 5, 6, 4, 5, 6}));
}

TEST(Average, SumsFramesOfEveryDepth) {
    // With no frame gathered there is nothing to divide by, and an error is raised. This has to
    // run before the first ImgAverage.
    EXPECT_EQ(Raised([] {
                  Image img;
                  ImgAverageGet(*img);
              }),
              (std::pair{7, 0x7FFFFFFF}));
    ImgAverage(*FromBytes(1, 2, 24, {0, 0, 0, 0, 0, 0}));
    ImgAverage(*FromBytes(1, 2, 24, {255, 255, 255, 255, 255, 255}));
    Image result;
    ImgAverageGet(*result);
    EXPECT_EQ(result->bpp, 24);
    // (0 + 255) / 2 is cut to 127.
    EXPECT_EQ(Bytes(*result), std::vector<uint8_t>(6, 127));

    // A frame of another size is refused and not counted; the division by 6 further down depends
    // on that.
    EXPECT_EQ(Raised([] { ImgAverage(*FromBytes(2, 1, 24, std::vector<uint8_t>(6, 0))); }), (std::pair{4, 1}));
    Image indexed = FromBytes(1, 2, 8, {1, 1});
    indexed->pal[3] = 30;
    ImgAverage(*indexed);
    ImgAverage(*FromBytes(1, 2, 15, {0xFF, 0x7F, 0xFF, 0x7F}));
    ImgAverage(*FromBytes(1, 2, 16, {0xFF, 0xFF, 0xFF, 0xFF}));
    ImgAverage(*FromBytes(1, 2, 32, {4, 4, 4, 9, 4, 4, 4, 9}));
    // Reading the average did not reset the sum, so the first two frames still count.
    ImgAverageGet(*result);
    // Blue: (0 + 255 + 30 + 248 + 248 + 4) / 6; green takes the 6-bit 252 of 16 bits.
    EXPECT_EQ(result->data[0], 130);
    EXPECT_EQ(result->data[1], (0 + 255 + 0 + 248 + 252 + 4) / 6);

    ImgAverageClear();
    EXPECT_EQ(Raised([&] { ImgAverageGet(*result); }), (std::pair{7, 0x7FFFFFFF}));
    ImgAverage(*FromBytes(2, 1, 24, std::vector<uint8_t>(6, 9)));
    ImgAverageGet(*result);
    // Clearing also forgets the size, so a 2 x 1 frame is now accepted.
    EXPECT_EQ(result->width, 2);
}

}  // namespace
