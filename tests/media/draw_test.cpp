/*
 * Checks drawing onto caller-owned surfaces and the exchange of images with DIBs, bitmap surfaces
 * and raw pixels. A position-dependent colour pattern is encoded at one depth, sent through the
 * library, then decoded and compared, so a shifted, mirrored or swapped pixel shows up. Surfaces
 * are filled with a sentinel beforehand, which reveals writes outside the expected area. DIBs are
 * also built by hand to reach formats the writer does not produce, and compared with ImageMagick's
 * results.
 */
#include "media/draw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/image.h"
#include "media/pixels.h"
#include "test_util.h"

namespace {

using namespace kiv;
using Bytes = std::vector<uint8_t>;

// Fields follow the byte order of a pixel in memory, and the defaulted comparison lets a whole
// colour be checked at once.
struct Bgr {
    int b, g, r;
    bool operator==(const Bgr&) const = default;
};

// Channels that every depth holds exactly (multiples of 8).
Bgr ColourAt(int x, int y) { return {8 * ((x * 5 + y) % 32), 8 * ((y * 3 + x) % 32), 8 * ((x + y * 7) % 32)}; }

// Writes one pixel independently of the library, so both sides of a comparison do not share its
// rounding. Words go low byte first: blue 248, green 128, red 0 at 16 bits is 31 | 32 << 5 =
// 0x041F, stored as 1F 04. There is no 8-bit case, since an index needs a palette.
void Encode(uint8_t* p, int bpp, Bgr c) {
    int w = 0;
    switch (bpp) {
        case 15: w = c.b >> 3 | (c.g >> 3) << 5 | (c.r >> 3) << 10; break;
        case 16: w = c.b >> 3 | (c.g >> 2) << 5 | (c.r >> 3) << 11; break;
        default:
            p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r);
            if (bpp == 32) p[3] = 0;
            return;
    }
    p[0] = uint8_t(w), p[1] = uint8_t(w >> 8);
}

Bgr Decode(const uint8_t* p, int bpp, const uint8_t* pal) {
    // The word is read before the depth is looked at, so p needs two readable bytes even at 8
    // bits; the spare bytes of a TestSurface row provide them for its last pixel. The palette may
    // be null at the other depths.
    const int w = p[0] | p[1] << 8;
    switch (bpp) {
        case 8: return {pal[3 * p[0]], pal[3 * p[0] + 1], pal[3 * p[0] + 2]};
        case 15: return {(w & 31) << 3, ((w >> 5) & 31) << 3, ((w >> 10) & 31) << 3};
        case 16: return {(w & 31) << 3, ((w >> 5) & 63) << 2, ((w >> 11) & 31) << 3};
        default: return {p[0], p[1], p[2]};
    }
}

// An image whose pixel (x, y) is ColourAt(x, y); at 8 bits pixel i of the row is palette entry.
void MakeImage(Qimg& img, int w, int h, int bpp) {
    _imgalloc_(img, w, h, bpp, 1, "Test.img");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.data + (int64_t{y} * w + x) * img.bypp;
            if (bpp == 8) {
                const int i = (y * w + x) % 256;
                *p = uint8_t(i);
                // The index wraps at 256 and a later pixel would overwrite the entry of an earlier
                // one, so an 8-bit image must stay within 256 pixels for the pattern to hold.
                const Bgr c = ColourAt(x, y);
                img.pal[3 * i] = uint8_t(c.b), img.pal[3 * i + 1] = uint8_t(c.g), img.pal[3 * i + 2] = uint8_t(c.r);
            } else {
                Encode(p, bpp, ColourAt(x, y));
            }
        }
}

