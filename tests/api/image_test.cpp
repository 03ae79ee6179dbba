// Image handles through the built library.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "api_util.h"
#include "image_util.h"
#include "kiv.h"

namespace {

using kiv_test::ImgHandle;

// Reads a little-endian word of a packed pixel.
uint32_t Word(const uint8_t* p) { return p[0] | p[1] << 8; }

// Each object goes back through the call that belongs to it: the image, the surface and the packed
// bitmap. The bitmaps are separate objects, so they are released while the image is still alive.
TEST(Image, AllocatedHandlesAreFreedWithoutLeaks) {
    kiv_test::ExpectNoLeak([] {
        Qimg* img = KivImgAlloc();
        ASSERT_NE(img, nullptr);
        // A new handle has no pixels until a size is set.
        EXPECT_EQ(img->data, nullptr);
        kiv_test::FillPattern(img, 5, 4, 24);
        KivSurface* bitmap = KivImgToDIB(img);
        void* dib = KivImgToDIBWin3(img);
        KivReleaseDIB(bitmap);
        KivReleaseDIBWin3(dib);
        KivImgFree(img);
        // Freeing null is allowed and records no error.
        KivImgFree(nullptr);
        EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    });
}

// Every export refuses a handle that is not a live image, and changes nothing.
TEST(Image, HandlesThatAreNotLiveAreRefused) {
    // One structure that the library never handed out, and one handle that it has already taken
    // back.
    Qimg foreign{};
    Qimg* freed = KivImgAlloc();
    KivImgFree(freed);
    // This one integer is the target of the number outputs and also serves as pixel memory, so the
    // check for 7 at the end shows that none of the refused calls wrote to it.
    int32_t i = 7;
    uint8_t* p = nullptr;
    // A valid surface of one 32-bit pixel, so the image handle is the only argument at fault in
    // the calls that draw or convert.
    KivSurface surface{&i, 1, 1, 4, 32, nullptr};
    for (Qimg* bad : {&foreign, freed}) {
        const std::vector<std::function<void()>> calls{
            [&] { KivImgFree(bad); },
            [&] { KivImgRedim(bad, 2, 2, 24); },
            [&] { KivImgClear(bad, 0); },
            [&] { KivImgShow(bad, &surface, 0, 0); },
            [&] { KivImgShowInRect(bad, &surface, 0, 0, 1, 1, KIV_TRUE); },
            [&] { KivImgGetInfo(bad, &i, &i, &i, &i, &p, &p); },
            [&] { KivImgGetPixels(bad, &i, nullptr); },
            [&] { KivImgSetPixels(bad, 1, 1, 8, nullptr, nullptr); },
            [&] { KivImgGetPixelRGB(bad, 0, 0, &i, &i, &i); },
            [&] { EXPECT_EQ(KivImgToDIB(bad), nullptr); },
            [&] { EXPECT_EQ(KivImgToDIBWin3(bad), nullptr); },
            [&] { KivDIBToImg(bad, &surface); },
            [&] { EXPECT_EQ(KivBayerLoad(bad, "x.bay", 2, 2, 0, 0), KIV_RESULT_ERROR); },
            [&] { KivBayerToImg(bad, &i, 2, 2, 0, 0); },
            [&] { EXPECT_EQ(KivImgLoadSingle(bad, "x.png", 0), KIV_RESULT_ERROR); },
            [&] { EXPECT_EQ(KivImgLoadFirst(bad, "x.png"), KIV_RESULT_ERROR); },
            [&] { KivImgCopy(bad, bad); },
        };
        // The record is read after each call, because the next call may replace it.
        for (const auto& call : calls) {
            call();
            kiv_test::ExpectRefused();
        }
    }
    EXPECT_EQ(i, 7);
    EXPECT_EQ(foreign.data, nullptr);
    // This surface lives on the stack and did not come from KivImgToDIB, so it is refused instead
    // of freed.
    EXPECT_FALSE(KivReleaseDIB(&surface));
    kiv_test::ExpectRefused();
    // The same rule for the packed form: only a pointer that KivImgToDIBWin3 returned can be
    // released.
    EXPECT_FALSE(KivReleaseDIBWin3(&i));
    kiv_test::ExpectRefused();
}

TEST(Image, ANilImageIsQuietWhereTheCallAllowsIt) {
    ImgHandle earlier;
    // Work on a live image, done first so that the record is good before the calls with null;
    // these are then expected to leave it so.
    KivImgRedim(earlier.get(), 1, 1, 8);
    ASSERT_EQ(kiv_test::Last().result, KIV_RESULT_OK) << "checked work clears an earlier error";
    // Null means that no image is wanted: the call succeeds, whereas a missing file with a real
    // image gives an error.
    EXPECT_EQ(KivImgLoadSingle(nullptr, "none.png", 0), KIV_RESULT_OK);
    EXPECT_EQ(KivImgLoadFirst(nullptr, "none.png"), KIV_RESULT_OK);
    KivImgRedim(nullptr, 1, 1, 8);
    KivImgClear(nullptr, 0);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
}

// The pixels are compared with those that ImageMagick decodes from the same file, so the expected
// values need no table here.
TEST(Image, LoadSingleMatchesImageMagick) {
    kiv_test::TempDir dir;
    const std::string png = dir / "plasma.png";
    ASSERT_TRUE(kiv_test::Magick(kiv_test::kPlasma + " " + png));
    ImgHandle img;
    EXPECT_EQ(KivImgLoadSingle(img.get(), png.c_str(), 0), KIV_RESULT_OK);
    EXPECT_EQ(img->width, 37);
    EXPECT_EQ(img->height, 23);
    EXPECT_EQ(kiv_test::OurRgb(img.get()), kiv_test::MagickRgb(dir, png));
}

TEST(Image, LoadSingleAndFirstPickFramesOfAMovie) {
    kiv_test::TempDir dir;
    const std::string gif = dir / "frames.gif";
    ASSERT_TRUE(kiv_test::Magick("-size 8x6 xc:red xc:lime xc:blue " + gif));
    // The fourth entry repeats blue: frame 10 is past the end of the three, and KivImgLoadSingle
    // then gives the last one. KivImgLoad through a file handle fails in that case instead.
    const std::array<std::array<int32_t, 3>, 4> expected{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 255}}};
    const std::array<int32_t, 4> frames{0, 1, 2, 10};
    ImgHandle img;
    for (size_t k = 0; k < frames.size(); ++k) {
        ASSERT_EQ(KivImgLoadSingle(img.get(), gif.c_str(), frames[k]), KIV_RESULT_OK);
        const std::array<int32_t, 3> rgb = kiv_test::PixelRgb(img.get(), 3, 3);
        EXPECT_EQ(rgb, expected[k]) << "frame " << frames[k];
    }
    ImgHandle first;
    ASSERT_EQ(KivImgLoadFirst(first.get(), gif.c_str()), KIV_RESULT_OK);
    // The first frame of a GIF stays an 8-bit palette image.
    EXPECT_EQ(first->bpp, 8);
    const std::array<int32_t, 3> rgb = kiv_test::PixelRgb(first.get(), 0, 0);
    EXPECT_EQ(rgb, expected[0]);
}

