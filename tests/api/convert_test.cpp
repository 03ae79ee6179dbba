// The conversion record and conversions through the built library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <utility>

#include "api_util.h"
#include "convert_host.h"
#include "image_util.h"
#include "kiv.h"

namespace {

using kiv_test::ExpectRefused;
using kiv_test::Last;

// Runs inside ExpectNoLeak, so whatever the setters take for names and tags has to be released by
// KivAviClearCustomInfo or KivFree. The setters run on one live record, and the user data has to
// come back as the value that was set.
TEST(ConversionRecord, AllocSetAndFreeLeaveNothingBehind) {
    kiv_test::ExpectNoLeak([] {
        KivRec* rec = KivAlloc();
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(Last().result, KIV_RESULT_OK);
        KivSetOutputFile(rec, "out.avi", "out.wav");
        KivSetFrameRate(rec, 25.0);
        KivSetKeepDuration(rec, KIV_TRUE);
        KivSetResolution(rec, 0, 20000);
        // KivSetAudioFormat refuses 12 bits, as UnusableArgumentsAreRefused checks, but a depth of
        // 12 here has to leave the recorded result at OK.
        KivSetBpp(rec, 12);
        EXPECT_EQ(Last().result, KIV_RESULT_OK) << "an unsupported depth is ignored without an error";
        KivSetDithering(rec, KIV_DITHER_DIFFUSION);
        KivForceCompatibility(rec, KIV_TRUE);
        KivSetAudioFormat(rec, 22050, 1, 8);
        KivAviAddCustomInfo(rec, "INAM", "title");
        KivAviClearCustomInfo(rec);
        KivMpegSetAspectRatio(rec, KIV_MPEG_ASPECT_16_9);
        KivSetUserData(rec, 77);
        EXPECT_EQ(KivGetUserData(rec), 77);
        KivFree(rec);
        EXPECT_EQ(Last().result, KIV_RESULT_OK);
    });
}

TEST(ConversionRecord, HandlesThatAreNotLiveAreRefused) {
    KivRec* rec = KivAlloc();
    // From here rec dangles on purpose. No KivAlloc may be added before the loop ends: a new
    // record could get the same address, and the stale handle would then be a live one.
    KivFree(rec);
    int foreign = 0;
    // One null pointer, one freed record and the address of a plain int. A refusal must not depend
    // on reading what the pointer points to, because two of the three do not lead to a record.
    KivRec* bad[] = {nullptr, rec, reinterpret_cast<KivRec*>(&foreign)};
    for (KivRec* h : bad) {
        KivSetFrameRate(h, 25.0);
        ExpectRefused();
        KivSetOutputFile(h, "a.avi", "a.avi");
        ExpectRefused();
        // For rec this is a second KivFree of the same handle; it has to be reported as a refusal
        // and must not release anything again.
        KivFree(h);
        ExpectRefused();
        KivSetUserData(h, 5);
        ExpectRefused();
        // The getter can't return an error, and 0 is also a value that a caller may have stored.
        // The refusal in the recorded result is what tells the two apart.
        EXPECT_EQ(KivGetUserData(h), 0);
        ExpectRefused();
        KivMpegSetAspectRatio(h, 2);
        ExpectRefused();
    }
}

TEST(ConversionRecord, UnusableArgumentsAreRefused) {
    KivRec* rec = KivAlloc();
    KivSetAudioFormat(rec, 44100, 2, 12);
    ExpectRefused();
    KivSetAudioFormat(rec, -5, 2, 16);
    ExpectRefused();
    // Counts that the format's fields cannot hold are refused, not wrapped. A refusal stays
    // recorded until a call that succeeds clears it.
    SndRec* snd = KivSndAlloc();
    const uint8_t sample = 128;
    // In a 16-bit field 65537 channels would turn into 1, a plausible mono sound. With 16384
    // channels of 4 bytes a sample frame takes 65536 bytes, which would turn into 0.
    for (const auto& [channels, bits] : {std::pair{65537, 16}, std::pair{16384, 32}}) {
        // A valid one-frame sound puts the recorded result back to OK before the call under test.
        // Without it ExpectRefused could pass on the refusal that an earlier call left behind.
        KivSndSetSamples(snd, 1, 8000, 1, 8, &sample);
        ASSERT_EQ(kiv_test::Last().result, KIV_RESULT_OK);
        KivSetAudioFormat(rec, 8000, channels, bits);
        ExpectRefused();
    }
    KivSndFree(snd);
    KivAviAddCustomInfo(rec, nullptr, "text");
    ExpectRefused();
    KivFree(rec);
}

}  // namespace

namespace {

using kiv_test::Host;

// Frames from an image handle and from a surface (bottom-up, as a toolkit may hold it) arrive as
// the pixels handed over, each copied before the call returns.
TEST(Convert, ImageHandlesAndSurfacesAreSources) {
    kiv_test::TempDir dir;
    Host h;
    // A callback that sets no source ends its stream, so returning at block 2 makes a video of two
    // frames: block 0 through an image handle, block 1 through a surface.
    h.video = [](KivRec* m, int32_t block) {
        if (block > 1) return;
        // The numbers start at 3, so the files f0 and f1 have to hold frames 3 and 4. A frame's
        // content is thereby told apart from its place in the sequence.
        std::vector<uint8_t> frame = kiv_test::NumberedFrame(block + 3);
        if (block == 0) {
            Qimg* img = KivImgAlloc();
            KivImgSetPixels(img, kiv_test::kW, kiv_test::kH, 24, frame.data(), nullptr);
            KivSrcSetImg(m, img);
            // The handle is freed before the callback returns, so the conversion can't go on using
            // the caller's image.
            KivImgFree(img);
            return;
        }
        std::vector<uint8_t> bottomUp(frame.size());
        // A row is 32 pixels of 3 bytes, 96 bytes without padding. The loop stores row y at 23 -
        // y, so the top row ends up last in memory.
        const size_t row = static_cast<size_t>(kiv_test::kW) * 3;
        for (size_t y = 0; y < static_cast<size_t>(kiv_test::kH); ++y)
            std::copy_n(&frame[y * row], row, &bottomUp[(kiv_test::kH - 1 - y) * row]);
        // The surface points at the top row, which lies 23 * 96 = 2208 bytes into the buffer, and
        // the negative row step leads from there back to the start of the buffer.
        const KivSurface surface{&bottomUp[(kiv_test::kH - 1) * row], kiv_test::kW, kiv_test::kH,
                                 -static_cast<int32_t>(row),          24,           nullptr};
        KivSrcSetDIB(m, &surface);
        // Clearing the buffer after the call makes a late read visible: a library that kept the
        // pointer would write a black picture and not frame 4.
        std::fill(bottomUp.begin(), bottomUp.end(), 0);
    };
    KivSetOutputFile(h.rec, (dir / "f0.png").c_str(), nullptr);
    ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    for (int32_t n = 0; n < 2; ++n) {
        const std::string name = dir / ("f" + std::to_string(n) + ".png");
        EXPECT_EQ(kiv_test::MaxDifference(kiv_test::MagickRgb(name), kiv_test::FrameRgb(n + 3)), 0) << name;
    }
}

// The digits in f000.png are the counter of the sequence: five frames become f000 to f004, with
// the width of the counter kept.
TEST(Convert, MemoryFramesToANumberedSequence) {
    kiv_test::TempDir dir;
    Host h;
    h.video = kiv_test::MemoryFrames(5);
    KivSetOutputFile(h.rec, (dir / "f000.png").c_str(), nullptr);
    EXPECT_EQ(h.Convert(), KIV_RESULT_OK);
    for (int32_t n = 0; n < 5; ++n) {
        const std::string name = dir / ("f00" + std::to_string(n) + ".png");
        EXPECT_EQ(kiv_test::MagickSize(name), "32x24");
        EXPECT_EQ(kiv_test::FrameNumber(kiv_test::MagickRgb(name)), n) << name;
    }
    // front and back are undefined on an empty vector, so the test has to stop here when no
    // progress was reported.
    ASSERT_FALSE(h.statuses.empty());
    EXPECT_EQ(h.statuses.front(), KIV_STATUS_PREPARING);
    EXPECT_EQ(h.statuses.back(), KIV_STATUS_IDLE);
}

}  // namespace

namespace {

using kiv_test::FrameNumber;
using kiv_test::Host;
using kiv_test::MagickRgb;

// Builds the name of member n with at least three digits: stem "o" and 7 give o007.png. With n = 0
// the tests also use it as the output name from which the conversion counts up.
std::string Numbered(const kiv_test::TempDir& dir, const std::string& stem, int32_t n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", n);
    return dir / (stem + digits + ".png");
}

// The frame numbers of a numbered PNG sequence, read by ImageMagick, up to the first missing file.
std::vector<int32_t> SequenceNumbers(const kiv_test::TempDir& dir, const std::string& stem) {
    std::vector<int32_t> numbers;
    // The loop has no bound of its own; the first file that yields no pixels ends it. Files behind
    // a gap go unseen: with numbers 0, 1 and 3 on disk, two values are returned.
    for (int32_t n = 0;; ++n) {
        const std::vector<uint8_t> rgb = MagickRgb(Numbered(dir, stem, n));
        if (rgb.empty()) return numbers;
        numbers.push_back(FrameNumber(rgb));
    }
}

// A movie of count numbered frames at fps.
void MakeMovie(const std::string& file, int32_t count, double fps) {
    Host h;
    h.video = kiv_test::MemoryFrames(count);
    KivSetFrameRate(h.rec, fps);
    KivSetOutputFile(h.rec, file.c_str(), nullptr);
    // ASSERT_EQ leaves this helper and not the calling test, which runs on and fails later for
    // want of the movie. It also requires the helper to return void.
    ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
}

// Converts the first block of a movie file, described further by describe, to a PNG sequence.
std::vector<int32_t> ConvertMovie(const std::string& movie, double outFps, bool keepDuration,
                                  const std::function<void(KivRec*)>& describe) {
    // Each call gets a folder of its own, so a longer sequence from an earlier case can't lengthen
    // this one. The sequence has to be read before the return, because the folder goes with dir.
    kiv_test::TempDir dir;
    Host h;
    h.video = kiv_test::FileBlock(movie, describe);
    KivSetFrameRate(h.rec, outFps);
    KivSetKeepDuration(h.rec, keepDuration ? KIV_TRUE : KIV_FALSE);
    KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), nullptr);
    // The function returns a value, so the ASSERT macros can't be used here. A failed conversion
    // is recorded, and whatever was written is still compared by the caller.
    EXPECT_EQ(h.Convert(), KIV_RESULT_OK);
    return SequenceNumbers(dir, "o");
}

