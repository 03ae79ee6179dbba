/*
 * Checks the format descriptor lookups, the depth, count and FourCC helpers, and the preparation
 * of an image for a writer. The lookups take a file name or a format number plus a choice of read
 * or write table, and K_AUTO stands for no match. Preparation runs from FFInit through
 * info.image() to FFDone, with MemCount showing whether a copy was made or released.
 */
#include "formats/descriptors.h"

#include <gtest/gtest.h>

#include <cstring>

#include "formats/ff_basic.h"
#include "foundation/memory.h"
#include "image_check.h"

namespace {

using namespace kiv;

// The two tables are asked separately because a name may match for reading only: "x.j" gives 8 for
// Read but K_AUTO for Write.
TEST(Descriptors, ExtensionsSelectRowsIgnoringCase) {
    const struct {
        const char* name;
        int32_t read, write;
    } cases[] = {
        {"photo.JPG", 8, 8},
        {"clip.MPE", 11, K_AUTO},
        {"x.j", 8, K_AUTO},
        {"archive.tar.gz", K_AUTO, K_AUTO},
        {"dir.old/file", K_AUTO, K_AUTO},
        {"a.pe", K_AUTO, K_AUTO},
        {"out.mp2", 18, 18},
        {"shot.im1", 14, 14},
        {"noext", K_AUTO, K_AUTO},
        {"x.rle", 3, K_AUTO},
        {"x.", K_AUTO, K_AUTO},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FFGetFmtID(c.name, DescTable::Read), c.read) << c.name;
        EXPECT_EQ(FFGetFmtID(c.name, DescTable::Write), c.write) << c.name;
    }
    EXPECT_EQ(FFFindDesc("a.bmp", DescTable::Read).description, "BMP/DIB, Windows Device Independent Bitmap");
    // A failed lookup still yields a descriptor whose fields can be read, here with empty
    // extensions.
    EXPECT_EQ(FFFindDesc("a.xyz", DescTable::Read).extensions, "");
}

TEST(Descriptors, FlagsAndWriters) {
    EXPECT_TRUE(FFCanSave(3));
    EXPECT_FALSE(FFCanSave(4));
    EXPECT_FALSE(FFCanSave(16));
    EXPECT_EQ(FFGetFlags(7, DescTable::Read), 26);
    EXPECT_EQ(FFGetFlags(4, DescTable::Write), K_AUTO);
    EXPECT_EQ(FFGetFlags(K_AUTO, DescTable::Read), K_AUTO);
    EXPECT_EQ(FFDescTable(DescTable::Read).size(), 19U);
    EXPECT_EQ(FFDescTable(DescTable::Write).size(), 17U);
}

TEST(FFBasic, AcceptedDepthsAndHelpers) {
    EXPECT_EQ(FFGetBpp(7, 15), 16);
    EXPECT_EQ(FFGetBpp(3, 16), 24);
    EXPECT_EQ(FFGetBpp(5, 24), 8);
    // 0 and K_AUTO differ: formats 4 and 16, which FFCanSave refuses, give K_AUTO, while 12 gives
    // 0.
    EXPECT_EQ(FFGetBpp(12, 24), 0);
    EXPECT_EQ(FFGetBpp(4, 8), K_AUTO);
    EXPECT_EQ(FFGetBpp(16, 8), K_AUTO);
    EXPECT_EQ(FFGetBpp(2, 1), 24);
    // 25.0 * 1.999 is 49.975, and the fraction is dropped, not rounded.
    EXPECT_EQ(FFCalcCount(25.0, 1.999), 49);
    EXPECT_EQ(FFCalcCount(0.0, 5.0), 0);
    // The product 1e18 exceeds int32_t, so the count stops at the maximum.
    EXPECT_EQ(FFCalcCount(1e9, 1e9), INT32_MAX);
    EXPECT_EQ(FFCalcSeconds(50, 25.0), 2.0);
    EXPECT_EQ(FFCalcSeconds(0, 25.0), 0.0);
    EXPECT_EQ(FFFourCCToStr(FFMakeFourCC('c', 'v', 'i', 'd')), "cvid");
    // The first character lands in the lowest byte: 'v' is 0x76, 's' is 0x73.
    EXPECT_EQ(FFMakeFourCC('v', 'i', 'd', 's'), 0x73646976U);
    EXPECT_EQ(FFFourCCToStr(0), std::string(4, '\0'));
}

}  // namespace

namespace {

using namespace kiv;

TEST(FFBasic, WriterPreparationPadsAndConvertsACopy) {
    Image img;
    _imgalloc_(*img, 100, 75, 24, 1, "Test.img");
    std::memset(img->data, 0x55, static_cast<size_t>(img->size));
    {
        FFWriteInfo info;
        FFInit(format_id::kMpeg, info, *img, 16);
        const Qimg& out = info.image();
        // Sides round up to multiples of 16: 100 becomes 112 and 75 becomes 80.
        ASSERT_EQ(out.width, 112);
        ASSERT_EQ(out.height, 80);
        // Byte 297 is 99 * 3, the start of the last source pixel; byte 300 starts the zero
        // padding.
        EXPECT_EQ(ImgRow(out, 74)[297], 0x55);
        EXPECT_EQ(ImgRow(out, 74)[300], 0);
        EXPECT_EQ(ImgRow(out, 75)[0], 0);
        FFDone(info);
    }
    _imgalloc_(*img, 96, 64, 24, 1, "Test.img");
    const int32_t blocks = MemCount();
    FFWriteInfo info;
    FFInit(format_id::kMpeg, info, *img, 16);
    // 96 x 64 at 24 bits already fits, so info refers to the caller's image, which must outlive
    // its use.
    EXPECT_EQ(&info.image(), &*img);
    EXPECT_EQ(MemCount(), blocks);
    FFInit(format_id::kFlic, info, *img, 1);
    EXPECT_EQ(info.image().bpp, 8);
    EXPECT_EQ(img->bpp, 24);
    _imgalloc_(*img, 4, 4, 8, 1, "Test.img");
    FFInit(format_id::kJpeg, info, *img, 1);
    EXPECT_EQ(info.image().bpp, 24);
    FFDone(info);
    // One FFDone suffices after two converting FFInit calls on the same info.
    EXPECT_EQ(MemCount(), blocks);
    Image empty;
    EXPECT_EQ(kiv_test::ErrorOf([&] { FFInit(format_id::kBmp, info, *empty, 1); }), std::make_pair(14, 1));
    EXPECT_EQ(kiv_test::ErrorOf([&] { FFInit(format_id::kGif, info, *img, 1); }), std::make_pair(14, 1));
    EXPECT_EQ(kiv_test::ErrorOf([&] { FFInit(format_id::kWav, info, *img, 1); }), std::make_pair(14, 1));
}

}  // namespace
