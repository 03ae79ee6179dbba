// Image operations through the built library, checked against ImageMagick where it has the same
// operation.
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "api_util.h"
#include "image_util.h"
#include "kiv.h"

namespace {

using kiv_test::ImgHandle;

// Each test gets its own temporary directory, a freshly written plasma picture of 37 x 23 and a
// live handle with that picture loaded, so a test may change img_ in place without affecting the
// next one. Expected bytes come from Magick(), which works on the file, and actual bytes from
// Ours(), which reads the handle.
class ImageOps : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so a missing ImageMagick shows up
    // as a setup failure and not as wrong pixels.
    void SetUp() override {
        ASSERT_TRUE(kiv_test::Magick(kiv_test::kPlasma + " " + source_));
        ASSERT_EQ(KivImgLoadSingle(img_.get(), source_.c_str(), 0), KIV_RESULT_OK);
    }
    // ImageMagick's result of the options on the source.
    std::vector<uint8_t> Magick(const std::string& options) const {
        const std::string out = dir_ / "magick.ppm";
        // An empty vector stands for a failed conversion. It cannot equal the bytes of a non-empty
        // image, so the comparison in the caller fails too.
        if (!kiv_test::Magick(source_ + " " + options + " " + out)) return {};
        return kiv_test::MagickRgb(dir_, out);
    }
    std::vector<uint8_t> Ours() const { return kiv_test::OurRgb(img_.get()); }

    // The order of the members matters: source_ is built from dir_, so dir_ has to be declared
    // first. Destruction runs the other way, and the handle is freed before the directory object
    // goes.
    kiv_test::TempDir dir_;
    std::string source_ = dir_ / "plasma.ppm";
    ImgHandle img_;
};

TEST_F(ImageOps, GeometryMatchesImageMagick) {
    struct Case {
        const char* name;
        void (*op)(Qimg*);
        const char* options;
    };
    // KivImgBorder takes left, top, right, bottom. The lopsided case 0, 3, 6, 0 therefore adds
    // three rows above and six columns on the right, 43 x 26 in all, which ImageMagick reaches
    // with two splices. The crop takes x, y, width, height, while ImageMagick writes the size
    // first.
    const std::vector<Case> cases{
        {"flip vertical", [](Qimg* i) { KivImgFlipVertical(i); }, "-flip"},
        {"flip horizontal", [](Qimg* i) { KivImgFlipHorizontal(i); }, "-flop"},
        {"clockwise", [](Qimg* i) { KivImgRotate(i, KIV_ROTATE_CLOCKWISE); }, "-rotate 90"},
        {"half", [](Qimg* i) { KivImgRotate(i, KIV_ROTATE_HALF); }, "-rotate 180"},
        {"counter-clockwise", [](Qimg* i) { KivImgRotate(i, KIV_ROTATE_COUNTERCLOCKWISE); }, "-rotate -90"},
        {"crop", [](Qimg* i) { KivImgCrop(i, 5, 3, 20, 11); }, "-crop 20x11+5+3 +repage"},
        {"border", [](Qimg* i) { KivImgBorder(i, 4, 2, 4, 2, KivRGB(10, 200, 30)); },
         "-bordercolor 'rgb(10,200,30)' -border 4x2"},
        {"lopsided border", [](Qimg* i) { KivImgBorder(i, 0, 3, 6, 0, KivRGB(255, 0, 0)); },
         "-background red -gravity northwest -splice 0x3 -gravity southeast -splice 6x0"},
    };
    for (const Case& c : cases) {
        // Every case starts from an untouched copy, so the operations don't add up and each result
        // can be compared with options applied to the source file.
        ImgHandle copy;
        KivImgCopy(copy.get(), img_.get());
        c.op(copy.get());
        // The result is checked before the pixels are read, because OurRgb makes interface calls
        // of its own.
        EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK) << c.name;
        EXPECT_EQ(kiv_test::OurRgb(copy.get()), Magick(c.options)) << c.name;
    }
}