// A surface over its own pixels, with 5 spare bytes after each row and a sentinel everywhere.
struct TestSurface {
    // Bits per pixel round up to whole bytes, so 15 takes 2. A 6-pixel row at 24 bits has a stride
    // of 6 * 3 + 5 = 23.
    TestSurface(int w, int h, int bpp, bool bottomUp = false)
        : stride(w * ((bpp + 7) / 8) + 5), bits(size_t(stride) * h, 0xA5), palette(768, 0) {
        surface.width = w;
        surface.height = h;
        surface.bpp = bpp;
        // Pixels must point at the top row. Bottom-up, that row is the last one in memory and the
        // negative stride steps back towards the start of bits.
        surface.pixels = bottomUp ? bits.data() + int64_t{stride} * (h - 1) : bits.data();
        surface.stride = bottomUp ? -stride : stride;
        surface.palette = palette.data();
    }
    uint8_t* At(int x, int y) {
        return static_cast<uint8_t*>(surface.pixels) + int64_t{y} * surface.stride + x * ((surface.bpp + 7) / 8);
    }
    // Works because 24 and 32-bit pixels of the pattern hold multiples of 8, which 0xA5 is not; a
    // drawn pixel made of 0xA5 bytes alone would pass as untouched.
    bool Untouched(int x, int y) {
        for (int i = 0; i < (surface.bpp + 7) / 8; ++i)
            if (At(x, y)[i] != 0xA5) return false;
        return true;
    }
    Bgr Colour(int x, int y) { return Decode(At(x, y), surface.bpp, surface.palette); }

    // Declared ahead of bits, because the constructor sizes bits from it and members are
    // initialised in order of declaration.
    int stride;
    Bytes bits, palette;
    // Points into bits and palette of this same object, so a copied TestSurface would still draw
    // into the original's memory.
    KivSurface surface{};
};

// What remains of a colour after a trip through the given depth. It passes no palette, so 8 bits
// is not allowed here.
Bgr Quantised(Bgr c, int bpp) {
    uint8_t p[4];
    Encode(p, bpp, c);
    return Decode(p, bpp, nullptr);
}

TEST(Draw, EveryImageDepthOntoEveryTrueColourDepthClippedToTheSurface) {
    for (int from : {8, 15, 16, 24, 32}) {
        for (int to : {15, 16, 24, 32}) {
            for (bool bottomUp : {false, true}) {
                Image img;
                MakeImage(*img, 7, 5, from);
                TestSurface dc(6, 6, to, bottomUp);
                // The surface is 6 x 6 and the image 7 x 5. Shifted left by 2, image columns 2..6
                // land on surface columns 0..4 and column 5 stays free; rows 0..2 land on 3..5.
                ImgPut(*img, dc.surface, -2, 3);  // columns 2..6, rows 0..2 of the image show
                for (int y = 0; y < 6; ++y)
                    for (int x = 0; x < 6; ++x) {
                        if (y < 3 || x > 4) {
                            ASSERT_TRUE(dc.Untouched(x, y)) << from << " onto " << to << " at " << x << "," << y;
                        } else {
                            ASSERT_EQ(dc.Colour(x, y), Quantised(ColourAt(x + 2, y - 3), to))
                                << from << " onto " << to << " at " << x << "," << y;
                        }
                    }
                // The spare bytes after each row stay as they were.
                for (int y = 0; y < 6; ++y)
                    for (int i = 6 * ((to + 7) / 8); i < dc.stride; ++i)
                        ASSERT_EQ(dc.bits[size_t(y) * dc.stride + i], 0xA5);
            }
        }
    }
}

TEST(Draw, StretchingPicksTheNearestPixelAndNegativeSizesMirror) {
    Image img;
    MakeImage(*img, 2, 2, 24);
    TestSurface dc(4, 4, 24);
    SurfaceRect rect;
    // A rectangle without a size stands for the whole image. Each source pixel becomes a 2 x 2
    // block.
    ImgPutEx(*img, rect, dc.surface, 0, 0, 4, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dc.Colour(x, y), ColourAt(x / 2, y / 2));
    ImgPutEx(*img, rect, dc.surface, 4, 0, -4, 2, 0);
    // A width of -4 from x = 4 covers columns 0..3 from right to left, so column 0 shows source
    // column 1.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dc.Colour(x, 0), ColourAt(1 - x / 2, 0));
    // A part of the image, shrunk.
    Image big;
    MakeImage(*big, 8, 8, 24);
    SurfaceRect part{4, 4, 4, 4};
    ImgPutEx(*big, part, dc.surface, 0, 0, 2, 2, 0);
    // Each target pixel samples at its centre. Four source pixels go into two, so target 1 reads
    // offset (1 + 0.5) * 2 = 3, column 4 + 3 = 7, and target 0 reads offset 1, column 5. Taking
    // the left edge instead would give 6 and 4.
    EXPECT_EQ(dc.Colour(1, 1), ColourAt(7, 7));
    EXPECT_EQ(dc.Colour(0, 0), ColourAt(5, 5));
}

