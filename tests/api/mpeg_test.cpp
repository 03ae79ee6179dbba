// The MPEG exports through the built library: multiplexing streams that ffmpeg wrote, and the
// MPEG-2 switch. Neither touches the last-error record. A program stream cut anywhere is
// described, opened and converted with the frames that ffmpeg shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "api_util.h"
#include "convert_host.h"
#include "ffmpeg_util.h"
#include "kiv.h"

namespace {

using kiv_test::Capture;
using kiv_test::Last;

// Gives each test one second of video and of sound as separate elementary streams, ready for
// multiplexing.
class MpegExports : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes 25 frames at Video CD settings: 1150 kbit/s and a decoder buffer of 327680 bits,
        // which is 40 x 1024 bytes. The tests rely on the frame count and on the 352 x 288 size.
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
    // Success is a nonzero return here, unlike the calls that return KIV_RESULT_OK.
    EXPECT_NE(KivMpegMultiplex(out.c_str(), video.c_str(), audio.c_str(), KIV_MPEG_VCD), 0);
    // With -v error a clean decode prints nothing, so the empty text means that ffmpeg found no
    // fault in the streams.
    EXPECT_EQ(Capture("ffmpeg -v error -i '" + out + "' -f null -"), "");
    // An MP2 frame holds 1152 samples. 38 frames give 43776, short of the 44100 in a second, so
    // the sound takes 39.
    EXPECT_EQ(Capture("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of csv=p=0 '" +
                      out + "'"),
              "mpeg1video,25\nmp2,39\n");
    EXPECT_TRUE(std::filesystem::exists(video) && std::filesystem::exists(audio));
    EXPECT_EQ(Last().result, KIV_RESULT_OK);
}

TEST_F(MpegExports, AFailureKeepsTheOutputAndTheRecord) {
    std::ofstream(out) << "earlier";
    // Sound and video are swapped, so neither stream is what its parameter asks for.
    EXPECT_EQ(KivMpegMultiplex(out.c_str(), audio.c_str(), video.c_str(), KIV_MPEG_1), 0);
    EXPECT_EQ(KivMpegMultiplex(nullptr, video.c_str(), audio.c_str(), KIV_MPEG_1), 0);
    EXPECT_EQ(kiv_test::ReadLines(out), std::vector<std::string>{"earlier"});
    // The two inputs and the earlier output: a failed run leaves no partial or temporary file in
    // the folder.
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
    // The argument trace is on during both calls, yet multiplexing writes no entry.
    EXPECT_FALSE(kiv_test::Contains(lines, "#KivMpegMultiplex"));
    EXPECT_EQ(Last().result, KIV_RESULT_OK);
}

// The mux rates that the pack headers of a program stream declare (bit/s; the field counts 50
// bytes a second).
std::set<int64_t> MuxRates(const std::vector<uint8_t>& b) {
    // A set, so that a stream whose packs all agree yields exactly one rate; the caller checks for
    // that.
    std::set<int64_t> rates;
    // The farthest byte read below is i + 12, which sets the bound.
    for (size_t i = 0; i + 12 < b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || b[i + 3] != 0xBA) continue;
        // After the start code an MPEG-2 pack begins with the bits 01 and an MPEG-1 pack with
        // 0010. The two place the mux rate differently.
        const bool mpeg2 = (b[i + 4] & 0xC0) == 0x40;
        // Both forms hold 22 bits, between marker bits that the masks and shifts drop: 8 + 8 + 6
        // in MPEG-2, 7 + 8 + 7 in MPEG-1. For an MPEG-1 pack whose three bytes give 0, 27 and 72,
        // the value is 27 x 128 + 72 = 3528 units.
        const int64_t units = mpeg2 ? b[i + 10] << 14 | b[i + 11] << 6 | b[i + 12] >> 2
                                    : (b[i + 9] & 0x7F) << 15 | b[i + 10] << 7 | b[i + 11] >> 1;
        // 50 bytes are 400 bits, so 3528 units are 1411200 bit/s, the rate expected of a Video CD.
        rates.insert(units * 400);
    }
    return rates;
}

