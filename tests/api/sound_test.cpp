// Sound handles through the built library.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "api_util.h"
#include "image_util.h"
#include "kiv.h"

namespace {

using kiv_test::SndHandle;

// A 16-bit stereo ramp: left rises, right falls.
std::vector<int16_t> Ramp(int32_t frames) {
    // The samples are interleaved, so frame 2 adds 60 and then -60. The cast keeps the values up
    // to frame 1092, where 1092 * 30 = 32760; a ramp longer than 1093 frames would leave the
    // 16-bit range.
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < frames; ++i) {
        samples.push_back(static_cast<int16_t>(i * 30));
        samples.push_back(static_cast<int16_t>(-i * 30));
    }
    return samples;
}

TEST(Sound, SamplesInAndOutWithTheirInfo) {
    const std::vector<int16_t> ramp = Ramp(1000);
    SndHandle snd;
    // The count is in frames, not samples: 1000 frames of 2 channels with 2 bytes each make the
    // 4000 bytes expected below.
    KivSndSetSamples(snd.get(), 1000, 44100, 2, 16, ramp.data());
    int32_t rate = 0, channels = 0, bits = 0, bytes = 0;
    uint8_t* data = nullptr;
    KivSndGetInfo(snd.get(), &rate, &channels, &bits, &bytes, &data);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(bytes, 4000);
    // KivSndGetInfo hands out the handle's own buffer rather than a copy, so the pointer has to
    // equal the SndData field.
    EXPECT_EQ(data, snd->SndData);
    // KivSndGetSamples is given no buffer size, so the caller has to provide room for the whole
    // sound. The extra element at the end holds a marker that shows a write past the 4000 bytes.
    std::vector<int16_t> out(ramp.size() + 1, 0x5555);
    KivSndGetSamples(snd.get(), out.data());
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.end() - 1), ramp);
    EXPECT_EQ(out.back(), 0x5555) << "exactly the sound's bytes";
    // With no frames to read, a null pointer is accepted. The call still takes effect: it empties
    // the sound and switches it to the new format.
    KivSndSetSamples(snd.get(), 0, 8000, 1, 8, nullptr);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    EXPECT_EQ(snd->frames, 0);
    EXPECT_EQ(snd->format.samplesPerSec, 8000U);
}

// Sounds are traced as rate x channels x bits | frames, before the work and again once changed.
TEST(Sound, TheArgumentTraceWritesTheSoundsAndTheNewHandle) {
    const std::vector<int16_t> ramp = Ramp(10);
    SndRec* snd = nullptr;
    // The lambda captures snd by reference, so the address is still known after the trace has been
    // collected. By then the sound is freed, and the pointer is just turned into a number, not
    // followed.
    const std::vector<std::string> lines = kiv_test::TraceOf([&] {
        snd = KivSndAlloc();
        KivSndSetSamples(snd, 10, 22050, 2, 16, ramp.data());
        KivSndResample(snd, 11025, 1, 8);
        KivSndFree(snd);
        KivSndCopy(nullptr, nullptr);
    });
    // The list is built after the trace because the result line contains the address that
    // KivSndAlloc returned. A fresh handle shows as 0x0x0|0, and halving the rate of 10 frames
    // from 22050 to 11025 leaves the 5 frames of the resample line.
    const std::vector<std::string> expected = {"#KivSndAlloc",
                                               "#  result=" + std::to_string(reinterpret_cast<uintptr_t>(snd)),
                                               "#KivSndSetSamples",
                                               "#  mSnd=0x0x0|0",
                                               "#  mSnd=22050x2x16|10",
                                               "#KivSndResample",
                                               "#  mSnd=11025x1x8|5",
                                               "#KivSndCopy",
                                               "#  mSndSrc=not allocated",
                                               "#  ERROR: sound handle not allocated"};
    // Lines are looked up one by one, so the trace may hold others between them and their order is
    // not checked.
    for (const std::string& line : expected) {
        EXPECT_TRUE(kiv_test::Contains(lines, line)) << line;
    }
}

