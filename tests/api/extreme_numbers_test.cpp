// Extreme sizes, positions and numbers from the host: a size that cannot be held is (5, 5), a
// number out of range (4, 1), and nothing on the way computes past the range of its type (the
// sanitizer build stops at the first such step).
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "api_util.h"
#include "convert_host.h"
#include "image_util.h"
#include "kiv.h"

namespace {

using kiv_test::ImgHandle;
using kiv_test::Last;

struct Refusal {
    std::string what;
    std::function<void(Qimg*)> call;
    int32_t group, code;
};

// Each call fails with its pair and leaves the 3 x 2 image that it was given as it was.
TEST(ExtremeNumbers, ImageSizesThatCannotBeHeldAreRefused) {
    uint8_t raw[16] = {};
    std::vector<Refusal> cases;
    for (const int32_t bpp : {8, 15, 16, 24, 32})
        cases.push_back(
            {"redim " + std::to_string(bpp), [bpp](Qimg* img) { KivImgRedim(img, INT_MAX, INT_MAX, bpp); }, 5, 5});
    cases.push_back({"redim wide", [](Qimg* img) { KivImgRedim(img, INT_MAX, 2, 32); }, 5, 5});
    cases.push_back(
        {"set pixels", [](Qimg* img) { KivImgSetPixels(img, INT_MAX, INT_MAX, 32, nullptr, nullptr); }, 5, 5});
    cases.push_back({"resize", [](Qimg* img) { KivImgResize(img, INT_MAX, INT_MAX); }, 5, 5});
    cases.push_back({"resample", [](Qimg* img) { KivImgResample(img, INT_MAX, INT_MAX); }, 5, 5});
    cases.push_back({"bayer", [&raw](Qimg* img) { KivBayerToImg(img, raw, INT_MAX, INT_MAX, 0, 0); }, 5, 5});
    cases.push_back({"negative", [](Qimg* img) { KivImgRedim(img, INT_MIN, INT_MIN, 24); }, 4, 1});
    for (const Refusal& c : cases) {
        ImgHandle img;
        kiv_test::FillPattern(img.get(), 3, 2, 24);
        const std::vector<uint8_t> before = kiv_test::OurRgb(img.get());
        c.call(img.get());
        const ApiResultRec rec = Last();
        EXPECT_EQ(std::vector<int32_t>({rec.result, rec.errorGroup, rec.errorCode}),
                  std::vector<int32_t>({KIV_RESULT_ERROR, c.group, c.code}))
            << c.what;
        EXPECT_EQ(img->width * 10 + img->height, 32) << c.what;
        EXPECT_EQ(kiv_test::OurRgb(img.get()), before) << c.what;
    }
}

// A box as large as the numbers go, at positions as far as they go, draws what falls on the
// surface and nothing else.
TEST(ExtremeNumbers, DrawingAtTheEdgesOfTheNumbers) {
    ImgHandle img;
    kiv_test::FillPattern(img.get(), 3, 2, 24);
    std::vector<uint8_t> pixels(16 * 16 * 3, 0);
    KivSurface surface{pixels.data(), 16, 16, 16 * 3, 24, nullptr};
    for (const int32_t at : {INT_MIN, INT_MAX - 1, INT_MAX}) {
        KivImgShowInRect(img.get(), &surface, at, at, 10, 10, KIV_FALSE);
        EXPECT_EQ(Last().result, KIV_RESULT_OK) << at;
        KivImgShow(img.get(), &surface, at, at);
        KivClearCanvas(&surface, at, at, INT_MAX, INT_MAX, 0xFFFFFF);
    }
    EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), 0));
    KivImgShowInRect(img.get(), &surface, 0, 0, INT_MAX, INT_MAX, KIV_TRUE);
    EXPECT_EQ(Last().errorGroup, 5) << "the enlarged copy cannot be held";
}

TEST(ExtremeNumbers, CodecNumbersOutOfRangeAreRefused) {
    for (const int32_t codecNum : {INT_MIN, -1, 0, 3, INT_MAX}) {
        CodecInfo info;
        KivCodecsGetInfo(KIV_FORMAT_TGA, &info, codecNum);
        const ApiResultRec rec = Last();
        EXPECT_EQ(std::vector<int32_t>({rec.result, rec.errorGroup, rec.errorCode}),
                  std::vector<int32_t>({KIV_RESULT_ERROR, 4, 1}))
            << codecNum;
        EXPECT_EQ(info.formatId, KIV_FORMAT_TGA);
        EXPECT_EQ(info.codecFlag, KIV_TRUE);
        EXPECT_EQ(info.codec, codecNum == INT_MIN ? 0 : codecNum - 1) << codecNum;
    }
    CodecInfo info;
    KivCodecsGetInfo(INT_MIN, &info, 1);
    EXPECT_EQ(Last().errorGroup, 4) << "no format has codecs";
    KivCodecsGetInfo(KIV_FORMAT_TGA, &info, 2);
    EXPECT_EQ(Last().result, KIV_RESULT_OK);
}

