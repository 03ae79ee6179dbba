/*
 * Tests sound records from format checks through editing and conversion to loading compressed WAVE
 * data. SetSamples and Samples translate between plain integers and stored bytes, so expected
 * values can be written as numbers, and Failure turns a raised error into a pair that can be
 * compared. For loading, OpenLoader prepares the loader and converter records, and PieceReader
 * then hands SndLoad its raw data bit by bit. The decoding test needs ffmpeg and sox on the
 * machine: ffmpeg makes the files, one of the two decodes them, and the loader's output must match
 * byte for byte.
 */
#include "media/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "foundation/memory.h"
#include "test_util.h"

namespace {

using namespace kiv;

using ErrorPairs = std::pair<int32_t, int32_t>;

// Runs the body under Monitored and returns the error's group and code. A body that raises nothing
// gives {0, 0}, so an expected error that doesn't come shows up as a plain mismatch of pairs.
template <class Body>
ErrorPairs Failure(Body&& body) {
    const ExportBase base;
    try {
        Monitored("Test.Routine", body);
    } catch (const EMon&) {
        return {GetErrorGroup(), GetErrorCode()};
    }
    return {0, 0};
}

KivWaveFormat Pcm(int32_t rate, int32_t channels, int32_t bits) {
    KivWaveFormat format{};
    SndMakePcmFormat(format, rate, channels, bits);
    return format;
}

// A sound of the given samples, interleaved, each stored in bits / 8 little-endian bytes.
void SetSamples(SndRec& snd, const KivWaveFormat& format, const std::vector<int32_t>& samples) {
    const int width = format.bitsPerSample / 8;
    _sndalloc_(snd, static_cast<int64_t>(samples.size()) * width, 1, "Test.snd");
    for (size_t i = 0; i < samples.size(); ++i) {
        // Going through uint32_t keeps the shifts on unsigned bits: -129 at 16 bits is stored as
        // 0x7F, 0xFF. Samples of 8 bits are given as 0 to 255, with no offset applied here.
        const auto value = static_cast<uint32_t>(samples[i]);
        for (int b = 0; b < width; ++b) snd.SndData[i * width + b] = static_cast<uint8_t>(value >> (8 * b));
    }
    snd.format = format;
    // The sample count has to be a multiple of the channels, as the division drops an incomplete
    // last frame.
    snd.frames = static_cast<int32_t>(samples.size() / format.channels);
}

// The inverse of SetSamples: 8-bit samples come back as 0 to 255, wider ones with their sign.
std::vector<int32_t> Samples(const SndRec& snd) {
    const int width = snd.format.bitsPerSample / 8;
    std::vector<int32_t> samples(static_cast<size_t>(snd.frames) * snd.format.channels);
    for (size_t i = 0; i < samples.size(); ++i) {
        uint32_t value = 0;
        for (int b = 0; b < width; ++b) value |= static_cast<uint32_t>(snd.SndData[i * width + b]) << (8 * b);
        // Extends the sign of 16-bit and 24-bit samples: 0xFF7F has bit 15 set, gets the upper
        // bits filled and becomes -129. Width 1 is unsigned, and width 4 has no upper bits;
        // shifting by 32 would be undefined.
        if (width > 1 && width < 4 && (value >> (8 * width - 1)) != 0) value |= ~0u << (8 * width);
        samples[i] = static_cast<int32_t>(value);
    }
    return samples;
}

// Returns a plain run of samples. Used for stereo data, successive samples fall to left and right
// in turn, and the caller must ask for twice the frames. The default of 997 Hz shares no factor
// with 8000 or 44100, so the wave doesn't repeat within a second.
std::vector<int32_t> Tone(int32_t rate, int64_t frames, double amplitude, double hz = 997) {
    std::vector<int32_t> samples(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        samples[i] = static_cast<int32_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate)));
    return samples;
}

