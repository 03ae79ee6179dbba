/*
 * Checks the geometry operations on images (turns, flips, crops, insertion, sprites, resizing) and
 * two channel operations against expectations worked out pixel by pixel. Most tests build a source
 * from a seed or from literal bytes, run the operation into a separate image, and compare the
 * result with a formula through SamePixel or with exact bytes. Several repeat the operation with
 * source and destination the same image, since that path must give the same bytes and leave no
 * extra memory block. Size assertions come before the pixel loops, because the pixel helpers do no
 * bounds checks. Failures are read as a pair of error group and code through Raised.
 */
#include "media/geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/memory.h"
#include "image_fixture.h"
#include "media/filters.h"
#include "media/image_op.h"
#include "media/resample.h"

namespace {

using namespace kiv;
using kiv_test::Bytes;
using kiv_test::FromBytes;
using kiv_test::Raised;
using kiv_test::RandomImage;

// Rows lie one after another without padding, so pixel (1, 1) of a 2 x 2 image at 3 bytes per
// pixel starts at byte 9. The 64-bit coordinates keep the product from overflowing. Coordinates
// must lie inside the image.
const uint8_t* At(const Qimg& img, int64_t x, int64_t y) { return img.data + (y * img.width + x) * img.bypp; }

// The byte count comes from the first image alone, so both must have the same depth. Unequal
// depths would compare unrelated bytes rather than fail cleanly.
bool SamePixel(const Qimg& a, int64_t ax, int64_t ay, const Qimg& b, int64_t bx, int64_t by) {
    return std::memcmp(At(a, ax, ay), At(b, bx, by), static_cast<size_t>(a.bypp)) == 0;
}

struct Size {
    int32_t w, h;
};
// Shared by the rotation, flip and resize tests: single rows and columns, odd sides, and sides a
// little above 64 and 128, in both orientations.
const Size kAwkward[] = {{1, 1}, {1, 7}, {7, 1}, {2, 3}, {5, 4}, {67, 131}, {130, 65}};

TEST(ImgOpFramework, WorkingDepthsAndInPlaceSettings) {
    ImgOpInfo info;
    ImgInfo(info, ImgOp::Brightness);
    EXPECT_TRUE(info.palMode);
    // The working depth depends on the operation as well as on the image: with palMode set, 8 bits
    // stay 8, while 15 bits are widened to 24.
    EXPECT_EQ(ImgWorkBpp(info, 8), 8);
    EXPECT_EQ(ImgWorkBpp(info, 15), 24);
    EXPECT_EQ(ImgWorkBpp(info, 32), 32);
    EXPECT_EQ(info.paramCount, 3);
    EXPECT_EQ(info.params[2].min, -100.0);
    ImgInfo(info, ImgOp::Insert);
    EXPECT_FALSE(info.inPlace);
    EXPECT_TRUE(info.keepHigher);
    // For this operation 16 bits are kept, and 7, which is not an image depth used elsewhere here,
    // falls back to 24.
    EXPECT_EQ(ImgWorkBpp(info, 16), 16);
    EXPECT_EQ(ImgWorkBpp(info, 7), 24);
    ImgInfo(info, ImgOp::Rotate);
    EXPECT_FALSE(info.inPlace);
    EXPECT_EQ(ImgWorkBpp(info, 8), 8);
    EXPECT_EQ(ImgWorkBpp(info, 32), 24);
}

TEST(Geometry, FifteenBitImagesComeBackAtTheirWorkingDepth) {
    // Each operation gets the same image as source and destination, so the depth change has to
    // happen in place. The lambdas capture nothing, which lets them convert to plain function
    // pointers. Just the top-bottom flip and the zero turn keep 15 bits; the other rows of the
    // table end at 24.
    struct Case {
        const char* what;
        void (*op)(Qimg&);
        int32_t bpp;
    } cases[] = {
        {"resize", [](Qimg& i) { ImgResize(i, i, 3, 3); }, 24},
        {"crop", [](Qimg& i) { ImgCrop(i, i, 1, 1, 2, 2); }, 24},
        {"flip left-right", [](Qimg& i) { ImgFlipH(i, i); }, 24},
        {"flip top-bottom", [](Qimg& i) { ImgFlipV(i, i); }, 15},
        {"rotate", [](Qimg& i) { ImgRotate(i, i, 1); }, 24},
        {"half turn", [](Qimg& i) { ImgRotate(i, i, 2); }, 24},
        {"no turn", [](Qimg& i) { ImgRotate(i, i, 0); }, 15},
    };
    for (const auto& c : cases) {
        Image img = RandomImage(4, 4, 15);
        c.op(*img);
        EXPECT_EQ(img->bpp, c.bpp) << c.what;
        // The byte size must follow the new depth as well as the new geometry: the cropped 2 x 2
        // image ends with 2 * 2 * 3 = 12 bytes, the top-bottom flip keeps 4 * 4 * 2 = 32.
        EXPECT_EQ(img->size, img->width * img->height * img->bypp) << c.what;
    }
}

// Direction 1 is a clockwise quarter turn and direction 3 a counter-clockwise one. Each is checked
// at 8 and 24 bits, into another image and in place.
TEST(Geometry, QuarterTurnsMatchTheirDefinitionAtEverySize) {
    for (const int32_t bpp : {8, 24}) {
        for (const auto [w, h] : kAwkward) {
            const Image src = RandomImage(w, h, bpp);
            for (const int32_t direction : {1, 3}) {
                Image out;
                ImgRotate(*src, *out, direction);
                Image inPlace;
                ImgCopy(*src, *inPlace);
                ImgRotate(*inPlace, *inPlace, direction);
                // Width and height trade places. These must hold before the loops below, which run
                // over w rows of h pixels and would otherwise read outside the result.
                ASSERT_EQ(out->width, h);
                ASSERT_EQ(out->height, w);
                EXPECT_EQ(Bytes(*inPlace), Bytes(*out));
                bool same = true;
                for (int32_t r = 0; r < w; ++r)
                    for (int32_t c = 0; c < h; ++c)
                        same &= direction == 1 ? SamePixel(*out, c, r, *src, r, h - 1 - c)
                                               : SamePixel(*out, c, r, *src, w - 1 - r, c);
                EXPECT_TRUE(same) << w << "x" << h << " at " << bpp << " bits, direction " << direction;
                if (bpp == 8) {
                    // Indexed pixels mean nothing without their palette, so it has to travel with
                    // them. The source palette is random, so a result with an unset palette would
                    // not match.
                    EXPECT_EQ(std::memcmp(out->pal, src->pal, sizeof src->pal), 0);
                }
            }
        }
    }
}

TEST(Geometry, RotationByExample) {
    // Columns of a 4 x 2 image: (0, 4), (1, 5), (2, 6), (3, 7).
    const Image src = FromBytes(4, 2, 8, {0, 1, 2, 3, 4, 5, 6, 7});
    Image out;
    // The bottom-left pixel 4 moves to the top left and 0 ends beside it, so each source column,
    // read upwards, becomes a row of the 2 x 4 result.
    ImgRotate(*src, *out, 1);
    EXPECT_EQ(Bytes(*out), (std::vector<uint8_t>{4, 0, 5, 1, 6, 2, 7, 3}));
    // The destination still holds the 2 x 4 result and is reused, so the call must also replace an
    // earlier geometry.
    ImgRotate(*src, *out, 2);
    EXPECT_EQ(Bytes(*out), (std::vector<uint8_t>{7, 6, 5, 4, 3, 2, 1, 0}));
    ImgRotate(*out, *out, 2);
    EXPECT_EQ(Bytes(*out), Bytes(*src));
    Image copy;
    ImgRotate(*src, *copy, 0);
    EXPECT_EQ(Bytes(*copy), Bytes(*src));
}

TEST(Geometry, FlipsInPlaceAndIntoAnotherImage) {
    const Image src = FromBytes(2, 3, 8, {0, 1, 2, 3, 4, 5});
    Image img;
    ImgCopy(*src, *img);
    // With three rows the middle one, (2, 3), stays where it is while the outer two trade places.
    ImgFlipV(*img, *img);
    EXPECT_EQ(Bytes(*img), (std::vector<uint8_t>{4, 5, 2, 3, 0, 1}));
    Image other;
    ImgFlipV(*src, *other);
    EXPECT_EQ(Bytes(*other), (std::vector<uint8_t>{4, 5, 2, 3, 0, 1}));
    ImgFlipH(*src, *other);
    EXPECT_EQ(Bytes(*other), (std::vector<uint8_t>{1, 0, 3, 2, 5, 4}));
    for (const auto [w, h] : kAwkward) {
        const Image noise = RandomImage(w, h, 24);
        Image flipped;
        ImgFlipH(*noise, *flipped);
        ImgFlipV(*flipped, *flipped);
        Image turned;
        ImgRotate(*noise, *turned, 2);
        // A left-right flip followed by a top-bottom flip equals a half turn, so two separate code
        // paths check each other here.
        EXPECT_EQ(Bytes(*flipped), Bytes(*turned)) << w << "x" << h;
        // Flipping left-right again cancels the first flip and leaves the top-bottom one alone, so
        // row y must now be row h - 1 - y of the source.
        ImgFlipH(*flipped, *flipped);
        bool same = true;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) same &= SamePixel(*flipped, x, y, *noise, x, h - 1 - y);
        EXPECT_TRUE(same) << w << "x" << h;
    }
}

