/*
 * Checks the JPEG load, info and save routines against ImageMagick, which both makes the fixtures
 * and decodes the files written here. Pixels from the two sides meet as RGBA bytes from OurRgba
 * and MagickRgba, and MaxDifference holds them to a tolerance because decoders round differently
 * and JPEG loses detail. Calls whose error matters run inside ErrorOf, which turns a raised error
 * into its pair of group and code. The save quality is state that JPGSetQuality keeps between
 * calls, so both tests that save set it first.
 */
#include "formats/still/ff_jpg.h"

#include <gtest/gtest.h>

#include "formats/magick_util.h"
#include "media/image.h"

namespace {

using namespace kiv;
using namespace kiv_test;

TEST(Jpg, ReadsWhatImageMagickWritesAsImageMagickDecodesIt) {
    const struct {
        const char* name;
        std::string options;
        int32_t bpp;
        int tolerance;  // decoders may round the colour conversion differently
    } fixtures[] = {
        {"colour", kPattern + " -quality 90", 24, 2},
        {"colour subsampled", kPattern + " -quality 90 -sampling-factor 2x2", 24, 2},
        {"grey", kPattern + " -colorspace gray -quality 90", 8, 0},
        {"progressive", kPattern + " -quality 90 -interlace JPEG", 24, 2},
        {"cmyk", kPattern + " -colorspace cmyk -quality 95", 24, 3},
    };
    const TempDir dir;
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string file = dir / "fixture.jpg";
        ASSERT_TRUE(Magick(f.options + " " + file));
        Image img;
        EXPECT_EQ(ErrorOf([&] { JPGLoad(file, *img); }), kNoError);
        EXPECT_EQ(img->bpp, f.bpp);
        EXPECT_EQ(img->width, 37);
        EXPECT_EQ(img->height, 23);
        // A grey file must load with a grey ramp as its palette: the green byte of entry 77, at
        // offset 232, is 77. At 24 bits the palette stays zero.
        EXPECT_EQ(img->pal[3 * 77 + 1], f.bpp == 8 ? 77 : 0);
        // A failed conversion gives an empty vector, which MaxDifference counts as 256, so it
        // cannot pass under a tolerance.
        EXPECT_LE(MaxDifference(OurRgba(*img), MagickRgba(dir, file)), f.tolerance);

        FFInfoRec info;
        JPGInfo(file, info);
        EXPECT_EQ(info.bpp, f.bpp);
        EXPECT_EQ(info.bypp, f.bpp / 8);
        EXPECT_EQ(info.frames, 1);
        EXPECT_EQ(info.videoCompression, "JFIF 1.02");
        EXPECT_TRUE(info.hasVideo && info.videoReadable);
        EXPECT_EQ(info.fileSize, static_cast<double>(ReadBytes(file).size()));
    }
}

TEST(Jpg, ImageMagickReadsWhatWeWrite) {
    const TempDir dir;
    const std::string source = dir / "source.png";
    const std::string file = dir / "written.jpg";
    ASSERT_TRUE(Magick("-size 41x19 gradient:navy-orange -depth 8 -type TrueColor " + source));
    Image img;
    _imgalloc_(*img, 41, 19, 24, 1, "Test.img");
    ASSERT_TRUE(Magick(source + " -depth 8 rgb:" + (dir / "source.rgb")));
    const std::vector<uint8_t> rgb = ReadBytes(dir / "source.rgb");
    // 41 x 19 x 3 = 2337 bytes on both sides: rows carry no padding, so the loop below can use one
    // index for both buffers.
    ASSERT_EQ(rgb.size(), static_cast<size_t>(img->size));
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // The raw dump is red first, the image blue first, so the outer bytes of each pixel change
        // places.
        img->data[i] = rgb[i + 2];
        img->data[i + 1] = rgb[i + 1];
        img->data[i + 2] = rgb[i];
    }
    JPGSetQuality(100);
    EXPECT_EQ(ErrorOf([&] { JPGSave(file, *img); }), kNoError);
    EXPECT_LE(MaxDifference(OurRgba(*img), MagickRgba(dir, file)), 10);
}