// A sound without samples is never followed: it converts, copies and saves as nothing.
TEST(Sound, AnEmptySoundIsNeverFollowed) {
    kiv_test::TempDir dir;
    SndHandle empty, other;
    KivSndResample(empty.get(), 8000, 1, 8);
    KivSndCopy(other.get(), empty.get());
    // The nines are a marker: the array must come back unchanged, since an empty sound has no
    // bytes to deliver.
    std::array<uint8_t, 4> out{9, 9, 9, 9};
    KivSndGetSamples(empty.get(), out.data());
    EXPECT_EQ(out, (std::array<uint8_t, 4>{9, 9, 9, 9}));
    KivFileRec* file = KivFileCreate((dir / "empty.wav").c_str());
    KivSndSave(empty.get(), file);
    KivFileClose(file);
    // Two mono frames of 16 bits take 4 bytes, exactly what the array holds.
    KivSndSetSamples(empty.get(), 2, 8000, 1, 16, out.data());
    EXPECT_EQ(empty->frames, 2) << "the handle stays usable";
}

// Starts from a valid sound of 10 frames, makes a series of calls with one bad argument or
// combination, and checks at the end that none of them altered the sound.
TEST(Sound, SetSamplesRefusesWhatItCannotHold) {
    const std::vector<int16_t> ramp = Ramp(10);
    SndHandle snd;
    KivSndSetSamples(snd.get(), 10, 44100, 2, 16, ramp.data());
    // The large values are chosen for what they would become in narrower fields. 65537 channels
    // would wrap to 1 in 16 bits. 16384 channels of 4 bytes make a block of 65536 bytes, which
    // would wrap to 0. A rate of 65538 with 65535 one-byte channels needs 4295032830 bytes per
    // second, just above the 32-bit limit of 4294967295. The buffer holds just 40 bytes, so a
    // count that is too large has to be refused before any sample is read.
    const std::vector<std::function<void()>> calls{
        [&] { KivSndSetSamples(snd.get(), -1, 44100, 2, 16, ramp.data()); },
        [&] { KivSndSetSamples(snd.get(), 10, 44100, 2, 12, ramp.data()); },
        [&] { KivSndSetSamples(snd.get(), 10, 0, 2, 16, ramp.data()); },
        [&] { KivSndSetSamples(snd.get(), 10, 44100, 0, 16, ramp.data()); },
        [&] { KivSndSetSamples(snd.get(), 10, 44100, 2, 16, nullptr); },
        [&] { KivSndResample(snd.get(), 44100, 2, 40); },
        // Counts that the format's 16- and 32-bit fields cannot hold are refused, not wrapped.
        [&] { KivSndSetSamples(snd.get(), 1, 44100, 65537, 8, ramp.data()); },
        [&] { KivSndSetSamples(snd.get(), 1, 44100, 16384, 32, ramp.data()); },
        [&] { KivSndResample(snd.get(), 44100, 65537, 16); },
        [&] { KivSndResample(snd.get(), 65538, 65535, 8); },
        [&] { KivSndGetSamples(snd.get(), nullptr); },
    };
    for (const auto& call : calls) {
        call();
        kiv_test::ExpectRefused();
    }
    // The frames and bits of the first, valid call are still there, so a refusal leaves the old
    // sound in place, also for the resample calls that would have replaced it.
    EXPECT_EQ(snd->frames, 10);
    EXPECT_EQ(snd->format.bitsPerSample, 16);
}

TEST(Sound, CopyFromAnEmptySoundLeavesTheDestination) {
    const std::vector<int16_t> ramp = Ramp(50);
    SndHandle full, copy, empty;
    KivSndSetSamples(full.get(), 50, 22050, 2, 16, ramp.data());
    KivSndCopy(copy.get(), full.get());
    ASSERT_EQ(copy->frames, 50);
    // A copy has a buffer of its own, so changing or freeing one sound cannot affect the other.
    // The comparison below covers 50 frames of 4 bytes, 200 in all.
    EXPECT_NE(copy->SndData, full->SndData);
    EXPECT_EQ(std::memcmp(copy->SndData, ramp.data(), 200), 0);
    // An empty source is not a way to clear a sound: the destination keeps its 50 frames.
    KivSndCopy(copy.get(), empty.get());
    EXPECT_EQ(copy->frames, 50);
    // NULL as the source counts as nothing to do, unlike a non-null pointer that is no live
    // handle, which HandlesThatAreNotLiveAreRefused expects to be refused.
    KivSndCopy(copy.get(), nullptr);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK) << "a NULL source does nothing";
}

