// What the benchmarks against OpenCV share: the 1920 x 1080 picture they time, and the fastest of
// a number of runs.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace kiv_bench {

inline constexpr int kWidth = 1920;
inline constexpr int kHeight = 1080;
inline constexpr int kRuns = 30;

// The picture named by the first argument scaled to kWidth x kHeight, or the synthetic one when
// none is given or it cannot be read.
inline cv::Mat Picture(int argc, char** argv, cv::Mat (*synthetic)()) {
    if (argc < 2) return synthetic();
    const cv::Mat read = cv::imread(argv[1], cv::IMREAD_COLOR);
    if (read.empty()) {
        std::fprintf(stderr, "cannot read %s; using a synthetic picture\n", argv[1]);
        return synthetic();
    }
    cv::Mat scaled;
    cv::resize(read, scaled, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
    return scaled;
}

// The fastest of kRuns, in milliseconds: the least disturbed by other work on the machine.
inline double FastestMs(const std::function<void()>& work) {
    work();
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace kiv_bench
