/*
 * Expands one block of 4-bit ADPCM codes into interleaved 16-bit samples. ImaBlockSamples fixes
 * how many samples the block's size yields, and DecodeImaBlock seeds a Channel from each header,
 * then feeds the codes through Channel::Expand in stream order. Predictor and step index carry
 * over from code to code, so none can be skipped or reordered.
 */
#include "platform/ima_adpcm.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kiv {
namespace {

constexpr std::array<int, 89> kSteps{
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<int, 8> kIndexChange{-1, -1, -1, -1, 2, 4, 6, 8};

constexpr int64_t kHeaderBytes = 4;
constexpr int64_t kGroupBytes = 4;
constexpr int64_t kGroupSamples = 8;

struct Channel {
    int predictor = 0;
    int index = 0;

    // With predictor 0 and index 0 the step is 7: code 7 adds 0 + 7 + 3 + 1 = 11 and moves the
    // index to 8. Bit 8 of the code is the sign. Both clamps matter: one keeps the sample in 16
    // bits, the other keeps the next table lookup in range.
    int16_t Expand(int code) {
        const int step = kSteps[static_cast<size_t>(index)];
        int diff = step >> 3;
        if ((code & 4) != 0) diff += step;
        if ((code & 2) != 0) diff += step >> 1;
        if ((code & 1) != 0) diff += step >> 2;
        predictor = std::clamp((code & 8) != 0 ? predictor - diff : predictor + diff, -32768, 32767);
        index = std::clamp(index + kIndexChange[static_cast<size_t>(code & 7)], 0, 88);
        return static_cast<int16_t>(predictor);
    }
};

}  // namespace

int64_t ImaBlockSamples(int64_t blockBytes, int channels) {
    if (channels < 1 || blockBytes < kHeaderBytes * channels) return 0;
    // A trailing partial group is dropped by the integer division. 2048 bytes in 2 channels give 1
    // + 2040 / 8 * 8 = 2041 samples.
    return 1 + (blockBytes - kHeaderBytes * channels) / (kGroupBytes * channels) * kGroupSamples;
}

void DecodeImaBlock(std::span<const uint8_t> block, int channels, int16_t* out) {
    const int64_t samples = ImaBlockSamples(static_cast<int64_t>(block.size()), channels);
    // A block too short for its headers leaves out untouched.
    if (samples == 0) return;
    const auto width = static_cast<size_t>(channels);
    const uint8_t* at = block.data();
    // A step index beyond the table, which no encoder writes, is taken as its last entry.
    std::vector<Channel> state(width);
    for (size_t c = 0; c < width; ++c, at += kHeaderBytes) {
        // The cast restores the sign: bytes FF FF are -1, not 65535.
        state[c] = Channel{static_cast<int16_t>(at[0] | at[1] << 8), std::min<int>(at[2], 88)};
        out[c] = static_cast<int16_t>(state[c].predictor);
    }
    for (int64_t group = 0; 1 + group * kGroupSamples < samples; ++group)
        for (size_t c = 0; c < width; ++c, at += kGroupBytes)
            for (int64_t k = 0; k < kGroupSamples; ++k) {
                const int code = (at[k / 2] >> (k % 2 * 4)) & 15;
                const auto sample = static_cast<size_t>(1 + group * kGroupSamples + k);
                out[sample * width + c] = state[c].Expand(code);
            }
}

}  // namespace kiv