TEST_F(ImageOps, BorderWidthsAreClampedAndZeroChangesNothing) {
    ImgHandle indexed;
    KivImgSetPixels(indexed.get(), 6, 4, 8, nullptr, nullptr);
    uint8_t* before = indexed->data;
    // A negative width counts as zero, so this call has nothing to add. The unchanged data pointer
    // and depth show that it returns before converting or reallocating the image.
    KivImgBorder(indexed.get(), 0, 0, -3, 0, 0);
    EXPECT_EQ(indexed->bpp, 8);
    EXPECT_EQ(indexed->data, before);
    // With a real border the indexed image becomes 24-bit, and the size grows on both sides: 6 + 5
    // + 5 = 16 and 4 + 5 + 5 = 14.
    KivImgBorder(indexed.get(), 5, 5, 5, 5, 0);
    EXPECT_EQ(indexed->bpp, 24);
    EXPECT_EQ(indexed->width, 16);
    EXPECT_EQ(indexed->height, 14);
    ImgHandle dot;
    KivImgRedim(dot.get(), 1, 1, 24);
    // The left width of 20000 is cut to 16000, which with the single original column gives 16001.
    // The -5 on the right adds nothing, and pixel 0, 0 lies in the new border.
    KivImgBorder(dot.get(), 20000, 0, -5, 0, KivRGB(1, 2, 3));
    EXPECT_EQ(dot->width, 16001);
    const std::array<int32_t, 3> rgb = kiv_test::PixelRgb(dot.get(), 0, 0);
    EXPECT_EQ(rgb, (std::array<int32_t, 3>{1, 2, 3}));
}

TEST_F(ImageOps, ResizingToTheOwnSizeDoesNothing) {
    uint8_t* before = img_->data;
    KivImgResize(img_.get(), 37, 23);
    KivImgResample(img_.get(), 37, 23);
    EXPECT_EQ(img_->data, before);
    // At exactly double size, source pixel 1, 2 covers columns 2 to 3 and rows 4 to 5, so the two
    // positions read below must hold the same colour.
    KivImgResize(img_.get(), 74, 46);
    EXPECT_EQ(img_->width, 74);
    int32_t r = 0, g = 0, b = 0, r2 = 0, g2 = 0, b2 = 0;
    KivImgGetPixelRGB(img_.get(), 3, 5, &r, &g, &b);
    KivImgGetPixelRGB(img_.get(), 2, 4, &r2, &g2, &b2);
    EXPECT_EQ((std::array{r, g, b}), (std::array{r2, g2, b2})) << "nearest neighbour doubles each pixel";
    KivImgResample(img_.get(), 10, 7);
    EXPECT_EQ(img_->width, 10);
    EXPECT_EQ(img_->height, 7);
    EXPECT_EQ(img_->bpp, 24);
    // A zero width is an error and must leave the 10 x 7 image of the previous step as it was.
    KivImgResize(img_.get(), 0, 7);
    const ApiResultRec rec = kiv_test::Last();
    EXPECT_EQ(rec.result, KIV_RESULT_ERROR);
    EXPECT_EQ(img_->width, 10);
}

TEST_F(ImageOps, RemapPassesChannelsThroughTheTables) {
    std::array<uint8_t, 256> identity{}, inverse{}, zero{};
    std::iota(identity.begin(), identity.end(), 0);
    for (int i = 0; i < 256; ++i) inverse[i] = static_cast<uint8_t>(255 - i);
    const std::vector<uint8_t> before = Ours();
    // The tables go in as red, green, blue. A red of 200 becomes 55, green stays, and blue becomes
    // 0, so swapped channels would show up at once.
    KivImgRemap(img_.get(), inverse.data(), identity.data(), zero.data());
    const std::vector<uint8_t> after = Ours();
    for (size_t i = 0; i < before.size(); i += 3) {
        ASSERT_EQ(after[i], 255 - before[i]);
        ASSERT_EQ(after[i + 1], before[i + 1]);
        ASSERT_EQ(after[i + 2], 0);
    }
    KivImgRemap(img_.get(), identity.data(), nullptr, identity.data());
    kiv_test::ExpectRefused();
}

