// Small images for the media tests and the error that a call raises.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "media/image.h"

namespace kiv_test {

// An image of pseudo-random pixels (and palette), the same for the same seed.
inline kiv::Image Noise(int32_t width, int32_t height, int32_t bpp, uint32_t seed = 1) {
    kiv::Image img;
    kiv::_imgalloc_(*img, width, height, bpp, 1, "Test.img");
    std::mt19937 random(seed);
    for (int32_t i = 0; i < img->size; ++i) img->data[i] = static_cast<uint8_t>(random());
    for (auto& entry : img->pal) entry = static_cast<uint8_t>(random());
    return img;
}

inline kiv::Image FromBytes(int32_t width, int32_t height, int32_t bpp, const std::vector<uint8_t>& bytes) {
    kiv::Image img;
    kiv::_imgalloc_(*img, width, height, bpp, 1, "Test.img");
    for (int32_t i = 0; i < img->size; ++i) img->data[i] = bytes[static_cast<size_t>(i)];
    return img;
}

inline std::vector<uint8_t> Bytes(const Qimg& img) { return {img.data, img.data + img.size}; }

// The error pair that body raised, or (0, 0).
template <class Body>
std::pair<int32_t, int32_t> Raised(Body&& body) {
    const kiv::ExportBase base;
    try {
        kiv::Monitored("Test.Routine", body);
    } catch (const kiv::EMon&) {
        return {kiv::GetErrorGroup(), kiv::GetErrorCode()};
    }
    return {0, 0};
}

}  // namespace kiv_test
