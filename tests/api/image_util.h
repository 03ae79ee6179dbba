// Helpers of the image, sound and text tests of the interface: ImageMagick makes fixtures and
// decodes what we write, images are compared as RGB bytes read through the image handle, and
// handles free themselves.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kiv.h"
#include "test_util.h"

namespace kiv_test {

// A deterministic colour pattern of 37 x 23 pixels.
inline const std::string kPlasma = "-size 37x23 -seed 7 plasma: -depth 8";

inline bool Magick(const std::string& args) { return std::system(("convert " + args + " 2>/dev/null").c_str()) == 0; }

inline std::vector<uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ImageMagick's decoding of a file as 8-bit RGB.
inline std::vector<uint8_t> MagickRgb(const TempDir& dir, const std::string& file) {
    const std::string out = dir / "magick.rgb";
    if (!Magick(file + " -colorspace sRGB -depth 8 rgb:" + out)) return {};
    return ReadBytes(out);
}

// Red, green and blue of one pixel through the interface.
inline std::array<int32_t, 3> PixelRgb(const Qimg* img, int32_t x, int32_t y) {
    std::array<int32_t, 3> rgb{};
    KivImgGetPixelRGB(img, x, y, &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

// The image behind a handle as RGB bytes, pixel by pixel through the interface.
inline std::vector<uint8_t> OurRgb(const Qimg* img) {
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < img->height; ++y) {
        for (int32_t x = 0; x < img->width; ++x) {
            for (const int32_t value : PixelRgb(img, x, y)) rgb.push_back(static_cast<uint8_t>(value));
        }
    }
    return rgb;
}

// The lines that the work writes to a trace with the argument trace on.
inline std::vector<std::string> TraceOf(const std::function<void()>& work) {
    TempDir dir;
    const std::string trace = dir / "trace.txt";
    KivLogStart(trace.c_str());
    KivLogExtra(KIV_TRUE);
    work();
    KivLogStop();
    return ReadLines(trace);
}

// A handle of the interface that frees itself.
template <class T, T* (*Alloc)(), void (*Free)(T*)>
class Held {
public:
    Held() : handle_(Alloc()) {}
    ~Held() { Free(handle_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* get() const { return handle_; }
    T* operator->() const { return handle_; }

private:
    T* handle_;
};

using ImgHandle = Held<Qimg, KivImgAlloc, KivImgFree>;
using SndHandle = Held<SndRec, KivSndAlloc, KivSndFree>;
using TextHandle = Held<KivText, KivTextAlloc, KivTextFree>;

// An image handle of width x height at bpp with every byte from a formula of its index.
inline void FillPattern(Qimg* img, int32_t width, int32_t height, int32_t bpp) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * ((bpp + 7) / 8));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    KivImgSetPixels(img, width, height, bpp, pixels.data(), nullptr);
}

}  // namespace kiv_test