TEST(Jpg, QualityIsLimited) {
    EXPECT_EQ(JPGSetQuality(K_AUTO), 85);
    EXPECT_EQ(JPGSetQuality(150), 100);
    EXPECT_EQ(JPGSetQuality(-3), 0);
    // K_AUTO returns the stored quality and does not restore a default: after -3 was limited to 0
    // it gives 0. The 85 above therefore needs a process in which no other quality was set before.
    EXPECT_EQ(JPGSetQuality(K_AUTO), 0);
}

TEST(Jpg, KindsThatLibjpegCannotDecodeAreNotReadable) {
    const TempDir dir;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t width;
    } cases[] = {
        {"lossless", {0xFF, 0xD8, 0xFF, 0xC3, 0, 11, 8, 0, 16, 0, 16, 1, 1, 0x11, 0, 0xFF, 0xD9}, 0},
        {"12-bit",
         {0xFF, 0xD8, 0xFF, 0xC1, 0, 11, 12, 0, 16,   0, 16,   1,    1,    0x11, 0,      //
          0xFF, 0xDA, 0,    8,    1, 1,  0,  0, 0x3F, 0, 0x12, 0x34, 0x56, 0xFF, 0xD9},  //
         16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / "kind.jpg";
        WriteBytes(file, c.bytes);
        FFInfoRec info;
        // Describing such a file is no error, only videoReadable is false; loading it raises (7,
        // 1), distinct from the (7, 8) of damaged files.
        EXPECT_EQ(ErrorOf([&] { JPGInfo(file, info); }), kNoError);
        EXPECT_EQ(info.width, c.width);
        EXPECT_FALSE(info.videoReadable);
        Image img;
        EXPECT_EQ(ErrorOf([&] { JPGLoad(file, *img); }), (ErrorPair{7, 1}));
    }
}

// Any end of the file before its end marker counts as data that ends early.
TEST(Jpg, BadFilesFailQuietlyAndLeaveTheImage) {
    const TempDir dir;
    const std::string good = dir / "good.jpg";
    ASSERT_TRUE(Magick(kPattern + " -quality 90 " + good));
    const std::vector<uint8_t> bytes = ReadBytes(good);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"not jpeg", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"empty", {}},
        {"header only", {bytes.begin(), bytes.begin() + 200}},
        {"data ends early", {bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * 2 / 3)}},
        {"no end marker", {bytes.begin(), bytes.end() - 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / "bad.jpg";
        WriteBytes(file, c.bytes);
        Image img;
        // The image starts out allocated, so that a failed load has something to destroy; the
        // block count is taken after this and must come out equal, which shows a leaked or
        // released block.
        _imgalloc_(*img, 2, 2, 24, 1, "Test.img");
        const int32_t blocks = MemCount();
        testing::internal::CaptureStderr();
        EXPECT_EQ(ErrorOf([&] { JPGLoad(file, *img); }), (ErrorPair{7, 8}));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(img->width, 2);
        EXPECT_EQ(MemCount(), blocks);
    }
}

TEST(Jpg, GreyImagesAreWrittenAsColour) {
    const TempDir dir;
    const std::string file = dir / "grey.jpg";
    Image img;
    _imgalloc_(*img, 16, 8, 8, 1, "Test.img");
    SetGrayPalette(img->pal);
    // The row is 16 pixels wide, so each column has one grey from 0 to 240; column 5 is 80.
    for (int32_t i = 0; i < img->size; ++i) img->data[i] = static_cast<uint8_t>(i % 16 * 16);
    JPGSetQuality(100);
    JPGSave(file, *img);
    EXPECT_EQ(img->bpp, 8);
    FFInfoRec info;
    JPGInfo(file, info);
    EXPECT_EQ(info.bpp, 24);
    EXPECT_LE(MaxDifference(OurRgba(*img), MagickRgba(dir, file)), 6);
}

}  // namespace