TEST(Geometry, CropClipsToTheImage) {
    const Image src = RandomImage(5, 4, 24);
    // The first line is the rectangle asked for, the second the part that survives clipping and
    // its origin in the source. Asking for 4 x 3 at (-2, -1) covers x from -2 to 1 and y from -1
    // to 1, which leaves 2 x 2 pixels from (0, 0).
    struct Case {
        int32_t x, y, w, h;
        int32_t outW, outH, fromX, fromY;
    } cases[] = {
        {2, 1, 100, 100, 3, 3, 2, 1},
        {-2, -1, 4, 3, 2, 2, 0, 0},
        {0, 0, 5, 4, 5, 4, 0, 0},
        {4, 3, 1, 1, 1, 1, 4, 3},
    };
    for (const auto& c : cases) {
        Image out;
        ImgCrop(*src, *out, c.x, c.y, c.w, c.h);
        ASSERT_EQ(out->width, c.outW);
        ASSERT_EQ(out->height, c.outH);
        Image inPlace;
        ImgCopy(*src, *inPlace);
        ImgCrop(*inPlace, *inPlace, c.x, c.y, c.w, c.h);
        // The recorded size has to shrink along with the image: the 5 x 4 source has 60 bytes, and
        // the 3 x 3 crop must report 27.
        EXPECT_EQ(inPlace->size, c.outW * c.outH * 3);
        EXPECT_EQ(Bytes(*inPlace), Bytes(*out));
        bool same = true;
        for (int32_t y = 0; y < c.outH; ++y)
            for (int32_t x = 0; x < c.outW; ++x) same &= SamePixel(*out, x, y, *src, c.fromX + x, c.fromY + y);
        EXPECT_TRUE(same) << c.x << "," << c.y;
    }
}

