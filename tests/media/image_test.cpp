/*
 * Checks how an image record gains, keeps, swaps and gives up its pixel memory, and how rows are
 * widened to 24 bits. The tests compare the record's geometry, data pointer and block count before
 * and after calls, including failing ones, where the record must stay as it was.
 */
#include "media/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "frame_util.h"

namespace {

using namespace kiv;

using kiv_test::Failure;

TEST(Image, AllocationSetsTheGeometry) {
    Image img;
    // At 15 bits a pixel takes two bytes, so 3 * 2 * 2 = 12. The second call reuses the same
    // record and must update both derived fields.
    _imgalloc_(*img, 3, 2, 15, 1, "Test.img");
    EXPECT_EQ(img->bypp, 2);
    EXPECT_EQ(img->size, 12);
    _imgalloc_(*img, 3, 2, 32, 1, "Test.img");
    EXPECT_EQ(img->bypp, 4);
    EXPECT_EQ(img->size, 24);
    EXPECT_TRUE(ImgIsAllocated(*img));
}

TEST(Image, ReallocationKeepsLeadingPixelsAndThePalette) {
    Image img;
    _imgalloc_(*img, 4, 4, 8, 1, "Test.img");
    for (int i = 0; i < 16; ++i) img->data[i] = static_cast<uint8_t>(i);
    SetInvGrayPalette(img->pal);
    const int32_t blocks = MemCount();
    _imgalloc_(*img, 2, 2, 8, 1, "Test.img");
    EXPECT_EQ(MemCount(), blocks);
    // The bytes are kept in memory order, not by position: pixel (1, 1) of the smaller image now
    // holds 3, which was pixel (3, 0) before.
    EXPECT_EQ(img->data[3], 3);
    EXPECT_EQ(img->pal[0], 255);
    EXPECT_EQ(img->pal[765], 0);
}

TEST(Image, BadSizesFailAndLeaveTheImageAsItWas) {
    Image img;
    _imgalloc_(*img, 8, 8, 24, 1, "Test.img");
    uint8_t* const before = img->data;
    const struct {
        int32_t w, h;
        const char* text;
    } cases[] = {{0, 5, "Out of range."}, {5, -1, "Out of range."}, {50000, 50000, "Invalid memory request."}};
    for (const auto& c : cases) {
        EXPECT_EQ(Failure([&] { _imgalloc_(*img, c.w, c.h, 24, 1, "Test.img"); }), c.text);
        EXPECT_EQ(img->data, before);
        EXPECT_EQ(img->width, 8);
        EXPECT_EQ(img->size, 192);
    }
}

TEST(Image, CallerMemoryIsNeverResizedOrFreed) {
    // Declared before the image, so the buffer outlives the record that points into it.
    std::vector<uint8_t> mine(12, 7);
    Image img;
    img->data = mine.data();
    img->userOwned = KIV_TRUE;
    ImgSetDims(*img, 2, 2, 24);
    EXPECT_EQ(img->size, 12);
    EXPECT_TRUE(ImgIsAllocated(*img));
    // Allocating on a record with borrowed memory gives it a block of its own and clears the flag,
    // leaving the caller's bytes untouched.
    _imgalloc_(*img, 2, 2, 24, 1, "Test.img");
    EXPECT_NE(img->data, mine.data());
    EXPECT_EQ(img->userOwned, KIV_FALSE);
    EXPECT_EQ(mine[0], 7);
}

TEST(Image, CopyAndExchange) {
    Image a, b;
    _imgalloc_(*a, 2, 1, 8, 1, "Test.a");
    a->data[0] = 9;
    a->pal[3] = 44;
    ImgCopy(*a, *b);
    EXPECT_EQ(b->width, 2);
    EXPECT_EQ(b->data[0], 9);
    EXPECT_EQ(b->pal[3], 44);
    // Copying an image onto itself must not release or overwrite its pixels.
    ImgCopy(*a, *a);
    EXPECT_EQ(a->data[0], 9);
    Image c;
    _imgalloc_(*c, 5, 5, 24, 1, "Test.c");
    ImgXchg(*a, *c);
    EXPECT_EQ(a->width, 5);
    EXPECT_EQ(c->data[0], 9);
    Image empty;
    // Exchange needs pixels on both sides; the failure must leave the first image unchanged,
    // whereas freeing an empty image is allowed.
    EXPECT_EQ(Failure([&] { ImgXchg(*a, *empty); }), "Memory manager fault.");
    EXPECT_EQ(a->width, 5);
    ImgFree(*empty);
    EXPECT_EQ(empty->data, nullptr);
}

TEST(Image, RowConvertersWidenByShifting) {
    const uint8_t w15[2] = {0xFF, 0x7F};  // all channels 31
    const uint8_t w16[2] = {0x1F, 0xF8};  // blue 31, green 0, red 31
    uint8_t out[3];
    // Shifting left by three leaves the low bits zero, so a full channel of 31 becomes 248 and not
    // 255.
    Conv15To24(1, out, w15);
    EXPECT_EQ(out[0], 248);
    EXPECT_EQ(out[2], 248);
    Conv16To24(1, out, w16);
    EXPECT_EQ(out[0], 248);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 248);
    const uint8_t p32[4] = {1, 2, 3, 4};
    Conv32To24(1, out, p32);
    EXPECT_EQ(std::memcmp(out, p32, 3), 0);
}

}  // namespace
