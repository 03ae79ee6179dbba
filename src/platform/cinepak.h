// The Cinepak ('cvid') video encoder. A frame is cut into strips of 4 x 4 blocks; each block is
// coded from a codebook of 2 x 2 colour vectors, as one vector scaled up (V1) or as four (V4), or,
// in an inter frame, skipped when the previous frame still shows it well enough. Each strip keeps
// its codebooks from frame to frame; inter frames send only the entries that changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kiv {

inline constexpr int32_t kCinepakMaxQuality = 10000;
inline constexpr int32_t kCinepakDefaultQuality = 7500;

struct CinepakSettings {
    int32_t quality = kCinepakDefaultQuality;  // 0..10000: the trade of size for fidelity
    bool grey = false;                         // code brightness only
};

class CinepakEncoder {
public:
    // Any frame size from 1 x 1 up to 65532 x 65532.
    CinepakEncoder(int32_t width, int32_t height);
    ~CinepakEncoder();
    CinepakEncoder(const CinepakEncoder&) = delete;
    CinepakEncoder& operator=(const CinepakEncoder&) = delete;

    // Codes one frame of 24-bit blue, green, red pixels whose rows lie stride bytes apart, top row
    // first. The first frame, and every frame after a change of the grey setting, is a key frame.
    // The result stays valid until the next call.
    const std::vector<uint8_t>& Encode(const uint8_t* pixels, ptrdiff_t stride, bool key,
                                       const CinepakSettings& settings);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kiv