TEST(Geometry, CropOutsideDoesNothingAndAnEmptyRectangleFails) {
    const Image src = RandomImage(5, 4, 24);
    Image img;
    ImgCopy(*src, *img);
    // Each of these rectangles just misses the 5 x 4 image. The last one covers x from -3 to -1,
    // so it ends right before column 0. A miss is no error and leaves the image unchanged.
    for (const auto& [x, y] : {std::pair{5, 0}, std::pair{0, 4}, std::pair{-3, 0}}) {
        ImgCrop(*img, *img, x, y, 3, 3);
        EXPECT_EQ(Bytes(*img), Bytes(*src));
    }
    // A zero or negative side, unlike a miss, raises an error, and the image must come through
    // both failed calls with its pixels and width intact.
    EXPECT_EQ(Raised([&] { ImgCrop(*img, *img, 0, 0, 0, 3); }), (std::pair{4, 1}));
    EXPECT_EQ(Raised([&] { ImgResize(*img, *img, 3, -1); }), (std::pair{4, 1}));
    EXPECT_EQ(Bytes(*img), Bytes(*src));
    EXPECT_EQ(img->width, 5);
}

TEST(Geometry, InsertionCopiesTheOverlap) {
    // A position is where the source's top-left corner falls on the 12 x 12 canvas; the rest
    // describes the overlap. At (-3, -8) the 10 x 10 source loses 3 columns and 8 rows, so 7 x 2
    // pixels from its (3, 8) land at (0, 0). The last two cases do not touch the canvas.
    struct Case {
        int32_t x, y;
        int32_t fromX, fromY, toX, toY, w, h;
    } cases[] = {
        {8, 8, 0, 0, 8, 8, 4, 4},  {-3, -8, 3, 8, 0, 0, 7, 2}, {2, 0, 0, 0, 2, 0, 10, 10},
        {12, 0, 0, 0, 0, 0, 0, 0}, {0, -10, 0, 0, 0, 0, 0, 0},
    };
    // The seeds differ so that source and background hold different pixels; with equal noise, a
    // wrongly placed copy would be harder to notice.
    const Image src = RandomImage(10, 10, 24, 2);
    const Image background = RandomImage(12, 12, 24, 3);
    for (const auto& c : cases) {
        Image dst;
        ImgCopy(*background, *dst);
        ImgInsert(*src, *dst, c.x, c.y);
        ASSERT_EQ(dst->width, 12);
        int64_t copied = 0;
        bool same = true;
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const bool inside = x >= c.toX && x < c.toX + c.w && y >= c.toY && y < c.toY + c.h;
                copied += inside;
                same &= inside ? SamePixel(*dst, x, y, *src, x - c.toX + c.fromX, y - c.toY + c.fromY)
                               : SamePixel(*dst, x, y, *background, x, y);
            }
        EXPECT_TRUE(same) << c.x << "," << c.y;
        // Checks the table itself: an expected rectangle reaching past the canvas would count
        // fewer pixels than w * h.
        EXPECT_EQ(copied, int64_t{c.w} * c.h);
    }
}

