// MPEG: every type that we write as ffmpeg and ffprobe see it, what ffmpeg writes as we read it,
// exact positions, the settings and tables, multiplexing and its temporary files, damaged input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ffmpeg_util.h"
#include "formats/movie/ff_mpg.h"
#include "formats/movie/mpg_sniff.h"
#include "formats/mvi_dispatch.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "foundation/misc.h"
#include "frame_util.h"
#include "read_order.h"
#include "sound_tools.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;
using namespace mpeg_type;
using Bytes = std::vector<uint8_t>;

// What ffprobe says of the first stream of a kind ("v" or "a"): the entries, comma-separated.
std::string Probe(const std::string& file, const char* kind, const std::string& entries) {
    std::string line = Capture("ffprobe -v error -count_frames -select_streams " + std::string(kind) +
                               ":0 -show_entries stream=" + entries + " -of csv=p=0 '" + file + "'");
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && line.back() == ',') line.pop_back();
    return line;
}

void Ffmpeg(const std::string& args) { ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y " + args), 0) << args; }

// A picture that moves: a gradient sliding right and a checkerboard.
void MakeFrame(Image& img, int32_t w, int32_t h, int32_t f) {
    _imgalloc_(*img, w, h, 24, 1, "Test.frame");
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = img->data + (static_cast<size_t>(y) * w + x) * 3;
            p[0] = static_cast<uint8_t>((x + 3 * f) * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>(((x + f) / 16 + y / 16) % 2 * 100 + 60);
        }
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

// Writes a movie through the dispatch: frames, and a second of sound per 25 frames, the sound
// first when asked.
void WriteMovie(const std::string& name, int32_t w, int32_t h, int32_t frames, int32_t soundRate,
                bool soundFirst = false, double fps = 25) {
    MviRec rec;
    MviCreate(rec, name, fps, frames);
    Sound sound;
    if (soundRate > 0) MakeSine(*sound, soundRate * frames / 25, soundRate, 2);
    if (soundFirst && soundRate > 0) MviSndSave(rec, *sound);
    Image frame;
    for (int32_t f = 0; f < frames; ++f) {
        MakeFrame(frame, w, h, f);
        MviImgSave(rec, *frame);
    }
    if (!soundFirst && soundRate > 0) MviSndSave(rec, *sound);
    MviClose(rec);
}

// The temporary files that this process made, in a folder.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    const std::string tid = std::to_string(::gettid());
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        for (const char* prefix : {"mpv-", "mpa-", "mplex-"})
            if (name.rfind(prefix + tid, 0) == 0) found.push_back(name);
    }
    return found;
}

FFInfoRec Info(const std::string& file) {
    FFInfoRec info;
    MpgInfo(file, info, {});
    return info;
}

class MpgTest : public ::testing::Test {
protected:
    void SetUp() override { MpgEnableMPEG2(true); }
    void TearDown() override {
        EXPECT_TRUE(Temporaries(GetTempFolder()).empty());
        EXPECT_TRUE(Temporaries(dir.path()).empty());
    }
    TempDir dir;
    ExportBase base;
};

TEST(MpgSettings, Tables) {
    for (const auto& [asked, stored] : {std::pair{200, 224}, {500, 384}, {0, 0}, {224, 224}, {-5, 0}}) {
        EXPECT_EQ(MpgSetAudioBitRate(asked), stored) << asked;
        EXPECT_EQ(MpgSetAudioBitRate(K_AUTO), stored);
    }
    for (const auto& [fps, code] : {std::pair{23.976, 3},
                                    {24.0, 2},
                                    {24.5, 3},
                                    {25.0, 3},
                                    {29.97, 4},
                                    {31.0, 6},
                                    {60.0, 8},
                                    {100.0, 8},
                                    {0.0, 3},
                                    {std::nan(""), 3}}) {
        EXPECT_EQ(MpgFrameRateCode(fps), code) << fps;
        EXPECT_EQ(MpgFrameRate(fps), kMpgFrameRates[static_cast<size_t>(code)]);
    }
    // MPEG-1 and MPEG-2 by the source's rate; the disc types at their disc's rate.
    for (const auto& [type, rate, channels, bits, outRate, outChannels] : {std::tuple{kMpeg1, 22050, 1, 8, 32000U, 1},
                                                                           {kMpeg2, 44100, 2, 16, 44100U, 2},
                                                                           {kMpeg1, 44101, 2, 24, 48000U, 2},
                                                                           {kMpeg2, 96000, 6, 16, 48000U, 2},
                                                                           {kMpeg1, 32000, 2, 16, 32000U, 2},
                                                                           {kVcd, 48000, 2, 16, 44100U, 2},
                                                                           {kSvcd, 22050, 1, 16, 44100U, 1},
                                                                           {kDvd, 44100, 2, 16, 48000U, 2},
                                                                           {kDvd, 8000, 1, 8, 48000U, 1}}) {
        KivWaveFormat source{}, out{};
        SndMakePcmFormat(source, rate, channels, bits);
        MpgAudioFormat(source, out, type);
        EXPECT_EQ(out.samplesPerSec, outRate) << type << " " << rate;
        EXPECT_EQ(out.channels, outChannels);
        EXPECT_EQ(out.bitsPerSample, 16);
        EXPECT_EQ(out.blockAlign, 2 * outChannels);
    }
    for (const auto& [kbps, channels, allowed] :
         {std::tuple{224, 1, 192}, {32, 2, 64}, {80, 2, 96}, {48, 1, 48}, {0, 2, 224}, {384, 2, 384}}) {
        EXPECT_EQ(MpgLayerIIRate(kbps, channels), allowed) << kbps << " " << channels;
    }
}

