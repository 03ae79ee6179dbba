// Images held by their owners for the geometry and filter tests, and the error that a call raises.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "media/image.h"
#include "test_images.h"

namespace kiv_test {

// An image of pseudo-random pixels and palette, the same for the same seed.
inline kiv::Image RandomImage(int32_t width, int32_t height, int32_t bpp, uint32_t seed = 1) {
    kiv::Image img;
    kiv::_imgalloc_(*img, width, height, bpp, 1, "Test.img");
    Noise noise(seed);
    for (int32_t i = 0; i < img->size; ++i) img->data[i] = static_cast<uint8_t>(noise.Next());
    for (auto& entry : img->pal) entry = static_cast<uint8_t>(noise.Next());
    return img;
}

inline kiv::Image FromBytes(int32_t width, int32_t height, int32_t bpp, const std::vector<uint8_t>& bytes) {
    kiv::Image img;
    MakeImage(*img, width, height, bpp, bytes.data());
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
