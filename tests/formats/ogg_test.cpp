// Ogg Vorbis: our files read by sox and ffmpeg, theirs read by us, the quality level and the
// format that the encoder takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/movie/ff_ogg.h"
#include "formats/mvi_dispatch.h"
#include "formats/uni_output.h"
#include "formats/uni_source.h"
#include "sound_tools.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;

constexpr int kSurround = 8;  // 7.1

// The normalised correlation of channel ca of a with channel cb of b, interleaved 16-bit frames of
// 7.1 sound.
double Correlation(const uint8_t* a, int ca, const uint8_t* b, int cb, size_t frames) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double x = Sample16(a + 2 * (i * kSurround + ca));
        const double y = Sample16(b + 2 * (i * kSurround + cb));
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return ab / std::sqrt(aa * bb);
}

// The channel of original that a decoded channel resembles most.
int Nearest(const uint8_t* original, const uint8_t* decoded, int channel) {
    int best = 0;
    for (int c = 1; c < kSurround; ++c)
        if (Correlation(original, c, decoded, channel, 48000) > Correlation(original, best, decoded, channel, 48000))
            best = c;
    return best;
}

// The signal-to-noise ratio in dB of b against a, over their common frames.
double Snr(const uint8_t* a, const uint8_t* b, size_t samples) {
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < samples; ++i) {
        const double x = Sample16(a + 2 * i);
        const double d = x - Sample16(b + 2 * i);
        signal += x * x;
        noise += d * d;
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

void WriteOgg(const std::string& file, const SndRec& snd) {
    MviRec rec;
    MviCreate(rec, file, 0, 0);
    MviSndSave(rec, snd);
    MviClose(rec);
}

TEST(Ogg, QualityLevels) {
    for (const auto& [level, result, query] : {std::tuple{3, 3, 3}, std::tuple{15, 10, 10}, std::tuple{-2, 0, 0}}) {
        EXPECT_EQ(OggSetQuality(level), result);
        EXPECT_EQ(OggSetQuality(K_AUTO), query);
    }
    OggSetQuality(4);
}

TEST(Ogg, AdjustedFormats) {
    for (const auto& [rate, channels, bits, outRate] :
         {std::tuple{22050U, 1, 8, 22050U}, std::tuple{6000U, 2, 16, 8000U}, std::tuple{96000U, 1, 24, 48000U}}) {
        KivWaveFormat source{};
        SndMakePcmFormat(source, static_cast<int32_t>(rate), channels, bits);
        KivWaveFormat out{};
        OggAdjustFormat(source, out);
        EXPECT_EQ(out.formatTag, 1);
        EXPECT_EQ(out.bitsPerSample, 16);
        EXPECT_EQ(out.channels, channels);
        EXPECT_EQ(out.samplesPerSec, outRate);
        EXPECT_EQ(out.blockAlign, 2 * channels);
        EXPECT_EQ(out.avgBytesPerSec, outRate * 2 * channels);
    }
}

// sox decodes what we encode to the frames and the signal that went in; input that is not
// 16-bit or outside the encoder's rates is converted first.
TEST(Ogg, OurFilesReadBySox) {
    TempDir dir;
    for (const auto& [rate, bits, fileRate] : {std::tuple{44100, 16, 44100}, std::tuple{22050, 8, 22050},
                                               std::tuple{96000, 16, 48000}, std::tuple{6000, 16, 8000}}) {
        SCOPED_TRACE(rate);
        const std::string file = dir / "out.ogg";
        Sound sine;
        MakeSine(*sine, rate, rate, 2);
        Sound input;
        KivWaveFormat format{};
        SndMakePcmFormat(format, rate, 2, bits);
        SndConvert(*sine, *input, format);
        WriteOgg(file, *input);
        EXPECT_EQ(Soxi(file, "-r"), fileRate);
        EXPECT_EQ(Soxi(file, "-c"), 2);
        EXPECT_EQ(Soxi(file, "-s"), fileRate);
        Sound expected;
        SndMakePcmFormat(format, fileRate, 2, 16);
        SndConvert(*sine, *expected, format);
        const std::vector<uint8_t> decoded = SoxDecode(file, 16);
        ASSERT_EQ(decoded.size(), static_cast<size_t>(fileRate) * 4);
        EXPECT_GT(Snr(expected->SndData, decoded.data(), decoded.size() / 2), bits == 8 ? 25 : 30);
    }
}

// The encoder takes every level, mono and many channels at the lowest rate.
TEST(Ogg, EncodesAtEveryLevel) {
    TempDir dir;
    const std::string file = dir / "q.ogg";
    for (const int32_t level : {0, 10}) {
        for (const int32_t channels : {1, 8}) {
            OggSetQuality(level);
            Sound snd;
            MakeSine(*snd, 4000, 8000, channels);
            WriteOgg(file, *snd);
            EXPECT_EQ(Soxi(file, "-c"), channels);
            EXPECT_EQ(Soxi(file, "-s"), 4000);
        }
    }
    OggSetQuality(4);
}

// Vorbis orders 7.1 otherwise than WAVE: ffmpeg finds each channel where it was. Every channel
// has its own frequency, low enough for the band-limited LFE channel.
TEST(Ogg, SurroundChannelsKeepTheirPlaces) {
    TempDir dir;
    const std::string file = dir / "eight.ogg";
    Sound snd;
    SndMakeSilence(*snd, 48000, 48000, kSurround, 16);
    auto* samples = reinterpret_cast<int16_t*>(snd->SndData);
    for (int i = 0; i < 48000; ++i)
        for (int c = 0; c < kSurround; ++c)
            samples[i * kSurround + c] = static_cast<int16_t>(std::lround(8000.0 * std::sin(0.002 * i * (c + 1))));
    WriteOgg(file, *snd);
    ASSERT_EQ(Shell("ffmpeg -v error -y -i '" + file + "' -f s16le '" + file + ".raw'"), 0);
    const std::vector<uint8_t> theirs = ReadBytes(file + ".raw");
    ASSERT_EQ(theirs.size(), 48000U * 2 * kSurround);
    MviRec rec;
    MviOpen(rec, file, K_AUTO, {});
    Sound back;
    MviSndLoad(rec, *back, 0, 48000, 0);
    MviClose(rec);
    ASSERT_EQ(back->frames, 48000);
    for (int c = 0; c < kSurround; ++c) {
        EXPECT_EQ(Nearest(snd->SndData, theirs.data(), c), c);
        EXPECT_EQ(Nearest(snd->SndData, back->SndData, c), c);
    }
}

// What sox and ffmpeg encode we decode to what sox decodes, by loads in order and by position.
TEST(Ogg, ReadsWhatSoxAndFfmpegWrite) {
    TempDir dir;
    const std::string file = dir / "theirs.ogg";
    for (const std::string& make :
         {"sox -n -r 32000 -c 2 '" + file + "' synth 1.5 sine 300 sine 700 gain -3",
          "ffmpeg -v error -y -f lavfi -i sine=f=440:d=1.5:r=16000 -c:a libvorbis '" + file + "'"}) {
        SCOPED_TRACE(make);
        ASSERT_EQ(Shell(make), 0);
        const std::vector<uint8_t> theirs = SoxDecode(file, 16);
        FFInfoRec info;
        OggInfo(file, info);
        const int channels = info.pcmWaveFormat.channels;
        ASSERT_GT(channels, 0);
        EXPECT_EQ(static_cast<size_t>(info.sampleFrames) * 2 * channels, theirs.size());
        EXPECT_EQ(info.pcmWaveFormat.samplesPerSec, static_cast<uint32_t>(Soxi(file, "-r")));
        EXPECT_EQ(info.audioCompression, "Ogg Vorbis audio codec");
        EXPECT_TRUE(info.audioReadable);

        QOggFile rec;
        OggOpen(rec, file);
        std::vector<uint8_t> ours;
        for (int32_t pos = 0;;) {
            Sound snd;
            OggLoad(rec, *snd, pos, 1000, mvi_flags::kSequential);
            if (snd->frames == 0) break;
            ours.insert(ours.end(), snd->SndData, snd->SndData + int64_t{snd->frames} * 2 * channels);
            pos += snd->frames;
        }
        ASSERT_EQ(ours.size(), theirs.size());
        EXPECT_LE(MaxDiff16(theirs, ours.data(), ours.size()), 1);
        // By position, and at and past the end.
        Sound part;
        OggLoad(rec, *part, 5000, 300, 0);
        ASSERT_EQ(part->frames, 300);
        EXPECT_EQ(std::memcmp(part->SndData, ours.data() + int64_t{5000} * 2 * channels, size_t{600} * channels), 0);
        const int32_t total = info.sampleFrames;
        OggLoad(rec, *part, total - 10, 300, 0);
        EXPECT_EQ(part->frames, 10);
        for (const int32_t position : {total, total + 5000}) {
            OggLoad(rec, *part, position, 300, 0);
            EXPECT_EQ(part->frames, 0);
        }
        OggSave(rec, *part);  // a reader writes nothing
        OggClose(rec);
    }
}

// Files with bytes changed at random open and read, or fail with an error, and leave nothing
// allocated.
TEST(Ogg, MutatedFilesFailCleanly) {
    TempDir dir;
    const std::string source = dir / "src.ogg";
    ASSERT_EQ(Shell("sox -n -r 16000 -c 2 '" + source + "' synth 0.5 sine 300"), 0);
    const std::vector<uint8_t> original = ReadBytes(source);
    uint32_t state = 777;
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> bytes = original;
        for (int i = 0; i < 1 + round % 8; ++i) {
            state = state * 1103515245U + 12345U;
            bytes[(state >> 8) % bytes.size()] = static_cast<uint8_t>(state >> 24);
        }
        if (round % 5 == 0) bytes.resize((state >> 4) % bytes.size());
        WriteBytes(dir / "m.ogg", bytes);
        ErrorOf([&] {
            QOggFile rec;
            OggOpen(rec, dir / "m.ogg");
            for (int32_t pos = 0; pos < 20000;) {
                Sound snd;
                OggLoad(rec, *snd, pos, 3000, mvi_flags::kSequential);
                if (snd->frames == 0) break;
                pos += snd->frames;
            }
            OggClose(rec);
        });
    }
    EXPECT_EQ(MemCount(), 0);
}

