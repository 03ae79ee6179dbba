/*
 * Checks the codec registry, the naming of codes and the settling of the current codec, without
 * writing a movie. Most tests fill an AviCodecRec, hand it to AviSetCurrentVC, settle it with
 * AviSetVC for a width, height and depth, and read the result through AviGetCurrentVC, AviGetVCBpp
 * or AviGetCompressOptions. The current codec is shared state, so each of those tests sets its own
 * first.
 */
#include "formats/movie/avi_codecs.h"

#include <gtest/gtest.h>

#include "formats/ff_basic.h"
#include "foundation/errors.h"
#include "platform/video_compressors.h"

namespace {

using namespace kiv;

constexpr uint32_t kCvid = MakeFourCC('c', 'v', 'i', 'd');
constexpr uint32_t kMsvc = MakeFourCC('M', 'S', 'V', 'C');
constexpr uint32_t kDivx = MakeFourCC('D', 'I', 'V', 'X');
constexpr uint32_t kDib = MakeFourCC('D', 'I', 'B', ' ');

TEST(AviCodecs, TheRegistryEndsWithUncompressedFrames) {
    std::vector<AviCodecRec> codecs;
    ASSERT_EQ(AviCodecsGet(codecs, 320, 240, 24), 5);
    EXPECT_EQ(codecs[0].fourCC, kCvid);
    EXPECT_EQ(codecs[4].fourCC, kDib);
    // The index field counts from 1, so the entry at position 4 carries 5.
    EXPECT_EQ(codecs[4].index, 5);
    EXPECT_EQ(codecs[4].name, "Uncompressed");
    for (const AviCodecRec& c : codecs) {
        EXPECT_TRUE(c.encoder) << c.name;
        EXPECT_TRUE(c.compatible) << c.name;
        EXPECT_EQ(c.proposedWidth, 320) << c.name;
    }
    EXPECT_EQ(codecs[1].depth, 15) << "Microsoft Video 1 writes 5-5-5 pixels";
    EXPECT_EQ(AviCodecFind(kDivx), 3);
    EXPECT_EQ(AviCodecFind(MakeFourCC('x', 'x', 'x', 'x')), -1);
    // 322 and 241 leave remainders of 2 and 1 when divided by four, which rules out Microsoft
    // Video 1 but not Cinepak. The vector is filled afresh: it still holds five entries.
    ASSERT_EQ(AviCodecsGet(codecs, 322, 241, 24), 5);
    EXPECT_TRUE(codecs[0].compatible);
    EXPECT_FALSE(codecs[1].compatible);
}

TEST(AviCodecs, TheCurrentCodecStartsAsCinepak) {
    EXPECT_EQ(AviGetCurrentVC().fourCC, kCvid);
    EXPECT_EQ(AviGetVCBpp(), 24);
}

TEST(AviCodecs, SettlingFallsBackToCinepakThenToUncompressedFrames) {
    const ExportBase base;
    AviCodecRec rec;
    AviCodecRecInit(rec, kMsvc);
    EXPECT_FALSE(AviSetCurrentVC(rec));
    AviSetVC(322, 241, 24);  // Microsoft Video 1 takes only whole blocks of four
    EXPECT_EQ(AviGetCurrentVC().fourCC, kCvid);
    EXPECT_EQ(AviGetVCBpp(), 24);
    // The last resort keeps what was asked for: the depth stays 8 and the width 70000.
    AviSetVC(70000, 10, 8);  // too wide for Cinepak
    EXPECT_EQ(AviGetCurrentVC().fourCC, kDib);
    EXPECT_EQ(AviGetVCBpp(), 8);
    EXPECT_EQ(AviGetCurrentVC().proposedWidth, 70000);
    // The settlings above have replaced the current codec, so Microsoft Video 1 has to be set
    // again. AviSetVC_ then raises an error for the very size at which AviSetVC fell back to
    // Cinepak.
    AviCodecRecInit(rec, kMsvc);
    AviSetCurrentVC(rec);
    bool failed = false;
    try {
        Monitored("Test.Settle", [] { AviSetVC_(322, 241, 24); });
    } catch (const EMon&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(GetErrorText(), "Cannot initialize AVI codec.");
}

// Plain pixels of 16 bits are written as 5-5-5: the settled depth is 15.
TEST(AviCodecs, SixteenBitsSettleAsFifteen) {
    const ExportBase base;
    AviCodecRec rec;
    AviCodecRecInit(rec, kDib);
    AviSetCurrentVC(rec);
    AviSetVC(64, 48, 16);
    EXPECT_EQ(AviGetVCBpp(), 15);
    EXPECT_EQ(AviGetCurrentVC().depth, 15);
}

// DIVX proposals are taken to the nearest multiple of 4, halves upwards: only under its two
// spellings.
TEST(AviCodecs, DivxProposalsToMultiplesOfFour) {
    struct Case {
        uint32_t fourCC;
        int32_t width, height;
    };
    // 322 / 4 is 80.5 and goes up to 81 * 4 = 324; 242 / 4 is 60.5 and goes up to 244. The mixed
    // spelling keeps 322 x 242.
    for (const Case& c : {Case{kDivx, 324, 244}, Case{MakeFourCC('d', 'i', 'v', 'x'), 324, 244},
                          Case{MakeFourCC('D', 'i', 'v', 'X'), 322, 242}}) {
        int32_t w = 0, h = 0, bpp = 0;
        ASSERT_TRUE(AviCodecCheck_(c.fourCC, 322, 242, 24, w, h, bpp));
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.width, c.height)) << FFFourCCToStr(c.fourCC);
        EXPECT_EQ(bpp, 24);
    }
}

