// The HAV dialog: the compression method and the key-frame interval.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kiv {

struct QdlgHAVData {
    std::string caption;
    std::array<std::string, 2> names;
    std::array<int32_t, 2> values{};
    int32_t method = 0;
    int32_t keyFrameEvery = 0;  // frames from one key frame to the next, 0..2147483647
};

bool DlgHAV(QdlgHAVData& data);

}  // namespace kiv
