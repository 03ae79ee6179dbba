#include "formats/movie/flc_codec.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/errors.h"
#include "test_util.h"

namespace {

using namespace kiv;
using kiv_test::Noise;
using Bytes = std::vector<uint8_t>;

// Rows with runs, flat areas and a little noise.
Bytes Frame(int32_t width, int32_t height, uint32_t seed) {
    Bytes out(static_cast<size_t>(width) * height);
    const Bytes noise = Noise(out.size(), seed);
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t x = i % width;
        out[i] = noise[i] < 40 ? noise[i] : static_cast<uint8_t>(x / 9 + (i / width) / 7);
    }
    return out;
}

Bytes Decode(const Bytes& code, uint16_t type, Bytes frame, int32_t width, int32_t height) {
    FLCunCmps_(code, type, FlcFrame{frame, width, height});
    return frame;
}

TEST(FlcCodec, ByteRunRoundTripsAtEveryWidth) {
    for (const int32_t width : {16, 17, 126, 127, 128, 255, 256, 320, 641}) {
        Bytes frame = Frame(width, 7, static_cast<uint32_t>(width));
        std::fill_n(frame.begin(), width, 5);  // a row that is one long run
        ByteWriter code(1, "Test.code");
        ASSERT_TRUE(FLCCmpsRLE_(frame, width, 7, code)) << width;
        const Bytes data(code.Data().begin(), code.Data().end());
        EXPECT_EQ(Decode(data, flc_chunk::kByteRun, Bytes(frame.size(), 0xEE), width, 7), frame) << width;
    }
}

TEST(FlcCodec, ARowOfMoreThan255PacketsDecodesByItsWidth) {
    Bytes frame(640 * 2);
    for (size_t i = 0; i < 640; ++i) frame[i] = static_cast<uint8_t>(i % 2 == 0 ? 1 : (i / 2) % 2 == 0 ? 2 : 3);
    for (size_t i = 640; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i / 4);  // runs of 4
    ByteWriter code(1, "Test.code");
    ASSERT_TRUE(FLCCmpsRLE_(frame, 640, 2, code));
    const Bytes data(code.Data().begin(), code.Data().end());
    EXPECT_EQ(Decode(data, flc_chunk::kByteRun, Bytes(frame.size(), 0), 640, 2), frame);
}

TEST(FlcCodec, DeltaRoundTripsAndAnUnchangedFrameIsFourBytes) {
    const int32_t width = 320, height = 200;
    const Bytes previous = Frame(width, height, 1);
    ByteWriter same(1, "Test.same");
    ASSERT_TRUE(FLICmpsDiff_(previous, previous, width, height, same));
    EXPECT_EQ(Bytes(same.Data().begin(), same.Data().end()), (Bytes{200, 0, 0, 0}));

    Bytes next = previous;
    for (size_t i = 3000; i < 3100; ++i) next[i] = static_cast<uint8_t>(next[i] + 1);
    std::fill(next.begin() + 20000, next.begin() + 21000, 9);
    std::fill(next.begin() + 40000, next.begin() + 40300, 3);  // a change beyond a skip of 255
    next[40600] ^= 1;
    ByteWriter code(1, "Test.code");
    ASSERT_TRUE(FLICmpsDiff_(next, previous, width, height, code));
    const Bytes data(code.Data().begin(), code.Data().end());
    EXPECT_EQ(Decode(data, flc_chunk::kDeltaFli, previous, width, height), next);
}

TEST(FlcCodec, NoiseIsLeftToCopy) {
    const Bytes noise = Noise(64 * 64, 7);
    ByteWriter code(1, "Test.code");
    EXPECT_FALSE(FLCCmpsRLE_(noise, 64, 64, code));
    ByteWriter delta(1, "Test.delta");
    EXPECT_FALSE(FLICmpsDiff_(noise, Bytes(noise.size(), 0), 64, 64, delta));
}

