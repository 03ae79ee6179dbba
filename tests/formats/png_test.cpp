/*
 * Has ImageMagick write PNG files in chosen forms, loads them with the code under test and
 * compares the pixels with ImageMagick's own decoding, then runs the writer the other way round.
 * Raw header bytes are checked beside the pixels, so a file of the wrong kind cannot pass
 * unnoticed. Failures are compared as number pairs caught by ErrorOf, together with the image and
 * the block count they must leave alone. The compression level outlives the call that sets it, so
 * the settings test depends on what ran before it.
 */
#include "formats/still/ff_png.h"

#include <gtest/gtest.h>

#include "formats/magick_util.h"
#include "media/image.h"

namespace {

using namespace kiv;
using namespace kiv_test;

// The depth, colour type and interlace values are compared with raw bytes of the file, which shows
// that the options produced the variant the case is meant to cover.
struct Fixture {
    const char* name;
    std::string options;  // ImageMagick's output options
    int fileDepth;        // and the file's bit depth, colour type and interlace method they give
    int colourType;
    int interlace;
    int32_t bpp;    // of the loaded image
    int tolerance;  // 16-bit samples keep their high byte where ImageMagick rounds
};

// The depth goes in twice: -depth reduces the samples, and the define fixes the bit depth stored
// in the file.
std::string Grey(int depth) {
    const std::string d = std::to_string(depth);
    return kPattern + " -colorspace gray -depth " + d + " -define png:color-type=0 -define png:bit-depth=" + d;
}

// The number of colours must fit the depth, at most 2 to the power of depth: 13 colours need 4
// bits, which hold 16. Dithering is off, so each pixel takes a palette colour without error
// diffusion.
std::string Palette(int colours, int depth) {
    const std::string d = std::to_string(depth);
    return kPattern + " +dither -colors " + std::to_string(colours) + " -depth " + d +
           " -define png:color-type=3 -define png:bit-depth=" + d;
}

// The loaded depth differs from the stored one: grey and palette files of 1 to 8 bits load as 8
// bits, 16-bit RGB as 24, and grey with alpha as 32.
TEST(Png, ReadsWhatImageMagickWritesAsImageMagickDecodesIt) {
    const Fixture fixtures[] = {
        {"grey1", Grey(1), 1, 0, 0, 8, 0},
        {"grey2", Grey(2), 2, 0, 0, 8, 0},
        {"grey4", Grey(4), 4, 0, 0, 8, 0},
        {"grey8", Grey(8), 8, 0, 0, 8, 0},
        {"grey16", Grey(16), 16, 0, 0, 8, 1},
        {"palette1", Palette(2, 1), 1, 3, 0, 8, 0},
        {"palette2", Palette(3, 2), 2, 3, 0, 8, 0},
        {"palette4", Palette(13, 4), 4, 3, 0, 8, 0},
        {"palette8", Palette(200, 8), 8, 3, 0, 8, 0},
        {"rgb8", kPattern + " -depth 8 -define png:color-type=2", 8, 2, 0, 24, 0},
        {"rgb16", kPattern + " -depth 16 -define png:color-type=2", 16, 2, 0, 24, 1},
        {"greyalpha8", kPatternAlpha + " -colorspace gray -depth 8 -define png:color-type=4", 8, 4, 0, 32, 0},
        {"greyalpha16", kPatternAlpha + " -colorspace gray -depth 16 -define png:color-type=4", 16, 4, 0, 32, 1},
        {"rgba8", kPatternAlpha + " -depth 8 -define png:color-type=6", 8, 6, 0, 32, 0},
        {"rgba16", kPatternAlpha + " -depth 16 -define png:color-type=6", 16, 6, 0, 32, 1},
        {"interlaced", kPattern + " -depth 8 -interlace PNG -define png:color-type=2", 8, 2, 1, 24, 0},
        {"interlaced palette", Palette(9, 4) + " -interlace PNG", 4, 3, 1, 8, 0},
        {"interlaced grey", Grey(2) + " -interlace PNG", 2, 0, 1, 8, 0},
    };
    const TempDir dir;
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string file = dir / "fixture.png";
        ASSERT_TRUE(Magick(f.options + " " + file));
        const std::vector<uint8_t> bytes = ReadBytes(file);
        // Guards the reads below, which go up to index 28.
        ASSERT_GT(bytes.size(), 28U);
        // The signature takes 8 bytes, the chunk length and type 8, width and height 8 more, so
        // the bit depth is at 24 and the colour type at 25. Compression and filter method follow,
        // then the interlace method at 28.
        EXPECT_EQ(std::vector<int>(bytes.begin() + 24, bytes.begin() + 26),
                  (std::vector<int>{f.fileDepth, f.colourType}));
        EXPECT_EQ(bytes[28], f.interlace);
        Image img;
        EXPECT_EQ(ErrorOf([&] { PNGLoad(file, *img); }), kNoError);
        EXPECT_EQ(img->bpp, f.bpp);
        // A width of 37 makes rows of low depth end inside a byte: at 1 bit a row is 4 full bytes
        // and 5 bits, so the unpacking has to stop early.
        EXPECT_EQ(img->width, 37);
        EXPECT_EQ(img->height, 23);
        EXPECT_LE(MaxDifference(OurRgba(*img), MagickRgba(dir, file)), f.tolerance);
    }
}