// Reads one movie of ten numbered frames through different rates, ranges and directions, and
// compares the numbers found in the written pictures. Each expected list thus shows both which
// source frames were used and how often.
TEST(Convert, FrameRatesRangesAndDirection) {
    kiv_test::TempDir dir;
    const std::string movie = dir / "ten.flc";
    MakeMovie(movie, 10, 25.0);
    // A FLIC file ends with a ring frame that leads back to its first picture. ffprobe counts it,
    // while the library must not deliver it: the first case below expects ten frames.
    ASSERT_EQ(kiv_test::FfprobeFrames(movie), 11) << "ten frames and the ring frame";
    using V = std::vector<int32_t>;
    struct Case {
        const char* what;
        double outFps;
        bool keep;
        std::function<void(KivRec*)> describe;
        V expected;
    };
    // With the duration kept, the number of output frames is the source count times the output
    // rate over the source rate: 10 * 25 / 12.5 = 20, 10 * 25 / 50 = 5 and 10 * 10 / 4 = 25. In
    // the last case a source frame lasts 2.5 output frames, so the frames appear twice and three
    // times in turn.
    const Case cases[] = {
        {"all frames", 25.0, true, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"12.5 to 25 doubles each frame", 25.0, true, [](KivRec* m) { KivSrcSetFrameRate(m, 12.5); }, {0, 0, 1, 1, 2,
                                                                                                       2, 3, 3, 4, 4,
                                                                                                       5, 5, 6, 6, 7,
                                                                                                       7, 8, 8, 9, 9}},
        {"50 to 25 keeps every other frame",
         25.0,
         true,
         [](KivRec* m) { KivSrcSetFrameRate(m, 50.0); },
         {0, 2, 4, 6, 8}},
        {"without keep duration every frame once",
         25.0,
         false,
         [](KivRec* m) { KivSrcSetFrameRate(m, 50.0); },
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"start and count",
         25.0,
         false,
         [](KivRec* m) {
             // A start of 2 and a length of 5 select frames 2 to 6; the start counts from 0.
             KivSrcSetStart(m, 2);
             KivSrcSetLen(m, 5);
         },
         {2, 3, 4, 5, 6}},
        {"backwards",
         25.0,
         false,
         [](KivRec* m) {
             // The range is the same as in the forward case, frames 2 to 6. The direction reverses
             // the order within it, and the start remains its low end.
             KivSrcSetStart(m, 2);
             KivSrcSetLen(m, 5);
             KivSrcSetDirection(m, -1);
         },
         {6, 5, 4, 3, 2}},
        {"times",
         25.0,
         false,
         [](KivRec* m) {
             // Seconds turn into frames through the movie's 25 frames per second: 0.2 s is frame
             // 5, and 0.12 s is 3 frames.
             KivSrcSetStartTime(m, 0.2);
             KivSrcSetLenTime(m, 0.12);
         },
         {5, 6, 7}},
        {"a count beyond the end is cut",
         25.0,
         false,
         [](KivRec* m) {
             // From frame 8 the file has two frames left, so the count of 50 shrinks to 2 and
             // raises no error.
             KivSrcSetStart(m, 8);
             KivSrcSetLen(m, 50);
         },
         {8, 9}},
        {"repeat through the block's rate",
         10.0,
         true,
         [](KivRec* m) { KivSrcSetFrameRate(m, 4.0); },
         {0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5, 6, 6, 7, 7, 7, 8, 8, 9, 9, 9}},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertMovie(movie, c.outFps, c.keep, c.describe), c.expected) << c.what;
}

TEST(Convert, ABlockBeyondTheFileIsSkippedAndTheNextOneAskedAtOnce) {
    kiv_test::TempDir dir;
    const std::string movie = dir / "ten.flc";
    MakeMovie(movie, 10, 25.0);
    Host h;
    std::vector<int32_t> asked;
    h.video = [&](KivRec* m, int32_t block) {
        // The number is noted before any return, so the closing request, which gets no source,
        // shows up in asked as well.
        asked.push_back(block);
        if (block > 1) return;
        KivSrcSetFile(m, movie.c_str());
        // Frame 40 lies beyond the ten frames of the movie, so block 0 gives nothing. Block 1 then
        // gives frames 3 and 4, which have to be the first two pictures of the output.
        KivSrcSetStart(m, block == 0 ? 40 : 3);
        KivSrcSetLen(m, 2);
    };
    KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), nullptr);
    EXPECT_EQ(h.Convert(), KIV_RESULT_OK);
    EXPECT_EQ(SequenceNumbers(dir, "o"), (std::vector<int32_t>{3, 4}));
    // The unusable block is asked for once and not repeated, and block 2 is the request that ends
    // the video.
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 2}));
}

// A sound file that cannot be examined and a block that starts beyond its file are passed over;
// the next file is converted whole.
TEST(Convert, UnusableSoundBlocksArePassedOver) {
    kiv_test::TempDir dir;
    const std::string tone = dir / "tone.wav";
    const std::string bad = dir / "bad.wav";
    // Half a second at 8000 Hz makes 4000 sample frames, the length that soxi has to report for
    // the output below.
    ASSERT_TRUE(kiv_test::Shell("sox -n -r 8000 -c 1 -b 16 '" + tone + "' synth 0.5 sine 440"));
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // conversion opens the file.
    std::ofstream(bad) << "not a sound";
    Host h;
    std::vector<int32_t> asked;
    h.audio = [&](KivRec* m, int32_t block) {
        asked.push_back(block);
        if (block > 2) return;
        KivSrcSetFile(m, (block == 0 ? bad : tone).c_str());
        // The tone has 4000 sample frames, so a start of 100000 is beyond its end. Block 2 names
        // the same file without a start and is converted in full.
        if (block == 1) KivSrcSetStart(m, 100000);
    };
    const std::string out = dir / "out.wav";
    KivSetOutputFile(h.rec, nullptr, out.c_str());
    EXPECT_EQ(h.Convert(), KIV_RESULT_OK);
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(kiv_test::Run("soxi -s '" + out + "'"), "4000\n");
}

// The information tags of the record reach the movie, as ffprobe reads them.
TEST(Convert, InformationTagsReachTheMovie) {
    kiv_test::TempDir dir;
    Host h;
    h.video = kiv_test::MemoryFrames(2);
    // INAM and ICMT are the RIFF names for the title and the comment; ffprobe reports them under
    // those plain words.
    KivAviAddCustomInfo(h.rec, "INAM", "A title");
    KivAviAddCustomInfo(h.rec, "ICMT", "A comment");
    const std::string out = dir / "out.avi";
    KivSetOutputFile(h.rec, out.c_str(), nullptr);
    ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    const std::string tags =
        kiv_test::Run("ffprobe -v error -show_entries format_tags=title,comment -of default=nw=1 '" + out + "'");
    EXPECT_NE(tags.find("TAG:title=A title"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:comment=A comment"), std::string::npos) << tags;
}

TEST(Convert, ASkippedTurnAsksForTheSameBlockAgain) {
    kiv_test::TempDir dir;
    Host h;
    std::vector<int32_t> asked;
    h.video = [&](KivRec* m, int32_t block) {
        asked.push_back(block);
        if (block >= 2) return;
        // The condition counts calls and not blocks. Block 1 comes a second time as the third call
        // and must then deliver its frame; a skip tied to the block number would repeat without
        // end.
        if (asked.size() == 2) {
            EXPECT_EQ(KivSrcSkip(m), KIV_RESULT_OK);
            return;
        }
        // The frame is local to the callback, so KivSrcSetPixels has to copy the pixels before it
        // returns.
        const std::vector<uint8_t> frame = kiv_test::NumberedFrame(block);
        KivSrcSetPixels(m, frame.data(), nullptr, kiv_test::kW, kiv_test::kH, 24);
    };
    KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), nullptr);
    EXPECT_EQ(h.Convert(), KIV_RESULT_OK);
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 1, 2}));
    EXPECT_EQ(SequenceNumbers(dir, "o"), (std::vector<int32_t>{0, 1}));
}

// Checks that the sound is the ramp from its start, without a gap or a repeat.
void ExpectRamp(const std::vector<int16_t>& s) {
    // Stops at the first wrong sample, because after a slip nearly all the later ones would be
    // reported too. An empty sound passes, so its length has to be checked separately.
    for (size_t k = 0; k < s.size(); ++k)
        if (s[k] != kiv_test::Ramp(static_cast<int64_t>(k))) {
            ADD_FAILURE() << "the ramp slips at sample " << k;
            return;
        }
}

TEST(Convert, SoundStaysInStepWithTheVideo) {
    struct Case {
        const char* what;
        bool truncate;
        int32_t blockFrames, blocks;
        int32_t frames;
        double fps;
        size_t expected;
    };
    // 50 frames at 25 per second: 2 s of video, 16000 sample frames at 8000 Hz. A cut sound has
    // the video's length in whole sample frames, however the seconds fall.
    const Case cases[] = {
        {"all of the sound", false, 3000, 8, 50, 25.0, 24000},
        {"cut at the end of the video", true, 3000, 8, 50, 25.0, 16000},
        {"cut, from many short blocks", true, 700, 40, 50, 25.0, 16000},
        {"shorter sound than video", true, 1000, 5, 50, 25.0, 5000},
        {"cut inside a second", true, 3000, 8, 60, 25.0, 19200},
        {"cut inside a sample frame", true, 3000, 8, 50, 24.0, 16666},
    };
    for (const Case& c : cases) {
        kiv_test::TempDir dir;
        Host h;
        h.video = kiv_test::MemoryFrames(c.frames);
        // The blocks of 700 frames test a cut within a block: 22 of them make 15400 frames, so the
        // limit of 16000 falls inside the next one.
        h.audio = kiv_test::RampBlocks(8000, c.blockFrames, c.blocks);
        KivSetFrameRate(h.rec, c.fps);
        KivTruncateAudioToVideo(h.rec, c.truncate ? KIV_TRUE : KIV_FALSE);
        KivSetOutputFile(h.rec, (dir / "v.flc").c_str(), (dir / "a.wav").c_str());
        EXPECT_EQ(h.Convert(), KIV_RESULT_OK) << c.what;
        // The extra frame is the ring frame of the FLIC file.
        EXPECT_EQ(kiv_test::FfprobeFrames(dir / "v.flc"), c.frames + 1) << c.what;
        const std::vector<int16_t> s = kiv_test::SoxSamples(dir / "a.wav");
        EXPECT_EQ(s.size(), c.expected) << c.what;
        ExpectRamp(s);
    }
}

