// Helpers of the format tests: files of bytes, independent programs (ImageMagick, ffmpeg) and the
// error pair that a failing routine leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "test_util.h"

namespace kiv_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a command of the shell, quietly; true when it succeeded.
inline bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// ImageMagick's frames of a file, composed on the screen: w x h x 4 bytes of R, G, B, A each.
inline std::vector<Bytes> ImFrames(const std::string& path, const TempDir& dir) {
    const std::string pattern = dir / "im-frame-%04d.rgba";
    EXPECT_TRUE(Run("convert '" + path + "' -coalesce +adjoin -depth 8 'rgba:" + pattern + "'")) << path;
    std::vector<Bytes> frames;
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "im-frame-%04d.rgba", i);
        const std::string file = dir / name;
        if (!std::filesystem::exists(file)) break;
        frames.push_back(ReadBytes(file));
        std::filesystem::remove(file);
    }
    return frames;
}

// The (group, code) that the body fails with, (0, 0) when it succeeds.
template <class Body>
std::pair<int32_t, int32_t> Failure(Body&& body) {
    const kiv::ExportBase base;
    try {
        kiv::Monitored("Test.Routine", body);
    } catch (const kiv::EMon&) {
        return {kiv::GetErrorGroup(), kiv::GetErrorCode()};
    }
    return {0, 0};
}

}  // namespace kiv_test