TEST_F(ImageOps, FiltersChangeThePictureAndKeepItsSize) {
    const std::vector<uint8_t> original = Ours();
    // Gamma 1.0 and offsets of 0 must be exact identities. The later cases rely on this too, since
    // they copy img_ and compare with original.
    KivImgGamma(img_.get(), 1.0, 1.0, 1.0);
    KivImgBrightness(img_.get(), 0, 0, 0);
    KivImgContrast(img_.get(), 0, 0, 0);
    EXPECT_EQ(Ours(), original) << "neutral values";
    struct Case {
        const char* name;
        void (*op)(Qimg*);
    };
    const std::vector<Case> cases{
        {"gamma", [](Qimg* i) { KivImgGamma(i, 2.0, 1.0, 0.5); }},
        {"brightness", [](Qimg* i) { KivImgBrightness(i, 20, -20, 0); }},
        {"contrast", [](Qimg* i) { KivImgContrast(i, 50, 50, 50); }},
        {"saturation", [](Qimg* i) { KivImgSaturation(i, 60); }},
        {"white balance", [](Qimg* i) { KivImgWhiteBalance(i, 200, 220, 240); }},
        {"soften", [](Qimg* i) { KivImgSoften(i); }},
        {"sharpen", [](Qimg* i) { KivImgSharpen(i); }},
        {"find edges", [](Qimg* i) { KivImgFindEdges(i); }},
        {"edge enhance", [](Qimg* i) { KivImgEdgeEnhance(i); }},
    };
    for (const Case& c : cases) {
        ImgHandle copy;
        KivImgCopy(copy.get(), img_.get());
        c.op(copy.get());
        EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK) << c.name;
        EXPECT_EQ(copy->width, 37) << c.name;
        EXPECT_EQ(copy->height, 23) << c.name;
        // One differing byte is enough here: the check tells that a filter did something, not that
        // its result is right.
        EXPECT_NE(kiv_test::OurRgb(copy.get()), original) << c.name;
    }
    // Full desaturation has to leave red, green and blue equal in every pixel.
    KivImgSaturation(img_.get(), -100);
    const std::vector<uint8_t> grey = Ours();
    for (size_t i = 0; i < grey.size(); i += 3) {
        ASSERT_EQ(grey[i], grey[i + 1]);
        ASSERT_EQ(grey[i + 1], grey[i + 2]);
    }
}

TEST_F(ImageOps, InsertBringsAnIndexedImageToTheDestinationsDepth) {
    ImgHandle patch;
    KivImgSetPixels(patch.get(), 3, 2, 8, nullptr, nullptr);
    KivImgClear(patch.get(), 90);
    // The 3 x 2 patch hangs over the right and bottom edges: only columns 35 and 36 of row 22 lie
    // inside 37 x 23, and the rest is clipped. The patch was given no palette, and its index 90
    // arrives as grey 90.
    KivImgInsert(img_.get(), patch.get(), 35, 22);
    EXPECT_EQ(img_->bpp, 24);
    const std::array<int32_t, 3> rgb = kiv_test::PixelRgb(img_.get(), 36, 22);
    EXPECT_EQ(rgb, (std::array<int32_t, 3>{90, 90, 90}));
}

TEST_F(ImageOps, TheAverageOfTwoImages) {
    ImgHandle dark, light, average;
    KivImgRedim(dark.get(), 4, 4, 24);
    KivImgClear(dark.get(), KivRGB(0, 0, 0));
    KivImgRedim(light.get(), 4, 4, 24);
    KivImgClear(light.get(), KivRGB(100, 50, 200));
    // The running sum belongs to the library and not to a handle, so it is emptied first in case
    // something was added earlier.
    EXPECT_EQ(KivImgAverageClear(), KIV_RESULT_OK);
    KivImgAverageAdd(dark.get());
    KivImgAverageAdd(light.get());
    KivImgAverageGet(average.get());
    const std::array<int32_t, 3> rgb = kiv_test::PixelRgb(average.get(), 3, 3);
    // Each channel is the mean of the two images, for example (0 + 200) / 2 = 100 for blue.
    EXPECT_EQ(rgb, (std::array<int32_t, 3>{50, 25, 100}));
    // The sum has taken the 4 x 4 size of the first images, so the 37 x 23 picture is turned down.
    KivImgAverageAdd(img_.get());
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_ERROR) << "another size";
    KivImgAverageClear();
    KivImgAverageGet(average.get());
    EXPECT_EQ(kiv_test::Last().errorGroup, 7) << "nothing added";
}