TEST(MpgSettings, TypeOfAStream) {
    EXPECT_EQ(MpgFormatType(false, true, true, 352, 288, 1150), kVcd);
    EXPECT_EQ(MpgFormatType(false, false, true, 352, 288, 1150), kMpeg1);
    EXPECT_EQ(MpgFormatType(false, true, false, 352, 288, 1150), kMpeg1);
    EXPECT_EQ(MpgFormatType(true, true, true, 480, 480, 2400), kSvcd);
    EXPECT_EQ(MpgFormatType(true, false, true, 720, 576, 8000), kDvd);
    EXPECT_EQ(MpgFormatType(true, false, true, 720, 576, 8001), kMpeg2);
    EXPECT_EQ(MpgFormatType(true, false, true, 720, 576, 2499), kMpeg2);
}

// Every type and both encoder families: ffmpeg decodes the file without a word, with every frame
// at its rate and the sound; at its standard size and rate a type is described as itself.
struct WriteCase {
    int32_t type;
    bool highQuality;
    int32_t w, h;
    double kbps;
    int32_t soundRate;
    const char* codec;
    const char* text;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.text << (c.highQuality ? " hq" : ""); }

class MpgWrite : public MpgTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(MpgWrite, FfmpegDecodesItAndWeDescribeIt) {
    const WriteCase& c = GetParam();
    MpgSetType(c.type);
    MpgSetHiQ(c.highQuality);
    MpgSetBitRates(c.kbps, 0, c.kbps * 1.5, false);
    MpgSetAudioBitRate(224);
    const std::string file = dir / "out.mpg";
    WriteMovie(file, c.w, c.h, 25, c.soundRate);
    ASSERT_TRUE(NoError());
    EXPECT_EQ(Capture("ffmpeg -v error -i '" + file + "' -f null -"), "");
    EXPECT_EQ(Probe(file, "v", "codec_name,width,height,r_frame_rate,nb_read_frames"),
              std::string(c.codec) + "," + std::to_string(c.w) + "," + std::to_string(c.h) + ",25/1,25");
    EXPECT_EQ(Probe(file, "a", "codec_name,sample_rate,nb_read_frames"),
              "mp2," + std::to_string(c.soundRate) + "," + std::to_string((c.soundRate + 1151) / 1152));
    const FFInfoRec info = Info(file);
    EXPECT_EQ(info.videoCompression, c.text);
    EXPECT_EQ(info.frames, 25);
    EXPECT_EQ(info.fps, 25.0);
    EXPECT_EQ(info.pcmWaveFormat.samplesPerSec, static_cast<uint32_t>(c.soundRate));
    EXPECT_GE(info.sampleFrames, c.soundRate);
    EXPECT_EQ(info.audioCompression, "MPEG-1, Layer-II");
    MpgSetHiQ(false);
    MpgSetType(kMpeg1);
}

INSTANTIATE_TEST_SUITE_P(EveryType, MpgWrite,
                         ::testing::Values(WriteCase{kMpeg1, false, 176, 144, 1700, 44100, "mpeg1video", "MPEG-1"},
                                           WriteCase{kMpeg1, true, 176, 144, 1700, 32000, "mpeg1video", "MPEG-1"},
                                           WriteCase{kVcd, false, 352, 288, 1150, 44100, "mpeg1video", "MPEG-VCD"},
                                           WriteCase{kMpeg2, false, 176, 144, 1700, 44100, "mpeg2video", "MPEG-2"},
                                           WriteCase{kSvcd, false, 480, 576, 2000, 44100, "mpeg2video", "MPEG-SVCD"},
                                           WriteCase{kDvd, false, 720, 576, 6000, 48000, "mpeg2video", "MPEG-DVD"}));

TEST_F(MpgTest, WithoutMpeg2ItsTypesFallBack) {
    MpgEnableMPEG2(false);
    for (const auto& [type, codec] : {std::pair{kDvd, "mpeg1video"}, {kSvcd, "mpeg1video"}, {kMpeg2, "mpeg1video"}}) {
        MpgSetType(type);
        MpgSetBitRates(1150, 0, 0, false);
        const std::string file = dir / "fallback.mpg";
        WriteMovie(file, 352, 288, 5, 44100);
        EXPECT_EQ(Probe(file, "v", "codec_name"), codec) << type;
        EXPECT_EQ(Info(file).videoCompression, type == kSvcd ? "MPEG-VCD" : "MPEG-1") << type;
    }
    MpgSetType(kMpeg1);
    MpgEnableMPEG2(true);
}

// Rates below the table's first are written at 25; sizes grow to whole macroblocks.
TEST_F(MpgTest, FrameRateAndSize) {
    for (const auto& [fps, rate] : {std::pair{23.976, "25/1"}, {29.97, "30000/1001"}, {24.0, "24/1"}}) {
        const std::string file = dir / "rate.m1v";
        WriteMovie(file, 100, 70, 6, 0, false, fps);
        EXPECT_EQ(Probe(file, "v", "width,height,r_frame_rate,nb_read_frames"), "112,80," + std::string(rate) + ",6");
    }
}

