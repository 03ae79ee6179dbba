/*
 * Checks how a save record takes its settings and how they are resolved before writing. The tests
 * start from a record reset for video or sound, mostly pick a format, and read the fields back
 * after the setters have run. Format and mode together decide the codec name, whether options
 * exist and which fields a setter may touch. The last two tests run FFSavePrepare, which leaves
 * the resolved size, depth and codec in the record and the resolved sound format in its last
 * argument.
 */
#include "engine/output_settings.h"

#include <gtest/gtest.h>

#include "formats/ff_basic.h"
#include "formats/ff_info.h"
#include "formats/movie/avi_codecs.h"
#include "foundation/errors.h"
#include "foundation/memory.h"
#include "media/sound.h"

namespace kiv {
namespace {

using namespace format_id;

// The reset comes first, so the format is chosen on a record that already has its mode and
// defaults. K_AUTO skips the second step and keeps what the reset left.
FFSaveRec Fresh(int32_t mode, int32_t format = K_AUTO) {
    FFSaveRec rec;
    FFSaveReset(rec, mode);
    if (format != K_AUTO) FFSaveSetFormat(rec, format);
    return rec;
}

KivWaveFormat Pcm(int32_t rate, int32_t channels, int32_t bits) {
    KivWaveFormat format{};
    SndMakePcmFormat(format, rate, channels, bits);
    return format;
}

TEST(OutputSettings, CodecNamesFollowTheFormatTheCodecAndTheMode) {
    struct Case {
        int32_t mode, format;
        int32_t codec;  // K_AUTO: the reset value
        const char* name;
    };
    // Rows with this value never reach FFSaveSetCodec, so they pin the default codec of their
    // format.
    constexpr int32_t kReset = K_AUTO;
    // Some rows use codecs a format does not name: TIFF 6 falls back to the uncompressed text,
    // while HAV 2 and MPEG 5 give N/A. A format that does not fit the mode, such as TIFF for sound
    // or WAV for video, gets the plain text of that mode.
    const Case cases[] = {
        {kVideoSettings, K_AUTO, kReset, "Uncompressed, full frames"},
        {kAudioSettings, K_AUTO, kReset, "Uncompressed, PCM"},
        {kVideoSettings, kJpeg, kReset, "JPEG quality: 85%"},
        {kVideoSettings, kPng, kReset, "PNG compression level: 7 of 9"},
        {kVideoSettings, kPng, 3, "PNG compression level: 3 of 9"},
        {kVideoSettings, kTiff, kReset, "Variable-Length-Code LZW"},
        {kVideoSettings, kTiff, 2, "CCITT modified Huffman RLE"},
        {kVideoSettings, kTiff, 3, "CCITT Group 3 fax encoding"},
        {kVideoSettings, kTiff, 4, "CCITT Group 4 fax encoding"},
        {kVideoSettings, kTiff, 7, "JPEG DCT compression"},
        {kVideoSettings, kTiff, 32773, "PackBits (Macintosh RLE)"},
        {kVideoSettings, kTiff, 32946, "Deflate compression (ZIP)"},
        {kVideoSettings, kTiff, 6, "Uncompressed, full frames"},
        {kAudioSettings, kTiff, 1, "Uncompressed, PCM"},
        {kVideoSettings, kTga, kReset, "Run Length Encoding (RLE)"},
        {kVideoSettings, kTga, 0, "Uncompressed, full frames"},
        {kVideoSettings, kSgi, kReset, "Run Length Encoding (RLE)"},
        {kVideoSettings, kSgi, 0, "Uncompressed, full frames"},
        {kVideoSettings, kSun, kReset, "Run Length Encoding (RLE)"},
        {kVideoSettings, kSun, 0, "Uncompressed, full frames"},
        {kVideoSettings, kPcx, kReset, "Run Length Encoding (RLE)"},
        {kVideoSettings, kPnm, kReset, "Binary encoded"},
        {kVideoSettings, kPnm, 1, "ASCII encoded"},
        {kVideoSettings, kHav, kReset, "HAV-FAST compression"},
        {kVideoSettings, kHav, 0, "HAV-BEST compression"},
        {kVideoSettings, kHav, 2, "N/A"},
        {kAudioSettings, kHav, kReset, "Uncompressed, PCM"},
        {kVideoSettings, kFlic, kReset, "RLE + pixel difference from previous frame"},
        {kVideoSettings, kMpeg, kReset, "MPEG-1 format"},
        {kVideoSettings, kMpeg, 1, "MPEG-VCD format"},
        {kVideoSettings, kMpeg, 2, "MPEG-2 format"},
        {kVideoSettings, kMpeg, 3, "MPEG-SVCD format"},
        {kVideoSettings, kMpeg, 4, "MPEG-DVD format"},
        {kVideoSettings, kMpeg, 5, "N/A"},
        {kAudioSettings, kMpeg, kReset, "MPEG Layer-II, bitrate: 224 kilobit/s"},
        {kAudioSettings, kMpegAudio, kReset, "MPEG Layer-II, bitrate: 224 kilobit/s"},
        {kAudioSettings, kOgg, kReset, "Ogg Vorbis, quality: 4 of 10"},
        {kAudioSettings, kAvi, kReset, "Uncompressed, PCM"},
        {kVideoSettings, kWav, kReset, "Uncompressed, full frames"},
        {kVideoSettings, 42, kReset, "Uncompressed, full frames"},
    };
    for (const Case& c : cases) {
        FFSaveRec rec = Fresh(c.mode, c.format);
        if (c.codec != kReset) FFSaveSetCodec(rec, c.codec);
        EXPECT_EQ(FFSaveCodecName(rec), c.name) << c.format << " " << c.codec;
    }
    // The expected name is looked up from the fourCC in the fresh record, so this check does not
    // depend on which codec is the default.
    const FFSaveRec avi = Fresh(kVideoSettings, kAvi);
    EXPECT_EQ(FFSaveCodecName(avi), AVIGetVideoName(avi.aviCodec.fourCC));
}

TEST(OutputSettings, OptionsExistByFormatAndMode) {
    // The same format can differ by mode: MPEG has options in both, TGA and AVI only for video,
    // Ogg only for sound, and WAV in neither.
    for (const int32_t format : {kTga, kAvi, kHav, kJpeg, kPng, kTiff, kMpeg, kSgi, kSun, kPnm})
        EXPECT_TRUE(Fresh(kVideoSettings, format).hasOptions) << format;
    for (const int32_t format : {kPcx, kBmp, kFlic, kWav, kXpm, kMpegAudio, kOgg})
        EXPECT_FALSE(Fresh(kVideoSettings, format).hasOptions) << format;
    for (const int32_t format : {kMpeg, kMpegAudio, kOgg}) EXPECT_TRUE(Fresh(kAudioSettings, format).hasOptions);
    for (const int32_t format : {kWav, kTga, kAvi}) EXPECT_FALSE(Fresh(kAudioSettings, format).hasOptions);
}

TEST(OutputSettings, SettersReachOnlyTheirFormat) {
    FFSaveRec mpeg = Fresh(kVideoSettings, kMpeg);
    // Byte rates are stored as bit rates, times 8: 100, 200 and 50 become 800, 1600 and 400. The
    // maximum comes before the minimum in the arguments.
    FFSaveSetByteRate(mpeg, 100, 200, 50, true);
    EXPECT_EQ(mpeg.mpegBitRate, 800);
    EXPECT_EQ(mpeg.mpegMaxBitRate, 1600);
    EXPECT_EQ(mpeg.mpegMinBitRate, 400);
    EXPECT_TRUE(mpeg.mpegConstantRate);
    FFSaveSetBitRate(mpeg, 3000, K_AUTO, K_AUTO, false);
    EXPECT_EQ(mpeg.mpegMaxBitRate, 0) << "a bound of K_AUTO is no bound";
    FFSaveSetQuality(mpeg, 1);
    EXPECT_TRUE(mpeg.mpegQualityFlag);

    FFSaveRec audio = Fresh(kAudioSettings, kMpegAudio);
    // For MPEG sound the rate lands in mpegAudioBitRate, and the video rate keeps its default of
    // 1700.
    FFSaveSetBitRate(audio, 128, 0, 0, false);
    EXPECT_EQ(audio.mpegAudioBitRate, 128);
    EXPECT_EQ(audio.mpegBitRate, 1700);

    FFSaveRec jpeg = Fresh(kVideoSettings, kJpeg);
    FFSaveSetQuality(jpeg, 40);
    // Codec 0 would turn off run lengths in a TGA record, but on a JPEG record neither it nor the
    // key frame rate may spill into the TGA and HAV fields.
    FFSaveSetCodec(jpeg, 0);
    FFSaveSetKeyFrameRate(jpeg, 3);
    EXPECT_EQ(jpeg.jpegQuality, 40);
    EXPECT_EQ(jpeg.tgaRle, 1);
    EXPECT_EQ(jpeg.havKeyFrameRate, 25);

    FFSaveRec avi = Fresh(kVideoSettings, kAvi);
    FFSaveSetQuality(avi, 70);
    FFSaveSetKeyFrameRate(avi, 12);
    // AVI keeps this rate in bytes, so 800 / 8 gives the 100 checked below. The three settings
    // come before the codec change, so that the change has something to preserve.
    FFSaveSetBitRate(avi, 800, 0, 0, false);
    FFSaveSetCodec(avi, static_cast<int32_t>(FFMakeFourCC('D', 'I', 'B', ' ')));
    EXPECT_EQ(avi.aviCodec.fourCC, FFMakeFourCC('D', 'I', 'B', ' '));
    EXPECT_EQ(avi.aviCodec.quality, 70) << "a new codec keeps the quality, key frames and data rate";
    EXPECT_EQ(avi.aviCodec.keyFrameRate, 12);
    EXPECT_EQ(avi.aviCodec.dataRate, 100);
}

TEST(OutputSettings, CustomInfoKeepsSixteenTagsAndTheLastOfEachName) {
    FFSaveRec rec = Fresh(kVideoSettings, kAvi);
    // Tag names are cut to four characters, so INAMX is stored as INAM. The later INAM still takes
    // a slot of its own, and the text of 300 characters is cut to 255.
    FFSaveAddCustomInfo(rec, "INAMX", "first");
    FFSaveAddCustomInfo(rec, "ICMT", std::string(300, 'c'));
    FFSaveAddCustomInfo(rec, "INAM", "second");
    EXPECT_EQ(rec.tags[0].tag, "INAM");
    EXPECT_EQ(rec.tags[1].text.size(), 255U);
    // Slot 4 of infoTexts belongs to INAM and slot 0 to IART. Of the two INAM entries the last
    // wins, the same entry 2 that the search returns.
    FFSaveInfoFromCustom_(rec);
    EXPECT_EQ(rec.infoTexts[4], "second");
    EXPECT_EQ(FFSaveFindCustomInfo_(rec, "INAM"), 2);
    EXPECT_EQ(FFSaveFindCustomInfo_(rec, "IART"), -1);
    rec.infoTexts[4] = "renamed";
    rec.infoTexts[0] = "artist";
    // Writing back changes only the last INAM, entry 2, and leaves entry 0 alone. IART had no
    // entry, so it is appended as entry 3.
    FFSaveCustomFromInfo_(rec);
    EXPECT_EQ(rec.tags[0].text, "first");
    EXPECT_EQ(rec.tags[2].text, "renamed");
    EXPECT_EQ(rec.tagCount, 4);
    EXPECT_EQ(rec.tags[3].tag, "IART");
    // Four entries are present, so the count reaches 16 after twelve of these twenty calls and
    // must stay there.
    for (int i = 0; i < 20; ++i) FFSaveAddCustomInfo(rec, "ISFT", "x");
    EXPECT_EQ(rec.tagCount, 16);
    FFSaveClearCustomInfo(rec);
    EXPECT_EQ(rec.tagCount, 0);
    EXPECT_TRUE(rec.infoTexts[0].empty());
}

TEST(OutputSettings, PrepareResolvesTheCodecSizeAndSoundFormat) {
    const FFSaveRec noAudio = Fresh(kAudioSettings);
    const KivWaveFormat cd = Pcm(44100, 2, 16);
    KivWaveFormat out{};

    FFSaveRec mpeg = Fresh(kVideoSettings, kMpeg);
    // MPEG sizes go down to a multiple of 16: 321 becomes 320 and 247 becomes 240.
    FFSavePrepare(mpeg, 321, 247, 24, noAudio, cd, out);
    EXPECT_EQ(mpeg.width, 320);
    EXPECT_EQ(mpeg.height, 240);
    EXPECT_EQ(mpeg.bitRate, 1700);
    FFSavePrepare(mpeg, 8, 7, 24, noAudio, cd, out);
    EXPECT_EQ(mpeg.width, 16) << "an MPEG frame is at least one macroblock";
    EXPECT_EQ(mpeg.height, 16);
    KivWaveFormat mono8 = Pcm(22050, 1, 8);
    // The same variable is input and output here, so the result must come out right in place. A
    // block is then one channel of two bytes.
    FFSavePrepare(mpeg, 320, 240, 24, noAudio, mono8, mono8);
    EXPECT_EQ(mono8.bitsPerSample, 16);
    EXPECT_EQ(mono8.samplesPerSec, 32000U);
    EXPECT_EQ(mono8.blockAlign, 2);

    FFSaveRec video = Fresh(kVideoSettings);
    const FFSaveRec wav = Fresh(kAudioSettings, kWav);
    // No video format was chosen, so the record takes over the format of the sound settings, with
    // depth 0 as there are no pictures.
    FFSavePrepare(video, 320, 240, 24, wav, cd, out);
    EXPECT_EQ(video.formatId, kWav) << "an audio-only conversion writes through the video settings";
    EXPECT_EQ(video.depth, 0);
    EXPECT_EQ(SndFormatCmp(out, cd), 0);

    FFSaveRec png = Fresh(kVideoSettings, kPng);
    FFSaveRec ogg = Fresh(kAudioSettings, kOgg);
    FFSaveSetQuality(ogg, 9);
    KivWaveFormat low = Pcm(6000, 1, 8);
    // The Ogg quality travels from the sound record into the PNG record, and the sound format is
    // raised from 6000 Hz and 8 bits to 8000 Hz and 16 bits.
    FFSavePrepare(png, 100, 50, 15, ogg, low, out);
    EXPECT_EQ(png.codec, 7);
    EXPECT_EQ(png.depth, FFGetBpp(kPng, 15));
    EXPECT_EQ(png.audioQuality, 9);
    EXPECT_EQ(out.samplesPerSec, 8000U);
    EXPECT_EQ(out.bitsPerSample, 16);
}

TEST(OutputSettings, PrepareSettlesAnAviCodec) {
    FFSaveRec avi = Fresh(kVideoSettings, kAvi);
    KivWaveFormat out{};
    FFSavePrepare(avi, 320, 240, 24, Fresh(kAudioSettings), Pcm(44100, 2, 16), out);
    // No particular codec is expected: whichever is settled on, codec and aviCodec must agree on
    // it, and no error may be pending.
    EXPECT_TRUE(NoError());
    EXPECT_GT(avi.depth, 0);
    EXPECT_EQ(static_cast<uint32_t>(avi.codec), avi.aviCodec.fourCC);
    EXPECT_EQ(avi.width, 320);
    EXPECT_EQ(avi.height, 240);
}

}  // namespace
}  // namespace kiv