TEST(Draw, TheSourceRectangleIsCorrectedForTheCaller) {
    Image img;
    MakeImage(*img, 80, 60, 24);
    TestSurface dc(4, 4, 24);
    const struct {
        SurfaceRect in, out;
    } cases[] = {
        {{100, 0, 0, 0}, {0, 0, 80, 60}},
        {{-5, 70, 10, 100}, {0, 0, 10, 60}},
        {{75, 50, 10, 20}, {75, 50, 5, 10}},
    };
    for (const auto& c : cases) {
        // A copy, because ImgPutEx writes the corrected rectangle back. In the table, an origin
        // outside the 80 x 60 image returns to 0, a size of 0 becomes the full extent, and a part
        // running over the edge is cut: 75 + 10 passes 80, leaving a width of 5.
        SurfaceRect rect = c.in;
        ImgPutEx(*img, rect, dc.surface, 0, 0, 0, 0, 0);
        EXPECT_EQ(rect.x, c.out.x);
        EXPECT_EQ(rect.y, c.out.y);
        EXPECT_EQ(rect.width, c.out.width);
        EXPECT_EQ(rect.height, c.out.height);
    }
    // Left by the last case: the corner of its part was drawn at the surface origin although the
    // target size was given as 0.
    EXPECT_EQ(dc.Colour(0, 0), ColourAt(75, 50));
}

TEST(Draw, APaletteSurfaceShowsIndicesWithTheRealisedPalette) {
    Image indexed;
    MakeImage(*indexed, 4, 4, 8);
    TestSurface dc(4, 4, 8);
    PalPut(indexed->pal, dc.surface);
    Bytes other(768, 0);
    TestSurface second(4, 4, 8);
    // Replaces the surface's own palette with a separate buffer, so the next check sees that
    // drawing filled the caller's memory.
    second.surface.palette = other.data();
    ImgPut(*indexed, second.surface, 0, 0);
    EXPECT_EQ(other, Bytes(indexed->pal, indexed->pal + 768));
    // Column 3 of row 2 is pixel 2 * 4 + 3 = 11, and the raw index is stored, not a colour matched
    // to it.
    EXPECT_EQ(*second.At(3, 2), indexed->data[11]);
    // A grey image of any other depth is converted to 8 bits and its palette realised.
    for (int bpp : {15, 16, 24, 32}) {
        Image grey;
        _imgalloc_(*grey, 4, 4, bpp, 1, "Test.grey");
        for (int i = 0; i < 16; ++i) Encode(grey->data + i * grey->bypp, bpp, {16 * i, 16 * i, 16 * i});
        ImgPut(*grey, dc.surface, 0, 0);
        for (int i = 0; i < 16; ++i) {
            const Bgr c = dc.Colour(i % 4, i / 4);
            // Word depths keep five or six bits of a channel, so the level may move by up to one
            // five-bit step of 8. The three channels still have to be equal.
            EXPECT_NEAR(c.g, 16 * i, 8) << bpp;
            EXPECT_EQ(c.b, c.g) << bpp;
            EXPECT_EQ(c.r, c.g) << bpp;
        }
    }
    // A true-colour surface has no palette to realise.
    TestSurface rgb(2, 2, 24);
    const Bytes zero(768, 0);
    PalPut(zero.data(), rgb.surface);
    EXPECT_EQ(rgb.palette, zero);
}

Bytes Dib(const Qimg& img) {
    Buffer<uint8_t> dib;
    EXPECT_TRUE(QimgToDib(img, dib));
    return Bytes(dib.data(), dib.data() + dib.size());
}

// Assembles the value byte by byte, so the host's byte order does not matter. The top byte is
// widened to unsigned first, because shifting a promoted int by 24 could reach its sign bit.
uint32_t U32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
void SetU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Sizes are compared before the bytes, so memcmp stays within both buffers. Palettes count at 8
// bits alone.
bool SameImage(const Qimg& a, const Qimg& b) {
    return a.width == b.width && a.height == b.height && a.bpp == b.bpp && a.size == b.size &&
           std::memcmp(a.data, b.data, size_t(a.size)) == 0 && (a.bpp != 8 || std::memcmp(a.pal, b.pal, 768) == 0);
}