TEST(Image, LoadingAMissingFileFails) {
    ImgHandle img;
    EXPECT_EQ(KivImgLoadSingle(img.get(), "/nonexistent/picture.png", 0), KIV_RESULT_ERROR);
    const ApiResultRec rec = kiv_test::Last();
    EXPECT_EQ(rec.errorGroup, 6);
    // Group 6 stands in the record for the file that could not be opened, and the handle still has
    // no pixels.
    EXPECT_EQ(rec.errorCode, 9);
    EXPECT_EQ(img->data, nullptr);
}

TEST(Image, RedimKeepsWhatIsAutomaticAndRefusesOtherDepths) {
    ImgHandle img;
    kiv_test::FillPattern(img.get(), 6, 5, 16);
    // Each argument that is K_AUTO keeps the present value, so this call changes nothing.
    KivImgRedim(img.get(), K_AUTO, K_AUTO, K_AUTO);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    EXPECT_EQ(img->width, 6);
    EXPECT_EQ(img->height, 5);
    EXPECT_EQ(img->bpp, 16);
    // Only the height is automatic: it stays 5, which the size below confirms with 9 x 5 x 4 = 180
    // bytes.
    KivImgRedim(img.get(), 9, K_AUTO, 32);
    EXPECT_EQ(img->width, 9);
    EXPECT_EQ(img->bpp, 32);
    EXPECT_EQ(img->size, 9 * 5 * 4);
    // A depth of 12 is refused before anything changes, so the width of 9 survives.
    KivImgRedim(img.get(), 2, 2, 12);
    kiv_test::ExpectRefused();
    EXPECT_EQ(img->width, 9);
}

// KivImgClear packs the colour as the image's pixels; KivImgGetPixelRGB reads them back.
TEST(Image, ClearPacksTheColourForEachDepth) {
    // KivRGB fills the three low bytes only; the top byte is added here to see that just the
    // 32-bit image stores it.
    const uint32_t colour = KivRGB(255, 128, 8) | 0x7F000000U;
    struct Case {
        int32_t bpp;
        std::vector<uint8_t> pixel;
        std::array<int32_t, 3> rgb;
    };
    // Worked for 15 bits: 31 x 1024 + 16 x 32 + 1 = 0x7E01, low byte first. For 16 bits: 31 x 2048
    // + 32 x 32 + 1 = 0xFC01. Reading back shifts the five bits up without filling the low ones,
    // so red 255 returns as 31 x 8 = 248.
    const std::vector<Case> cases{
        {15, {0x01, 0x7E}, {248, 128, 8}},         // 5-5-5: red 31, green 16, blue 1
        {16, {0x01, 0xFC}, {248, 128, 8}},         // 5-6-5: red 31, green 32, blue 1
        {24, {8, 128, 255}, {255, 128, 8}},        // blue, green, red
        {32, {8, 128, 255, 0x7F}, {255, 128, 8}},  // and the top byte as alpha
    };
    for (const Case& c : cases) {
        ImgHandle img;
        KivImgRedim(img.get(), 3, 2, c.bpp);
        KivImgClear(img.get(), colour);
        // Takes the last pixel in memory, so the fill has to reach the end of the data. It is the
        // same pixel, (2, 1), that is read back below.
        EXPECT_EQ(std::vector<uint8_t>(img->data + img->size - img->bypp, img->data + img->size), c.pixel)
            << c.bpp << " bits";
        const std::array<int32_t, 3> rgb = kiv_test::PixelRgb(img.get(), 2, 1);
        EXPECT_EQ(rgb, c.rgb) << c.bpp << " bits";
    }
    ImgHandle indexed;
    // Null pixels and palette are allowed: the image gets its size and depth alone.
    KivImgSetPixels(indexed.get(), 2, 2, 8, nullptr, nullptr);
    // In an 8-bit image the low byte of the colour, 0xC8 or 200, is stored as the index. Entry 200
    // of the grey palette then gives 200 for all three parts.
    KivImgClear(indexed.get(), 0x0000C8);
    EXPECT_EQ(indexed->data[3], 0xC8);
    std::array<int32_t, 3> grey{};
    KivImgGetPixelRGB(indexed.get(), 1, 1, &grey[0], &grey[1], &grey[2]);
    EXPECT_EQ(grey, (std::array<int32_t, 3>{200, 200, 200})) << "the grey palette of an 8-bit image without one";
}