// The sectors of size bytes that do not start with a pack header; a Video CD pads with sectors of
// zeros, which count as packs.
int32_t SectorsWithoutPack(const std::vector<uint8_t>& b, size_t size) {
    // A file that does not end on a sector boundary counts as one fault, since the loop visits
    // whole sectors only.
    int32_t count = b.size() % size != 0 ? 1 : 0;
    for (size_t at = 0; at + size <= b.size(); at += size) {
        const bool pack = b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1 && b[at + 3] == 0xBA;
        const bool zeros = std::all_of(b.begin() + static_cast<ptrdiff_t>(at),
                                       b.begin() + static_cast<ptrdiff_t>(at + size), [](uint8_t v) { return v == 0; });
        count += pack || zeros ? 0 : 1;
    }
    return count;
}

// Takes the value from the first key=value line: level=8 gives 8. A missing key gives an empty
// string. Without a line end the computed length is huge and substr stops at the end of the text.
std::string Field(const std::string& probe, const std::string& key) {
    const size_t at = probe.find(key + "=");
    return at == std::string::npos ? "" : probe.substr(at + key.size() + 1, probe.find('\n', at) - at - key.size() - 1);
}

// Each type of MPEG output meets its standard: the pack size and mux rate of its disc, or the rate
// of its streams; the sound rate that its players take; a decoder buffer within its level; sound
// that starts with the pictures (the encoder's delay before them, as ffmpeg's outputs have it).
TEST(MpegStandards, EveryTypeMeetsItsStandard) {
    // A packSize of 0 skips the sector check, and a muxRate of 0 replaces the exact comparison
    // with a range worked out from the streams.
    const struct {
        int32_t type;
        int32_t width, height;
        int32_t kbps, maxKbps;
        int64_t packSize, muxRate;  // 0: the rate of the streams
        int32_t soundRate;
    } cases[] = {{KIV_MPEG_1, 352, 288, 2000, 2500, 0, 0, 44100},
                 {KIV_MPEG_VCD, 352, 288, 1150, 1150, 2324, 1411200, 44100},
                 {KIV_MPEG_2, 720, 576, 6000, 8000, 0, 0, 44100},
                 {KIV_MPEG_SVCD, 480, 576, 2000, 2500, 2324, 0, 44100},
                 {KIV_MPEG_DVD, 720, 576, 6000, 8000, 2048, 10080000, 48000}};
    KivEnableMPEG2();
    for (const auto& c : cases) {
        kiv_test::TempDir dir;
        const std::string source = dir / "source.avi", out = dir / "out.mpg";
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        // The source already has the size and frame rate of its case, but its sound is 44100 Hz
        // throughout, so the 48000 Hz expected of the DVD type must come from resampling.
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + size +
                               ":rate=25:duration=2 -f lavfi -i sine=sample_rate=44100:duration=2 -c:v rawvideo "
                               "-pix_fmt bgr24 -c:a pcm_s16le '" +
                               source + "'")
                                  .c_str()),
                  0);
        kiv_test::Host h;
        h.video = h.audio = kiv_test::FileBlock(source);
        KivSetOutputFile(h.rec, out.c_str(), out.c_str());
        KivSetFrameRate(h.rec, 25);
        KivSetCodec(h.rec, KIV_FORMAT_MPEG, c.type);
        KivSetBitRate(h.rec, KIV_FORMAT_MPEG, c.kbps, c.maxKbps, K_AUTO, KIV_FALSE);
        ASSERT_EQ(h.Convert(), KIV_RESULT_OK) << c.type;

        std::ifstream in(out, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const std::set<int64_t> rates = MuxRates(bytes);
        // Every pack must declare the same rate; this also makes the dereference below valid.
        ASSERT_EQ(rates.size(), 1U) << c.type;
        const int64_t muxRate = *rates.begin();
        if (c.muxRate > 0) {
            EXPECT_EQ(muxRate, c.muxRate) << c.type;
        } else {
            // The video's highest rate and the sound's, with room for the packs' headers.
            const int64_t streams = 1000 * int64_t{c.maxKbps} + 224000;
            // For KIV_MPEG_1 the streams take 2500000 + 224000 = 2724000 bit/s, and the declared
            // rate may lie between that and 3006400.
            EXPECT_GE(muxRate, streams) << c.type;
            EXPECT_LE(muxRate, streams * 11 / 10 + 10000) << c.type;
        }
        if (c.packSize > 0) {
            EXPECT_EQ(SectorsWithoutPack(bytes, static_cast<size_t>(c.packSize)), 0) << c.type;
        }

        const std::string video = kiv_test::Capture(
            "ffprobe -v error -select_streams v -show_streams -show_entries stream=profile,level,start_time:"
            "stream_side_data=buffer_size -of default=nw=1 '" +
            out + "'");
        const std::string audio = kiv_test::Capture(
            "ffprobe -v error -select_streams a -show_entries stream=sample_rate,start_time -of default=nw=1 '" + out +
            "'");
        EXPECT_EQ(Field(audio, "sample_rate"), std::to_string(c.soundRate)) << c.type;
        // A positive lead means that the sound's first timestamp comes before the first picture,
        // here by less than 20 ms.
        const double lead = std::stod(Field(video, "start_time")) - std::stod(Field(audio, "start_time"));
        EXPECT_GT(lead, 0.0) << c.type;
        EXPECT_LT(lead, 0.02) << c.type;
        // Relies on the order of the constants: MPEG-2, SVCD and DVD must not be below KIV_MPEG_2,
        // and the two MPEG-1 types must be.
        if (c.type >= KIV_MPEG_2) {
            EXPECT_EQ(Field(video, "profile"), "Main") << c.type;
            // ffprobe reports Main Level as 8. Its largest decoder buffer is 1835008 bits, or 224
            // x 1024 bytes.
            EXPECT_EQ(Field(video, "level"), "8") << c.type;
            EXPECT_LE(std::stoll(Field(video, "buffer_size")), 1835008) << c.type;
        }
        if (c.type == KIV_MPEG_DVD) {
            // Runs inside the temporary folder so that the disc folder is removed with it.
            // Warnings are captured along with the output, and the last word is echoed only if
            // dvdauthor exits with success.
            const std::string authored = kiv_test::Capture("cd '" + dir.path() +
                                                           "' && VIDEO_FORMAT=PAL dvdauthor -o disc -t out.mpg 2>&1 "
                                                           "&& echo authored");
            EXPECT_EQ(authored.find("WARN"), std::string::npos) << authored;
            EXPECT_NE(authored.find("authored"), std::string::npos) << authored;
        }
    }
}

