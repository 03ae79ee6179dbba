/*
 * Checks the PNM reader, writer and info function against ImageMagick, ffmpeg and netpbm, and
 * against small files spelled out in the tests. Pixels are brought to RGBA before they are
 * compared, while header, scaling and byte-order rules are checked on the raw bytes. The choice
 * between ASCII and binary output is a setting that lasts beyond the call, so tests that call the
 * writer directly set it first. Files that cannot be read must fail with a given pair of numbers
 * and allocate nothing.
 */
#include "formats/still/ff_pnm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory.h"
#include "image_tools.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;

// Keeps zero bytes that are in the string, but a string built from a plain literal already ends at
// the first zero.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Three independent readers must agree with the image before our own reader is tried, so a mistake
// shared by our writer and reader cannot hide. The loop leaves the ASCII setting on.
TEST(Pnm, WhatWeWriteOthersReadToTheSamePixels) {
    TempDir dir;
    const struct { int32_t width, height; } sizes[] = {{1, 1}, {2, 1}, {7, 5}, {301, 3}};
    for (const bool ascii : {false, true}) {
        PNMSetAscii(ascii);
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " ascii " << ascii);
            const Image img = MakeImage(s.width, s.height, 24);
            const std::string file = dir / "out.ppm";
            PNMSave(file, *img);
            const auto expected = RgbaOf(*img, false);
            EXPECT_EQ(MagickRgba(file, dir / "m.raw"), expected);
            EXPECT_EQ(FfmpegRgba(file, dir / "f.raw"), expected);
            // The netpbm tool turns the file into a PNG, which ImageMagick then brings to the same
            // raw form as the others.
            ASSERT_TRUE(RunTool("pnmtopng '" + file + "' > '" + dir / "n.png" + "'"));
            EXPECT_EQ(MagickRgba(dir / "n.png", dir / "n.raw"), expected);
            Image back;
            PNMLoad(file, *back);
            EXPECT_EQ(RgbaOf(*back, false), expected);
        }
    }
}

TEST(Pnm, WhatOthersWriteWeRead) {
    TempDir dir;
    const struct {
        const char* target;
        const char* options;
        int32_t bpp;
    } cases[] = {{"ppm", "", 24}, {"ppm", "-compress none", 24}, {"pgm", "", 8}, {"pgm", "-compress none", 8}};
    for (const auto& c : cases) {
        for (const int32_t width : {1, 6, 33}) {
            SCOPED_TRACE(testing::Message() << c.target << " " << c.options << " " << width);
            const Image img = MakeImage(width, 3, 24, static_cast<uint32_t>(width));
            const std::string file = dir / (std::string("in.") + c.target);
            ASSERT_TRUE(MagickWrite(RgbaOf(*img, false), width, 3, dir / "in.raw", c.options, file));
            Image back;
            PNMLoad(file, *back);
            EXPECT_EQ(back->bpp, c.bpp);
            // Compared with ImageMagick's reading of the file and not with the source, because a
            // pgm has lost the colours.
            EXPECT_EQ(RgbaOf(*back, false), MagickRgba(file, dir / "m.raw"));
        }
    }
}

// Samples below a maximum of 255 are scaled by a whole factor: 15 of 15 becomes 15 * 16 = 240, and
// 5 of 127 becomes 10. Exactly one whitespace byte separates the maximum from binary data, so the
// 0x20 and 0x0A after it are samples 32 and 10. Files hold R, G, B and the image B, G, R, so 1 2 3
// loads as 3, 2, 1.
TEST(Pnm, SamplesAndHeaders) {
    const struct {
        const char* what;
        std::string text;
        std::vector<uint8_t> samples;
    } cases[] = {
        {"maximum 15", "P2 2 1 15 15 1", {240, 16}},
        {"maximum 255", "P2 1 1 255\n255\n", {255}},
        {"maximum 1", "P2 1 1 1 1", {1}},
        {"comment between width and height", "P2 1 # a comment\n 1\n255 7\n", {7}},
        {"comment right after a number", "P2 1#c\n1 255 9 ", {9}},
        {"last sample at the end of the file", "P2 2 1 255 3 4", {3, 4}},
        {"data starts after one whitespace", "P5 2 1 255 \x20\x0A", {32, 10}},
        {"carriage returns", "P5\r1\r1\r127\r\x05", {10}},
        {"colour", "P3 1 1 255 1 2 3", {3, 2, 1}},
        {"binary colour", "P6 1 1 255\n\x01\x02\x03", {3, 2, 1}},
    };
    for (const auto& c : cases) {
        Image img;
        PNMDecode(Bytes(c.text), *img);
        // Comparing the full image size also shows that rows carry no padding.
        EXPECT_EQ(std::vector(img->data, img->data + img->size), c.samples) << c.what;
        if (img->bpp == 8) {
            // The palette is a plain grey ramp even when the file's maximum is small; the scaling
            // is done on the samples.
            EXPECT_EQ(PalBlue(*img, 200), 200);
        }
    }
}