TEST(Image, GetPixelRGBOutsideTheImageGivesMinusOne) {
    ImgHandle img;
    kiv_test::FillPattern(img.get(), 4, 3, 24);
    // The nearest positions outside each edge: valid are x from 0 to 3 and y from 0 to 2.
    for (const auto& [x, y] : std::vector<std::pair<int32_t, int32_t>>{{4, 0}, {-1, 0}, {0, 3}, {0, -1}}) {
        // Starting from 0 shows that the call itself writes the -1.
        int32_t r = 0, g = 0, b = 0;
        KivImgGetPixelRGB(img.get(), x, y, &r, &g, &b);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(g, -1);
        EXPECT_EQ(b, -1);
    }
    // The position is valid here, so the refusal is due to the null outputs.
    KivImgGetPixelRGB(img.get(), 0, 0, nullptr, nullptr, nullptr);
    kiv_test::ExpectRefused();
}

TEST(Image, PixelsAndInfoRoundTrip) {
    // 7 x 3 pixels of 2 bytes are 42 bytes; the rows follow each other without padding.
    std::vector<uint8_t> pixels(size_t{7} * 3 * 2);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 5);
    // 256 entries of 3 bytes. The image keeps a palette that the caller gives it, even at 16 bits
    // where the pixels do not use it.
    std::vector<uint8_t> pal(768);
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<uint8_t>(255 - i % 256);
    ImgHandle img;
    KivImgSetPixels(img.get(), 7, 3, 16, pixels.data(), pal.data());
    int32_t w = 0, h = 0, bpp = 0, bytes = 0;
    uint8_t* pix = nullptr;
    uint8_t* palette = nullptr;
    KivImgGetInfo(img.get(), &w, &h, &bpp, &bytes, &pix, &palette);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(bpp, 16);
    EXPECT_EQ(bytes, 42);
    // The call hands out the image's own memory, not a copy, so the host sees and can change the
    // live pixels.
    EXPECT_EQ(pix, img->data);
    EXPECT_EQ(palette, img->pal);
    std::vector<uint8_t> out(pixels.size(), 0);
    std::vector<uint8_t> outPal(768, 0);
    KivImgGetPixels(img.get(), out.data(), outPal.data());
    EXPECT_EQ(out, pixels);
    EXPECT_EQ(outPal, pal);
    // Both targets are optional: with null for each, nothing is copied and no error is recorded.
    KivImgGetPixels(img.get(), nullptr, nullptr);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    // KivImgGetInfo is stricter than KivImgGetPixels: a single null output is enough for a
    // refusal.
    KivImgGetInfo(img.get(), &w, &h, &bpp, &bytes, &pix, nullptr);
    kiv_test::ExpectRefused();
    // The depth of 7 is refused and the image keeps its earlier size.
    KivImgSetPixels(img.get(), 2, 2, 7, pixels.data(), nullptr);
    kiv_test::ExpectRefused();
    EXPECT_EQ(img->width, 7);
    ImgHandle empty;
    KivImgGetPixels(empty.get(), out.data(), nullptr);
    EXPECT_EQ(out, pixels) << "an image without pixels copies none";
}

TEST(Image, CopyLeavesTheDestinationWhenTheSourceIsEmpty) {
    ImgHandle src, dst, empty;
    kiv_test::FillPattern(src.get(), 3, 3, 32);
    KivImgCopy(dst.get(), src.get());
    EXPECT_EQ(kiv_test::OurRgb(dst.get()), kiv_test::OurRgb(src.get()));
    // An empty source is not copied as emptiness: the destination keeps the 3 x 3 image it had.
    KivImgCopy(dst.get(), empty.get());
    EXPECT_EQ(dst->width, 3);
    // The copy has its own pixels, so changing or freeing one image does not touch the other.
    EXPECT_NE(dst->data, src->data);
}

// A drawing target in plain memory: the vectors own the bytes, and dc is the view of them that the
// library gets. The view points into the vectors, so a copied Surface would still draw into the
// original's memory; pass it by reference and do not resize the vectors.
struct Surface {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
    KivSurface dc{};
    // The vectors start zeroed, which the tests use as the untouched background. Rows have no
    // padding, and only an 8-bit surface is given a palette.
    Surface(int32_t w, int32_t h, int32_t bpp) : pixels(static_cast<size_t>(w) * h * (bpp / 8)), palette(768) {
        dc = KivSurface{pixels.data(), w, h, w * (bpp / 8), bpp, bpp == 8 ? palette.data() : nullptr};
    }
    // Gives the address of a pixel, rows counted from the top, without checking the position.
    // Dividing by 8 is right only for depths of whole bytes; a 15-bit surface would be addressed
    // wrongly.
    const uint8_t* At(int32_t x, int32_t y) const {
        return pixels.data() + ptrdiff_t{y} * dc.stride + ptrdiff_t{x} * (dc.bpp / 8);
    }
};

