// The chunk codecs of FLIC animations: frames of width x height bytes, rows top-down. They turn
// chunk data into pixels and back and do no file work.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/bytes.h"

namespace kiv {

namespace flc_chunk {
inline constexpr uint16_t kColor256 = 4;
inline constexpr uint16_t kDeltaFlc = 7;
inline constexpr uint16_t kColor64 = 11;
inline constexpr uint16_t kDeltaFli = 12;
inline constexpr uint16_t kBlack = 13;
inline constexpr uint16_t kByteRun = 15;
inline constexpr uint16_t kCopy = 16;
}  // namespace flc_chunk

struct FlcFrame {
    std::span<uint8_t> pixels;
    int32_t width;
    int32_t height;
};

// Reads a COLOR_256 or COLOR_64 chunk into a palette of 256 blue, green, red entries.
void FLCGetPal_(std::span<const uint8_t> data, uint16_t type, uint8_t* pal);
// Decodes a DELTA_FLC, DELTA_FLI or BYTE_RUN chunk into the frame, which holds the previous
// frame. Decoding ends at the frame's last line or the data's end; a packet that would reach
// outside the frame is (12, 3).
void FLCunCmps_(std::span<const uint8_t> data, uint16_t type, FlcFrame frame);

// The first frame as BYTE_RUN, and a later one as DELTA_FLI against the previous frame. False,
// with the output in any state, when the code passes 95 % of the pixels (or, for DELTA_FLI, a line
// needs more packets than its count byte holds): the frame is then stored as COPY.
bool FLCCmpsRLE_(std::span<const uint8_t> pixels, int32_t width, int32_t height, ByteWriter& out);
bool FLICmpsDiff_(std::span<const uint8_t> pixels, std::span<const uint8_t> previous, int32_t width, int32_t height,
                  ByteWriter& out);

}  // namespace kiv