TEST(Dib, WhatIsWrittenComesBackUnchanged) {
    for (int bpp : {8, 15, 16, 24, 32}) {
        Image img, back;
        MakeImage(*img, 5, 3, bpp);
        if (bpp == 32) img->data[3] = 0x77;  // the fourth byte travels too
        const Bytes dib = Dib(*img);
        DibToQimg(*back, dib);
        EXPECT_TRUE(SameImage(*img, *back)) << bpp;
        // The same rows top-down.
        Bytes topDown = dib;
        // Offset 20 of the header holds the size of the pixel data, which ends the DIB, so
        // subtracting it finds the first row whatever masks or colour table come before.
        const size_t start = dib.size() - U32(dib, 20);
        const size_t stride = U32(dib, 20) / 3;
        // A negative height at offset 8 marks rows stored top-down. The loop below reverses the
        // three rows to match, so the image read back must be the same.
        SetU32(topDown, 8, uint32_t(-3));
        for (size_t r = 0; r < 3; ++r)
            std::memcpy(&topDown[start + r * stride], &dib[start + (2 - r) * stride], stride);
        Image flipped;
        DibToQimg(*flipped, topDown);
        EXPECT_TRUE(SameImage(*img, *flipped)) << bpp;
    }
}

TEST(Dib, LayoutOfWrittenDibs) {
    Image indexed, high;
    MakeImage(*indexed, 3, 2, 8);
    const Bytes dib8 = Dib(*indexed);
    EXPECT_EQ(U32(dib8, 0), 40u);
    EXPECT_EQ(U32(dib8, 32), 256u);
    // 40 bytes of header plus 256 entries of 4 bytes make 1064; rows of 3 pixels are padded to 4
    // bytes.
    EXPECT_EQ(dib8.size(), 1064u + 2 * 4);
    EXPECT_EQ(dib8[1064], indexed->data[3]);  // the bottom row first
    MakeImage(*high, 3, 2, 16);
    const Bytes dib16 = Dib(*high);
    EXPECT_EQ(dib16[14], 16);
    // Compression 3 means bit fields: the red, green and blue masks follow the header at offsets
    // 40, 44 and 48.
    EXPECT_EQ(U32(dib16, 16), 3u);
    EXPECT_EQ(U32(dib16, 40), 0xF800u);
    EXPECT_EQ(U32(dib16, 44), 0x07E0u);
    EXPECT_EQ(U32(dib16, 48), 0x001Fu);
    Image low;
    MakeImage(*low, 3, 2, 15);
    const Bytes dib15 = Dib(*low);
    EXPECT_EQ(dib15[14], 16);
    // 15-bit images are written as 16 bits uncompressed, where 5-5-5 is the default and no masks
    // are needed.
    EXPECT_EQ(U32(dib15, 16), 0u);
}

// A 40-byte header and what follows it.
Bytes Header(int32_t w, int32_t h, int bits, uint32_t compression, uint32_t coloursUsed, size_t rest) {
    Bytes b(40 + rest, 0);
    SetU32(b, 0, 40);
    SetU32(b, 4, uint32_t(w));
    SetU32(b, 8, uint32_t(h));
    b[12] = 1;
    b[14] = uint8_t(bits);
    SetU32(b, 16, compression);
    SetU32(b, 32, coloursUsed);
    return b;
}

// Gives the error's group and code as text, such as "7,1", or "none". In the cases below 7,1
// answers a format that is not supported and 7,4 one whose sizes or counts do not add up.
std::string DibFailure(const Bytes& dib) {
    const ExportBase base;
    Image img;
    try {
        Monitored("Test.Routine", [&] { DibToQimg(*img, dib); });
    } catch (const EMon&) {
        return std::to_string(GetErrorGroup()) + "," + std::to_string(GetErrorCode());
    }
    return "none";
}