TEST(Convert, AMovieWithSoundReadsBackInStep) {
    for (const char* extension : {".hav", ".avi"})
        kiv_test::ExpectNoLeak([extension] {
            kiv_test::TempDir dir;
            const std::string movie = dir / (std::string("m") + extension);
            {
                // The writing record is gone at the end of this scope, before ffmpeg and the
                // second record open the movie.
                Host h;
                h.video = kiv_test::MemoryFrames(10);
                h.audio = kiv_test::RampBlocks(8000, 1000, 4);
                KivSetFrameRate(h.rec, 5.0);
                // The same name for both streams puts them into one movie. The video lasts 2 s and
                // the sound 0.5 s, so the sound ends while frames are still coming.
                KivSetOutputFile(h.rec, movie.c_str(), movie.c_str());
                ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
            }
            if (std::string(extension) == ".avi") {
                const std::string pcm = kiv_test::Run("ffmpeg -v error -i '" + movie + "' -f s16le -ac 1 -");
                // The output of ffmpeg is raw bytes with two for each mono sample. memcpy moves
                // them into properly aligned 16-bit values.
                std::vector<int16_t> theirs(pcm.size() / 2);
                std::memcpy(theirs.data(), pcm.data(), theirs.size() * 2);
                EXPECT_EQ(theirs.size(), 4000U) << "ffmpeg reads our AVI's sound";
                ExpectRamp(theirs);
            }
            Host h;
            // One movie serves as two sources, its video stream and its sound stream. With the
            // output at the movie's own 5 frames per second, each frame has to appear once.
            h.video = kiv_test::FileBlock(movie);
            h.audio = kiv_test::FileBlock(movie);
            KivSetFrameRate(h.rec, 5.0);
            KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), (dir / "a.wav").c_str());
            ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
            EXPECT_EQ(SequenceNumbers(dir, "o"), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
            const std::vector<int16_t> s = kiv_test::SoxSamples(dir / "a.wav");
            EXPECT_EQ(s.size(), 4000U);
            ExpectRamp(s);
        });
}

}  // namespace

namespace {

using kiv_test::FrameNumber;
using kiv_test::Host;
using kiv_test::Last;

// Ten numbered frames of which the last five cannot be loaded: the file is cut after frame five.
std::string CutMovie(const kiv_test::TempDir& dir) {
    const std::string whole = dir / "whole.flc";
    MakeMovie(whole, 10, 25.0);
    std::string cut = dir / "cut.flc";
    // The size of 5000 bytes is tied to how the numbered frames are stored in a FLIC: it has to
    // keep frames 0 to 4 whole and cut into what follows. The header at the front stays, so ten
    // frames are still announced. A change to the test frames or to the FLIC writer calls for a
    // new value here.
    std::filesystem::resize_file(whole, 5000);
    // After the rename no complete copy is left in the folder, and the tests find just the cut
    // file beside their own output.
    std::filesystem::rename(whole, cut);
    return cut;
}

TEST(Convert, EveryErrorActionDoesWhatItSays) {
    struct Case {
        const char* what;
        std::vector<int32_t> answers;  // the callback's answers in turn; none: no callback
        int32_t result;
        std::vector<int32_t> frames;
        size_t calls;
    };
    // When ignored, frames 5 to 9 fail one by one, which makes five calls, and frame 4 is written
    // again for each of them. A retry meets the same cut file and fails a second time, hence two
    // calls before the skip. The skipping answers go on to block 1, whose frame carries the number
    // 9.
    const Case cases[] = {
        {"ignore uses the frames as loaded", {KIV_ACTION_IGNORE}, KIV_RESULT_OK, {0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 9}, 5},
        {"stop and delete", {KIV_ACTION_STOP_DELETE}, KIV_RESULT_ERROR, {}, 1},
        {"stop and keep", {KIV_ACTION_STOP_KEEP}, KIV_RESULT_OK, {0, 1, 2, 3, 4}, 1},
        {"retry, then skip the block", {KIV_ACTION_RETRY, KIV_ACTION_SKIP_BLOCK}, KIV_RESULT_OK, {0, 1, 2, 3, 4, 9}, 2},
        {"skip the block", {KIV_ACTION_SKIP_BLOCK}, KIV_RESULT_OK, {0, 1, 2, 3, 4, 9}, 1},
        {"no callback stops and deletes", {}, KIV_RESULT_ERROR, {}, 0},
    };
    for (const Case& c : cases) {
        kiv_test::ExpectNoLeak([&] {
            kiv_test::TempDir dir;
            const std::string movie = CutMovie(dir);
            Host h;
            size_t calls = 0;
            ApiResultRec seen{};
            h.video = [&](KivRec* m, int32_t block) {
                if (block == 0) KivSrcSetFile(m, movie.c_str());
                if (block != 1) return;
                // The cut file can't supply its own frame 9, so a 9 in the output shows that the
                // conversion reached the block after the failing one.
                const std::vector<uint8_t> frame = kiv_test::NumberedFrame(9);
                KivSrcSetPixels(m, frame.data(), nullptr, kiv_test::kW, kiv_test::kH, 24);
            };
            // With no answers the host keeps its error function unset, which has to end like the
            // answer that stops and deletes.
            if (!c.answers.empty())
                h.error = [&](KivRec*, const char* path, int32_t* action) {
                    EXPECT_EQ(*action, KIV_ACTION_STOP_DELETE) << "the preset answer";
                    EXPECT_EQ(std::string(path), movie);
                    // The error is read inside the callback and checked after the conversion, by
                    // which time later calls may have replaced the recorded result.
                    KivGetLastError(&seen);
                    *action = c.answers[std::min(calls, c.answers.size() - 1)];
                    // Counts after the answer was picked, so the first call takes answer 0. The
                    // index is held at the last answer, so one entry also serves the five calls of
                    // the first case.
                    ++calls;
                };
            KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), nullptr);
            EXPECT_EQ(h.Convert(), c.result) << c.what;
            EXPECT_EQ(SequenceNumbers(dir, "o"), c.frames) << c.what;
            EXPECT_EQ(calls, c.calls) << c.what;
            if (c.calls > 0) {
                EXPECT_EQ(seen.errorGroup, 7) << "the callback can read the failing error";
            }
            // A conversion that stops and deletes must still report the load's own error
            // afterwards, although removing the files came in between.
            if (c.result == KIV_RESULT_ERROR) {
                EXPECT_EQ(Last().errorGroup, 7) << c.what << ": the load's error is reported";
                EXPECT_FALSE(std::filesystem::exists(Numbered(dir, "o", 0))) << c.what;
            }
            EXPECT_TRUE(std::filesystem::exists(movie)) << "a source is never deleted";
        });
    }
}