TEST(Geometry, InsertionMeetsAtTheHigherDepth) {
    const Image src = FromBytes(1, 1, 24, {10, 20, 30});
    Image dst = FromBytes(2, 1, 8, {0, 0});
    // Widening the 8-bit destination looks its indices up in the palette, so the palette must be
    // set for index 0 to become the bytes 0, 0, 0.
    SetGrayPalette(dst->pal);
    ImgInsert(*src, *dst, 1, 0);
    ASSERT_EQ(dst->bpp, 24);
    EXPECT_EQ(Bytes(*dst), (std::vector<uint8_t>{0, 0, 0, 10, 20, 30}));

    Image small = FromBytes(1, 1, 8, {200});
    SetGrayPalette(small->pal);
    // Now the source is the shallower one: index 200 is widened to three bytes of 200, and the
    // 24-bit destination keeps its depth.
    ImgInsert(*small, *dst, 0, 0);
    EXPECT_EQ(dst->bpp, 24);
    EXPECT_EQ(Bytes(*dst), (std::vector<uint8_t>{200, 200, 200, 10, 20, 30}));
}

TEST(Geometry, SpritesLeaveOutTheKeyColour) {
    const Image sprite = FromBytes(3, 1, 32, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 1, 5, 6, 7, 8});
    Image dst = FromBytes(3, 1, 32, std::vector<uint8_t>(12, 0xAA));
    // At 32 bits the fourth byte takes part in the comparison. The first pixel equals the key and
    // is left out; the second differs from it just in that byte and is copied.
    ImgSprite(*sprite, *dst, 0, 0, 0x00FF00FF);
    EXPECT_EQ(Bytes(*dst), (std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0xAA, 0xFF, 0, 0xFF, 1, 5, 6, 7, 8}));

    const Image sprite24 = FromBytes(3, 1, 24, {4, 5, 6, 1, 2, 3, 7, 8, 9});
    Image dst24 = FromBytes(2, 2, 24, std::vector<uint8_t>(12, 9));
    // At 24 bits the key's top byte, 0xAA, is ignored, so 1, 2, 3 matches. The position -1 cuts
    // off the first pixel, the second is the key, and the third lands at (1, 1), the last three
    // bytes.
    ImgSprite(*sprite24, *dst24, -1, 1, 0xAA030201);
    EXPECT_EQ(Bytes(*dst24), (std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 9, 9, 9, 7, 8, 9}));
}

