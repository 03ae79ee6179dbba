// The frames that ffmpeg decodes from the files under test; test_util.h's Capture gives its messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_util.h"

namespace kiv_test {

// Every frame of a movie as ffmpeg decodes it, in the order of showing, as blue, green, red rows;
// empty when ffmpeg fails. The frames pass through a file beside the movie.
inline std::vector<uint8_t> FfmpegFrames(const std::string& file) {
    const std::string raw = file + ".bgr";
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + file +
                                "' -fps_mode passthrough -f rawvideo -pix_fmt bgr24 '" + raw + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace kiv_test
