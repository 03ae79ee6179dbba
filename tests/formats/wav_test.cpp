// WAVE files: ours read by sox, sox's and ffmpeg's read by us (PCM of every width, float, A-law,
// u-law and both ADPCM forms), extra chunks around the data, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/movie/avi_names.h"
#include "formats/movie/ff_wav.h"
#include "formats/mvi_dispatch.h"
#include "sound_tools.h"
#include "test_util.h"

namespace {

using namespace kiv;
using namespace kiv_test;

void Append(std::vector<uint8_t>& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
void AppendU32(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void AppendChunk(std::vector<uint8_t>& bytes, std::string_view id, const std::vector<uint8_t>& body) {
    Append(bytes, id);
    AppendU32(bytes, static_cast<uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) bytes.push_back(0);
}

std::vector<uint8_t> Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits,
                            size_t size = 18) {
    const KivWaveFormat f{tag, channels, rate, rate * blockAlign, blockAlign, bits, 0};
    std::vector<uint8_t> bytes(size);
    std::memcpy(bytes.data(), &f, std::min(size, sizeof f));
    return bytes;
}

// A RIFF WAVE file of the chunks given, with the RIFF size of its body.
std::vector<uint8_t> Wave(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks) {
    std::vector<uint8_t> body;
    Append(body, "WAVE");
    for (const auto& [id, data] : chunks) AppendChunk(body, id, data);
    std::vector<uint8_t> file;
    AppendChunk(file, "RIFF", body);
    return file;
}

std::vector<uint8_t> Ramp(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

// The whole sound of a file, read in loads of count frames one after the other.
std::vector<uint8_t> ReadAll(const std::string& file, int32_t count = 10000) {
    MviRec rec;
    MviOpen(rec, file, K_AUTO, {});
    std::vector<uint8_t> all;
    for (int32_t pos = 0;;) {
        Sound snd;
        MviSndLoad(rec, *snd, pos, count, mvi_flags::kSequential);
        if (snd->frames == 0) break;
        all.insert(all.end(), snd->SndData, snd->SndData + int64_t{snd->frames} * snd->format.blockAlign);
        pos += snd->frames;
    }
    MviClose(rec);
    return all;
}

FFInfoRec Info(const std::string& file) {
    FFInfoRec info;
    WAVInfo(file, info);
    return info;
}

TEST(Wav, OurFilesReadBySoxWithTheirPadByte) {
    TempDir dir;
    for (const auto& [frames, channels, bits, size] :
         {std::tuple{1000, 1, 8, 1046}, std::tuple{1001, 1, 8, 1048}, std::tuple{44100, 2, 16, 176446}}) {
        const std::string file = dir / ("out" + std::to_string(frames) + ".wav");
        Sound snd;
        SndMakeSilence(*snd, frames, 22050, channels, bits);
        const std::vector<uint8_t> content = Ramp(static_cast<size_t>(frames) * channels * bits / 8);
        std::memcpy(snd->SndData, content.data(), content.size());
        MviRec rec;
        MviCreate(rec, file, 0, 0);
        MviSndSave(rec, *snd);
        EXPECT_EQ(MviGetState(rec).currentSample, frames);
        MviClose(rec);
        EXPECT_EQ(ReadBytes(file).size(), static_cast<size_t>(size));
        EXPECT_EQ(Soxi(file, "-r"), 22050);
        EXPECT_EQ(Soxi(file, "-c"), channels);
        EXPECT_EQ(Soxi(file, "-s"), frames);
        EXPECT_EQ(SoxDecode(file, bits), content);
        EXPECT_EQ(ReadAll(file), content);
    }
}

TEST(Wav, SecondFormatIsWrittenUnchangedUnderTheFirstHeader) {
    TempDir dir;
    const std::string file = dir / "two.wav";
    Sound a, b;
    SndMakeSilence(*a, 10, 8000, 1, 16);
    SndMakeSilence(*b, 3, 8000, 2, 8);
    MviRec rec;
    MviCreate(rec, file, 0, 0);
    MviSndSave(rec, *a);
    MviSndSave(rec, *b);
    MviClose(rec);
    const std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_EQ(bytes.size(), 46U + 20 + 6);
    EXPECT_EQ(bytes[22], 1);  // mono, as the first sound
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 66, bytes.end()), std::vector<uint8_t>(6, 128));
}

// Samples beyond what the 32-bit sizes can describe are refused, and nothing of them is written.
TEST(Wav, DataBeyondTheSizeFieldsIsRefused) {
    TempDir dir;
    const std::string file = dir / "big.wav";
    Sound snd;
    SndMakeSilence(*snd, 50, 8000, 1, 16);
    WAVFile rec;
    WAVCreate(rec, file);
    WAVSave(rec, *snd);
    const uint32_t written = rec.d.data.size;
    rec.d.data.size = 0xFFFFFFFFU - 38 - 100;  // as if almost 4 GB had been written
    EXPECT_EQ(ErrorOf([&] { WAVSave(rec, *snd); }), std::make_pair(13, 4));
    rec.d.data.size = written;
    WAVClose(rec);
    EXPECT_EQ(ReadBytes(file).size(), 46U + 100);
}

// Each encoding as sox writes it: the PCM that we deliver equals sox's decoding.
TEST(Wav, ReadsWhatSoxWrites) {
    TempDir dir;
    struct Case {
        const char* options;
        uint16_t tag;  // as the file stores it
        int bits;      // of the PCM delivered
        int tolerance;
    };
    for (const Case& c :
         {Case{"-e signed -b 16", 1, 16, 0}, Case{"-e unsigned -b 8", 1, 8, 0}, Case{"-e signed -b 24", 0xFFFE, 24, 0},
          Case{"-e floating-point -b 32", 3, 16, 1}, Case{"-e a-law", 6, 16, 0}, Case{"-e u-law", 7, 16, 0},
          Case{"-e ima-adpcm", 0x11, 16, 96}, Case{"-e ms-adpcm", 2, 16, 96}}) {
        SCOPED_TRACE(c.options);
        const std::string file = dir / "sox.wav";
        // Without dither, so that the file is the same every time; the two ADPCM decoders of one
        // stream differ by a few steps.
        ASSERT_EQ(Shell(std::string("sox -D -n -r 11025 -c 2 ") + c.options + " '" + file +
                        "' synth 1.3 sine 300 sine 1200 gain -3"),
                  0);
        const FFInfoRec info = Info(file);
        EXPECT_EQ(info.fileWaveFormat.formatTag, c.tag);
        EXPECT_EQ(info.pcmWaveFormat.bitsPerSample, c.bits);
        EXPECT_EQ(info.pcmWaveFormat.channels, 2);
        EXPECT_EQ(info.pcmWaveFormat.samplesPerSec, 11025U);
        EXPECT_TRUE(info.audioReadable);
        const std::vector<uint8_t> theirs = SoxDecode(file, c.bits);
        EXPECT_EQ(info.sampleFrames, static_cast<int32_t>(theirs.size() / static_cast<size_t>(c.bits / 8 * 2)));
        const std::vector<uint8_t> ours = ReadAll(file, 3000);
        ASSERT_EQ(ours.size(), theirs.size());
        if (c.bits == 16)
            EXPECT_LE(MaxDiff16(theirs, ours.data(), ours.size()), c.tolerance);
        else
            EXPECT_EQ(ours, theirs);
    }
}

TEST(Wav, ReadsWhatFfmpegStreamsWithSizesBeyondTheFile) {
    TempDir dir;
    const std::string file = dir / "pipe.wav";
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i sine=f=500:d=0.5:r=16000 -f wav - > '" + file + "'"), 0);
    const std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_EQ(bytes[16], 16);   // a format chunk without the extra-size word
    ASSERT_EQ(bytes[4], 0xFF);  // and a RIFF size that the stream could not fix
    const FFInfoRec info = Info(file);
    EXPECT_EQ(info.sampleFrames, 8000);
    EXPECT_EQ(info.audioCompression, "(1) PCM, uncompressed");
    EXPECT_EQ(ReadAll(file), SoxDecode(file, 16));
}

TEST(Wav, ExtraChunksAroundTheDataAreNoSound) {
    TempDir dir;
    const std::vector<uint8_t> samples = Ramp(200);
    const std::vector<uint8_t> odd = Ramp(7);
    const std::vector<uint8_t> file = Wave({{"LIST", odd},
                                            {"fmt ", Format(1, 1, 8000, 2, 16)},
                                            {"junk", {}},
                                            {"LIST", odd},
                                            {"data", samples},
                                            {"LIST", Ramp(33)}});
    WriteBytes(dir / "x.wav", file);
    EXPECT_EQ(Info(dir / "x.wav").sampleFrames, 100);
    EXPECT_EQ(ReadAll(dir / "x.wav", 7), samples);
    EXPECT_EQ(SoxDecode(dir / "x.wav", 16), samples);
}

TEST(Wav, LoadsByPositionAndAtTheEnd) {
    TempDir dir;
    const std::string file = dir / "s.wav";
    Sound snd;
    MakeSine(*snd, 44100, 44100, 2);
    MviRec out;
    MviCreate(out, file, 0, 0);
    MviSndSave(out, *snd);
    MviClose(out);

    WAVFile rec;
    WAVOpen(rec, file);
    EXPECT_EQ(rec.d.sl.unitsTotal, 44100);
    EXPECT_EQ(rec.d.sl.framesPerUnit, 1.0);
    Sound part;
    WAVLoad(rec, *part, 44000, 1000, 0);
    ASSERT_EQ(part->frames, 100);
    EXPECT_EQ(std::memcmp(part->SndData, snd->SndData + int64_t{44000} * 4, 400), 0);
    for (const int32_t position : {44100, 50000}) {
        WAVLoad(rec, *part, position, 1000, 0);
        EXPECT_EQ(part->frames, 0) << position;
        WAVLoad(rec, *part, position, 1000, mvi_flags::kSequential);
        EXPECT_EQ(part->frames, 0) << position;
    }
    WAVLoad(rec, *part, 123, 10, 0);
    ASSERT_EQ(part->frames, 10);
    EXPECT_EQ(std::memcmp(part->SndData, snd->SndData + int64_t{123} * 4, 40), 0);
    WAVClose(rec);
}

// A seek into a compressed file lands on the frame asked for, not on the start of its block.
TEST(Wav, SeeksInAdpcmToTheFrameAskedFor) {
    TempDir dir;
    const std::string file = dir / "ima.wav";
    ASSERT_EQ(Shell("sox -n -r 8000 -c 1 -e ima-adpcm '" + file + "' synth 2 sine 300"), 0);
    const std::vector<uint8_t> whole = ReadAll(file);
    WAVFile rec;
    WAVOpen(rec, file);
    EXPECT_GT(rec.d.sl.framesPerUnit, 100);
    for (const int32_t position : {0, 1, 1000, 1017, 15000}) {
        Sound part;
        WAVLoad(rec, *part, position, 200, 0);
        ASSERT_EQ(part->frames, 200) << position;
        EXPECT_EQ(std::memcmp(part->SndData, whole.data() + int64_t{2} * position, 400), 0) << position;
    }
    Sound end;
    WAVLoad(rec, *end, static_cast<int32_t>(whole.size() / 2), 200, 0);
    EXPECT_EQ(end->frames, 0);
    WAVClose(rec);
}

// A seek gives the frames that reading from the start gives, in every compressed format that
// ffmpeg writes into WAVE: also where the decoder's state goes from block to block (GSM, MPEG
// audio, AC-3), and in whatever order the positions come.
TEST(Wav, SeeksInEveryCompressedFormatGiveWhatReadingInOrderGives) {
    TempDir dir;
    const struct {
        const char* codec;
        int rate;
    } cases[] = {{"adpcm_ima_wav", 22050}, {"adpcm_ms", 22050},   {"libgsm_ms", 8000}, {"pcm_alaw", 8000},
                 {"mp2", 44100},           {"libmp3lame", 44100}, {"ac3", 48000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string file = dir / (std::string(c.codec) + ".wav");
        ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=997:sample_rate=" + std::to_string(c.rate) +
                        ":duration=3.1 -af volume=0.5 -c:a " + c.codec + " '" + file + "'"),
                  0);
        const std::vector<uint8_t> whole = ReadAll(file, 3000);
        const auto frames = static_cast<int32_t>(whole.size() / 2);
        ASSERT_GT(frames, 3 * c.rate);
        MviRec rec;
        MviOpen(rec, file, K_AUTO, {});
        for (const int32_t position : {frames / 2, 1, 0, 4000, 1151, 1153, 23456, frames - 100, 2 * c.rate, 3}) {
            Sound part;
            MviSndLoad(rec, *part, position, 300, 0);
            const int32_t expected = std::min(300, frames - position);
            ASSERT_EQ(part->frames, expected) << position;
            EXPECT_EQ(std::memcmp(part->SndData, whole.data() + int64_t{2} * position, 2 * size_t(expected)), 0)
                << position;
        }
        MviClose(rec);
    }
}