TEST(Image, ShowDrawsAtItsPositionAndClearCanvasFills) {
    ImgHandle img;
    kiv_test::FillPattern(img.get(), 2, 2, 24);
    Surface s(10, 8, 24);
    KivClearCanvas(&s.dc, 0, 0, 10, 8, KivRGB(1, 2, 3));
    // The last pixel of the surface, stored as blue, green, red: 3, 2, 1.
    EXPECT_EQ(std::vector<uint8_t>(s.At(9, 7), s.At(9, 7) + 3), (std::vector<uint8_t>{3, 2, 1}));
    KivImgShow(img.get(), &s.dc, 3, 4);
    // A row of the image is 2 x 3 = 6 bytes, so its second row starts at offset 6 and belongs one
    // line lower on the surface.
    EXPECT_EQ(std::memcmp(s.At(3, 4), img->data, 6), 0);
    EXPECT_EQ(std::memcmp(s.At(3, 5), img->data + 6, 6), 0);
    EXPECT_EQ(s.At(2, 4)[0], 3) << "outside the image the fill stays";
    KivImgShow(img.get(), nullptr, 0, 0);
    kiv_test::ExpectRefused();
}

TEST(Image, ClearCanvasOnAPaletteSurfaceTakesTheNearestEntry) {
    Surface s(4, 4, 8);
    // Three entries in the order red, green, blue; the rest of the palette stays black.
    const std::array<uint8_t, 9> entries{0, 0, 0, 0, 0, 255, 255, 0, 0};  // black, red, blue
    std::memcpy(s.palette.data(), entries.data(), entries.size());
    // By squared distance, red is 15² + 20² + 10² = 725 away and black 58100, so entry 1 is taken.
    KivClearCanvas(&s.dc, 1, 1, 2, 2, KivRGB(240, 20, 10));
    EXPECT_EQ(s.At(1, 1)[0], 1);
    EXPECT_EQ(s.At(2, 2)[0], 1);
    // The rectangle starts at 1 and is 2 wide and high, so it ends at 2 and this pixel keeps its
    // 0.
    EXPECT_EQ(s.At(3, 3)[0], 0);
}

TEST(Image, ShowInRectCentresOrFitsTheImage) {
    ImgHandle img;
    KivImgRedim(img.get(), 2, 2, 24);
    KivImgClear(img.get(), KivRGB(200, 100, 50));
    Surface small(10, 10, 24);
    // Without fitting the image keeps its size and is centred: (10 - 2) / 2 = 4, so it covers 4
    // and 5 in each direction, and 3 and 6 stay black.
    KivImgShowInRect(img.get(), &small.dc, 0, 0, 10, 10, KIV_FALSE);
    // Index 2 is the red byte, as the pixels are stored blue first.
    EXPECT_EQ(small.At(4, 4)[2], 200);
    EXPECT_EQ(small.At(5, 5)[2], 200);
    EXPECT_EQ(small.At(3, 4)[2], 0);
    EXPECT_EQ(small.At(6, 5)[2], 0);
    Surface fitted(10, 10, 24);
    // With fitting, the 2 x 2 image is enlarged until it reaches the opposite corners of the
    // rectangle.
    KivImgShowInRect(img.get(), &fitted.dc, 0, 0, 10, 10, KIV_TRUE);
    EXPECT_EQ(fitted.At(0, 0)[2], 200);
    EXPECT_EQ(fitted.At(9, 9)[2], 200);
}

TEST(Image, BitmapsCarryTheImageAndAreReleasedOnce) {
    ImgHandle img;
    kiv_test::FillPattern(img.get(), 5, 3, 24);
    KivSurface* bitmap = KivImgToDIB(img.get());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 5);
    EXPECT_EQ(bitmap->height, 3);
    EXPECT_EQ(bitmap->bpp, 24);
    ImgHandle back;
    // The way back into another image checks the content of the bitmap without relying on how its
    // rows are laid out.
    KivDIBToImg(back.get(), bitmap);
    EXPECT_EQ(kiv_test::OurRgb(back.get()), kiv_test::OurRgb(img.get()));
    EXPECT_TRUE(KivReleaseDIB(bitmap));
    // The pointer is no longer known to the library, so a second release is refused and does not
    // free the memory twice.
    EXPECT_FALSE(KivReleaseDIB(bitmap));
    kiv_test::ExpectRefused();

    auto* dib = static_cast<uint8_t*>(KivImgToDIBWin3(img.get()));
    ASSERT_NE(dib, nullptr);
    uint32_t header = 0;
    int32_t width = 0, height = 0;
    // The fields are copied out with memcpy, because the result is plain bytes and its header has
    // fields of different widths.
    std::memcpy(&header, dib, 4);
    std::memcpy(&width, dib + 4, 4);
    std::memcpy(&height, dib + 8, 4);
    // The packed form starts with a header of 40 bytes; at 24 bits no palette follows, so the
    // pixels begin at offset 40.
    EXPECT_EQ(header, 40U);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(Word(dib + 14), 24U);
    // Bottom-up rows padded to 4 bytes: the first row in memory is the image's last.
    EXPECT_EQ(std::memcmp(dib + 40, img->data + ptrdiff_t{2} * 15, 15), 0);
    EXPECT_TRUE(KivReleaseDIBWin3(dib));
    EXPECT_FALSE(KivReleaseDIBWin3(dib));
    kiv_test::ExpectRefused();

    // An image without pixels gives no bitmap at all, not an empty one.
    ImgHandle empty;
    EXPECT_EQ(KivImgToDIB(empty.get()), nullptr);
    // A surface with neither size nor pixels is refused as a source.
    KivSurface invalid{nullptr, 0, 0, 0, 24, nullptr};
    KivDIBToImg(back.get(), &invalid);
    kiv_test::ExpectRefused();
}