TEST(SoundFormat, MakeCheckAndCompare) {
    const KivWaveFormat stereo = Pcm(22050, 2, 16);
    EXPECT_EQ(stereo.blockAlign, 4);
    EXPECT_EQ(stereo.avgBytesPerSec, 88200u);
    EXPECT_EQ(stereo.formatTag, 1);

    // A rejected record must come back untouched: the odd blockAlign of 77 is still there after
    // the check.
    KivWaveFormat noChannels = stereo;
    noChannels.channels = 0;
    noChannels.blockAlign = 77;
    EXPECT_FALSE(SndCheckFormat(noChannels));
    EXPECT_EQ(noChannels.blockAlign, 77);
    KivWaveFormat nibbles = Pcm(8000, 1, 4);  // no whole byte per frame
    EXPECT_FALSE(SndCheckFormat(nibbles));
    KivWaveFormat wide = Pcm(8000, 60000, 32);  // a block alignment beyond its field
    EXPECT_FALSE(SndCheckFormat(wide));

    // The derived fields may be wrong on entry. The check accepts the record, which then compares
    // equal to one made properly.
    KivWaveFormat stale = stereo;
    stale.blockAlign = 1;
    stale.avgBytesPerSec = 5;
    EXPECT_TRUE(SndCheckFormat(stale));
    EXPECT_EQ(SndFormatCmp(stale, stereo), 0);

    // The size of extra format data doesn't count in the comparison, while the number of channels
    // does.
    KivWaveFormat extra = stereo;
    extra.extraSize = 22;
    EXPECT_EQ(SndFormatCmp(extra, stereo), 0);
    EXPECT_NE(SndFormatCmp(Pcm(22050, 1, 16), stereo), 0);
}

TEST(SoundRecord, SilenceFillsByDepthAndNeverShrinks) {
    Sound snd;
    SndMakeSilence(*snd, 10, 8000, 2, 16);
    EXPECT_EQ(snd->frames, 10);
    // 10 frames of 2 channels at 2 bytes each make 40 bytes.
    EXPECT_EQ(snd->allocated, 40);
    EXPECT_EQ(Samples(*snd), std::vector<int32_t>(20, 0));

    Sound bytes;
    SndMakeSilence(*bytes, 3, 8000, 1, 8);
    // Samples of 8 bits are unsigned, so silence is the midpoint 128 and not 0.
    EXPECT_EQ(Samples(*bytes), std::vector<int32_t>(3, 128));
    bytes->SndData[0] = 7;
    // The count is the total length wanted, not an amount to add: 2 leaves the 3 frames alone, and
    // 5 appends two. The 7 written by hand shows that existing frames survive the growth.
    SndAddSilence(*bytes, 2);
    EXPECT_EQ(bytes->frames, 3);
    SndAddSilence(*bytes, 5);
    EXPECT_EQ(Samples(*bytes), (std::vector<int32_t>{7, 128, 128, 128, 128}));

    Sound blank;
    // An untouched record fails with 8/4. Once rate, channels and depth are set and only the tag
    // is 0, the call succeeds and the record ends up with the default format.
    EXPECT_EQ(Failure([&] { SndAddSilence(*blank, 5); }), ErrorPairs(8, 4));
    blank->format = Pcm(11025, 1, 8);
    blank->format.formatTag = 0;
    SndAddSilence(*blank, 4);
    EXPECT_EQ(SndFormatCmp(blank->format, DefaultWaveFormat), 0);
    EXPECT_EQ(blank->frames, 4);
}