TEST(Ogg, NotAnOggFile) {
    TempDir dir;
    WriteBytes(dir / "x.ogg", std::vector<uint8_t>(5000, 'x'));
    FFInfoRec info;
    EXPECT_EQ(ErrorOf([&] { OggInfo(dir / "x.ogg", info); }), std::make_pair(12, 6));
    EXPECT_EQ(ErrorOf([&] { OggInfo(dir / "missing.ogg", info); }), std::make_pair(12, 6));
    EXPECT_EQ(MemCount(), 0);
}

TEST(Ogg, AnEncoderThatCannotBeMadeIsCreateFailure) {
    TempDir dir;
    {
        Sound sine;
        MakeSine(*sine, 100, 22050, 1);
        QOggFile rec;
        OggCreate(rec, dir / "missing/x.ogg");
        EXPECT_EQ(ErrorOf([&] { OggSave(rec, *sine); }), std::make_pair(12, 8));
        OggClose(rec);
    }
    EXPECT_EQ(MemCount(), 0);
}

}  // namespace

namespace {

using namespace kiv;
using namespace kiv_test;

// Both sound formats behind the universal handle: written from 8-bit sound, described, read, and
// found by their content under the other's name.
TEST(SoundFiles, ThroughTheUniversalHandle) {
    TempDir dir;
    Sound sine;
    MakeSine(*sine, 22050, 22050, 1);
    Sound input;
    KivWaveFormat format{};
    SndMakePcmFormat(format, 22050, 1, 8);
    SndConvert(*sine, *input, format);
    for (const auto& [name, id, bits] : {std::tuple{"s.wav", 12, 8}, std::tuple{"s.ogg", 19, 16}}) {
        SCOPED_TRACE(name);
        UniRec out;
        UniCreate(out, dir / name);
        UniSndSave(out, *input);
        UniClose(out);
        std::filesystem::copy_file(dir / name, dir / (std::string(name) + (id == 12 ? ".ogg" : ".wav")));
        for (const std::string& file : {dir / name, dir / (std::string(name) + (id == 12 ? ".ogg" : ".wav"))}) {
            QUniInfo info;
            ASSERT_TRUE(UniInfo(file, info, 1, false, {}));
            EXPECT_EQ(info.formatId, id);
            EXPECT_EQ(info.kind, UniKind::Movie);
            EXPECT_TRUE(info.audio.readable);
            EXPECT_EQ(info.audio.bits, bits);
            EXPECT_EQ(info.audio.sampleFrames, 22050);
            UniRec uni;
            UniOpen(uni, info);
            Sound snd;
            UniSndLoad(uni, *snd, 22000, 100, 0);
            EXPECT_EQ(snd->frames, 50);
            UniClose(uni);
        }
    }
}

}  // namespace