TEST(Sound, ResampleConvertsTheFormat) {
    const std::vector<int16_t> ramp = Ramp(400);
    SndHandle snd;
    KivSndSetSamples(snd.get(), 400, 22050, 2, 16, ramp.data());
    // Rate, channels and bits all equal the sound's own, so the 400 frames of 4 bytes must come
    // through byte for byte, without filtering or rounding.
    KivSndResample(snd.get(), 22050, 2, 16);
    ASSERT_EQ(snd->frames, 400);
    EXPECT_EQ(std::memcmp(snd->SndData, ramp.data(), 1600), 0) << "its own format changes nothing";
    // A constant of 0x4000 in both channels: 8 bits unsigned is 0xC0 at any rate.
    std::vector<int16_t> level(800, 0x4000);
    KivSndSetSamples(snd.get(), 400, 22050, 2, 16, level.data());
    // Changes rate, channels and bits in one call. 0x4000 is 16384; divided by 256 it gives 64,
    // and unsigned 8-bit samples are centred on 128, hence 192 or 0xC0. Both channels hold the
    // same value, so mixing them to mono does not move it.
    KivSndResample(snd.get(), 11025, 1, 8);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    EXPECT_EQ(snd->format.channels, 1);
    EXPECT_EQ(snd->format.bitsPerSample, 8);
    // Half the rate gives about 200 frames; a difference of 2 is allowed for how the converter
    // treats the ends.
    EXPECT_NEAR(snd->frames, 200, 2);
    // Skips 10 frames at both ends, where the converter has no neighbours on one side, and allows
    // one step for rounding.
    for (int32_t i = 10; i < snd->frames - 10; ++i) ASSERT_NEAR(snd->SndData[i], 0xC0, 1) << i;
}

TEST(Sound, HandlesThatAreNotLiveAreRefused) {
    // A zeroed record that KivSndAlloc never returned, so its address cannot be one that the
    // library knows.
    SndRec foreign{};
    // The live handle exists before the other one is allocated and freed. If it were allocated
    // after the free, it could receive the same address, and the freed pointer would name a live
    // sound again.
    SndHandle live;
    SndRec* freed = KivSndAlloc();
    KivSndFree(freed);
    int32_t i = 0;
    uint8_t* p = nullptr;
    std::vector<uint8_t> buffer(64);
    // Both kinds of bad pointer go through the same calls. For the freed one, the first call is a
    // second free, which must be refused instead of releasing the memory twice. The copy is tried
    // with the bad handle on either side.
    for (SndRec* bad : {&foreign, freed}) {
        const std::vector<std::function<void()>> calls{
            [&] { KivSndFree(bad); },
            [&] { KivSndCopy(bad, live.get()); },
            [&] { KivSndCopy(live.get(), bad); },
            [&] { KivSndResample(bad, 8000, 1, 8); },
            [&] { KivSndGetInfo(bad, &i, &i, &i, &i, &p); },
            [&] { KivSndGetSamples(bad, buffer.data()); },
            [&] { KivSndSetSamples(bad, 1, 8000, 1, 8, buffer.data()); },
        };
        for (const auto& call : calls) {
            call();
            kiv_test::ExpectRefused();
        }
    }
    KivSndGetInfo(nullptr, &i, &i, &i, &i, &p);
    kiv_test::ExpectRefused();
    // The record is still zeroed here, so KivSndSetSamples did not attach a buffer to it before
    // refusing.
    EXPECT_EQ(foreign.SndData, nullptr);
}