TEST(Pnm, AsciiOutputIsOneSamplePerLine) {
    TempDir dir;
    Image img;
    _imgalloc_(*img, 2, 1, 24, 1, "Test.img");
    // In B, G, R order, so the file must hold 1, 2, 3 and then 255, 0, 10.
    const uint8_t pixels[] = {3, 2, 1, 10, 0, 255};
    std::copy(pixels, pixels + 6, img->data);
    PNMSetAscii(true);
    PNMSave(dir / "a.ppm", *img);
    EXPECT_EQ(ReadBytes(dir / "a.ppm"), Bytes("P3\n2 1\n255\n1\n2\n3\n255\n0\n10\n"));
    PNMSetAscii(false);
    PNMSave(dir / "b.ppm", *img);
    // The length is given because the pixels contain a zero byte, which would end the string: 11
    // bytes of header and 6 of pixels make 17.
    EXPECT_EQ(ReadBytes(dir / "b.ppm"), Bytes(std::string("P6\n2 1\n255\n\x01\x02\x03\xFF\x00\x0A", 17)));
}

// Info has to describe bitmaps, P7 files and maxima above 255 without an error, while loading them
// is refused with 7, 1. The P7 header's width is not picked up, so hasVideo is false there.
TEST(Pnm, VariantsThatAreNotReadAreDescribed) {
    TempDir dir;
    const struct {
        std::string text;
        int32_t bpp;
        int32_t width;
        const char* compression;
    } cases[] = {{"P1 2 3 1 0 0 1 1 0", 0, 2, "Ascii encoded"},
                 {"P4 8 1 \x55", 0, 8, "Binary encoded"},
                 {"P7\nWIDTH 1\n", 0, 0, "Binary encoded"},
                 {"P5 1 1 65535 \x01\x02", 8, 1, "Binary encoded"},
                 {"P3 1 1 1000 1 2 3", 24, 1, "Ascii encoded"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteBytes(dir / "x.pnm", Bytes(c.text));
        FFInfoRec info;
        PNMInfo(dir / "x.pnm", info);
        EXPECT_EQ(info.bpp, c.bpp);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.hasVideo, c.width > 0);
        EXPECT_EQ(info.videoCompression, c.compression);
        EXPECT_FALSE(info.videoReadable);
        Image img;
        EXPECT_EQ(ErrorOf([&] { PNMLoad(dir / "x.pnm", *img); }), std::make_pair(7, 1));
    }
    // A header of 11 bytes with no pixels after it: info reads the header alone and still calls
    // the file readable.
    WriteBytes(dir / "x.pnm", Bytes("P6 4 3 255\n"));
    FFInfoRec info;
    PNMInfo(dir / "x.pnm", info);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.bypp, 3);
    EXPECT_EQ(info.fileSize, 11);
    EXPECT_TRUE(info.hasVideo && info.videoReadable);
}

// Missing data gives different pairs by form: 5 of 6 binary bytes give 6, 3, while ASCII samples
// that run out give 7, 9. A width of 9999999999 does not fit 31 bits and fails as a number, but a
// zero height parses and fails as a size. 60000 * 60000 is 3.6 * 10^9, above the limit of
// 2147483647.
TEST(Pnm, DamagedFilesFailWithTheirPair) {
    const int32_t blocks = MemCount();
    const struct {
        const char* what;
        std::string text;
        std::pair<int32_t, int32_t> error;
    } cases[] = {
        {"not P", "Q6 1 1 255 abc", {7, 2}},
        {"empty", "", {7, 9}},
        {"header ends", "P6 1 1", {7, 9}},
        {"header in a comment", "P6 1 1 #255\n", {7, 9}},
        {"letters for a width", "P6 x 1 255 abc", {7, 4}},
        {"width beyond 31 bits", "P5 9999999999 1 255 a", {7, 4}},
        {"zero height", "P5 1 0 255 a", {4, 1}},
        {"pixels beyond 31 bits", "P6 60000 60000 255 abc", {5, 5}},
        {"binary data ends", "P6 2 1 255 abcde", {6, 3}},
        {"ASCII data ends", "P3 2 1 255 1 2 3 4 5", {7, 9}},
        {"ASCII data ends in comments", "P3 1 1 255 1 2 #3\n", {7, 9}},
        {"letters for a sample", "P2 2 1 255 1 x", {7, 9}},
    };
    for (const auto& c : cases) {
        Image img;
        EXPECT_EQ(ErrorOf([&] { PNMDecode(Bytes(c.text), *img); }), c.error) << c.what;
        // The size and, for binary data, the length have to be checked without leaving a pixel
        // buffer in the image.
        EXPECT_EQ(img->data, nullptr) << c.what;
    }
    EXPECT_EQ(MemCount(), blocks);
}

// Even an 8-bit image is written as P6, so info finds 24 bits for each source depth.
TEST(Pnm, EveryDepthIsWrittenAsAPixelMap) {
    TempDir dir;
    PNMSetAscii(false);
    for (const int32_t bpp : {8, 15, 16, 24, 32}) {
        ExpectSavedUnchanged(bpp, false, dir, "d.ppm", PNMSave);
        FFInfoRec info;
        PNMInfo(dir / "d.ppm", info);
        EXPECT_EQ(info.bpp, 24);
    }
}

// Codec 0 must come out as binary and 1 as ASCII, which shows that the setting reaches the writer
// through the dispatch.
TEST(Pnm, ReachedByExtensionWithTheCodecSetting) {
    TempDir dir;
    const Image img = MakeImage(5, 4, 24);
    for (const int32_t codec : {0, 1}) {
        const FFInfoRec info = ThroughDispatch(dir, "x.pnm", format_id::kPnm, codec, *img, false);
        EXPECT_EQ(info.displayName, "PNM, Portable Image");
        EXPECT_EQ(info.videoCompression, codec != 0 ? "Ascii encoded" : "Binary encoded");
    }
}

}  // namespace