TEST_F(ImageOps, DeinterlaceKeepsTheFieldItsArgumentNames) {
    // Rows 0..3 of grey 0, 40, 80, 120.
    std::vector<uint8_t> rows;
    // Six bytes make one row of two 24-bit pixels, with no padding between rows.
    for (int v : {0, 40, 80, 120}) rows.insert(rows.end(), 6, static_cast<uint8_t>(v));
    // The rows are grey and uniform, so the red value of one column describes the whole image.
    const auto column = [](const Qimg* img) {
        std::vector<int32_t> values;
        for (int32_t y = 0; y < img->height; ++y) {
            int32_t r = 0, g = 0, b = 0;
            KivImgGetPixelRGB(img, 1, y, &r, &g, &b);
            values.push_back(r);
        }
        return values;
    };
    ImgHandle even, odd, blended;
    for (Qimg* img : {even.get(), odd.get(), blended.get()}) KivImgSetPixels(img, 2, 4, 24, rows.data(), nullptr);
    // The second argument keeps the even rows when true and the odd ones when false. The third
    // fills the dropped rows by blending their neighbours instead of copying one.
    KivImgDeinterlace(even.get(), KIV_TRUE, KIV_FALSE);
    KivImgDeinterlace(odd.get(), KIV_FALSE, KIV_FALSE);
    KivImgDeinterlace(blended.get(), KIV_TRUE, KIV_TRUE);
    EXPECT_EQ(column(even.get()), (std::vector<int32_t>{0, 0, 80, 80}));
    // Row 0 becomes a copy of row 1, and row 2 of the kept row above it.
    EXPECT_EQ(column(odd.get()), (std::vector<int32_t>{40, 40, 40, 120}));
    // Row 1 is the mean of rows 0 and 2, (0 + 80) / 2 = 40. Row 3 has no kept row below it and
    // repeats row 2.
    EXPECT_EQ(column(blended.get()), (std::vector<int32_t>{0, 40, 80, 80}));
}

TEST_F(ImageOps, RemapToACustomPalette) {
    ImgHandle img;
    const std::vector<uint8_t> pixels{0, 0, 250, 240, 10, 0, 0, 0, 0, 0, 0, 200};  // red, blue, black, red
    KivImgSetPixels(img.get(), 2, 2, 24, pixels.data(), nullptr);
    const std::array<uint8_t, 9> palette{0, 0, 0, 0, 0, 255, 255, 0, 0};  // black, red, blue
    KivImgRemapToCustomPalette(img.get(), palette.data(), 3);
    ASSERT_EQ(img->bpp, 8);
    // Pixels and palette are both stored blue, green, red. The reds of 250 and 200 both go to
    // entry 1, the nearest colour, the blue to entry 2 and black to entry 0.
    EXPECT_EQ(std::vector<uint8_t>(img->data, img->data + 4), (std::vector<uint8_t>{1, 2, 0, 1}));
    // An 8-bit index can address 1 to 256 entries; 0 and 257 lie just outside that range.
    for (int32_t bad : {0, 257, -1}) {
        KivImgRemapToCustomPalette(img.get(), palette.data(), bad);
        kiv_test::ExpectRefused();
    }
    KivImgRemapToCustomPalette(img.get(), nullptr, 3);
    kiv_test::ExpectRefused();
}

TEST_F(ImageOps, AddAlphaUsesAGreyResizedCopyOfTheAlphaImage) {
    ImgHandle alpha;
    KivImgRedim(alpha.get(), 3, 2, 24);
    // A uniform grey stays 77 however the 3 x 2 image is scaled to 37 x 23, so the expected alpha
    // does not depend on the resize filter.
    KivImgClear(alpha.get(), KivRGB(77, 77, 77));
    KivImgAddAlpha(img_.get(), alpha.get());
    ASSERT_EQ(img_->bpp, 32);
    for (int64_t i = 0; i < int64_t{img_->width} * img_->height; ++i) ASSERT_EQ(img_->data[4 * i + 3], 77);
    // The scaling and grey conversion must happen on a copy, so the caller's alpha image keeps its
    // size, depth and bytes.
    EXPECT_EQ(alpha->width, 3);
    EXPECT_EQ(alpha->bpp, 24);
    EXPECT_EQ(alpha->data[0], 77);
}

TEST_F(ImageOps, SkipLeavesAnEmptyLiveHandle) {
    KivImgSkip(img_.get());
    // Starting from -1 shows that the zeros below were written by the call.
    int32_t w = -1, h = -1, bpp = -1, bytes = -1;
    uint8_t* pix = nullptr;
    uint8_t* pal = nullptr;
    KivImgGetInfo(img_.get(), &w, &h, &bpp, &bytes, &pix, &pal);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(pix, nullptr);
}

