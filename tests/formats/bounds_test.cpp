// A header that asks for more pixels than the file's bytes can describe is refused before the
// image is allocated; a file that describes a large picture legally, in few bytes, still loads.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "formats/ff_bounds.h"
#include "formats/img_dispatch.h"
#include "formats/mvi_dispatch.h"
#include "foundation/memory.h"
#include "image_check.h"
#include "media/image.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;
using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v, bool big) {
    b[at + (big ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
    b[at + (big ? 1 : 0)] = static_cast<uint8_t>(v);
}

void Put32(Bytes& b, size_t at, uint32_t v, bool big) {
    for (size_t i = 0; i < 4; ++i) b[at + (big ? 3 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The claimed size, written into each format's header by the format's own layout.
constexpr uint32_t kSide = 6000;

void PatchPng(Bytes& b) {  // IHDR's width and height, and its CRC
    Put32(b, 16, kSide, true);
    Put32(b, 20, kSide, true);
    Put32(b, 29, Crc32(&b[12], 17), true);
}

void PatchJpeg(Bytes& b) {  // the frame header's height and width
    for (size_t i = 2; i + 9 < b.size(); i += 2 + (b[i + 2] << 8 | b[i + 3])) {
        if (b[i + 1] >= 0xC0 && b[i + 1] <= 0xC2) {
            Put16(b, i + 5, kSide, true);
            Put16(b, i + 7, kSide, true);
            return;
        }
    }
    FAIL() << "no frame header";
}

void PatchGif(Bytes& b) {  // the logical screen and the first image descriptor
    Put16(b, 6, kSide, false);
    Put16(b, 8, kSide, false);
    size_t i = 13 + ((b[10] & 0x80) != 0 ? 3 * (size_t{2} << (b[10] & 7)) : 0);
    while (i < b.size() && b[i] == 0x21) {  // extensions: their sub-blocks
        i += 2;
        while (i < b.size() && b[i] != 0) i += size_t{b[i]} + 1;
        ++i;
    }
    ASSERT_EQ(b[i], 0x2C);
    Put16(b, i + 5, kSide, false);
    Put16(b, i + 7, kSide, false);
}

void PatchTiff(Bytes& b) {  // width, length and rows per strip of the first directory
    const bool big = b[0] == 'M';
    const auto u16 = [&](size_t at) { return big ? b[at] << 8 | b[at + 1] : b[at + 1] << 8 | b[at]; };
    const size_t ifd = static_cast<size_t>(u16(4) | u16(6) << 16);
    ASSERT_FALSE(big) << "ImageMagick writes little-endian TIFF";
    for (int e = 0; e < u16(ifd); ++e) {
        const size_t at = ifd + 2 + 12 * static_cast<size_t>(e);
        const int tag = u16(at);
        if (tag != 256 && tag != 257 && tag != 278) continue;
        if (u16(at + 2) == 3)
            Put16(b, at + 8, kSide, false);
        else
            Put32(b, at + 8, kSide, false);
    }
}

void PatchXpm(Bytes& b) {  // "width height colours characters"
    std::string text(b.begin(), b.end());
    const size_t at = text.find("\"23 17 ");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 7, "\"" + std::to_string(kSide) + " " + std::to_string(kSide) + " ");
    b.assign(text.begin(), text.end());
}

void PatchSgiWidth(Bytes& b) { Put16(b, 6, 60000, true); }  // rows may share code, but not shorten it

void PatchSgiSize(Bytes& b) {  // xsize and ysize
    Put16(b, 6, kSide, true);
    Put16(b, 8, kSide, true);
}

void PatchBmp(Bytes& b) {  // the info header's width and height
    Put32(b, 18, kSide, false);
    Put32(b, 22, kSide, false);
}

void PatchPcx(Bytes& b) {  // the window's last column and row
    Put16(b, 8, kSide - 1, false);
    Put16(b, 10, kSide - 1, false);
}

void PatchTga(Bytes& b) {  // width and height
    Put16(b, 12, kSide, false);
    Put16(b, 14, kSide, false);
}

void PatchRas(Bytes& b) {  // width and height
    Put32(b, 4, kSide, true);
    Put32(b, 8, kSide, true);
}

void PatchPnm(Bytes& b) {  // "P6 23 17 255": the width and height that follow the magic number
    std::string text(b.begin(), b.end());
    const size_t at = text.find("23 17");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 5, std::to_string(kSide) + " " + std::to_string(kSide));
    b.assign(text.begin(), text.end());
}

void PatchFlic(Bytes& b) {
    Put16(b, 8, kSide, false);
    Put16(b, 10, kSide, false);
}

void PatchHav(Bytes& b) { Put32(b, 16, 12910624, false); }  // the height, as the file had it

void PatchMpeg(Bytes& b) {  // every sequence header's 12 bits of width and of height
    for (size_t i = 0; i + 7 < b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || b[i + 3] != 0xB3) continue;
        constexpr uint32_t side = 4000;  // the most that 12 bits hold, near enough
        b[i + 4] = static_cast<uint8_t>(side >> 4);
        b[i + 5] = static_cast<uint8_t>((side & 15) << 4 | side >> 8);
        b[i + 6] = static_cast<uint8_t>(side);
    }
}

void PatchAvi(Bytes& b) {             // the main header's and the bitmap header's width and height
    constexpr uint32_t side = 12000;  // beyond what the few kilobytes of a chunk can describe in any codec
    const auto at = [&](const char* tag) {
        return static_cast<size_t>(std::search(b.begin(), b.end(), tag, tag + 4) - b.begin());
    };
    for (const size_t i : {at("avih") + 8 + 32, at("strf") + 8 + 4}) {
        ASSERT_LT(i + 8, b.size());
        Put32(b, i, side, false);
        Put32(b, i + 4, side, false);
    }
}

// A movie of flat frames written by our own writer.
void WriteMovie(const std::string& name, int32_t w, int32_t h, int32_t bpp) {
    MviRec rec;
    MviCreate(rec, name, 25.0, 3);
    Image img;
    _imgalloc_(*img, w, h, bpp, 1, "Test.frame");
    for (int32_t f = 0; f < 3; ++f) {
        std::memset(img->data, 40 + 20 * f, static_cast<size_t>(img->size));
        MviImgSave(rec, *img);
    }
    MviClose(rec);
}

// Loads a picture, or frame 1 of a movie, through the dispatch of its format: the error pair,
// (0, 0) on success.
std::pair<int32_t, int32_t> LoadFirst(const std::string& name, bool movie, Qimg& img) {
    return ErrorOf([&] {
        if (!movie) {
            ImgLoad(name, img, K_AUTO, nullptr);
            return;
        }
        MviRec rec;
        MviOpen(rec, name, K_AUTO, FileScan{});
        MviImgLoad(rec, img, 1, 0, nullptr);
        MviClose(rec);
    });
}

struct Case {
    const char* file;
    std::function<void(const std::string&)> make;
    std::function<void(Bytes&)> patch;
    std::pair<int32_t, int32_t> refused;
    bool movie = false;
};

// ImageMagick's picture, in the format that the name's extension gives it unless format is named
// (it takes ".rgb" for plain samples, where we read SGI).
std::function<void(const std::string&)> Magick(const std::string& args, const std::string& format = "") {
    return [args, format](const std::string& out) {
        ASSERT_EQ(Shell("convert " + args + " " + format + "'" + out + "'"), 0);
    };
}

std::function<void(const std::string&)> Ffmpeg(const std::string& args) {
    return [args](const std::string& out) { ASSERT_EQ(Shell("ffmpeg -v error -y " + args + " '" + out + "'"), 0); };
}

const std::string kSmall = "-size 23x17 gradient:red-blue";

TEST(Bounds, AHeaderThatAsksForMoreThanItsBytesIsRefusedBeforeTheAllocation) {
    const Case cases[] = {
        {"p.png", Magick(kSmall), PatchPng, {6, 3}},
        {"p.jpg", Magick(kSmall), PatchJpeg, {7, 8}},
        {"i.jpg", Magick(kSmall + " -interlace plane"), PatchJpeg, {7, 8}},
        {"p.gif", Magick(kSmall), PatchGif, {7, 9}},
        {"p.tif", Magick(kSmall), PatchTiff, {7, 3}},
        {"l.tif", Magick(kSmall + " -compress lzw"), PatchTiff, {7, 3}},
        {"z.tif", Magick(kSmall + " -compress zip"), PatchTiff, {7, 3}},
        {"p.xpm", Magick(kSmall), PatchXpm, {7, 8}},
        {"r.rgb", Magick(kSmall + " -depth 8 -compress rle", "sgi:"), PatchSgiWidth, {6, 3}},
        {"v.rgb", Magick(kSmall + " -depth 8 -compress none", "sgi:"), PatchSgiSize, {6, 3}},
        {"p.bmp", Magick(kSmall), PatchBmp, {6, 3}},
        {"p.pcx", Magick(kSmall), PatchPcx, {7, 1}},
        {"p.tga", Magick(kSmall), PatchTga, {6, 3}},
        {"r.tga", Magick(kSmall + " -compress rle"), PatchTga, {6, 3}},
        {"p.ras", Magick(kSmall), PatchRas, {6, 3}},
        {"p.ppm", Magick(kSmall + " -depth 8 -compress none"), PatchPnm, {7, 9}},
        {"b.ppm", Magick(kSmall + " -depth 8"), PatchPnm, {6, 3}},
        {"m.flc", [](const std::string& out) { WriteMovie(out, 48, 32, 8); }, PatchFlic, {7, 2}, true},
        {"m.hav", [](const std::string& out) { WriteMovie(out, 48, 32, 24); }, PatchHav, {12, 1}, true},
        // Both AVI readers, ours (FFVH) and the second one (Cinepak): the video is not readable.
        {"h.avi", Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 -c:v ffvhuff"), PatchAvi, {9, 1}, true},
        {"c.avi", Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 -c:v cinepak"), PatchAvi, {12, 7}, true},
        {"m.mpg",
         [](const std::string& out) {
             ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 -c:v mpeg1video "
                             "-f mpeg '" +
                             out + "'"),
                       0);
         },
         PatchMpeg,
         {12, 1},
         true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string name = dir / c.file;
        c.make(name);
        Image img;
        ASSERT_EQ(LoadFirst(name, c.movie, *img), std::make_pair(0, 0)) << c.file << " as made";
        Bytes bytes = ReadBytes(name);
        c.patch(bytes);
        WriteBytes(name, bytes);
        MemLargestAsked();
        EXPECT_EQ(LoadFirst(name, c.movie, *img), c.refused) << c.file;
        EXPECT_LT(MemLargestAsked(), int64_t{1} << 24) << c.file << ": allocated before it refused";
    }
}

// Flat pictures of 2000 x 2000 pixels, coded as tightly as their writers can, and a bitmap whose
// run-length code ends at once: each describes all its pixels.
TEST(Bounds, AFileThatDescribesALargePictureLegallyStillLoads) {
    const std::string flat = "-size 2000x2000 xc:'#406080'";
    const Case cases[] = {
        {"f.png", Magick(flat), {}, {}},
        {"f.jpg", Magick(flat + " -quality 10"), {}, {}},
        {"f.gif", Magick(flat), {}, {}},
        {"l.tif", Magick(flat + " -compress lzw"), {}, {}},
        {"z.tif", Magick(flat + " -compress zip"), {}, {}},
        {"r.tif", Magick(flat + " -compress rle"), {}, {}},
        {"g4.tif", Magick("-size 2000x2000 xc:white -monochrome -compress group4"), {}, {}},
        {"f.pcx", Magick(flat), {}, {}},
        {"f.tga", Magick(flat + " -compress rle"), {}, {}},
        {"f.rgb", Magick(flat + " -depth 8 -compress rle", "sgi:"), {}, {}},
        {"f.mpg",
         Ffmpeg("-f lavfi -i color=c=red:size=2000x2000:rate=25:duration=0.2 -c:v mpeg1video -f mpeg"),
         {},
         {},
         true},
        {"f.flc", [](const std::string& out) { WriteMovie(out, 2000, 2000, 8); }, {}, {}, true},
        {"f.hav", [](const std::string& out) { WriteMovie(out, 2000, 2000, 24); }, {}, {}, true},
        // x264 codes a flat key frame densest of the codecs that AVI carries.
        {"f.avi", Ffmpeg("-f lavfi -i color=c=red:size=2000x2000:rate=25:duration=0.2 -c:v libx264"), {}, {}, true},
        {"e.bmp",
         [](const std::string& out) {
             Bytes b(54 + 1024, 0);
             b[0] = 'B', b[1] = 'M';
             Put32(b, 10, 54 + 1024, false);
             Put32(b, 14, 40, false);
             Put32(b, 18, 2000, false);
             Put32(b, 22, 2000, false);
             Put16(b, 26, 1, false);
             Put16(b, 28, 8, false);
             Put32(b, 30, 1, false);  // RLE8, then the end of the bitmap at once
             b.push_back(0);
             b.push_back(1);
             Put32(b, 2, static_cast<uint32_t>(b.size()), false);
             WriteBytes(out, b);
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string name = dir / c.file;
        c.make(name);
        Image img;
        EXPECT_EQ(LoadFirst(name, c.movie, *img), std::make_pair(0, 0)) << c.file;
        EXPECT_EQ(img->width, 2000) << c.file;
        EXPECT_EQ(img->height, 2000) << c.file;
    }
}

TEST(Bounds, TheShareOfEachByteIsCountedWithoutOverflow) {
    // Raw 24-bit rows: three bytes a pixel.
    EXPECT_TRUE(FFDescribable(100, 100, 1, 30000, RawExpansion(24)));
    EXPECT_FALSE(FFDescribable(100, 100, 1, 29999, RawExpansion(24)));
    EXPECT_TRUE(FFDescribable(8, 1, 1, 1, RawExpansion(1)));
    EXPECT_FALSE(FFDescribable(9, 1, 1, 1, RawExpansion(1)));
    // What a table builds takes no bytes; the largest numbers neither wrap nor pass.
    EXPECT_TRUE(FFDescribable(4096, 4096 / 2, 1, 0, kLzwExpansion));
    EXPECT_FALSE(FFDescribable(INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX / 2, {1, 1}));
    EXPECT_TRUE(FFDescribable(0, 5, 1, 0, {1, 1})) << "no pixels ask for nothing";
    EXPECT_TRUE(FFDescribable(INT32_MAX, INT32_MAX, 1, INT64_MAX, {INT64_MAX, 1}));
}

}  // namespace