// Blocks that start beyond every frame or sample are unusable, and a block of memory samples that
// cannot be held is (5, 5) for the call that describes it.
TEST(ExtremeNumbers, SourceBlocksAtTheEndOfTheNumbers) {
    kiv_test::TempDir dir;
    const std::string out = dir / "out.avi";
    const std::vector<uint8_t> frame = kiv_test::NumberedFrame(0);
    for (const int32_t start : {INT_MAX - 1, INT_MAX}) {
        kiv_test::Host host;
        host.video = [&](KivRec* m, int32_t block) {
            if (block > 1) return;
            KivSrcSetPixels(m, frame.data(), nullptr, kiv_test::kW, kiv_test::kH, 24);
            if (block == 0) KivSrcSetStart(m, start);
        };
        host.audio = [&](KivRec* m, int32_t block) {
            if (block > 0) return;
            KivSrcSetSamples(m, nullptr, 800, 8000, 1, 8);
            KivSrcSetStart(m, start);
        };
        KivSetOutputFile(host.rec, out.c_str(), out.c_str());
        EXPECT_EQ(host.Convert(), KIV_RESULT_OK) << start;
        FileInfo info;
        KivGetFileInfo(out.c_str(), KIV_SEQ_NONE, &info, nullptr, 0);
        EXPECT_EQ(info.frames, 1) << "only the second block is written";
    }
    // A sound of more channels than a format holds is refused where the host describes it.
    kiv_test::Host host;
    uint8_t samples[8] = {};
    ApiResultRec described{};
    host.audio = [&](KivRec* m, int32_t block) {
        if (block > 0) return;
        KivSrcSetSamples(m, samples, INT_MAX, 8000, INT_MAX, 32);
        described = Last();
    };
    const std::string wav = dir / "out.wav";
    KivSetOutputFile(host.rec, nullptr, wav.c_str());
    // The conversion then has no sound to write, and leaves no file.
    EXPECT_EQ(host.Convert(), KIV_RESULT_OK);
    EXPECT_EQ(std::vector<int32_t>({described.result, described.errorGroup, described.errorCode}),
              std::vector<int32_t>({KIV_RESULT_ERROR, 4, 1}));
    EXPECT_FALSE(std::filesystem::exists(wav));
    // A sound that fits its format but no block is (5, 5), and a source that cannot be copied
    // fails the conversion.
    host.audio = [&](KivRec* m, int32_t block) {
        if (block > 0) return;
        KivSrcSetSamples(m, samples, INT_MAX, 8000, 2, 32);
        described = Last();
    };
    EXPECT_EQ(host.Convert(), KIV_RESULT_ERROR);
    EXPECT_EQ(std::vector<int32_t>({described.result, described.errorGroup, described.errorCode}),
              std::vector<int32_t>({KIV_RESULT_ERROR, 5, 5}));
    EXPECT_EQ(Last().errorGroup, 5);
}

// Codec options at the ends of the numbers reach the compressor as the nearest value it takes.
TEST(ExtremeNumbers, CodecOptionsAtTheEndsOfTheNumbers) {
    kiv_test::TempDir dir;
    const std::string out = dir / "out.avi";
    for (const int32_t value : {INT_MIN, INT_MAX}) {
        kiv_test::Host host;
        host.video = kiv_test::MemoryFrames(2);
        KivSetOutputFile(host.rec, out.c_str(), nullptr);
        KivSetQuality(host.rec, KIV_FORMAT_AVI, value);
        KivSetByteRate(host.rec, KIV_FORMAT_AVI, value, value, value, KIV_FALSE);
        KivSetKeyFrameRate(host.rec, KIV_FORMAT_AVI, value);
        EXPECT_EQ(host.Convert(), KIV_RESULT_OK) << value;
        EXPECT_EQ(kiv_test::FfprobeFrames(out), 2) << value;
    }
}

}  // namespace
