// The MPEG exports through the built library: multiplexing streams that ffmpeg wrote, and the
// MPEG-2 switch. Neither touches the last-error record. A program stream cut anywhere is
// described, opened and converted with the frames that ffmpeg shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "api_util.h"
#include "convert_host.h"
#include "ffmpeg_util.h"
#include "kiv.h"

namespace {

using kiv_test::Capture;
using kiv_test::Last;

class MpegExports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=352x288:rate=25:duration=1 "
                               "-c:v mpeg1video -b:v 1150k -maxrate 1150k -bufsize 327680 '" +
                               video +
                               "' -f lavfi -i "
                               "sine=sample_rate=44100:duration=1 -c:a mp2 -b:a 224k '" +
                               audio + "'")
                                  .c_str()),
                  0);
    }
    kiv_test::TempDir dir;
    const std::string video = dir / "v.m1v", audio = dir / "a.mp2", out = dir / "out.mpg";
};

TEST_F(MpegExports, MultiplexJoinsAndKeepsTheStreams) {
    EXPECT_NE(KivMpegMultiplex(out.c_str(), video.c_str(), audio.c_str(), KIV_MPEG_VCD), 0);
    EXPECT_EQ(Capture("ffmpeg -v error -i '" + out + "' -f null -"), "");
    EXPECT_EQ(Capture("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of csv=p=0 '" +
                      out + "'"),
              "mpeg1video,25\nmp2,39\n");
    EXPECT_TRUE(std::filesystem::exists(video) && std::filesystem::exists(audio));
    EXPECT_EQ(Last().result, KIV_RESULT_OK);
}

TEST_F(MpegExports, AFailureKeepsTheOutputAndTheRecord) {
    std::ofstream(out) << "earlier";
    EXPECT_EQ(KivMpegMultiplex(out.c_str(), audio.c_str(), video.c_str(), KIV_MPEG_1), 0);
    EXPECT_EQ(KivMpegMultiplex(nullptr, video.c_str(), audio.c_str(), KIV_MPEG_1), 0);
    EXPECT_EQ(kiv_test::ReadLines(out), std::vector<std::string>{"earlier"});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
    const ApiResultRec rec = Last();
    EXPECT_EQ(rec.result, KIV_RESULT_OK);
    EXPECT_EQ(rec.errorGroup, 0);
}

TEST_F(MpegExports, OnlyTheSwitchIsTraced) {
    const std::string trace = dir / "trace.txt";
    KivLogStart(trace.c_str());
    KivLogExtra(KIV_TRUE);
    KivEnableMPEG2();
    KivMpegMultiplex(out.c_str(), video.c_str(), audio.c_str(), KIV_MPEG_2);
    KivLogStop();
    const auto lines = kiv_test::ReadLines(trace);
    EXPECT_TRUE(kiv_test::Contains(lines, "#KivEnableMPEG2"));
    EXPECT_FALSE(kiv_test::Contains(lines, "#KivMpegMultiplex"));
    EXPECT_EQ(Last().result, KIV_RESULT_OK);
}

// The end of a program stream from inside a pack and a group of pictures on, as a capture or a
// split leaves it.
TEST_F(MpegExports, AStreamCutAnywhereIsDescribedAndConverted) {
    ASSERT_NE(KivMpegMultiplex(out.c_str(), video.c_str(), audio.c_str(), KIV_MPEG_1), 0);
    std::ifstream in(out, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string cut = dir / "cut.mpg";
    std::ofstream(cut, std::ios::binary) << bytes.substr(bytes.size() / 6);
    const size_t theirs = kiv_test::FfmpegFrames(cut).size() / (352 * 288 * 3);
    ASSERT_GT(theirs, 5U);
    FileInfo info;
    ASSERT_EQ(KivGetFileInfo(cut.c_str(), KIV_SEQ_NONE, &info, nullptr, 0), KIV_RESULT_OK);
    EXPECT_STREQ(info.formatName, "MPEG, Moving Pictures Experts Group");
    EXPECT_EQ(static_cast<size_t>(info.frames), theirs);
    EXPECT_TRUE(info.hasAudio);
    KivFileRec* file = KivFileOpen(cut.c_str(), KIV_SEQ_NONE, &info, nullptr, 0);
    ASSERT_NE(file, nullptr);
    Qimg* img = KivImgAlloc();
    for (int32_t f = 0; f < info.frames; ++f) EXPECT_EQ(KivImgLoad(img, file, f), KIV_RESULT_OK) << f;
    KivImgFree(img);
    KivFileClose(file);
    const std::string avi = dir / "cut.avi";
    {
        kiv_test::Host h;
        h.video = kiv_test::FileBlock(cut);
        KivSetFrameRate(h.rec, 25.0);
        KivSetOutputFile(h.rec, avi.c_str(), nullptr);
        ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    }
    EXPECT_EQ(Capture("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + avi + "'"),
              std::to_string(theirs) + "\n");
}

}  // namespace