// A chunk of sound that fails to load part way: the source file is cut short while the chunk
// before it is handed to the audio function, and the error callback may make it whole again.
TEST(Convert, ASoundChunkThatFailsToLoadFollowsTheAnswer) {
    constexpr int32_t kRate = 8000;
    constexpr int32_t kFrames = 10 * kRate;
    constexpr int32_t kCutAt = 36000;  // inside the chunk of samples 32000 to 39999
    struct Case {
        const char* what;
        int32_t answer;
        bool mend;   // the callback makes the file whole before it answers
        bool abort;  // the callback calls KivAbort
        int32_t result;
        int32_t ramp;          // the output is the ramp up to here
        int32_t silent = 0;    // then this many silent frames
        // Takes its default from ramp, which therefore has to be declared above it. A case without
        // a silent part ends where its ramp ends.
        int32_t total = ramp;  // and frames in all, the ramp going on after the silence
        int32_t to = kRate;    // the output's rate; at another one only the length is checked
    };
    // The sound is loaded in chunks of 8000 frames, so four whole chunks, 32000 frames, come
    // before the failing one. Ignoring the error keeps the 4000 frames up to the cut, fills the
    // other 4000 of the chunk with silence and goes on at 40000. At twice the rate the 32000 good
    // frames become 64000.
    const Case cases[] = {
        {"retry reads the chunk again from its start", KIV_ACTION_RETRY, true, false, KIV_RESULT_OK, kFrames},
        {"ignore takes the chunk as loaded and goes on", KIV_ACTION_IGNORE, true, false, KIV_RESULT_OK, kCutAt,
         40000 - kCutAt, kFrames},
        {"skip ends the block", KIV_ACTION_SKIP_BLOCK, true, false, KIV_RESULT_OK, 32000},
        {"stop keeps what was written", KIV_ACTION_STOP_KEEP, false, false, KIV_RESULT_OK, 32000},
        {"an abort stops a retry", KIV_ACTION_RETRY, false, true, KIV_RESULT_ABORTED, 32000},
        {"skip ends the block with what the conversion held back", KIV_ACTION_SKIP_BLOCK, true, false, KIV_RESULT_OK,
         64000, 0, 64000, 2 * kRate},
    };
    for (const Case& c : cases) {
        kiv_test::ExpectNoLeak([&] {
            kiv_test::TempDir dir;
            const std::string raw = dir / "ramp.raw";
            const std::string wav = dir / "ramp.wav";
            const std::vector<int16_t> ramp = kiv_test::RampSamples(0, kFrames);
            std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(ramp.data()), kFrames * 2);
            ASSERT_TRUE(kiv_test::Shell("sox -t raw -r 8000 -e signed -b 16 -c 1 '" + raw + "' '" + wav + "'"));
            const std::vector<uint8_t> whole = kiv_test::ReadBytes(wav);
            // What the file holds beyond its 2 bytes for each sample frame is its header. Taking
            // the difference avoids relying on a fixed header size.
            const auto header = static_cast<uintmax_t>(whole.size()) - 2 * kFrames;
            Host h;
            size_t calls = 0;
            h.audio = kiv_test::FileBlock(wav);
            h.audioFunc = [&](KivRec*, SndRec*, int32_t sample) {
                // The chunk that starts at 24000 is already loaded when its function runs, and the
                // next one isn't. Cutting here leaves that next chunk, 32000 to 39999, with its
                // first 4000 frames. The position counts source frames, so the condition also
                // holds in the case that changes the rate.
                if (sample == 24000) std::filesystem::resize_file(wav, header + 2 * kCutAt);
            };
            h.error = [&](KivRec* m, const char*, int32_t* action) {
                if (++calls > 3) return;  // stops a loop that nothing else would stop
                // The file has to be whole before the callback returns, because a retry reads it
                // at once and an ignored error goes on with the chunks behind it.
                if (c.mend)
                    std::ofstream(wav, std::ios::binary)
                        .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size()));
                // The answer to this call is still a retry on a file that stays cut. The abort has
                // to win, or the same chunk would fail again.
                if (c.abort) KivAbort(m);
                *action = c.answer;
            };
            KivSetOutputFile(h.rec, nullptr, (dir / "o.wav").c_str());
            KivSetAudioFormat(h.rec, c.to, 1, 16);
            EXPECT_EQ(h.Convert(), c.result) << c.what;
            EXPECT_EQ(calls, 1U) << c.what;
            const std::vector<int16_t> s = kiv_test::SoxSamples(dir / "o.wav");
            ASSERT_EQ(s.size(), static_cast<size_t>(c.total)) << c.what;
            // Returns from the lambda alone, so the remaining cases still run. At another rate the
            // samples no longer match the ramp value by value.
            if (c.to != kRate) return;
            for (int32_t k = 0; k < c.total; ++k) {
                // In the ignored case the samples 36000 to 39999 have to be 0, and sample 40000 is
                // again the ramp's own value for 40000, so the gap shifts nothing.
                const bool silent = k >= c.ramp && k < c.ramp + c.silent;
                if (s[k] != (silent ? 0 : kiv_test::Ramp(k))) {
                    ADD_FAILURE() << c.what << ": sample " << k << " is " << s[k];
                    break;
                }
            }
        });
    }
}

// A sound load through a file handle that fails part way, because the file was cut short, reads
// its range again from the start once the file is whole again, in every reader of sound in pieces.
TEST(Convert, ASoundLoadThatFailedPartWayIsReadAgainFromItsStart) {
    for (const char* extension : {".wav", ".avi", ".hav"}) {
        kiv_test::TempDir dir;
        const std::string movie = dir / (std::string("m") + extension);
        {
            Host h;
            // 60 frames at 5 per second last 12 s, as long as the 12 blocks of sound, so the sound
            // is spread over the whole movie. The WAV gets no video source.
            if (std::string(extension) != ".wav") h.video = kiv_test::MemoryFrames(60);
            h.audio = kiv_test::RampBlocks(8000, 8000, 12);
            KivSetFrameRate(h.rec, 5.0);
            KivSetOutputFile(h.rec, movie.c_str(), movie.c_str());
            ASSERT_EQ(h.Convert(), KIV_RESULT_OK) << extension;
        }
        const std::vector<uint8_t> whole = kiv_test::ReadBytes(movie);
        FileInfo info{};
        KivFileRec* file = KivFileOpen(movie.c_str(), KIV_FALSE, &info, nullptr, 0);
        ASSERT_NE(file, nullptr) << extension;
        SndRec* snd = KivSndAlloc();
        EXPECT_EQ(KivSndLoad(snd, file, 0, 8000), KIV_RESULT_OK) << extension;
        // The cut has to fall inside the range 8000 to 88000. For the WAV with 96000 frames, three
        // fifths end near frame 57600: the load starts well and breaks off part way.
        std::filesystem::resize_file(movie, whole.size() * 3 / 5);
        EXPECT_EQ(KivSndLoad(snd, file, 8000, 80000), KIV_RESULT_ERROR) << extension;
        // The bytes go back into the same file, not into a new one under its name, and the
        // library's handle stays open across the repair.
        std::ofstream(movie, std::ios::binary)
            .write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(whole.size()));
        // Uses the same sound and the same handle as the failed load. Samples kept from the first
        // attempt, or a reader left in mid-file, would show in the count or in the ramp below.
        EXPECT_EQ(KivSndLoad(snd, file, 8000, 80000), KIV_RESULT_OK) << extension;
        ASSERT_EQ(snd->frames, 80000) << extension;
        const auto* s = reinterpret_cast<const int16_t*>(snd->SndData);
        for (int32_t k = 0; k < snd->frames; ++k)
            if (s[k] != kiv_test::Ramp(8000 + k)) {
                ADD_FAILURE() << extension << ": sample " << 8000 + k << " is " << s[k];
                break;
            }
        KivSndFree(snd);
        KivFileClose(file);
    }
}

// A conversion that changes the sample rate hands its sound out in one-second chunks; the chunks
// join without a seam: around every joint the sound is as near to the tone as in mid-second. The
// tone comes from a file that sox made, and sox reads what was written.
TEST(Convert, ChunksOfAChangedRateJoinWithoutASeam) {
    constexpr int32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
    constexpr double kAmplitude = 16000;
    constexpr int32_t kSeconds = 3;
    constexpr int64_t kWindow = 64;  // output frames on each side of a joint or a mid-second
    const auto tone = [&](int32_t rate, int64_t i) {
        // The tone has 997 whole cycles a second, so it passes through zero with the same phase at
        // each full second, where the chunks join. 997 shares no factor with the rates listed, so
        // no sample position within a second repeats the phase of another.
        return kAmplitude * std::sin(2 * std::numbers::pi * 997 * static_cast<double>(i) / rate);
    };
    kiv_test::TempDir dir;
    for (const int32_t from : kRates) {
        const std::string raw = dir / "tone.raw";
        const std::string wav = dir / "tone.wav";
        std::vector<int16_t> samples(static_cast<size_t>(kSeconds * from));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(std::lround(tone(from, static_cast<int64_t>(i))));
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
        ASSERT_TRUE(kiv_test::Shell("sox -t raw -r " + std::to_string(from) + " -e signed -b 16 -c 1 '" + raw + "' '" +
                                    wav + "'"));
        for (const int32_t to : kRates) {
            // Equal rates need no resampling, so there would be no joint of that kind to measure.
            if (to == from) continue;
            const std::string out = dir / "out.wav";
            Host h;
            h.audio = kiv_test::FileBlock(wav);
            KivSetAudioFormat(h.rec, to, 1, 16);
            KivSetOutputFile(h.rec, nullptr, out.c_str());
            ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
            const std::vector<int16_t> s = kiv_test::SoxSamples(out);
            // The length has to be exact: samples lost or added at a joint or at the end would
            // show here, and the index used below relies on it.
            ASSERT_EQ(s.size(), static_cast<size_t>(kSeconds * to)) << from << " to " << to;
            // The worst error around each point of a second, from its second to the last.
            const auto worst = [&](int64_t offset) {
                double w = 0;
                // Starting at second 1 keeps the window inside the sound. With offset 0 it lies
                // around 1 s and 2 s, the two joints; with minus half a second it lies around 0.5
                // s and 1.5 s.
                for (int64_t second = 1; second < kSeconds; ++second)
                    for (int64_t i = second * to + offset - kWindow; i < second * to + offset + kWindow; ++i)
                        w = std::max(w, std::abs(s[static_cast<size_t>(i)] - tone(to, i)));
                return w;
            };
            const double joints = worst(0);
            const double middles = worst(-to / 2);
            // The error in mid-second is the yardstick for each pair of rates. The floor of 2
            // steps of a 16-bit sample keeps plain rounding from failing a pair whose mid-second
            // error is close to zero.
            EXPECT_LE(joints, std::max(1.5 * middles, 2.0))
                << from << " to " << to << ": " << 100 * joints / kAmplitude << " % at the joints, "
                << 100 * middles / kAmplitude << " % in mid-second";
        }
    }
}

