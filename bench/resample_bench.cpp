// Times ImgResample of a 1920 x 1080 photograph-like 24-bit image against OpenCV's area
// resampling, both on one thread, and prints the median of each with their ratio.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "media/image.h"
#include "media/resample.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRuns = 41;

// Smooth shading, a few hard edges and sensor noise.
void Photograph(Qimg& img) {
    kiv::_imgalloc_(img, kWidth, kHeight, 24, 1, "Bench.photo");
    uint32_t noise = 1;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = img.data + int64_t{y} * kWidth * 3;
        for (int x = 0; x < kWidth; ++x, p += 3) {
            noise = noise * 1664525 + 1013904223;
            const int grain = static_cast<int>(noise >> 28) - 8;
            const double shade = 0.5 + 0.5 * std::sin(x * 0.011) * std::cos(y * 0.017);
            const bool edge = ((x / 240) + (y / 180)) % 2 == 0;
            const int base = static_cast<int>(shade * 200) + (edge ? 40 : 0);
            p[0] = static_cast<uint8_t>(std::clamp(base + grain, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(base * 3 / 4 + grain + (x * 64 / kWidth), 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(255 - base + grain, 0, 255));
        }
    }
}

double MedianMs(const std::function<void()>& work) {
    std::vector<double> times;
    work();
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
    return times[kRuns / 2];
}

}  // namespace

int main() {
    cv::setNumThreads(1);
    kiv::Image photo, out;
    Photograph(*photo);
    const cv::Mat source(kHeight, kWidth, CV_8UC3, photo->data);
    cv::Mat theirs;
    const struct { int width, height; } targets[] = {{640, 360}, {1280, 720}};
    for (const auto& t : targets) {
        const double ours = MedianMs([&] { kiv::ImgResample(*photo, *out, t.width, t.height); });
        const double opencv =
            MedianMs([&] { cv::resize(source, theirs, cv::Size(t.width, t.height), 0, 0, cv::INTER_AREA); });
        // At a whole factor the averages differ only in rounding (down here, to the nearest there);
        // at others OpenCV also weighs the pixels that straddle two outputs.
        int difference = 0;
        for (int32_t i = 0; i < out->size; ++i)
            difference = std::max(difference, std::abs(out->data[i] - theirs.data[i]));
        std::printf(
            "ImgResample 1920x1080 to %dx%d: %.2f ms, OpenCV INTER_AREA %.2f ms, ratio %.2f, largest difference %d\n",
            t.width, t.height, ours, opencv, ours / opencv, difference);
    }
    return 0;
}
