// JPEG files through libjpeg. Pixels are packed rows of blue, green, red bytes, or grey bytes.
// Each function returns 0 on success and 1 when the file cannot be read or written; libjpeg never
// writes to standard error.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kiv {

// Components are those that read_JPEG_file delivers: 1 for grey, 3 for colour (CMYK is turned into
// colour), 0 for a colour space that it cannot decode.
int32_t info_JPEG_file(const std::string& name, int32_t& width, int32_t& height, int32_t& components);

// Fills pixels, which must hold width x height x components bytes; a file whose data ends early
// fails.
int32_t read_JPEG_file(const std::string& name, std::span<uint8_t> pixels, int32_t& width, int32_t& height,
                       int32_t& components);

// Writes colour pixels at a quality of 0 to 100.
int32_t write_JPEG_file(const std::string& name, std::span<const uint8_t> pixels, int32_t width, int32_t height,
                        int32_t quality);

}  // namespace kiv
