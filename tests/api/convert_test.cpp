// The conversion record and conversions through the built library.
#include <gtest/gtest.h>

#include <string>

#include "api_util.h"
#include "kiv.h"

namespace {

using kiv_test::ExpectRefused;
using kiv_test::Last;

TEST(ConversionRecord, AllocSetAndFreeLeaveNothingBehind) {
    kiv_test::ExpectNoLeak([] {
        KivRec* rec = KivAlloc();
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(Last().result, KIV_RESULT_OK);
        KivSetOutputFile(rec, "out.avi", "out.wav");
        KivSetFrameRate(rec, 25.0);
        KivSetKeepDuration(rec, KIV_TRUE);
        KivSetResolution(rec, 0, 20000);
        KivSetBpp(rec, 12);
        EXPECT_EQ(Last().result, KIV_RESULT_OK) << "an unsupported depth is ignored without an error";
        KivSetDithering(rec, KIV_DITHER_DIFFUSION);
        KivForceCompatibility(rec, KIV_TRUE);
        KivSetAudioFormat(rec, 22050, 1, 8);
        KivAviAddCustomInfo(rec, "INAM", "title");
        KivAviClearCustomInfo(rec);
        KivMpegSetAspectRatio(rec, KIV_MPEG_ASPECT_16_9);
        KivSetUserData(rec, 77);
        EXPECT_EQ(KivGetUserData(rec), 77);
        KivFree(rec);
        EXPECT_EQ(Last().result, KIV_RESULT_OK);
    });
}

TEST(ConversionRecord, HandlesThatAreNotLiveAreRefused) {
    KivRec* rec = KivAlloc();
    KivFree(rec);
    int foreign = 0;
    KivRec* bad[] = {nullptr, rec, reinterpret_cast<KivRec*>(&foreign)};
    for (KivRec* h : bad) {
        KivSetFrameRate(h, 25.0);
        ExpectRefused();
        KivSetOutputFile(h, "a.avi", "a.avi");
        ExpectRefused();
        KivFree(h);
        ExpectRefused();
        KivSetUserData(h, 5);
        ExpectRefused();
        EXPECT_EQ(KivGetUserData(h), 0);
        ExpectRefused();
        KivMpegSetAspectRatio(h, 2);
        ExpectRefused();
    }
}

TEST(ConversionRecord, UnusableArgumentsAreRefused) {
    KivRec* rec = KivAlloc();
    KivSetAudioFormat(rec, 44100, 2, 12);
    ExpectRefused();
    KivSetAudioFormat(rec, -5, 2, 16);
    ExpectRefused();
    KivAviAddCustomInfo(rec, nullptr, "text");
    ExpectRefused();
    KivFree(rec);
}

}  // namespace