// The accumulator walk of nearest-neighbour resizing, step by step.
std::vector<int64_t> WalkPicks(int64_t from, int64_t to) {
    // The step is source pixels per target pixel in units of 1/100000, rounded down. From 3 to 2
    // it is 150000, from 2 to 4 it is 50000.
    const int64_t step = from * 100000 / to;
    std::vector<int64_t> picks;
    int64_t a = 0, s = 0;
    if (step > 100000) {
        // When shrinking, pick k is k * step / 100000 rounded up. From 3 to 2 the second pick
        // stands at 1.5, so the walk passes row 1 and takes row 2.
        for (int64_t row = 0; static_cast<int64_t>(picks.size()) < to && row < from;) {
            picks.push_back(row);
            a += step;
            while (a > s) ++row, s += 100000;
        }
    } else {
        // When enlarging or keeping the size, the position is rounded down instead, and a row
        // repeats while the position lies before its end. From 2 to 4 the positions 0, 0.5, 1 and
        // 1.5 give 0, 0, 1, 1.
        for (int64_t row = 0; row < from; ++row) {
            s += 100000;
            while (a < s && static_cast<int64_t>(picks.size()) < to) picks.push_back(row), a += step;
        }
    }
    return picks;
}

TEST(Geometry, ResizeFollowsTheAccumulatorWalk) {
    EXPECT_EQ(WalkPicks(4, 2), (std::vector<int64_t>{0, 2}));
    EXPECT_EQ(WalkPicks(2, 4), (std::vector<int64_t>{0, 0, 1, 1}));
    EXPECT_EQ(WalkPicks(3, 2), (std::vector<int64_t>{0, 2}));
    const Size targets[] = {{1, 1}, {3, 2}, {2, 7}, {9, 5}, {200, 3}, {1, 300}};
    for (const int32_t bpp : {8, 24}) {
        for (const auto [w, h] : kAwkward) {
            const Image src = RandomImage(w, h, bpp);
            for (const auto [tw, th] : targets) {
                const auto columns = WalkPicks(w, tw);
                const auto rows = WalkPicks(h, th);
                // The pixel loops index both lists by target coordinate, so a short list has to
                // stop the test here.
                ASSERT_EQ(static_cast<int32_t>(columns.size()), tw) << w << " to " << tw;
                ASSERT_EQ(static_cast<int32_t>(rows.size()), th) << h << " to " << th;
                Image out;
                ImgResize(*src, *out, tw, th);
                ASSERT_EQ(out->width, tw);
                ASSERT_EQ(out->height, th);
                bool same = true;
                for (int32_t y = 0; y < th; ++y)
                    for (int32_t x = 0; x < tw; ++x) same &= SamePixel(*out, x, y, *src, columns[x], rows[y]);
                EXPECT_TRUE(same) << w << "x" << h << " to " << tw << "x" << th << " at " << bpp;
            }
        }
    }
}

TEST(Geometry, SwapRedAndBlueAtEveryDepth) {
    Image img = FromBytes(1, 1, 24, {1, 2, 3});
    ImgSwapRB(*img, *img);
    EXPECT_EQ(Bytes(*img), (std::vector<uint8_t>{3, 2, 1}));
    const Image four = FromBytes(1, 1, 32, {1, 2, 3, 4});
    Image out;
    ImgSwapRB(*four, *out);
    EXPECT_EQ(Bytes(*out), (std::vector<uint8_t>{3, 2, 1, 4}));
    // 15 bits: blue 1, green 2, red 3; 16 bits: blue 1, green 2, red 3.
    const Image w15 = FromBytes(1, 1, 15, {0x41, 0x0C});
    // Read as a little-endian word, 0x0C41 becomes 0x0443: the outer 5-bit fields trade 1 and 3
    // while green stays 2. The 16-bit case differs in its 6-bit green, which puts red at bit 11.
    ImgSwapRB(*w15, *out);
    EXPECT_EQ(Bytes(*out), (std::vector<uint8_t>{0x43, 0x04}));
    const Image w16 = FromBytes(1, 1, 16, {0x41, 0x18});
    ImgSwapRB(*w16, *out);
    EXPECT_EQ(Bytes(*out), (std::vector<uint8_t>{0x43, 0x08}));
    Image indexed = FromBytes(1, 1, 8, {7});
    // Entry 7 starts at byte 21 with blue, and red is at byte 23. An indexed image is swapped in
    // its palette, so the pixel keeps its index.
    indexed->pal[21] = 10;
    indexed->pal[23] = 30;
    ImgSwapRB(*indexed, *indexed);
    EXPECT_EQ(indexed->pal[21], 30);
    EXPECT_EQ(indexed->pal[23], 10);
    EXPECT_EQ(indexed->data[0], 7);
}