// MPEG audio and AC-3 inside WAVE, whole and cut inside their last frame: every whole frame is
// decoded as ffmpeg decodes it, and a frame that the file cuts short is left out (ffmpeg decodes
// what there is of it).
TEST(Wav, FramedSoundDecodesEveryWholeFrameAndNoCutOne) {
    TempDir dir;
    const struct {
        const char* codec;
        size_t frameBytes;  // of 16-bit stereo PCM that one frame decodes to
    } cases[] = {{"mp2", 1152 * 4}, {"libmp3lame", 1152 * 4}, {"ac3", 1536 * 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string file = dir / (std::string(c.codec) + ".wav");
        ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i sine=frequency=997:sample_rate=44100:duration=3.33 -af "
                        "volume=0.5 -ac 2 -c:a " +
                        std::string(c.codec) + " '" + file + "'"),
                  0);
        const auto size = static_cast<uintmax_t>(ReadBytes(file).size());
        for (const uintmax_t cut : {uintmax_t{0}, uintmax_t{100}}) {
            SCOPED_TRACE(cut);
            if (cut > 0) std::filesystem::resize_file(file, size - cut);
            const std::string raw = file + ".raw";
            ASSERT_EQ(Shell("ffmpeg -v error -y -i '" + file + "' -f s16le -c:a pcm_s16le '" + raw + "'"), 0);
            std::vector<uint8_t> theirs = ReadBytes(raw);
            if (cut > 0) theirs.resize(theirs.size() - c.frameBytes);
            const std::vector<uint8_t> ours = ReadAll(file, 3000);
            EXPECT_EQ(Info(file).sampleFrames, static_cast<int32_t>(theirs.size() / 4));
            EXPECT_EQ(ours.size(), theirs.size());
            EXPECT_TRUE(ours == theirs) << "the largest difference is " << MaxDiff16(theirs, ours.data(), ours.size());
        }
    }
}

