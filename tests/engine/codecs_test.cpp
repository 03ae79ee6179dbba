// Where codec options go, and the MPEG types that the MPEG-2 switch adds.
#include "engine/codecs.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/movie/ff_mpg.h"

namespace kiv {
namespace {

TEST(Codecs, SoundFormatsTakeTheAudioSettings) {
    KivRec* rec = KivRecAlloc();
    EXPECT_EQ(&KivRecCodecSettings(*rec, KIV_FORMAT_OGG), &rec->audioSettings);
    // Checked before the next lookups, which name other formats for the same audio settings.
    EXPECT_EQ(rec->audioSettings.formatId, KIV_FORMAT_OGG);
    EXPECT_EQ(&KivRecCodecSettings(*rec, KIV_FORMAT_WAV), &rec->audioSettings);
    EXPECT_EQ(&KivRecCodecSettings(*rec, KIV_FORMAT_MPEG_AUDIO), &rec->audioSettings);
    EXPECT_EQ(&KivRecCodecSettings(*rec, KIV_FORMAT_JPEG), &rec->videoSettings);
    EXPECT_EQ(&KivRecCodecSettings(*rec, KIV_FORMAT_AVI), &rec->videoSettings) << "AVI carries pictures too";
    EXPECT_EQ(&KivRecCodecSettings(*rec, K_AUTO), &rec->videoSettings);
    KivRecFree(rec);
}

// The switch is shared by the whole process, so the count is taken before it is set and the test
// turns it off again at the end.
TEST(Codecs, MpegTwoAddsThreeTypes) {
    EXPECT_EQ(CodecsCount(KIV_FORMAT_MPEG, 0, 0, 0), 2);
    MpgEnableMPEG2(true);
    EXPECT_EQ(CodecsCount(KIV_FORMAT_MPEG, 0, 0, 0), 5);
    CodecInfo info;
    // Describing counts from 1 while the codec value counts from 0, so the fifth and last entry
    // reports codec 4.
    CodecDescribe(KIV_FORMAT_MPEG, 5, info);
    EXPECT_EQ(std::string(info.description), "MPEG-DVD format");
    EXPECT_EQ(info.codec, 4);
    EXPECT_EQ(info.bitRate, 6000);
    EXPECT_EQ(info.bitRateMax, 429496729);
    // The bit rate limit in bytes, rounded down: 429496729 / 8 = 53687091.
    EXPECT_EQ(info.byteRateMax, 53687091);
    MpgEnableMPEG2(false);
}

}  // namespace
}  // namespace kiv