// Two-bit grey has to load as indices with a grey palette, not as samples stretched to 8 bits.
TEST(Png, LowDepthGreyKeepsItsLevels) {
    const TempDir dir;
    const std::string file = dir / "grey2.png";
    ASSERT_TRUE(
        Magick("-size 4x1 gradient:black-white -depth 2 -define png:color-type=0 -define png:bit-depth=2 " + file));
    Image img;
    PNGLoad(file, *img);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(img->data[i], i);
        // The four levels are spread over 0 to 255 in steps of 255 / 3 = 85, giving 0, 85, 170 and
        // 255. A palette entry takes three bytes, and the first of them is compared.
        EXPECT_EQ(img->pal[3 * static_cast<size_t>(i)], 85 * i);
    }
}

// Info reports the depth of the file, not of the loaded image: 16-bit RGB is 3 * 16 = 48 bits and
// 6 bytes here, though it loads as 24 bits. Bytes per pixel round up, so 4 bits count as 1.
TEST(Png, InfoDescribesTheFile) {
    const TempDir dir;
    const struct {
        std::string options;
        int32_t bpp, bypp;
    } cases[] = {{kPattern + " -depth 16 -define png:color-type=2", 48, 6},
                 {kPattern + " -colors 13 -define png:color-type=3 -define png:bit-depth=4", 4, 1},
                 {kPatternAlpha + " -colorspace gray -depth 8 -define png:color-type=4", 16, 2}};
    for (const auto& c : cases) {
        const std::string file = dir / "info.png";
        ASSERT_TRUE(Magick(c.options + " " + file));
        FFInfoRec info;
        PNGInfo(file, info);
        EXPECT_EQ(info.bpp, c.bpp);
        EXPECT_EQ(info.bypp, c.bypp);
        EXPECT_EQ(info.width, 37);
        EXPECT_EQ(info.frames, 1);
        EXPECT_EQ(info.videoCompression, "Deflate compression (modified LZ77)");
        EXPECT_TRUE(info.hasVideo && info.videoReadable);
        EXPECT_EQ(info.fileSize, static_cast<double>(ReadBytes(file).size()));
    }
}