// Raw cells: red where both coordinates are even in an RGGB sensor, blue where both are odd.
std::vector<uint8_t> RawRggb(int32_t w, int32_t h) {
    // Cells where both coordinates are even hold 200 and where both are odd 50; the mixed ones
    // hold 100. The row 0 cells therefore run 200, 100, 200, 100, and those of row 1 run 100, 50,
    // 100, 50.
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            raw[static_cast<size_t>(y) * w + x] = (y % 2 == 0) == (x % 2 == 0) ? (y % 2 == 0 ? 200 : 50) : 100;
    }
    return raw;
}

TEST(Image, BayerDataTakesItsPatternAndLayoutByMeaning) {
    const std::vector<uint8_t> raw = RawRggb(8, 6);
    const std::array<int32_t, 3> rggb{200, 100, 50};
    const std::array<int32_t, 3> bggr{50, 100, 200};
    // Each colour has one constant value, so interpolating between neighbours gives that value
    // again and each pixel can be compared exactly, the border included. Reading the same cells as
    // BGGR exchanges red and blue.
    for (const auto& [type, expected] : {std::pair{KIV_BAYER_RGGB, rggb}, std::pair{KIV_BAYER_BGGR, bggr}}) {
        ImgHandle img;
        KivBayerToImg(img.get(), raw.data(), 8, 6, type, KIV_BAYER_PLAIN_ROWS);
        ASSERT_EQ(img->bpp, 24);
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const std::array<int32_t, 3> rgb = kiv_test::PixelRgb(img.get(), x, y);
                ASSERT_EQ(rgb, expected) << x << "," << y;
            }
        }
    }
    // The same cells stored as row pairs: two cells of the upper row, then the same two of the lower.
    std::vector<uint8_t> paired;
    // For the width of 8, the first four cells stored are raw[0], raw[1], raw[8] and raw[9].
    for (int32_t y = 0; y < 6; y += 2) {
        for (int32_t x = 0; x < 8; x += 2) {
            for (int32_t row : {y, y + 1}) paired.insert(paired.end(), {raw[row * 8 + x], raw[row * 8 + x + 1]});
        }
    }
    ImgHandle plain, pairs;
    // The pattern is the same in both calls, so a difference could only come from the layout of
    // the rows.
    KivBayerToImg(plain.get(), raw.data(), 8, 6, KIV_BAYER_GRBG, KIV_BAYER_PLAIN_ROWS);
    KivBayerToImg(pairs.get(), paired.data(), 8, 6, KIV_BAYER_GRBG, KIV_BAYER_PAIRED_ROWS);
    EXPECT_EQ(kiv_test::OurRgb(plain.get()), kiv_test::OurRgb(pairs.get()));

    ImgHandle mono;
    // Mono data is not interpolated: the cells become the indexes of an 8-bit image, and its
    // palette maps 200 to grey 200.
    KivBayerToImg(mono.get(), raw.data(), 8, 6, KIV_BAYER_MONO, KIV_BAYER_PLAIN_ROWS);
    EXPECT_EQ(mono->bpp, 8);
    EXPECT_EQ(std::memcmp(mono->data, raw.data(), raw.size()), 0);
    EXPECT_EQ(mono->pal[size_t{3} * 200], 200);
    // Type 5 is refused, as are null cells; the image keeps the 8-bit content from before.
    KivBayerToImg(mono.get(), raw.data(), 8, 6, 5, KIV_BAYER_PLAIN_ROWS);
    kiv_test::ExpectRefused();
    KivBayerToImg(mono.get(), nullptr, 8, 6, KIV_BAYER_MONO, KIV_BAYER_PLAIN_ROWS);
    kiv_test::ExpectRefused();
    EXPECT_EQ(mono->bpp, 8);
}

TEST(Image, BayerLoadReadsTheFileWithTheCallersGeometry) {
    kiv_test::TempDir dir;
    const std::string file = dir / "raw.bin";
    std::vector<uint8_t> raw = RawRggb(8, 6);
    // Ten bytes more than 8 x 6 = 48: data after the cells is accepted and does not change the
    // picture.
    raw.resize(raw.size() + 10, 0);
    kiv_test::WriteBytes(file, raw);
    ImgHandle loaded, decoded;
    EXPECT_EQ(KivBayerLoad(loaded.get(), file.c_str(), 8, 6, KIV_BAYER_RGGB, KIV_BAYER_PLAIN_ROWS), KIV_RESULT_OK);
    KivBayerToImg(decoded.get(), raw.data(), 8, 6, KIV_BAYER_RGGB, KIV_BAYER_PLAIN_ROWS);
    EXPECT_EQ(kiv_test::OurRgb(loaded.get()), kiv_test::OurRgb(decoded.get()));
    // 80 x 60 needs 4800 bytes and the file has 58. The load fails, and the image keeps its width
    // of 8.
    EXPECT_EQ(KivBayerLoad(loaded.get(), file.c_str(), 80, 60, KIV_BAYER_RGGB, KIV_BAYER_PLAIN_ROWS), KIV_RESULT_ERROR);
    const ApiResultRec rec = kiv_test::Last();
    EXPECT_EQ(rec.errorGroup, 7);
    EXPECT_EQ(rec.errorCode, 2);
    EXPECT_EQ(loaded->width, 8);
}

