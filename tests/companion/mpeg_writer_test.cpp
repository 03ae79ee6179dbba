// What the MPEG writers make, as ffmpeg and ffprobe see it.
#include "companion/mpeg_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "ffmpeg_util.h"
#include "test_util.h"

namespace {

using namespace kiv;
using kiv_test::Capture;
using kiv_test::FfmpegFrames;
using Bytes = std::vector<uint8_t>;

Bytes Picture(int w, int h, int frame) {
    Bytes bgr(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bgr[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>((x + frame * 3) * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>(((x + frame) / 16 + y / 16) % 2 * 100 + 60);
        }
    return bgr;
}

struct Case {
    int32_t type;
    int32_t width, height;
    const char* codec;
};

void WriteVideo(MpegVideoStream& stream, int w, int h, int frames) {
    for (int f = 0; f < frames; ++f) ASSERT_TRUE(stream.Write(Picture(w, h, f).data()));
    ASSERT_TRUE(stream.Close());
}

void PrintTo(const Case& c, std::ostream* out) { *out << "type " << c.type; }

class MpegTypes : public ::testing::TestWithParam<Case> {};

TEST_P(MpegTypes, BothEncodersDecodeCleanly) {
    kiv_test::TempDir dir;
    const Case& c = GetParam();
    for (const bool high : {false, true}) {
        const std::string name = dir / ("v" + std::to_string(c.type) + (high ? "hq" : "") + ".m2v");
        auto stream = high ? bbmpeg_create(name, c.width, c.height, 3, c.type)
                           : ffmpeg_video_create(name, c.width, c.height, 25.0, c.type);
        ASSERT_TRUE(stream);
        ASSERT_TRUE(stream->SetBitRate(2500000, 0, 3000000, false));
        ASSERT_TRUE(stream->SetAspectRatio(2));
        WriteVideo(*stream, c.width, c.height, 20);
        EXPECT_EQ(Capture("ffmpeg -v error -i " + name + " -f null -"), "") << name;
        const std::string probe = Capture(
            "ffprobe -v error -count_frames -show_entries stream=codec_name,"
            "nb_read_frames,display_aspect_ratio -of default=nw=1 " +
            name);
        EXPECT_NE(probe.find(std::string("codec_name=") + c.codec), std::string::npos) << probe;
        EXPECT_NE(probe.find("nb_read_frames=20"), std::string::npos) << probe;
        // MPEG-1 keeps a pixel shape from a table, so its picture shape is near 4:3.
        int num = 0, den = 1;
        std::sscanf(probe.c_str() + probe.find("display_aspect_ratio=") + 21, "%d:%d", &num, &den);
        EXPECT_NEAR(static_cast<double>(num) / den, 4.0 / 3.0, 0.01) << probe;
    }
}

INSTANTIATE_TEST_SUITE_P(MpegWriter, MpegTypes,
                         ::testing::Values(Case{mpeg_type::kMpeg1, 176, 144, "mpeg1video"},
                                           Case{mpeg_type::kVcd, 352, 288, "mpeg1video"},
                                           Case{mpeg_type::kMpeg2, 176, 144, "mpeg2video"},
                                           Case{mpeg_type::kSvcd, 480, 576, "mpeg2video"},
                                           Case{mpeg_type::kDvd, 720, 576, "mpeg2video"}));

TEST(MpegWriter, PicturesKeepTheirLook) {
    kiv_test::TempDir dir;
    const std::string name = dir / "look.m1v";
    auto stream = ffmpeg_video_create(name, 320, 240, 25.0, mpeg_type::kMpeg1);
    ASSERT_TRUE(stream);
    WriteVideo(*stream, 320, 240, 10);
    const Bytes shown = FfmpegFrames(name);
    ASSERT_EQ(shown.size(), 10U * 320 * 240 * 3);
    const Bytes last = Picture(320, 240, 9);
    double sum = 0;
    for (size_t i = 0; i < last.size(); ++i) sum += std::pow(last[i] - shown[9 * last.size() + i], 2);
    EXPECT_GT(10 * std::log10(255.0 * 255.0 * static_cast<double>(last.size()) / sum), 26.0);
}

TEST(MpegWriter, SoundAndMultiplexing) {
    kiv_test::TempDir dir;
    const std::string video = dir / "v.m1v", audio = dir / "a.mp2", out = dir / "out.mpg";
    auto v = ffmpeg_video_create(video, 352, 288, 25.0, mpeg_type::kVcd);
    ASSERT_TRUE(v);
    WriteVideo(*v, 352, 288, 50);
    auto a = ffmpeg_audio_create(audio, 44100, 2, 1);
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->SetBitRate(224000));
    std::vector<int16_t> tone(2 * 44100 * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] =
            static_cast<int16_t>(8000 * std::sin(2 * M_PI * 997 * static_cast<double>(i) / 44100));
    ASSERT_TRUE(a->Write(tone.data(), 1000));
    ASSERT_TRUE(a->Write(tone.data() + 2000, 2 * 44100 - 1000));
    ASSERT_TRUE(a->Close());
    EXPECT_EQ(Capture("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " + audio),
              "mp2,44100,2\n");
    ASSERT_TRUE(mpg_mplex(out, video, audio, 0, mpeg_type::kVcd, false));
    EXPECT_EQ(Capture("ffmpeg -v error -i " + out + " -f null -"), "");
    EXPECT_EQ(
        Capture("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of csv=p=0 " + out),
        "mpeg1video,50\nmp2,77\n");
    EXPECT_FALSE(mpg_mplex(dir / "bad.mpg", audio, video, 0, mpeg_type::kMpeg1, false)) << "streams swapped";
}

// Noise at a constant rate far too low for it: libavcodec's mark of the time that such a picture
// waits in the decoder's buffer would not fit, and it would end the process.
TEST(MpegWriter, ATooLowConstantRateStillWrites) {
    kiv_test::TempDir dir;
    for (const int32_t type : {mpeg_type::kMpeg1, mpeg_type::kMpeg2})
        for (const bool high : {false, true}) {
            const std::string name = dir / ("n" + std::to_string(type) + (high ? "hq" : "") + ".m2v");
            auto stream =
                high ? bbmpeg_create(name, 320, 240, 3, type) : ffmpeg_video_create(name, 320, 240, 25.0, type);
            ASSERT_TRUE(stream);
            ASSERT_TRUE(stream->SetBitRate(8000, 8000, 8000, false));
            for (uint32_t f = 0; f < 6; ++f) ASSERT_TRUE(stream->Write(kiv_test::Noise(320 * 240 * 3, f).data()));
            ASSERT_TRUE(stream->Close());
            EXPECT_NE(Capture("ffprobe -v error -count_frames -show_entries stream=nb_read_frames " + name)
                          .find("nb_read_frames=6"),
                      std::string::npos)
                << name;
        }
}

TEST(MpegWriter, FailuresAreReported) {
    EXPECT_FALSE(ffmpeg_video_create("/nonexistent/x.m1v", 176, 144, 25.0, 0));
    EXPECT_FALSE(ffmpeg_video_create("/tmp/x.m1v", 15, 144, 25.0, 0)) << "too small";
    EXPECT_FALSE(ffmpeg_audio_create("/tmp/x.mp2", 44100, 3, 0)) << "three channels";
    auto full = ffmpeg_video_create("/dev/full", 176, 144, 25.0, 0);
    ASSERT_TRUE(full);
    bool ok = true;
    for (int f = 0; f < 30 && ok; ++f) ok = full->Write(Picture(176, 144, f).data());
    EXPECT_FALSE(ok && full->Close());
}

}  // namespace