TEST(Sound, HandlesLeaveNoBlockBehind) {
    // The ramp and both sounds are created and released inside the lambda, so nothing of the test
    // itself is still held when it returns. One resample shrinks its sound and the other enlarges
    // it, which covers the replacement of a buffer in both directions.
    kiv_test::ExpectNoLeak([] {
        const std::vector<int16_t> ramp = Ramp(300);
        SndRec* a = KivSndAlloc();
        SndRec* b = KivSndAlloc();
        KivSndSetSamples(a, 300, 44100, 2, 16, ramp.data());
        KivSndCopy(b, a);
        KivSndResample(b, 8000, 1, 8);
        KivSndResample(a, 48000, 2, 16);
        KivSndFree(a);
        KivSndFree(b);
        EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    });
}

// Gives the file tests a tone made by sox together with the samples that sox itself decodes from
// it, so the library is compared with an independent reader. Both files live in a temporary
// directory made anew for each test.
class SoundFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Half a second at 8000 frames per second gives 4000 mono frames of 2 bytes, the 8000
        // bytes required below. The tests compute their byte offsets from that size, and a fatal
        // failure here keeps the test body from running.
        ASSERT_TRUE(kiv_test::Shell("sox -n -r 8000 -c 1 -b 16 '" + wav_ + "' synth 0.5 sine 440 gain -3"));
        ASSERT_TRUE(kiv_test::Shell("sox '" + wav_ + "' -t raw '" + raw_ + "'"));
        samples_ = kiv_test::ReadBytes(raw_);
        ASSERT_EQ(samples_.size(), 8000U);
    }
    // Must be declared before the two paths: members are initialised in the order of declaration,
    // and both paths are built from this directory.
    kiv_test::TempDir dir_;
    std::string wav_ = dir_ / "tone.wav";
    std::string raw_ = dir_ / "tone.raw";
    std::vector<uint8_t> samples_;  // sox's 4000 frames of 16-bit mono
};

