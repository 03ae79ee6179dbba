/*
 * Checks TIFF loading, saving, description and tag lookup, with ImageMagick as the independent
 * judge. Most fixtures come from running ImageMagick on a generated pattern; files that must be
 * minimal or damaged are put together byte by byte. LayoutOf tells which variant a file holds, and
 * pictures are compared as RGBA, within a tolerance where samples are reduced or compressed with
 * loss. Compression and the 16-bit grey range are set by calls of their own, not passed to the
 * save or load, so they have to come first.
 */
#include "formats/still/ff_tif.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "formats/magick_util.h"
#include "media/image.h"

namespace {

using namespace kiv;
using namespace kiv_test;

// What a fixture's file holds: bits and samples, photometric interpretation, compression.
struct Layout {
    int bits, samples, photometric, compression;
    // The defaulted comparison covers all four numbers at once, and the stream operator below lets
    // a failed EXPECT_EQ print them with labels.
    bool operator==(const Layout&) const = default;
};

struct Fixture {
    const char* name;
    std::string options;  // ImageMagick's output options
    Layout layout;        // and the file they give
    int32_t bpp;          // of the loaded image
    int tolerance;        // 16-bit samples keep their high byte where ImageMagick rounds; JPEG
};

// Fetches at most four bytes of a tag. The value starts at zero, so a tag the file lacks, for
// which nothing is copied, comes back as 0. Reading the bytes as a number relies on TIFGetTag
// giving the low byte first for files of either byte order.
int32_t Tag32(const std::string& file, int32_t tag) {
    uint32_t value = 0;
    TIFGetTag(file, tag, reinterpret_cast<uint8_t*>(&value), sizeof value);
    return static_cast<int32_t>(value);
}

Layout LayoutOf(const std::string& file) {
    // The braces fill Layout by position, so the tags must stay in the order of its fields.
    return {Tag32(file, 258), Tag32(file, 277), Tag32(file, 262), Tag32(file, 259)};
}

std::ostream& operator<<(std::ostream& out, const Layout& l) {
    return out << l.bits << " bits, " << l.samples << " samples, photometric " << l.photometric << ", compression "
               << l.compression;
}

TEST(Tif, ReadsWhatImageMagickWritesAsImageMagickDecodesIt) {
    const std::string jpeg = kPattern + " -depth 8 -compress jpeg -quality 90";
    // The bpp column shows what loading does to each variant: 16-bit RGB is reduced to 24, grey
    // with alpha grows to 32, and bilevel becomes 8.
    const Fixture fixtures[] = {
        {"rgb8", kPattern + " -depth 8 -compress none", {8, 3, 2, 1}, 24, 0},
        {"rgb8 lzw", kPattern + " -depth 8 -compress lzw", {8, 3, 2, 5}, 24, 0},
        {"rgb8 deflate", kPattern + " -depth 8 -compress zip", {8, 3, 2, 8}, 24, 0},
        {"rgb8 packbits", kPattern + " -depth 8 -compress rle", {8, 3, 2, 32773}, 24, 0},
        {"rgb8 big-endian", kPattern + " -depth 8 -define tiff:endian=msb -compress lzw", {8, 3, 2, 5}, 24, 0},
        {"rgb16", kPattern + " -depth 16 -compress lzw", {16, 3, 2, 5}, 24, 1},
        {"rgb16 big-endian", kPattern + " -depth 16 -define tiff:endian=msb -compress none", {16, 3, 2, 1}, 24, 1},
        {"rgba8", kPatternAlpha + " -depth 8 -compress lzw", {8, 4, 2, 5}, 32, 0},
        {"rgba16", kPatternAlpha + " -depth 16 -compress zip", {16, 4, 2, 8}, 32, 1},
        {"grey8", kPattern + " -colorspace gray -depth 8 -compress lzw", {8, 1, 1, 5}, 8, 0},
        {"grey8 min-is-white",
         kPattern + " -colorspace gray -depth 8 -define quantum:polarity=min-is-white",
         {8, 1, 0, 1},
         8,
         0},
        {"grey alpha8", kPatternAlpha + " -colorspace gray -type GrayscaleAlpha -depth 8", {8, 2, 1, 1}, 32, 0},
        {"grey alpha16", kPatternAlpha + " -colorspace gray -type GrayscaleAlpha -depth 16", {16, 2, 1, 1}, 32, 1},

        {"palette", kPattern + " -colors 60 -type Palette -depth 8 -compress lzw", {8, 1, 3, 5}, 8, 0},
        {"jpeg rgb", jpeg, {8, 3, 2, 7}, 24, 6},
        {"jpeg ycbcr", jpeg + " -colorspace YCbCr", {8, 3, 6, 7}, 24, 6},
        {"jpeg ycbcr subsampled", jpeg + " -colorspace YCbCr -sampling-factor 2x2", {8, 3, 6, 7}, 24, 6},
        {"bilevel g4", kPattern + " -monochrome -compress group4", {1, 1, 0, 4}, 8, 0},
        {"bilevel g3", kPattern + " -monochrome -compress fax", {1, 1, 0, 3}, 8, 0},
    };
    const TempDir dir;
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string file = dir / "fixture.tif";
        // Every row writes the same file name. ASSERT ends the test on failure, since the checks
        // below would otherwise read the fixture of the row before.
        ASSERT_TRUE(Magick(f.options + " " + file));
        // Confirms that ImageMagick followed the options; without this, a row named for one
        // compression could pass on a file that uses another.
        EXPECT_EQ(LayoutOf(file), f.layout);
        Image img;
        // A load may print nothing. The capture has to be ended by GetCapturedStderr before the
        // next row starts one, as GoogleTest allows a single capture at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(ErrorOf([&] { TIFLoad(file, *img); }), kNoError);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(img->bpp, f.bpp);
        EXPECT_EQ(img->width, 37);
        EXPECT_EQ(img->height, 23);
        EXPECT_LE(MaxDifference(OurRgba(*img), MagickRgba(dir, file)), f.tolerance);
    }
}

