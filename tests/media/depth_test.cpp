/*
 * Checks conversions between pixel depths, first on single pixels with known bytes, then on whole
 * images. The helpers build a source, convert it and copy the result out for comparison. Later
 * tests cover the memory side: converting an image onto itself, leaving a target alone on failure,
 * and leaving no temporary blocks. The row converter is tested separately on raw bytes.
 */
#include "media/depth.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "frame_util.h"
#include "media/image.h"
#include "media/palette.h"
#include "test_images.h"

namespace {

using namespace kiv;
using kiv_test::MakeImage;
using kiv_test::MakePicture;

// Returns a copy, so a snapshot stays valid after the image is converted in place.
std::vector<uint8_t> Pixels(const Qimg& img) { return {img.data, img.data + img.size}; }

using kiv_test::Failure;

// One pixel converted from one depth to another.
std::vector<uint8_t> Convert(int32_t from, std::vector<uint8_t> pixel, int32_t to, int32_t dither = 0) {
    Image src, dst;
    MakeImage(*src, 1, 1, from, pixel.data());
    ImgConvBppEx(*src, *dst, to, dither);
    EXPECT_EQ(dst->bpp, to);
    return Pixels(*dst);
}

// Bytes run blue, green, red, and words are stored low byte first. For 24 to 16 bits, {255, 128,
// 7} gives blue 255 >> 3 = 31, green 128 >> 2 = 32 and red 7 >> 3 = 0, so 32 << 5 | 31 = 0x041F.
// Going back up, the low bits are filled with zeros: 31 becomes 248 and a six-bit 63 becomes 252.
TEST(ImgBasic, PixelRules) {
    const struct {
        int32_t from;
        std::vector<uint8_t> pixel;
        int32_t to;
        std::vector<uint8_t> expected;
    } cases[] = {
        {24, {255, 128, 7}, 16, {0x1F, 0x04}},    {24, {255, 128, 7}, 15, {0x1F, 0x02}},
        {32, {255, 128, 7, 9}, 16, {0x1F, 0x04}}, {32, {255, 128, 7, 9}, 15, {0x1F, 0x02}},
        {15, {0xFF, 0x7F}, 24, {248, 248, 248}},  {15, {0xFF, 0x7F}, 32, {248, 248, 248, 0}},
        {16, {0xFF, 0xFF}, 24, {248, 252, 248}},  {16, {0x1F, 0x04}, 32, {248, 128, 0, 0}},
        {15, {0x3F, 0x02}, 16, {0x5F, 0x04}},  // blue 31, green 17 -> 34, red 0
        {16, {0x5F, 0x04}, 15, {0x3F, 0x02}},     {24, {1, 2, 3}, 32, {1, 2, 3, 0}},
        {32, {1, 2, 3, 4}, 24, {1, 2, 3}},
    };
    for (const auto& c : cases) EXPECT_EQ(Convert(c.from, c.pixel, c.to), c.expected) << c.from << " to " << c.to;
}

TEST(ImgBasic, WordDepthsRoundTrip) {
    std::vector<uint8_t> words;
    for (uint32_t w = 0; w < 32768; ++w)
        words.insert(words.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    Image img;
    // 256 x 128 is 32768 pixels, one for each 15-bit word.
    MakeImage(*img, 256, 128, 15, words.data());
    ImgConvBpp(*img, *img, 16);
    ImgConvBpp(*img, *img, 15);
    EXPECT_EQ(Pixels(*img), words);

    // Every 16-bit word: back from 15 bits, green loses its low bit.
    for (uint32_t w = 0; w < 65536; w += 32768) {
        std::vector<uint8_t> all;
        for (uint32_t v = w; v < w + 32768; ++v)
            all.insert(all.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
        MakeImage(*img, 256, 128, 16, all.data());
        ImgConvBpp(*img, *img, 15);
        ImgConvBpp(*img, *img, 16);
        for (size_t i = 0; i < 32768; ++i) {
            const uint32_t got = img->data[2 * i] | img->data[2 * i + 1] << 8;
            // Bit 5 is the lowest green bit of a 5-6-5 word; 15 bits have no place for it.
            ASSERT_EQ(got, (w + i) & ~0x20u) << i;
        }
    }
}

TEST(ImgBasic, PalettedSourcesTakeTheirEntries) {
    Image src, dst;
    // The indices are out of order, so a converter that walked the palette instead of the pixels
    // would fail.
    const uint8_t idx[3] = {0, 2, 1};
    MakeImage(*src, 3, 1, 8, idx);
    const uint8_t pal[9] = {10, 20, 30, 255, 128, 7, 1, 2, 3};
    std::memcpy(src->pal, pal, 9);
    const struct {
        int32_t bpp;
        std::vector<uint8_t> expected;
    } cases[] = {
        {24, {10, 20, 30, 1, 2, 3, 255, 128, 7}},
        {32, {10, 20, 30, 0, 1, 2, 3, 0, 255, 128, 7, 0}},
        {16, {0xA1, 0x18, 0x00, 0x00, 0x1F, 0x04}},
        {15, {0x41, 0x0C, 0x00, 0x00, 0x1F, 0x02}},
    };
    for (const auto& c : cases) {
        ImgConvBpp(*src, *dst, c.bpp);
        EXPECT_EQ(Pixels(*dst), c.expected) << c.bpp;
    }
}

TEST(ImgBasic, GreyLevels) {
    EXPECT_EQ(Convert(24, {10, 20, 31}, 8, kConvGrey), std::vector<uint8_t>{20});
    // The fourth byte, 200, does not enter the mean: (10 + 20 + 31) / 3 = 20.
    EXPECT_EQ(Convert(32, {10, 20, 31, 200}, 8, kConvGrey), std::vector<uint8_t>{20});
    // For grey, the low bits missing from a word count as ones, so white reaches 255 here although
    // the conversion to 24 bits stops at 248. Black therefore comes out above 0, as two lines
    // below.
    EXPECT_EQ(Convert(15, {0xFF, 0x7F}, 8, kConvGrey), std::vector<uint8_t>{255});
    EXPECT_EQ(Convert(16, {0xFF, 0xFF}, 8, kConvGrey), std::vector<uint8_t>{255});
    EXPECT_EQ(Convert(16, {0x00, 0x00}, 8, kConvGrey), std::vector<uint8_t>{5});  // (7 + 3 + 7) / 3
    Image src, dst;
    MakePicture(*src, 9, 7, 24);
    ImgConvBppEx(*src, *dst, 8, kConvGrey);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(dst->pal[3 * i + 1], i);
    for (ptrdiff_t i = 0; i < 63; ++i) {
        const uint8_t* p = src->data + 3 * i;
        ASSERT_EQ(dst->data[i], (p[0] + p[1] + p[2]) / 3);
    }
}

// To 8 bits the image is counted, reduced and mapped on its own palette, with the dither codes
// of the depth conversion.
TEST(ImgBasic, EightBitsThroughTheOptimisedPalette) {
    Image src;
    MakePicture(*src, 40, 30, 24);
    // Code 7 is not a known dither and acts like 0.
    for (const auto& [dither, mode] :
         {std::pair{0, kPalNoDither}, {1, kPalErrorDiffusion}, {2, kPalOrderedDither}, {7, kPalNoDither}}) {
        Image viaDepth, viaPalette;
        ImgConvBppEx(*src, *viaDepth, 8, dither);
        ConvTo8bit(*src, *viaPalette, mode);
        EXPECT_EQ(Pixels(*viaDepth), Pixels(*viaPalette)) << dither;
        EXPECT_EQ(std::memcmp(viaDepth->pal, viaPalette->pal, 768), 0) << dither;
    }
    // The working palette must be released after the conversions.
    EXPECT_EQ(PalGetWork(), nullptr);
}

TEST(ImgBasic, InPlaceAndSameDepth) {
    Image img;
    MakePicture(*img, 20, 10, 24);
    const std::vector<uint8_t> before = Pixels(*img);
    const uint8_t* data = img->data;
    const int32_t blocks = MemCount();
    ImgConvBpp(*img, *img, 24);
    // The same buffer address and block count show that a conversion to the image's own depth in
    // place does not reallocate.
    EXPECT_EQ(img->data, data);
    EXPECT_EQ(MemCount(), blocks);

    Image copy;
    ImgConvBpp(*img, *copy, 24);
    EXPECT_EQ(Pixels(*copy), before);

    Image expected;
    // The reference is made from the copy, because the next line overwrites img.
    ImgConvBppEx(*copy, *expected, 8, kConvErrorDiffusion);
    ImgConvBppEx(*img, *img, 8, kConvErrorDiffusion);
    EXPECT_EQ(img->bpp, 8);
    EXPECT_EQ(img->size, 200);
    EXPECT_EQ(Pixels(*img), Pixels(*expected));
    EXPECT_EQ(MemCount(), blocks + 2);  // copy and expected; no temporary left

    // 24 to 32 bits and back loses nothing, as the added fourth byte is simply dropped again.
    ImgConvBpp(*copy, *copy, 32);
    ImgConvBpp(*copy, *copy, 24);
    EXPECT_EQ(Pixels(*copy), before);
}

TEST(ImgBasic, FailureLeavesTheTargetAsItWas) {
    Image empty, dst;
    MakePicture(*dst, 4, 4, 24);
    const std::vector<uint8_t> before = Pixels(*dst);
    // The empty source must raise before dst is reallocated or written, which the next two checks
    // confirm.
    EXPECT_EQ(Failure([&] { ImgConvBpp(*empty, *dst, 16); }), "Out of range.");
    EXPECT_EQ(dst->bpp, 24);
    EXPECT_EQ(Pixels(*dst), before);
    // A depth without rules gets a blank image of its size.
    Image odd;
    ImgConvBpp(*dst, *odd, 12);
    // 12 bits round up to two bytes a pixel: 4 * 4 * 2 = 32.
    EXPECT_EQ(odd->size, 32);
    EXPECT_EQ(Pixels(*odd), std::vector<uint8_t>(32, 0));
}

// Step is the source's bytes per pixel: 2 reads 5-5-5 words, 3 copies, 4 skips the fourth byte.
// Swap exchanges blue and red in the output.
TEST(ImgBasic, RowTo24) {
    const uint8_t word[2] = {0x1F, 0x7C};  // blue 31, red 31, green 0
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        bool swap;
        int32_t step;
        const uint8_t* src;
        int64_t count;
        std::vector<uint8_t> expected;
    } cases[] = {
        {false, 2, word, 1, {248, 0, 248}},      {false, 3, bytes, 2, {1, 2, 3, 4, 5, 6}},
        {true, 3, bytes, 2, {3, 2, 1, 6, 5, 4}}, {false, 4, bytes, 2, {1, 2, 3, 5, 6, 7}},
        {true, 4, bytes, 2, {3, 2, 1, 7, 6, 5}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.expected.size());
        RowTo24(c.swap, c.step, c.count, out.data(), c.src);
        EXPECT_EQ(out, c.expected) << c.step << c.swap;
    }
    // The word in the table has equal blue and red and cannot show a swap; a blue-only word can.
    const uint8_t blueOnly[2] = {0x1F, 0x00};
    uint8_t out[3];
    RowTo24(false, 2, 1, out, blueOnly);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0, 0, 248}));
    RowTo24(true, 2, 1, out, blueOnly);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{248, 0, 0}));
}

}  // namespace
