// What ffmpeg makes of the files under test: the messages of a command, and the frames it decodes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kiv_test {

// Everything that a command prints, its errors included.
inline std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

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