TEST(Dib, ReadingOtherDibs) {
    // 16 bits without bit fields are 5-5-5.
    Bytes plain16 = Header(2, 1, 16, 0, 0, 4);
    plain16[40] = 0x1F;
    plain16[41] = 0x7C;
    Image img;
    DibToQimg(*img, plain16);
    EXPECT_EQ(img->bpp, 15);
    EXPECT_EQ(img->data[1], 0x7C);
    // 16 colours used: the pixels start 64 bytes after the header.
    Bytes small = Header(1, 1, 8, 0, 16, 64 + 4);
    // Table entries are 4 bytes in a DIB and 3 in an image, so the red of entry 5 moves from 4 * 5
    // + 2 to 3 * 5 + 2.
    small[40 + 4 * 5 + 2] = 200;
    small[40 + 64] = 5;
    DibToQimg(*img, small);
    EXPECT_EQ(img->bpp, 8);
    EXPECT_EQ(img->data[0], 5);
    EXPECT_EQ(img->pal[3 * 5 + 2], 200);
    // Bit fields 5-5-5 at 16 bits.
    Bytes fields = Header(1, 1, 16, 3, 0, 12 + 4);
    SetU32(fields, 40, 0x7C00), SetU32(fields, 44, 0x03E0), SetU32(fields, 48, 0x001F);
    DibToQimg(*img, fields);
    EXPECT_EQ(img->bpp, 15);
    EXPECT_EQ(DibFailure(Header(4, 4, 8, 1, 0, 1024 + 16)), "7,1");  // run-length coded
    EXPECT_EQ(DibFailure(Header(4, 4, 4, 0, 0, 64 + 8)), "7,1");
    Bytes odd = fields;
    // With this red mask the three fit neither 5-5-5 nor 5-6-5.
    SetU32(odd, 40, 0x00F0);
    EXPECT_EQ(DibFailure(odd), "7,1");
    // Four rows of 4 * 3 = 12 bytes need 48.
    EXPECT_EQ(DibFailure(Header(4, 4, 24, 0, 0, 47)), "7,4");  // one byte short
    EXPECT_EQ(DibFailure(Header(0, 4, 24, 0, 0, 48)), "7,4");
    // 1300 bytes would hold 300 entries and the pixel, so it is the count above 256 that is
    // refused.
    EXPECT_EQ(DibFailure(Header(1, 1, 8, 0, 300, 1300)), "7,4");
    // The header announces 40 bytes but ends after six.
    EXPECT_EQ(DibFailure(Bytes{40, 0, 0, 0, 1, 0}), "7,4");
    EXPECT_EQ(DibFailure(Bytes{12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 24, 0}), "7,1");  // the old short header
    // The pixels would take 3 * 2^40 bytes. Kept in 32 bits that product wraps to 0 and would seem
    // to fit in the 16 bytes given.
    EXPECT_EQ(DibFailure(Header(1 << 20, 1 << 20, 24, 0, 0, 16)), "7,4");
}