TEST(Wav, DamagedFiles) {
    TempDir dir;
    const std::vector<uint8_t> samples = Ramp(400);
    const auto fmt = Format(1, 2, 8000, 4, 16);
    std::vector<uint8_t> cut = Wave({{"fmt ", fmt}, {"data", samples}});
    cut.resize(cut.size() - 103);  // 74 whole frames and part of one remain
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::pair<int32_t, int32_t> error;
        int32_t frames;
    };
    std::vector<uint8_t> noByteRate = fmt;
    std::fill_n(noByteRate.begin() + 8, 4, 0);
    std::vector<uint8_t> cutList = Wave({{"fmt ", fmt}, {"LIST", Ramp(100)}, {"data", samples}});
    cutList.resize(60);
    std::vector<uint8_t> zeros = Wave({{"fmt ", fmt}});
    for (int i = 0; i < 1000; ++i) AppendChunk(zeros, "zero", {});
    const Case cases[] = {
        {"cut", cut, {0, 0}, 74},
        {"short format", Wave({{"fmt ", Format(1, 2, 8000, 4, 16, 16)}, {"data", samples}}), {0, 0}, 100},
        {"no byte rate", Wave({{"fmt ", noByteRate}, {"data", samples}}), {0, 0}, 100},
        {"block alignment 0", Wave({{"fmt ", Format(1, 2, 8000, 0, 16)}, {"data", samples}}), {13, 1}, 0},
        {"format of 14 bytes", Wave({{"fmt ", Format(1, 2, 8000, 4, 16, 14)}, {"data", samples}}), {13, 1}, 0},
        {"no data", zeros, {13, 1}, 0},
        {"no format", Wave({{"data", samples}}), {13, 1}, 0},
        {"not a wave", std::vector<uint8_t>(100, 'x'), {13, 1}, 0},
        {"empty", {}, {13, 1}, 0},
        {"cut inside a chunk before the data", cutList, {13, 3}, 0},
        {"format beyond the file", std::vector<uint8_t>(cut.begin(), cut.begin() + 30), {13, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "d.wav", c.bytes);
        FFInfoRec info;
        EXPECT_EQ(ErrorOf([&] { WAVInfo(dir / "d.wav", info); }), c.error);
        if (c.error.first == 0) {
            EXPECT_EQ(ReadAll(dir / "d.wav", 33).size(), static_cast<size_t>(c.frames) * 4);
        }
    }
    EXPECT_EQ(FileCount(), 0);
}