TEST(Convert, AbortEndsTheConversionAndKeepsWhatWasWritten) {
    kiv_test::ExpectNoLeak([] {
        kiv_test::TempDir dir;
        Host h;
        h.video = kiv_test::MemoryFrames(10);
        h.progress = [](KivRec* m, int32_t status, int32_t, int32_t) {
            // Aborts at the first report, before a source is asked for its frames, so the output
            // must not even be created.
            if (status == KIV_STATUS_PREPARING) KivAbort(m);
        };
        KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), nullptr);
        EXPECT_EQ(h.Convert(), KIV_RESULT_ABORTED);
        EXPECT_EQ(h.statuses, (std::vector<int32_t>{KIV_STATUS_PREPARING, KIV_STATUS_IDLE}));
        EXPECT_FALSE(std::filesystem::exists(Numbered(dir, "o", 0))) << "no output is created";

        Host later;
        later.video = kiv_test::MemoryFrames(10);
        later.videoFunc = [](KivRec* m, Qimg*, int32_t n) {
            if (n == 3) KivAbort(m);
        };
        KivSetOutputFile(later.rec, Numbered(dir, "p", 0).c_str(), nullptr);
        EXPECT_EQ(later.Convert(), KIV_RESULT_ABORTED);
        // The abort comes while the function handles frame 3. That frame is still written, and the
        // conversion stops before frame 4.
        EXPECT_EQ(SequenceNumbers(dir, "p"), (std::vector<int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(later.Convert(), KIV_RESULT_ABORTED) << "the record converts again";
        // Without the function nothing aborts any more. A request left over from the two earlier
        // runs would make the next conversion end early.
        later.videoFunc = {};
        EXPECT_EQ(later.Convert(), KIV_RESULT_OK);
        EXPECT_EQ(SequenceNumbers(dir, "p").size(), 10U);

        // The next adapter to run stops the conversion: the sound's source, or its function.
        Host both;
        int32_t soundBlocks = 0;
        both.video = kiv_test::MemoryFrames(10);
        // Aborts on the first frame. Frame 0 is still written, and the sound source must not be
        // asked for a single block.
        both.videoFunc = [](KivRec* m, Qimg*, int32_t) { KivAbort(m); };
        both.audio = [&](KivRec*, int32_t) { ++soundBlocks; };
        KivSetOutputFile(both.rec, Numbered(dir, "q", 0).c_str(), (dir / "q.wav").c_str());
        EXPECT_EQ(both.Convert(), KIV_RESULT_ABORTED);
        EXPECT_EQ(SequenceNumbers(dir, "q"), (std::vector<int32_t>{0}));
        EXPECT_EQ(soundBlocks, 0);
        Host sound;
        const auto ramp = kiv_test::RampBlocks(8000, 8000, 3);
        sound.audio = [&](KivRec* m, int32_t block) {
            ramp(m, block);
            // Here the abort comes from the source callback, after it has set a valid block. That
            // block is dropped before a sample is written, so the WAV isn't created.
            KivAbort(m);
        };
        KivSetOutputFile(sound.rec, nullptr, (dir / "r.wav").c_str());
        EXPECT_EQ(sound.Convert(), KIV_RESULT_ABORTED);
        EXPECT_FALSE(std::filesystem::exists(dir / "r.wav")) << "the chunk was dropped";
    });
}

TEST(Convert, EightBitOutputBuildsOnePaletteInAFirstPass) {
    for (const int32_t dithering : {KIV_DITHER_NONE, KIV_DITHER_ORDERED, KIV_DITHER_DIFFUSION}) {
        kiv_test::TempDir dir;
        Host h;
        std::vector<int32_t> blocks;
        // Holds, for each call of the video function, the number of source requests made so far;
        // only its length is checked. The status codes of the progress callback are in h.statuses.
        std::vector<int32_t> statuses;
        const auto frames = kiv_test::MemoryFrames(6);
        h.video = [&](KivRec* m, int32_t block) {
            blocks.push_back(block);
            frames(m, block);
        };
        h.videoFunc = [&](KivRec*, Qimg*, int32_t) { statuses.push_back(static_cast<int32_t>(blocks.size())); };
        KivSetBpp(h.rec, 8);
        KivSetDithering(h.rec, dithering);
        KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), nullptr);
        ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
        // Both passes ask for six frames and get the end at request 6. The source must therefore
        // give the same frames again when the numbering returns to 0.
        EXPECT_EQ(blocks, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(statuses.size(), 12U) << "the video function runs in both passes";
        EXPECT_NE(std::find(h.statuses.begin(), h.statuses.end(), KIV_STATUS_PALETTE), h.statuses.end());
        EXPECT_EQ(SequenceNumbers(dir, "o"), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
        // The type shows that the PNG is stored with a palette and isn't a true-colour picture
        // that merely uses few colours.
        EXPECT_EQ(kiv_test::Run("identify -format '%[type]' '" + Numbered(dir, "o", 2) + "'"), "Palette");
    }
}

// Each pass of an 8-bit conversion numbers its frames and its samples from 0, in every conversion
// of the record.
TEST(Convert, EveryPassNumbersItsFramesAndSamplesAfresh) {
    kiv_test::TempDir dir;
    Host h;
    std::vector<int32_t> frames;
    std::vector<int32_t> samples;
    h.video = kiv_test::MemoryFrames(10);
    h.audio = kiv_test::RampBlocks(8000, 8000, 2);
    h.videoFunc = [&](KivRec*, Qimg*, int32_t n) { frames.push_back(n); };
    h.audioFunc = [&](KivRec*, SndRec*, int32_t n) { samples.push_back(n); };
    KivSetFrameRate(h.rec, 5.0);
    KivSetBpp(h.rec, 8);
    KivSetOutputFile(h.rec, (dir / "v.flc").c_str(), (dir / "a.wav").c_str());
    for (int32_t conversion = 0; conversion < 2; ++conversion) {
        frames.clear();
        samples.clear();
        ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
        // A conversion to 8 bits goes through its ten frames twice, and each pass starts over at
        // 0. The second conversion of the same record has to give the same list, so no counter may
        // survive.
        EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}))
            << "conversion " << conversion;
        // The sound's function runs in the palette pass as well: two chunks of 8000 samples in
        // each of the two passes.
        EXPECT_EQ(samples, (std::vector<int32_t>{0, 8000, 0, 8000})) << "conversion " << conversion;
    }
}

// The line after the first one equal to line; empty when there is none.
std::string LineAfter(const std::vector<std::string>& lines, const std::string& line) {
    const auto at = std::find(lines.begin(), lines.end(), line);
    // The order of the tests matters: at + 1 is formed only when at isn't the end, and a match on
    // the last line has no successor to return.
    return at == lines.end() || at + 1 == lines.end() ? std::string() : *(at + 1);
}

// With the argument trace on, the conversion and the file source head their own lines; the
// progress callback starts with a cleared result code, whatever the source callback's last call
// left in the record.
TEST(Convert, TheArgumentTraceOfAConversion) {
    kiv_test::TempDir dir;
    const std::string source = dir / "in.png";
    ASSERT_TRUE(kiv_test::Shell("convert -size 32x24 xc:red '" + source + "'"));
    Host h;
    std::vector<int32_t> results;
    h.video = [&](KivRec* m, int32_t block) {
        if (block == 0) KivSrcSetFile(m, source.c_str());
        if (block == 1) {
            std::vector<uint8_t> frame = kiv_test::NumberedFrame(1);
            const KivSurface surface{frame.data(), kiv_test::kW, kiv_test::kH, kiv_test::kW * 3, 24, nullptr};
            KivSrcSetDIB(m, &surface);
        }
        // A negative length is refused and leaves an error in the record as the callback's last
        // act. The progress callback, which notes the recorded result, must still find OK, and the
        // refused call must not spoil the block already set.
        KivSrcSetLen(m, -1);
    };
    h.progress = [&](KivRec*, int32_t, int32_t, int32_t) { results.push_back(Last().result); };
    // The depth of 8 brings the palette pass, and with it the line for computing the palette that
    // is looked for below.
    KivSetBpp(h.rec, 8);
    KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), nullptr);
    const std::vector<std::string> lines = kiv_test::TraceOf([&] { EXPECT_EQ(h.Convert(), KIV_RESULT_OK); });
    const std::string mData = "#  mData=" + std::to_string(reinterpret_cast<uintptr_t>(h.rec));
    EXPECT_EQ(LineAfter(lines, "#===== KivConvert - Init ====="), mData);
    EXPECT_FALSE(kiv_test::Contains(lines, "#KivConvert"));
    EXPECT_EQ(LineAfter(lines, "#KivSrcSetFile: " + source), mData);
    EXPECT_TRUE(kiv_test::Contains(lines, "#  filename=" + source));
    // The header line checked above begins with the same text, so this passes only because
    // Contains compares whole lines.
    EXPECT_FALSE(kiv_test::Contains(lines, "#KivSrcSetFile"));
    EXPECT_TRUE(kiv_test::Contains(lines, "#  img=32x24x24")) << "the image that the surface gave";
    EXPECT_TRUE(kiv_test::Contains(lines, "#  _KivCallUserProgress"));
    const std::vector<std::string> steps{"#  _KivPrepareOutput", "#  computing palette", "#  writing to file",
                                         "#===== KivConvert: Done ====="};
    auto at = lines.begin();
    for (const std::string& step : steps) {
        // Each search starts at the hit before it, so the four lines have to appear in this order.
        // After a miss the position is the end, and the later steps fail as well.
        at = std::find(at, lines.end(), step);
        EXPECT_NE(at, lines.end()) << step << " in its place";
    }
    ASSERT_FALSE(results.empty());
    for (const int32_t r : results) EXPECT_EQ(r, KIV_RESULT_OK);
}

// The audio function starts with a cleared result code, like the progress callback.
TEST(Convert, TheAudioFunctionStartsWithAClearedResult) {
    kiv_test::TempDir dir;
    Host h;
    const auto ramp = kiv_test::RampBlocks(8000, 8000, 2);
    h.audio = [&](KivRec* m, int32_t block) {
        ramp(m, block);
        // The refused length leaves an error in the record after the valid block was set; the
        // audio function must nevertheless see OK for both chunks.
        KivSrcSetLen(m, -1);
    };
    std::vector<int32_t> results;
    h.audioFunc = [&](KivRec*, SndRec*, int32_t) { results.push_back(Last().result); };
    KivSetOutputFile(h.rec, nullptr, (dir / "out.wav").c_str());
    EXPECT_EQ(h.Convert(), KIV_RESULT_OK);
    EXPECT_EQ(results, (std::vector<int32_t>{KIV_RESULT_OK, KIV_RESULT_OK}));
}