TEST(Geometry, RemapPassesPixelsOrThePaletteThroughTables) {
    uint8_t luts[768];
    for (int i = 0; i < 256; ++i) {
        luts[i] = static_cast<uint8_t>(255 - i);      // red
        luts[256 + i] = static_cast<uint8_t>(i / 2);  // green
        luts[512 + i] = static_cast<uint8_t>(i | 1);  // blue
    }
    const Image src = FromBytes(2, 1, 32, {10, 20, 30, 40, 0, 1, 2, 3});
    Image out;
    // The tables are ordered red, green, blue but the pixels blue, green, red. The first pixel
    // gives 10 | 1 = 11, 20 / 2 = 10 and 255 - 30 = 225, and its fourth byte is dropped in the
    // 24-bit result.
    ImgRemap(*src, *out, luts);
    EXPECT_EQ(out->bpp, 24);
    EXPECT_EQ(Bytes(*out), (std::vector<uint8_t>{11, 10, 225, 1, 0, 253}));
    Image indexed = FromBytes(1, 1, 8, {5});
    indexed->pal[15] = 10;
    ImgRemap(*indexed, *out, luts);
    EXPECT_EQ(out->bpp, 8);
    EXPECT_EQ(out->data[0], 5);
    EXPECT_EQ(out->pal[15], 11);
}

TEST(Geometry, AnOperationInPlaceLeavesNoTemporaryBehind) {
    Image img = RandomImage(6, 3, 24);
    // Counted once the image holds its block, so an equal count afterwards means that the
    // temporaries of both in-place calls were released.
    const int32_t blocks = MemCount();
    ImgRotate(*img, *img, 1);
    ImgResize(*img, *img, 9, 2);
    EXPECT_EQ(MemCount(), blocks);
    EXPECT_EQ(img->width, 9);
    EXPECT_EQ(img->size, 9 * 2 * 3);
}

TEST(ImgOpFramework, ARecordWithoutPixelsIsRefused) {
    // A host can hand over a record whose geometry is set but whose pixels are missing.
    const std::pair<const char*, std::function<void(Qimg&)>> operations[] = {
        {"sharpen", [](Qimg& img) { ImgSharpen(img, img); }},
        {"gamma", [](Qimg& img) { ImgGamma(img, img, 2, 2, 2); }},
        {"flip", [](Qimg& img) { ImgFlipV(img, img); }},
        {"rotate", [](Qimg& img) { ImgRotate(img, img, 1); }},
        {"crop", [](Qimg& img) { ImgCrop(img, img, 1, 1, 5, 5); }},
        {"resize", [](Qimg& img) { ImgResize(img, img, 10, 10); }},
        {"resample", [](Qimg& img) { ImgResample(img, img, 10, 10); }},
        {"deinterlace", [](Qimg& img) { ImgDeinterlace(img, img, 1, false); }},
        {"swap", [](Qimg& img) { ImgSwapRB(img, img); }},
        {"insert",
         [](Qimg& img) {
             // The canvas belongs to the lambda, so it is gone again, even when the insertion
             // throws, before the blocks are counted.
             Image canvas = RandomImage(8, 8, 24);
             ImgInsert(img, *canvas, 0, 0);
         }},
        {"average", [](Qimg& img) { ImgAverage(img); }},
    };
    for (const auto& [name, operation] : operations) {
        // A fresh record per operation keeps one failure from affecting the next. The error must
        // come before the operation allocates anything that stays behind or gives the record a
        // pixel pointer.
        Qimg img{};
        img.width = 40;
        img.height = 30;
        img.bpp = 24;
        img.bypp = 3;
        const int32_t blocks = MemCount();
        EXPECT_EQ(Raised([&] { operation(img); }), std::pair(4, 1)) << name;
        EXPECT_EQ(img.data, nullptr) << name;
        EXPECT_EQ(MemCount(), blocks) << name;
    }
    ImgAverageClear();
}

}  // namespace