TEST(AviCodecs, OptionsCarryRatesAndState) {
    const ExportBase base;
    AviCodecRec rec;
    AviCodecRecInit(rec, kDivx);
    AviCodecRecSetDataRate(rec, 150);
    AviCodecRecSetQuality(rec, 60);
    AviSetCurrentVC(rec);
    AviSetVC(320, 240, 24);
    const AviCompressOptions& options = AviGetCompressOptions();
    // A data rate of 150 becomes 150 * 1024 = 153600 bytes, and a quality of 60 becomes 60 * 100 =
    // 6000.
    EXPECT_EQ(options.bytesPerSecond, 153600);
    EXPECT_EQ(options.quality, 6000);
    EXPECT_EQ(options.flags, kAviOptionKeyFrames | kAviOptionValid | kAviOptionDataRate);
    AviCodecsInit();
    AviCodecRec cinepak;
    AviCodecRecInit(cinepak, kCvid);  // a copy of the registry entry, with its state
    ASSERT_FALSE(cinepak.state.empty());
    AviCodecsInit();  // a rebuild leaves the copy its own state
    EXPECT_FALSE(cinepak.state.empty());
}

TEST(AviCodecs, Names) {
    EXPECT_EQ(AVIGetVideoName(kMsvc), "(MSVC) Microsoft Video 1");
    EXPECT_EQ(AVIGetVideoName(MakeFourCC('C', 'R', 'A', 'M')), "(CRAM) Microsoft Video 1");
    // A code of 0 gets no prefix in parentheses, while "DIB " keeps its trailing blank inside
    // them.
    EXPECT_EQ(AVIGetVideoName(0), "Full frames, uncompressed");
    EXPECT_EQ(AVIGetVideoName(kDib), "(DIB ) Full frames, uncompressed");
    EXPECT_EQ(AVIGetVideoName(MakeFourCC('x', 'v', 'i', 'd')), "(xvid) Unknown codec");
    EXPECT_TRUE(AVIChk4MRLE_(MakeFourCC('m', 'r', 'l', 'e')));
    EXPECT_TRUE(AVIChk4FullFrames_(MakeFourCC('r', 'g', 'b', ' ')));
}

}  // namespace