// Every orientation shows the picture as ImageMagick turns it upright; 5 to 8 exchange the sides,
// also in the file's description.
TEST(Tif, OrientationsShowThePictureUpright) {
    // Indexed by orientation - 1: value 1 is TopLeft, and value 5, LeftTop, is the first that
    // exchanges the sides.
    const char* names[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                           "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    const TempDir dir;
    for (int32_t orientation = 1; orientation <= 8; ++orientation) {
        for (const std::string depth : {"-depth 8", "-colors 30 -type Palette", "-depth 16"}) {
            // The parentheses make a std::string first; without them two C strings would be added
            // as pointers, which does not compile.
            SCOPED_TRACE(names[orientation - 1] + (" " + depth));
            const std::string file = dir / "oriented.tif";
            ASSERT_TRUE(Magick(kPatternAlpha + " " + depth + " -orient " + names[orientation - 1] + " " + file));
            ASSERT_EQ(Tag32(file, 274) & 0xFFFF, orientation);
            Image img;
            TIFLoad(file, *img);
            // The pattern is 37 by 23, so a missed exchange shows up in the sizes alone.
            const bool swapped = orientation >= 5;
            EXPECT_EQ(img->width, swapped ? 23 : 37);
            EXPECT_EQ(img->height, swapped ? 37 : 23);
            // ImageMagick writes its turned picture to a second file, because TIFInfo still needs
            // the unturned fixture below.
            ASSERT_TRUE(Magick(file + " -auto-orient " + (dir / "upright.tif")));
            // The limit of 1 is for the 16-bit rows: 0x01FF gives 1 by its high byte but 2 when
            // rounded.
            EXPECT_LE(MaxDifference(OurRgba(*img), MagickRgba(dir, dir / "upright.tif")), 1);
            FFInfoRec info;
            TIFInfo(file, info);
            EXPECT_EQ(info.width, img->width);
            EXPECT_EQ(info.height, img->height);
        }
    }
}

// These files are recognised but refused: TIFInfo reports a picture that is not readable, and
// TIFLoad fails with 7, 1 and leaves the image without data.
TEST(Tif, VariantsThatCannotBeDecodedAreNotReadable) {
    const struct {
        const char* name;
        std::string options;
    } cases[] = {
        {"tiled", kPattern + " -depth 8 -define tiff:tile-geometry=16x16"},
        {"separate planes", kPattern + " -depth 8 -interlace plane"},
        {"cmyk", kPattern + " -depth 8 -colorspace cmyk"},
        {"floating point", kPattern + " -depth 32 -define quantum:format=floating-point -compress zip"},
        {"bilevel lzw", kPattern + " -monochrome -depth 1 -compress lzw"},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / "variant.tif";
        ASSERT_TRUE(Magick(c.options + " " + file));
        FFInfoRec info;
        TIFInfo(file, info);
        EXPECT_TRUE(info.hasVideo);
        EXPECT_FALSE(info.videoReadable);
        Image img;
        // The parentheses around ErrorPair keep the comma in its braces from splitting the macro's
        // arguments.
        EXPECT_EQ(ErrorOf([&] { TIFLoad(file, *img); }), (ErrorPair{7, 1}));
        EXPECT_EQ(img->data, nullptr);
    }
}

// A one-row 16-bit grey file of the given samples.
std::string Grey16(const TempDir& dir, const std::vector<uint16_t>& samples, const std::string& endian = "lsb") {
    std::vector<uint8_t> raw;
    // Low byte first, to match -endian LSB in the command below: 1000 is 0x03E8 and becomes E8 03.
    // The endian parameter affects the order inside the TIFF file, not this raw input.
    for (uint16_t v : samples) raw.insert(raw.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    WriteBytes(dir / "grey.raw", raw);
    std::string file = dir / "grey16.tif";
    EXPECT_TRUE(Magick("-size " + std::to_string(samples.size()) + "x1 -depth 16 -endian LSB gray:" +
                       (dir / "grey.raw") + " -define tiff:endian=" + endian + " " + file));
    // A TIFF file names its byte order in its first byte. EXPECT is used here because ASSERT can
    // only return from void functions.
    EXPECT_EQ(ReadBytes(file)[0], endian == "msb" ? 'M' : 'I');
    return file;
}

// Takes all img.size bytes, so an expected list must match in length too: three grey pixels are
// three bytes, with no padding.
std::vector<uint8_t> Pixels(const Qimg& img) { return {img.data, img.data + img.size}; }

TEST(Tif, SixteenBitGreyIsStretchedOverItsRange) {
    const TempDir dir;
    Image img;
    TIFLoad(Grey16(dir, {1000, 2000, 3000, 1500}, "msb"), *img);
    EXPECT_EQ(img->bpp, 8);
    // With no range set, the lowest and highest samples are spread over 0 to 255: 2000 gives (2000
    // - 1000) * 255 / 2000 = 127.5, rounded to 128, and 1500 gives 63.75, rounded to 64.
    EXPECT_EQ(Pixels(*img), (std::vector<uint8_t>{0, 128, 255, 64}));
    // At three bytes an entry, byte 600 begins entry 200, whose value equals its index, as in a
    // plain grey ramp.
    EXPECT_EQ(img->pal[600], 200);

    // Grey with alpha becomes colour with alpha, grey and alpha keeping their high bytes: only
    // grey alone is stretched.
    std::vector<uint8_t> raw;
    // Each pixel is written as three equal colour samples and an alpha, the form the rgba: input
    // reads; -type GrayscaleAlpha then folds them into two samples.
    for (const auto& [grey, alpha] : {std::pair{1000, 0x1234}, {2000, 0xFF00}, {3000, 0x0080}})
        for (const int v : {grey, grey, grey, alpha}) raw.insert(raw.end(), {uint8_t(v & 0xFF), uint8_t(v >> 8)});
    WriteBytes(dir / "ga.raw", raw);
    ASSERT_TRUE(Magick("-size 3x1 -depth 16 -endian LSB rgba:" + (dir / "ga.raw") + " -type GrayscaleAlpha " +
                       (dir / "ga.tif")));
    EXPECT_EQ(LayoutOf(dir / "ga.tif"), (Layout{16, 2, 1, 1}));
    TIFLoad(dir / "ga.tif", *img);
    EXPECT_EQ(img->bpp, 32);
    // 1000 is 0x03E8 and gives 3, 2000 is 0x07D0 and gives 7. Alpha 0x0080 gives 0, since the low
    // byte is dropped without rounding.
    EXPECT_EQ(Pixels(*img), (std::vector<uint8_t>{3, 3, 3, 0x12, 7, 7, 7, 0xFF, 11, 11, 11, 0}));

    TIFLoad(Grey16(dir, {1000, 1000, 1000}), *img);
    // Equal samples leave a range of zero width; they all come out as 0.
    EXPECT_EQ(Pixels(*img), (std::vector<uint8_t>{0, 0, 0}));

    // A range set here holds for the load that follows, so the automatic cases have to stand above
    // this call. 32768 * 255 / 65535 lies just over 127.5 and rounds to 128.
    TIFSet16to8bitGrayRange(0, 65535);
    TIFLoad(Grey16(dir, {32768, 0, 65535}), *img);
    EXPECT_EQ(Pixels(*img), (std::vector<uint8_t>{128, 0, 255}));

    // A range of zero width acts as a threshold: samples up to 2000 become 0, and 2001 already
    // becomes 255.
    TIFSet16to8bitGrayRange(2000, 2000);
    TIFLoad(Grey16(dir, {1000, 2000, 2001}), *img);
    EXPECT_EQ(Pixels(*img), (std::vector<uint8_t>{0, 0, 255}));
}

// At one bit a pixel, ten pixels spill into a second byte. The pattern differs from its mirror
// image, so reversed bits would be noticed as well as shifted ones.
TEST(Tif, BilevelRowsKeepTheirPixelsInPlace) {
    const TempDir dir;
    const std::string file = dir / "bilevel.tif";
    // Ten pixels: white, black, black, white, then alternating.
    ASSERT_TRUE(
        Magick("-size 10x2 xc:white -fill black -draw 'point 1,0 point 2,0 point 5,0 point 7,0 point 9,0' "
               "-monochrome -compress group4 " +
               file));
    Image img;
    TIFLoad(file, *img);
    EXPECT_EQ(img->bpp, 8);
    const std::vector<uint8_t> row(img->data, img->data + 10);
    // Either index may stand for white, depending on the file's photometric interpretation, so the
    // palette's first entry decides what the row is compared with.
    const uint8_t white = img->pal[0] == 255 ? 0 : 1;
    const auto b = static_cast<uint8_t>(1 - white);
    EXPECT_EQ(row, (std::vector<uint8_t>{white, b, b, white, white, b, white, b, white, b}));
}

TEST(Tif, ImageMagickReadsWhatWeWrite) {
    const TempDir dir;
    const struct {
        const char* name;
        std::string options;
        // The code given to TIFSetCompression, which need not be the one found in the file:
        // kDeflate is stored as 32946, and the unknown 6 falls back to 1, no compression.
        int32_t compression;
        Layout layout;
        // JPEG loses detail and is allowed 40; the other rows must come back exactly.
        int tolerance;
    } cases[] = {
        {"rgb lzw", kPattern + " -depth 8", tiff_compression::kLzw, {8, 3, 2, 5}, 0},
        {"rgb none", kPattern + " -depth 8", tiff_compression::kNone, {8, 3, 2, 1}, 0},
        {"rgb packbits", kPattern + " -depth 8", tiff_compression::kPackBits, {8, 3, 2, 32773}, 0},
        {"rgb deflate", kPattern + " -depth 8", tiff_compression::kDeflate, {8, 3, 2, 32946}, 0},
        {"rgb jpeg", kPattern + " -depth 8", tiff_compression::kJpeg, {8, 3, 2, 7}, 40},
        {"rgba lzw", kPatternAlpha + " -depth 8", tiff_compression::kLzw, {8, 4, 2, 5}, 0},
        {"palette", kPattern + " -colors 40 -type Palette", tiff_compression::kLzw, {8, 1, 3, 5}, 0},
        // JPEG data holds no palette: the colours of the pixels are written.
        {"palette jpeg", kPattern + " -colors 40 -type Palette", tiff_compression::kJpeg, {8, 3, 2, 7}, 40},
        {"unknown code", kPattern + " -depth 8", 6, {8, 3, 2, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir / "source.tif";
        const std::string file = dir / "written.tif";
        ASSERT_TRUE(Magick(c.options + " " + source));
        Image img;
        TIFLoad(source, *img);
        // TIFSave has no argument for the compression, so each row has to set its own before
        // saving.
        TIFSetCompression(c.compression);
        EXPECT_EQ(ErrorOf([&] { TIFSave(file, *img); }), kNoError);
        EXPECT_EQ(LayoutOf(file), c.layout);
        EXPECT_LE(MaxDifference(OurRgba(*img), MagickRgba(dir, file)), c.tolerance);
    }
}

TEST(Tif, FaxCompressionWritesBilevelFiles) {
    const TempDir dir;
    const std::string source = dir / "source.tif";
    // A width of 21 leaves the last byte of each one-bit row partly used. The picture is pure
    // black and white, so reducing it to one bit loses nothing and the comparison below can demand
    // 0.
    ASSERT_TRUE(Magick("-size 21x5 xc:black -fill white -draw 'rectangle 3,1 12,3' -depth 8 " + source));
    Image img;
    TIFLoad(source, *img);
    for (int32_t code : {tiff_compression::kCcittRle, tiff_compression::kCcittFax3, tiff_compression::kCcittFax4}) {
        SCOPED_TRACE(code);
        const std::string file = dir / "fax.tif";
        TIFSetCompression(code);
        TIFSave(file, *img);
        // The 0 for samples is what Tag32 returns when the tag is absent.
        EXPECT_EQ(LayoutOf(file), (Layout{1, 0, 1, code}));  // one sample by default
        FFInfoRec info;
        TIFInfo(file, info);
        // TIFInfo gives the depth stored in the file, whereas TIFLoad expands bilevel files to 8
        // bits.
        EXPECT_EQ(info.bpp, 1);
        EXPECT_TRUE(info.videoReadable);
        EXPECT_EQ(MaxDifference(OurRgba(*img), MagickRgba(dir, file)), 0);
    }
}

TEST(Tif, RowsPerStripFollowTheRowSize) {
    const TempDir dir;
    const std::string file = dir / "strips.tif";
    // Rows of 100 pixels take 300 bytes, so 27 of them make 8100; rows of 3000 pixels take 9000
    // bytes and still get 8 to a strip. The image has three rows, so the tag is not cut down to
    // the height.
    for (const auto& [width, rows] : {std::pair{100, 27}, std::pair{3000, 8}}) {
        Image img;
        _imgalloc_(*img, width, 3, 24, 1, "Test.img");
        std::memset(img->data, 90, static_cast<size_t>(img->size));
        TIFSetCompression(tiff_compression::kNone);
        TIFSave(file, *img);
        EXPECT_EQ(Tag32(file, 278), rows);
    }
}

TEST(Tif, GetTagReadsBothByteOrders) {
    const TempDir dir;
    for (const char* endian : {"lsb", "msb"}) {
        SCOPED_TRACE(endian);
        const std::string file = dir / "tags.tif";
        std::string options = kPattern + " -depth 8 -density 72 -define tiff:endian=";
        options.append(endian).append(" ").append(file);
        ASSERT_TRUE(Magick(options));
        ASSERT_EQ(ReadBytes(file)[0], endian[0] == 'm' ? 'M' : 'I');
        std::array<uint8_t, 8> buffer{};
        EXPECT_EQ(TIFGetTag(file, 256, buffer.data(), buffer.size()), 2);  // ImageWidth, a SHORT
        // The low byte comes first whichever order the file uses.
        EXPECT_EQ(buffer[0] | buffer[1] << 8, 37);
        // A null buffer asks for the size alone. A buffer that is too small takes what fits, and
        // the result is then the number of bytes copied.
        EXPECT_EQ(TIFGetTag(file, 256, nullptr, 0), 2);
        EXPECT_EQ(TIFGetTag(file, 256, buffer.data(), 1), 1);
        EXPECT_EQ(TIFGetTag(file, 33432, buffer.data(), buffer.size()), 0);  // no copyright
        uint32_t resolution[2] = {};
        EXPECT_EQ(TIFGetTag(file, 282, reinterpret_cast<uint8_t*>(resolution), sizeof resolution), 8);
        // Numerator and denominator are separate 32-bit numbers, each converted by itself;
        // reversing all eight bytes together would exchange them.
        EXPECT_EQ(resolution[0] / resolution[1], 72U);  // a RATIONAL
    }
}

// A big-endian directory of one tag 34071 entry of UNDEFINED bytes, stored at an offset when they
// do not fit the entry.
std::vector<uint8_t> BlobTiff(const std::vector<uint8_t>& blob) {
    std::vector<uint8_t> out = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x85, 0x17, 0, 7, 0, 0, 0};
    // The size goes into a single byte, so a blob must be shorter than 256 bytes.
    out.push_back(static_cast<uint8_t>(blob.size()));
    if (blob.size() <= 4) {
        out.insert(out.end(), blob.begin(), blob.end());
        // Pads the entry's four-byte value field, which ends at 8 (header) + 2 (count) + 12
        // (entry) = 22.
        out.resize(22, 0);
    } else {
        // 26 is where the blob lands: 22 bytes up to the end of the entry, then the four zeros
        // written below.
        out.insert(out.end(), {0, 0, 0, 26});
    }
    out.insert(out.end(), {0, 0, 0, 0});
    if (blob.size() > 4) out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

TEST(Tif, GetTagGivesTheBytesOfTag34071) {
    const TempDir dir;
    const std::string file = dir / "blob.tif";
    const std::vector<uint8_t> blob = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    WriteBytes(file, BlobTiff(blob));
    EXPECT_EQ(TIFGetTag(file, 34071, nullptr, 0), 10);
    std::vector<uint8_t> buffer(6);
    EXPECT_EQ(TIFGetTag(file, 34071, buffer.data(), 6), 6);
    // UNDEFINED bytes keep their file order, although the file is big-endian.
    EXPECT_EQ(buffer, std::vector<uint8_t>(blob.begin(), blob.begin() + 6));

    WriteBytes(file, BlobTiff({7, 8, 9}));
    EXPECT_EQ(TIFGetTag(file, 34071, buffer.data(), 6), 3);
    // Three bytes were copied into a buffer of six, so the rest is left out of the comparison.
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 3), (std::vector<uint8_t>{7, 8, 9}));
}

TEST(Tif, GetTagFailsOnFilesThatEndEarly) {
    const TempDir dir;
    const std::string file = dir / "short.tif";
    WriteBytes(file, {'I', 'I', 42, 0, 200, 0, 0, 0});
    // The header puts the directory at 200 in a file of eight bytes.
    EXPECT_EQ(ErrorOf([&] { TIFGetTag(file, 256, nullptr, 0); }), (ErrorPair{6, 3}));
    EXPECT_EQ(ErrorOf([&] { TIFGetTag(dir / "missing.tif", 256, nullptr, 0); }).first, 6);
}

// A little-endian grey file with one strip, whose header may lie.
std::vector<uint8_t> GreyTiff(uint32_t width, uint32_t height, uint32_t stripOffset, uint32_t stripBytes) {
    // The 8 in the last pair counts the entries below and must change with them. Pixel data then
    // starts at 10 + 8 * 12 + 4 = 110, the stripOffset a truthful caller passes.
    std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0, 8, 0};
    const auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // TIFF wants entries in rising tag order. Tag 278 repeats the height, so one strip covers the
    // whole picture.
    const std::pair<uint16_t, uint32_t> entries[] = {{256, width},  {257, height},    {258, 8},
                                                     {259, 1},      {262, 1},         {273, stripOffset},
                                                     {278, height}, {279, stripBytes}};
    for (const auto& [tag, value] : entries) {
        put(tag, 2);
        put(4, 2);  // LONG
        put(1, 4);
        put(value, 4);
    }
    put(0, 4);
    out.resize(out.size() + 64, 0x55);
    return out;
}

TEST(Tif, BadFilesFailQuietly) {
    const TempDir dir;
    const std::string good = dir / "good.tif";
    ASSERT_TRUE(Magick(kPattern + " -depth 8 -compress lzw " + good));
    const std::vector<uint8_t> bytes = ReadBytes(good);
    // Needs a good file of at least 300 bytes, or the end iterator would lie outside the vector.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 300);
    // The made-up headers claim too much: 100000 by 100000 pixels is more than 32 bits can count,
    // offset 5000 lies past the 174 bytes of the file, and 64 by 64 pixels need 4096 bytes where
    // 64 exist.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"not tiff", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
                 {"empty", {}},
                 {"cut", cut},
                 {"huge", GreyTiff(100000, 100000, 110, 64)},
                 {"strip beyond the end", GreyTiff(8, 8, 5000, 64)},
                 {"strip too short", GreyTiff(64, 64, 110, 64)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / "bad.tif";
        WriteBytes(file, c.bytes);
        Image img;
        testing::internal::CaptureStderr();
        // Counted after img exists and before the load, so that any block a failed load leaves
        // behind makes the two counts differ.
        const int32_t blocks = MemCount();
        const ErrorPair outcome = ErrorOf([&] { TIFLoad(file, *img); });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // All rows share this list of accepted errors, so it does not pin down which one a given
        // row produces.
        EXPECT_TRUE(outcome == (ErrorPair{1, kText}) || outcome == (ErrorPair{7, 8}) || outcome == (ErrorPair{7, 3}) ||
                    outcome == (ErrorPair{5, 5}))
            << testing::PrintToString(outcome);
        EXPECT_EQ(img->data, nullptr);
        EXPECT_EQ(MemCount(), blocks);
    }
}

TEST(Tif, OtherDepthsAreWrittenAsColourAndTheImageStaysAsItWas) {
    const TempDir dir;
    const std::string file = dir / "deep.tif";
    Rgb565 source;
    TIFSetCompression(tiff_compression::kLzw);
    TIFSave(file, *source.img);
    // The conversion to 24 bits serves the file alone; the caller's image must keep its 16.
    EXPECT_EQ(source.img->bpp, 16);
    EXPECT_EQ(LayoutOf(file), (Layout{8, 3, 2, 5}));
    EXPECT_EQ(MaxDifference(OurRgba(*source.expected), MagickRgba(dir, file)), 0);
}

}  // namespace