TEST(SoundRecord, MoveCopiesAClippedRangeAlsoOntoItself) {
    const KivWaveFormat mono = Pcm(8000, 1, 16);
    Sound src;
    SetSamples(*src, mono, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Sound dest;
    SetSamples(*dest, mono, {42});

    SndMove(*src, *dest, 10, 3);  // first at the end: untouched
    EXPECT_EQ(Samples(*dest), std::vector<int32_t>{42});
    // The range is cut to the source at both ends: 100 frames from 7 leave 7, 8 and 9, and 4
    // frames from -2 cover -2 to 1, of which 0 and 1 exist.
    SndMove(*src, *dest, 7, 100);
    EXPECT_EQ(Samples(*dest), (std::vector<int32_t>{7, 8, 9}));
    SndMove(*src, *dest, -2, 4);
    EXPECT_EQ(Samples(*dest), (std::vector<int32_t>{0, 1}));
    // A count of 0 is an error, unlike a range that misses the source, which leaves the
    // destination as it was.
    EXPECT_EQ(Failure([&] { SndMove(*src, *dest, 3, 0); }), ErrorPairs(5, 5));
    Sound none;
    none->format = mono;
    SndMove(*none, *dest, -3, 5);
    EXPECT_EQ(Samples(*dest), (std::vector<int32_t>{0, 1}));

    // Source and destination are one record, and the block ends up at the size of the result: 3
    // frames of 2 bytes.
    SndMove(*src, *src, 4, 3);
    EXPECT_EQ(Samples(*src), (std::vector<int32_t>{4, 5, 6}));
    EXPECT_EQ(src->allocated, 6);
}

TEST(SoundRecord, DeleteKeepsTheFramesAroundTheRange) {
    const KivWaveFormat mono = Pcm(8000, 1, 16);
    // Frames are 2 bytes, so 8 frames fill 16. Removing 3 from the middle leaves a block of 10,
    // and a range from -2 loses only frames 0 and 1, leaving 12. Cutting the tail lowers the frame
    // count but keeps the block of 16. A start at the end or a negative count changes nothing.
    const struct {
        int64_t first, count;
        std::vector<int32_t> left;
        int32_t allocated;  // 0: the block stays as it was
    } cases[] = {
        {2, 3, {0, 1, 5, 6, 7}, 10},         {5, 10, {0, 1, 2, 3, 4}, 0},          {-2, 4, {2, 3, 4, 5, 6, 7}, 12},
        {8, 1, {0, 1, 2, 3, 4, 5, 6, 7}, 0}, {3, -2, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
    };
    for (const auto& c : cases) {
        Sound snd;
        SetSamples(*snd, mono, {0, 1, 2, 3, 4, 5, 6, 7});
        SndDelete(*snd, c.first, c.count);
        EXPECT_EQ(Samples(*snd), c.left) << c.first << " " << c.count;
        EXPECT_EQ(snd->allocated, c.allocated != 0 ? c.allocated : 16) << c.first << " " << c.count;
    }
}

TEST(SoundRecord, JoinAppendsInTheTargetsFormat) {
    const KivWaveFormat mono8 = Pcm(8000, 1, 8);
    Sound src;
    SetSamples(*src, mono8, {0, 128, 255});

    Sound empty;
    // An empty target gives up its own format and takes the source's; a target with frames keeps
    // its format and has the source converted.
    empty->format = Pcm(44100, 2, 16);
    SndJoin(*empty, *src);
    EXPECT_EQ(SndFormatCmp(empty->format, mono8), 0);
    EXPECT_EQ(Samples(*empty), (std::vector<int32_t>{0, 128, 255}));

    Sound stereo;
    SetSamples(*stereo, Pcm(8000, 2, 16), {1, 2});
    SndJoin(*stereo, *src);
    // The 8-bit values become (v - 128) * 256, so 0, 128 and 255 turn into -32768, 0 and 32512,
    // each written to both channels.
    EXPECT_EQ(Samples(*stereo), (std::vector<int32_t>{1, 2, -32768, -32768, 0, 0, 32512, 32512}));

    // Joining a record to itself must read the old frames although the target grows. Each copy
    // holds 8 samples, so index 8 starts the second copy and index 15 ends it.
    SndJoin(*stereo, *stereo);
    EXPECT_EQ(stereo->frames, 8);
    EXPECT_EQ(Samples(*stereo)[8], 1);
    EXPECT_EQ(Samples(*stereo)[15], 32512);
}

TEST(SoundRecord, UnregisteredDataCountsAsEmpty) {
    // The record points at memory the allocator doesn't know, with made-up sizes. SndMove must
    // copy nothing from it, and SndAddSilence must give the record a new block while leaving the
    // foreign bytes alone.
    std::vector<uint8_t> foreign(4, 9);
    SndRec snd{};
    snd.SndData = foreign.data();
    snd.frames = 1000;
    snd.allocated = 1 << 20;
    snd.format = Pcm(8000, 1, 16);
    Sound dest;
    SndMove(snd, *dest, 0, 10);
    EXPECT_EQ(dest->SndData, nullptr);
    SndAddSilence(snd, 2);
    EXPECT_NE(snd.SndData, foreign.data());
    EXPECT_EQ(Samples(snd), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(foreign[0], 9);
    // A bare SndRec, so the block that SndAddSilence gave it is released by hand.
    SndFree(snd);
}

TEST(SoundConvert, SamplesBetweenDepthsAndChannels) {
    // Lower bits are dropped by rounding down, not towards zero: -129 at 16 bits is -1 at 8 bits,
    // stored as 127, and -98304 at 32 bits is -1.5 steps of 65536, which gives -2. Going deeper
    // multiplies by 256 for each added byte, so 32767 becomes 32767 * 256 and never quite reaches
    // full scale. Mono is copied to both channels; stereo to mono takes the mean, as in (1000 +
    // 3000) / 2.
    const struct {
        KivWaveFormat from, to;
        std::vector<int32_t> in, out;
    } cases[] = {
        {Pcm(8000, 1, 16), Pcm(8000, 1, 8), {0, 32767, -32768, 256, -129}, {128, 255, 0, 129, 127}},
        {Pcm(8000, 1, 8), Pcm(8000, 1, 16), {0, 128, 255}, {-32768, 0, 32512}},
        {Pcm(8000, 1, 16), Pcm(8000, 1, 24), {1, -1, 32767}, {256, -256, 32767 * 256}},
        {Pcm(8000, 1, 24), Pcm(8000, 1, 32), {-8388608, 5}, {INT32_MIN, 5 * 256}},
        {Pcm(8000, 1, 32), Pcm(8000, 1, 16), {65536 * 3, INT32_MAX, -98304}, {3, 32767, -2}},
        {Pcm(8000, 1, 16), Pcm(8000, 2, 16), {100, -7}, {100, 100, -7, -7}},
        {Pcm(8000, 2, 16), Pcm(8000, 1, 16), {1000, 3000, -10, -20}, {2000, -15}},
    };
    for (const auto& c : cases) {
        Sound src;
        SetSamples(*src, c.from, c.in);
        Sound dest;
        SndConvert(*src, *dest, c.to);
        EXPECT_EQ(SndFormatCmp(dest->format, c.to), 0);
        EXPECT_EQ(Samples(*dest), c.out) << c.from.bitsPerSample << " " << c.from.channels;
    }
}

TEST(SoundConvert, FrameCountsAreRoundedWithoutDelay) {
    // The expected length is frames * to / from, rounded to the nearest whole: 1000 frames at
    // 44100 give 1088.4 and so 1088, 3 frames halved give 1.5 and so 2, and 1 frame at 48000 gives
    // a sixth and so none at 8000.
    const struct {
        int64_t frames;
        int32_t from, to;
        int32_t expected;
    } cases[] = {
        {1000, 44100, 48000, 1088}, {147, 44100, 48000, 160},     {3, 44100, 22050, 2},
        {1, 48000, 8000, 0},        {44100, 44100, 48000, 48000}, {7, 8000, 44101, 39},
    };
    for (const auto& c : cases) {
        Sound src;
        SetSamples(*src, Pcm(c.from, 1, 16), Tone(c.from, c.frames, 8000));
        Sound dest;
        // The target is stereo although the source is mono, which shows that the length is counted
        // in frames and isn't affected by the channel change.
        SndConvert(*src, *dest, Pcm(c.to, 2, 16));
        EXPECT_EQ(dest->frames, c.expected) << c.frames << " " << c.from << " " << c.to;
    }
    // The first output frame is the first input frame: an impulse in the middle stays there.
    std::vector<int32_t> impulse(4410, 0);
    // At half the rate, position 2204 must become 1102. Any delay left in by the resampling would
    // move the peak.
    impulse[2204] = 30000;
    Sound src;
    SetSamples(*src, Pcm(44100, 1, 16), impulse);
    Sound dest;
    SndConvert(*src, *dest, Pcm(22050, 1, 16));
    const std::vector<int32_t> out = Samples(*dest);
    EXPECT_EQ(std::distance(out.begin(), std::max_element(out.begin(), out.end())), 1102);
}

TEST(SoundConvert, OntoItselfAndFailures) {
    const int32_t blocks = MemCount();
    Sound snd;
    SetSamples(*snd, Pcm(8000, 1, 16), {256, 512});
    SndConvert(*snd, *snd, Pcm(8000, 1, 8));
    EXPECT_EQ(Samples(*snd), (std::vector<int32_t>{129, 130}));
    // The first bad target has no channels and fails the format check with 8/1; the 12-bit one
    // fails later with 19/2. In the first case the samples are checked to be intact, although
    // source and destination are the same record.
    EXPECT_EQ(Failure([&] { SndConvert(*snd, *snd, Pcm(8000, 0, 8)); }), ErrorPairs(8, 1));
    EXPECT_EQ(Samples(*snd), (std::vector<int32_t>{129, 130}));
    KivWaveFormat odd = Pcm(8000, 1, 12);  // valid as a record, but no converter takes it
    EXPECT_EQ(Failure([&] { SndConvert(*snd, *snd, odd); }), ErrorPairs(19, 2));
    Sound empty;
    // Converting an empty sound leaves the destination's two frames in place.
    SndConvert(*empty, *snd, Pcm(8000, 1, 16));
    EXPECT_EQ(snd->frames, 2);

    WaveConvertRec conv;
    const KivWaveFormat mono = Pcm(8000, 1, 16);
    uint8_t small[2] = {};
    const uint8_t four[4] = {};
    int64_t produced = 0;
    // With equal formats the 4 bytes need 4 bytes of room, and small has 2. The next call would
    // need just 2 bytes for 8-bit output, but conv was never set up by WaveConvertInit, so it
    // reports NotOpen.
    EXPECT_EQ(Failure([&] { WaveConvert(conv, four, small, produced, FormatBytes(mono), mono, true); }),
              ErrorPairs(8, 3));
    EXPECT_EQ(Failure([&] { WaveConvert(conv, four, small, produced, FormatBytes(mono), Pcm(8000, 1, 8), true); }),
              ErrorPairs(19, static_cast<int32_t>(AudioResult::NotOpen)));
    // The count was taken before snd existed, so the one extra block is its samples.
    EXPECT_EQ(MemCount(), blocks + 1);  // the failures left nothing behind
}

// What the conversion driver does with the chunks of a source: pieces of one stream, of any
// sizes, give the sound that one conversion of the whole gives, and the last piece, which may be
// empty, gives what the others held back.
TEST(SoundConvert, PiecesOfOneStreamGiveTheWholeConverted) {
    // The pieces vary where the cuts fall: an empty end, pieces of 7 frames and of 1, a first
    // piece of 3 frames at a sixth of the rate, which is worth only half an output frame, and
    // equal rates, where no resampling is needed.
    const struct {
        int32_t from, to;
        std::vector<int64_t> pieces;  // frames of each piece; the last one is marked last
    } cases[] = {
        {8000, 44100, {8000, 8000, 8000, 0}}, {11025, 48000, {11025, 7, 1, 11025, 5000}},
        {48000, 8000, {3, 48000, 20000, 0}},  {44100, 22050, {44100, 44101}},
        {22050, 22050, {100, 200}},
    };
    for (const auto& c : cases) {
        int64_t total = 0;
        for (const int64_t n : c.pieces) total += n;
        Sound tone;
        // Two samples per frame, hence twice the total.
        SetSamples(*tone, Pcm(c.from, 2, 16), Tone(c.from, 2 * total, 16000));
        Sound whole;
        SndConvert(*tone, *whole, Pcm(c.to, 2, 16));
        // One stream serves all pieces of a source, as it carries what a piece held back into the
        // next one. A fresh stream per piece would lose the joins.
        SndStream stream;
        Sound joined;
        int64_t first = 0;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            Sound piece;
            Sound converted;
            // SndMove raises an error for a count of 0, so an empty piece is left as a new record.
            if (c.pieces[i] > 0) SndMove(*tone, *piece, first, c.pieces[i]);
            first += c.pieces[i];
            SndConvertPiece(stream, *piece, *converted, Pcm(c.to, 2, 16), i + 1 == c.pieces.size());
            // This must hold for each piece, even one that yields no frames.
            EXPECT_EQ(converted->format.samplesPerSec, static_cast<uint32_t>(c.to));
            SndJoin(*joined, *converted);
        }
        EXPECT_EQ(stream.conv.stream, nullptr) << "the last piece closes the stream";
        // Lengths are compared as well as samples; rounding each piece separately could gain or
        // lose a frame.
        EXPECT_EQ(joined->frames, whole->frames) << c.from << " to " << c.to;
        EXPECT_EQ(Samples(*joined), Samples(*whole)) << c.from << " to " << c.to;
    }
}

// A reader over a block of bytes that hands out pieces of a fixed size and counts its calls.
struct PieceReader {
    std::vector<uint8_t> data;
    int64_t piece = 0;
    int64_t unitBytes = 1;
    size_t at = 0;
    int calls = 0;
    // Ignores how much the loader asks for, so the loader has to cope with pieces larger or
    // smaller than its wish. A result of 0 bytes marks the end of the source and leaves raw
    // untouched. Units are whole ones only: 1200 bytes of 4-byte units report 300, and a piece
    // ending inside a unit doesn't count that part, though its bytes are still delivered.
    void operator()(Buffer<uint8_t>& raw, int64_t /*wanted*/, int64_t& units, int64_t& bytes) {
        ++calls;
        bytes = std::min<int64_t>(piece, static_cast<int64_t>(data.size() - at));
        units = bytes / unitBytes;
        if (bytes == 0) return;
        raw.Allocate(bytes, 1, "Test.raw");
        std::memcpy(raw.data(), data.data() + at, static_cast<size_t>(bytes));
        at += static_cast<size_t>(bytes);
    }
};

void OpenLoader(SndLoadRec& sl, WaveConvertRec& conv, std::span<const uint8_t> format, int64_t dataBytes) {
    sl.InFormat.Allocate(static_cast<int64_t>(format.size()), 1, "Test.InFormat");
    std::memcpy(sl.InFormat.data(), format.data(), format.size());
    // A failed assertion returns from this function only, and the records then stay partly filled.
    // The output format found here is needed by WaveConvertInit, which in turn must run before
    // WaveConvertSize can answer.
    ASSERT_TRUE(WaveSuggestPcm(format, sl.outFormat));
    WaveConvertInit(conv, sl.InFormat.span(), sl.outFormat);
    KivWaveFormat head{};
    // A plain chunk of 16 bytes ends before extraSize, so only the bytes present are copied and
    // the rest of head stays zero.
    std::memcpy(&head, format.data(), std::min(format.size(), sizeof head));
    sl.unitsTotal = dataBytes / head.blockAlign;
    sl.outFrames = WaveConvertSize(conv, dataBytes) / sl.outFormat.blockAlign;
    // The average number of output frames per block of the source. It falls back to 1.0 when there
    // are no units, which avoids a division by zero, and again when the estimate of output frames
    // is 0, so it never stays at zero.
    sl.framesPerUnit = sl.unitsTotal > 0 ? static_cast<double>(sl.outFrames) / static_cast<double>(sl.unitsTotal) : 1.0;
    if (sl.framesPerUnit == 0) sl.framesPerUnit = 1.0;
}

TEST(SoundLoad, DeliversFromTheSurplusFirstAndEndsWithWhatRemains) {
    const KivWaveFormat stereo = Pcm(8000, 2, 16);
    Sound all;
    SetSamples(*all, stereo, Tone(8000, 2000, 9000));
    // 4000 bytes are 1000 stereo frames, handed out as 300, 300, 300 and 100.
    PieceReader reader{{all->SndData, all->SndData + 4000}, 1200, 4};
    SndLoadRec sl;
    WaveConvertRec conv;
    OpenLoader(sl, conv, FormatBytes(stereo), 4000);
    // Passed by reference so that the loader advances this very reader and its call count can be
    // read here.
    const SndReadProc read = std::ref(reader);

    Sound snd;
    SndLoad(conv, sl, *snd, 250, read);  // one piece of 300 frames
    EXPECT_EQ(snd->frames, 250);
    EXPECT_EQ(reader.calls, 1);
    SndLoad(conv, sl, *snd, 40, read);  // from the 50 left over
    EXPECT_EQ(snd->frames, 40);
    EXPECT_EQ(reader.calls, 1);
    EXPECT_EQ(std::memcmp(snd->SndData, all->SndData + size_t{250} * 4, 160), 0);
    // The 10 frames still left over come first, then the pieces of 300, 300 and 100 make 710.
    // After 700 are delivered, 10 remain for the next load, which makes 1000 in all.
    SndLoad(conv, sl, *snd, 700, read);
    EXPECT_EQ(snd->frames, 700);
    EXPECT_EQ(std::memcmp(snd->SndData, all->SndData + size_t{290} * 4, size_t{700} * 4), 0);
    SndLoad(conv, sl, *snd, 100, read);
    EXPECT_EQ(snd->frames, 10);  // the end of the source
    EXPECT_TRUE(sl.exhausted);
    const int calls = reader.calls;
    // Once the source is exhausted, a load returns no frames and doesn't call the reader again.
    SndLoad(conv, sl, *snd, 100, read);
    EXPECT_EQ(snd->frames, 0);
    EXPECT_EQ(reader.calls, calls);
}

// ---- Compressed WAVE files made and decoded by ffmpeg, decoded here through the loader ----

struct WaveFile {
    std::vector<uint8_t> format;
    std::vector<uint8_t> data;
};

// A file that can't be opened gives an empty vector, not an error; callers notice by the size.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The top byte is widened to unsigned before its shift, since a byte of 128 or more moved up by 24
// doesn't fit a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

WaveFile ParseWave(const std::vector<uint8_t>& file) {
    WaveFile wave;
    // The first 12 bytes are the RIFF header with its form type. Each chunk then has 8 bytes of id
    // and size before its body.
    for (size_t at = 12; at + 8 <= file.size();) {
        const std::string id(file.begin() + static_cast<ptrdiff_t>(at), file.begin() + static_cast<ptrdiff_t>(at) + 4);
        // A size that claims more than the file holds is cut to what is there, so the body never
        // runs past the end.
        const size_t size = std::min<size_t>(Le32(&file[at + 4]), file.size() - at - 8);
        const auto body = file.begin() + static_cast<ptrdiff_t>(at) + 8;
        if (id == "fmt ") wave.format.assign(body, body + static_cast<ptrdiff_t>(size));
        if (id == "data") wave.data.assign(body, body + static_cast<ptrdiff_t>(size));
        // Chunks start at even offsets: a body of 5 bytes is followed by one pad byte, so the walk
        // moves on by 14.
        at += 8 + size + (size & 1);
    }
    return wave;
}

// Runs a command line made of its words joined by blanks.
bool Shell(std::initializer_list<std::string> words) {
    // The words aren't quoted: one word may hold several options, and a path must not contain
    // blanks. Output is discarded, and success means an exit status of 0.
    std::string command;
    for (const std::string& word : words) command.append(word).append(" ");
    command += ">/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Loads the whole file in loads of 4096 frames, the reader handing out one second of the file
// format per call as the WAVE reader does. ffmpeg's ADPCM files hold 15.6 blocks a second, so the
// stream must carry part blocks from one piece to the next; AC-3's last frame and the pieces'
// units that do not add up to the whole test the end of the source.
std::vector<uint8_t> LoadAll(const WaveFile& wave, KivWaveFormat& pcm, int64_t& estimate) {
    SndLoadRec sl;
    WaveConvertRec conv;
    OpenLoader(sl, conv, wave.format, static_cast<int64_t>(wave.data.size()));
    pcm = sl.outFormat;
    // Saved before any load, so it is the size answer given in advance, which the caller then
    // compares with the frames delivered.
    estimate = sl.outFrames;
    KivWaveFormat head{};
    std::memcpy(&head, wave.format.data(), sizeof head);
    // One second is taken from the byte rate; if the header gives none, the sample rate times the
    // block size stands in, so the piece size isn't 0 for lack of a byte rate.
    PieceReader reader{wave.data,
                       head.avgBytesPerSec > 0 ? head.avgBytesPerSec : int64_t{head.samplesPerSec} * head.blockAlign,
                       head.blockAlign};
    std::vector<uint8_t> out;
    // One record serves all loads, each replacing its frames. A short load doesn't end the loop;
    // only a load of 0 frames does.
    for (Sound snd;;) {
        SndLoad(conv, sl, *snd, 4096, std::ref(reader));
        if (snd->frames == 0) break;
        out.insert(out.end(), snd->SndData, snd->SndData + int64_t{snd->frames} * pcm.blockAlign);
    }
    return out;
}

TEST(SoundDecode, CompressedWaveFilesDecodeAsThePeersDecodeThem) {
    ASSERT_TRUE(Shell({"ffmpeg", "-version"})) << "ffmpeg is not installed (scripts/setup installs it)";
    const struct {
        const char* codec;
        int rate, channels;
        uint16_t tag;
        int bits;    // of the PCM delivered
        bool exact;  // the size answer is exact
        const char* name;
        // IMA ADPCM is held to sox's decoding, which follows the shift-and-add steps of the
        // format's reference; ffmpeg multiplies instead.
        bool bySox = false;
    } cases[] = {
        {"pcm_alaw", 8000, 1, 0x0006, 16, true, "CCITT A-Law"},
        {"pcm_mulaw", 8000, 2, 0x0007, 16, true, "CCITT u-Law"},
        {"adpcm_ima_wav", 22050, 2, 0x0011, 16, true, "IMA ADPCM", true},
        {"adpcm_ms", 22050, 1, 0x0002, 16, true, "Microsoft ADPCM"},
        {"libgsm_ms", 8000, 1, 0x0031, 16, true, "GSM 6.10"},
        {"pcm_f32le", 44100, 2, 0x0003, 16, true, "IEEE Float"},  // stored as extensible, read as plain
        {"pcm_f32le", 44100, 1, 0xFFFE, 16, true, "Extensible"},
        {"pcm_f64le", 22050, 1, 0xFFFE, 16, true, "Extensible"},
        {"pcm_s24le", 48000, 6, 0xFFFE, 24, true, "Extensible"},
        {"mp2", 44100, 2, 0x0050, 16, false, "MPEG Layer-1/2"},
        {"libmp3lame", 44100, 2, 0x0055, 16, false, "MPEG Layer-3"},
        {"ac3", 48000, 2, 0x2000, 16, false, "Dolby AC-3"},
    };
    // Holds the WAVE file and the raw reference decoding of each codec.
    const kiv_test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string wav = dir / (std::string(c.codec) + ".wav");
        const std::string raw = dir / (std::string(c.codec) + ".raw");
        // The reference is written in the depth the loader is expected to choose, as the
        // comparison is made on bytes.
        const std::string pcm = c.bits == 24 ? "s24le" : "s16le";
        const std::string tone = "sine=frequency=997:sample_rate=" + std::to_string(c.rate) + ":duration=2.3";
        ASSERT_TRUE(Shell({"ffmpeg -v error -y -f lavfi -i", tone, "-af volume=0.5 -ac", std::to_string(c.channels),
                           "-c:a", c.codec, wav}));
        if (c.bySox)
            ASSERT_TRUE(Shell({"sox -D", wav, "-t raw -e signed-integer -b 16 -L", raw}));
        else
            ASSERT_TRUE(Shell({"ffmpeg -v error -y -i", wav, "-f", pcm, "-c:a", "pcm_" + pcm, raw}));
        WaveFile wave = ParseWave(ReadFile(wav));
        // Also stops the case when the file had no format chunk or couldn't be read, before the
        // tag bytes are indexed.
        ASSERT_GE(wave.format.size(), 16u);
        // An extensible chunk starts with 0xFE, the low byte of its tag. Its sub-format begins at
        // byte 24, and the first two bytes there are the plain tag, 3 for float. Moving them to
        // the front and cutting the chunk to 16 bytes makes a plain header for the same data.
        if (c.tag != 0xFFFE && wave.format[0] == 0xFE) {  // a plain chunk of 16 bytes with the sub-format's tag
            wave.format[0] = wave.format[24];
            wave.format[1] = wave.format[25];
            wave.format.resize(16);
        }
        EXPECT_EQ(wave.format[0] | wave.format[1] << 8, c.tag);
        EXPECT_EQ(AudioTagName(c.tag), c.name);

        KivWaveFormat format{};
        int64_t estimate = 0;
        const std::vector<uint8_t> ours = LoadAll(wave, format, estimate);
        const std::vector<uint8_t> theirs = ReadFile(raw);
        EXPECT_EQ(format.bitsPerSample, c.bits);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.samplesPerSec, static_cast<uint32_t>(c.rate));
        // A mismatch reports only the two sizes.
        EXPECT_TRUE(ours == theirs) << ours.size() << " bytes against " << theirs.size();
        // For the codecs marked exact, the size answer must equal the frames delivered; for the
        // others it may be off by 5 percent of them.
        const auto frames = static_cast<int64_t>(ours.size() / format.blockAlign);
        if (c.exact)
            EXPECT_EQ(estimate, frames);
        else  // an estimate from the byte rate
            EXPECT_NEAR(static_cast<double>(estimate), static_cast<double>(frames), 0.05 * static_cast<double>(frames));
    }
}

TEST(SoundDecode, ExtensiblePcmKeepsItsChannelsInOrder) {
    // Quadraphonic sound (front and back pairs), 16 bits, in WAVE_FORMAT_EXTENSIBLE.
    const std::vector<uint8_t> format = {0xFE, 0xFF, 4,    0, 0x80, 0xBB, 0,    0,    0x00, 0xDC, 0x05, 0,   8, 0,
                                         16,   0,    22,   0, 16,   0,    0x33, 0,    0,    0,    1,    0,   0, 0,
                                         0,    0,    0x10, 0, 0x80, 0,    0,    0xAA, 0,    0x38, 0x9B, 0x71};
    KivWaveFormat pcm{};
    ASSERT_TRUE(WaveSuggestPcm(format, pcm));
    EXPECT_EQ(SndFormatCmp(pcm, Pcm(48000, 4, 16)), 0);
    // 12 samples in 4 channels are 3 frames and 24 bytes. All values differ, so a swapped channel
    // or a shifted frame would show.
    const std::vector<int16_t> frames = {1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -4};
    std::vector<int16_t> out(12);
    WaveConvertRec conv;
    WaveConvertInit(conv, format, pcm);
    int64_t produced = 0;
    // Only the header form differs between source and target here, so the samples must come
    // through unchanged and in equal number.
    WaveConvert(conv, {reinterpret_cast<const uint8_t*>(frames.data()), 24},
                {reinterpret_cast<uint8_t*>(out.data()), 24}, produced, format, pcm, true);
    EXPECT_EQ(produced, 24);
    EXPECT_EQ(out, frames);
}

TEST(SoundDecode, UnknownAndDamagedFormats) {
    KivWaveFormat pcm{};
    // A tag that isn't known gives no PCM suggestion and an empty name. A known tag is refused too
    // when the sample rate is 0, and so is a chunk shorter than the 16 bytes of a plain header.
    const KivWaveFormat unknown{0x1234, 1, 8000, 8000, 1, 8, 0};
    EXPECT_FALSE(WaveSuggestPcm(FormatBytes(unknown), pcm));
    EXPECT_EQ(AudioTagName(0x1234), "");
    const KivWaveFormat noRate{0x0011, 1, 0, 4000, 256, 4, 0};
    EXPECT_FALSE(WaveSuggestPcm(FormatBytes(noRate), pcm));
    const uint8_t shortChunk[10] = {1, 0, 1, 0};
    EXPECT_FALSE(WaveSuggestPcm(shortChunk, pcm));
    WaveConvertRec conv;
    const KivWaveFormat badBlock{0x0011, 1, 8000, 4000, 2, 4, 0};  // shorter than an IMA block header
    EXPECT_EQ(Failure([&] { WaveConvertInit(conv, FormatBytes(badBlock), Pcm(8000, 1, 16)); }),
              ErrorPairs(19, static_cast<int32_t>(AudioResult::InvalidFormat)));
    // After a failed start no stream is left in the record, so there is nothing to close.
    EXPECT_EQ(conv.stream, nullptr);
}

}  // namespace
