// Our own coders against the pictures that strain them most: noise, flat areas, gradients and
// runs at the lengths where their packets end, at 1 x 1 and at every awkward width, from every
// depth. Each is written through a file handle and read back with our reader; the lossless ones
// must give back exactly what was written, Cinepak what a decoder can show.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "api_util.h"
#include "image_util.h"

namespace {

using namespace kiv_test;

enum class Pattern { Noise, Flat, Gradient, Runs };

// Run lengths around the packet limits of the coders (63 PCX, 125 and 126 SGI, 127 FLIC, 128 TGA,
// 256 Sun raster), in turns of two values that are escape bytes of some coder.
constexpr int kRuns[] = {1, 2, 3, 62, 63, 64, 125, 126, 127, 128, 129, 255, 256, 257};

std::vector<uint8_t> Pixels(Pattern pattern, int32_t width, int32_t height, int32_t bypp, uint32_t seed) {
    const size_t rowBytes = static_cast<size_t>(width) * bypp;
    std::vector<uint8_t> bytes = Noise(rowBytes * height, seed);
    for (int32_t y = 0; y < height; ++y) {
        size_t run = static_cast<size_t>(y), left = kRuns[0];
        uint8_t value = 128;
        for (size_t i = 0; i < rowBytes; ++i) {
            uint8_t& b = bytes[static_cast<size_t>(y) * rowBytes + i];
            const size_t x = i / bypp;
            if (pattern == Pattern::Flat) b = 128;
            if (pattern == Pattern::Gradient) b = static_cast<uint8_t>((x * 255 / width + y * 3) * (i % bypp + 1));
            if (pattern != Pattern::Runs || i % bypp != 0) continue;
            if (left-- == 0) {
                run = (run + 1) % std::size(kRuns);
                left = kRuns[run] - 1;
                value = value == 128 ? 0xC1 : 128;
            }
            for (int32_t c = 0; c < bypp; ++c) bytes[static_cast<size_t>(y) * rowBytes + i + c] = value;
        }
    }
    return bytes;
}

void MakeImage(Qimg* img, Pattern pattern, int32_t width, int32_t height, int32_t bpp, uint32_t seed) {
    const std::vector<uint8_t> pixels = Pixels(pattern, width, height, (bpp + 7) / 8, seed);
    const std::vector<uint8_t> palette = Noise(768, seed + 1);
    KivImgSetPixels(img, width, height, bpp, pixels.data(), palette.data());
}

// Every pixel the same, and with equal depths every byte (the alpha of 32-bit pixels too).
void ExpectSame(const Qimg* written, const Qimg* read, const std::string& what) {
    ASSERT_EQ(read->width, written->width) << what;
    ASSERT_EQ(read->height, written->height) << what;
    EXPECT_EQ(OurRgb(read), OurRgb(written)) << what;
    if (read->bpp == 32 && written->bpp == 32) {
        EXPECT_EQ(std::vector<uint8_t>(read->data, read->data + read->size),
                  std::vector<uint8_t>(written->data, written->data + written->size))
            << what;
    }
}

struct Sized {
    int32_t width, height;
};
constexpr Sized kSizes[] = {{1, 1},   {1, 9},   {2, 1},   {3, 2},   {5, 3},   {62, 2},   {63, 2}, {127, 2},
                            {128, 3}, {129, 2}, {255, 2}, {256, 3}, {257, 2}, {300, 17}, {401, 1}};
constexpr int32_t kDepths[] = {8, 15, 16, 24, 32};
constexpr Pattern kPatterns[] = {Pattern::Noise, Pattern::Flat, Pattern::Gradient, Pattern::Runs};

std::string Case(const std::string& name, Pattern pattern, Sized size, int32_t bpp) {
    return name + " pattern " + std::to_string(static_cast<int>(pattern)) + " " + std::to_string(size.width) + "x" +
           std::to_string(size.height) + " from " + std::to_string(bpp) + " bits";
}

// A still written through a created handle, whose save leaves the image as it was written.
void SaveStill(Qimg* img, const std::string& name, int32_t codec) {
    KivFileRec* file = KivFileCreate(name.c_str());
    KivFileSetVideoFormat(file, K_AUTO, K_AUTO, img->bpp, K_AUTO_F);
    KivFileSetVideoCodec(file, codec, K_AUTO, K_AUTO, K_AUTO, K_AUTO, KIV_FALSE, K_AUTO);
    EXPECT_EQ(KivImgSave(img, file), KIV_RESULT_OK) << name;
    KivFileClose(file);
}

TEST(CoderBounds, StillCodersGiveBackEveryPicture) {
    struct Coder {
        const char* name;
        int32_t codec;
    };
    const Coder coders[] = {{"rle.tga", 1}, {"raw.tga", 0}, {"p.pcx", K_AUTO}, {"rle.rgb", 1},
                            {"raw.rgb", 0}, {"rle.ras", 1}, {"raw.ras", 0}};
    TempDir dir;
    ImgHandle img, back;
    uint32_t seed = 1;
    for (const Coder& coder : coders)
        for (const Pattern pattern : kPatterns)
            for (const Sized size : kSizes)
                for (const int32_t bpp : kDepths) {
                    const std::string what = Case(coder.name, pattern, size, bpp);
                    MakeImage(img.get(), pattern, size.width, size.height, bpp, ++seed);
                    const std::string name = dir / coder.name;
                    SaveStill(img.get(), name, coder.codec);
                    ASSERT_EQ(KivImgLoadSingle(back.get(), name.c_str(), 0), KIV_RESULT_OK) << what;
                    ExpectSame(img.get(), back.get(), what);
                }
}

// FLIC codes the first frame as BYTE_RUN and each later one as DELTA_FLI against the one before:
// frames that change everywhere, nowhere, in flat areas and in runs take every branch of both.
TEST(CoderBounds, FlicGivesBackEveryFrame) {
    TempDir dir;
    const std::string name = dir / "a.flc";
    const Pattern order[] = {Pattern::Noise, Pattern::Noise,    Pattern::Flat,  Pattern::Flat,
                             Pattern::Runs,  Pattern::Gradient, Pattern::Noise, Pattern::Runs};
    for (const Sized size : kSizes)
        for (const int32_t bpp : kDepths) {
            std::vector<std::vector<uint8_t>> written;
            KivFileRec* file = KivFileCreate(name.c_str());
            ImgHandle img;
            uint32_t seed = 7;
            for (const Pattern pattern : order) {
                // The second noise frame repeats the first.
                if (pattern != Pattern::Noise || written.size() != 1) ++seed;
                MakeImage(img.get(), pattern, size.width, size.height, bpp, seed);
                ASSERT_EQ(KivImgSave(img.get(), file), KIV_RESULT_OK);
                written.push_back(OurRgb(img.get()));
            }
            KivFileClose(file);
            const std::string what = Case("flc", Pattern::Noise, size, bpp);
            FileInfo info{};
            file = KivFileOpen(name.c_str(), KIV_SEQ_NONE, &info, nullptr, 0);
            ASSERT_NE(file, nullptr) << what;
            ASSERT_EQ(info.frames, static_cast<int32_t>(written.size())) << what;
            ImgHandle back;
            for (size_t f = 0; f < written.size(); ++f) {
                ASSERT_EQ(KivImgLoad(back.get(), file, static_cast<int32_t>(f)), KIV_RESULT_OK) << what;
                EXPECT_EQ(OurRgb(back.get()), written[f]) << what << " frame " << f;
            }
            KivFileClose(file);
        }
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

// Cinepak through AVI: every frame decodes at its size, flat frames almost exactly.
TEST(CoderBounds, CinepakFramesAllDecode) {
    TempDir dir;
    const std::string name = dir / "c.avi";
    const Pattern order[] = {Pattern::Noise, Pattern::Flat, Pattern::Runs, Pattern::Noise, Pattern::Gradient};
    for (const Sized size : kSizes)
        for (const int32_t bpp : {8, 16, 24, 32}) {
            const std::string what = Case("cvid", Pattern::Noise, size, bpp);
            std::vector<std::vector<uint8_t>> written;
            KivFileRec* file = KivFileCreate(name.c_str());
            KivFileSetVideoCodec(file, static_cast<int32_t>(KivMakeFourCC("cvid")), K_AUTO, K_AUTO, K_AUTO, K_AUTO,
                                 KIV_FALSE, K_AUTO);
            ImgHandle img;
            uint32_t seed = 3;
            for (const Pattern pattern : order) {
                MakeImage(img.get(), pattern, size.width, size.height, bpp, ++seed);
                ASSERT_EQ(KivImgSave(img.get(), file), KIV_RESULT_OK) << what;
                written.push_back(OurRgb(img.get()));
            }
            KivFileClose(file);
            FileInfo info{};
            file = KivFileOpen(name.c_str(), KIV_SEQ_NONE, &info, nullptr, 0);
            ASSERT_NE(file, nullptr) << what;
            ASSERT_EQ(info.frames, static_cast<int32_t>(written.size())) << what;
            ImgHandle back;
            for (size_t f = 0; f < written.size(); ++f) {
                ASSERT_EQ(KivImgLoad(back.get(), file, static_cast<int32_t>(f)), KIV_RESULT_OK) << what;
                ASSERT_EQ(back->width, size.width) << what;
                ASSERT_EQ(back->height, size.height) << what;
                if (order[f] == Pattern::Flat) {
                    EXPECT_GT(Psnr(OurRgb(back.get()), written[f]), 35) << what;
                }
            }
            KivFileClose(file);
        }
}

}  // namespace