// Files with bytes changed at random open and read, or fail with an error, and leave nothing
// allocated or open.
TEST(Wav, MutatedFilesFailCleanly) {
    TempDir dir;
    const std::string source = dir / "src.wav";
    for (const char* encoding : {"signed -b 16", "ima-adpcm", "ms-adpcm"}) {
        ASSERT_EQ(Shell(std::string("sox -n -r 8000 -c 2 -e ") + encoding + " '" + source + "' synth 0.2 sine 300"), 0);
        const std::vector<uint8_t> original = ReadBytes(source);
        uint32_t state = 12345;
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> bytes = original;
            for (int i = 0; i < 1 + round % 4; ++i) {
                state = state * 1103515245U + 12345U;
                const size_t at = (state >> 8) % std::min<size_t>(bytes.size(), round % 2 == 0 ? 80 : bytes.size());
                bytes[at] = static_cast<uint8_t>(state >> 24);
            }
            if (round % 5 == 0) bytes.resize((state >> 4) % bytes.size());
            WriteBytes(dir / "m.wav", bytes);
            FFInfoRec info;
            if (ErrorOf([&] { WAVInfo(dir / "m.wav", info); }).first == 0 && info.audioReadable)
                ErrorOf([&] { ReadAll(dir / "m.wav", 777); });
        }
    }
    EXPECT_EQ(MemCount(), 0);
    EXPECT_EQ(FileCount(), 0);
}