// ImageMagick reads what we write and writes what we read.
TEST(Dib, AgreesWithImageMagick) {
    kiv_test::TempDir dir;
    Image img;
    MakeImage(*img, 5, 3, 24);
    // A BMP file puts 14 bytes before the DIB: the mark, the file size at offset 2, filled in
    // below, and at offset 10 the start of the pixels, 14 + 40 = 54.
    Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    const Bytes dib = Dib(*img);
    file.insert(file.end(), dib.begin(), dib.end());
    SetU32(file, 2, uint32_t(file.size()));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before convert opens it.
    std::ofstream(dir / "ours.bmp", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    ASSERT_EQ(std::system(("convert " + (dir / "ours.bmp") + " -depth 8 rgb:" + (dir / "ours.rgb")).c_str()), 0);
    std::ifstream in(dir / "ours.rgb", std::ios::binary);
    const Bytes rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rgb.size(), 45u);
    // The raw output runs red, green, blue from the top row, hence the reversed indices.
    for (int i = 0; i < 15; ++i) EXPECT_EQ((Bgr{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i]}), ColourAt(i % 5, i / 5));

    ASSERT_EQ(std::system(("convert -size 7x4 gradient:red-blue -type TrueColor BMP3:" + (dir / "theirs.bmp")).c_str()),
              0);
    ASSERT_EQ(std::system(("convert " + (dir / "theirs.bmp") + " -depth 8 rgb:" + (dir / "theirs.rgb")).c_str()), 0);
    std::ifstream bmp(dir / "theirs.bmp", std::ios::binary), raw(dir / "theirs.rgb", std::ios::binary);
    const Bytes theirs((std::istreambuf_iterator<char>(bmp)), std::istreambuf_iterator<char>());
    const Bytes expected((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    Image read;
    // DibToQimg expects the header first, so the 14 bytes of the file header are skipped.
    DibToQimg(*read, std::span(theirs).subspan(14));
    ASSERT_EQ(read->width * read->height * 3, int(expected.size()));
    for (size_t i = 0; i < expected.size(); i += 3) {
        EXPECT_EQ(read->data[i], expected[i + 2]);
        EXPECT_EQ(read->data[i + 2], expected[i]);
    }
}

TEST(Bitmap, ImagesToBitmapSurfacesAndBack) {
    for (int bpp : {8, 24, 32}) {
        Image img, back;
        MakeImage(*img, 5, 3, bpp);
        KivSurface* bitmap = nullptr;
        ASSERT_TRUE(QimgToHBitmap(*img, bitmap));
        // The bitmap has 24 bits whatever the image's depth, so an indexed image comes back as its
        // colours.
        EXPECT_EQ(bitmap->bpp, 24);
        EXPECT_EQ(bitmap->stride, -16);  // bottom-up, rows of 15 bytes padded to 16
        EXPECT_TRUE(HBitmapToQimg(bitmap, *back));
        for (int i = 0; i < 15; ++i) EXPECT_EQ(Decode(back->data + 3 * i, 24, nullptr), ColourAt(i % 5, i / 5));
        FreeHBitmap(bitmap);
        EXPECT_EQ(bitmap, nullptr);
    }
    // An 8-bit surface brings its palette.
    TestSurface dc(3, 2, 8);
    // The sentinel fills the pixels, so each reads as index 0xA5; this sets the green of that
    // entry.
    dc.palette[3 * 0xA5 + 1] = 99;
    Image indexed;
    EXPECT_TRUE(HBitmapToQimg(&dc.surface, *indexed));
    EXPECT_EQ(indexed->bpp, 8);
    EXPECT_EQ(indexed->pal[3 * 0xA5 + 1], 99);
    dc.surface.palette = nullptr;  // a palette surface without its palette reads as grey levels
    EXPECT_TRUE(HBitmapToQimg(&dc.surface, *indexed));
    EXPECT_EQ(indexed->pal[3 * 0xA5 + 1], 0xA5);
    KivSurface none{};
    EXPECT_FALSE(HBitmapToQimg(&none, *indexed));
    EXPECT_FALSE(HBitmapToQimg(nullptr, *indexed));
    // Both refusals left the earlier 3 x 2 image in place.
    EXPECT_EQ(indexed->width, 3);
}

TEST(Draw, ClearingIsClippedAndAPaletteSurfaceTakesTheNearestEntry) {
    TestSurface dc(4, 3, 8);
    dc.surface.palette = nullptr;  // grey levels
    // The rectangle starts at (1, 1) and is 2 wide and 5 high; on 3 rows it ends after row 2. With
    // grey levels, index 0x80 is the exact match for the colour.
    ClearDC(dc.surface, 1, 1, 2, 5, 0x808080);
    EXPECT_EQ(*dc.At(1, 1), 0x80);
    EXPECT_EQ(*dc.At(2, 2), 0x80);
    EXPECT_TRUE(dc.Untouched(0, 1));
    EXPECT_TRUE(dc.Untouched(3, 2));
    EXPECT_TRUE(dc.Untouched(1, 0));
}

TEST(Raw, CallerPixelsBecomeImages) {
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Bytes pal(768, 7);
    Image img;
    RawToQimg(*img, pixels.data(), pal.data(), 2, 2, 24);
    EXPECT_EQ(Bytes(img->data, img->data + 12), pixels);
    EXPECT_EQ(img->pal[100], 7);
    // Rows 8 bytes apart, bottom row first.
    const Bytes padded = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    // The stride of 8 steps over two padding bytes a row, and false says the rows run from the
    // bottom up, so the second stored row becomes the first of the image.
    MakeQimg(*img, padded.data(), 2, 2, 24, 8, false);
    EXPECT_EQ(Bytes(img->data, img->data + 12), (Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
}

}  // namespace
