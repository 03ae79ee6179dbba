// Sound handles through the built library.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "api_util.h"
#include "kiv.h"

namespace {

class SndHandle {
public:
    SndHandle() : snd_(KivSndAlloc()) {}
    ~SndHandle() { KivSndFree(snd_); }
    SndHandle(const SndHandle&) = delete;
    SndHandle& operator=(const SndHandle&) = delete;
    SndRec* get() const { return snd_; }
    SndRec* operator->() const { return snd_; }

private:
    SndRec* snd_;
};

// A 16-bit stereo ramp: left rises, right falls.
std::vector<int16_t> Ramp(int32_t frames) {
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
    KivSndSetSamples(snd.get(), 1000, 44100, 2, 16, ramp.data());
    int32_t rate = 0, channels = 0, bits = 0, bytes = 0;
    uint8_t* data = nullptr;
    KivSndGetInfo(snd.get(), &rate, &channels, &bits, &bytes, &data);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(bytes, 4000);
    EXPECT_EQ(data, snd->SndData);
    std::vector<int16_t> out(ramp.size() + 1, 0x5555);
    KivSndGetSamples(snd.get(), out.data());
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.end() - 1), ramp);
    EXPECT_EQ(out.back(), 0x5555) << "exactly the sound's bytes";
    KivSndSetSamples(snd.get(), 0, 8000, 1, 8, nullptr);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    EXPECT_EQ(snd->frames, 0);
    EXPECT_EQ(snd->format.samplesPerSec, 8000U);
}

TEST(Sound, SetSamplesRefusesWhatItCannotHold) {
    const std::vector<int16_t> ramp = Ramp(10);
    SndHandle snd;
    KivSndSetSamples(snd.get(), 10, 44100, 2, 16, ramp.data());
    const std::vector<std::function<void()>> calls{
        [&] { KivSndSetSamples(snd.get(), -1, 44100, 2, 16, ramp.data()); },
        [&] { KivSndSetSamples(snd.get(), 10, 44100, 2, 12, ramp.data()); },
        [&] { KivSndSetSamples(snd.get(), 10, 0, 2, 16, ramp.data()); },
        [&] { KivSndSetSamples(snd.get(), 10, 44100, 0, 16, ramp.data()); },
        [&] { KivSndSetSamples(snd.get(), 10, 44100, 2, 16, nullptr); },
        [&] { KivSndResample(snd.get(), 44100, 2, 40); },
        [&] { KivSndGetSamples(snd.get(), nullptr); },
    };
    for (const auto& call : calls) {
        call();
        kiv_test::ExpectRefused();
    }
    EXPECT_EQ(snd->frames, 10);
    EXPECT_EQ(snd->format.bitsPerSample, 16);
}

TEST(Sound, CopyFromAnEmptySoundLeavesTheDestination) {
    const std::vector<int16_t> ramp = Ramp(50);
    SndHandle full, copy, empty;
    KivSndSetSamples(full.get(), 50, 22050, 2, 16, ramp.data());
    KivSndCopy(copy.get(), full.get());
    ASSERT_EQ(copy->frames, 50);
    EXPECT_NE(copy->SndData, full->SndData);
    EXPECT_EQ(std::memcmp(copy->SndData, ramp.data(), 200), 0);
    KivSndCopy(copy.get(), empty.get());
    EXPECT_EQ(copy->frames, 50);
    KivSndCopy(copy.get(), nullptr);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK) << "a NULL source does nothing";
}

TEST(Sound, ResampleConvertsTheFormat) {
    const std::vector<int16_t> ramp = Ramp(400);
    SndHandle snd;
    KivSndSetSamples(snd.get(), 400, 22050, 2, 16, ramp.data());
    KivSndResample(snd.get(), 22050, 2, 16);
    ASSERT_EQ(snd->frames, 400);
    EXPECT_EQ(std::memcmp(snd->SndData, ramp.data(), 1600), 0) << "its own format changes nothing";
    // A constant of 0x4000 in both channels: 8 bits unsigned is 0xC0 at any rate.
    std::vector<int16_t> level(800, 0x4000);
    KivSndSetSamples(snd.get(), 400, 22050, 2, 16, level.data());
    KivSndResample(snd.get(), 11025, 1, 8);
    EXPECT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
    EXPECT_EQ(snd->format.channels, 1);
    EXPECT_EQ(snd->format.bitsPerSample, 8);
    EXPECT_NEAR(snd->frames, 200, 2);
    for (int32_t i = 10; i < snd->frames - 10; ++i) ASSERT_NEAR(snd->SndData[i], 0xC0, 1) << i;
}

TEST(Sound, HandlesThatAreNotLiveAreRefused) {
    SndRec foreign{};
    SndHandle live;
    SndRec* freed = KivSndAlloc();
    KivSndFree(freed);
    int32_t i = 0;
    uint8_t* p = nullptr;
    std::vector<uint8_t> buffer(64);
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
    EXPECT_EQ(foreign.SndData, nullptr);
}

TEST(Sound, HandlesLeaveNoBlockBehind) {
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

}  // namespace