// The 95 % test runs after unchanged rows too: in a frame of 1 x 40 whose first pixel changes,
// the zero bytes of the 39 unchanged rows pass the frame's 38-byte limit.
TEST(FlcCodec, UnchangedRowsCountTowardTheLimit) {
    const Bytes previous(40, 1);
    Bytes next = previous;
    next[0] = 2;
    ByteWriter delta(1, "Test.delta");
    EXPECT_FALSE(FLICmpsDiff_(next, previous, 1, 40, delta));
    // A change in the last row leaves no zero bytes behind it: 8 bytes code it.
    next = previous;
    next[39] = 2;
    ByteWriter last(1, "Test.last");
    ASSERT_TRUE(FLICmpsDiff_(next, previous, 1, 40, last));
    EXPECT_EQ(Bytes(last.Data().begin(), last.Data().end()), (Bytes{39, 0, 1, 0, 1, 0, 1, 2}));
}

TEST(FlcCodec, PalettePacketsSkipEntries) {
    Bytes chunk = {2, 0, 0, 16};
    for (int i = 0; i < 16; ++i) chunk.insert(chunk.end(), {10, 20, 30});
    chunk.insert(chunk.end(), {16, 16});
    for (int i = 0; i < 16; ++i) chunk.insert(chunk.end(), {1, 2, 3});
    uint8_t pal[768] = {};
    FLCGetPal_(chunk, flc_chunk::kColor64, pal);
    EXPECT_EQ(pal[0], 120);  // blue, scaled from 0..63
    EXPECT_EQ(pal[2], 40);
    EXPECT_EQ(pal[3 * 16], 0);
    EXPECT_EQ(pal[3 * 32 + 2], 4);
    EXPECT_EQ(pal[3 * 47], 12);
    EXPECT_EQ(pal[3 * 48], 0);
}

TEST(FlcCodec, DeltaFlcSkipsLinesAndSetsTheLastPixel) {
    // Two lines: skip 2 lines, then one packet copying a word at x = 1; then a line whose last
    // pixel is 77 with one run packet of two words.
    const Bytes chunk = {2, 0, 0xFE, 0xFF, 1, 0, 1, 1, 0xAA, 0xBB, 77, 0x80, 1, 0, 0, 0xFE, 0x11, 0x22};
    const Bytes out = Decode(chunk, flc_chunk::kDeltaFlc, Bytes(6 * 4, 0), 6, 4);
    EXPECT_EQ(out[2 * 6 + 1], 0xAA);
    EXPECT_EQ(out[2 * 6 + 2], 0xBB);
    EXPECT_EQ(out[3 * 6 + 0], 0x11);
    EXPECT_EQ(out[3 * 6 + 3], 0x22);
    EXPECT_EQ(out[3 * 6 + 5], 77);
}

TEST(FlcCodec, DeltaFlcPassesOverASkipOfTheFrameHeight) {
    // One line: a skip of 4 lines in a frame of 4 is passed over, then one packet copying a word.
    const Bytes chunk = {1, 0, 0xFC, 0xFF, 1, 0, 0, 1, 0xAA, 0xBB};
    const Bytes out = Decode(chunk, flc_chunk::kDeltaFlc, Bytes(6 * 4, 0), 6, 4);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 0xBB);
}

TEST(FlcCodec, HostileChunksFailOrEndButStayInTheFrame) {
    for (const uint16_t type : {flc_chunk::kByteRun, flc_chunk::kDeltaFli, flc_chunk::kDeltaFlc}) {
        for (uint32_t seed = 0; seed < 200; ++seed) {
            const Bytes data = Noise(64, seed);
            Bytes frame(10 * 10);
            const ExportBase base;
            try {
                Monitored("Test.Decode", [&] { FLCunCmps_(data, type, FlcFrame{frame, 10, 10}); });
            } catch (const EMon&) {
                EXPECT_EQ(GetErrorCode(), 3);
            }
        }
    }
}

}  // namespace
