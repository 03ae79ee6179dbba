/*
 * Runs whole conversions of a generated single frame into AVI files with an unknown codec, then
 * lets ffprobe name the codec actually written. The audio part needs no files: it hands copies of
 * one PCM format to the adaptation for different outputs and compares what comes back.
 */
#include "engine/conversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/output_settings.h"
#include "engine/source_buffers.h"
#include "formats/ff_basic.h"
#include "formats/ff_info.h"
#include "formats/movie/ff_mpg.h"
#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/palette.h"
#include "media/sound.h"
#include "test_util.h"

namespace kiv {
namespace {

// Video source callback that supplies pixels for block 0 only, so the movie has one frame. The
// buffer is 64 * 48 * 3 = 9216 bytes of an even grey.
void OneFrame(KivRec* rec, int32_t block) {
    if (block > 0) return;
    std::vector<uint8_t> pixels(64 * 48 * 3, 100);
    SrcSetPixels(*rec->currentBlock, pixels.data(), nullptr, 64, 48, 24);
}

// A codec that no registry entry knows: it proposes no output.
constexpr uint32_t kUnknownCodec = FFMakeFourCC('z', 'z', 'z', 'z');

// Returns the conversion's result code, kept in a local because the record is freed first.
int32_t ConvertWithUnknownCodec(const std::string& name, bool compatible) {
    KivRec* rec = KivRecAlloc();
    KivRecSetOutputFile(*rec, name, "");
    FFSaveSetCodec(rec->videoSettings, static_cast<int32_t>(kUnknownCodec));
    rec->forceCompatibility = compatible;
    rec->videoSource = OneFrame;
    const int32_t result = KivRecConvert(*rec, ConvHooks{});
    KivRecFree(rec);
    return result;
}

TEST(Conversion, AnAviCodecThatCannotCompressFallsBack) {
    kiv_test::TempDir dir;
    const int32_t blocks = MemCount();
    for (const bool compatible : {true, false}) {
        const std::string name = dir / (compatible ? "a.avi" : "b.avi");
        EXPECT_EQ(ConvertWithUnknownCodec(name, compatible), KIV_RESULT_OK);
        const std::string codec =
            kiv_test::Run("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + name + "'");
        // The expected text ends in a newline because the helper hands back ffprobe's output
        // untrimmed.
        EXPECT_EQ(codec, "cinepak\n") << "compatible " << compatible;
    }
    // Counted after both runs, so a block kept by either the compatible or the plain path shows up
    // here.
    EXPECT_EQ(MemCount(), blocks);
}

TEST(Conversion, AdaptAudioFormatFollowsTheOutput) {
    KivWaveFormat format{};
    SndMakePcmFormat(format, 22050, 1, 8);
    KivWaveFormat wav = format;
    // The DVD type is passed on purpose: it must have no effect on a WAV output.
    AdaptAudioFormat(format_id::kWav, mpeg_type::kDvd, wav);
    EXPECT_EQ(SndFormatCmp(wav, format), 0);
    KivWaveFormat mpeg = format;
    AdaptAudioFormat(format_id::kMpeg, mpeg_type::kMpeg1, mpeg);
    EXPECT_EQ(mpeg.bitsPerSample, 16);
    // MPEG-1 audio knows only 32000, 44100 and 48000 Hz, so 22050 is raised to the closest of
    // them.
    EXPECT_EQ(mpeg.samplesPerSec, 32000U);
    // A DVD takes 48000 Hz; with MPEG-2 switched off it is written as MPEG-1.
    for (const bool mpeg2 : {true, false}) {
        // The loop ends with false, which leaves MPEG-2 switched off for later tests.
        MpgEnableMPEG2(mpeg2);
        KivWaveFormat dvd = format;
        AdaptAudioFormat(format_id::kMpeg, mpeg_type::kDvd, dvd);
        EXPECT_EQ(dvd.samplesPerSec, mpeg2 ? 48000U : 32000U);
    }
    KivWaveFormat ogg = format;
    AdaptAudioFormat(format_id::kOgg, mpeg_type::kMpeg1, ogg);
    EXPECT_EQ(ogg.bitsPerSample, 16);
    EXPECT_EQ(ogg.samplesPerSec, 22050U);
    // One channel of 16 bits takes 2 bytes, so the block size has to follow the change from 8
    // bits.
    EXPECT_EQ(ogg.blockAlign, 2);
    EXPECT_EQ(MapDitherType(KIV_DITHER_DIFFUSION), kPalErrorDiffusion);
    EXPECT_EQ(MapDitherType(7), kPalNoDither);
}

}  // namespace
}  // namespace kiv