// A block that the library cannot copy fails the conversion with the copy's error once the
// source callback returns; nothing is written.
TEST(Convert, ASourceThatCannotBeCopiedFailsTheConversion) {
    kiv_test::TempDir dir;
    Host h;
    ApiResultRec copy{};
    h.video = [&](KivRec* m, int32_t block) {
        if (block > 0) return;
        // An image of 40000 by 40000 pixels of 4 bytes takes 6400000000 bytes, more than a 32-bit
        // size can count. The callback keeps the error at once, so that it can be compared with
        // what the conversion reports.
        KivSrcSetPixels(m, nullptr, nullptr, 40000, 40000, 32);
        copy = Last();
    };
    KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), nullptr);
    EXPECT_EQ(h.Convert(), KIV_RESULT_ERROR);
    ASSERT_EQ(copy.result, KIV_RESULT_ERROR);
    EXPECT_NE(copy.errorGroup, 0);
    EXPECT_EQ(Last().errorGroup, copy.errorGroup);
    EXPECT_EQ(Last().errorCode, copy.errorCode);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Convert, NoOutputFormatIsAnInvalidOutput) {
    kiv_test::TempDir dir;
    Host h;
    h.video = kiv_test::MemoryFrames(2);
    KivSetOutputFile(h.rec, (dir / "out.unknown").c_str(), nullptr);
    EXPECT_EQ(h.Convert(), KIV_RESULT_INVALID_OUTPUT);
    EXPECT_EQ(Last().result, KIV_RESULT_INVALID_OUTPUT);
    // The conversion goes from preparing straight to idle: with no usable format it must not reach
    // a status of work on frames.
    EXPECT_EQ(h.statuses, (std::vector<int32_t>{KIV_STATUS_PREPARING, KIV_STATUS_IDLE}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Convert, AFrameRateNotAboveZeroFailsAMovieOutput) {
    kiv_test::TempDir dir;
    Host h;
    h.video = kiv_test::MemoryFrames(2);
    KivSetFrameRate(h.rec, 0.0);
    KivSetOutputFile(h.rec, (dir / "m.hav").c_str(), nullptr);
    EXPECT_EQ(h.Convert(), KIV_RESULT_ERROR);
    EXPECT_EQ(Last().errorGroup, 4);
    EXPECT_EQ(Last().errorCode, 1);
    // The record still holds the rate of 0. Changing just the output to still images is enough to
    // let the same frames through.
    KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), nullptr);
    EXPECT_EQ(h.Convert(), KIV_RESULT_OK) << "still images take no rate";
}

TEST(Convert, OnlyFilesThatTheConversionWroteAreDeleted) {
    kiv_test::TempDir dir;
    const std::string kept = dir / "kept.wav";
    std::ofstream(kept) << "not a sound";
    // The sequence passes over this name for its frame 1, so the conversion has to know which
    // files were there before it began. The test asks for the file's presence and not for its old
    // text.
    const std::string old = Numbered(dir, "o", 1);
    std::ofstream(old) << "an older file";
    const std::string movie = CutMovie(dir);
    Host h;
    h.video = kiv_test::FileBlock(movie);
    h.error = [](KivRec*, const char*, int32_t* action) { *action = KIV_ACTION_STOP_DELETE; };
    // No sound source is set, so the audio output is named but not written. Deleting by the names
    // in the record would remove this file too.
    KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), kept.c_str());
    EXPECT_EQ(h.Convert(), KIV_RESULT_ERROR);
    EXPECT_FALSE(std::filesystem::exists(Numbered(dir, "o", 0)));
    EXPECT_FALSE(std::filesystem::exists(Numbered(dir, "o", 2)));
    EXPECT_TRUE(std::filesystem::exists(old)) << "a file of the sequence that existed before stays";
    EXPECT_EQ(kiv_test::Run("cat '" + kept + "'"), "not a sound") << "an output that was never written stays";
}

TEST(Convert, AMovieBeingReadIsNotWrittenOver) {
    kiv_test::TempDir dir;
    const std::string movie = dir / "m.hav";
    MakeMovie(movie, 4, 25.0);
    // The size is kept to show that the refused conversion neither emptied nor extended its own
    // source.
    const auto size = std::filesystem::file_size(movie);
    Host h;
    h.video = kiv_test::FileBlock(movie);
    KivSetOutputFile(h.rec, movie.c_str(), nullptr);
    EXPECT_EQ(h.Convert(), KIV_RESULT_ERROR);
    EXPECT_EQ(Last().errorGroup, 6);
    EXPECT_EQ(Last().errorCode, 2);
    EXPECT_EQ(std::filesystem::file_size(movie), size);

    const std::string wav = dir / "a.wav";
    {
        Host tone;
        tone.audio = kiv_test::RampBlocks(8000, 800, 1);
        KivSetOutputFile(tone.rec, nullptr, wav.c_str());
        ASSERT_EQ(tone.Convert(), KIV_RESULT_OK);
    }
    Host sound;
    sound.audio = kiv_test::FileBlock(wav);
    KivSetOutputFile(sound.rec, nullptr, wav.c_str());
    EXPECT_EQ(sound.Convert(), KIV_RESULT_ERROR);
    EXPECT_EQ(Last().errorGroup, 6);
    EXPECT_EQ(Last().errorCode, 2);
    EXPECT_EQ(kiv_test::SoxSamples(wav).size(), 800U) << "a sound being read is not written over";

    const std::string still = dir / "s.png";
    {
        Host one;
        one.video = kiv_test::MemoryFrames(4);
        KivSetOutputFile(one.rec, still.c_str(), nullptr);
        ASSERT_EQ(one.Convert(), KIV_RESULT_OK);
        // Without digits in the name there is no sequence: the four frames go to the same file in
        // turn, and number 3 remains.
        EXPECT_EQ(FrameNumber(MagickRgb(still)), 3) << "a still output without a number keeps the last frame";
    }
    Host self;
    self.video = kiv_test::FileBlock(still);
    // The new size makes the rewrite visible; at the same size an untouched file would look like a
    // success.
    KivSetResolution(self.rec, 16, 12);
    KivSetOutputFile(self.rec, still.c_str(), nullptr);
    EXPECT_EQ(self.Convert(), KIV_RESULT_OK) << "a still image may be converted onto itself";
    EXPECT_EQ(kiv_test::MagickSize(still), "16x12");
}

TEST(Convert, SourcesThatCannotBeExaminedWriteNothing) {
    kiv_test::TempDir dir;
    Host h;
    h.video = kiv_test::FileBlock(dir / "missing.avi");
    KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), nullptr);
    // With nothing converted at all, the error from examining the source becomes the result. The
    // mixed case below has one good block, and that is enough for success.
    EXPECT_EQ(h.Convert(), KIV_RESULT_ERROR);
    EXPECT_EQ(Last().errorGroup, 6);
    EXPECT_EQ(Last().errorCode, 9);

    Host mixed;
    mixed.video = [&](KivRec* m, int32_t block) {
        if (block == 0) KivSrcSetFile(m, (dir / "missing.avi").c_str());
        // The inner source is asked for its block 0 although this is block 1, because a source of
        // one frame would treat 1 as its end.
        if (block == 1) kiv_test::MemoryFrames(1)(m, 0);
    };
    KivSetOutputFile(mixed.rec, Numbered(dir, "o", 0).c_str(), nullptr);
    EXPECT_EQ(mixed.Convert(), KIV_RESULT_OK) << "a source that cannot be examined is skipped";
    EXPECT_EQ(SequenceNumbers(dir, "o"), (std::vector<int32_t>{0}));
}

TEST(Convert, MisplacedCallsAreRefusedAndTheConversionGoesOn) {
    kiv_test::TempDir dir;
    Host h;
    // The calls that describe a source belong inside a source callback. Outside a conversion they
    // are refused even on a live record.
    KivSrcSetFile(h.rec, "x.png");
    kiv_test::ExpectRefused();
    KivSrcSetStart(h.rec, 1);
    kiv_test::ExpectRefused();
    std::vector<ApiResultRec> refusals;
    auto note = [&] { refusals.push_back(Last()); };
    const auto frames = kiv_test::MemoryFrames(3);
    // The refused calls come before the valid frame in each turn. Sound for a video block,
    // negative or missing values, an unsupported depth and a nested conversion must each leave the
    // turn usable, so that frames can still set its source.
    h.video = [&](KivRec* m, int32_t block) {
        KivSrcSetSamples(m, nullptr, 100, 8000, 1, 8);
        note();
        KivSrcSetLen(m, -1);
        note();
        KivSrcSetStart(m, -1);
        note();
        KivSrcSetFile(m, nullptr);
        note();
        const uint8_t pixels[4 * 4 * 3] = {};
        KivSrcSetPixels(m, pixels, nullptr, 4, 4, 12);
        note();
        EXPECT_EQ(KivConvert(m), KIV_RESULT_ERROR);
        note();
        // Freeing the record from its own callback must have no effect; the callback and the
        // running conversion go on using it. The call after the conversion checks that the record
        // is still live.
        KivFree(m);
        frames(m, block);
    };
    h.audio = [&](KivRec* m, int32_t block) {
        if (block > 0) return;
        const std::vector<uint8_t> frame = kiv_test::NumberedFrame(0);
        KivSrcSetPixels(m, frame.data(), nullptr, kiv_test::kW, kiv_test::kH, 24);
        note();
        // One sample frame with 65537 channels of one byte needs this many bytes, so the buffer is
        // large enough for what the call claims and the channel count is the sole reason to refuse
        // it.
        const std::vector<uint8_t> samples(65537, 128);
        KivSrcSetSamples(m, samples.data(), 1, 8000, 65537, 8);
        note();
        KivSrcSetSamples(m, nullptr, 4000, 8000, 1, 8);
    };
    KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), nullptr);
    EXPECT_EQ(h.Convert(), KIV_RESULT_OK);
    EXPECT_EQ(SequenceNumbers(dir, "o"), (std::vector<int32_t>{0, 1, 2}));
    ASSERT_FALSE(refusals.empty());
    for (const ApiResultRec& r : refusals) {
        EXPECT_EQ(r.result, KIV_RESULT_ERROR);
        EXPECT_EQ(r.errorGroup, 4);
        EXPECT_EQ(r.errorCode, 1);
    }
    KivSetFrameRate(h.rec, 10.0);
    EXPECT_EQ(Last().result, KIV_RESULT_OK) << "the record survived KivFree from inside its conversion";
}

}  // namespace