// Sound that comes first goes to the output's name, the frames to a temporary file; closing
// leaves the joined movie alone. Sound in other formats is converted, its bit rate made legal.
TEST_F(MpgTest, SoundFirstAndConverted) {
    const std::string file = dir / "first.mpg";
    MpgSetAudioBitRate(384);
    MviRec rec;
    MviCreate(rec, file, 25, 10);
    Sound mono, converted;
    MakeSine(*mono, 22050, 22050, 1);
    KivWaveFormat eightBit{};
    SndMakePcmFormat(eightBit, 22050, 1, 8);
    SndConvert(*mono, *converted, eightBit);
    MviSndSave(rec, *converted);
    ASSERT_TRUE(NoError());
    EXPECT_TRUE(std::filesystem::exists(file));
    Image frame;
    MakeFrame(frame, 176, 144, 0);
    MviImgSave(rec, *frame);
    EXPECT_EQ(Temporaries(GetTempFolder()).size(), 1U);
    for (int f = 1; f < 10; ++f) MviImgSave(rec, *frame);
    MviClose(rec);
    ASSERT_TRUE(NoError());
    EXPECT_EQ(Probe(file, "v", "codec_name"), "mpeg1video");
    EXPECT_EQ(Probe(file, "a", "codec_name,sample_rate,channels,bit_rate"), "mp2,32000,1,192000");
    MpgSetAudioBitRate(224);
}

// The output settings reach both encoders by meaning: rate, limits and the constant-rate flag.
TEST_F(MpgTest, OutputSettingsReachTheEncoders) {
    const std::string file = dir / "set.mpg";
    FFSaveRec settings;
    settings.valid = true;
    settings.formatId = format_id::kMpeg;
    settings.codec = kMpeg2;
    settings.bitRate = 3000;
    settings.minBitRate = 1000;
    settings.maxBitRate = 4000;
    settings.constantRate = true;
    settings.aspectRatio = 3;
    settings.audioBitRate = 200;
    UniRec uni;
    UniCreate(uni, file);
    UniSetFrames(uni, 10);
    UniSetFps(uni, 25);
    UniSetSaveSettings(uni, settings);
    Image frame;
    MakeFrame(frame, 176, 144, 0);
    for (int f = 0; f < 10; ++f) UniImgSave(uni, *frame);
    UniClose(uni);
    ASSERT_TRUE(NoError());
    const MpgSettings& s = MpgGetSettings();
    EXPECT_EQ(s.type, kMpeg2);
    EXPECT_EQ(s.bitRate, 3000000);
    EXPECT_EQ(s.minRate, 1000000);
    EXPECT_EQ(s.maxRate, 4000000);
    EXPECT_FALSE(s.vbr);
    EXPECT_EQ(s.aspectRatio, 3);
    EXPECT_EQ(s.audioBitRate, 224);
    EXPECT_EQ(Probe(file, "v", "codec_name,display_aspect_ratio,bit_rate"), "mpeg2video,16:9,3000000");
    MpgSetType(kMpeg1);
    MpgSetAspectRatio(1);
    MpgSetBitRates(1700, 0, 0, false);
}

TEST_F(MpgTest, SoundFilesAreWrittenStraight) {
    const std::string file = dir / "tone.mp2";
    MviRec rec;
    MviCreate(rec, file, 0, 0);
    EXPECT_EQ(rec.formatId, format_id::kMpegAudio);
    Sound sound;
    MakeSine(*sound, 48000, 48000, 2);
    Image frame;
    MakeFrame(frame, 32, 32, 0);
    MviImgSave(rec, *frame);  // a sound file ignores frames
    MviSndSave(rec, *sound);
    EXPECT_EQ(MviGetState(rec).currentSample, 48000);
    MviClose(rec);
    ASSERT_TRUE(NoError());
    EXPECT_EQ(Probe(file, "a", "codec_name,sample_rate,channels"), "mp2,48000,2");
    Ffmpeg("-i '" + file + "' -f s16le '" + file + ".raw'");
    EXPECT_GE(ReadBytes(file + ".raw").size(), 48000U * 4);
    // Six channels become two.
    const std::string six = dir / "six.mp2";
    MviCreate(rec, six, 0, 0);
    MakeSine(*sound, 4800, 48000, 6);
    MviSndSave(rec, *sound);
    MviClose(rec);
    ASSERT_TRUE(NoError());
    EXPECT_EQ(Probe(six, "a", "codec_name,sample_rate,channels"), "mp2,48000,2");
}

// A stream of one frame is a whole MPEG audio stream, which libavformat's demuxer refuses (it
// looks for a second frame header); its samples are those that ffmpeg decodes from the frame
// when a copy of it follows. So for the one that we write and for ffmpeg's of both layers, one
// of them behind an ID3v2 tag.
TEST_F(MpgTest, AStreamOfOneFrameIsRead) {
    const std::string ours = dir / "ours.mp2";
    MviRec rec;
    MviCreate(rec, ours, 0, 0);
    Sound sound;
    MakeSine(*sound, 1000, 48000, 2);
    MviSndSave(rec, *sound);
    MviClose(rec);
    ASSERT_TRUE(NoError());
    const std::string tone = "-f lavfi -i sine=frequency=997:sample_rate=44100 -frames:a 1 ";
    const std::string layer2 = dir / "ff.mp2", layer3 = dir / "ff.mp3";
    Ffmpeg(tone + "-c:a mp2 -f mp2 '" + layer2 + "'");
    Ffmpeg(tone + "-c:a libmp3lame -write_xing 0 -f mp3 '" + layer3 + "'");
    for (const std::string& file : {ours, layer2, layer3}) {
        SCOPED_TRACE(file);
        const Bytes bytes = ReadBytes(file);
        const size_t tag =
            bytes[0] != 'I' ? 0
                            : 10 + (size_t{bytes[6]} << 21 | size_t{bytes[7]} << 14 | size_t{bytes[8]} << 7 | bytes[9]);
        const std::string twice = file + ".twice" + file.substr(file.size() - 4);
        Bytes doubled = bytes;
        doubled.insert(doubled.end(), bytes.begin() + static_cast<ptrdiff_t>(tag), bytes.end());
        std::ofstream(twice, std::ios::binary)
            .write(reinterpret_cast<const char*>(doubled.data()), static_cast<std::streamsize>(doubled.size()));
        const std::string decoder = file.ends_with(".mp3") ? "mp3float" : "mp2float";
        Ffmpeg("-c:a " + decoder + " -i '" + twice + "' -f s16le '" + file + ".pcm'");
        const Bytes theirs = ReadBytes(file + ".pcm");
        const FFInfoRec info = Info(file);
        ASSERT_TRUE(info.hasAudio && info.audioReadable);
        const size_t frameBytes = info.pcmWaveFormat.blockAlign;
        ASSERT_EQ(static_cast<size_t>(info.sampleFrames) * 2, theirs.size() / frameBytes);
        MviOpen(rec, file, K_AUTO, {});
        Sound all, part;
        MviSndLoad(rec, *all, 0, info.sampleFrames + 10, 0);
        ASSERT_EQ(all->frames, info.sampleFrames);
        EXPECT_EQ(Bytes(all->SndData, all->SndData + all->frames * frameBytes),
                  Bytes(theirs.begin(), theirs.begin() + static_cast<ptrdiff_t>(all->frames * frameBytes)));
        MviSndLoad(rec, *part, 500, 100, 0);
        ASSERT_EQ(part->frames, 100);
        EXPECT_EQ(std::memcmp(part->SndData, all->SndData + 500 * frameBytes, 100 * frameBytes), 0);
        MviClose(rec);
        std::filesystem::remove(twice);
    }
}