// The end of a program stream from inside a pack and a group of pictures on, as a capture or a
// split leaves it.
TEST_F(MpegExports, AStreamCutAnywhereIsDescribedAndConverted) {
    ASSERT_NE(KivMpegMultiplex(out.c_str(), video.c_str(), audio.c_str(), KIV_MPEG_1), 0);
    std::ifstream in(out, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string cut = dir / "cut.mpg";
    // Dropping the first sixth by bytes ignores pack and picture boundaries, so the file opens
    // with data that cannot be decoded by itself.
    std::ofstream(cut, std::ios::binary) << bytes.substr(bytes.size() / 6);
    // Dividing by the bytes of one picture at three bytes a pixel, 304128, turns the decoded
    // output into a frame count.
    const size_t theirs = kiv_test::FfmpegFrames(cut).size() / (352 * 288 * 3);
    // Keeps the comparisons below from passing on a stream with hardly any pictures.
    ASSERT_GT(theirs, 5U);
    FileInfo info;
    ASSERT_EQ(KivGetFileInfo(cut.c_str(), KIV_SEQ_NONE, &info, nullptr, 0), KIV_RESULT_OK);
    EXPECT_STREQ(info.formatName, "MPEG, Moving Pictures Experts Group");
    EXPECT_EQ(static_cast<size_t>(info.frames), theirs);
    EXPECT_TRUE(info.hasAudio);
    KivFileRec* file = KivFileOpen(cut.c_str(), KIV_SEQ_NONE, &info, nullptr, 0);
    ASSERT_NE(file, nullptr);
    Qimg* img = KivImgAlloc();
    // Loads every announced frame, so a count that includes undecodable pictures at the cut would
    // fail here.
    for (int32_t f = 0; f < info.frames; ++f) EXPECT_EQ(KivImgLoad(img, file, f), KIV_RESULT_OK) << f;
    KivImgFree(img);
    KivFileClose(file);
    const std::string avi = dir / "cut.avi";
    {
        kiv_test::Host h;
        // Only the video source is set, so the AVI has one stream and ffprobe prints a single
        // number.
        h.video = kiv_test::FileBlock(cut);
        KivSetFrameRate(h.rec, 25.0);
        KivSetOutputFile(h.rec, avi.c_str(), nullptr);
        ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    }
    EXPECT_EQ(Capture("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + avi + "'"),
              std::to_string(theirs) + "\n");
}

}  // namespace