// A GIF of three frames that ImageMagick made, read frame by frame through a file handle.
TEST(ImageFile, LoadReadsTheFramesAsImageMagickDoes) {
    kiv_test::TempDir dir;
    const std::string gif = dir / "clip.gif";
    // Different seeds make the three frames differ, so a load that returns the wrong frame is
    // noticed.
    ASSERT_TRUE(kiv_test::Magick("-size 9x7 -seed 3 plasma: -seed 4 plasma: -seed 5 plasma: -colors 64 " + gif));
    KivFileRec* file = KivFileOpen(gif.c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
    ASSERT_NE(file, nullptr);
    ImgHandle img;
    // Goes forward and then back, because a reader that only moves on through the file would fail
    // at the second request for frame 1.
    for (int32_t frame : {0, 1, 2, 1, 0}) {
        ASSERT_EQ(KivImgLoad(img.get(), file, frame), KIV_RESULT_OK) << frame;
        EXPECT_EQ(kiv_test::OurRgb(img.get()), kiv_test::MagickRgb(dir, gif + "[" + std::to_string(frame) + "]"))
            << "frame " << frame;
    }
    // -1 is the next frame in reading order.
    for (const int32_t frame : {0, -1, -1}) ASSERT_EQ(KivImgLoad(img.get(), file, frame), KIV_RESULT_OK) << frame;
    EXPECT_EQ(kiv_test::OurRgb(img.get()), kiv_test::MagickRgb(dir, gif + "[2]"));
    // A frame past the end is an error of the load, even at the largest integer.
    for (const int32_t frame : {3, INT32_MAX}) EXPECT_EQ(KivImgLoad(img.get(), file, frame), KIV_RESULT_ERROR) << frame;
    EXPECT_EQ(KivImgLoadAlpha(img.get(), file, INT32_MAX), KIV_RESULT_ERROR);
    // Below -1 a frame number has no meaning, so it is refused as an argument. The smallest
    // integer is tried as well.
    for (const int32_t frame : {-2, INT32_MIN}) {
        EXPECT_EQ(KivImgLoad(img.get(), file, frame), KIV_RESULT_ERROR) << frame;
        kiv_test::ExpectRefused();
        EXPECT_EQ(KivImgLoadAlpha(img.get(), file, frame), KIV_RESULT_ERROR) << frame;
        kiv_test::ExpectRefused();
    }
    KivFileClose(file);
}

TEST(ImageFile, LoadAlphaGivesTheTransparentPixels) {
    kiv_test::TempDir dir;
    const std::string gif = dir / "holes.gif";
    ASSERT_TRUE(
        kiv_test::Magick("-size 4x3 xc:red -fill blue -draw 'point 1,1' -draw 'point 3,2' -transparent red " + gif));
    KivFileRec* file = KivFileOpen(gif.c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
    ASSERT_NE(file, nullptr);
    ImgHandle alpha, frame;
    ASSERT_EQ(KivImgLoadAlpha(alpha.get(), file, 0), KIV_RESULT_OK);
    ASSERT_EQ(alpha->bpp, 8);
    ASSERT_EQ(alpha->width, 4);
    // One byte for each pixel: 0 where it is transparent and 255 where it is opaque. The two
    // points drawn in blue, (1, 1) and (3, 2), are at 1 x 4 + 1 = 5 and 2 x 4 + 3 = 11.
    std::vector<uint8_t> opaque(12, 0);
    opaque[1 * 4 + 1] = opaque[2 * 4 + 3] = 255;
    EXPECT_EQ(std::vector<uint8_t>(alpha->data, alpha->data + 12), opaque);
    // Reading the alpha must not disturb the frame reading of the same handle.
    EXPECT_EQ(KivImgLoad(frame.get(), file, 0), KIV_RESULT_OK) << "the frames read are where they were";
    KivFileClose(file);
}

TEST(ImageFile, SaveConvertsTheHostsImageToTheOutputsDepth) {
    kiv_test::TempDir dir;
    const std::string bmp = dir / "out.bmp";
    KivFileRec* file = KivFileCreate(bmp.c_str());
    ASSERT_NE(file, nullptr);
    // Asks for 8 bits, whereas the image loaded below has 24, so the save has to convert. A still
    // picture leaves the frame rate automatic.
    KivFileSetVideoFormat(file, 37, 23, 8, K_AUTO_F);
    ImgHandle img;
    ASSERT_EQ(KivImgLoadSingle(img.get(), (dir / "missing.png").c_str(), 0), KIV_RESULT_ERROR);
    ASSERT_TRUE(kiv_test::Magick(kiv_test::kPlasma + " " + dir / "plasma.png"));
    ASSERT_EQ(KivImgLoadSingle(img.get(), (dir / "plasma.png").c_str(), 0), KIV_RESULT_OK);
    ASSERT_EQ(img->bpp, 24);
    // The conversion is done in the caller's image: afterwards it has 8 bits, so a host that needs
    // the 24-bit pixels has to copy them before saving.
    EXPECT_EQ(KivImgSave(img.get(), file), KIV_RESULT_OK);
    // Closed before ImageMagick reads the file, so that the output is complete.
    KivFileClose(file);
    EXPECT_EQ(img->bpp, 8);
    EXPECT_EQ(kiv_test::OurRgb(img.get()), kiv_test::MagickRgb(dir, bmp)) << "the host holds what was written";
}

TEST(ImageFile, HandlesOfTheOtherDirectionAreRefused) {
    kiv_test::TempDir dir;
    const std::string png = dir / "source.png";
    ASSERT_TRUE(kiv_test::Magick(kiv_test::kPlasma + " " + png));
    // The bytes are kept to show that the refused save did not write into the input.
    const std::vector<uint8_t> before = kiv_test::ReadBytes(png);
    KivFileRec* source = KivFileOpen(png.c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
    KivFileRec* output = KivFileCreate((dir / "out.png").c_str());
    ASSERT_NE(source, nullptr);
    ImgHandle img;
    // An image of its own size, so the width of 4 at the end shows that no refused load replaced
    // it.
    KivImgSetPixels(img.get(), 4, 4, 24, nullptr, nullptr);
    EXPECT_EQ(KivImgLoad(img.get(), nullptr, 0), KIV_RESULT_OK) << "NULL loads nothing";
    // A null image saves nothing and is no error; the output also stays without a file, as checked
    // after its close.
    EXPECT_EQ(KivImgSave(nullptr, output), KIV_RESULT_OK);
    EXPECT_EQ(KivImgSave(img.get(), source), KIV_RESULT_ERROR);
    kiv_test::ExpectRefused();
    EXPECT_EQ(kiv_test::ReadBytes(png), before) << "the source is never written";
    // The file handle is live and of the right kind, but it was made for writing, so loading from
    // it is refused.
    EXPECT_EQ(KivImgLoad(img.get(), output, 0), KIV_RESULT_ERROR);
    kiv_test::ExpectRefused();
    EXPECT_EQ(KivImgLoadAlpha(img.get(), output, 0), KIV_RESULT_ERROR);
    kiv_test::ExpectRefused();
    KivFileClose(output);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
    EXPECT_EQ(KivImgLoad(img.get(), output, 0), KIV_RESULT_ERROR) << "a closed handle";
    kiv_test::ExpectRefused();
    // Here the file is good and the image is not: both handles of a call are checked.
    Qimg foreign{};
    EXPECT_EQ(KivImgLoad(&foreign, source, 0), KIV_RESULT_ERROR);
    kiv_test::ExpectRefused();
    KivFileClose(source);
    EXPECT_EQ(img->width, 4);
}

TEST(ImageFile, SaveSingleWritesWhatImageMagickReads) {
    kiv_test::TempDir dir;
    ASSERT_TRUE(kiv_test::Magick(kiv_test::kPlasma + " " + dir / "plasma.png"));
    ImgHandle img;
    ASSERT_EQ(KivImgLoadSingle(img.get(), (dir / "plasma.png").c_str(), 0), KIV_RESULT_OK);
    // These outputs are expected to return exactly the pixels of the image; the JPEG below is
    // checked by its quality alone.
    for (const char* name : {"copy.png", "copy.tif", "copy.ppm", "copy.bmp"}) {
        EXPECT_EQ(KivImgSaveSingle(img.get(), (dir / name).c_str(), K_AUTO), KIV_RESULT_OK) << name;
        EXPECT_EQ(kiv_test::OurRgb(img.get()), kiv_test::MagickRgb(dir, dir / name)) << name;
    }
    const std::string jpg = dir / "copy.jpg";
    // For JPEG the last argument is the quality, and ImageMagick reads the same 75 back from the
    // file.
    EXPECT_EQ(KivImgSaveSingle(img.get(), jpg.c_str(), 75), KIV_RESULT_OK);
    const std::string quality = dir / "quality.txt";
    ASSERT_TRUE(kiv_test::Magick(jpg + " -format %Q info:" + quality));
    EXPECT_EQ(kiv_test::ReadLines(quality), std::vector<std::string>{"75"});
    // For other formats the value is the codec: TIFF compression 5 is LZW.
    const std::string lzw = dir / "lzw.tif";
    EXPECT_EQ(KivImgSaveSingle(img.get(), lzw.c_str(), 5), KIV_RESULT_OK);
    const std::string compression = dir / "compression.txt";
    ASSERT_TRUE(kiv_test::Magick(lzw + " -format %C info:" + compression));
    EXPECT_EQ(kiv_test::ReadLines(compression), std::vector<std::string>{"LZW"});
    EXPECT_EQ(kiv_test::OurRgb(img.get()), kiv_test::MagickRgb(dir, lzw));
    // The first image of a file that is neither GIF nor MPEG comes the way of any single image.
    ImgHandle first;
    EXPECT_EQ(KivImgLoadFirst(first.get(), lzw.c_str()), KIV_RESULT_OK);
    EXPECT_EQ(kiv_test::OurRgb(first.get()), kiv_test::MagickRgb(dir, lzw));
    // The name has an ending without a writer. KivFileCreate accepts such a name until the first
    // write, but here creating and writing are one call, so it fails at once.
    EXPECT_EQ(KivImgSaveSingle(img.get(), (dir / "copy.xyz").c_str(), K_AUTO), KIV_RESULT_ERROR);
    EXPECT_EQ(kiv_test::Last().errorGroup, 7);
    EXPECT_EQ(img->bpp, 24) << "the image is not changed";
}

TEST(ImageFile, FileWorkLeavesNoBlockOrFileBehind) {
    kiv_test::TempDir dir;
    ASSERT_TRUE(kiv_test::Magick("-size 9x7 xc:red xc:blue " + dir / "two.gif"));
    // The GIF is made outside the measured block. Two saves go to one output, so the second finds
    // it already open for writing.
    kiv_test::ExpectNoLeak([&] {
        ImgHandle img, alpha;
        KivFileRec* file = KivFileOpen((dir / "two.gif").c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
        KivImgLoad(img.get(), file, 1);
        KivImgLoadAlpha(alpha.get(), file, 0);
        KivFileClose(file);
        KivFileRec* out = KivFileCreate((dir / "out.hav").c_str());
        KivImgSave(img.get(), out);
        KivImgSave(img.get(), out);
        KivFileClose(out);
        KivImgSaveSingle(img.get(), (dir / "one.png").c_str(), K_AUTO);
        KivImgLoadFirst(img.get(), (dir / "two.gif").c_str());
        // Checked inside the block, so a call that fails early cannot pass as one that leaks
        // nothing.
        EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    });
}

TEST(ImageFile, LoadFirstOfAnMpegFileThatFfmpegWrote) {
    kiv_test::TempDir dir;
    const std::string mpg = dir / "clip.mpg";
    ASSERT_TRUE(
        kiv_test::Shell("ffmpeg -nostdin -v error -f lavfi -i color=c=0x3366CC:s=48x32:r=25:d=0.4 "
                        "-c:v mpeg1video -q:v 2 '" +
                        mpg + "'"));
    ImgHandle img;
    // The picture keeps the size of the video and comes as 24 bits.
    ASSERT_EQ(KivImgLoadFirst(img.get(), mpg.c_str()), KIV_RESULT_OK);
    EXPECT_EQ(img->width, 48);
    EXPECT_EQ(img->height, 32);
    EXPECT_EQ(img->bpp, 24);
    const std::array<int32_t, 3> rgb = kiv_test::PixelRgb(img.get(), 20, 15);
    // MPEG-1 is lossy and stores brightness and colour differences, so each part may be off by up
    // to 6.
    EXPECT_NEAR(rgb[0], 0x33, 6);
    EXPECT_NEAR(rgb[1], 0x66, 6);
    EXPECT_NEAR(rgb[2], 0xCC, 6);
    const std::string junk = dir / "junk.mpg";
    kiv_test::WriteBytes(junk, std::vector<uint8_t>(500, 3));
    // The stream holds no picture. The load fails before the image is touched, so it keeps the 48
    // pixels of width from the first file.
    EXPECT_EQ(KivImgLoadFirst(img.get(), junk.c_str()), KIV_RESULT_ERROR);
    EXPECT_EQ(img->width, 48) << "the image stays as it was";
}

TEST(ImageTrace, TheArgumentTraceWritesInputsOutputsAndRefusals) {
    ImgHandle img;
    // The image is prepared before tracing starts, so the lines below come only from the calls in
    // the block.
    KivImgRedim(img.get(), 3, 2, 24);
    KivImgClear(img.get(), KivRGB(9, 8, 7));
    const std::vector<std::string> lines = kiv_test::TraceOf([&] {
        int32_t r = 0, g = 0, b = 0;
        // The values from KivImgClear return as r, g and b, which shows that outputs are traced
        // after the work and not just the inputs before it.
        KivImgGetPixelRGB(img.get(), 1, 1, &r, &g, &b);
        KivImgLoad(img.get(), nullptr, 0);
        KivImgClear(nullptr, KivRGB(1, 2, 3));
    });
    // Lines are only looked for, in no fixed order. A null file and a null image leave an ERROR
    // line in the trace, although KivImgLoad with a null file returns success.
    for (const char* line : {"#KivImgGetPixelRGB", "#  mImg=3x2x24", "#  x=1", "#  r=9", "#  g=8", "#  b=7",
                             "#KivImgLoad", "#  mFile=NULL", "#  ERROR: file not open", "#  mImg=not allocated",
                             "#  color=R(1) G(2) B(3)", "#  ERROR: image handle not allocated"}) {
        EXPECT_TRUE(kiv_test::Contains(lines, line)) << line;
    }
    EXPECT_FALSE(kiv_test::Contains(lines, "#KivRGB")) << "only its name goes on the stack";
}

// Handles and flags that the exports return are traced as "  result=".
TEST(ImageTrace, ReturnedHandlesAndFlagsAreTraced) {
    ImgHandle img;
    KivImgRedim(img.get(), 3, 2, 24);
    // Declared outside the block, because the addresses are needed to build the expected lines
    // after the calls have ended.
    Qimg* made = nullptr;
    KivSurface* bitmap = nullptr;
    void* dib = nullptr;
    const std::vector<std::string> lines = kiv_test::TraceOf([&] {
        made = KivImgAlloc();
        bitmap = KivImgToDIB(img.get());
        dib = KivImgToDIBWin3(img.get());
        KivReleaseDIB(bitmap);
        KivReleaseDIBWin3(dib);
        KivImgFree(made);
    });
    // Addresses are traced as decimal numbers, so the pointer is converted to an integer first.
    const auto address = [](const void* p) { return "#  result=" + std::to_string(reinterpret_cast<uintptr_t>(p)); };
    for (const std::string& line : {std::string("#KivImgAlloc"), address(made), std::string("#KivImgToDIB"),
                                    address(bitmap), std::string("#KivImgToDIBWin3"), address(dib),
                                    std::string("#KivReleaseDIB"), std::string("#  result=TRUE")}) {
        EXPECT_TRUE(kiv_test::Contains(lines, line)) << line;
    }
}

}  // namespace