// A file cut short while it is open: the whole blocks that remain are read, then (13, 3).
TEST(Wav, FileCutWhileOpen) {
    TempDir dir;
    const std::vector<uint8_t> samples = Ramp(400);
    WriteBytes(dir / "c.wav", Wave({{"fmt ", Format(1, 2, 8000, 4, 16)}, {"data", samples}}));
    WAVFile rec;
    WAVOpen(rec, dir / "c.wav");
    std::filesystem::resize_file(dir / "c.wav", 46 + 150);  // 37 whole frames and half of one
    Sound snd;
    WAVLoad(rec, *snd, 0, 30, 0);
    ASSERT_EQ(snd->frames, 30);
    EXPECT_EQ(std::memcmp(snd->SndData, samples.data(), 120), 0);
    WAVLoad(rec, *snd, 30, 7, mvi_flags::kSequential);
    ASSERT_EQ(snd->frames, 7);
    EXPECT_EQ(std::memcmp(snd->SndData, samples.data() + 120, 28), 0);
    EXPECT_EQ(ErrorOf([&] { WAVLoad(rec, *snd, 37, 10, mvi_flags::kSequential); }), std::make_pair(13, 3));
    WAVClose(rec);
    EXPECT_EQ(FileCount(), 0);
}

// A format without a decoder opens; its sound is there but cannot be read.
TEST(Wav, UnknownFormatOpensUnreadable) {
    TempDir dir;
    WriteBytes(dir / "u.wav", Wave({{"fmt ", Format(0x1234, 1, 8000, 4, 4)}, {"data", Ramp(40)}}));
    const FFInfoRec info = Info(dir / "u.wav");
    EXPECT_TRUE(info.hasAudio);
    EXPECT_FALSE(info.audioReadable);
    EXPECT_EQ(info.audioCompression, "(4660) Unknown codec");
}

TEST(Wav, AudioNames) {
    EXPECT_EQ(AVIGetAudioName(1), "(1) PCM, uncompressed");
    EXPECT_EQ(AVIGetAudioName(0x11), "(17) IMA ADPCM");
    EXPECT_EQ(AVIGetAudioName(0x1234), "(4660) Unknown codec");
}

}  // namespace
