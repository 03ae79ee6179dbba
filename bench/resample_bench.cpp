// Times ImgResample of a 1920 x 1080 photograph at 24 bits against OpenCV's area resampling, both
// on one thread, and prints the fastest run of each with their ratio. Usage: resample_bench
// [picture]; without a picture a synthetic one is used.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/image.h"
#include "media/resample.h"
#include "photo_bench.h"

namespace {

using kiv_bench::FastestMs;
using kiv_bench::kHeight;
using kiv_bench::kWidth;

// Smooth shading, a few hard edges and sensor noise, when no picture is given.
cv::Mat Synthetic() {
    cv::Mat img(kHeight, kWidth, CV_8UC3);
    uint32_t noise = 1;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525 + 1013904223;
            const int grain = static_cast<int>(noise >> 28) - 8;
            const double shade = 0.5 + 0.5 * std::sin(x * 0.011) * std::cos(y * 0.017);
            const int base = static_cast<int>(shade * 200) + (((x / 240) + (y / 180)) % 2 == 0 ? 40 : 0);
            auto& px = img.at<cv::Vec3b>(y, x);
            px[0] = cv::saturate_cast<uchar>(base + grain);
            px[1] = cv::saturate_cast<uchar>(base * 3 / 4 + grain + x * 64 / kWidth);
            px[2] = cv::saturate_cast<uchar>(255 - base + grain);
        }
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    const cv::Mat source = kiv_bench::Picture(argc, argv, Synthetic);
    kiv::Image photo, out;
    kiv::_imgalloc_(*photo, kWidth, kHeight, 24, 1, "Bench.photo");
    std::memcpy(photo->data, source.data, static_cast<size_t>(photo->size));
    cv::Mat theirs;
    const struct { int width, height; } targets[] = {{640, 360}, {1280, 720}};
    for (const auto& t : targets) {
        const double ours = FastestMs([&] { kiv::ImgResample(*photo, *out, t.width, t.height); });
        const double opencv =
            FastestMs([&] { cv::resize(source, theirs, cv::Size(t.width, t.height), 0, 0, cv::INTER_AREA); });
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
