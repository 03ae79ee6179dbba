// SGI images: one byte per channel, grey, grey with alpha, RGB or RGBA, stored verbatim or
// run-length coded per row and channel.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/ff_info.h"
#include "foundation/bytes.h"
#include "kiv.h"

namespace kiv {

namespace sgi {
inline constexpr uint16_t kMagic = 474;
inline constexpr size_t kHeaderSize = 512;
inline constexpr size_t kHeaderFields = 108;  // the bytes before the reserved tail
}  // namespace sgi

// The header of one file, in host order.
struct SGIFile {
    int64_t fileSize = 0;
    bool readable = false;
    uint16_t magic = 0;
    uint8_t storage = 0;  // 0 verbatim, 1 run-length coded
    uint8_t bytesPerChannel = 0;
    uint16_t dimension = 0;
    uint16_t xsize = 0;
    uint16_t ysize = 0;
    uint16_t zsize = 0;  // channels after the dimension rule
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    uint32_t colourMap = 0;
};

void SGIReadHeader_(std::span<const uint8_t> bytes, SGIFile& file);
// Decodes one coded row into at most dst.size() bytes; returns the bytes written.
size_t SGIUnRLE_(std::span<uint8_t> dst, std::span<const uint8_t> src);
// Codes one row, ending it with the byte 0.
void SGIRLE_(std::span<const uint8_t> src, ByteWriter& out);
void SGIDecode(std::span<const uint8_t> bytes, Qimg& img);
// Encodes a 24-bit image as 3 channels, a 32-bit image as 4.
void SGIEncode(const Qimg& img, bool rle, ByteWriter& out);

void SGIOpen_(SGIFile& file, const std::string& name);
void SGILoad(const std::string& name, Qimg& img);
void SGISave(const std::string& name, const Qimg& img);
void SGIInfo(const std::string& name, FFInfoRec& info);
// Run-length coded output when not 0 (the default).
void SGISetRLE(int32_t value);

}  // namespace kiv