// What ffmpeg writes, by type and by audio layer: frames as ffmpeg decodes them, in every order of
// loads and seeks, and the sound at every position.
// A file that ffmpeg writes: its kind, how ffmpeg makes it from a test picture and tone, and what
// we call its video and its sound.
struct ReadCase {
    const char* name;
    bool picture, tone;
    const char* args;
    const char* text;
    const char* audio;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class MpgRead : public MpgTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(MpgRead, FramesAndSoundAsFfmpegDecodesThem) {
    const ReadCase& c = GetParam();
    const std::string file = dir / c.name;
    const std::string picture = "-f lavfi -i testsrc=size=352x288:rate=25:duration=1 ";
    const std::string tone = "-f lavfi -i sine=frequency=997:sample_rate=44100:duration=1 ";
    Ffmpeg((c.picture ? picture : "") + (c.tone ? tone : "") + c.args + " '" + file + "'");
    const FFInfoRec info = Info(file);
    EXPECT_EQ(info.videoCompression, c.text);
    EXPECT_EQ(info.audioCompression, c.audio);
    if (info.hasVideo) {
        EXPECT_TRUE(info.videoReadable);
        const Bytes theirs = FfmpegFrames(file);
        const size_t frameBytes = static_cast<size_t>(info.width) * info.height * 3;
        ASSERT_EQ(static_cast<size_t>(info.frames), theirs.size() / frameBytes);
        MviRec rec;
        MviOpen(rec, file, K_AUTO, {});
        Image img;
        for (int32_t f = 1; f <= info.frames; ++f) {
            MviImgLoad(rec, *img, 0, mvi_flags::kSequential, nullptr);
            ASSERT_TRUE(NoError()) << f;
            EXPECT_GT(Psnr(img->data, &theirs[(f - 1) * frameBytes], frameBytes), 40) << f;
        }
        MviClose(rec);
        ExpectReadOrdersAgree(file);
    }
    if (info.hasAudio) {
        ASSERT_TRUE(info.audioReadable);
        MviRec rec;
        MviOpen(rec, file, K_AUTO, {});
        const int32_t total = info.sampleFrames;
        const size_t frameBytes = info.pcmWaveFormat.blockAlign;
        Sound all, part;
        MviSndLoad(rec, *all, 0, total + 10, 0);
        ASSERT_EQ(all->frames, total);
        std::mt19937 random(7);
        for (int step = 0; step < 12; ++step) {
            const int32_t at = static_cast<int32_t>(random() % static_cast<uint32_t>(total));
            MviSndLoad(rec, *part, at, 3000, step % 3 == 0 ? mvi_flags::kSequential : 0);
            ASSERT_EQ(part->frames, std::min(3000, total - at)) << at;
            EXPECT_EQ(std::memcmp(part->SndData, all->SndData + at * frameBytes, part->frames * frameBytes), 0) << at;
        }
        MviSndLoad(rec, *part, total, 10, 0);
        EXPECT_EQ(part->frames, 0);
        MonProtectNext();
        Monitored("Test.Past", [&] { MviSndLoad(rec, *part, total + 1, 10, 0); });
        EXPECT_EQ(GetErrorGroup(), 12);
        EXPECT_EQ(GetErrorCode(), 7);
        MviClose(rec);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, MpgRead,
    ::testing::Values(
        ReadCase{"ps1.mpg", true, true, "-c:v mpeg1video -bf 2 -g 12 -c:a mp2 -f mpeg", "MPEG-1", "MPEG-1, Layer-II"},
        ReadCase{"ps2.mpg", true, true, "-c:v mpeg2video -bf 2 -g 15 -c:a libmp3lame -f vob", "MPEG-2",
                 "MPEG-1, Layer-III (MP3)"},
        ReadCase{"vcd.mpg", true, true, "-target pal-vcd", "MPEG-VCD", "MPEG-1, Layer-II"},
        // ffmpeg's SVCD and DVD allow more than 2440 and 8000 kbit/s, beyond the types' limits.
        ReadCase{"svcd.mpg", true, true, "-target pal-svcd -s 480x576", "MPEG-2", "MPEG-1, Layer-II"},
        ReadCase{"dvd.mpg", true, true, "-target pal-dvd -s 720x576 -c:a mp2 -b:a 224k", "MPEG-2", "MPEG-1, Layer-II"},
        ReadCase{"open.m2v", true, false, "-c:v mpeg2video -bf 2 -g 9 -f mpeg2video", "MPEG-2", ""},
        ReadCase{"plain.m1v", true, false, "-c:v mpeg1video -bf 0 -f mpeg1video", "MPEG-1", ""},
        // A stream that declares its colours takes them, as ffmpeg does.
        ReadCase{"bt709.m2v", true, false,
                 "-c:v mpeg2video -colorspace bt709 -color_primaries bt709 -color_trc bt709 -f mpeg2video", "MPEG-2",
                 ""},
        ReadCase{"tone.mp3", false, true, "-c:a libmp3lame -b:a 128k", "", "MPEG-1, Layer-III (MP3)"},
        ReadCase{"low.mp3", false, false, "-f lavfi -i sine=sample_rate=22050:duration=1 -c:a libmp3lame", "",
                 "MPEG-2 LSF, Layer-III (MP3)"},
        ReadCase{"tone.mp2", false, true, "-c:a mp2", "", "MPEG-1, Layer-II"},
        ReadCase{"covered.mp3", false, true,
                 "-f lavfi -i color=size=32x32:duration=0.04 -map 0 -map 1 -c:a libmp3lame -c:v mjpeg -frames:v 1 "
                 "-disposition:v attached_pic -id3v2_version 3",
                 "", "MPEG-1, Layer-III (MP3)"}),
    [](const ::testing::TestParamInfo<ReadCase>& param) {
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// A Video CD track: the packs of ffmpeg's VCD in raw sectors, in a RIFF "CDXA" file.
TEST_F(MpgTest, VideoCdTrack) {
    const std::string vcd = dir / "vcd.mpg", track = dir / "AVSEQ01.DAT";
    Ffmpeg("-f lavfi -i testsrc=size=352x288:rate=25:duration=1 -f lavfi -i sine=duration=1 -target pal-vcd '" + vcd +
           "'");
    const Bytes packs = ReadBytes(vcd);
    constexpr size_t kData = 2324;
    const Bytes sync = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    const Bytes header = {0, 2, 0, 2, 1, 1, 0x62, 0, 1, 1, 0x62, 0};  // address, mode 2, subheader twice
    Bytes body;
    for (size_t at = 0; at < packs.size(); at += kData) {
        body.insert(body.end(), sync.begin(), sync.end());
        body.insert(body.end(), header.begin(), header.end());
        const size_t n = std::min(kData, packs.size() - at);
        body.insert(body.end(), packs.begin() + static_cast<std::ptrdiff_t>(at),
                    packs.begin() + static_cast<std::ptrdiff_t>(at + n));
        body.resize(body.size() + kData - n + 4);  // the rest of the data, and the error code
    }
    const auto le32 = [](uint32_t v) {
        return Bytes{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                     static_cast<uint8_t>(v >> 24)};
    };
    Bytes file = {'R', 'I', 'F', 'F'};
    for (const Bytes& part :
         {le32(static_cast<uint32_t>(4 + 24 + 8 + body.size())), Bytes{'C', 'D', 'X', 'A'}, Bytes{'f', 'm', 't', ' '},
          le32(16), Bytes(16), Bytes{'d', 'a', 't', 'a'}, le32(static_cast<uint32_t>(body.size())), body})
        file.insert(file.end(), part.begin(), part.end());
    std::ofstream(track, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const FFInfoRec info = Info(track);
    EXPECT_EQ(info.videoCompression, "MPEG-VCD");
    EXPECT_EQ(info.frames, 25);
    EXPECT_EQ(info.audioCompression, "MPEG-1, Layer-II");
    ExpectReadOrdersAgree(track);
}

// Where the next start code 00 00 01 code begins, from a position on; the size when none follows.
size_t NextStartCode(const Bytes& bytes, uint8_t code, size_t from) {
    for (size_t at = from; at + 4 <= bytes.size(); ++at)
        if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && bytes[at + 3] == code) return at;
    return bytes.size();
}

Bytes From(const Bytes& bytes, size_t at) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
}

// The bytes of a file from its nth start code 00 00 01 code on (n from 0).
Bytes FromStartCode(const Bytes& bytes, uint8_t code, int n) {
    size_t at = NextStartCode(bytes, code, 0);
    while (n-- > 0) at = NextStartCode(bytes, code, at + 1);
    return From(bytes, at);
}

// The frames that ffmpeg shows of a file, sniffed as MPEG, in order and from any position.
void ExpectFfmpegFrames(const std::string& file) {
    QUniInfo uni;
    ASSERT_TRUE(UniInfo(file, uni, 1, false, {}));
    EXPECT_EQ(uni.formatId, format_id::kMpeg);
    const FFInfoRec info = Info(file);
    ASSERT_TRUE(info.hasVideo && info.videoReadable);
    const Bytes theirs = FfmpegFrames(file);
    const size_t frameBytes = static_cast<size_t>(info.width) * info.height * 3;
    ASSERT_EQ(static_cast<size_t>(info.frames), theirs.size() / frameBytes);
    const std::vector<FrameCopy> ours = MovieFrames(file);
    ASSERT_EQ(ours.size(), static_cast<size_t>(info.frames));
    for (size_t f = 0; f < ours.size(); ++f)
        EXPECT_GT(Psnr(ours[f].pixels.data(), &theirs[f * frameBytes], frameBytes), 40) << f;
    ExpectReadOrdersAgree(file);
}

// The sound that ffmpeg decodes of a file with the float decoder that the reader takes, sample for
// sample, from the start and from other positions.
void ExpectFfmpegSound(const std::string& file) {
    const FFInfoRec info = Info(file);
    ASSERT_TRUE(info.hasAudio && info.audioReadable);
    Ffmpeg("-c:a mp2float -i '" + file + "' -map 0:a -f s16le '" + file + ".pcm'");
    const Bytes theirs = ReadBytes(file + ".pcm");
    const size_t frameBytes = info.pcmWaveFormat.blockAlign;
    ASSERT_EQ(static_cast<size_t>(info.sampleFrames), theirs.size() / frameBytes);
    MviRec rec;
    MviOpen(rec, file, K_AUTO, {});
    Sound all;
    MviSndLoad(rec, *all, 0, info.sampleFrames, 0);
    ASSERT_EQ(all->frames, info.sampleFrames);
    EXPECT_EQ(Bytes(all->SndData, all->SndData + theirs.size()), theirs);
    for (const int32_t at : {info.sampleFrames / 2, 5000, 0}) {
        Sound part;
        MviSndLoad(rec, *part, at, 3000, 0);
        ASSERT_EQ(part->frames, 3000) << at;
        EXPECT_EQ(std::memcmp(part->SndData, &theirs[at * frameBytes], 3000 * frameBytes), 0) << at;
    }
    MviClose(rec);
}

// Streams as cuts, splits, splices and captures leave them: begun inside a group of pictures or
// inside a pack, or with another picture size or shape from a sequence header on. A reader gives
// the frames that ffmpeg shows, at the size of the first picture, and the sound that it decodes,
// from any position.
TEST_F(MpgTest, CutAndJoinedStreamsGiveTheFramesThatFfmpegShows) {
    const std::string picture = "-f lavfi -i testsrc=size=176x144:rate=25:duration=1.6 ";
    const std::string other = "-f lavfi -i mandelbrot=size=176x144:rate=25 -t 1.2 ";
    const std::string tone = "-f lavfi -i sine=duration=1.6 ";
    const auto make = [&](const std::string& args) {
        const std::string part = dir / "part";
        Ffmpeg(args + " '" + part + "'");
        return ReadBytes(part);
    };
    const auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Bytes system = make(picture + tone + "-c:v mpeg1video -bf 2 -g 12 -c:a mp2 -f mpeg");
    const Bytes dvd = make(picture + tone + "-target pal-dvd -s 352x288 -bf 2 -c:a mp2 -b:a 224k -f dvd");
    // Sequence headers before every other group only, as some encoders write them: a split before
    // a group without one is decoded with the stream's first header, which the demuxer keeps.
    const auto sparse = [&] {
        const Bytes es = make(picture + "-c:v mpeg2video -bf 2 -g 6 -f mpeg2video");
        Bytes kept;
        size_t at = 0;
        for (size_t h = NextStartCode(es, 0xB3, 1), n = 0; h < es.size(); h = NextStartCode(es, 0xB3, h + 1), ++n)
            if (n % 2 == 0) {
                kept.insert(kept.end(), es.begin() + static_cast<std::ptrdiff_t>(at),
                            es.begin() + static_cast<std::ptrdiff_t>(h));
                at = NextStartCode(es, 0xB8, h);
            }
        kept.insert(kept.end(), es.begin() + static_cast<std::ptrdiff_t>(at), es.end());
        WriteBytes(dir / "sparse.m2v", kept);
        const Bytes ps = make("-i '" + dir / "sparse.m2v" + "' -c copy -f mpeg");
        for (size_t p = NextStartCode(ps, 0xBA, 1); p < ps.size(); p = NextStartCode(ps, 0xBA, p + 1))
            if (NextStartCode(ps, 0xB8, p) < NextStartCode(ps, 0xB3, p)) return From(ps, p);
        return Bytes{};
    };
    // Matrix coefficients of a value that no standard gives, in every sequence display extension:
    // taken as BT.601, as ffmpeg takes them.
    const auto undefinedMatrix = [&] {
        Bytes es = make(picture +
                        "-c:v mpeg2video -colorspace bt709 -color_primaries bt709 -color_trc bt709 "
                        "-f mpeg2video");
        int patched = 0;
        for (size_t e = NextStartCode(es, 0xB5, 0); e + 7 < es.size(); e = NextStartCode(es, 0xB5, e + 1))
            if ((es[e + 4] >> 4) == 2 && (es[e + 4] & 1) != 0) {
                es[e + 7] = 243;
                ++patched;
            }
        EXPECT_GT(patched, 0);
        return es;
    };
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        // The second sequence header begins an open group: its first B pictures are not shown.
        {"second.m1v", FromStartCode(make(picture + "-c:v mpeg1video -bf 2 -g 12 -f mpeg1video"), 0xB3, 1)},
        // A split between two sectors, as DVD files are split: P pictures before the first I.
        {"vts_01_2.mpg", From(dvd, dvd.size() / 4096 * 2048)},
        {"sparse.mpg", sparse()},
        {"pack.mpg", FromStartCode(system, 0xBA, 1)},
        {"ragged.mpg", From(system, system.size() / 3)},
        // A new pixel shape or size restarts the decoder, which drops the anchor picture it held.
        {"shape.m2v", join(make(picture + "-c:v mpeg2video -bf 2 -g 12 -aspect 4:3 -f mpeg2video"),
                           make(other + "-c:v mpeg2video -bf 2 -g 12 -aspect 16:9 -f mpeg2video"))},
        {"size.m2v", join(make(picture + "-c:v mpeg2video -bf 2 -g 12 -f mpeg2video"),
                          make("-f lavfi -i mandelbrot=size=320x240:rate=25 -t 1.2 -c:v mpeg2video -f mpeg2video"))},
        {"matrix.m2v", undefinedMatrix()},
        // Sound of one channel, then of two, as a join of two recordings leaves it: the second
        // part is mixed into the first part's channel.
        {"channels.mpg", join(system, make(picture + tone + "-ac 2 -c:v mpeg1video -bf 2 -g 12 -c:a mp2 -f mpeg"))},
        // A capture that changes channel at an open group: its leading B pictures are lost too.
        {"splice.m2v",
         join(make(picture + "-c:v mpeg2video -bf 3 -g 9 -aspect 4:3 -f mpeg2video"),
              FromStartCode(make(other + "-c:v mpeg2video -bf 3 -g 9 -aspect 16:9 -f mpeg2video"), 0xB3, 1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / c.name;
        WriteBytes(file, c.bytes);
        ExpectFfmpegFrames(file);
        if (Info(file).hasAudio) ExpectFfmpegSound(file);
    }
}

// Layer I, built by hand from silent frames (no encoder here writes it): described, not decoded.
TEST_F(MpgTest, LayerOneIsDescribedOnly) {
    Bytes frame = {0xFF, 0xFF, 0x10, 0xC0};  // MPEG-1 Layer I, 32 kbit/s, 44100 Hz, one channel
    frame.resize(32);                        // every subband without bits: silence
    Bytes bytes;
    for (int i = 0; i < 50; ++i) bytes.insert(bytes.end(), frame.begin(), frame.end());
    const std::string file = dir / "one.mpa";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const FFInfoRec info = Info(file);
    EXPECT_TRUE(info.hasAudio);
    EXPECT_FALSE(info.audioReadable);
    EXPECT_EQ(info.audioCompression, "MPEG-1, Layer-I");
    EXPECT_EQ(info.sampleFrames, 50 * 384);
}

// Frames and sound read alternately, as a conversion reads them, are those read apart.
TEST_F(MpgTest, FramesAndSoundInTurn) {
    const std::string file = dir / "both.mpg";
    MpgSetBitRates(1700, 0, 0, false);
    WriteMovie(file, 176, 144, 50, 44100);
    MviRec rec;
    MviOpen(rec, file, K_AUTO, {});
    const MviState state = MviGetState(rec);
    ASSERT_EQ(state.frameCount, 50);
    Image img;
    Sound all, part;
    MviSndLoad(rec, *all, 0, 88200, 0);
    std::vector<Bytes> frames;
    for (int32_t f = 1; f <= 50; ++f) {
        MviImgLoad(rec, *img, 0, mvi_flags::kSequential, nullptr);
        frames.emplace_back(img->data, img->data + img->size);
    }
    MviClose(rec);
    MviOpen(rec, file, K_AUTO, {});
    for (int32_t f = 1; f <= 50; ++f) {
        MviImgLoad(rec, *img, 0, mvi_flags::kSequential, nullptr);
        EXPECT_EQ(Bytes(img->data, img->data + img->size), frames[static_cast<size_t>(f - 1)]) << f;
        MviSndLoad(rec, *part, (f - 1) * 1764, 1764, mvi_flags::kSequential);
        ASSERT_EQ(part->frames, 1764);
        constexpr size_t kBlock = size_t{1764} * 4;
        EXPECT_EQ(std::memcmp(part->SndData, all->SndData + static_cast<size_t>(f - 1) * kBlock, kBlock), 0) << f;
    }
    EXPECT_TRUE(NoError());
    MviClose(rec);
}

TEST_F(MpgTest, Mpeg2InputNeedsTheSwitch) {
    const std::string file = dir / "two.m2v";
    Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 -c:v mpeg2video '" + file + "'");
    MpgEnableMPEG2(false);
    const FFInfoRec info = Info(file);
    EXPECT_TRUE(info.hasVideo);
    EXPECT_FALSE(info.videoReadable);
    MpgEnableMPEG2(true);
    EXPECT_TRUE(Info(file).videoReadable);
}

struct Seen {
    int calls = 0;
    double last = -1;
    bool stop = false;
};

// The host's callback hears the scan's progress and can stop it.
TEST_F(MpgTest, ScanProgressAndAbort) {
    const std::string file = dir / "scan.mpg";
    Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=20 -c:v mpeg1video '" + file + "'");
    static Seen seen;
    const auto callback = [](UniProgressRec* p) {
        EXPECT_EQ(p->userData, 42);
        ++seen.calls;
        EXPECT_GE(p->progress, seen.last);
        seen.last = p->progress;
        if (seen.stop) p->abort = KIV_TRUE;
    };
    const FileScan scan{callback, 42};
    FFInfoRec info;
    MpgInfo(file, info, scan);
    EXPECT_GT(seen.calls, 1);
    EXPECT_EQ(info.frames, 500);
    seen = Seen{.stop = true};
    MpgInfo(file, info, scan);
    EXPECT_TRUE(info.scanAborted);
    EXPECT_TRUE(NoError());
    EXPECT_EQ(seen.calls, 1);
    MpgFile rec(false);
    EXPECT_EQ(Failure([&] { MpgOpen(rec, file, 0, scan); }), "Cannot open movie file.");
}

// A failed multiplex replaces nothing and leaves nothing; a planted name is passed over.
TEST_F(MpgTest, MultiplexReplacesOnlyWhenComplete) {
    const std::string video = dir / "v.m1v", audio = dir / "a.mp2", out = dir / "out.mpg";
    Ffmpeg("-f lavfi -i testsrc=size=176x144:rate=25:duration=1 -c:v mpeg1video '" + video + "'");
    Ffmpeg("-f lavfi -i sine=sample_rate=44100:duration=1 -c:a mp2 '" + audio + "'");
    std::ofstream(out) << "the host's earlier output";
    const std::string victim = dir / "victim";
    std::ofstream(victim) << "untouched";
    const std::string planted = dir / ("mplex-" + std::to_string(::gettid()) + "0.$$$");
    std::filesystem::create_symlink(victim, planted);
    EXPECT_EQ(Failure([&] { MpgMultiPlex(out, audio, video, false, kMpeg1, false); }), "Cannot create movie file.");
    EXPECT_EQ(ReadLines(out), std::vector<std::string>{"the host's earlier output"});
    EXPECT_TRUE(std::filesystem::exists(video) && std::filesystem::exists(audio));
    int32_t result = 0;
    EXPECT_EQ(Failure([&] { result = MpgMultiPlex(out, video, audio, false, kVcd, false); }), "none");
    EXPECT_NE(result, 0);
    EXPECT_EQ(ReadLines(victim), std::vector<std::string>{"untouched"});
    std::filesystem::remove(planted);
    EXPECT_EQ(Capture("ffmpeg -v error -i '" + out + "' -f null -"), "");
    EXPECT_EQ(Probe(out, "v", "codec_name,nb_read_frames"), "mpeg1video,25");
    EXPECT_EQ(Probe(out, "a", "codec_name,nb_read_frames"), "mp2,39");
    EXPECT_TRUE(std::filesystem::exists(video) && std::filesystem::exists(audio));
}

// A movie whose streams cannot be joined is (12, 8) at its close, and no file of it remains.
TEST_F(MpgTest, FailedCloseLeavesNothing) {
    const std::string file = dir / "broken.mpg";
    MpgFile rec(false);
    MpgCreate(rec, file, 25, 2, 0);
    Image frame;
    MakeFrame(frame, 32, 32, 0);
    MpgImgSave(rec, *frame);
    Sound sound;
    MakeSine(*sound, 100, 44100, 2);
    MpgSndSave(rec, *sound);  // 100 samples: less than one Layer II frame... padded, so the audio exists
    std::filesystem::remove(rec.d.audioName);
    EXPECT_EQ(Failure([&] { MpgClose(rec); }), "Cannot create movie file.");
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Damaged files: cut, overwritten in the middle, or noise with the right name. Every load gives a
// result or an error pair.
TEST_F(MpgTest, DamagedInput) {
    const std::string good = dir / "good.mpg";
    Ffmpeg(
        "-f lavfi -i testsrc=size=176x144:rate=25:duration=2 -f lavfi -i sine=duration=2 -c:v mpeg1video -bf 2 "
        "-c:a mp2 '" +
        good + "'");
    const Bytes whole = ReadBytes(good);
    std::mt19937 random(3);
    const auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return dir / name;
    };
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    Bytes scribbled = whole;
    for (size_t i = whole.size() / 3; i < whole.size() / 3 + 4000; ++i) scribbled[i] = static_cast<uint8_t>(random());
    Bytes noise(30000);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    Bytes header(whole.begin(), whole.begin() + 200);
    for (const std::string& file : {write("cut.mpg", cut), write("scribbled.mpg", scribbled), write("noise.mpg", noise),
                                    write("head.mpg", header)}) {
        SCOPED_TRACE(file);
        const FFInfoRec info = Info(file);
        MviRec rec;
        MonProtectNext();
        Monitored("Test.Open", [&] { MviOpen(rec, file, K_AUTO, {}); });
        if (!NoError()) continue;
        Image img;
        Sound snd;
        for (int32_t f : {1, 2, info.frames, info.frames / 2, 0, info.frames + 1}) {
            MonProtectNext();
            Monitored("Test.Frame", [&] { MviImgLoad(rec, *img, f, 0, nullptr); });
            EXPECT_TRUE(NoError() || GetErrorGroup() == 12) << f;
        }
        MonProtectNext();
        Monitored("Test.Sound", [&] { MviSndLoad(rec, *snd, 1000, 5000, 0); });
        MviClose(rec);
        if (file == dir / "noise.mpg") {
            EXPECT_FALSE(info.hasVideo || info.hasAudio);
        }
        if (file == dir / "cut.mpg") {
            EXPECT_TRUE(info.hasVideo && info.videoReadable);
            EXPECT_GT(info.frames, 10);
        }
    }
}

// Sniffing: no run of random bytes is taken for MPEG, not even one that begins with a start code
// or a frame sync.
TEST_F(MpgTest, RandomBytesAreNoMpeg) {
    std::mt19937 random(11);
    const std::string file = dir / "random.bin";
    const std::vector<Bytes> starts = {{},           {0, 0, 1, 0xBA}, {0, 0, 1, 0xB3},
                                       {0xFF, 0xFB}, {0xFF, 0xFD},    {'I', 'D', '3', 3, 0}};
    for (int n = 0; n < 300; ++n) {
        Bytes bytes(static_cast<size_t>(random() % 6000));
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        const Bytes& start = starts[static_cast<size_t>(n) % starts.size()];
        std::copy(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(std::min(start.size(), bytes.size())),
                  bytes.begin());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(MpgSniffFile(file).demuxer, nullptr) << n;
    }
    QUniInfo info;
    EXPECT_FALSE(UniInfo(file, info, 1, false, {}) && (info.formatId == format_id::kMpeg || info.formatId == 18));
}

TEST_F(MpgTest, FirstFrame) {
    const std::string file = dir / "first.m1v";
    WriteMovie(file, 64, 48, 5, 0);
    Image img;
    MpgGetFirstFrame(*img, file);
    ASSERT_TRUE(ImgIsAllocated(*img));
    EXPECT_EQ(img->width, 64);
    Image frame;
    MakeFrame(frame, 64, 48, 0);
    EXPECT_GT(Psnr(img->data, frame->data, static_cast<size_t>(frame->size)), 28);
    Image none;
    MpgGetFirstFrame(*none, dir / "missing.mpg");
    EXPECT_FALSE(ImgIsAllocated(*none));
    EXPECT_TRUE(NoError());
}

}  // namespace