namespace {

using kiv_test::Host;
using kiv_test::MagickRgb;
using kiv_test::MaxDifference;
using kiv_test::PnmRgb;

using kiv_test::FrameRgb;

// One file source converted to a file.
int32_t ConvertFile(const std::string& source, const std::string& target) {
    // Returns the result unchecked, since some callers expect an error.
    Host h;
    h.video = kiv_test::FileBlock(source);
    KivSetOutputFile(h.rec, target.c_str(), nullptr);
    return h.Convert();
}

// Every writable still format receives a frame, ImageMagick reads what was written, and the
// library reads it back as ImageMagick does.
TEST(ConvertTable, StillFormatsWriteAndReadBack) {
    struct Case {
        const char* extension;
        int32_t tolerance;  // against the source frame, at a sharp edge
    };
    const Case cases[] = {{".bmp", 0}, {".pcx", 0}, {".png", 0}, {".tga", 0}, {".jpg", 40},
                          {".tif", 0}, {".rgb", 0}, {".ras", 0}, {".ppm", 0}, {".xpm", 0}};
    for (const Case& c : cases) {
        kiv_test::TempDir dir;
        const std::string file = dir / (std::string("f") + c.extension);
        Host h;
        // Eight frames go to a name without a counter, so each one replaces the last and frame 7
        // is what the file holds in the end.
        h.video = kiv_test::MemoryFrames(8);
        KivSetOutputFile(h.rec, file.c_str(), nullptr);
        ASSERT_EQ(h.Convert(), KIV_RESULT_OK) << c.extension;
        // ImageMagick takes the byte-encoded colour pixels of Sun raster files for R, G, B; netpbm
        // reads them as B, G, R.
        const std::vector<uint8_t> written =
            std::string(c.extension) == ".ras" ? PnmRgb("rasttopnm '" + file + "'") : MagickRgb(file);
        EXPECT_LE(MaxDifference(written, FrameRgb(7)), c.tolerance) << c.extension;
        const std::string back = dir / "back.png";
        ASSERT_EQ(ConvertFile(file, back), KIV_RESULT_OK) << c.extension;
        // Compares with what the independent reader saw and not with the source frame, so the loss
        // of a JPEG counts once. The allowance of 1 covers rounding between two decoders.
        EXPECT_LE(MaxDifference(MagickRgb(back), written), 1) << c.extension;
    }
}

TEST(ConvertTable, ReadOnlyStillFormatsConvert) {
    kiv_test::TempDir dir;
    const std::string png = dir / "f.png";
    ASSERT_EQ(ConvertFile(png, png), KIV_RESULT_ERROR) << "no such file yet";
    {
        Host h;
        h.video = kiv_test::MemoryFrames(3);
        KivSetOutputFile(h.rec, png.c_str(), nullptr);
        ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    }
    const std::string gif = dir / "f.gif";
    // The shell prints ok only if convert succeeded, which turns its exit status into text that
    // can be compared.
    ASSERT_EQ(kiv_test::Run("convert '" + png + "' '" + gif + "' && echo ok"), "ok\n");
    const std::string back = dir / "back.ppm";
    ASSERT_EQ(ConvertFile(gif, back), KIV_RESULT_OK);
    // The reference is the GIF as ImageMagick reads it and not the PNG, so a change of colours
    // made while writing the GIF isn't held against the library's reader.
    EXPECT_LE(MaxDifference(MagickRgb(back), MagickRgb(gif)), 0);
}

TEST(ConvertTable, MovieFormatsCarryTheFrames) {
    for (const char* extension : {".flc", ".hav", ".avi", ".mpg"}) {
        kiv_test::TempDir dir;
        const std::string movie = dir / (std::string("m") + extension);
        MakeMovie(movie, 6, 10.0);
        // Without keeping the duration each stored frame comes out once, whatever rate the format
        // has put in place of 10; the MPEG, for one, is stored at 25.
        EXPECT_EQ(ConvertMovie(movie, 10.0, false, {}), (std::vector<int32_t>{0, 1, 2, 3, 4, 5})) << extension;
        const std::string copy = dir / (std::string("copy") + extension);
        ASSERT_EQ(ConvertFile(movie, copy), KIV_RESULT_OK);
        EXPECT_EQ(ConvertMovie(copy, 10.0, false, {}), (std::vector<int32_t>{0, 1, 2, 3, 4, 5})) << extension;
    }
    kiv_test::TempDir dir;
    const std::string flic = dir / "m.flc";
    MakeMovie(flic, 6, 10.0);
    // ffmpeg numbers its pictures from 1, so ff4.png is the library's frame 3.
    ASSERT_EQ(kiv_test::Run("ffmpeg -v error -i '" + flic + "' '" + (dir / "ff%d.png") + "' && echo ok"), "ok\n");
    EXPECT_LE(MaxDifference(MagickRgb(dir / "ff4.png"), FrameRgb(3)), 4) << "ffmpeg reads our FLIC, at 8 bits";
    const std::string avi = dir / "m.avi";
    MakeMovie(avi, 6, 10.0);
    EXPECT_EQ(kiv_test::FfprobeFrames(avi), 6) << "ffmpeg reads our AVI";
    const std::string mpeg = dir / "m.mpg";
    MakeMovie(mpeg, 6, 10.0);
    EXPECT_EQ(kiv_test::FfprobeFrames(mpeg), 6) << "ffmpeg reads our MPEG";
    // 10 frames per second become 25, and the height of 24 grows to 32, the next multiple of the
    // 16 lines of a macroblock; the width of 32 already fits.
    EXPECT_EQ(kiv_test::Run(
                  "ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate,width,height -of csv=p=0 '" +
                  mpeg + "'"),
              "32,32,25/1\n")
        << "MPEG takes 25 frames per second below 23.976 and whole macroblocks";
}

TEST(ConvertTable, SoundFormatsCarryTheRamp) {
    kiv_test::TempDir dir;
    const std::string wav = dir / "a.wav";
    const std::string ogg = dir / "a.ogg";
    {
        Host h;
        h.audio = kiv_test::RampBlocks(22050, 22050, 2);
        KivSetOutputFile(h.rec, nullptr, wav.c_str());
        ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    }
    ExpectRamp(kiv_test::SoxSamples(wav));
    EXPECT_EQ(kiv_test::SoxSamples(wav).size(), 44100U);
    const std::string mp2 = dir / "a.mp2";
    for (const std::string& target : {ogg, mp2, std::string(dir / "copy.wav")}) {
        Host h;
        h.audio = kiv_test::FileBlock(wav);
        KivSetOutputFile(h.rec, nullptr, target.c_str());
        ASSERT_EQ(h.Convert(), KIV_RESULT_OK) << target;
    }
    ExpectRamp(kiv_test::SoxSamples(dir / "copy.wav"));
    const std::vector<int16_t> vorbis = kiv_test::SoxSamples(ogg);
    // Vorbis doesn't have to give back the exact length here. The margin of 1100 sample frames is
    // about 50 ms at 22050 Hz.
    EXPECT_NEAR(static_cast<double>(vorbis.size()), 44100.0, 1100.0);
    EXPECT_EQ(kiv_test::Run("ffprobe -v error -show_entries stream=codec_name,sample_rate -of csv=p=0 '" + mp2 + "'"),
              "mp2,32000\n")
        << "MPEG audio takes 16 bits at 32000 Hz and above";
    Host h;
    h.audio = kiv_test::FileBlock(ogg);
    KivSetOutputFile(h.rec, nullptr, (dir / "back.wav").c_str());
    ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    EXPECT_NEAR(static_cast<double>(kiv_test::SoxSamples(dir / "back.wav").size()), 44100.0, 1100.0);
}

}  // namespace

namespace {

using kiv_test::Host;

TEST(Convert, OutputSizeFollowsTheSettings) {
    struct Case {
        const char* what;
        int32_t width, height;  // 0: not set
        bool compatible;
        const char* size;
    };
    // The rounding goes to multiples of 16: 321 and 247 come down to 320 and 240, while 24,
    // halfway between 16 and 32, goes up to 32. It applies to a size that was set as well as to
    // the frame's own.
    const Case cases[] = {
        {"each frame keeps its size", 0, 0, false, "32x24"},
        {"a set size", 50, 20, false, "50x20"},
        {"rounded for codecs", 321, 247, true, "320x240"},
        {"its own size rounded", 0, 0, true, "32x32"},
    };
    for (const Case& c : cases) {
        kiv_test::TempDir dir;
        Host h;
        h.video = kiv_test::MemoryFrames(2);
        if (c.width > 0) KivSetResolution(h.rec, c.width, c.height);
        KivForceCompatibility(h.rec, c.compatible ? KIV_TRUE : KIV_FALSE);
        KivSetOutputFile(h.rec, (dir / "o.png").c_str(), nullptr);
        ASSERT_EQ(h.Convert(), KIV_RESULT_OK) << c.what;
        EXPECT_EQ(kiv_test::MagickSize(dir / "o.png"), c.size) << c.what;
    }
}

TEST(Convert, AFrameLeftWithoutPixelsIsDropped) {
    for (const bool keep : {false, true}) {
        kiv_test::TempDir dir;
        Host h;
        std::vector<int32_t> numbers;
        h.video = kiv_test::MemoryFrames(5);
        h.videoFunc = [&](KivRec*, Qimg* img, int32_t n) {
            numbers.push_back(n);
            // Setting the size to 0 marks the frame as empty. The numbers given to later calls
            // must not change because of it.
            if (n == 2) img->size = 0;
        };
        KivSetFrameRate(h.rec, 25.0);
        KivSetKeepDuration(h.rec, keep ? KIV_TRUE : KIV_FALSE);
        KivSetOutputFile(h.rec, Numbered(dir, "o", 0).c_str(), nullptr);
        ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
        EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 3, 4}));
        const std::vector<int32_t> expected =
            keep ? std::vector<int32_t>{0, 1, 3, 3, 4} : std::vector<int32_t>{0, 1, 3, 4};
        // With the duration kept, the empty frame's place is filled by frame 3, so five pictures
        // remain. Without it the place is closed, and the files are still numbered without a gap.
        EXPECT_EQ(SequenceNumbers(dir, "o"), expected) << "keep duration " << keep;
    }
}

