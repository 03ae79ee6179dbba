// Text sprite handles through the built library.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "api_util.h"
#include "image_util.h"
#include "kiv.h"

namespace {

using kiv_test::ImgHandle;
using kiv_test::TextHandle;

// Black text with a red shadow drawn on white, opaque.
void Prepare(KivText* text) {
    // The three colours are far apart, so the tests can tell letters, shadow and background by
    // exact pixel values.
    KivTextSetFont(text, "DejaVu Sans", 24, KIV_TEXT_BOLD);
    KivTextSetColor(text, KivRGB(0, 0, 0), KivRGB(255, 0, 0), KivRGB(255, 255, 255), KIV_TRUE);
}

// Pixels of the colour in the image.
int32_t Count(const Qimg* img, int32_t r, int32_t g, int32_t b) {
    const std::vector<uint8_t> rgb = kiv_test::OurRgb(img);
    int32_t count = 0;
    // Relies on three bytes per pixel without padding between rows. A pixel counts only if all
    // three parts match exactly, so a blended edge pixel is left out.
    for (size_t i = 0; i < rgb.size(); i += 3) count += rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b;
    return count;
}

// The bounding box of the pixels of a colour: left, top, right, bottom.
std::vector<int32_t> Box(const Qimg* img, int32_t r, int32_t g, int32_t b) {
    // Starts inside out, with left and top past the image and right and bottom at -1, so the first
    // match sets all four sides. If no pixel matches, this start value is returned. The sides are
    // inclusive: a single pixel at (3, 5) gives 3, 5, 3, 5.
    std::vector<int32_t> box{img->width, img->height, -1, -1};
    for (int32_t y = 0; y < img->height; ++y) {
        for (int32_t x = 0; x < img->width; ++x) {
            int32_t pr = 0, pg = 0, pb = 0;
            KivImgGetPixelRGB(img, x, y, &pr, &pg, &pb);
            if (pr != r || pg != g || pb != b) continue;
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
    }
    return box;
}

TEST(Text, ANewHandleCastsItsShadowTwoPixelsRightAndDown) {
    TextHandle text;
    Prepare(text.get());
    ImgHandle plain, shadow;
    for (Qimg* img : {plain.get(), shadow.get()}) {
        KivImgSetPixels(img, 120, 50, 8, nullptr, nullptr);  // the grey palette
        // Index 255 of the grey palette is white, the same as the text's background, so black and
        // red can only come from the text.
        KivImgClear(img, 255);
    }
    // Drawn before any shadow is set: it shows that a new handle draws no red, and it provides the
    // outline of the letters for the comparison below.
    KivTextOut(plain.get(), text.get(), 10, 10, "Hello");
    EXPECT_EQ(plain->bpp, 24) << "an 8-bit image becomes 24-bit";
    EXPECT_EQ(Count(plain.get(), 255, 0, 0), 0);
    KivTextShadow(text.get(), KIV_TEXT_SHADOW, 2, 2);
    KivTextShadow(text.get(), 3, 2, 2);
    KivTextOut(shadow.get(), text.get(), 10, 10, "Hello");
    EXPECT_GT(Count(shadow.get(), 255, 0, 0), 20) << "mode 3 keeps the shadow";
    const std::vector<int32_t> letters = Box(plain.get(), 0, 0, 0);
    const std::vector<int32_t> red = Box(shadow.get(), 255, 0, 0);
    // Only the right and bottom edges are compared, since the letters may cover the shadow on the
    // other two sides.
    EXPECT_EQ(red[2], letters[2] + 2);
    EXPECT_EQ(red[3], letters[3] + 2);
}

TEST(Text, ExtentsFollowTheFontAndIgnoreUnknownStyleBits) {
    TextHandle text;
    Prepare(text.get());
    int32_t w = 0, h = 0, w2 = 0, h2 = 0;
    KivTextSetFont(text.get(), "DejaVu Sans", 24, 0);
    KivTextGetExtents(text.get(), "Hello world", &w, &h);
    EXPECT_GT(w, 60);
    EXPECT_GT(h, 10);
    // Same font and height with a style value of 16; the equal extents show that this bit has no
    // effect.
    KivTextSetFont(text.get(), "DejaVu Sans", 24, 16);
    KivTextGetExtents(text.get(), "Hello world", &w2, &h2);
    EXPECT_EQ(w2, w);
    EXPECT_EQ(h2, h);
    KivTextSetFont(text.get(), "DejaVu Sans", 48, 0);
    KivTextGetExtents(text.get(), "Hello world", &w2, &h2);
    EXPECT_GT(w2, w);
    // A font name of 300 characters is accepted without an error, whereas a null pointer for the
    // width, tried next, is refused.
    const std::string longName(300, 'x');
    KivTextSetFont(text.get(), longName.c_str(), 24, 0);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    KivTextGetExtents(text.get(), "Hello", nullptr, &h);
    kiv_test::ExpectRefused();
}

// The peak of the memory that the process has held, in megabytes.
int64_t PeakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports this value in kilobytes. The peak never falls, so the difference of two calls
    // shows how far the memory has grown beyond the earlier peak, even if it was released in
    // between.
    return usage.ru_maxrss / 1024;
}

// Text too large for an image is measured and refused without rendering it: its glyphs at this
// height would take 640 MB.
TEST(Text, TextTooLargeForAnImageIsRefusedBeforeItIsRendered) {
    TextHandle text;
    KivTextSetFont(text.get(), "DejaVu Sans", 16000, 0);
    const int64_t before = PeakMegabytes();
    int32_t w = 0, h = 0, one = 0;
    KivTextGetExtents(text.get(), std::string(40, 'W').c_str(), &w, &h);
    KivTextGetExtents(text.get(), "W", &one, &h);
    // Measuring still gives exact numbers at this size: forty equal letters are forty times as
    // wide as one.
    EXPECT_EQ(w, 40 * one);
    EXPECT_EQ(h, 16000);
    ImgHandle img;
    KivImgSetPixels(img.get(), 8, 8, 24, nullptr, nullptr);
    KivTextOut(img.get(), text.get(), 0, 0, std::string(40, 'W').c_str());
    // The oversized text is not reported as an error: the call ends with KIV_RESULT_OK, and the
    // memory check shows that the glyphs were not rendered.
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    EXPECT_LT(PeakMegabytes() - before, 100);
}

TEST(Text, HandlesThatAreNotLiveAreRefused) {
    TextHandle live;
    ImgHandle img;
    KivImgRedim(img.get(), 4, 4, 8);
    // Allocated and freed after the live handle was made, so that the live one cannot have been
    // given the freed address.
    KivText* freed = KivTextAlloc();
    KivTextFree(freed);
    int32_t w = 0, h = 0;
    for (KivText* bad : {freed, static_cast<KivText*>(nullptr)}) {
        const std::vector<std::function<void()>> calls{
            [&] { KivTextSetFont(bad, "Sans", 10, 0); },    [&] { KivTextSetColor(bad, 0, 0, 0, KIV_FALSE); },
            [&] { KivTextShadow(bad, 1, 1, 1); },           [&] { KivTextGetExtents(bad, "x", &w, &h); },
            [&] { KivTextOut(img.get(), bad, 0, 0, "x"); },
        };
        for (const auto& call : calls) {
            call();
            kiv_test::ExpectRefused();
        }
    }
    // A second free is refused as well. It stands outside the table because the table also runs
    // with a null handle.
    KivTextFree(freed);
    kiv_test::ExpectRefused();
    Qimg foreign{};
    KivTextOut(&foreign, live.get(), 0, 0, "x");
    kiv_test::ExpectRefused();
    KivTextOut(img.get(), live.get(), 0, 0, nullptr);
    kiv_test::ExpectRefused();
    // Drawing turns an 8-bit image into a 24-bit one, so the unchanged depth shows that the
    // refused calls stopped before converting the image.
    EXPECT_EQ(img->bpp, 8);
}

TEST(Text, HandlesLeaveNoBlockBehind) {
    kiv_test::ExpectNoLeak([] {
        KivText* text = KivTextAlloc();
        Prepare(text);
        // The border mode and a 16-bit image take the drawing through another path than the shadow
        // test does.
        KivTextShadow(text, KIV_TEXT_BORDER, 1, 1);
        Qimg* img = KivImgAlloc();
        KivImgRedim(img, 60, 30, 16);
        KivTextOut(img, text, 2, 2, "Leak");
        KivImgFree(img);
        KivTextFree(text);
        EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    });
}

}  // namespace
