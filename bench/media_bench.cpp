// Times the media model's filters and geometry against OpenCV on a 1920 x 1080 photograph at 24
// bits, both on one thread. Usage: media_bench [picture]; without a picture a synthetic one is used.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "media/filters.h"
#include "media/geometry.h"
#include "media/image.h"
#include "photo_bench.h"

namespace {

using kiv_bench::FastestMs;
using kiv_bench::kHeight;
using kiv_bench::kWidth;

// The ratio is our time over theirs, so below 1 ours is faster: 5 ms against 4 ms prints 1.25.
void Report(const char* ours, const char* theirs, double oursMs, double theirsMs) {
    std::printf("%-22s %8.2f ms   %-22s %8.2f ms   ratio %.2f\n", ours, oursMs, theirs, theirsMs, oursMs / theirsMs);
}

// Smooth shapes with fine grain, when no picture is given.
cv::Mat Synthetic() {
    cv::Mat img(kHeight, kWidth, CV_8UC3);
    // The fixed seed gives the same grain on every run, which keeps timings comparable between
    // runs.
    cv::RNG random(7);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double u = x / 240.0, v = y / 180.0;
            auto& px = img.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c) {
                // The smooth part stays within 28 to 228. Grain can push a value further, and
                // saturate_cast clips it to 0 to 255 instead of letting it wrap. Using c in the
                // angles gives each channel its own pattern.
                const double smooth = 128 + 100 * std::sin(u * (c + 1) + v * (3 - c)) * std::cos(v - u * c);
                px[c] = cv::saturate_cast<uchar>(smooth + random.gaussian(6));
            }
        }
    return img;
}

// Takes exactly nine weights, row by row, since the copy does not check the matrix's bounds, and
// divides them by 2 to the power of shift. For ImgSharpen the weights sum to 8 - 4 = 4 and shift 2
// divides by 4, so flat areas keep their brightness; for ImgFindEdges they sum to 0, so flat areas
// turn black.
cv::Mat Kernel(std::initializer_list<float> c, int shift) {
    cv::Mat k(3, 3, CV_32F);
    std::copy(c.begin(), c.end(), k.begin<float>());
    return k / static_cast<float>(1 << shift);
}

// Builds a table with one column per channel, so that cv::LUT can map blue, green and red
// differently; channel 0 is blue, as in OpenCV's pictures.
cv::Mat Lut(const std::function<uchar(int channel, int i)>& value) {
    cv::Mat lut(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) lut.at<cv::Vec3b>(0, i)[c] = value(c, i);
    return lut;
}

}  // namespace

int main(int argc, char** argv) {
    // Without this OpenCV may spread its work over several cores, and the ratios would no longer
    // compare one thread with one.
    cv::setNumThreads(1);
    const cv::Mat picture = kiv_bench::Picture(argc, argv, Synthetic);
    kiv::Image src;
    kiv::_imgalloc_(*src, kWidth, kHeight, 24, 1, "Bench.src");
    // Copying by rows lets the two pictures differ in the distance between their rows.
    for (int y = 0; y < kHeight; ++y) std::memcpy(kiv::ImgRow(*src, y).data(), picture.ptr(y), size_t{kWidth} * 3);
    kiv::Image dst;
    cv::Mat out;

    struct Filter {
        const char* name;
        void (*ours)(const Qimg&, Qimg&);
        cv::Mat kernel;
    } filters[] = {
        {"ImgSharpen", kiv::ImgSharpen, Kernel({0, -1, 0, -1, 8, -1, 0, -1, 0}, 2)},
        {"ImgSoften", kiv::ImgSoften, Kernel({1, 1, 1, 1, 8, 1, 1, 1, 1}, 4)},
        {"ImgFindEdges", kiv::ImgFindEdges, Kernel({-1, -3, -1, -3, 16, -3, -1, -3, -1}, 0)},
        {"ImgEdgeEnhance", kiv::ImgEdgeEnhance, Kernel({-1, -2, -1, -2, 16, -2, -1, -2, -1}, 2)},
    };
    for (const auto& f : filters) {
        const double ours = FastestMs([&] { f.ours(*src, *dst); });
        // The -1 keeps the source's depth, the point (-1, -1) centres the kernel, and the border
        // repeats the edge pixels. FastestMs makes one uncounted call first, so allocating out is
        // not timed. Only times are compared here, not the resulting pixels.
        const double theirs =
            FastestMs([&] { cv::filter2D(picture, out, -1, f.kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); });
        Report(f.name, "filter2D", ours, theirs);
    }

    // These calls differ in their parameters, so each is wrapped in a function object; the lambdas
    // hold src and dst by reference, and both must outlive the table. In the ImgContrast table,
    // 228 becomes 128 + 100 * 1.3 = 258 and is clipped to 255, while 28 gives -2 and becomes 0.
    struct Table {
        const char* name;
        std::function<void()> ours;
        cv::Mat lut;
    } tables[] = {
        {"ImgGamma", [&] { kiv::ImgGamma(*src, *dst, 1.6, 1.8, 2.2); },
         Lut([](int c, int i) { return cv::saturate_cast<uchar>(255 * std::pow(i / 255.0, 1 / (1.6 + 0.2 * c))); })},
        {"ImgBrightness", [&] { kiv::ImgBrightness(*src, *dst, 10, 20, 30); },
         Lut([](int c, int i) { return cv::saturate_cast<uchar>(i + 25 * (c + 1)); })},
        {"ImgContrast", [&] { kiv::ImgContrast(*src, *dst, 30, 30, 30); },
         Lut([](int, int i) { return cv::saturate_cast<uchar>(128 + (i - 128) * 1.3); })},
        {"ImgWhiteBalance", [&] { kiv::ImgWhiteBalance(*src, *dst, 230, 240, 250); },
         Lut([](int c, int i) { return cv::saturate_cast<uchar>(i * 255.0 / (230 + 10 * c)); })},
    };
    // The lookup tables were filled before timing, so cv::LUT is charged for the lookups alone,
    // whereas ours is timed as a whole call with its parameters.
    for (const auto& t : tables) {
        const double ours = FastestMs(t.ours);
        const double theirs = FastestMs([&] { cv::LUT(picture, t.lut, out); });
        Report(t.name, "LUT", ours, theirs);
    }

    // The quarter turn swaps the sides, so out goes from 1920 x 1080 to 1080 x 1920; the uncounted
    // first call absorbs that reallocation.
    const double ours = FastestMs([&] { kiv::ImgRotate(*src, *dst, 1); });
    const double theirs = FastestMs([&] { cv::rotate(picture, out, cv::ROTATE_90_CLOCKWISE); });
    Report("ImgRotate 90", "rotate", ours, theirs);
    return 0;
}