TEST(ImageOpsHandles, OperationsRefuseHandlesThatAreNotLive) {
    Qimg foreign{};
    std::array<uint8_t, 768> table{};
    ImgHandle live;
    KivImgRedim(live.get(), 2, 2, 24);
    // The live handle already exists when this one is freed, so it cannot have been given the
    // freed address.
    Qimg* freed = KivImgAlloc();
    KivImgFree(freed);
    // Three kinds of bad handle: a struct the library never allocated, one already freed, and
    // null. Operations on two images are tried with the bad handle in either place.
    for (Qimg* bad : {&foreign, freed, static_cast<Qimg*>(nullptr)}) {
        const std::vector<std::function<void()>> calls{
            [&] { KivImgGamma(bad, 1, 1, 1); },
            [&] { KivImgBrightness(bad, 1, 1, 1); },
            [&] { KivImgContrast(bad, 1, 1, 1); },
            [&] { KivImgSaturation(bad, 1); },
            [&] { KivImgWhiteBalance(bad, 1, 1, 1); },
            [&] { KivImgSoften(bad); },
            [&] { KivImgSharpen(bad); },
            [&] { KivImgFindEdges(bad); },
            [&] { KivImgEdgeEnhance(bad); },
            [&] { KivImgResize(bad, 3, 3); },
            [&] { KivImgResample(bad, 3, 3); },
            [&] { KivImgBorder(bad, 1, 1, 1, 1, 0); },
            [&] { KivImgRemap(bad, table.data(), table.data(), table.data()); },
            [&] { KivImgCrop(bad, 0, 0, 1, 1); },
            [&] { KivImgRotate(bad, 1); },
            [&] { KivImgFlipVertical(bad); },
            [&] { KivImgFlipHorizontal(bad); },
            [&] { KivImgInsert(bad, live.get(), 0, 0); },
            [&] { KivImgInsert(live.get(), bad, 0, 0); },
            [&] { KivImgAverageAdd(bad); },
            [&] { KivImgAverageGet(bad); },
            [&] { KivImgDeinterlace(bad, KIV_TRUE, KIV_TRUE); },
            [&] { KivImgRemapToCustomPalette(bad, table.data(), 2); },
            [&] { KivImgAddAlpha(bad, live.get()); },
            [&] { KivImgAddAlpha(live.get(), bad); },
            [&] { KivImgSkip(bad); },
        };
        for (size_t k = 0; k < calls.size(); ++k) {
            calls[k]();
            // The index names the failing entry of calls in the message, since the check itself
            // sits in a shared helper.
            SCOPED_TRACE("call " + std::to_string(k));
            kiv_test::ExpectRefused();
        }
    }
    EXPECT_EQ(foreign.data, nullptr);
    // The live image was the destination of an insert and an alpha call with a bad source, and
    // must come out unchanged.
    EXPECT_EQ(live->bpp, 24);
    EXPECT_EQ(live->width, 2);
}

TEST(ImageOpsHandles, OperationsLeaveNoBlockBehind) {
    kiv_test::ExpectNoLeak([] {
        // The handles live inside the lambda, so they are freed before it returns and only blocks
        // lost by the operations remain to be counted. Each step replaces the pixels the one
        // before it left in img.
        ImgHandle img, alpha;
        kiv_test::FillPattern(img.get(), 9, 7, 16);
        kiv_test::FillPattern(alpha.get(), 4, 4, 24);
        KivImgBorder(img.get(), 2, 2, 2, 2, 0);
        KivImgAddAlpha(img.get(), alpha.get());
        KivImgResample(img.get(), 5, 5);
        KivImgSoften(img.get());
        const std::array<uint8_t, 6> palette{0, 0, 0, 255, 255, 255};
        KivImgRemapToCustomPalette(img.get(), palette.data(), 2);
        KivImgAverageClear();
        KivImgAverageAdd(alpha.get());
        KivImgAverageGet(img.get());
        // The running average is not owned by either handle and would outlive the lambda, so it is
        // emptied here.
        KivImgAverageClear();
        EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    });
}

}  // namespace
