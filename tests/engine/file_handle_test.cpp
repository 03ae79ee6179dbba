// Created file handles write through the universal handle; ffprobe and sox read the results.
#include "engine/file_handle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "formats/uni_output.h"
#include "media/sound.h"
#include "test_util.h"

namespace kiv {
namespace {

TEST(FileHandle, TheOutputFormatDecidesWhichPartsAreSetUp) {
    struct Case {
        const char* name;
        int32_t video, audio;
    };
    // The extension alone decides: AVI sets up both parts, upper case is accepted, and an unknown
    // extension leaves both formats at 0 without failing the creation.
    for (const Case& c : {Case{"a.avi", KIV_FORMAT_AVI, KIV_FORMAT_AVI}, Case{"a.wav", 0, KIV_FORMAT_WAV},
                          Case{"a.PNG", KIV_FORMAT_PNG, 0}, Case{"a.xyz", 0, 0}}) {
        const Owned<KivFileRec> file = MFileCreate(c.name);
        EXPECT_EQ(file->state, FileState::Unwritten);
        EXPECT_EQ(file->videoFormatId, c.video) << c.name;
        EXPECT_EQ(file->audioFormatId, c.audio) << c.name;
        // A part that is set up starts with defaults, and one that is not stays at zero.
        EXPECT_EQ(file->width, c.video != 0 ? 320 : 0);
        EXPECT_EQ(file->fps, c.video != 0 ? 30.0 : 0.0);
        EXPECT_EQ(file->waveFormat.samplesPerSec, c.audio != 0 ? 44100U : 0U);
    }
}

TEST(FileHandle, AudioSettingsKeepWhatIsAutomatic) {
    const Owned<KivFileRec> file = MFileCreate("a.wav");
    // K_AUTO keeps the current value of its field, so four of them leave the defaults of 44100 Hz,
    // stereo and 16 bits.
    EXPECT_TRUE(MFileSetAudioFormat(*file, K_AUTO, K_AUTO, K_AUTO, K_AUTO));
    EXPECT_EQ(file->waveFormat.samplesPerSec, 44100U);
    EXPECT_EQ(file->waveFormat.channels, 2);
    EXPECT_EQ(file->waveFormat.bitsPerSample, 16);
    EXPECT_TRUE(MFileSetAudioFormat(*file, 8000, K_AUTO, 8, K_AUTO));
    // The channel count was left automatic and is still 2, so a block is 2 * 8 / 8 = 2 bytes.
    EXPECT_EQ(file->waveFormat.blockAlign, 2);
    // A depth of 4 bits is refused, and the refused call leaves the earlier 8 bits in place.
    EXPECT_FALSE(MFileSetAudioFormat(*file, K_AUTO, K_AUTO, 4, K_AUTO));
    EXPECT_EQ(file->waveFormat.bitsPerSample, 8);
}

TEST(FileHandle, AByteRateReachesTheSettingsInKilobytes) {
    const Owned<KivFileRec> file = MFileCreate("a.mpg");
    // Rates go in as kilobytes per second and are stored as kilobits: 100 * 8 = 800 and 50 * 8 =
    // 400. The automatic maximum between them is stored as 0.
    MFileSetVideoCodec(*file, K_AUTO, K_AUTO, 100, K_AUTO, 50, true, 3);
    EXPECT_EQ(file->videoSettings.mpegBitRate, 800);
    EXPECT_EQ(file->videoSettings.mpegMaxBitRate, 0) << "no upper bound";
    EXPECT_EQ(file->videoSettings.mpegMinBitRate, 400);
    EXPECT_TRUE(file->videoSettings.mpegConstantRate);
    EXPECT_EQ(file->videoSettings.mpegAspectRatio, 3);
}

TEST(FileHandle, AFlicIsWrittenAtTheSizeSet) {
    kiv_test::TempDir dir;
    const std::string name = dir / "out.flc";
    const Owned<KivFileRec> file = MFileCreate(name);
    ASSERT_TRUE(MFileSetVideoFormat(*file, 40, 30, 24, 10.0));
    // Setting the format only fills the handle; no file exists on disk before the output is
    // started.
    EXPECT_FALSE(std::filesystem::exists(name));
    MFileStartOutput(*file);
    EXPECT_EQ(file->state, FileState::Open);
    EXPECT_EQ(file->width, 40);
    // Starting the output lowers the requested 24 bits to 8, so the frames below must take their
    // depth from the handle after the start.
    EXPECT_EQ(file->bpp, 8) << "FLIC holds 8 bits per pixel";
    for (int i = 0; i < 3; ++i) {
        Image frame;
        _imgalloc_(*frame, file->width, file->height, file->bpp, 1, "Test.frame");
        // Fills the frames with 0, 40 and 80, so that each differs from the one before.
        std::fill_n(frame->data, frame->size, static_cast<uint8_t>(i * 40));
        UniImgSave(file->uni, *frame);
    }
    // Closed here and not left to the end of the scope, because ffprobe reads the finished file
    // next.
    MFileClose(*file);
    EXPECT_EQ(
        kiv_test::Run("ffprobe -v error -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0 '" +
                      name + "'"),
        "40,30,4\n")
        << "three frames and the ring frame that closes the loop";
}

TEST(FileHandle, AVideoSettingLeavesASoundOutputItsWriter) {
    kiv_test::TempDir dir;
    const std::string name = dir / "out.wav";
    const Owned<KivFileRec> file = MFileCreate(name);
    // The handle has no video part, yet both video calls come before the sound is set up; the WAV
    // must still be written as if they had not been made.
    ASSERT_TRUE(MFileSetVideoFormat(*file, 64, 48, 24, 25.0));
    MFileSetVideoCodec(*file, 1, 50, K_AUTO, K_AUTO, K_AUTO, false, K_AUTO);
    ASSERT_TRUE(MFileSetAudioFormat(*file, 22050, 1, 16, K_AUTO));
    MFileStartOutput(*file);
    Sound sound;
    // The silence has the same rate, channels and depth as the handle's format, so its 1000
    // samples should reach the file unchanged in number.
    SndMakeSilence(*sound, 1000, 22050, 1, 16);
    UniSndSave(file->uni, *sound);
    MFileClose(*file);
    // Each soxi call prints one line, in the order rate, channels, bits and sample count.
    EXPECT_EQ(
        kiv_test::Run("soxi -r '" + name + "'; soxi -c '" + name + "'; soxi -b '" + name + "'; soxi -s '" + name + "'"),
        "22050\n1\n16\n1000\n");
}

}  // namespace
}  // namespace kiv