// The reference is the image in memory, so a fault in loading the source would not show here; the
// loading tests cover that. With 8-bit samples nothing is rounded, hence the exact match.
TEST(Png, ImageMagickReadsWhatWeWrite) {
    const TempDir dir;
    const struct {
        const char* name;
        std::string options;
        int colourType;
    } cases[] = {{"rgb", kPattern + " -depth 8 -define png:color-type=2", 2},
                 {"rgba", kPatternAlpha + " -depth 8 -define png:color-type=6", 6},
                 {"palette", kPattern + " -colors 50 -define png:color-type=3", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir / "source.png";
        const std::string file = dir / "written.png";
        ASSERT_TRUE(Magick(c.options + " " + source));
        Image img;
        PNGLoad(source, *img);
        EXPECT_EQ(ErrorOf([&] { PNGSave(file, *img); }), kNoError);
        const std::vector<uint8_t> bytes = ReadBytes(file);
        ASSERT_GT(bytes.size(), 41U);
        EXPECT_EQ(bytes[25], c.colourType);  // in the header chunk
        if (c.colourType == 3) {
            // The header chunk ends at 8 + 25 = 33, where the big-endian length of the next chunk
            // starts. For a palette image that must be the palette, written with 256 entries of 3
            // bytes = 768, even though the source has at most 50 colours.
            EXPECT_EQ(bytes[33] << 24 | bytes[34] << 16 | bytes[35] << 8 | bytes[36], 768);
        }
        EXPECT_EQ(MaxDifference(OurRgba(*img), MagickRgba(dir, file)), 0);
    }
}

// The order of these calls matters. K_AUTO returns the level in force, 6 at first and 0 after the
// -1, while other values are clamped to 0 to 9. The first line needs a level nobody has changed,
// and the level is left at 0 for tests that follow in the same process.
TEST(Png, SettingsAreLimited) {
    EXPECT_EQ(PNGSetCompressionLevel(K_AUTO), 6);
    EXPECT_EQ(PNGSetCompressionLevel(12), 9);
    EXPECT_EQ(PNGSetCompressionLevel(-1), 0);
    EXPECT_EQ(PNGSetCompressionLevel(K_AUTO), 0);
}

// A signature, a header chunk for an RGB image of the given size and an empty data chunk.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const auto put = [&](uint32_t v) {
        // Big-endian, highest byte first: 1000000 is 0x000F4240 and becomes 0, 15, 66, 64.
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
    };
    put(width);
    put(height);
    // Bit depth 8 and colour type 2, then zero for compression, filter and interlace.
    out.insert(out.end(), {8, 2, 0, 0, 0});
    // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12.
    put(Crc32(out.data() + 12, 17));
    // Kept as an offset, since the insert below may move the buffer.
    const size_t data = out.size();
    out.insert(out.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});  // empty
    put(Crc32(out.data() + data + 4, 4));
    return out;
}

TEST(Png, BadFilesFailQuietlyAndLeaveTheImage) {
    const TempDir dir;
    const std::string good = dir / "good.png";
    ASSERT_TRUE(Magick(kPattern + " -depth 8 " + good));
    const std::vector<uint8_t> bytes = ReadBytes(good);
    std::vector<uint8_t> badCrc = bytes;
    // Byte 40 is the last letter of the second chunk's type, which that chunk's checksum covers.
    badCrc[40] ^= 0xFF;
    // A case passes when the outcome is among its expected pairs. The 20 bytes of "header only"
    // stop after the width, and "huge" claims 3 * 10^12 bytes of pixels that must be refused from
    // the header.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<ErrorPair> expected;
    } cases[] = {
        {"not png", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, {{7, 2}}},
        {"empty", {}, {{6, 3}}},
        {"header only", {bytes.begin(), bytes.begin() + 20}, {{6, 3}}},
        {"cut in the data", {bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)}, {{6, 3}}},
        {"bad checksum", badCrc, {{1, kText}}},
        {"huge", PngHeader(1000000, 1000000), {{5, 5}}},
        {"zero width", PngHeader(0, 10), {{1, kText}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / "bad.png";
        WriteBytes(file, c.bytes);
        Image img;
        _imgalloc_(*img, 2, 2, 24, 1, "Test.img");
        // Counted after the 2x2 image is allocated, so an equal count afterwards means that image
        // is still held and the failed load left no block behind.
        const int32_t blocks = MemCount();
        testing::internal::CaptureStderr();
        const ErrorPair outcome = ErrorOf([&] { PNGLoad(file, *img); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), outcome), c.expected.end())
            << testing::PrintToString(outcome);
        EXPECT_EQ(img->width, 2);
        EXPECT_EQ(MemCount(), blocks);
    }
}

TEST(Png, OtherDepthsAreWrittenAsColourAndTheImageStaysAsItWas) {
    const TempDir dir;
    const std::string file = dir / "deep.png";
    Rgb565 source;
    PNGSave(file, *source.img);
    // The writer has to convert 16-bit pixels to 24 bits for the file without converting the
    // caller's image.
    EXPECT_EQ(source.img->bpp, 16);
    EXPECT_EQ(ReadBytes(file)[25], 2);  // RGB
    EXPECT_EQ(MaxDifference(OurRgba(*source.expected), MagickRgba(dir, file)), 0);
}

}  // namespace
