// Helpers of the sound format tests: sox and ffmpeg as independent writers and readers, files as
// bytes, and test sounds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image_check.h"
#include "media/sound.h"
#include "test_util.h"

namespace kiv_test {

// The first line that a command prints.
inline std::string Output(const std::string& command) {
    std::string line = Run(command);
    line.resize(std::min(line.find('\n'), line.size()));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// What soxi reports: "-r" rate, "-c" channels, "-s" samples per channel.
inline long Soxi(const std::string& file, const std::string& flag) {
    const std::string text = Output("soxi " + flag + " '" + file + "'");
    return text.empty() ? -1 : std::stol(text);
}

// The samples as sox decodes them, as raw little-endian PCM of the given bits (8 unsigned,
// others signed).
inline std::vector<uint8_t> SoxDecode(const std::string& file, int bits) {
    const std::string out = file + ".sox.raw";
    const std::string encoding = bits == 8 ? "unsigned-integer" : "signed-integer";
    if (Shell("sox '" + file + "' -t raw -e " + encoding + " -b " + std::to_string(bits) + " -L '" + out + "'") != 0)
        return {};
    return ReadBytes(out);
}

inline int16_t Sample16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// The largest difference between two buffers of 16-bit samples over their common length.
inline int MaxDiff16(const std::vector<uint8_t>& a, const uint8_t* b, size_t bBytes) {
    int worst = 0;
    for (size_t i = 0; i + 1 < std::min(a.size(), bBytes); i += 2)
        worst = std::max(worst, std::abs(Sample16(&a[i]) - Sample16(b + i)));
    return worst;
}

// A 16-bit sound with a sine of its own frequency in each channel.
inline void MakeSine(SndRec& snd, int32_t frames, int32_t rate, int32_t channels, double amplitude = 12000) {
    kiv::SndMakeSilence(snd, frames, rate, channels, 16);
    auto* samples = reinterpret_cast<int16_t*>(snd.SndData);
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * (220.0 * (c + 1)) * i / rate)));
}

}  // namespace kiv_test