TEST(Convert, TheAudioFunctionSeesTheOutputFormat) {
    kiv_test::TempDir dir;
    Host h;
    std::vector<int32_t> positions;
    h.audio = kiv_test::RampBlocks(8000, 4000, 2);
    h.audioFunc = [&](KivRec*, SndRec* snd, int32_t n) {
        positions.push_back(n);
        EXPECT_EQ(snd->format.samplesPerSec, 11025U);
        EXPECT_EQ(snd->format.bitsPerSample, 8);
    };
    KivSetAudioFormat(h.rec, 11025, 1, 8);
    KivSetOutputFile(h.rec, nullptr, (dir / "a.wav").c_str());
    ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    // The positions count in the source's 8000 Hz, although the sound handed over is already at
    // 11025: half a second is 4000 here, where the output would be at about 5512.
    EXPECT_EQ(positions, (std::vector<int32_t>{0, 4000}));
    EXPECT_EQ(kiv_test::Run("soxi -r '" + (dir / "a.wav") + "'"), "11025\n");
    EXPECT_NEAR(std::atof(kiv_test::Run("soxi -D '" + (dir / "a.wav") + "'").c_str()), 1.0, 0.01);
}

}  // namespace

namespace {

TEST(Convert, SilenceBlocksLastTheirTime) {
    kiv_test::TempDir dir;
    kiv_test::Host h;
    const auto ramp = kiv_test::RampBlocks(8000, 8000, 1);
    h.audio = [&](KivRec* m, int32_t block) {
        // Null samples stand for silence of the given length. 22050 frames at 44100 Hz last half a
        // second, which makes 4000 frames at the output's 8000 Hz.
        if (block == 0) KivSrcSetSamples(m, nullptr, 22050, 44100, 1, 16);
        // The source holds a single block, so it is asked for its block 0 here; asked for 1 it
        // would set nothing and end the sound.
        if (block == 1) ramp(m, 0);
    };
    KivSetAudioFormat(h.rec, 8000, 1, 16);
    KivSetOutputFile(h.rec, nullptr, (dir / "a.wav").c_str());
    ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    const std::vector<int16_t> s = kiv_test::SoxSamples(dir / "a.wav");
    ASSERT_EQ(s.size(), 12000U) << "half a second of silence, then the ramp";
    EXPECT_EQ(std::count(s.begin(), s.begin() + 4000, int16_t{0}), 4000);
    ExpectRamp({s.begin() + 4000, s.end()});
}

}  // namespace

namespace {

TEST(Convert, ASoundThatEndsEarlyEndsItsBlock) {
    kiv_test::TempDir dir;
    const std::string wav = dir / "a.wav";
    {
        kiv_test::Host h;
        h.audio = kiv_test::RampBlocks(8000, 8000, 1);
        KivSetOutputFile(h.rec, nullptr, wav.c_str());
        ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    }
    // The header still promises 8000 sample frames; the data holds 4000.
    std::filesystem::resize_file(wav, std::filesystem::file_size(wav) - 8000);
    kiv_test::Host h;
    h.audio = kiv_test::FileBlock(wav);
    KivSetOutputFile(h.rec, nullptr, (dir / "b.wav").c_str());
    // No error function is set, and a load error would then fail the conversion. A file that is
    // short from the outset must therefore count as an early end and not as an error.
    ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    const std::vector<int16_t> s = kiv_test::SoxSamples(dir / "b.wav");
    EXPECT_EQ(s.size(), 4000U);
    ExpectRamp(s);
    // At another rate the block's end also brings what the conversion held back.
    KivSetAudioFormat(h.rec, 16000, 1, 16);
    KivSetOutputFile(h.rec, nullptr, (dir / "c.wav").c_str());
    ASSERT_EQ(h.Convert(), KIV_RESULT_OK);
    // 4000 frames at twice the rate make 8000; frames still held back by the rate conversion at
    // the end of the block would be missing from this count.
    EXPECT_EQ(kiv_test::SoxSamples(dir / "c.wav").size(), 8000U);
}

}  // namespace

namespace {

// A PNG holds no sound and a WAV no pictures. The stream that doesn't fit is left out, and the
// conversion succeeds with the other one.
TEST(Convert, OneNameForBothStreamsTakesWhatItsFormatHolds) {
    kiv_test::TempDir dir;
    for (const char* name : {"both.png", "both.wav"}) {
        kiv_test::Host h;
        h.video = kiv_test::MemoryFrames(3);
        h.audio = kiv_test::RampBlocks(8000, 4000, 1);
        const std::string file = dir / name;
        KivSetOutputFile(h.rec, file.c_str(), file.c_str());
        EXPECT_EQ(h.Convert(), KIV_RESULT_OK) << name;
    }
    EXPECT_EQ(kiv_test::MagickSize(dir / "both.png"), "32x24");
    EXPECT_EQ(kiv_test::SoxSamples(dir / "both.wav").size(), 4000U);
}

// The names of the files in a folder.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // A directory iterator gives its entries in no fixed order; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Convert, OneFileNamedTwoWaysIsOneOutput) {
    kiv_test::TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory_symlink(dir / "sub", dir / "link");
    const std::string video = dir / "sub/f.avi";
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The relative names below depend on the working directory, which belongs to the whole
    // process. The checks in the loop are EXPECT ones, so the line that restores it is reached
    // even after a failure; an ASSERT would skip it.
    std::filesystem::current_path(dir / "sub");
    for (const std::string& audio : {std::string("./f.avi"), std::string("f.avi"), dir / "sub/./f.avi",
                                     dir / "sub//f.avi", dir / "link/../sub/f.avi", dir / "link/f.avi"}) {
        kiv_test::Host h;
        h.video = kiv_test::MemoryFrames(3);
        h.audio = kiv_test::RampBlocks(8000, 4000, 1);
        KivSetOutputFile(h.rec, video.c_str(), audio.c_str());
        EXPECT_EQ(h.Convert(), KIV_RESULT_OK) << audio;
        // A second file, or a sound written over the video, would mean that the two names were
        // taken for different outputs. The list has to hold the one movie, and the checks after it
        // find both streams inside.
        EXPECT_EQ(FilesIn(dir / "sub"), std::vector<std::string>{"f.avi"}) << audio;
        EXPECT_EQ(kiv_test::FfprobeFrames(video), 3) << audio;
        const std::string samples = kiv_test::Run("ffmpeg -v error -i '" + video + "' -f s16le -ac 1 -");
        EXPECT_EQ(samples.size(), 2U * 4000) << audio;
    }
    std::filesystem::current_path(cwd);
}

TEST(Convert, AnOutputWhoseFirstWriteFailsLeavesNoFile) {
    kiv_test::TempDir dir;
    const std::string mpg = dir / "fast.mpg";
    kiv_test::Host h;
    h.video = kiv_test::MemoryFrames(3);
    KivSetOutputFile(h.rec, mpg.c_str(), nullptr);
    KivSetBitRate(h.rec, KIV_FORMAT_MPEG, 429496729, 429496729, 0, KIV_FALSE);  // beyond what the encoder takes
    EXPECT_EQ(h.Convert(), KIV_RESULT_ERROR);
    EXPECT_EQ(Last().errorGroup, 12);
    // The failure comes when the encoder is given the bit rate, so a file that was already created
    // has to be removed again.
    EXPECT_TRUE(FilesIn(dir.path()).empty());
}

// A stream with a source that no output can hold is refused before anything is read or written;
// one name for both streams takes the stream that its format holds and leaves out the other.
TEST(Convert, AStreamThatNoOutputHoldsIsRefused) {
    kiv_test::TempDir dir;
    struct Case {
        const char* video;
        const char* audio;
        bool videoSource, audioSource, force;
        int32_t result;
    };
    for (const Case& c : {Case{"x.wav", nullptr, true, false, false, KIV_RESULT_ERROR},
                          Case{"x.wav", nullptr, true, false, true, KIV_RESULT_ERROR},
                          Case{"x.wav", nullptr, true, true, false, KIV_RESULT_ERROR},
                          Case{"x.ogg", nullptr, true, false, false, KIV_RESULT_ERROR},
                          Case{"x.wav", "x.wav", true, false, false, KIV_RESULT_ERROR},
                          Case{nullptr, "x.bmp", false, true, false, KIV_RESULT_ERROR},
                          Case{"x.png", "./x.png", false, true, false, KIV_RESULT_ERROR},
                          Case{"x.wav", "x.wav", true, true, false, KIV_RESULT_OK},
                          Case{"x.png", "./x.png", true, true, false, KIV_RESULT_OK},
                          Case{"x.wav", nullptr, false, true, false, KIV_RESULT_OK}}) {
        const std::string what = std::string(c.video ? c.video : "-") + " " + (c.audio ? c.audio : "-") +
                                 (c.videoSource ? " video" : "") + (c.audioSource ? " audio" : "") +
                                 (c.force ? " forced" : "");
        // The full names are kept in variables because the record is given pointers into them; a
        // name that the case leaves out is passed as null further down.
        const std::string video = c.video ? dir / c.video : std::string();
        const std::string audio = c.audio ? dir / c.audio : std::string();
        kiv_test::Host h;
        int32_t blocks = 0;
        // Counts each request before passing it on, so that a refusal can be shown to come before
        // the first source call.
        if (c.videoSource) h.video = [&](KivRec* m, int32_t block) { blocks++, kiv_test::MemoryFrames(2)(m, block); };
        if (c.audioSource)
            h.audio = [&](KivRec* m, int32_t block) { blocks++, kiv_test::RampBlocks(8000, 800, 1)(m, block); };
        KivForceCompatibility(h.rec, c.force ? KIV_TRUE : KIV_FALSE);
        KivSetOutputFile(h.rec, c.video ? video.c_str() : nullptr, c.audio ? audio.c_str() : nullptr);
        EXPECT_EQ(h.Convert(), c.result) << what;
        const ApiResultRec rec = Last();
        if (c.result == KIV_RESULT_ERROR) {
            // The refused cases share one error, group 12 and code 5, whichever stream has no
            // place to go and whether compatibility is forced or not.
            EXPECT_EQ(std::vector<int32_t>({rec.errorGroup, rec.errorCode}), std::vector<int32_t>({12, 5})) << what;
            EXPECT_EQ(blocks, 0) << what;
            EXPECT_TRUE(FilesIn(dir.path()).empty()) << what;
        }
        // The cases share one folder. Files from a successful case have to go, or the next refused
        // case would not find the folder empty.
        for (const std::string& name : FilesIn(dir.path())) std::filesystem::remove(dir / name);
    }
}

}  // namespace