TEST_F(SoundFile, LoadDeliversTheSamplesThatSoxReads) {
    KivFileRec* file = KivFileOpen(wav_.c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
    ASSERT_NE(file, nullptr);
    SndHandle snd;
    // The arguments are the first frame and the number of frames. One mono frame takes 2 bytes, so
    // a load from frame n is compared with the reference at byte 2 * n.
    ASSERT_EQ(KivSndLoad(snd.get(), file, 0, 1000), KIV_RESULT_OK);
    ASSERT_EQ(snd->frames, 1000);
    EXPECT_EQ(snd->format.samplesPerSec, 8000U);
    EXPECT_EQ(std::memcmp(snd->SndData, samples_.data(), 2000), 0);
    // Asks for 10000 frames where 4000 - 1000 = 3000 are left. A short load is a success, and the
    // caller learns the real count from the frames field.
    ASSERT_EQ(KivSndLoad(snd.get(), file, 1000, 10000), KIV_RESULT_OK);
    ASSERT_EQ(snd->frames, 3000) << "the rest of the file";
    EXPECT_EQ(std::memcmp(snd->SndData, samples_.data() + 2000, 6000), 0);
    // The load before reached the end of the file, so frame 500 lies behind the reading position.
    ASSERT_EQ(KivSndLoad(snd.get(), file, 500, 10), KIV_RESULT_OK);
    EXPECT_EQ(std::memcmp(snd->SndData, samples_.data() + 1000, 20), 0) << "a load that seeks back";
    // A start beyond the 4000 frames is no error; it succeeds with an empty sound. Negative
    // positions and counts, tried next, are errors.
    ASSERT_EQ(KivSndLoad(snd.get(), file, 9000, 10), KIV_RESULT_OK);
    EXPECT_EQ(snd->frames, 0) << "beyond the end";
    EXPECT_EQ(KivSndLoad(snd.get(), file, -1, 10), KIV_RESULT_ERROR);
    kiv_test::ExpectRefused();
    EXPECT_EQ(KivSndLoad(snd.get(), file, 0, -10), KIV_RESULT_ERROR);
    kiv_test::ExpectRefused();
    KivFileClose(file);
}

// A count that the file does not hold takes no more memory than the file gives; a count of 0 is
// an empty sound in the file's format. Movie files read their sound the same way.
TEST_F(SoundFile, LoadCountsBeyondTheFileAskOnlyForWhatItHolds) {
    const std::string avi = dir_ / "movie.avi";
    ASSERT_TRUE(kiv_test::Shell("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=32x24:rate=10:duration=0.5 -i '" +
                                wav_ + "' -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le '" + avi + "'"));
    for (const std::string& name : {wav_, avi}) {
        KivFileRec* file = KivFileOpen(name.c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
        ASSERT_NE(file, nullptr) << name;
        SndHandle snd;
        // From frame 100 there are 3900 left, starting at byte 200 and 7800 bytes long. Added to
        // the position, INT32_MAX no longer fits in 32 bits, while 200000000 frames fit but would
        // take 400 MB if they were reserved as asked.
        for (const int32_t count : {INT32_MAX, 200000000}) {
            EXPECT_EQ(KivSndLoad(snd.get(), file, 100, count), KIV_RESULT_OK) << name;
            EXPECT_EQ(snd->frames, 3900) << name;
            // The limit is twice the 7800 bytes delivered, which leaves room for a buffer that
            // grows in steps but not for one sized by the requested count.
            EXPECT_LE(snd->allocated, 3900 * 2 * 2) << name;
            EXPECT_EQ(std::memcmp(snd->SndData, samples_.data() + 200, 7800), 0) << name;
        }
        EXPECT_EQ(KivSndLoad(snd.get(), file, 0, 0), KIV_RESULT_OK) << name;
        EXPECT_EQ(snd->frames, 0);
        EXPECT_EQ(snd->format.samplesPerSec, 8000U);
        EXPECT_EQ(KivSndLoad(snd.get(), file, 3000, 200), KIV_RESULT_OK) << name;
        EXPECT_EQ(std::memcmp(snd->SndData, samples_.data() + 6000, 400), 0) << "a load after the empty one";
        KivFileClose(file);
    }
}

// Saves a stereo 16-bit sound twice to a mono 8-bit file. The conversion must not show in the
// caller's sound, otherwise the second save would start from samples that were already reduced.
TEST_F(SoundFile, SaveConvertsToTheOutputsFormatAndLeavesTheHostsSound) {
    const std::string out = dir_ / "out.wav";
    KivFileRec* file = KivFileCreate(out.c_str());
    ASSERT_NE(file, nullptr);
    KivFileSetAudioFormat(file, 8000, 1, 8, K_AUTO);
    std::vector<int16_t> stereo;
    // Joins the little-endian bytes of a sample, low byte first: 0x34 and 0x12 become 0x1234. The
    // value goes to both channels, so mixing down to mono gives the original tone again.
    for (size_t i = 0; i + 1 < samples_.size(); i += 2) {
        const auto v = static_cast<int16_t>(samples_[i] | samples_[i + 1] << 8);
        stereo.insert(stereo.end(), {v, v});
    }
    SndHandle snd;
    KivSndSetSamples(snd.get(), 4000, 8000, 2, 16, stereo.data());
    EXPECT_EQ(KivSndSave(snd.get(), file), KIV_RESULT_OK);
    EXPECT_EQ(KivSndSave(snd.get(), file), KIV_RESULT_OK);
    KivFileClose(file);
    // The sound still has the format it was given, although the file received another one.
    EXPECT_EQ(snd->format.channels, 2);
    EXPECT_EQ(snd->format.bitsPerSample, 16);
    const std::string info = dir_ / "info.txt";
    // The four soxi calls print rate, channels, bits and sample count in the order of the list
    // below. The count is 8000 because two saves of 4000 frames follow one another in the file.
    ASSERT_EQ(std::system(("soxi -r '" + out + "' > '" + info + "'; soxi -c '" + out + "' >> '" + info +
                           "'; soxi -b '" + out + "' >> '" + info + "'; soxi -s '" + out + "' >> '" + info + "'")
                              .c_str()),
              0);
    EXPECT_EQ(kiv_test::ReadLines(info), (std::vector<std::string>{"8000", "1", "8", "8000"}));
    // sox's 8-bit reading of what we wrote is the 16-bit tone's top byte.
    const std::string eight = dir_ / "eight.raw";
    ASSERT_TRUE(kiv_test::Shell("sox '" + out + "' -t raw -e signed -b 16 '" + eight + "'"));
    const std::vector<uint8_t> back = kiv_test::ReadBytes(eight);
    ASSERT_EQ(back.size(), 16000U);
    // Walks over the 4000 frames of the first save. The odd byte is the high one of a
    // little-endian sample, so it can be compared with the high byte of the tone; one step is
    // allowed for rounding.
    for (size_t i = 0; i < 8000; i += 2)
        ASSERT_NEAR(static_cast<int8_t>(back[i + 1]), static_cast<int8_t>(samples_[i + 1]), 1) << i;
}

// A sound in the output's own format goes to the file as it is: sox reads the tone's samples.
TEST_F(SoundFile, ASoundInTheOutputsFormatIsWrittenAsItIs) {
    const std::string out = dir_ / "copy.wav";
    KivFileRec* source = KivFileOpen(wav_.c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
    KivFileRec* file = KivFileCreate(out.c_str());
    ASSERT_NE(file, nullptr);
    KivFileSetAudioFormat(file, 8000, 1, 16, K_AUTO);
    SndHandle snd;
    ASSERT_EQ(KivSndLoad(snd.get(), source, 0, 4000), KIV_RESULT_OK);
    EXPECT_EQ(KivSndSave(snd.get(), file), KIV_RESULT_OK);
    // The output is closed before sox opens it, so that sox reads a finished file.
    KivFileClose(file);
    KivFileClose(source);
    const std::string raw = dir_ / "copy.raw";
    ASSERT_TRUE(kiv_test::Shell("sox '" + out + "' -t raw '" + raw + "'"));
    EXPECT_EQ(kiv_test::ReadBytes(raw), samples_);
}

TEST_F(SoundFile, HandlesOfTheOtherDirectionAreRefused) {
    // The file's bytes are kept to show that the refused save into the input handle did not touch
    // the file on disk.
    const std::vector<uint8_t> before = kiv_test::ReadBytes(wav_);
    KivFileRec* source = KivFileOpen(wav_.c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
    KivFileRec* output = KivFileCreate((dir_ / "out.wav").c_str());
    SndHandle snd;
    EXPECT_EQ(KivSndLoad(snd.get(), nullptr, 0, 10), KIV_RESULT_OK) << "NULL loads nothing";
    EXPECT_EQ(KivSndSave(nullptr, output), KIV_RESULT_OK);
    // Puts 100 frames into the sound. The count is checked again at the end, after the refused
    // loads, which must leave the earlier content alone.
    KivSndLoad(snd.get(), source, 0, 100);
    EXPECT_EQ(KivSndSave(snd.get(), source), KIV_RESULT_ERROR);
    kiv_test::ExpectRefused();
    EXPECT_EQ(kiv_test::ReadBytes(wav_), before);
    EXPECT_EQ(KivSndLoad(snd.get(), output, 0, 10), KIV_RESULT_ERROR);
    kiv_test::ExpectRefused();
    SndRec foreign{};
    EXPECT_EQ(KivSndLoad(&foreign, source, 0, 10), KIV_RESULT_ERROR);
    kiv_test::ExpectRefused();
    KivFileClose(source);
    KivFileClose(output);
    // The pointer still has its old value, but the handle was closed above, so it must be
    // recognised as dead and not followed.
    EXPECT_EQ(KivSndLoad(snd.get(), source, 0, 10), KIV_RESULT_ERROR) << "a closed handle";
    kiv_test::ExpectRefused();
    EXPECT_EQ(snd->frames, 100);
}

TEST_F(SoundFile, FileWorkLeavesNoBlockOrFileBehind) {
    // The output's rate and channels differ from those of the sound, so the save has to convert
    // and the memory of that conversion is covered too. Both file handles are closed inside the
    // lambda.
    kiv_test::ExpectNoLeak([&] {
        SndHandle snd;
        KivFileRec* file = KivFileOpen(wav_.c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
        KivSndLoad(snd.get(), file, 0, 3000);
        KivFileClose(file);
        KivFileRec* out = KivFileCreate((dir_ / "copy.wav").c_str());
        KivFileSetAudioFormat(out, 22050, 2, 16, K_AUTO);
        KivSndSave(snd.get(), out);
        KivFileClose(out);
        EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    });
}

// Sound saved in pieces at another rate keeps its length and timing: each save's frames fall
// where the whole sound's would, so away from the joints of the pieces (where each save, converted
// on its own, is extended by reflection) the sound is the tone. sox reads what was written.
TEST(SoundSave, PiecesAtAnotherRateNeitherDriftNorShift) {
    struct Case {
        const char* what;
        int32_t from, to;
        std::vector<int32_t> pieces;  // frames of each save, repeated until total
        int64_t total;
    };
    // The first case shows drift: 1024 frames become 1114.56, and rounding each piece up to 1115
    // would add more than 11000 frames over the 25840 pieces. In the second, 49001 frames become
    // 24500.5, so the next piece starts between two output frames. The third mixes pieces as short
    // as one frame with long ones.
    const Case cases[] = {
        {"ten minutes of 1024-frame pieces", 44100, 48000, {1024}, int64_t{600} * 44100},
        {"pieces whose length falls between two frames", 44100, 22050, {49001}, 3 * 49001},
        {"pieces of every length", 22050, 44100, {1, 7, 1000, 22050, 333}, 5 * 22050},
    };
    constexpr double kAmplitude = 16000;
    constexpr int64_t kJoint = 64;  // output frames on each side of a joint
    // Used for both sides: with the input rate it makes the samples to save, with the output rate
    // it gives the value expected at an output frame.
    const auto tone = [&](int32_t rate, int64_t i) {
        return kAmplitude * std::sin(2 * std::numbers::pi * 997 * static_cast<double>(i) / rate);
    };
    for (const Case& c : cases) {
        kiv_test::TempDir dir;
        const std::string out = dir / "out.wav";
        KivFileRec* file = KivFileCreate(out.c_str());
        ASSERT_NE(file, nullptr);
        KivFileSetAudioFormat(file, c.to, 1, 16, K_AUTO);
        // Maps an input frame to the nearest output frame, with halves going up: at 44100 to
        // 22050, frame 49001 maps to 24501. The product needs 64 bits, since 26460000 * 48000 is
        // far beyond 32.
        const auto outFrame = [&](int64_t frame) { return (frame * c.to + c.from / 2) / c.from; };
        // One flag per output frame, so its size is also the exact length that the finished file
        // must have.
        std::vector<bool> nearJoint(static_cast<size_t>(outFrame(c.total)));
        const auto markJoint = [&](int64_t frame) {
            const int64_t joint = outFrame(frame);
            const auto end = static_cast<int64_t>(nearJoint.size());
            // The range is cut to the output, because the start at frame 0 and the end of the
            // sound are marked as joints as well.
            for (int64_t k = std::max<int64_t>(joint - kJoint, 0); k < std::min(joint + kJoint, end); ++k)
                nearJoint[k] = true;
        };
        markJoint(c.total);
        SndHandle snd;
        std::vector<int16_t> piece;
        for (int64_t first = 0, i = 0; first < c.total; ++i) {
            // Takes the piece lengths in turn and cuts the last one to what remains, so the saves
            // add up to exactly the total. In the first case the last piece has 864 frames.
            const int64_t n = std::min<int64_t>(c.pieces[i % c.pieces.size()], c.total - first);
            piece.resize(static_cast<size_t>(n));
            // The phase runs on from first, so the pieces form one unbroken tone and a jump in the
            // output can only come from the saving.
            for (int64_t k = 0; k < n; ++k) piece[k] = static_cast<int16_t>(std::lround(tone(c.from, first + k)));
            KivSndSetSamples(snd.get(), static_cast<int32_t>(n), c.from, 1, 16, piece.data());
            ASSERT_EQ(KivSndSave(snd.get(), file), KIV_RESULT_OK);
            markJoint(first);
            first += n;
        }
        KivFileClose(file);
        const std::string bytes = kiv_test::Run("sox '" + out + "' -t raw -e signed -b 16 -");
        ASSERT_EQ(bytes.size(), 2 * nearJoint.size()) << c.what;
        double worst = 0;
        for (size_t i = 0; i < nearJoint.size(); ++i) {
            if (nearJoint[i]) continue;
            int16_t v = 0;
            // Copies the two bytes because the string's data need not be aligned for a 16-bit
            // read.
            std::memcpy(&v, bytes.data() + 2 * i, 2);
            worst = std::max(worst, std::abs(v - tone(c.to, static_cast<int64_t>(i))));
        }
        // The limit is 3.2 units at an amplitude of 16000. A shift of a single frame at 48000
        // would already give an error of about 13 % of the amplitude, so even a small fraction of
        // a frame is noticed.
        EXPECT_LT(worst / kAmplitude, 0.0002) << c.what << ": " << 100 * worst / kAmplitude << " %";
    }
}

}  // namespace

namespace {

// A load at any position gives what reading the file in order gives, in every container and
// compressed format that ffmpeg writes and the library reads, whatever the order of the loads.
TEST(SoundLoad, EveryPositionGivesWhatReadingInOrderGives) {
    const struct {
        const char* file;
        const char* options;
    } cases[] = {
        {"mp3.avi", "-c:a libmp3lame"}, {"ac3.avi", "-c:a ac3"},       {"mp2.avi", "-c:a mp2"},
        {"ms.avi", "-c:a adpcm_ms"},    {"s.ogg", "-c:a libvorbis"},   {"s.mp2", "-c:a mp2"},
        {"s.mp3", "-c:a libmp3lame"},   {"s.mpg", "-c:a mp2 -f mpeg"}, {"gsm.wav", "-ar 8000 -c:a libgsm_ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        kiv_test::TempDir dir;
        const std::string file = dir / c.file;
        ASSERT_TRUE(kiv_test::Shell(std::string("ffmpeg -v error -y -f lavfi -i sine=frequency=997:sample_rate=44100:"
                                                "duration=3.1 -af volume=0.5 ") +
                                    c.options + " '" + file + "'"));
        KivFileRec* handle = KivFileOpen(file.c_str(), KIV_SEQ_NONE, nullptr, nullptr, 0);
        ASSERT_NE(handle, nullptr);
        SndHandle snd;
        std::vector<uint8_t> whole;
        // An AVI file answers a load beyond its last sample frame with (9, 3), the others with no frame.
        for (int32_t at = 0;;) {
            // Reads from the start in steps of up to 4000 frames until a load fails or delivers
            // nothing. The position advances by the frames received, not by those requested,
            // because a load may be short.
            if (KivSndLoad(snd.get(), handle, at, 4000) != KIV_RESULT_OK || snd->frames == 0) break;
            whole.insert(whole.end(), snd->SndData, snd->SndData + int64_t{snd->frames} * snd->format.blockAlign);
            at += snd->frames;
        }
        // The format is taken from the sound after the last load, which delivered nothing or
        // failed. It is checked before it is used as a divisor.
        const int32_t align = snd->format.blockAlign;
        ASSERT_GT(align, 0);
        const auto frames = static_cast<int32_t>(whole.size() / align);
        ASSERT_GT(frames, 8000);
        // The positions jump back and forth, so a decoder that simply reads on from where it
        // stopped would give wrong samples. The one 100 frames before the end gets 100 instead of
        // 300.
        for (const int32_t position : {frames / 2, 1, 0, 4000, 1151, 1153, 23456, frames - 100, 3}) {
            ASSERT_EQ(KivSndLoad(snd.get(), handle, position, 300), KIV_RESULT_OK);
            const int32_t expected = std::min(300, frames - position);
            ASSERT_EQ(snd->frames, expected) << position;
            EXPECT_EQ(std::memcmp(snd->SndData, whole.data() + int64_t{align} * position, size_t(align) * expected), 0)
                << position;
        }
        KivFileClose(handle);
    }
}

}  // namespace
