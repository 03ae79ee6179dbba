/*
 * Tests the FAST and BEST strip coders of the movie codec, HVDCFast and HVDCBest, with their
 * decoders HVDUFast and HVDUBest. Exact formats are spelled out as texts of 0 and 1, joined from
 * Bin and an end code, packed by Pack and compared with what Encode returns. Other tests need no
 * fixed code: they decode what was coded, watch guard bytes behind the buffer, measure code
 * lengths or feed in broken code. A coder takes an optional reference strip as an argument, while
 * a decoder finds it already lying in its output buffer.
 */
#include "formats/movie/hav_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/movie/code_limit.h"
#include "test_util.h"

namespace {

using namespace kiv;
using kiv_test::Noise;
using Bytes = std::vector<uint8_t>;
using Encoder = int32_t (*)(std::span<const uint8_t>, std::span<uint8_t>, const uint8_t*, int32_t, int32_t, int32_t,
                            bool);
using Decoder = bool (*)(std::span<const uint8_t>, std::span<uint8_t>, int32_t, int32_t, int32_t);

// The stream as a text of bits, most significant first.
std::string BitsOf(const Bytes& code) {
    std::string bits;
    for (const uint8_t byte : code)
        for (int i = 7; i >= 0; --i) bits += (byte >> i & 1) != 0 ? '1' : '0';
    return bits;
}

// A text of bits packed into bytes, the last one padded with zeros.
Bytes Pack(const std::string& bits) {
    // Rounds up to whole bytes, so the ten bits 0111000000 become 0x70 0x00. Comparing with a
    // packed text therefore also checks that the coder returns whole bytes with zero padding.
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') out[i / 8] = static_cast<uint8_t>(out[i / 8] | 0x80 >> (i % 8));
    return out;
}

// Writes the low count bits with leading zeros kept, since fields have fixed widths: Bin(5, 8) is
// 00000101. Higher bits of value are dropped.
std::string Bin(uint32_t value, int count) {
    std::string bits;
    for (int i = count - 1; i >= 0; --i) bits += (value >> i & 1) != 0 ? '1' : '0';
    return bits;
}

// Runs a coder on a buffer of the size it is promised, the strip plus kHavCodeSlack, and cuts the
// result to the returned length. An empty result means the coder returned 0 and the strip is to be
// kept raw. The presence of a reference also sets the coder's last argument.
Bytes Encode(Encoder encode, const Bytes& strip, int32_t width, int32_t rows, int32_t bypp,
             const Bytes* reference = nullptr) {
    Bytes out(strip.size() + kHavCodeSlack);
    const int32_t n =
        encode(strip, out, reference != nullptr ? reference->data() : nullptr, width, rows, bypp, reference != nullptr);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Each coded strip closes with its coder's end code. The ten FAST bits also open the skip of 66
// pixels tested below, where a count follows them.
const std::string kFastEnd = "0111000000";
const std::string kBestEnd = "000111000000";

// A count below 256 is its binary digits, n of them, after n - 2 zeros: 10 is 1010 after 00. From
// 256 on it is seven zeros and nine bits holding count - 256, so 256 is all zeros and 767 = 256 +
// 511 is the largest.
TEST(HavCodec, CountCodesOfFastRuns) {
    const struct {
        int pixels;
        std::string count;
    } cases[] = {
        {5, "0101"}, {10, "001010"}, {255, "00000011111111"}, {256, std::string(16, '0')}, {767, "0000000111111111"}};
    for (const auto& c : cases) {
        const Bytes strip(static_cast<size_t>(c.pixels), 7);
        const Bytes code = Encode(HVDCFast, strip, c.pixels, 1, 1);
        EXPECT_EQ(code, Pack("00" + Bin(7, 8) + c.count + kFastEnd)) << c.pixels;
    }
}

// The bytes of a pixel do not go out in memory order: three-byte pixels send the first, third and
// second byte, two-byte pixels the second and then the first. The count is in pixels, 10 for the
// 30 bytes here.
TEST(HavCodec, FastRunValuesOfWidePixels) {
    const Bytes rgb = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    EXPECT_EQ(Encode(HVDCFast, rgb, 10, 1, 3), Pack("00" + Bin(1, 8) + Bin(3, 8) + Bin(2, 8) + "001010" + kFastEnd));
    const Bytes words = {0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12};
    EXPECT_EQ(Encode(HVDCFast, words, 4, 1, 2), Pack("00" + Bin(0x12, 8) + Bin(0x34, 8) + "0100" + kFastEnd));
}

TEST(HavCodec, FastSkipsAgainstTheReference) {
    // Noise has no runs to code, so the short result can only come from the equal reference.
    const Bytes strip66 = Noise(66, 1);
    // Both skips fit 64 * (count - 1) + low six bits + 2. Here count 2 and low bits 0 give 66;
    // below, count 767 and low bits 63 give 49024 + 63 + 2 = 49089.
    EXPECT_EQ(Encode(HVDCFast, strip66, 66, 1, 1, &strip66), Pack("0111000000"
                                                                  "10" +
                                                                  kFastEnd));
    const Bytes strip = Noise(49089, 2);
    EXPECT_EQ(Encode(HVDCFast, strip, 49089, 1, 1, &strip), Pack("0111111111"
                                                                 "0000000111111111" +
                                                                 kFastEnd));
}

TEST(HavCodec, AStripThatDoesNotShrinkIsLeftRaw) {
    // Noise offers neither runs nor repeats, so both coders must give up and return 0.
    const Bytes noise = Noise(4000, 3);
    EXPECT_TRUE(Encode(HVDCFast, noise, 100, 40, 1).empty());
    EXPECT_TRUE(Encode(HVDCBest, noise, 100, 40, 1).empty());
}

TEST(HavCodec, BestPrefersRunsOfOneValue) {
    // 1534 bytes are twice the longest count, so the run has to be split into two full symbols.
    const Bytes strip(767 * 2, 5);
    const std::string run = "0000" + Bin(5, 8) + "0000000111111111";
    EXPECT_EQ(Encode(HVDCBest, strip, 767 * 2, 1, 1), Pack(run + run + kBestEnd));
}

// The second copy lies 1000 bytes after the first, in the same column. Window position 1024 stands
// for that distance at this width, and 00010000 is the count 16.
TEST(HavCodec, BestFindsABlockFiveRowsDown) {
    const int32_t width = 200;
    Bytes strip(width * 6, 0);
    const Bytes block = Noise(16, 4);
    std::copy(block.begin(), block.end(), strip.begin() + 100);
    std::copy(block.begin(), block.end(), strip.begin() + 5 * width + 100);
    // Without this 1, zeros would follow both copies and the match would run past 16 bytes.
    strip[5 * width + 116] = 1;  // the match ends with the block
    const std::string bits = BitsOf(Encode(HVDCBest, strip, width, 6, 1));
    EXPECT_NE(bits.find(Bin(0x600 + 1024, 12) + "00010000"), std::string::npos);
}

TEST(HavCodec, BestWindowMatchOfTheByteBefore) {
    // One literal A, then a match of 10 bytes from one byte back, which is window position 63.
    // Source and target overlap, so the decoder has to copy byte by byte; a block copy would pick
    // up the zeros the strip starts with.
    const Bytes code = Pack("11" + Bin('A', 8) + Bin(0x600 + 63, 12) + "001010" + kBestEnd);
    Bytes strip(11, 0);
    ASSERT_TRUE(HVDUBest(code, strip, 11, 1, 1));
    EXPECT_EQ(strip, Bytes(11, 'A'));
}

// Content that the coders can shrink: gradients, repeated blocks and a little noise.
Bytes Picture(int32_t width, int32_t rows, int32_t bypp, uint32_t seed) {
    const size_t r = static_cast<size_t>(width) * bypp;
    Bytes out(r * rows);
    const Bytes noise = Noise(out.size(), seed);
    for (size_t y = 0; y < static_cast<size_t>(rows); ++y)
        for (size_t x = 0; x < r; ++x) {
            const size_t i = y * r + x;
            // Bands of 37 bytes by 5 rows: one in three holds a gradient that wraps at 256, the
            // others a pattern repeating every 29 bytes. Noise values below 16 replace the base.
            const uint8_t base =
                (x / 37 + y / 5) % 3 == 0 ? static_cast<uint8_t>(x * 3 + y) : static_cast<uint8_t>(x % 29);
            out[i] = noise[i] < 16 ? noise[i] : base;
        }
    return out;
}

TEST(HavCodec, BothCodersAreLosslessAtEveryGeometry) {
    const struct {
        Encoder encode;
        Decoder decode;
    } coders[] = {{HVDCFast, HVDUFast}, {HVDCBest, HVDUBest}};
    int coded = 0;
    for (const auto& coder : coders)
        for (const int32_t width : {1, 2, 3, 5, 21, 22, 43, 63, 64, 65, 100, 128, 129, 640, 1821, 5461, 7000})
            for (const int32_t bypp : {1, 2, 3})
                for (const int32_t rows : {1, 2, 13}) {
                    // Bounds the work; for example 7000 x 3 x 13 = 273000 bytes is left out.
                    if (int64_t{width} * bypp * rows > 120000) continue;
                    const Bytes key = Picture(width, rows, bypp, static_cast<uint32_t>(width * 7 + bypp));
                    Bytes moved = key;
                    // Changes every 97th byte, so the strip differs from its reference in
                    // scattered places with long equal stretches to skip between them.
                    for (size_t i = 0; i < moved.size(); i += 97) moved[i] = static_cast<uint8_t>(moved[i] + 1);
                    for (const Bytes* reference : {static_cast<const Bytes*>(nullptr), &key}) {
                        const Bytes& strip = reference != nullptr ? moved : key;
                        const Bytes code = Encode(coder.encode, strip, width, rows, bypp, reference);
                        // An empty code means raw storage, so there is nothing to decode.
                        if (code.empty()) continue;
                        ++coded;
                        // Skipped pixels are not in the code, so the buffer must start as the
                        // reference. Without one, the 0xAA filling exposes bytes the decoder
                        // failed to write.
                        Bytes out = reference != nullptr ? *reference : Bytes(strip.size(), 0xAA);
                        ASSERT_TRUE(coder.decode(code, out, width, rows, bypp)) << width << "x" << rows << "x" << bypp;
                        ASSERT_EQ(out, strip) << width << "x" << rows << "x" << bypp;
                    }
                }
    // Keeps the test from passing with nearly every strip left raw.
    EXPECT_GT(coded, 150);
}

// The output buffer is the strip's bytes + kHavCodeSlack; guard bytes after it must stay as they
// are whatever the pixels: noise and a ramp without repeats (literals all through), flat areas,
// single pixels, rows wider than 5461 bytes, a reference that differs everywhere.
TEST(HavCodec, CodersNeverPassTheirBuffer) {
    constexpr size_t kGuard = 64 * 1024;
    const struct {
        int32_t width;
        int32_t rows;
    } sizes[] = {{1, 1}, {2, 1}, {640, 1}, {320, 240}, {7000, 9}};
    for (const auto encode : {HVDCFast, HVDCBest})
        for (const auto& size : sizes)
            for (const int32_t bypp : {1, 2, 3}) {
                const size_t total = static_cast<size_t>(size.width) * size.rows * bypp;
                const Bytes noise = Noise(total, static_cast<uint32_t>(total + bypp));
                // The two seeds differ for every bypp used, so this noise is not the same as the
                // strip's.
                const Bytes other = Noise(total, static_cast<uint32_t>(total + 7));
                const Bytes flat(total, 0x5A);
                Bytes ramp(total);
                for (size_t i = 0; i < total; ++i) ramp[i] = static_cast<uint8_t>(i % 251);
                const std::pair<const Bytes*, const Bytes*> cases[] = {{&noise, nullptr}, {&noise, &other},
                                                                       {&ramp, nullptr},  {&ramp, &noise},
                                                                       {&flat, nullptr},  {&flat, &noise}};
                for (const auto& [strip, reference] : cases) {
                    // The guard is part of the same allocation but outside the span given to the
                    // coder, so an overrun lands in memory the test can inspect.
                    Bytes out(total + kHavCodeSlack + kGuard, 0xC3);
                    const int32_t n = encode(*strip, std::span(out).first(total + kHavCodeSlack),
                                             reference != nullptr ? reference->data() : nullptr, size.width, size.rows,
                                             bypp, reference != nullptr);
                    const auto guard = std::span(out).subspan(total + kHavCodeSlack);
                    ASSERT_TRUE(std::all_of(guard.begin(), guard.end(), [](uint8_t b) { return b == 0xC3; }))
                        << size.width << "x" << size.rows << "x" << bypp;
                    EXPECT_LE(n, static_cast<int64_t>(total + kHavCodeSlack));
                }
            }
}

// The coders measure their output in whole words and BEST leaves the symbol that completes the strip
// unmeasured, so a coded strip may pass its limit by the bits of the last word (FAST) and the last
// two symbols (BEST), and a tiny strip may code longer than it is; those bytes are kept.
TEST(HavCodec, TheLimitIsMeasuredInWholeWords) {
    // The BEST sizes fit ten-bit literals plus the twelve-bit end: one byte takes 22 bits, so 3
    // bytes, and three take 42 bits, so 6. A size of 0 means left raw.
    const struct {
        Encoder encode;
        int32_t bypp;
        int32_t bytes;
    } tiny[] = {{HVDCFast, 1, 3}, {HVDCFast, 2, 4}, {HVDCFast, 3, 0}, {HVDCBest, 1, 3}, {HVDCBest, 3, 6}};
    for (const auto& t : tiny)
        EXPECT_EQ(Encode(t.encode, Noise(static_cast<size_t>(t.bypp), 5), 1, 1, t.bypp).size(),
                  static_cast<size_t>(t.bytes))
            << t.bypp;
    for (const auto& [encode, over] : {std::pair<Encoder, size_t>{HVDCFast, 4}, {HVDCBest, 11}})
        for (const int32_t bypp : {1, 2, 3})
            for (int32_t width = 1; width <= 200; ++width) {
                const Bytes strip = Noise(static_cast<size_t>(width * bypp), static_cast<uint32_t>(width));
                const size_t limit = static_cast<size_t>(CodeLimit(width * bypp));
                // A strip left raw has size 0 and meets the bound too.
                EXPECT_LE(Encode(encode, strip, width, 1, bypp).size(), limit + over) << width << "x" << bypp;
            }
}

TEST(HavCodec, DamagedCodeNeverWritesOutsideTheStrip) {
    const Bytes picture = Picture(64, 8, 2, 9);
    for (const auto& [encode, decode] : {std::pair<Encoder, Decoder>{HVDCFast, HVDUFast}, {HVDCBest, HVDUBest}}) {
        const Bytes code = Encode(encode, picture, 64, 8, 2);
        ASSERT_FALSE(code.empty());
        Bytes out(picture.size());
        // Half the code lacks the end, and the decoder must report that.
        EXPECT_FALSE(decode(std::span(code).first(code.size() / 2), out, 64, 8, 2)) << "cut short";
        for (uint32_t seed = 0; seed < 300; ++seed) {
            const Bytes noise = Noise(200, seed);
            // The result is ignored because noise may happen to decode. The buffer holds exactly
            // the strip, so any write beyond it would leave the allocation.
            decode(noise, out, 64, 8, 2);  // succeeds or fails; never strays
        }
    }
}

}  // namespace
