// What the benchmarks share: raw frame files, the peak signal-to-noise ratio of two frames, the
// clock, and the row format of the table that scripts/bench prints.
#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kiv_bench {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

inline Bytes ReadFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// In dB over n bytes; 99 for equal frames.
inline double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

// One row of the table, tab-separated: the job, our time, the peer and its time, the unit, the
// largest ratio of ours to theirs that meets the target, and the other conditions of the target
// (quality, size), which must also hold for it to be met.
inline void Row(const std::string& job, double ours, const std::string& peer, double theirs, double limit,
                const std::string& notes = "", bool conditionsHold = true) {
    std::printf("%s\t%.6f\t%s\t%.6f\ts\t%.4f\t%d\t%s\n", job.c_str(), ours, peer.c_str(), theirs, limit,
                conditionsHold ? 1 : 0, notes.c_str());
}

// A formatted note, for Row.
template <typename... Args>
std::string Note(const char* format, Args... args) {
    char text[200];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace kiv_bench
