// Images for the media tests: a smooth picture with noise, which has many colours as a photo has.
#pragma once

#include <cstdint>
#include <cstring>

#include "media/image.h"

namespace kiv_test {

// A small deterministic generator, so that every run sees the same pixels.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint32_t>(n)); }

private:
    uint32_t state_;
};

// Blue, green and red of a picture of gradients, a disc and some noise at (x, y) of w x h.
inline void PictureColour(int32_t x, int32_t y, int32_t w, int32_t h, Noise& noise, uint8_t* bgr) {
    const int32_t dx = x - w / 2, dy = y - h / 3;
    const bool disc = 9 * (dx * dx + dy * dy) < w * w + h * h;
    const int32_t n = noise.Below(13) - 6;
    const int32_t r = 255 * x / (w > 1 ? w - 1 : 1) + n;
    const int32_t g = disc ? 200 - 120 * y / (h > 1 ? h - 1 : 1) : 40 + n;
    const int32_t b = 255 - 255 * (x + y) / (w + h) + 2 * n;
    const int32_t c[3] = {b, g, r};
    for (int i = 0; i < 3; ++i) bgr[i] = static_cast<uint8_t>(c[i] < 0 ? 0 : c[i] > 255 ? 255 : c[i]);
}

// The picture at 24 or 32 bits (fourth byte 77).
inline void MakePicture(Qimg& img, int32_t w, int32_t h, int32_t bpp, uint32_t seed = 1) {
    kiv::_imgalloc_(img, w, h, bpp, 1, "Test.picture");
    Noise noise(seed);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = img.data + (static_cast<int64_t>(y) * w + x) * img.bypp;
            PictureColour(x, y, w, h, noise, p);
            if (bpp == 32) p[3] = 77;
        }
    }
}

// An image whose pixels are the given bytes.
inline void MakeImage(Qimg& img, int32_t w, int32_t h, int32_t bpp, const void* pixels) {
    kiv::_imgalloc_(img, w, h, bpp, 1, "Test.image");
    std::memcpy(img.data, pixels, static_cast<size_t>(img.size));
}

}  // namespace kiv_test
